// The formula editor and the field picker on the demo catalogue: the context
// menu by node kind, the checks at OK with the offending node focused, the
// numbering for storage, cycles through other fields' formulas, the picker's
// link paths, and the formula control handing the edited formula to its item.
#include "GuiTest.h"
#include "TestSession.h"
#include "ErrorOf.h"
#include "app/func.h"
#include "cards/WinCard.h"
#include "records/WinCtrlFrml.h"
#include "records/WinFrml.h"
#include "records/WinSelFld.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Fixture on the demo database's DEALPROD object. Its helpers build formula trees from function
// nodes, field references and integer constants, and open a TWinFormula showing them.
class FormulaEditor : public ::testing::Test {
protected:
    // The demo setup supplies the DEALPROD fields, captions and existing field formulas that the
    // expected texts below name.
    TTestSession S{TDbSetupOptions{.Demo = true}};
    TObj* DealProd = nullptr;

    void SetUp() override
    {
        LoadObjList();
        // DealProd can be looked up only after LoadObjList; Fld and Ref depend on it.
        DealProd = ObjList->GetObjByTable(QStringLiteral("DEALPROD"));
    }

    TFld* Fld(const char* AName) const { return DealProd->FldList->GetFldByFldName(QString::fromLatin1(AName)); }

    // Builds a function node and adopts each child through Add, in the order given.
    static std::unique_ptr<TFormulaItem> Func(TFormulaFunc AFunc, std::vector<std::unique_ptr<TFormulaItem>> AKids = {})
    {
        auto item = std::make_unique<TFormulaItem>();
        item->Func = AFunc;
        for (auto& k : AKids) item->Add(std::move(k));
        return item;
    }
    // A field-reference node whose Fld is the result of the DEALPROD name lookup.
    std::unique_ptr<TFormulaItem> Ref(const char* AName) const
    {
        auto item = std::make_unique<TFormulaItem>();
        item->Fld = Fld(AName);
        return item;
    }
    static std::unique_ptr<TFormulaItem> Num(int AValue)
    {
        auto item = std::make_unique<TFormulaItem>();
        item->Value = Variant(AValue);
        return item;
    }
    // Packs one or two children; an empty B is left out, so Kids(A) gives a single operand.
    static std::vector<std::unique_ptr<TFormulaItem>> Kids(std::unique_ptr<TFormulaItem> A,
                                                           std::unique_ptr<TFormulaItem> B = {})
    {
        std::vector<std::unique_ptr<TFormulaItem>> v;
        v.push_back(std::move(A));
        if (B) v.push_back(std::move(B));
        return v;
    }

    // An editor on DEALPROD showing AFormula (edited for field AFld).
    std::unique_ptr<TWinFormula> Editor(std::unique_ptr<TFormulaItem> ARoot, TFld* AFld = nullptr)
    {
        // The root is moved into CurrentFormula and Obj and Fld are set before ShowFormula, so the
        // tree is built from the complete setup. AFld is the field the formula is edited for,
        // which the cycle check starts from.
        auto e = std::make_unique<TWinFormula>(nullptr, QStringLiteral("Формула"), nullptr);
        e->CurrentFormula->FormulaItemRoot = std::move(ARoot);
        e->Obj = DealProd;
        e->Fld = AFld;
        e->ShowFormula();
        return e;
    }

    static QTreeWidgetItem* NodeByText(TWinFormula& E, const QString& AText)
    {
        // Walks every node of the tree and returns the first whose caption equals AText, or
        // nullptr.
        for (QTreeWidgetItemIterator it(E.Tree()); *it; ++it)
            if ((*it)->text(0) == AText) return *it;
        return nullptr;
    }

    static QStringList MenuItems(TWinFormula& E, QTreeWidgetItem* ANode)
    {
        // Focuses ANode, rebuilds the popup menu and returns its captions in order. A null node
        // checks the menu with nothing focused.
        E.Tree()->setCurrentItem(ANode);
        E.BuildPopupMenu();
        QStringList items;
        for (QAction* a : E.PopupMenu()->actions()) items << a->text();
        return items;
    }
};

TEST_F(FormulaEditor, MenuOffersAddOnlyWhereAnOperandFits)
{
    // Add(Rate(a; b), Rate(c), CurD(), ParId…): the menu by node.
    auto root = Func(ffAdd);
    // Add takes any number of operands and Rate takes two, so only the root Add and the
    // one-operand Rate can take another. A two-operand Rate, CurD, a field and a constant get only
    // Delete.
    root->Add(Func(ffRate, Kids(Ref("DEALPROD_CNT"), Ref("DEALPROD_DISC"))));
    root->Add(Func(ffRate, Kids(Num(5))));
    root->Add(Func(ffCurD));
    root->Add(Ref("DEALPROD_DELIV"));
    auto e = Editor(std::move(root));
    QTreeWidgetItem* top = e->Tree()->topLevelItem(0);
    const QStringList both{QStringLiteral("Добавить"), QStringLiteral("Удалить")};
    const QStringList del{QStringLiteral("Удалить")};
    EXPECT_EQ(MenuItems(*e, top), both);
    EXPECT_EQ(MenuItems(*e, top->child(0)), del) << "a rate with two operands";
    EXPECT_EQ(MenuItems(*e, top->child(1)), both) << "a rate with one operand";
    EXPECT_EQ(MenuItems(*e, top->child(2)), del);
    EXPECT_EQ(MenuItems(*e, top->child(3)), del);
    EXPECT_EQ(MenuItems(*e, top->child(1)->child(0)), del);
    // No focused node: nothing for a formula that has a root.
    e->Tree()->setCurrentItem(nullptr);
    // With a root present and nothing focused, the menu is empty. With no root at all it offers
    // Add, as the next test shows.
    e->BuildPopupMenu();
    EXPECT_TRUE(e->PopupMenu()->isEmpty());

    // The submenu: function, field and constant, captions from the catalogue.
    e->Tree()->setCurrentItem(top);
    e->BuildPopupMenu();
    // The first action, Add, carries the submenu of operand kinds.
    QMenu* sub = e->PopupMenu()->actions().at(0)->menu();
    ASSERT_NE(sub, nullptr);
    QStringList subItems;
    for (QAction* a : sub->actions()) subItems << a->text();
    EXPECT_EQ(subItems, (QStringList{QStringLiteral("Функция..."), QStringLiteral("Поле..."),
                                     QStringLiteral("Константа...")}));
}

TEST_F(FormulaEditor, DeletingTheTopNodeEmptiesAndTheFirstNewNodeBecomesTheRoot)
{
    auto e = Editor(Func(ffMul, Kids(Ref("DEALPROD_CNT"), Num(2))));
    e->Tree()->setCurrentItem(e->Tree()->topLevelItem(0));
    // Deleting the top node clears the whole formula and the tree. An empty formula then passes
    // OK, and the menu offers only Add.
    e->DeleteNode();
    EXPECT_TRUE(e->CurrentFormula->IsEmpty());
    EXPECT_EQ(e->Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(MenuItems(*e, nullptr), QStringList{QStringLiteral("Добавить")});
    EXPECT_NO_THROW(e->OkClick());

    // A constant typed into its card becomes the root.
    TModalScript script({[](QWidget* AModal) {
        const auto edits = AModal->findChildren<QLineEdit*>();
        if (edits.isEmpty()) return false;
        edits.front()->setText(QStringLiteral("7"));
        auto* dlg = qobject_cast<QDialog*>(AModal);
        for (QPushButton* b : AModal->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("ОК")) PostClick(b);
        return dlg != nullptr;
    }});
    // With no root, the added constant becomes the root.
    e->AddConstant();
    ASSERT_TRUE(script.Wait());
    ASSERT_FALSE(e->CurrentFormula->IsEmpty());
    EXPECT_EQ(e->CurrentFormula->FormulaItemRoot->Value.ToDouble(), 7.0);
    EXPECT_EQ(e->Tree()->topLevelItem(0)->text(0), QStringLiteral("7"));
}

TEST_F(FormulaEditor, DeletingAnOperandRemovesItsSubtreeFromTheFormula)
{
    auto e = Editor(Func(ffAdd, Kids(Func(ffMul, Kids(Ref("DEALPROD_CNT"), Num(2))), Ref("DEALPROD_DISC"))));
    QTreeWidgetItem* mul = e->Tree()->topLevelItem(0)->child(0);
    e->Tree()->setCurrentItem(mul);
    // In Add(Mul(CNT, 2), DISC), deleting Mul drops its two operands with it, leaving DISC as the
    // only child.
    e->DeleteNode();
    ASSERT_EQ(e->CurrentFormula->FormulaItemRoot->Count(), 1);
    EXPECT_EQ(e->CurrentFormula->FormulaItemRoot->Items(0)->Fld, Fld("DEALPROD_DISC"));
    EXPECT_EQ(e->Tree()->topLevelItem(0)->childCount(), 1);
}

TEST_F(FormulaEditor, OkRefusesMalformedTreesAndFocusesTheOffendingNode)
{
    const QString add = FormulaFuncToCapt(ffAdd);
    const QString rate = FormulaFuncToCapt(ffRate);
    const QString parId = FormulaFuncToCapt(ffParId);
    struct TCase {
        const char* Name;
        std::unique_ptr<TFormulaItem> Root;
        QString Message;
        QString Focused;
    };
    std::vector<TCase> cases;
    // Add nested under Mul with a single operand: Add needs two or more, and the Add node is
    // focused.
    cases.push_back({"add with one operand", Func(ffMul, Kids(Func(ffAdd, Kids(Num(1))), Num(2))),
                     Format(QStringLiteral("У функции \"%s\" должно быть 2 параметра или больше"), {add}), add});
    // Rate with one operand: Rate needs exactly two.
    cases.push_back({"rate with one operand", Func(ffRate, Kids(Num(1))),
                     Format(QStringLiteral("У функции \"%s\" должно быть 2 параметра"), {rate}), rate});
    // ParId below an Add is refused; the same function alone as the root passes, as shown after
    // the loop.
    cases.push_back({"parent key below the root", Func(ffAdd, Kids(Func(ffParId), Num(1))),
                     Format(QStringLiteral("Функция \"%s\" может быть только корневым элементом дерева формулы"),
                            {parId}),
                     parId});
    // DEALPROD_PAID is a summing field, so it is refused and its caption Оплачено names the
    // focused node.
    cases.push_back({"summing field", Func(ffAdd, Kids(Num(1), Ref("DEALPROD_PAID"))),
                     QStringLiteral("Поле \"Оплачено\" нельзя использовать в формуле - оно суммирующее."),
                     QStringLiteral("Оплачено")});
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // c.Root is moved out, so each case can be run only once.
        auto e = Editor(std::move(c.Root));
        EXPECT_EQ(ErrorOf([&] { e->OkClick(); }), c.Message);
        ASSERT_NE(e->Tree()->currentItem(), nullptr);
        EXPECT_EQ(e->Tree()->currentItem()->text(0), c.Focused);
    }
    // The parent-key function as the root is fine.
    EXPECT_NO_THROW(Editor(Func(ffParId))->OkClick());
}

TEST_F(FormulaEditor, OkNumbersTheTreeInNestedSetOrder)
{
    auto e = Editor(Func(ffAdd, Kids(Func(ffMul, Kids(Ref("DEALPROD_CNT"), Num(2))), Ref("DEALPROD_DISC"))));
    // OK numbers the nodes as nested sets: Lft on entering a node and Rgt after its children, from
    // one shared counter. Add gets 1, Mul 2, CNT 3-4, the constant 5-6, Mul closes at 7, DISC is
    // 8-9 and Add closes at 10.
    e->OkClick();
    QStringList bounds;
    // WalkFormula visits a node before its children, left to right, which gives the order of the
    // expected list.
    WalkFormula(e->CurrentFormula->FormulaItemRoot.get(),
                [&](TFormulaItem* n) { bounds << QStringLiteral("%1-%2").arg(n->Lft).arg(n->Rgt); });
    EXPECT_EQ(bounds, (QStringList{"1-10", "2-7", "3-4", "5-6", "8-9"}));
}

TEST_F(FormulaEditor, OkRefusesAFormulaThatReadsItsOwnFieldThroughOtherFormulas)
{
    // VAT reads PAY, PAY reads PRICE: PRICE reading VAT closes a cycle.
    auto e = Editor(Func(ffMul, Kids(Num(2), Ref("DEALPROD_VAT"))), Fld("DEALPROD_PRICE"));
    EXPECT_EQ(ErrorOf([&] { e->OkClick(); }),
              QStringLiteral("Формула поля \"Цена, руб.\" читала бы сама себя через формулы полей: "
                             "\"Цена, руб.\" → \"В т.ч. НДС\" → \"К оплате\" → \"Цена, руб.\""));
    EXPECT_EQ(e->Tree()->currentItem()->text(0), QStringLiteral("В т.ч. НДС"));

    // Reading itself directly, and the same formula on a field no formula reads.
    EXPECT_FALSE(ErrorOf([&] { Editor(Ref("DEALPROD_CNT"), Fld("DEALPROD_CNT"))->OkClick(); }).isEmpty());
    EXPECT_NO_THROW(Editor(Func(ffMul, Kids(Num(2), Ref("DEALPROD_VAT"))), Fld("DEALPROD_SHIP"))->OkClick());
}

TEST_F(FormulaEditor, CollapsingAFunctionShowsTheWholeExpression)
{
    auto e = Editor(Func(ffAdd, Kids(Ref("DEALPROD_CNT"), Ref("DEALPROD_DISC"))));
    QTreeWidgetItem* top = e->Tree()->topLevelItem(0);
    EXPECT_EQ(top->text(0), FormulaFuncToCapt(ffAdd));
    // Collapsing a function node replaces its caption with the infix text of its operands'
    // captions.
    top->setExpanded(false);
    EXPECT_EQ(top->text(0), QStringLiteral("Количество + Скидка"));
}

// ---------------------------------------------------------------- picker

TEST_F(FormulaEditor, PickerFollowsLinksAndCutsARepeatedLink)
{
    // Top-level nodes are DEALPROD's fields; a link field expands into the fields of the object it
    // points to.
    TWinSelFld picker(nullptr, nullptr);
    picker.Init(DealProd);
    QTreeWidget* tree = picker.ObjTree()->Tree();
    auto find = [](QTreeWidgetItem* AParent, const QString& AText) -> QTreeWidgetItem* {
        for (int i = 0; i < AParent->childCount(); ++i)
            if (AParent->child(i)->text(0) == AText) return AParent->child(i);
        return nullptr;
    };
    QTreeWidgetItem* deal = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == QStringLiteral("Сделка")) deal = tree->topLevelItem(i);
    ASSERT_NE(deal, nullptr);
    QTreeWidgetItem* client = find(deal, QStringLiteral("Клиент"));
    ASSERT_NE(client, nullptr);
    ASSERT_GT(client->childCount(), 0);
    // The client's second child is picked. Path records the links walked to reach it: DEAL_ID on
    // DEALPROD, then CLIENT_ID on the deal.
    QTreeWidgetItem* clientName = client->child(1);
    tree->setCurrentItem(clientName);
    EXPECT_EQ(picker.ObjTree()->Fld, TWinObjTree::NodeFld(clientName));
    ASSERT_EQ(picker.ObjTree()->Path.Count(), 2);
    EXPECT_EQ(picker.ObjTree()->Path[0], Fld("DEAL_ID"));
    EXPECT_EQ(picker.ObjTree()->Path[1]->Field, QStringLiteral("CLIENT_ID"));

    // A top-level field has an empty path.
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_EQ(picker.ObjTree()->Path.Count(), 0);
}

TEST_F(FormulaEditor, PickerMarksALinkThatRepeatsOnItsBranchAndStopsThere)
{
    // A field's summed field refers to a field again: FLD_ID_AGR below
    // FLD_ID_AGR is the same link a second time.
    TObj* fld = ObjList->GetObjByTable(QStringLiteral("FLD"));
    // FLD_ID_AGR links FLD to FLD itself, so expanding it shows it again. The second occurrence is
    // marked with "*" and not expanded, which keeps the tree finite.
    TFld* agr = fld->FldList->GetFldByFldName(QStringLiteral("FLD_ID_AGR"));
    TWinObjTree tree(nullptr, nullptr);
    tree.Init(fld);
    QTreeWidgetItem* top = nullptr;
    for (int i = 0; i < tree.Tree()->topLevelItemCount(); ++i)
        if (TWinObjTree::NodeFld(tree.Tree()->topLevelItem(i)) == agr) top = tree.Tree()->topLevelItem(i);
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(TWinObjTree::NodeRepeated(top));
    EXPECT_GT(top->childCount(), 0);
    QTreeWidgetItem* again = nullptr;
    for (int i = 0; i < top->childCount(); ++i)
        if (TWinObjTree::NodeFld(top->child(i)) == agr) again = top->child(i);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(TWinObjTree::NodeRepeated(again));
    EXPECT_EQ(again->text(0), agr->Capt + QStringLiteral("*"));
    EXPECT_EQ(again->childCount(), 0);
}

TEST_F(FormulaEditor, PickerRefusesOkWithoutAField)
{
    TWinSelFld picker(nullptr, nullptr);
    picker.Init(DealProd);
    QString message;
    // Three modal steps run in order. First, OK with nothing focused brings up a message box.
    // CloseBox closes it and records its text. Then the second top-level field is focused and OK
    // is clicked again.
    TModalScript script({[&](QWidget* AModal) {
                             if (AModal != picker.GetForm()) return false;
                             picker.ObjTree()->Tree()->setCurrentItem(nullptr);
                             for (QPushButton* b : AModal->findChildren<QPushButton*>())
                                 if (b->text() == QStringLiteral("ОК")) PostClick(b);
                             return true;
                         },
                         CloseBox(&message),
                         [&](QWidget* AModal) {
                             if (AModal != picker.GetForm()) return false;
                             picker.ObjTree()->Tree()->setCurrentItem(picker.ObjTree()->Tree()->topLevelItem(1));
                             for (QPushButton* b : AModal->findChildren<QPushButton*>())
                                 if (b->text() == QStringLiteral("ОК")) PostClick(b);
                             return true;
                         }});
    // Execute reports success after the second OK. The chosen field is top-level, so its Path is
    // empty.
    EXPECT_TRUE(picker.Execute());
    EXPECT_TRUE(script.Wait());
    EXPECT_EQ(message, QStringLiteral("Нужно выделить поле"));
    EXPECT_EQ(picker.Fld, DealProd->FldList->Items(1));
    EXPECT_EQ(picker.Path->Count(), 0);
}

}  // namespace
