/*
 * Gives the card card a TWinAtrCard attribute area, built on AtrPanel and bound to Card.
 */
#include "WinCardCard.h"

#include "WinAtrCard.h"

void TWinCardCard::CreateWinAtr()
{
    WinAtr = std::make_unique<TWinAtrCard>(Form, AtrPanel);
    WinAtr->Init(Card.get());
}
