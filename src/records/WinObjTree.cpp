/*
 * Shows an object's fields as a tree. AddFields descends through ftFK fields into the parent
 * object of the matching link. The currentItemChanged handler keeps Fld and Path in step with the
 * focused node. Each node stores its TFld pointer under RoleFld and a repeat flag under
 * RoleRepeated.
 */
#include "WinObjTree.h"

#include <QHeaderView>
#include <QScopeGuard>
#include <QTreeWidget>

namespace {
constexpr int RoleFld = Qt::UserRole;
constexpr int RoleRepeated = Qt::UserRole + 1;
}  // namespace

TWinObjTree::TWinObjTree(QWidget* AOwner, QWidget* AParent)
{
    vt = new QTreeWidget(AParent ? AParent : AOwner);
    vt->setHeaderHidden(true);
    vt->setColumnCount(1);
    QObject::connect(vt, &QTreeWidget::currentItemChanged, vt,
                     [this](QTreeWidgetItem* ACurrent, QTreeWidgetItem*) { FocusChanged(ACurrent); });
}

TWinObjTree::~TWinObjTree()
{
    if (vt) QObject::disconnect(vt, nullptr, nullptr, nullptr);
}

TFld* TWinObjTree::NodeFld(const QTreeWidgetItem* ANode)
{
    return ANode ? reinterpret_cast<TFld*>(ANode->data(0, RoleFld).value<quintptr>()) : nullptr;
}

bool TWinObjTree::NodeRepeated(const QTreeWidgetItem* ANode)
{
    return ANode && ANode->data(0, RoleRepeated).toBool();
}

void TWinObjTree::Init(TObj* AObj)
{
    vt->clear();
    FocusChanged(nullptr);
    if (!AObj) return;
    vt->setUpdatesEnabled(false);
    // The guard turns updates back on even if AddFields throws.
    auto resume = qScopeGuard([this] { vt->setUpdatesEnabled(true); });
    AddFields(AObj, nullptr, TFldList());
}

void TWinObjTree::AddFields(TObj* AObj, QTreeWidgetItem* ANode, const TFldList& AWay)
{
    for (TFld* f : *AObj->FldList) {
        // Virt fields get no node; a non-FK field is a leaf.
        if (f->Virt) continue;
        auto* node = ANode ? new QTreeWidgetItem(ANode) : new QTreeWidgetItem(vt);
        node->setData(0, RoleFld, QVariant::fromValue(reinterpret_cast<quintptr>(f)));
        node->setText(0, f->Capt);
        if (f->FldType != ftFK) continue;
        // If A links to B through f1 and B back to A through f2, the f1 found again under A is in
        // the way: it is marked and not opened.
        if (AWay.IndexOf(f) >= 0) {
            // The link repeats one already followed on this branch.
            node->setData(0, RoleRepeated, true);
            node->setText(0, f->Capt + QStringLiteral("*"));
            continue;
        }
        TObjLink* link = AObj->ParentList->GetByFld(f);
        if (!link || !link->ParentObj) continue;
        // Each branch gets its own copy of the way, so sibling links never see each other.
        TFldList way;
        AWay.Assign(&way);
        way.Add(f);
        AddFields(link->ParentObj, node, way);
    }
}

void TWinObjTree::FocusChanged(QTreeWidgetItem* ANode)
{
    Fld = NodeFld(ANode);
    Path.Clear();
    std::vector<TFld*> up;
    // Path holds the ancestors' fields from the top level down; a top-level or null node gives an
    // empty Path.
    for (QTreeWidgetItem* p = ANode ? ANode->parent() : nullptr; p; p = p->parent()) up.push_back(NodeFld(p));
    for (auto it = up.rbegin(); it != up.rend(); ++it) Path.Add(*it);
}

void TWinObjTree::SetAlign(TAlign AAlign)
{
    AlignPanel(vt, AAlign);
}
