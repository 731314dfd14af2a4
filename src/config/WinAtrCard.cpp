/*
 * A card attribute area whose record is a TAtrCard.
 */
#include "WinAtrCard.h"

#include "records/AtrCard.h"

void TWinAtrCard::CreateAtr()
{
    Atr = std::make_unique<TAtrCard>();
}
