/*
 * Gives the field card a TWinAtrFld attribute area, built on AtrPanel and bound to Card.
 */
#include "WinCardFld.h"

#include "WinAtrFld.h"

void TWinCardFld::CreateWinAtr()
{
    WinAtr = std::make_unique<TWinAtrFld>(Form, AtrPanel);
    WinAtr->Init(Card.get());
}
