// "Печать…" of a card: its fields as label and value (the fields of a tab
// under the tab's caption), then every detail tab's list as a table, shown
// in the print preview.
#pragma once

#include "tables/WinListPrint.h"

#include <memory>

class TWinCard;

// The pages of the card as it shows its record now.
std::unique_ptr<TListPrint> NewCardPrint(TWinCard* ACard);

// The preview of the card's pages.
void PrintCard(TWinCard* ACard);
