// The configurator's list of cards: opens its own named card.
#pragma once

#include "tables/WinTbl.h"

class TWinTblCard : public TWinTbl {
public:
    using TWinTbl::TWinTbl;
    std::unique_ptr<TWinCard> CreateCard(bool ANew) override;
};
