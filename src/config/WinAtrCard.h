// The attribute area of the configurator's card card: it edits its row
// through the catalogue record kind, which changes the schema on posting.
#pragma once

#include "cards/WinAtr.h"

class TWinAtrCard : public TWinAtr {
public:
    using TWinAtr::TWinAtr;
    void CreateAtr() override;
};
