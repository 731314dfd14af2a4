// The configurator's list of detail sets: opens its own named card.
#pragma once

#include "tables/WinTbl.h"

class TWinTblDetBook : public TWinTbl {
public:
    using TWinTbl::TWinTbl;
    std::unique_ptr<TWinCard> CreateCard(bool ANew) override;
};
