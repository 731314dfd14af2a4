/*
 * Gives the child link card a TWinAtrDep attribute area, built on AtrPanel and bound to Card.
 */
#include "WinCardDep.h"

#include "WinAtrDep.h"

void TWinCardChildDep::CreateWinAtr()
{
    WinAtr = std::make_unique<TWinAtrDep>(Form, AtrPanel);
    WinAtr->Init(Card.get());
}
