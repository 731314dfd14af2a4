/*
 * Opens each record of the detail set list in a TWinCardDetBook loaded by the name "DetBook".
 */
#include "WinTblDetBook.h"

#include "WinCardDetBook.h"
#include "WinTblObj.h"

#include <QTableView>

std::unique_ptr<TWinCard> TWinTblDetBook::CreateCard(bool)
{
    return NewCatalogueCard<TWinCardDetBook>(Owner, Grid(), Tbl->GetObj(), QStringLiteral("DetBook"));
}
