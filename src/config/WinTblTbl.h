// The configurator's list of table views: opens its own named card.
#pragma once

#include "tables/WinTbl.h"

class TWinTblTbl : public TWinTbl {
public:
    using TWinTbl::TWinTbl;
    std::unique_ptr<TWinCard> CreateCard(bool ANew) override;
};
