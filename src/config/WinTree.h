// The column tree editor: every field of a view's object as a tree (a
// foreign key opens into the fields of the object it refers to), ticks for
// the columns the view shows, and Save, which rewrites the view's column
// tree from the ticks in the order of the fields.
#pragma once

#include "core/Variant.h"
#include "meta/Obj.h"
#include "tables/Tbl.h"
#include "tables/WinTbl.h"
#include "tables/WinToolBar.h"

#include <QPointer>
#include <QTreeWidget>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

class TTreeNodeData;

class TWinTree {
public:
    TWinTree(QWidget* AOwner, QWidget* AParent);
    ~TWinTree();  // frees Tbl and the toolbar helper
    TWinTree(const TWinTree&) = delete;
    TWinTree& operator=(const TWinTree&) = delete;

    // Rebuilds the field tree for an object (nil: an empty tree).
    void Init(TObj* AObj);

    Variant TblId() const { return FTblId; }
    // Loads a view's column tree and shows it as ticks (Null: no view, no check boxes).
    void SetTblId(const Variant& Value);

    // The Save button: writes the ticks back as the view's column tree.
    void Save();

    void SetAlign(TAlign AAlign) { AlignPanel(Panel, AAlign); }
    int Width() const { return Panel->width(); }
    void SetWidth(int AValue) { Panel->resize(AValue, Panel->height()); }
    int Height() const { return Panel->height(); }
    void SetHeight(int AValue) { Panel->resize(Panel->width(), AValue); }
    int Top() const { return Panel->y(); }
    void SetTop(int AValue) { Panel->move(Panel->x(), AValue); }
    int Left() const { return Panel->x(); }
    void SetLeft(int AValue) { Panel->move(AValue, Panel->y()); }

    QWidget* GetPanel() const { return Panel; }
    QTreeWidget* Tree() const { return vt; }
    TWinToolBtn* SaveBtn() const { return WinToolBar->GetByBtnType(btSave); }
    // The field a node shows (nil for a node the tree does not know).
    TFld* NodeFld(QTreeWidgetItem* ANode) const;
    // Builds a foreign-key node's children when they have not been built yet
    // (deep branches are built when they are first opened).
    void EnsureChildren(QTreeWidgetItem* ANode);

private:
    QPointer<QWidget> Owner;
    QPointer<QWidget> Parent;
    QPointer<QWidget> Panel;
    QPointer<QTreeWidget> vt;
    std::unique_ptr<TTbl> Tbl;
    std::unique_ptr<TWinToolBar> WinToolBar;
    Variant FTblId = Variant::Null();
    bool FChecks = false;  // the check boxes are shown
    std::map<QTreeWidgetItem*, std::unique_ptr<TTreeNodeData>> FNodes;

    // Adds the nodes of AObj's fields under AParentNode (top level for nil);
    // APath holds the foreign keys already followed.
    void AddFields(TObj* AObj, QTreeWidgetItem* AParentNode, const std::vector<TFld*>& APath);
    QTreeWidgetItem* NodeChild(QTreeWidgetItem* ANode, int AIndex) const;
    int NodeChildCount(QTreeWidgetItem* ANode) const;
    void MarkColumn(TTblTree* AColumn, QTreeWidgetItem* ANode);
    bool HasTickedLeaf(QTreeWidgetItem* ANode) const;
    void SaveNode(QTreeWidgetItem* ANode, TTblTree* AParentColumn);
    void SetCheckSupport(bool AOn);
    void UpdateSaveBtn();
};
