// The configurator's card card: its attribute area edits the row through
// the catalogue record kind.
#pragma once

#include "cards/WinCard.h"

class TWinCardCard : public TWinCard {
public:
    using TWinCard::TWinCard;
    void CreateWinAtr() override;
};
