/*
 * Column editor of a table view: a lazily built tree of an object's fields, with check boxes on
 * the non-key fields. Init builds the top level. A foreign key that refers to an object gets a
 * child indicator, and EnsureChildren builds its branch when it is first expanded or marked; the
 * path of keys is carried down so that a key already on the path shows as a break. SetTblId loads
 * the view and ticks its column tree through MarkColumn, and Save turns the ticked leaves back
 * into a column tree and writes it.
 */
#include "WinTree.h"

#include "app/Application.h"
#include "app/func.h"

#include <algorithm>
#include <QVBoxLayout>

// What a node of the field tree shows: its field, the caption suffix and,
// for a foreign key, the path of keys followed down to it (itself included)
// until its children are built.
class TTreeNodeData {
public:
    TFld* Fld = nullptr;
    // Empty, or kBreak for a key that is already on its path.
    QString Suffix;
    std::vector<TFld*> Path;
    bool Built = true;  // a foreign key's children exist already
};

namespace {
// Appended to a key that would revisit a key already on its path; a key referring to its own
// object is one case.
const QString kBreak = QStringLiteral(" (break)");

// The object a foreign key of AObj refers to: the parent of the link whose
// child field is AFld.
TObj* RefObj(TObj* AObj, TFld* AFld)
{
    // The first matching link wins; a null ParentList or no match gives null.
    if (AObj->ParentList)
        for (int i = 0; i < AObj->ParentList->Count(); ++i)
            if (TObjLink* link = AObj->ParentList->Items(i); link->ChildFld == AFld) return link->ParentObj;
    return nullptr;
}
}  // namespace

TWinTree::TWinTree(QWidget* AOwner, QWidget* AParent)
    : Owner(AOwner), Parent(AParent), Tbl(std::make_unique<TTbl>())
{
    Panel = CreateSavePanel(AParent ? AParent : AOwner, WinToolBar, [this] { Save(); });
    vt = new QTreeWidget(Panel);
    vt->setHeaderHidden(true);
    vt->setColumnCount(1);
    vt->setRootIsDecorated(true);
    Panel->layout()->addWidget(vt);
    QObject::connect(vt, &QTreeWidget::itemExpanded, vt,
                     [this](QTreeWidgetItem* AItem) { RunUserAction([&] { EnsureChildren(AItem); }); });
    Tbl->RaiseLoad = false;
    Panel->show();
    UpdateSaveBtn();
}

TWinTree::~TWinTree()
{
    Tbl.reset();
    WinToolBar.reset();
    FNodes.clear();
    // The panel owns the tree, so deleting it frees the nodes that FNodes pointed to.
    delete Panel.data();
}

TFld* TWinTree::NodeFld(QTreeWidgetItem* ANode) const
{
    auto it = FNodes.find(ANode);
    // A node that is null, or not in FNodes, gives null.
    return it == FNodes.end() ? nullptr : it->second->Fld;
}

void TWinTree::Init(TObj* AObj)
{
    // The view stays chosen (the configurator sets it again after the fields
    // changed); the new tree shows no check boxes until it does.
    vt->clear();
    FNodes.clear();
    FChecks = false;
    if (!AObj) return;
    // Updates are off while the tree is built, and they are turned back on even if building
    // throws.
    vt->setUpdatesEnabled(false);
    try {
        AddFields(AObj, nullptr, {});
    } catch (...) {
        vt->setUpdatesEnabled(true);
        throw;
    }
    vt->setUpdatesEnabled(true);
}

void TWinTree::AddFields(TObj* AObj, QTreeWidgetItem* AParentNode, const std::vector<TFld*>& APath)
{
    for (int i = 0; i < AObj->FldList->Count(); ++i) {
        TFld* fld = AObj->FldList->Items(i);
        if (fld->Virt) continue;
        auto* node = AParentNode ? new QTreeWidgetItem(AParentNode) : new QTreeWidgetItem(vt);
        auto data = std::make_unique<TTreeNodeData>();
        data->Fld = fld;
        if (fld->FldType != ftFK) {
            // Only non-key fields get a box, and only while a view is chosen.
            if (FChecks) node->setCheckState(0, Qt::Unchecked);
        } else if (std::find(APath.begin(), APath.end(), fld) != APath.end()) {
            data->Suffix = kBreak;
        } else if (RefObj(AObj, fld)) {
            // The branch below is built when it is first opened.
            data->Path = APath;
            // The path handed down includes this key: a top-level key K gets the path [K].
            data->Path.push_back(fld);
            data->Built = false;
            node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
        // A key whose referred object is not found ends up as a leaf without a box.
        node->setText(0, fld->Capt + data->Suffix);
        node->setToolTip(0, node->text(0));
        FNodes[node] = std::move(data);
    }
}

void TWinTree::EnsureChildren(QTreeWidgetItem* ANode)
{
    auto it = FNodes.find(ANode);
    // Unknown nodes and branches already built are left alone, so a second expansion adds nothing.
    if (it == FNodes.end() || it->second->Built) return;
    TTreeNodeData* data = it->second.get();
    // Marked built before adding, so a throw in AddFields does not lead a later expansion to add
    // the fields twice.
    data->Built = true;
    // The indicator now follows the real children; an object with only virtual fields leaves none.
    ANode->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    TFld* fld = data->Fld;
    if (TObj* ref = RefObj(fld->Obj, fld)) AddFields(ref, ANode, data->Path);
}

QTreeWidgetItem* TWinTree::NodeChild(QTreeWidgetItem* ANode, int AIndex) const
{
    // A null node stands for the tree's top level.
    return ANode ? ANode->child(AIndex) : vt->topLevelItem(AIndex);
}

int TWinTree::NodeChildCount(QTreeWidgetItem* ANode) const
{
    return ANode ? ANode->childCount() : vt->topLevelItemCount();
}

void TWinTree::SetCheckSupport(bool AOn)
{
    // FChecks also decides whether nodes built later get a box.
    FChecks = AOn;
    for (auto& [node, data] : FNodes) {
        if (data->Fld->FldType == ftFK) continue;
        if (AOn)
            node->setCheckState(0, Qt::Unchecked);
        else
            node->setData(0, Qt::CheckStateRole, QVariant());
    }
}

void TWinTree::SetTblId(const Variant& Value)
{
    FTblId = Value;
    // Turning support off removes every box, so no tick of the previous view survives.
    SetCheckSupport(false);
    vt->collapseAll();
    if (!Value.IsNull()) {
        // A view that fails to load keeps no column tree; the boxes stay off and Save refuses.
        if (!Tbl->LoadById(Value.ToInt())) Tbl->TblTree.reset();
        if (Tbl->TblTree) {
            SetCheckSupport(true);
            for (const auto& column : *Tbl->TblTree) MarkColumn(column.get(), nullptr);
            if (vt->topLevelItemCount() > 0) vt->scrollToItem(vt->topLevelItem(0));
            vt->viewport()->update();
        }
    }
    UpdateSaveBtn();
}

void TWinTree::MarkColumn(TTblTree* AColumn, QTreeWidgetItem* ANode)
{
    // A key's branch is built before matching, so marking also works on nodes that were never
    // expanded.
    if (ANode) EnsureChildren(ANode);
    for (int i = 0; i < NodeChildCount(ANode); ++i) {
        QTreeWidgetItem* child = NodeChild(ANode, i);
        // Only the first node whose field is the column's field is marked; a column with no such
        // node is skipped.
        if (NodeFld(child) != AColumn->Fld) continue;
        if (child->data(0, Qt::CheckStateRole).isValid()) child->setCheckState(0, Qt::Checked);
        if (AColumn->Fld && AColumn->Fld->FldType == ftFK) {
            for (const auto& sub : *AColumn) MarkColumn(sub.get(), child);
            child->setExpanded(true);
        }
        return;
    }
}

bool TWinTree::HasTickedLeaf(QTreeWidgetItem* ANode) const
{
    // An unbuilt key is a leaf without a box, so it never counts as ticked.
    if (ANode->childCount() == 0)
        return ANode->data(0, Qt::CheckStateRole).isValid() && ANode->checkState(0) == Qt::Checked;
    for (int i = 0; i < ANode->childCount(); ++i)
        if (HasTickedLeaf(ANode->child(i))) return true;
    return false;
}

void TWinTree::SaveNode(QTreeWidgetItem* ANode, TTblTree* AParentColumn)
{
    for (int i = 0; i < NodeChildCount(ANode); ++i) {
        QTreeWidgetItem* child = NodeChild(ANode, i);
        // Only branches that lead to a ticked leaf become columns: a tick on field F under key K
        // gives column K with sub-column F.
        if (!HasTickedLeaf(child)) continue;
        auto column = std::make_unique<TTblTree>();
        column->Fld = NodeFld(child);
        SaveNode(child, AParentColumn->Add(std::move(column)));
    }
}

void TWinTree::Save()
{
    // Without check boxes there are no ticks to write: no view is chosen, or
    // the view has no column tree. Either is said, not passed over.
    if (FTblId.IsNull())
        throw Exception(QStringLiteral("Не выбрано представление: выберите его в списке выше, отметьте столбцы и "
                                       "сохраните."));
    if (!FChecks)
        throw Exception(QStringLiteral("Дерево столбцов построено заново: выберите представление ещё раз, чтобы "
                                       "отметить и сохранить столбцы."));
    if (!Tbl->TblTree)
        throw Exception(QStringLiteral("У выбранного представления нет дерева столбцов: сохранить нечего."));
    // The column tree is rebuilt from the ticks before it is written.
    Tbl->TblTree->Clear();
    SaveNode(nullptr, Tbl->TblTree.get());
    CommitOrRollback([this] { Tbl->SaveTree(); });
}

void TWinTree::UpdateSaveBtn()
{
    // Save is enabled once a view id is set, even when its tree failed to load; Save then says why
    // it cannot write.
    if (TWinToolBtn* btn = SaveBtn()) btn->SetEnabled(!FTblId.IsNull());
}
