/*
 * Gives the object card its object-kind attribute area, bound to Card.
 */
#include "WinCardObj.h"

#include "WinAtrObj.h"

void TWinCardObj::CreateWinAtr()
{
    WinAtr = std::make_unique<TWinAtrObj>(Form, AtrPanel);
    WinAtr->Init(Card.get());
}
