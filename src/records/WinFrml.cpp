/*
 * Implements the formula editor dialog. Each tree node carries a TFormulaItem pointer under
 * RoleItem. Menu actions change CurrentFormula and the tree together, so every node keeps pointing
 * at a live item. FocusedFormulaItem follows the current node and decides where AddItem attaches a
 * new item. OkClick validates every node, refuses a cycle through other fields' formulas, then
 * numbers the tree with Lft and Rgt.
 */
#include "WinFrml.h"

#include "WinSelFld.h"
#include "app/FuncWin.h"
#include "app/Application.h"
#include "app/func.h"
#include "cards/WinCard.h"
#include "core/SysUtils.h"
#include "tables/SelVal.h"

#include <QBoxLayout>
#include <QMenu>
#include <QTreeWidget>

namespace {
constexpr int RoleItem = Qt::UserRole;

TObj* CatalogueObj(const char* ATable)
{
    return ObjList->GetObjByTable(QString::fromLatin1(ATable));
}

// ffAdd, ffDed, ffMul and ffDiv accept further operands without limit here; ffRate only while it
// has fewer than 2; every other function none.
bool TakesOperands(const TFormulaItem* AItem)
{
    switch (AItem->Func) {
    case ffAdd:
    case ffDed:
    case ffMul:
    case ffDiv: return true;
    case ffRate: return AItem->Count() < 2;
    default: return false;
    }
}
}  // namespace

TWinFormula::TWinFormula(QWidget* AOwner, const QString& ACaption, QWidget* AParentPosition)
    : CurrentFormula(std::make_unique<TFormula>()), ParentPosition(AParentPosition)
{
    Form = new QDialog(AOwner);
    Form->setModal(true);
    Form->setWindowTitle(ACaption);
    Form->resize(300, 300);
    auto* box = new QVBoxLayout(Form);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    Panel = new QWidget(Form);
    box->addWidget(Panel, 1);
    auto* panelBox = new QVBoxLayout(Panel);
    panelBox->setContentsMargins(0, 0, 0, 0);
    vt = new QTreeWidget(Panel);
    vt->setHeaderHidden(true);
    vt->setColumnCount(1);
    panelBox->addWidget(vt);

    PM = new QMenu(vt);
    vt->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(vt, &QWidget::customContextMenuRequested, vt, [this](const QPoint& APos) {
        // A right click selects the node under the mouse; elsewhere no node.
        QTreeWidgetItem* node = vt->itemAt(APos);
        // setCurrentItem fires currentItemChanged, which sets FocusedFormulaItem before the menu
        // is built; a click on empty space sets it to null.
        vt->setCurrentItem(node);
        if (!node) vt->clearSelection();
        RunUserAction([&] { BuildPopupMenu(); });
        // The menu is empty, and not shown, when no node is focused and the formula already has a
        // root.
        if (!PM->isEmpty()) PM->popup(vt->viewport()->mapToGlobal(APos));
    });
    QObject::connect(vt, &QTreeWidget::currentItemChanged, vt,
                     [this](QTreeWidgetItem* ACurrent, QTreeWidgetItem*) { FocusedFormulaItem = NodeItem(ACurrent); });
    // Expanding or collapsing changes which text a node shows, so all texts are recomputed.
    QObject::connect(vt, &QTreeWidget::itemExpanded, vt, [this](QTreeWidgetItem*) { RefreshTexts(); });
    QObject::connect(vt, &QTreeWidget::itemCollapsed, vt, [this](QTreeWidgetItem*) { RefreshTexts(); });

    WinBotBtns = std::make_unique<TWinBotBtns>(Form, Form);
    WinBotBtns->AddOkCancelBtns([this](QObject*) { OkClick(); }, {});
}

TWinFormula::~TWinFormula()
{
    // Disconnecting first keeps the lambdas capturing this from running while the dialog and its
    // tree are deleted.
    if (vt) QObject::disconnect(vt, nullptr, nullptr, nullptr);
    WinBotBtns.reset();
    delete Form.data();
}

TFormulaItem* TWinFormula::NodeItem(const QTreeWidgetItem* ANode) const
{
    // The pointer is stored as quintptr in the node's RoleItem data; a null node gives null.
    return ANode ? reinterpret_cast<TFormulaItem*>(ANode->data(0, RoleItem).value<quintptr>()) : nullptr;
}

QTreeWidgetItem* TWinFormula::NodeOf(const TFormulaItem* AItem) const
{
    // Linear search in pre-order; null when the item has no node.
    for (QTreeWidgetItemIterator it(vt); *it; ++it)
        if (NodeItem(*it) == AItem) return *it;
    return nullptr;
}

void TWinFormula::AddNodes(TFormulaItem* AItem, QTreeWidgetItem* AParent)
{
    auto* node = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(vt);
    node->setData(0, RoleItem, QVariant::fromValue(reinterpret_cast<quintptr>(AItem)));
    // Operand nodes are added recursively in operand order; a null parent makes a top-level node.
    for (int i = 0; i < AItem->Count(); ++i) AddNodes(AItem->Items(i), node);
}

void TWinFormula::RefreshTexts()
{
    // An expanded function shows its caption (its operands are below it); a
    // collapsed one the whole expression.
    for (QTreeWidgetItemIterator it(vt); *it; ++it)
        if (TFormulaItem* item = NodeItem(*it)) (*it)->setText(0, item->Text(!(*it)->isExpanded()));
}

void TWinFormula::ShowFormula()
{
    vt->clear();
    // The tree is rebuilt from scratch, so the old focused pointer is dropped; an empty formula
    // leaves the tree empty.
    FocusedFormulaItem = nullptr;
    if (!CurrentFormula->IsEmpty()) AddNodes(CurrentFormula->FormulaItemRoot.get(), nullptr);
    vt->expandAll();
    RefreshTexts();
}

bool TWinFormula::Execute()
{
    ShowFormula();
    PlaceFormAtControl(ParentPosition, Form);
    return Form->exec() == QDialog::Accepted;
}

void TWinFormula::BuildPopupMenu()
{
    PM->clear();
    // With a node focused, Add is offered only if TakesOperands; with none, only while the formula
    // is empty, where the new item becomes the root.
    const bool add = FocusedFormulaItem ? TakesOperands(FocusedFormulaItem) : CurrentFormula->IsEmpty();
    if (add) {
        QMenu* sub = PM->addMenu(QStringLiteral("Добавить"));
        TObj* fldObj = CatalogueObj("FLD");
        TObj* valueObj = CatalogueObj("FRMLTREE");
        TFld* valueFld = valueObj->FldList->GetFldByFldName(QStringLiteral("FRMLTREE_VALUE"));
        sub->addAction(CatalogueObj("FRMLFUNC")->Capt + QStringLiteral("..."),
                       [this] { RunUserAction([this] { AddFunction(); }); });
        sub->addAction(fldObj->Capt + QStringLiteral("..."), [this] { RunUserAction([this] { AddField(); }); });
        // The constant entry uses the caption of FRMLTREE_VALUE, or FRMLTREE's own caption if that
        // field is missing.
        sub->addAction((valueFld ? valueFld->Capt : valueObj->Capt) + QStringLiteral("..."),
                       [this] { RunUserAction([this] { AddConstant(); }); });
    }
    if (FocusedFormulaItem)
        PM->addAction(QStringLiteral("Удалить"), [this] { RunUserAction([this] { DeleteNode(); }); });
}

void TWinFormula::AddItem(std::unique_ptr<TFormulaItem> AItem)
{
    // The parent node is looked up before AItem is moved; item keeps the raw pointer for building
    // nodes.
    QTreeWidgetItem* parentNode = FocusedFormulaItem ? NodeOf(FocusedFormulaItem) : nullptr;
    TFormulaItem* item = AItem.get();
    if (FocusedFormulaItem)
        FocusedFormulaItem->Add(std::move(AItem));
    else
        CurrentFormula->FormulaItemRoot = std::move(AItem);
    AddNodes(item, parentNode);
    // A first operand expands its parent so that it is visible.
    if (parentNode && parentNode->childCount() == 1) parentNode->setExpanded(true);
    RefreshTexts();
}

void TWinFormula::AddFunction()
{
    TSelectValue picker(Form, vt);
    picker.Init(CatalogueObj("FRMLFUNC"), QString(), QString());
    if (!picker.Execute()) return;
    auto item = std::make_unique<TFormulaItem>();
    // The picked value is a function code, converted by CodeToFormulaFunc.
    item->Func = CodeToFormulaFunc(picker.Value.ToInt());
    AddItem(std::move(item));
}

void TWinFormula::AddField()
{
    TWinSelFld picker(Form, vt);
    picker.Init(Obj);
    if (!picker.Execute()) return;
    auto item = std::make_unique<TFormulaItem>();
    item->Fld = picker.Fld;
    // The path is copied into the item because picker.Path is the picker tree's own list and dies
    // with the picker; PathHave is true only for a non-empty path.
    picker.Path->Assign(item->Path.get());
    item->PathHave = item->Path->Count() > 0;
    AddItem(std::move(item));
}

void TWinFormula::AddConstant()
{
    TWinCard card(Form, vt, nullptr);
    card.InitByName(CatalogueObj("FRMLTREE"), QStringLiteral("Value"));
    card.NoPost = true;
    if (card.ShowModalCard() != mrOk) return;
    auto item = std::make_unique<TFormulaItem>();
    // Only the entered FRMLTREE_VALUE is taken from the card's record.
    item->Value = card.WinAtr->Atr->GetByFldName(QStringLiteral("FRMLTREE_VALUE"))->Value();
    AddItem(std::move(item));
}

void TWinFormula::DeleteNode()
{
    QTreeWidgetItem* node = vt->currentItem();
    TFormulaItem* item = NodeItem(node);
    if (!node || !item) return;
    // The focus is cleared before the node goes, since deleting the current node can fire
    // currentItemChanged.
    FocusedFormulaItem = nullptr;
    if (!node->parent()) {
        delete node;
        CurrentFormula->Clear();
    } else {
        // The parent item is read before the node is deleted. The tree node and its children are
        // removed before Extract frees the item subtree, so no remaining node points at freed
        // items.
        TFormulaItem* parent = NodeItem(node->parent());
        delete node;
        parent->Extract(item);  // freed here with its subtree
    }
    // The focus is re-read from whatever node the tree made current after the deletion.
    FocusedFormulaItem = NodeItem(vt->currentItem());
    RefreshTexts();
}

void TWinFormula::RaiseAt(TFormulaItem* AItem, const QString& AMessage)
{
    // A null item, or one without a node, only throws.
    if (QTreeWidgetItem* node = NodeOf(AItem)) {
        vt->scrollToItem(node);
        vt->setCurrentItem(node);
        vt->setFocus();
    }
    throw Exception(AMessage);
}

void TWinFormula::CheckNode(TFormulaItem* AItem)
{
    // Rules: ffAdd, ffDed, ffMul and ffDiv need at least 2 operands, ffRate exactly 2, and ffParId
    // must be the root. A plain node may not read a field having AgrObjLink; other functions pass.
    const QString capt = AItem->Func == ffNone ? QString() : FormulaFuncToCapt(AItem->Func);
    switch (AItem->Func) {
    case ffAdd:
    case ffDed:
    case ffMul:
    case ffDiv:
        if (AItem->Count() < 2)
            RaiseAt(AItem, Format(QStringLiteral("У функции \"%s\" должно быть 2 параметра или больше"), {capt}));
        break;
    case ffRate:
        if (AItem->Count() != 2) RaiseAt(AItem, Format(QStringLiteral("У функции \"%s\" должно быть 2 параметра"), {capt}));
        break;
    case ffParId:
        if (AItem != CurrentFormula->FormulaItemRoot.get())
            RaiseAt(AItem, Format(QStringLiteral("Функция \"%s\" может быть только корневым элементом дерева формулы"),
                                  {capt}));
        break;
    case ffNone:
        if (AItem->Fld && AItem->Fld->AgrObjLink)
            RaiseAt(AItem, Format(QStringLiteral("Поле \"%s\" нельзя использовать в формуле - оно суммирующее."),
                                  {AItem->Fld->Capt}));
        break;
    default: break;
    }
}

void TWinFormula::CheckCycle()
{
    const std::vector<TFld*> cycle = FormulaCycle(Fld, CurrentFormula.get());
    if (cycle.empty()) return;
    QStringList names;
    // The message lists the cycle's captions and then Fld's; a cycle [A, B] for field C reads "A"
    // → "B" → "C".
    for (TFld* f : cycle) names << QStringLiteral("\"%1\"").arg(f->Capt);
    names << QStringLiteral("\"%1\"").arg(Fld->Capt);
    // The node that starts the way back.
    TFld* first = cycle.size() > 1 ? cycle[1] : Fld;
    TFormulaItem* start = nullptr;
    WalkFormula(CurrentFormula->FormulaItemRoot.get(), [&](TFormulaItem* n) {
        // The first node in walk order that reads the chosen field gets the focus; if none does,
        // RaiseAt only throws.
        if (!start && ReadFld(n) == first) start = n;
    });
    RaiseAt(start, Format(QStringLiteral("Формула поля \"%s\" читала бы сама себя через формулы полей: %s"),
                          {Fld->Capt, names.join(QStringLiteral(" → "))}));
}

void TWinFormula::OkClick()
{
    // An empty formula is accepted without checks or numbering.
    if (CurrentFormula->IsEmpty()) return;
    WalkFormula(CurrentFormula->FormulaItemRoot.get(), [this](TFormulaItem* n) { CheckNode(n); });
    CheckCycle();
    int counter = 0;
    // Pre-order numbering: a root with two leaves gets root 1..6, first leaf 2..3, second leaf
    // 4..5.
    std::function<void(TFormulaItem*)> number = [&](TFormulaItem* n) {
        n->Lft = ++counter;
        for (int i = 0; i < n->Count(); ++i) number(n->Items(i));
        n->Rgt = ++counter;
    };
    number(CurrentFormula->FormulaItemRoot.get());
}
