/*
 * Field attribute area of the configurator. CreateWinCtrl builds dedicated editors for the
 * aggregate link, the aggregate field and the formula, and records these and some ordinary editors
 * in members. FldTypeChange and AgrLinkChange then toggle their read-only state as the type or the
 * aggregate link changes. SetInfo and SetRecId pass the parent object and the edited field into
 * the aggregate-link and formula editors. A recorded editor stays null when the card has no
 * control for its field, so each use checks it.
 */
#include "WinAtrFld.h"

#include "WinTblObj.h"
#include "app/func.h"
#include "records/AtrFld.h"

namespace {
template <class T>
void SetReadOnlyIf(T* ACtrl, bool AReadOnly)
{
    // A null control is skipped, so callers need not check first.
    if (ACtrl) ACtrl->SetReadOnly(AReadOnly);
}

bool FieldIs(const TCtrl* ACtrl, const char* AName)
{
    // A control without a field never matches any name.
    return ACtrl->Fld && ACtrl->Fld->Field == QLatin1String(AName);
}
}  // namespace

void TWinAtrFld::CreateAtr()
{
    Atr = std::make_unique<TAtrFld>();
}

bool TWinAtrFld::AlwaysReadOnly(const TCtrl* ACtrl) const
{
    return SysMarkLocked(ACtrl);
}

std::unique_ptr<TWinCtrl> TWinAtrFld::CreateWinCtrl(QWidget* AOwner, QWidget* AParent, TCtrl* ACtrl)
{
    // These three fields get dedicated editor classes instead of the base editor; only the
    // aggregate-link one reports changes.
    if (FieldIs(ACtrl, "DEP_ID_AGR")) {
        auto ctrl = std::make_unique<TWinCtrlDepChild>(AOwner, AParent, ACtrl);
        WinCtrlAgrLink = ctrl.get();
        ctrl->OnChange = [this](TWinCtrl* ASender) { AgrLinkChange(ASender); };
        return ctrl;
    }
    if (FieldIs(ACtrl, "FLD_ID_AGR")) {
        auto ctrl = std::make_unique<TWinCtrlSumFld>(AOwner, AParent, ACtrl);
        WinCtrlAgrField = ctrl.get();
        return ctrl;
    }
    if (FieldIs(ACtrl, "FLD_FRML_V")) {
        auto ctrl = std::make_unique<TWinCtrlFormula>(AOwner, AParent, ACtrl);
        WinCtrlFormula = ctrl.get();
        return ctrl;
    }
    std::unique_ptr<TWinCtrl> ctrl = TWinAtr::CreateWinCtrl(AOwner, AParent, ACtrl);
    if (FieldIs(ACtrl, "FLDTYPE_ID")) {
        WinCtrlFldType = ctrl.get();
        ctrl->OnChange = [this](TWinCtrl* ASender) { FldTypeChange(ASender); };
    } else if (FieldIs(ACtrl, "FLD_SIZE")) {
        WinCtrlFldSize = ctrl.get();
    } else if (FieldIs(ACtrl, "OBJ_ID_V")) {
        WinCtrlObj = ctrl.get();
        ctrl->SelectObj = ObjList->GetObjByTable(QStringLiteral("OBJ"));
    } else if (FieldIs(ACtrl, "FKRULE_ID_V")) {
        WinCtrlFKRule = ctrl.get();
        ctrl->SelectObj = ObjList->GetObjByTable(QStringLiteral("FKRULE"));
    }
    return ctrl;
}

void TWinAtrFld::SetInfo(const TInfo& Value)
{
    TWinAtr::SetInfo(Value);
    TObj* obj = Info().ParentObj;
    TFld* pk = obj ? obj->FldList->GetPKFld() : nullptr;
    // The aggregate-link editor is keyed by the parent object's primary-key field id, or Null when
    // there is no parent or no such field.
    if (WinCtrlAgrLink) WinCtrlAgrLink->FldId = pk ? Variant(pk->Id) : Variant::Null();
    if (WinCtrlFormula) WinCtrlFormula->SelectObj = obj;
}

void TWinAtrFld::SetRecId(const Variant& Value)
{
    TWinAtr::SetRecId(Value);
    TObj* obj = Info().ParentObj;
    // An empty or null record id leaves fld null, which makes the formula editor read-only below.
    TFld* fld = obj && !Value.IsEmptyOrNull() ? obj->FldList->GetFldById(Value.ToInt()) : nullptr;
    if (!WinCtrlFormula) return;
    WinCtrlFormula->Fld = fld;
    // This relies on the declaration order of TFldType: every type from ftString to ftDate can
    // take a formula, and a field with an aggregate link stays read-only even then.
    const bool formulaType = fld && fld->FldType >= ftString && fld->FldType <= ftDate;
    WinCtrlFormula->SetReadOnly(!formulaType || fld->AgrObjLink);
}

void TWinAtrFld::FldTypeChange(TWinCtrl* ASender)
{
    const Variant v = ASender->Value();
    // No type locks every dependent editor and clears the aggregate field's type filter.
    if (v.IsEmptyOrNull()) {
        // Without a type nothing depends on it: the editors that follow the
        // type wait for one, and OK says "Не указан тип поля".
        for (TWinCtrl* ctrl : {WinCtrlObj, WinCtrlFKRule, WinCtrlFldSize}) SetReadOnlyIf(ctrl, true);
        SetReadOnlyIf(WinCtrlAgrLink, true);
        SetReadOnlyIf(WinCtrlAgrField, true);
        SetReadOnlyIf(WinCtrlFormula, true);
        if (WinCtrlAgrField) WinCtrlAgrField->FldTypeId = Variant::Null();
        return;
    }
    // For ftString, the object, FK rule and aggregate-link editors lock, while size and formula
    // stay editable; for ftFK, object and FK rule unlock and size locks.
    const TFldType t = CodeToFldType(v.ToInt());
    SetReadOnlyIf(WinCtrlObj, t != ftFK);
    SetReadOnlyIf(WinCtrlFKRule, t != ftFK);
    SetReadOnlyIf(WinCtrlAgrLink, t != ftInt && t != ftNum182 && t != ftNum183 && t != ftNum184);
    SetReadOnlyIf(WinCtrlFldSize, t != ftString);
    SetReadOnlyIf(WinCtrlFormula, t == ftPK || t == ftFormula);
    // The aggregate-field editor receives the raw type code, not the converted TFldType.
    if (WinCtrlAgrField) WinCtrlAgrField->FldTypeId = v;
}

void TWinAtrFld::AgrLinkChange(TWinCtrl* ASender)
{
    const Variant v = ASender->Value();
    const bool none = v.IsEmptyOrNull();
    // Choosing a link unlocks the aggregate field and locks the formula, but clearing it does not
    // unlock the formula again.
    SetReadOnlyIf(WinCtrlAgrField, none);
    if (!none) SetReadOnlyIf(WinCtrlFormula, true);
    if (!WinCtrlAgrField) return;
    TObjLink* link = none || !Info().ParentObj ? nullptr : Info().ParentObj->ChildList->GetById(v.ToInt());
    // An unknown link id or a link without a child field gives a default Variant rather than
    // Variant::Null.
    WinCtrlAgrField->ObjId = link && link->ChildFld ? Variant(link->ChildFld->Obj->Id) : Variant();
}
