// The configurator's table view card: its attribute area edits the row through
// the catalogue record kind.
#pragma once

#include "cards/WinCard.h"

class TWinCardTbl : public TWinCard {
public:
    using TWinCard::TWinCard;
    void CreateWinAtr() override;
};
