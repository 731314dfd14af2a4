/*
 * Opens each record of the table view list in a TWinCardTbl loaded by the name "Tbl".
 */
#include "WinTblTbl.h"

#include "WinCardTbl.h"
#include "WinTblObj.h"

#include <QTableView>

std::unique_ptr<TWinCard> TWinTblTbl::CreateCard(bool)
{
    return NewCatalogueCard<TWinCardTbl>(Owner, Grid(), Tbl->GetObj(), QStringLiteral("Tbl"));
}
