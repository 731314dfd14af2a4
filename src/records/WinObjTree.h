// The fields of an object as a tree: every link field opens the fields of
// the object it refers to, so that a field can be chosen through a path of
// links. A link field that repeats one already followed on its own branch is
// marked "*" and not opened again.
#pragma once

#include "meta/Obj.h"
#include "tables/WinTbl.h"

#include <QPointer>
#include <QTreeWidget>
#include <memory>


class TWinObjTree {
public:
    // Creates the tree in AParent (AOwner when AParent is nil).
    TWinObjTree(QWidget* AOwner, QWidget* AParent);
    ~TWinObjTree();
    TWinObjTree(const TWinObjTree&) = delete;
    TWinObjTree& operator=(const TWinObjTree&) = delete;

    // Shows the fields of AObj (nothing for nil).
    void Init(TObj* AObj);
    void SetAlign(TAlign AAlign);

    // The field of the focused node (nil when none) and the link fields from
    // the top level down to that node's parent.
    TFld* Fld = nullptr;
    TFldList Path;

    QTreeWidget* Tree() const { return vt; }
    // The field and the repeat mark of a node.
    static TFld* NodeFld(const QTreeWidgetItem* ANode);
    static bool NodeRepeated(const QTreeWidgetItem* ANode);

private:
    QPointer<QTreeWidget> vt;

    void AddFields(TObj* AObj, QTreeWidgetItem* ANode, const TFldList& AWay);
    void FocusChanged(QTreeWidgetItem* ANode);
};
