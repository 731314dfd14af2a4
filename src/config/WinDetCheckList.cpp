/*
 * Edits which detail links belong to a detail set. SetObj lists an object's child links marked
 * Det, adding one tree node and one TCheckItem at the same index for each, so node i belongs to
 * Items(i). SetDetBookId turns the check boxes on for a non-Null set and ticks the links its
 * DETDEP rows name. SaveDetDeps is wired to the panel's Save button: it deletes those rows and
 * posts one row per ticked link. The Save button is enabled only while a set is chosen.
 */
#include "WinDetCheckList.h"

#include "app/Application.h"
#include "app/func.h"
#include "records/Atr.h"

#include <QVBoxLayout>

TWinDetCheckList::TWinDetCheckList(QWidget* AOwner, QWidget* AParent) : Owner(AOwner), Parent(AParent)
{
    // With no AParent the panel sits on AOwner.
    Panel = CreateSavePanel(AParent ? AParent : AOwner, WinToolBar, [this] { SaveDetDeps(); });
    vt = new QTreeWidget(Panel);
    vt->setHeaderHidden(true);
    vt->setColumnCount(1);
    vt->setRootIsDecorated(false);
    // The tree starts without check boxes because no set is chosen yet.
    SetCheckSupport(false);
    Panel->layout()->addWidget(vt);
    IBSQL = NewIBSQL();
    Panel->show();
    // FDetBookId is still Null here, so Save starts disabled.
    UpdateSaveBtn();
}

TWinDetCheckList::~TWinDetCheckList()
{
    IBSQL.reset();
    WinToolBar.reset();
    // The tree is a child of the panel, so deleting the panel frees it as well.
    delete Panel.data();
    FItems.clear();
}

void TWinDetCheckList::SetObj(TObj* AObj)
{
    FObj = AObj;
    vt->clear();
    // Items are cleared together with the nodes, so index i names the same link in both.
    FItems.clear();
    if (!AObj || !AObj->ChildList) return;
    for (int i = 0; i < AObj->ChildList->Count(); ++i) {
        TObjLink* link = AObj->ChildList->Items(i);
        if (!link->Det) continue;
        auto item = std::make_unique<TCheckItem>();
        item->ObjLink = link;
        auto* node = new QTreeWidgetItem(vt);
        // A link that has no child field, or whose field has no object, shows an empty caption.
        node->setText(0, link->ChildFld && link->ChildFld->Obj ? link->ChildFld->Obj->Capt2 : QString());
        node->setToolTip(0, node->text(0));
        node->setCheckState(0, Qt::Unchecked);
        FItems.push_back(std::move(item));
    }
    // A set chosen earlier keeps the boxes usable, but the new nodes stay unchecked until
    // SetDetBookId runs again.
    SetCheckSupport(!FDetBookId.IsNull());
}

bool TWinDetCheckList::Checked(int AIndex) const
{
    // AIndex is the same index as Items, within 0..Count()-1.
    return vt->topLevelItem(AIndex)->checkState(0) == Qt::Checked;
}

void TWinDetCheckList::SetChecked(int AIndex, bool AValue)
{
    vt->topLevelItem(AIndex)->setCheckState(0, AValue ? Qt::Checked : Qt::Unchecked);
}

void TWinDetCheckList::SetCheckSupport(bool AOn)
{
    // Without a detail set there is nothing to tick: no check boxes are
    // shown, and the header says what to do.
    for (int i = 0; i < vt->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = vt->topLevelItem(i);
        if (AOn) {
            node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
            // A node whose state was removed while support was off gets an explicit unchecked
            // state back.
            if (!node->data(0, Qt::CheckStateRole).isValid()) node->setCheckState(0, Qt::Unchecked);
        } else {
            node->setFlags(node->flags() & ~Qt::ItemIsUserCheckable);
            // Clearing the role removes the box itself, not just the tick.
            node->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
    // The header is shown in both cases, either as the list title or as the hint.
    vt->setHeaderHidden(false);
    vt->headerItem()->setText(0, AOn ? QStringLiteral("Детали набора")
                                     : QStringLiteral("Выберите набор деталей в списке выше, чтобы отметить его детали"));
}

void TWinDetCheckList::SetDetBookId(const Variant& Value)
{
    FDetBookId = Value;
    SetCheckSupport(!Value.IsNull());
    if (!Value.IsNull()) {
        // Ticks are reset first, so links outside the new set do not keep marks from the previous
        // set.
        for (int i = 0; i < Count(); ++i) SetChecked(i, false);
        IBSQL->SQL = QStringList{QStringLiteral("select DEP_ID from DETDEP where DETBOOK_ID = :DETBOOK_ID")};
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ParamByName(QStringLiteral("DETBOOK_ID")).SetAsInteger(Value.ToInt());
        IBSQL->ExecQuery();
        // Each DETDEP row ticks the first listed link with that DEP_ID; a row naming a link that
        // is not listed is ignored.
        for (; !IBSQL->Eof(); IBSQL->Next()) {
            const int depId = IBSQL->FieldByName(QStringLiteral("DEP_ID")).AsInteger();
            for (int i = 0; i < Count(); ++i)
                if (Items(i)->ObjLink->Id == depId) {
                    SetChecked(i, true);
                    break;
                }
        }
    }
    // A Null Value removes the check boxes and disables Save.
    UpdateSaveBtn();
}

void TWinDetCheckList::SaveDetDeps()
{
    // With no set chosen, Save does nothing.
    if (FDetBookId.IsNull()) return;
    // The rewrite is whole and runs inside one CommitOrRollback: all of the set's rows are
    // deleted, then one row is posted per ticked link, so ticks on rows 0 and 2 give two rows.
    CommitOrRollback([this] {
        IBSQL->SQL = QStringList{QStringLiteral("delete from DETDEP where DETBOOK_ID = :DETBOOK_ID")};
        {
            TIBSQLCloser closer{*IBSQL};
            IBSQL->ParamByName(QStringLiteral("DETBOOK_ID")).SetAsInteger(FDetBookId.ToInt());
            IBSQL->ExecQuery();
        }
        // One TAtr on the DETDEP object is reused; New and the default values are reset before
        // each row.
        TAtr atr;
        atr.Obj = ObjList->GetObjByTable(QStringLiteral("DETDEP"));
        for (int i = 0; i < Count(); ++i) {
            if (!Checked(i)) continue;
            atr.New = true;
            atr.SetDefaultValues(nullptr, Variant::Null());
            atr.GetByFldName(QStringLiteral("DETDEP_ID"))->SetValue(Variant::Null());
            atr.GetByFldName(QStringLiteral("DETBOOK_ID"))->SetValue(FDetBookId);
            atr.GetByFldName(QStringLiteral("DEP_ID"))->SetValue(Items(i)->ObjLink->Id);
            atr.Post();
        }
    });
}

void TWinDetCheckList::UpdateSaveBtn()
{
    // SaveBtn gives null when the toolbar has no Save button, and then nothing is changed.
    if (TWinToolBtn* btn = SaveBtn()) btn->SetEnabled(!FDetBookId.IsNull());
}
