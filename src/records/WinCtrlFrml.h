// The formula control of a card: shows the formula of a formula column as
// text; its button opens the formula editor on a copy of the formula.
#pragma once

#include "WinFrml.h"
#include "cards/WinCtrl.h"

class TWinCtrlFormula : public TWinCtrl {
public:
    using TWinCtrl::TWinCtrl;

    // The field whose formula is edited (nil for a new field), so that the
    // editor can refuse a formula that reads it back.
    TFld* Fld = nullptr;

    // Opens the editor; after OK the item takes the edited formula.
    void RightButtonClick(QObject* Sender) override;

    // The editor while it is open (nil otherwise).
    TWinFormula* Editor() const { return WinFormula; }

private:
    TWinFormula* WinFormula = nullptr;
};
