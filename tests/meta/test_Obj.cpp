/*
 * Tests loading the catalogue into the global ObjList. Objects, fields, links and summing fields
 * resolve to pointers in database order, and lookups report what is missing. The tests also cover
 * the progress callback, references that break the load, new ids from key sequences, conversions
 * between stored codes and enums, and value/text conversion by field type under both decimal
 * separators. The last test checks that removing an item detaches it from every list. Each test
 * writes catalogue rows through TCatalogFixture, calls LoadObjList, inspects the result, and frees
 * it with FreeObjList where it loads repeatedly.
 */
#include "ErrorOf.h"
#include "CatalogFixture.h"
#include "meta/Formula.h"
#include "meta/Obj.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// S is declared before C because C's initializer needs S.
class CatalogLoad : public ::testing::Test {
protected:
    TTestSession S;
    TCatalogFixture C{S};
};

// A small trading catalogue: clients, deals referring to clients, deal lines
// with a summing field on deals.
struct TTrade {
    int Client, Deal, Line;
    int DealClient, LineDeal, LineSum, DealTotal;
    int DepClientDeal, DepDealLine;

    // The flag arguments of AddObj show up as Ref on CLIENT and Meta on DEALPROD after loading.
    // DEAL_TOTAL is added last because its DEP_ID_AGR and FLD_ID_AGR values are the ids of the
    // DealProd link and of LineSum, which must exist first.
    explicit TTrade(TCatalogFixture& C)
    {
        Client = C.AddObj(QStringLiteral("CLIENT"), QStringLiteral("Клиенты"), true);
        int name = C.AddFld(Client, QStringLiteral("CLIENT_NAME"), QStringLiteral("string"), QStringLiteral("Клиент"), 80);
        C.S.Exec(QStringLiteral("update FLD set FLD_MAIN = 1 where FLD_ID = %1").arg(name));
        Deal = C.AddObj(QStringLiteral("DEAL"), QStringLiteral("Сделки"));
        DealClient = C.AddFld(Deal, QStringLiteral("CLIENT_ID"), QStringLiteral("fk"), QStringLiteral("Клиент"));
        Line = C.AddObj(QStringLiteral("DEALPROD"), QStringLiteral("Строки"), false, true);
        LineDeal = C.AddFld(Line, QStringLiteral("DEAL_ID"), QStringLiteral("fk"), QStringLiteral("Сделка"));
        LineSum = C.AddFld(Line, QStringLiteral("DEALPROD_SUM"), QStringLiteral("num182"), QStringLiteral("Сумма"));
        DepClientDeal = C.AddDep(Client, DealClient, QStringLiteral("ClientDeal"), QStringLiteral("NoAction"));
        DepDealLine = C.AddDep(Deal, LineDeal, QStringLiteral("DealProd"), QStringLiteral("Cascade"));
        DealTotal = C.AddFld(Deal, QStringLiteral("DEAL_TOTAL"), QStringLiteral("num182"), QStringLiteral("Итого"), 0,
                             QStringLiteral("DEP_ID_AGR, FLD_ID_AGR"),
                             QStringLiteral("%1, %2").arg(DepDealLine).arg(LineSum));
    }
};

TEST_F(CatalogLoad, ObjectsFieldsAndLinksKeepDatabaseOrderAndResolve)
{
    TTrade t(C);
    LoadObjList();
    ASSERT_EQ(ObjList->Count(), 3);
    EXPECT_EQ(ObjList->Items(0)->Table, "CLIENT");
    EXPECT_EQ(ObjList->Items(1)->Table, "DEAL");
    EXPECT_EQ(ObjList->Items(2)->Table, "DEALPROD");
    EXPECT_TRUE(ObjList->Items(0)->Ref);
    EXPECT_TRUE(ObjList->Items(2)->Meta);

    TObj* deal = ObjList->GetObjByTable(QStringLiteral("DEAL"));
    QStringList fields;
    for (TFld* f : *deal->FldList) fields << f->Field;
    // DEAL_ID comes first even though it was never added with AddFld, followed by the fields in
    // the order they were added.
    EXPECT_EQ(fields, (QStringList{"DEAL_ID", "CLIENT_ID", "DEAL_TOTAL"}));

    TObj* client = ObjList->GetObjById(t.Client);
    TObj* line = ObjList->GetObjById(t.Line);
    TFld* dealClient = deal->FldList->GetFldByFldName(QStringLiteral("CLIENT_ID"));
    // The reference field points at the parent object, and its rule comes from the link's
    // NoAction.
    ASSERT_EQ(dealClient->FKObj, client);
    EXPECT_EQ(dealClient->FKRule, fkNoAction);
    TObjLink* dealProd = deal->ChildList->GetByName(QStringLiteral("DealProd"));
    ASSERT_NE(dealProd, nullptr);
    EXPECT_EQ(dealProd->ParentObj, deal);
    EXPECT_EQ(dealProd->ChildFld->Obj, line);
    EXPECT_EQ(dealProd->DeleteRule, fkCascade);
    EXPECT_EQ(line->ParentList->GetByFld(dealProd->ChildFld), dealProd);
    EXPECT_EQ(deal->ChildList->GetByChiObjTable(QStringLiteral("DEALPROD")), dealProd);
    EXPECT_EQ(ObjList->GetObjLinkById(t.DepDealLine), dealProd);
    EXPECT_EQ(ObjList->GetFldById(t.LineSum)->Obj, line);

    TFld* total = deal->FldList->GetFldByFldName(QStringLiteral("DEAL_TOTAL"));
    EXPECT_EQ(total->AgrObjLink, dealProd);
    EXPECT_EQ(total->AgrFld, ObjList->GetFldById(t.LineSum));

    // With true, a missing main field throws; with false, it gives nullptr.
    EXPECT_EQ(client->FldList->GetMainFld(true)->Field, "CLIENT_NAME");
    EXPECT_EQ(deal->FldList->GetMainFld(false), nullptr);
    EXPECT_EQ(ErrorOf([&] { deal->FldList->GetMainFld(true); }),
              "Главное поле для объекта \"Сделки\" не определено");
    // It returns 0 for the removal and -1 once the id is gone.
    EXPECT_EQ(deal->ChildList->RemoveById(t.DepDealLine), 0);
    EXPECT_EQ(deal->ChildList->RemoveById(t.DepDealLine), -1);
    line->ParentList->Clear();  // the link is gone; keep the other list honest
}

TEST_F(CatalogLoad, LookupsReportWhatIsMissing)
{
    TTrade t(C);
    LoadObjList();
    // Lookups on the whole ObjList throw, while the per-object lookups below return nullptr. Names
    // are matched case-sensitively.
    EXPECT_EQ(ErrorOf([] { ObjList->GetObjById(999999); }), "Объект с кодом 999999 не найден");
    EXPECT_EQ(ErrorOf([] { ObjList->GetObjByTable(QStringLiteral("deal")); }),
              "Объект с таблицей \"deal\" не найден");  // case-sensitive
    EXPECT_EQ(ErrorOf([] { ObjList->GetFldById(999999); }), "Поле с кодом \"999999\" среди объектов не найдено");
    EXPECT_EQ(ErrorOf([] { ObjList->GetObjLinkById(999999); }), "Связь с кодом 999999 среди объектов не найдена");
    TObj* deal = ObjList->GetObjByTable(QStringLiteral("DEAL"));
    EXPECT_EQ(deal->FldList->GetFldById(999999), nullptr);
    EXPECT_EQ(deal->FldList->GetFldByFldName(QStringLiteral("deal_id")), nullptr);
    EXPECT_EQ(deal->ChildList->GetByName(QStringLiteral("dealprod")), nullptr);
}

TEST_F(CatalogLoad, ProgressRunsThroughBothPasses)
{
    TTrade t(C);
    QList<QPair<int, int>> calls;
    // The callback is cleared after loading because it captures the local calls list.
    OnLoadProgress = [&](int APos, int AMax) { calls << qMakePair(APos, AMax); };
    LoadObjList();
    OnLoadProgress = nullptr;
    // Pass 1: fetched div 2 of the total; pass 2: i div 2 + n div 2 of n.
    QList<QPair<int, int>> expected{{0, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}, {2, 3}};
    // With n = 3, pass 1 reports after 1, 2 and 3 rows fetched, giving 0, 1, 1. Pass 2 at i = 0,
    // 1, 2 gives 0+1, 0+1, 1+1 = 1, 1, 2.
    EXPECT_EQ(calls, expected);
}

TEST_F(CatalogLoad, BrokenReferencesStopTheLoad)
{
    TTrade t(C);
    // The summing link belongs to another object.
    S.Exec(QStringLiteral("update FLD set DEP_ID_AGR = %1 where FLD_ID = %2").arg(t.DepClientDeal).arg(t.DealTotal));
    EXPECT_EQ(ErrorOf([] { LoadObjList(); }),
              QStringLiteral("TObj.LoadRefs: Не удалось найти связь по коду \"%1\"").arg(t.DepClientDeal));
    FreeObjList();

    // DealClient is a field of DEAL, not of the lines the link reaches, so the summed field is not
    // found.
    S.Exec(QStringLiteral("update FLD set DEP_ID_AGR = %1, FLD_ID_AGR = %2 where FLD_ID = %3")
               .arg(t.DepDealLine)
               .arg(t.DealClient)
               .arg(t.DealTotal));
    EXPECT_EQ(ErrorOf([] { LoadObjList(); }),
              QStringLiteral("TObj.LoadRefs: Не удалось найти поле по коду \"%1\"").arg(t.DealClient));
    FreeObjList();

    // A stored reference field without a link is refused with its name.
    S.Exec(QStringLiteral("update FLD set DEP_ID_AGR = null, FLD_ID_AGR = null where FLD_ID = %1").arg(t.DealTotal));
    // The lines already refer to deals. A second reference field with no Dep row cannot resolve.
    C.AddFld(t.Line, QStringLiteral("CLIENT_ID"), QStringLiteral("fk"), QStringLiteral("Клиент"));
    EXPECT_EQ(ErrorOf([] { LoadObjList(); }),
              "TObj.ResolveFKFields: Для поля \"CLIENT_ID\" объекта \"Строки\" не найдена связь");
    FreeObjList();
}

TEST_F(CatalogLoad, NewIdComesFromTheKeySequence)
{
    C.AddObj(QStringLiteral("T1"), QStringLiteral("T1"));
    S.Exec(QStringLiteral("create sequence T1_ID"));
    LoadObjList();
    TObj* t1 = ObjList->GetObjByTable(QStringLiteral("T1"));
    // Ids come from the sequence named <table>_ID, so successive calls give a and a + 1. A direct
    // GenId on the same sequence continues at a + 2.
    int a = t1->GetNewId();
    EXPECT_EQ(t1->GetNewId(), a + 1);
    EXPECT_EQ(GenId(QStringLiteral("T1_ID")), a + 2);
}

class CodeTables : public CatalogLoad {};

TEST_F(CodeTables, MapNamesToIdsAndReportUnknownCodes)
{
    // Codes are database ids looked up by name, and they round-trip to the enum values both ways.
    EXPECT_EQ(CodeToFldType(FldTypeId(QStringLiteral("Formula"))), ftFormula);
    EXPECT_EQ(FldTypeToCode(ftDate), FldTypeId(QStringLiteral("date")));
    EXPECT_EQ(CodeToFKRule(FKRuleId(QStringLiteral("SetNull"))), fkSetNull);
    EXPECT_EQ(CodeToFormulaFunc(FrmlFuncId(QStringLiteral("ParId"))), ffParId);
    EXPECT_FALSE(FormulaFuncToCapt(ffAdd).isEmpty());

    struct Case {
        std::function<void()> Action;
        QString Message;
    } cases[] = {
        {[] { CodeToFldType(-7); }, "CodeToFldType: Тип поля с кодом \"-7\" не найден"},
        {[] { CodeToFKRule(-7); }, "FKRule with code -7 not found"},
        {[] { FKRuleToCode(fkNone); }, "FKRule \"0\" not found"},
        {[] { CodeToFormulaFunc(-7); }, "CodeToFormulaFunc: Функция формулы с кодом \"-7\" не найдена"},
        {[] { FormulaFuncToCode(ffNone); }, "FormulaFuncToCode: Функция формулы с кодом \"0\" не найдена"},
        {[] { FormulaFuncToCapt(ffNone); }, "FormulaFuncToCode: Функция формулы с кодом \"0\" не найдена"},
    };
    // Unknown codes and the None members all throw. FormulaFuncToCapt throws the same message as
    // FormulaFuncToCode.
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.Action), c.Message);
}

TEST_F(CodeTables, UnknownNameFailsAndTheLoadIsRetriedInFull)
{
    // Renaming a row makes the table load fail on an unknown name, and the next call after the
    // name is restored succeeds.
    S.Exec(QStringLiteral("update FLDTYPE set FLDTYPE_NAME = 'formula' where FLDTYPE_NAME = 'Formula'"));
    EXPECT_EQ(ErrorOf([] { CodeToFldType(1); }), "Тип поля с именем \"formula\" не известен системе");
    S.Exec(QStringLiteral("update FLDTYPE set FLDTYPE_NAME = 'Formula' where FLDTYPE_NAME = 'formula'"));
    EXPECT_EQ(CodeToFldType(FldTypeId(QStringLiteral("Formula"))), ftFormula);

    S.Exec(QStringLiteral("update FKRULE set FKRULE_NAME = 'Restrict' where FKRULE_NAME = 'NoAction'"));
    EXPECT_EQ(ErrorOf([] { CodeToFKRule(1); }), "Тип правила связи с именем \"Restrict\" не известен системе");
    S.Exec(QStringLiteral("update FRMLFUNC set FRMLFUNC_NAME = 'Sum' where FRMLFUNC_NAME = 'Add'"));
    EXPECT_EQ(ErrorOf([] { CodeToFormulaFunc(1); }), "Функция формулы с именем \"Sum\" не известна системе");
}

TEST_F(CodeTables, NameWithoutRowKeepsIdZero)
{
    // With its row gone, ParId's code stays 0, while the other functions keep theirs.
    S.Exec(QStringLiteral("delete from FRMLFUNC where FRMLFUNC_NAME = 'ParId'"));
    EXPECT_EQ(FormulaFuncToCode(ffParId), 0);
    EXPECT_EQ(FormulaFuncToCode(ffAdd), FrmlFuncId(QStringLiteral("Add")));
}

// Value conversion by field type, with the separator pinned both ways.
class FldTypeConversion : public ::testing::TestWithParam<QChar> {
protected:
    // Each TEST_P runs once with '.' and once with ','. TearDown puts '.' back for later tests.
    void SetUp() override { SetDecimalSeparator(GetParam()); }
    void TearDown() override { SetDecimalSeparator(QChar(u'.')); }
    // Writes the expected texts with '.', then swaps in the separator under test.
    QString Num(const char* AText) { return QString::fromUtf8(AText).replace(u'.', GetParam()); }
};

TEST_P(FldTypeConversion, ValueToText)
{
    // Values round half away from zero to the field's decimals and drop trailing zeros: 2.0051
    // gives 2.01, -2.0051 gives -2.01, and 2.5 as num184 gives "2.5". Currency raw 12345 is
    // 1.2345. Null gives "" for every type shown.
    struct Case {
        Variant Value;
        TFldType Type;
        const char* Text;
    } cases[] = {
        {2.0051, ftNum182, "2.01"},   {2.5, ftNum184, "2.5"},         {Variant::Null(), ftNum182, ""},
        {-2.0051, ftNum182, "-2.01"},  {1.23456, ftNum183, "1.235"},   {Currency::FromRaw(12345), ftNum184, "1.2345"},
        {7, ftInt, "7"},              {Variant::Null(), ftInt, ""},   {QStringLiteral("Иван"), ftString, "Иван"},
        {Variant::Null(), ftString, ""}, {100, ftNum182, "100"},
    };
    for (const auto& c : cases) EXPECT_EQ(VarToStrByFldType(c.Value, c.Type), Num(c.Text)) << c.Text;
    // Date and boolean fields have no text form here and throw with their type number.
    EXPECT_EQ(ErrorOf([] { VarToStrByFldType(Variant(1), ftDate); }),
              "VarToStrByFldType: Для типа поля \"8\" преобразование невозможно");
    EXPECT_EQ(ErrorOf([] { VarToStrByFldType(Variant(true), ftBoolean); }),
              "VarToStrByFldType: Для типа поля \"4\" преобразование невозможно");
}

TEST_P(FldTypeConversion, TextToValue)
{
    // Blank text is Null for numbers. A string keeps its spaces, and only a null QString gives
    // Null.
    EXPECT_TRUE(StrToVarByFldType(QStringLiteral("   "), ftInt).IsNull());
    EXPECT_EQ(StrToVarByFldType(QStringLiteral("   "), ftString).ToString(), "   ");
    EXPECT_TRUE(StrToVarByFldType(QString(), ftString).IsNull());
    EXPECT_TRUE(StrToVarByFldType(QStringLiteral(" "), ftNum182).IsNull());
    EXPECT_EQ(StrToVarByFldType(QStringLiteral("42"), ftInt).Type(), VarType::Integer);
    EXPECT_EQ(StrToVarByFldType(QStringLiteral("42"), ftInt).ToInt(), 42);
    // Typed text is rounded to the field's decimals: 1.23456 gives 1.235 with three decimals,
    // 1.2346 with four, and -0.125 gives -0.13 with two.
    Variant v3 = StrToVarByFldType(Num("1.23456"), ftNum183);
    EXPECT_EQ(v3.Type(), VarType::Double);
    EXPECT_DOUBLE_EQ(v3.ToDouble(), 1.235);
    EXPECT_DOUBLE_EQ(StrToVarByFldType(Num("1.23456"), ftNum184).ToDouble(), 1.2346);
    EXPECT_DOUBLE_EQ(StrToVarByFldType(Num("-0.125"), ftNum182).ToDouble(), -0.13);
    // Characters that are not digits, or a separator other than the configured one, throw
    // EConvertError.
    EXPECT_THROW(StrToVarByFldType(QStringLiteral("12x"), ftInt), EConvertError);
    EXPECT_THROW(StrToVarByFldType(QStringLiteral("1;5"), ftNum182), EConvertError);
    EXPECT_EQ(ErrorOf([] { StrToVarByFldType(QStringLiteral("1"), ftFK); }),
              "StrToVarByFldType: Для типа поля \"2\" преобразование невозможно");
}

TEST_P(FldTypeConversion, LargeAmountsAreExactAndShowTheFieldsDecimals)
{
    // Typed text goes to the value without a double in between.
    const struct {
        const char* Typed;
        TFldType Type;
        const char* Shown;
    } cases[] = {
        {"900000000000000.01", ftNum182, "900000000000000.01"},
        {"-900000000000000.01", ftNum182, "-900000000000000.01"},
        {"922337203685477.58", ftNum182, "922337203685477.58"},
        {"123456789012345.6785", ftNum183, "123456789012345.679"},
        {"900000000000000.005", ftNum182, "900000000000000.01"},
        {"12.345", ftNum182, "12.35"},
    };
    // Each typed value is shown back in the field's decimals. For 123456789012345.6785 as num183
    // the fourth decimal rounds up, giving .679, and 900000000000000.005 as num182 gives .01.
    for (const auto& c : cases) {
        const Variant v = StrToVarByFldType(Num(c.Typed), c.Type);
        EXPECT_EQ(VarToStrByFldType(v, c.Type), Num(c.Shown)) << c.Typed;
    }
    // A value of more decimals than the field keeps (a double from a formula,
    // a Currency of four decimals) is shown with the field's decimals only.
    EXPECT_EQ(VarToStrByFldType(Variant(900000000000000.125), ftNum182), Num("900000000000000.13"));
    EXPECT_EQ(VarToStrByFldType(Currency::FromRaw(12355), ftNum182), Num("1.24"));
    EXPECT_EQ(VarToStrByFldType(Currency::FromRaw(-12355), ftNum182), Num("-1.24"));
}

INSTANTIATE_TEST_SUITE_P(Separators, FldTypeConversion, ::testing::Values(QChar(u'.'), QChar(u',')));

TEST(FldListAssign, FillsTheArgumentNotItself)
{
    TFld a, b, c;
    TFldList src, dst;
    src.Add(&a);
    src.Add(&b);
    dst.Add(&c);
    // dst loses c and receives the same pointers as src, not copies of the fields; src keeps its
    // two entries.
    src.Assign(&dst);
    ASSERT_EQ(dst.Count(), 2);
    EXPECT_EQ(dst[0], &a);
    EXPECT_EQ(dst[1], &b);
    EXPECT_EQ(src.Count(), 2);
}

}  // namespace

// ------------------------------------------------------------ removing items

namespace {
// Every reference between catalogue items points at an item still in the
// catalogue; answers what does not.
QStringList Dangling()
{
    // Returns one line per reference to an item no longer listed, and an empty list when all is
    // consistent. A child link must have its own object as parent, a live child field, and an
    // entry in the child object's ParentList. A summing field with a link but no summed field
    // counts as dangling too.
    QStringList problems;
    auto liveObj = [](const TObj* AObj) { return ObjList->IndexOf(AObj) >= 0; };
    auto liveFld = [&](const TFld* AFld) {
        for (TObj* o : *ObjList)
            if (o->FldList->IndexOf(AFld) >= 0) return true;
        return false;
    };
    auto liveLink = [&](const TObjLink* ALink) {
        for (TObj* o : *ObjList)
            if (o->ChildList->IndexOf(ALink) >= 0) return true;
        return false;
    };
    for (TObj* o : *ObjList) {
        for (TObjLink* l : *o->ChildList)
            if (l->ParentObj != o || !liveFld(l->ChildFld) || l->ChildFld->Obj->ParentList->IndexOf(l) < 0)
                problems << QStringLiteral("child link %1 of %2").arg(l->Id).arg(o->Table);
        for (TObjLink* l : *o->ParentList)
            if (!liveLink(l)) problems << QStringLiteral("parent link of %1").arg(o->Table);
        for (TFld* f : *o->FldList) {
            if (f->FKObj && !liveObj(f->FKObj)) problems << QStringLiteral("reference of ") + f->Field;
            if (f->AgrObjLink && (!liveLink(f->AgrObjLink) || !liveFld(f->AgrFld)))
                problems << QStringLiteral("sum of ") + f->Field;
        }
    }
    return problems;
}
}  // namespace

// A removed object, field or link is detached from every list that referred
// to it before it is freed; nothing is left pointing at it.
TEST_F(CatalogLoad, RemovedItemsAreDetachedEverywhere)
{
    TTrade t(C);
    const struct {
        const char* What;
        std::function<void()> Remove;
        std::function<void()> Check;
    } cases[] = {
        {"link deal-line",
         [&] { ObjList->GetObjById(t.Deal)->ChildList->RemoveById(t.DepDealLine); },
         [&] {
             EXPECT_EQ(ObjList->GetObjById(t.Line)->ParentList->Count(), 0);
             EXPECT_EQ(ObjList->GetFldById(t.DealTotal)->AgrObjLink, nullptr);
         }},
        {"object of the lines",
         [&] { ObjList->Remove(ObjList->GetObjById(t.Line)); },
         [&] {
             // Freeing the lines drops the link to them. DEAL_TOTAL then has neither a link nor a
             // summed field, or Dangling would report it.
             EXPECT_EQ(ObjList->GetObjById(t.Deal)->ChildList->Count(), 0);
             EXPECT_EQ(ObjList->GetFldById(t.DealTotal)->AgrFld, nullptr);
         }},
        {"object of the deals",
         [&] { ObjList->Remove(ObjList->GetObjById(t.Deal)); },
         [&] {
             // Removing deals drops the link to the clients as well as the link to the lines.
             EXPECT_EQ(ObjList->GetObjById(t.Line)->ParentList->Count(), 0);
             EXPECT_EQ(ObjList->GetObjById(t.Client)->ChildList->Count(), 0);
         }},
        {"object of the clients",
         [&] { ObjList->Remove(ObjList->GetObjById(t.Client)); },
         [&] { EXPECT_EQ(ObjList->GetFldById(t.DealClient)->FKObj, nullptr); }},
        {"reference field of the lines",
         [&] {
             TObj* line = ObjList->GetObjById(t.Line);
             // Without its reference field, the link from deals to lines goes too.
             line->FldList->Remove(line->FldList->GetFldById(t.LineDeal));
         },
         [&] { EXPECT_EQ(ObjList->GetObjById(t.Deal)->ChildList->GetById(t.DepDealLine), nullptr); }},
        {"summed field",
         [&] {
             TObj* line = ObjList->GetObjById(t.Line);
             // Dangling passes afterwards, so the summing link is cleared along with AgrFld.
             line->FldList->Remove(line->FldList->GetFldById(t.LineSum));
         },
         [&] { EXPECT_EQ(ObjList->GetFldById(t.DealTotal)->AgrFld, nullptr); }},
        {"key of the deals",
         [&] {
             TObj* deal = ObjList->GetObjById(t.Deal);
             // Removing the parent's key also drops the link whose child field refers to it.
             deal->FldList->Remove(deal->FldList->GetPKFld());
         },
         [&] { EXPECT_EQ(ObjList->GetObjById(t.Line)->ParentList->Count(), 0); }},
    };
    // Each case loads afresh and checks consistency before and after its removal. Removals change
    // only the loaded list, so freeing it and loading again restores the catalogue for the next
    // case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        LoadObjList();
        ASSERT_EQ(Dangling(), QStringList{});
        c.Remove();
        EXPECT_EQ(Dangling(), QStringList{});
        c.Check();
        FreeObjList();
    }
}
