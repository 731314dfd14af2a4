// The attribute area of the configurator's field card: edits a FLD row
// through the field record kind, with the summed-link, summed-field and
// formula editors of their own, and enables the editors that the chosen
// field type, summed link and formula allow.
#pragma once

#include "WinCtrlDep.h"
#include "WinCtrlFld.h"
#include "cards/WinAtr.h"
#include "records/WinCtrlFrml.h"

class TWinAtrFld : public TWinAtr {
public:
    using TWinAtr::TWinAtr;

    void SetRecId(const Variant& Value) override;
    void SetInfo(const TInfo& Value) override;
    std::unique_ptr<TWinCtrl> CreateWinCtrl(QWidget* AOwner, QWidget* AParent, TCtrl* ACtrl) override;
    void CreateAtr() override;
    bool AlwaysReadOnly(const TCtrl* ACtrl) const override;

    // The type editor changed: the editors that depend on the type.
    void FldTypeChange(TWinCtrl* ASender);
    // The summed-link editor changed: the summed-field and formula editors.
    void AgrLinkChange(TWinCtrl* ASender);

    TWinCtrl* WinCtrlObj = nullptr;
    TWinCtrl* WinCtrlFldType = nullptr;
    TWinCtrl* WinCtrlFKRule = nullptr;
    TWinCtrl* WinCtrlFldSize = nullptr;
    TWinCtrlDepChild* WinCtrlAgrLink = nullptr;
    TWinCtrlSumFld* WinCtrlAgrField = nullptr;
    TWinCtrlFormula* WinCtrlFormula = nullptr;
};
