// The attribute area of the configurator's link card: edits a DEP row
// through the link record kind; the referenced-object editor picks objects.
#pragma once

#include "cards/WinAtr.h"

class TWinAtrDep : public TWinAtr {
public:
    using TWinAtr::TWinAtr;
    void CreateAtr() override;
    bool AlwaysReadOnly(const TCtrl* ACtrl) const override;
    std::unique_ptr<TWinCtrl> CreateWinCtrl(QWidget* AOwner, QWidget* AParent, TCtrl* ACtrl) override;
};
