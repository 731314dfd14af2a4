// The configurator's field card: its attribute area edits the row through
// the catalogue record kind.
#pragma once

#include "cards/WinCard.h"

class TWinCardFld : public TWinCard {
public:
    using TWinCard::TWinCard;
    void CreateWinAtr() override;
};
