// The summed-link editor of the field card: picks one of the links whose
// parent is the edited field's object and shows it as the child object's
// caption, ">" and the referencing field's caption.
#pragma once

#include "cards/WinCtrl.h"

class TWinCtrlDepChild : public TWinCtrl {
public:
    using TWinCtrl::TWinCtrl;

    Variant FldId;  // id of the key field of the object being edited

    QString GetObjText(int AId) override;
    QString GetTblName() override;
    void BeforeSelect() override;
};
