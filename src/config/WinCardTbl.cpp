/*
 * Gives the table view card a TWinAtrTbl attribute area, bound to Card.
 */
#include "WinCardTbl.h"

#include "WinAtrTbl.h"

void TWinCardTbl::CreateWinAtr()
{
    WinAtr = std::make_unique<TWinAtrTbl>(Form, AtrPanel);
    WinAtr->Init(Card.get());
}
