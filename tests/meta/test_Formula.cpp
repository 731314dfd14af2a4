/*
 * Tests formula trees on fields. The FormulaLoad fixture writes catalogue rows through
 * TCatalogFixture, and LoadObjList turns each field's FRMLTREE rows into a TFormulaItem tree.
 * Those rows are nested-set bounds: a child's left and right lie inside its parent's, and siblings
 * are ordered by left bound. Every load is followed by a lookup in the global ObjList, and
 * FreeObjList clears it before the next load. The FormulaText fixture builds trees directly with
 * small helpers and checks their Text rendering and their deep copy through Assign.
 */
#include "ErrorOf.h"
#include "CatalogFixture.h"
#include "meta/Formula.h"
#include "meta/Obj.h"

#include <gtest/gtest.h>

namespace {

// Deals refer to clients, clients to cities; a deal line's amount is computed.
class FormulaLoad : public ::testing::Test {
protected:
    // S is declared before C because C takes S in its initializer, and members are initialized in
    // declaration order.
    TTestSession S;
    TCatalogFixture C{S};
    int City, Client, Deal;
    int CityName, ClientCity, ClientName, DealClient, DealSum, DealQty, DealAmount;

    // The captions a, b and c of the three numeric fields are the operand texts in the
    // expectations. Captions "Клиент" and "Сделка" name the path steps, and AddDep links a parent
    // object to the child's reference field.
    void SetUp() override
    {
        City = C.AddObj(QStringLiteral("CITY"), QStringLiteral("Города"));
        CityName = C.AddFld(City, QStringLiteral("CITY_NAME"), QStringLiteral("string"), QStringLiteral("Город"), 50);
        Client = C.AddObj(QStringLiteral("CLIENT"), QStringLiteral("Клиенты"));
        ClientName = C.AddFld(Client, QStringLiteral("CLIENT_NAME"), QStringLiteral("string"), QStringLiteral("Имя"), 50);
        ClientCity = C.AddFld(Client, QStringLiteral("CITY_ID"), QStringLiteral("fk"), QStringLiteral("Клиент"));
        Deal = C.AddObj(QStringLiteral("DEAL"), QStringLiteral("Сделки"));
        DealClient = C.AddFld(Deal, QStringLiteral("CLIENT_ID"), QStringLiteral("fk"), QStringLiteral("Сделка"));
        DealSum = C.AddFld(Deal, QStringLiteral("DEAL_SUM"), QStringLiteral("num182"), QStringLiteral("a"));
        DealQty = C.AddFld(Deal, QStringLiteral("DEAL_QTY"), QStringLiteral("num183"), QStringLiteral("b"));
        DealAmount = C.AddFld(Deal, QStringLiteral("DEAL_AMOUNT"), QStringLiteral("num182"), QStringLiteral("c"));
        C.AddDep(City, ClientCity, QStringLiteral("CityClient"));
        C.AddDep(Client, DealClient, QStringLiteral("ClientDeal"));
    }

    // Valid only after LoadObjList, because it reads the global ObjList.
    TFld* Fld(int AId) { return ObjList->GetFldById(AId); }
};

TEST_F(FormulaLoad, NestedTreeLoadsInOperandOrder)
{
    // Mul(Add(a, b), c) numbered 1-10, 2-7 (3-4, 5-6), 8-9.
    C.SetFormulaHave(DealAmount);
    // Root 1-10 encloses 2-7 and 8-9, and 2-7 encloses 3-4 and 5-6. So root = Mul(Add(DealSum,
    // DealQty), DealSum).
    C.AddFrml(DealAmount, 1, 10, QStringLiteral("Mul"));
    C.AddFrml(DealAmount, 2, 7, QStringLiteral("Add"));
    C.AddFrml(DealAmount, 3, 4, {}, DealSum);
    C.AddFrml(DealAmount, 5, 6, {}, DealQty);
    C.AddFrml(DealAmount, 8, 9, {}, DealSum);
    LoadObjList();
    TFormula* f = Fld(DealAmount)->Formula.get();
    ASSERT_TRUE(f->FormulaItemRoot);
    TFormulaItem* root = f->FormulaItemRoot.get();
    EXPECT_EQ(root->Func, ffMul);
    ASSERT_EQ(root->Count(), 2);
    EXPECT_EQ(root->Items(0)->Func, ffAdd);
    ASSERT_EQ(root->Items(0)->Count(), 2);
    EXPECT_EQ(root->Items(0)->Items(1)->Fld, Fld(DealQty));
    EXPECT_EQ(root->Items(1)->Fld, Fld(DealSum));
    EXPECT_EQ(f->Text(), "(a + b) * a");
    // Without its argument texts, a node renders as just its function's caption.
    EXPECT_EQ(root->Text(false), FormulaFuncToCapt(ffMul));
}

TEST_F(FormulaLoad, TreeShapesFromTheStoredNumbers)
{
    // Shape lists each node's child count in pre-order. For the first case, root 1-10 has children
    // 2-5 and 6-9, each with one child, which gives "2 1 0 1 0".
    struct Case {
        QList<QPair<int, int>> Rows;
        QString Shape;  // children counts in pre-order, or "error"
    } cases[] = {
        {{{1, 10}, {2, 5}, {3, 4}, {6, 9}, {7, 8}}, "2 1 0 1 0"},
        {{{1, 4}, {2, 3}, {5, 6}}, "error"},
        {{{4, 9}, {5, 6}, {7, 8}}, "2 0 0"},        // the root need not start at 1
        {{{1, 8}, {2, 3}, {5, 7}}, "2 0 0"},        // last child by its right bound
        {{{1, 6}, {2, 3}, {4, 5}}, "2 0 0"},
        // Overlapping or inverted bounds never land somewhere else.
        {{{1, 8}, {2, 5}, {3, 4}, {4, 7}}, "error"},  // overlaps its parent's end
        {{{1, 10}, {2, 5}, {4, 9}}, "error"},         // last child by its right bound, over its sibling
        {{{1, 6}, {2, 1}}, "error"},                  // inverted
        {{{1, 6}, {2, 7}}, "error"},                  // leaves its parent
    };
    for (const auto& c : cases) {
        // Rows from the previous case are removed first, so each case loads only its own tree.
        S.Exec(QStringLiteral("delete from FRMLTREE"));
        C.SetFormulaHave(DealAmount);
        for (auto [l, r] : c.Rows) C.AddFrml(DealAmount, l, r, QStringLiteral("Add"));
        QString shape;
        // walk runs only if the load succeeded. On error the shape stays empty and err holds the
        // message, which names the field by its caption "c".
        QString err = ErrorOf([&] {
            LoadObjList();
            std::function<void(TFormulaItem*)> walk = [&](TFormulaItem* AItem) {
                shape += QString::number(AItem->Count()) + u' ';
                for (const auto& ch : *AItem) walk(ch.get());
            };
            walk(Fld(DealAmount)->Formula->FormulaItemRoot.get());
        });
        // The list is freed whether or not the load threw, so the next case loads from scratch.
        FreeObjList();
        if (c.Shape == "error")
            EXPECT_EQ(err, "TObj.LoadFormuls: Нарушение структуры дерева формулы для поля \"c\"");
        else
            EXPECT_EQ(shape.trimmed(), c.Shape);
    }
}

TEST_F(FormulaLoad, PathFollowsStepKeysAndConstantsKeepTheirValue)
{
    C.SetFormulaHave(DealAmount);
    C.AddFrml(DealAmount, 1, 6, QStringLiteral("Rate"));
    // The last argument marks the node as having a path; the returned id is the node the path
    // steps attach to.
    int ref = C.AddFrml(DealAmount, 2, 3, {}, CityName, {}, true);
    C.AddFrml(DealAmount, 4, 5, {}, 0, QStringLiteral("12"));
    // Steps stored out of field order: the key order decides.
    C.AddPath(ref, ClientCity, 900002);
    C.AddPath(ref, DealClient, 900001);
    // A field that has the flag but no rows ends up empty.
    C.SetFormulaHave(DealQty);
    LoadObjList();
    TFormulaItem* node = Fld(DealAmount)->Formula->FormulaItemRoot->Items(0);
    ASSERT_TRUE(node->PathHave);
    ASSERT_EQ(node->Path->Count(), 2);
    EXPECT_EQ(node->Path->Items(0), Fld(DealClient));
    EXPECT_EQ(node->Path->Items(1), Fld(ClientCity));
    // The step captions are joined with '>' and followed by the target field's caption.
    EXPECT_EQ(node->Text(true), "Сделка>Клиент>Город");
    // A function renders as caption(arg;arg), and the constant appears as its stored text.
    EXPECT_EQ(Fld(DealAmount)->Formula->Text(), FormulaFuncToCapt(ffRate) + "(Сделка>Клиент>Город;12)");
    EXPECT_TRUE(Fld(DealQty)->Formula->IsEmpty());
    EXPECT_EQ(Fld(DealQty)->Formula->Text(), "");
}

// Texts and copies of trees built in memory.
class FormulaText : public ::testing::Test {
protected:
    TTestSession S;  // the function captions come from the database
    // Nodes point at these fields and do not own them.
    TFld A, B, Cf;

    void SetUp() override
    {
        A.Capt = QStringLiteral("a");
        B.Capt = QStringLiteral("b");
        Cf.Capt = QStringLiteral("c");
    }

    // The node takes ownership of each argument in the order given.
    static std::unique_ptr<TFormulaItem> Fn(TFormulaFunc AFunc, std::vector<std::unique_ptr<TFormulaItem>> AArgs)
    {
        auto item = std::make_unique<TFormulaItem>();
        item->Func = AFunc;
        for (auto& a : AArgs) item->Add(std::move(a));
        return item;
    }
    static std::unique_ptr<TFormulaItem> Ref(TFld* AFld)
    {
        auto item = std::make_unique<TFormulaItem>();
        item->Fld = AFld;
        return item;
    }
    static std::unique_ptr<TFormulaItem> Const(const Variant& AValue)
    {
        auto item = std::make_unique<TFormulaItem>();
        item->Value = AValue;
        return item;
    }
    // Moves each argument into a vector in order. An initializer list cannot hold move-only
    // unique_ptr, so the nodes are built this way.
    template <typename... T>
    static std::vector<std::unique_ptr<TFormulaItem>> Args(T... AArgs)
    {
        std::vector<std::unique_ptr<TFormulaItem>> v;
        (v.push_back(std::move(AArgs)), ...);
        return v;
    }
};

TEST_F(FormulaText, ParenthesesOnlyAroundSumsInsideProductsAndQuotients)
{
    struct Case {
        std::unique_ptr<TFormulaItem> Item;
        QString Text;
    };
    // Right operands get no parentheses even when they are a difference or product themselves, so
    // a - (b - c) renders as "a - b - c". A function with no arguments renders as its bare
    // caption.
    Case cases[] = {
        {Fn(ffMul, Args(Fn(ffAdd, Args(Ref(&A), Ref(&B))), Ref(&Cf))), "(a + b) * c"},
        {Fn(ffDed, Args(Ref(&A), Fn(ffDed, Args(Ref(&B), Ref(&Cf))))), "a - b - c"},
        {Fn(ffDiv, Args(Ref(&A), Fn(ffMul, Args(Ref(&B), Ref(&Cf))))), "a / b * c"},
        {Fn(ffDiv, Args(Fn(ffDed, Args(Ref(&A), Ref(&B))), Const(2))), "(a - b) / 2"},
        {Fn(ffAdd, Args(Ref(&A), Fn(ffMul, Args(Ref(&B), Const(QStringLiteral("x")))))), "a + b * x"},
        {Fn(ffCurD, Args()), FormulaFuncToCapt(ffCurD)},
        {Fn(ffRate, Args(Ref(&A), Fn(ffCurD, Args()))), FormulaFuncToCapt(ffRate) + "(a;" + FormulaFuncToCapt(ffCurD) + ")"},
    };
    for (auto& c : cases) EXPECT_EQ(c.Item->Text(true), c.Text);
    EXPECT_EQ(Fn(ffAdd, Args(Ref(&A), Ref(&B)))->Text(false), FormulaFuncToCapt(ffAdd));
    // ffParId has no rendering and throws with its number, 8.
    EXPECT_EQ(ErrorOf([&] { Fn(ffParId, Args(Ref(&A)))->Text(true); }), "TFormulaItem.Text: Неизвестная функция \"8\"");
    // An empty Variant renders as nothing, while a Null Variant throws.
    EXPECT_EQ(Const(Variant())->Text(true), "");
    EXPECT_THROW(Const(Variant::Null())->Text(true), EVariantError);
}

TEST_F(FormulaText, AssignCopiesDeeplyAndEmptySourceEmptiesTarget)
{
    TFormula src, dst;
    src.FormulaItemRoot = Fn(ffMul, Args(Fn(ffAdd, Args(Ref(&A), Ref(&B))), Const(3)));
    src.FormulaItemRoot->Items(0)->Items(0)->PathHave = true;
    src.FormulaItemRoot->Items(0)->Items(0)->Path->Add(&Cf);
    // The argument is the target: dst receives a copy of src.
    src.Assign(&dst);
    ASSERT_TRUE(dst.FormulaItemRoot);
    EXPECT_NE(dst.FormulaItemRoot.get(), src.FormulaItemRoot.get());
    // The path step renders before the field, so the copied path shows as "c>a".
    EXPECT_EQ(dst.Text(), "(c>a + b) * 3");
    TFormulaItem* copied = dst.FormulaItemRoot->Items(0)->Items(0);
    EXPECT_EQ(copied->Fld, &A);  // fields are shared, nodes and paths copied
    EXPECT_NE(copied->Path.get(), src.FormulaItemRoot->Items(0)->Items(0)->Path.get());
    // Clearing the source leaves the copy intact, because nodes and paths were copied.
    src.Clear();
    EXPECT_EQ(dst.Text(), "(c>a + b) * 3");

    TFormula empty;
    // Assigning from an empty formula leaves the target empty rather than unchanged.
    empty.Assign(&dst);
    EXPECT_TRUE(dst.IsEmpty());
}

}  // namespace
