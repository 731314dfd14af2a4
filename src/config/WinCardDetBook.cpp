/*
 * Gives the detail set card a TWinAtrDetBook attribute area, built on AtrPanel and bound to Card.
 */
#include "WinCardDetBook.h"

#include "WinAtrDetBook.h"

void TWinCardDetBook::CreateWinAtr()
{
    WinAtr = std::make_unique<TWinAtrDetBook>(Form, AtrPanel);
    WinAtr->Init(Card.get());
}
