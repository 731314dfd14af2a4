/*
 * Opens each record of the card list in a TWinCardCard loaded by the name "Card".
 */
#include "WinTblCard.h"

#include "WinCardCard.h"
#include "WinTblObj.h"

#include <QTableView>

std::unique_ptr<TWinCard> TWinTblCard::CreateCard(bool)
{
    return NewCatalogueCard<TWinCardCard>(Owner, Grid(), Tbl->GetObj(), QStringLiteral("Card"));
}
