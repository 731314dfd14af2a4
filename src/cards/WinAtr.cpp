/*
 * Builds a tree of TWinCtrl nodes that mirrors a card's control tree, and binds each field control
 * to the matching item of the record in Atr. Init creates the root, and CreateControls recurses
 * through pages and tabs only. Depth-first searches in FindWinCtrl drive lookups, input checks and
 * focus. ApplyReadOnly runs after each load or default fill, because whether the record is new
 * decides which read-only flag applies. Post and CheckEditors move the focus to the editor at
 * fault before they rethrow.
 */
#include "WinAtr.h"

#include <QLabel>
#include <functional>

TWinAtr::TWinAtr(QWidget* AOwner, QWidget* AParent) : Owner(AOwner), Parent(AParent) {}

// The editor tree is freed before the record, because item callbacks point at nodes and nodes
// point at items.
TWinAtr::~TWinAtr()
{
    RootWinCtrl.reset();
    Atr.reset();
}

void TWinAtr::CreateAtr()
{
    Atr = std::make_unique<TAtr>();
}

void TWinAtr::Init(TCard* ACard)
{
    // A record created before Init, for example by a subclass, is kept.
    if (!Atr) CreateAtr();
    Card = ACard;
    Atr->Obj = ACard->Obj;
    if (!ACard->RootCtrl)
        throw Exception(Format(QStringLiteral("TWinAtr.Init: У карточки \"%s\" (объект: \"%s\") нет дерева контролов"),
                               {ACard->Capt, ACard->Obj ? ACard->Obj->Capt : QString()}));
    // The root node has no owner and sits directly on Parent. Only the nodes below it get Owner.
    RootWinCtrl = CreateWinCtrl(nullptr, Parent, ACard->RootCtrl.get());
    for (const auto& child : *ACard->RootCtrl) CreateControls(RootWinCtrl.get(), child.get());
}

TWinCtrl* TWinAtr::CreateControls(TWinCtrl* AParentWinCtrl, TCtrl* ACtrl)
{
    TWinCtrl* node = AParentWinCtrl->Add(CreateWinCtrl(Owner, AParentWinCtrl->WinControl, ACtrl));
    if (ACtrl->Fld) {
        TAtrItem* item = Atr->GetByFld(ACtrl->Fld);
        // An item holds a single callback, so a second control bound to the same field takes over
        // the item's change notices.
        item->OnChangeForWinCtrl = [node](TAtrItem* AAtrItem) { node->AtrItemChange(AAtrItem); };
        node->AtrItem = item;
        node->FieldName = ACtrl->Fld->Field;
    }
    // Only page controls and tab sheets have their children built. Any other control is a leaf.
    if (ACtrl->CtrlType == ctPageControl || ACtrl->CtrlType == ctTabSheet)
        for (const auto& child : *ACtrl) CreateControls(node, child.get());
    return node;
}

void TWinAtr::DeleteWinCtrl(TWinCtrl* AWinCtrl)
{
    // The root node has no parent and is never removed here.
    if (!AWinCtrl || !AWinCtrl->ParentWinCtrl) return;
    // A page control takes its tabs and their editors with it.
    delete AWinCtrl->LabelCtrl.data();
    delete AWinCtrl->WinControl.data();
    AWinCtrl->ParentWinCtrl->Remove(AWinCtrl);
}

namespace {
TWinCtrl* FindWinCtrl(TWinCtrl* ANode, const std::function<bool(TWinCtrl*)>& AMatch)
{
    if (!ANode) return nullptr;
    if (AMatch(ANode)) return ANode;
    for (const auto& child : *ANode)
        if (TWinCtrl* found = FindWinCtrl(child.get(), AMatch)) return found;
    return nullptr;
}
}  // namespace

TWinCtrl* TWinAtr::GetWinCtrlByCtrl(const TCtrl* ACtrl) const
{
    return FindWinCtrl(RootWinCtrl.get(), [ACtrl](TWinCtrl* N) { return N->Ctrl == ACtrl; });
}

TWinCtrl* TWinAtr::GetWinCtrlByFld(const TFld* AFld) const
{
    if (!AFld) return nullptr;
    // The null check is needed because every control without a field has a null Fld and would
    // otherwise match.
    return FindWinCtrl(RootWinCtrl.get(), [AFld](TWinCtrl* N) { return N->Ctrl->Fld == AFld; });
}

TWinCtrl* TWinAtr::GetWinCtrlByFldName(const QString& AName) const
{
    return FindWinCtrl(RootWinCtrl.get(),
                       [&AName](TWinCtrl* N) { return N->Ctrl->Fld && N->Ctrl->Fld->Field == AName; });
}

void TWinAtr::CheckEditors()
{
    // A date still being typed is completed first (or refused with its own message).
    FindWinCtrl(RootWinCtrl.get(), [](TWinCtrl* N) {
        try {
            N->ApplyPendingInput();
        } catch (...) {
            N->SetFocus();
            throw;
        }
        return false;
    });
    TWinCtrl* bad = FindWinCtrl(RootWinCtrl.get(), [](TWinCtrl* N) { return !N->TextIsValue(); });
    if (!bad) return;
    bad->SetFocus();
    throw Exception(Format(QStringLiteral("Поле \"%s\" заполнено неверно: \"%s\" не является его значением. "
                                          "Исправьте значение или очистите поле."),
                           {bad->Ctrl->GetCapt(), bad->Edit() ? bad->Edit()->text() : QString()}));
}

bool TWinAtr::FocusFirstEditor()
{
    TWinCtrl* first = FindWinCtrl(RootWinCtrl.get(), [](TWinCtrl* N) {
        const TCtrlType type = N->Ctrl->CtrlType;
        // Containers and read-only editors are skipped. An enabled editor counts as focusable when
        // it has a focus proxy or a focus policy other than NoFocus.
        if (type == ctRoot || type == ctPageControl || type == ctTabSheet || N->ReadOnly()) return false;
        QWidget* w = N->WinControl;
        return w && w->isEnabled() && (w->focusProxy() || w->focusPolicy() != Qt::NoFocus);
    });
    if (!first) return false;
    first->SetFocus();
    return true;
}

void TWinAtr::UpdateArgFlieds()
{
    Atr->RefreshArgFlieds();
}

void TWinAtr::ApplyReadOnly()
{
    const bool isNew = Atr->New;
    std::function<void(TWinCtrl*)> walk = [&](TWinCtrl* ANode) {
        for (const auto& child : *ANode) {
            // Example: with ROEdt false on a loaded record and AlwaysReadOnly true, the editor is
            // read-only anyway. The root itself is never changed.
            child->SetReadOnly((isNew ? child->Ctrl->ROAdd : child->Ctrl->ROEdt) || AlwaysReadOnly(child->Ctrl));
            walk(child.get());
        }
    };
    if (RootWinCtrl) walk(RootWinCtrl.get());
}

// ------------------------------------------------------ virtual operations

bool TWinAtr::AlwaysReadOnly(const TCtrl*) const
{
    return false;
}

void TWinAtr::SetRecId(const Variant& Value)
{
    Atr->SetRecId(Value);
    // The record is loaded first, because loading decides New and New selects between ROAdd and
    // ROEdt.
    ApplyReadOnly();
}

void TWinAtr::SetInfo(const TInfo& Value)
{
    // Only these three fields are copied from Value.
    FInfo.ParentObj = Value.ParentObj;
    FInfo.ObjLink = Value.ObjLink;
    FInfo.DealId = Value.DealId;
}

std::unique_ptr<TWinCtrl> TWinAtr::CreateWinCtrl(QWidget* AOwner, QWidget* AParent, TCtrl* ACtrl)
{
    return std::make_unique<TWinCtrl>(AOwner, AParent, ACtrl);
}

void TWinAtr::Post()
{
    try {
        Atr->Post();
    } catch (const ECheckFldException& E) {
        // Any other exception propagates unchanged, and the focus is not moved.
        if (E.AtrItem)
            if (TWinCtrl* node = GetWinCtrlByFld(E.AtrItem->Fld)) node->SetFocus();
        throw;
    }
}

void TWinAtr::InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId)
{
    Atr->SetDefaultValues(AObjLink, AParentId);
    ApplyReadOnly();
}
