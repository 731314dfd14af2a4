// The summed-field editor of the field card: picks a field of the summed
// link's child object that has the same type as the edited field.
#pragma once

#include "cards/WinCtrl.h"

class TWinCtrlSumFld : public TWinCtrl {
public:
    using TWinCtrl::TWinCtrl;

    Variant ObjId;      // the object whose fields may be summed
    Variant FldTypeId;  // type of the field being edited

    QString GetTblName() override;
    void BeforeSelect() override;
};
