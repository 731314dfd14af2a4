// The composition of a detail set: the detail links of an object, each with
// a check box, checked for the links of the set chosen; Save rewrites the
// set's DETDEP rows from the check marks.
#pragma once

#include "core/IBX.h"
#include "core/Variant.h"
#include "meta/Obj.h"
#include "tables/WinTbl.h"
#include "tables/WinToolBar.h"

#include <QPointer>
#include <QTreeWidget>
#include <QWidget>
#include <memory>
#include <vector>

// One listed link (not owned).
class TCheckItem {
public:
    TObjLink* ObjLink = nullptr;
};

// Owns its items, one per listed link, in listing order.
class TWinDetCheckList {
public:
    TWinDetCheckList(QWidget* AOwner, QWidget* AParent);
    ~TWinDetCheckList();  // frees the statement and the toolbar; the items go with the list
    TWinDetCheckList(const TWinDetCheckList&) = delete;
    TWinDetCheckList& operator=(const TWinDetCheckList&) = delete;

    void SetAlign(TAlign AAlign) { AlignPanel(Panel, AAlign); }
    TObj* Obj() const { return FObj; }
    // Lists the detail links among AObj's child links, unchecked (nil: none).
    void SetObj(TObj* AObj);
    Variant DetBookId() const { return FDetBookId; }
    // Checks the links of that detail set (Null: no set, no usable check boxes).
    void SetDetBookId(const Variant& Value);
    // The Save button: rewrites the set's links from the check marks.
    void SaveDetDeps();

    int Count() const { return static_cast<int>(FItems.size()); }
    TCheckItem* Items(int AIndex) const { return FItems.at(AIndex).get(); }

    QWidget* GetPanel() const { return Panel; }
    QTreeWidget* Tree() const { return vt; }
    TWinToolBtn* SaveBtn() const { return WinToolBar->GetByBtnType(btSave); }
    // The check mark of the node of item AIndex.
    bool Checked(int AIndex) const;
    void SetChecked(int AIndex, bool AValue);

private:
    QPointer<QWidget> Owner;
    QPointer<QWidget> Parent;
    QPointer<QWidget> Panel;
    std::unique_ptr<TWinToolBar> WinToolBar;
    QPointer<QTreeWidget> vt;
    TObj* FObj = nullptr;
    Variant FDetBookId = Variant::Null();
    std::unique_ptr<TIBSQL> IBSQL;
    std::vector<std::unique_ptr<TCheckItem>> FItems;

    void SetCheckSupport(bool AOn);
    void UpdateSaveBtn();
};
