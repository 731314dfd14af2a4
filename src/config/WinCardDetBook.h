// The configurator's detail set card: its attribute area edits the row through
// the catalogue record kind.
#pragma once

#include "cards/WinCard.h"

class TWinCardDetBook : public TWinCard {
public:
    using TWinCard::TWinCard;
    void CreateWinAtr() override;
};
