// The attribute area of the configurator's object card: it edits its row
// through the catalogue record kind, which changes the schema on posting.
#pragma once

#include "cards/WinAtr.h"

class TWinAtrObj : public TWinAtr {
public:
    using TWinAtr::TWinAtr;
    void CreateAtr() override;
    bool AlwaysReadOnly(const TCtrl* ACtrl) const override;
};
