/*
 * Maps catalogue codes to the program's enums, converts field values to and from text, and keeps
 * the in-memory catalogue of objects, fields and links together with the schema changes made on
 * it. The code tables load from the database on their first lookup. Each object owns its fields,
 * and its child list owns the links that point at its key; the referencing object's parent list
 * only points at those links. TObjList::Load reads objects, fields, links and formula rows with
 * set-wide selects, then wires child links, sums, formulas and finally reference fields object by
 * object.
 */
#include "Obj.h"

#include "Accounts.h"
#include "AgrSum.h"
#include "Ddl.h"
#include "SchemaLock.h"
#include "Formula.h"
#include "app/func.h"
#include "records/AtrFld.h"

#include <algorithm>
#include <cmath>
#include <optional>

// ---------------------------------------------------------------- code tables

std::array<TFldTypeTableRec, 10> FldTypeTable = {{
    {0, QStringLiteral("pk"), ftPK},
    {0, QStringLiteral("string"), ftString},
    {0, QStringLiteral("fk"), ftFK},
    {0, QStringLiteral("int"), ftInt},
    {0, QStringLiteral("boolean"), ftBoolean},
    {0, QStringLiteral("num182"), ftNum182},
    {0, QStringLiteral("num183"), ftNum183},
    {0, QStringLiteral("num184"), ftNum184},
    {0, QStringLiteral("date"), ftDate},
    {0, QStringLiteral("Formula"), ftFormula},
}};

// IDs start at 0 and are set from the FKRULE rows by matching names, as in the other two tables.
std::array<TFKRuleRec, 3> FKRuleTable = {{
    {0, QStringLiteral("NoAction"), fkNoAction},
    {0, QStringLiteral("Cascade"), fkCascade},
    {0, QStringLiteral("SetNull"), fkSetNull},
}};

// LoadFormulaFuncTable also fills each caption, which TFormulaItem::Text shows for function nodes.
std::array<TFormulaFuncRec, 8> FormulaFuncTable = {{
    {0, QStringLiteral("Add"), ffAdd, {}},
    {0, QStringLiteral("Ded"), ffDed, {}},
    {0, QStringLiteral("Mul"), ffMul, {}},
    {0, QStringLiteral("Div"), ffDiv, {}},
    {0, QStringLiteral("Rate"), ffRate, {}},
    {0, QStringLiteral("CurD"), ffCurD, {}},
    {0, QStringLiteral("CurU"), ffCurU, {}},
    {0, QStringLiteral("ParId"), ffParId, {}},
}};

const std::array<QString, 4> FKRuleSql = {QStringLiteral("*NO FKRULE*"), QStringLiteral("NO ACTION"),
                                          QStringLiteral("CASCADE"), QStringLiteral("SET NULL")};

namespace {
// A flag is set only after a whole load has succeeded, so a failed load is retried on the next
// lookup.
bool FldTypeTableLoaded = false;
bool FKRuleTableLoaded = false;
bool FormulaFuncTableLoaded = false;

// Reads "select * from <ATable>" and hands each row's name to AOnRow.
template <typename F>
void LoadCodeTable(const QString& ATable, F AOnRow)
{
    auto q = NewIBSQL();
    q->SQL = QStringList{QStringLiteral("select * from ") + ATable};
    TIBSQLCloser closer{*q};
    q->ExecQuery();
    while (!q->Eof()) {
        AOnRow(*q);
        q->Next();
    }
}
}  // namespace

void LoadFldTypeTable()
{
    // A database row with a name the program does not know aborts the load; entries of the array
    // that no database row names keep ID 0.
    LoadCodeTable(QStringLiteral("FLDTYPE"), [](TIBSQL& q) {
        QString name = q.FieldByName(QStringLiteral("FLDTYPE_NAME")).AsString();
        for (auto& r : FldTypeTable)
            if (r.Name == name) {
                r.ID = q.FieldByName(QStringLiteral("FLDTYPE_ID")).AsInteger();
                return;
            }
        throw Exception(Format(QStringLiteral("Тип поля с именем \"%s\" не известен системе"), {name}));
    });
    FldTypeTableLoaded = true;
}

void LoadFKRuleTable()
{
    LoadCodeTable(QStringLiteral("FKRULE"), [](TIBSQL& q) {
        QString name = q.FieldByName(QStringLiteral("FKRULE_NAME")).AsString();
        for (auto& r : FKRuleTable)
            if (r.Name == name) {
                r.ID = q.FieldByName(QStringLiteral("FKRULE_ID")).AsInteger();
                return;
            }
        throw Exception(Format(QStringLiteral("Тип правила связи с именем \"%s\" не известен системе"), {name}));
    });
    FKRuleTableLoaded = true;
}

void LoadFormulaFuncTable()
{
    LoadCodeTable(QStringLiteral("FRMLFUNC"), [](TIBSQL& q) {
        QString name = q.FieldByName(QStringLiteral("FRMLFUNC_NAME")).AsString();
        for (auto& r : FormulaFuncTable)
            if (r.Name == name) {
                r.Id = q.FieldByName(QStringLiteral("FRMLFUNC_ID")).AsInteger();
                r.Capt = q.FieldByName(QStringLiteral("FRMLFUNC_CAPT")).AsString();
                return;
            }
        throw Exception(Format(QStringLiteral("Функция формулы с именем \"%s\" не известна системе"), {name}));
    });
    FormulaFuncTableLoaded = true;
}

// Forgets every code and caption, so the next lookup reads the tables again.
void ResetCodeTables()
{
    for (auto& r : FldTypeTable) r.ID = 0;
    for (auto& r : FKRuleTable) r.ID = 0;
    for (auto& r : FormulaFuncTable) {
        r.Id = 0;
        r.Capt.clear();
    }
    FldTypeTableLoaded = FKRuleTableLoaded = FormulaFuncTableLoaded = false;
}

// Loads FLDTYPE when needed, then searches by database code and raises for an unknown one; the
// other converters work the same way.
TFldType CodeToFldType(int ACode)
{
    if (!FldTypeTableLoaded) LoadFldTypeTable();
    for (const auto& r : FldTypeTable)
        if (r.ID == ACode) return r.FldType;
    throw Exception(Format(QStringLiteral("CodeToFldType: Тип поля с кодом \"%d\" не найден"), {ACode}));
}

int FldTypeToCode(TFldType AFldType)
{
    if (!FldTypeTableLoaded) LoadFldTypeTable();
    for (const auto& r : FldTypeTable)
        if (r.FldType == AFldType) return r.ID;
    throw Exception(Format(QStringLiteral("FldTypeToCode: Тип поля с кодом \"%d\" не найден"), {int(AFldType)}));
}

TFKRule CodeToFKRule(int ACode)
{
    if (!FKRuleTableLoaded) LoadFKRuleTable();
    for (const auto& r : FKRuleTable)
        if (r.ID == ACode) return r.FKRule;
    throw Exception(Format(QStringLiteral("FKRule with code %d not found"), {ACode}));
}

int FKRuleToCode(TFKRule AFKRule)
{
    if (!FKRuleTableLoaded) LoadFKRuleTable();
    for (const auto& r : FKRuleTable)
        if (r.FKRule == AFKRule) return r.ID;
    throw Exception(Format(QStringLiteral("FKRule \"%d\" not found"), {int(AFKRule)}));
}

TFormulaFunc CodeToFormulaFunc(int ACode)
{
    if (!FormulaFuncTableLoaded) LoadFormulaFuncTable();
    for (const auto& r : FormulaFuncTable)
        if (r.Id == ACode) return r.Func;
    throw Exception(
        Format(QStringLiteral("CodeToFormulaFunc: Функция формулы с кодом \"%d\" не найдена"), {ACode}));
}

namespace {
// Shared by FormulaFuncToCode and FormulaFuncToCapt, so both raise with the same message.
const TFormulaFuncRec& FindFormulaFunc(TFormulaFunc AFunc)
{
    if (!FormulaFuncTableLoaded) LoadFormulaFuncTable();
    for (const auto& r : FormulaFuncTable)
        if (r.Func == AFunc) return r;
    throw Exception(
        Format(QStringLiteral("FormulaFuncToCode: Функция формулы с кодом \"%d\" не найдена"), {int(AFunc)}));
}
}  // namespace

int FormulaFuncToCode(TFormulaFunc AFunc)
{
    return FindFormulaFunc(AFunc).Id;
}

QString FormulaFuncToCapt(TFormulaFunc AFunc)
{
    return FindFormulaFunc(AFunc).Capt;
}

// ---------------------------------------------------------- value conversion

namespace {
// Decimals kept by a numeric type: two for num182, three for num183, four for any other type.
int NumDigits(TFldType AFldType)
{
    switch (AFldType) {
    case ftNum182: return 2;
    case ftNum183: return 3;
    default: return 4;
    }
}
}  // namespace

// Gives a plain double when converting that double back yields exactly AValue, as for 12.5; a
// value with more digits than a double holds, or one that FromDouble refuses with EConvertError,
// stays Currency.
Variant CurrencyFieldValue(Currency AValue)
{
    const double d = AValue.ToDouble();
    try {
        if (Currency::FromDouble(d) == AValue) return Variant(d);
    } catch (const EConvertError&) {
    }
    return Variant(AValue);
}

// Null gives empty text; any type other than string, int and the three numeric ones raises, the
// key and reference types included.
QString VarToStrByFldType(const Variant& AValue, TFldType AFldType)
{
    switch (AFldType) {
    case ftString:
    case ftInt:
        return AValue.IsNull() ? QString() : AValue.ToString();
    case ftNum182:
    case ftNum183:
    case ftNum184:
        if (AValue.IsNull()) return QString();
        // Currency values are rounded exactly; a double may carry more digits
        // than it can hold, so its rounding is rounded once more.
        if (AValue.Type() == VarType::Currency) return AValue.ToCurrency().Rounded(NumDigits(AFldType)).ToString();
        // A double 2.34567 for num183 is rounded to 3 decimals by RoundTo, turned into Currency
        // and rounded to 3 decimals once more before it is printed.
        return Currency::FromDouble(RoundTo(AValue.ToDouble(), NumDigits(AFldType)))
            .Rounded(NumDigits(AFldType))
            .ToString();
    default:
        throw Exception(Format(QStringLiteral("VarToStrByFldType: Для типа поля \"%d\" преобразование невозможно"),
                               {int(AFldType)}));
    }
}

// A string becomes null only when it is empty, so spaces alone are kept; int and numeric text
// count as empty after trimming.
Variant StrToVarByFldType(const QString& AText, TFldType AFldType)
{
    switch (AFldType) {
    case ftString:
        return AText.isEmpty() ? Variant::Null() : Variant(AText);
    case ftInt:
        if (AText.trimmed().isEmpty()) return Variant::Null();
        return Variant(StrToInt(AText));
    case ftNum182:
    case ftNum183:
    case ftNum184:
        if (AText.trimmed().isEmpty()) return Variant::Null();
        // Read exactly: a double does not hold 15 digits before the point and
        // 2 after it.
        return CurrencyFieldValue(Currency::FromString(AText).Rounded(NumDigits(AFldType)));
    default:
        throw Exception(Format(QStringLiteral("StrToVarByFldType: Для типа поля \"%d\" преобразование невозможно"),
                               {int(AFldType)}));
    }
}

// -------------------------------------------------------------------- lists

int TFldList::IndexOf(const TFld* AFld) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i] == AFld) return i;
    return -1;
}

// Replaces AFldList's contents with this list's field pointers; the fields are shared, not copied.
void TFldList::Assign(TFldList* AFldList) const
{
    if (AFldList == this) return;
    AFldList->Clear();
    for (TFld* f : FItems) AFldList->Add(f);
}

// The list owns the field; the returned pointer lives until Remove or Clear.
TFld* TObjFldList::Add(std::unique_ptr<TFld> AFld)
{
    FItems.push_back(std::move(AFld));
    return FItems.back().get();
}

void TObjFldList::Clear()
{
    FItems.clear();
}

int TObjFldList::IndexOf(const TFld* AFld) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].get() == AFld) return i;
    return -1;
}

namespace {
// A summing field whose link or summed field goes stops summing.
void ForgetSum(TFld* AFld)
{
    // The ids are zeroed as well, and LoadRefs skips a field whose link id is 0.
    AFld->AgrObjLink = nullptr;
    AFld->AgrFld = nullptr;
    AFld->AgrObjLinkId = 0;
    AFld->AgrFldId = 0;
}

// The links that go through AFld: as the referencing field, or as the key a
// child refers to.
std::vector<TObjLink*> LinksThrough(const TFld* AFld)
{
    // A key field yields every child link, since each of them refers to that key; the find keeps a
    // link from being listed twice.
    std::vector<TObjLink*> result;
    TObj* obj = AFld->Obj;
    if (!obj) return result;
    if (obj->ParentList)
        for (TObjLink* l : *obj->ParentList)
            if (l->ChildFld == AFld) result.push_back(l);
    if (obj->ChildList && AFld->FldType == ftPK)
        for (TObjLink* l : *obj->ChildList)
            if (std::find(result.begin(), result.end(), l) == result.end()) result.push_back(l);
    return result;
}
}  // namespace

// The field is freed only after every parent's sum over it is forgotten and every link through it
// is removed from its owning child list, which also detaches and frees the link.
void TObjFldList::Remove(TFld* AFld)
{
    int i = IndexOf(AFld);
    if (i < 0) return;
    // Summing fields of the parents that add this field up.
    if (Obj && Obj->ParentList)
        for (TObjLink* l : *Obj->ParentList)
            if (l->ParentObj && l->ParentObj->FldList)
                for (TFld* f : *l->ParentObj->FldList)
                    if (f->AgrFld == AFld) ForgetSum(f);
    // LinksThrough answers a separate vector, so removing links does not disturb this walk.
    for (TObjLink* l : LinksThrough(AFld))
        if (l->ParentObj && l->ParentObj->ChildList) l->ParentObj->ChildList->Remove(l);
    i = IndexOf(AFld);
    if (i >= 0) FItems.erase(FItems.begin() + i);
}

// Null when no field has this id, whereas TObjList::GetFldById raises.
TFld* TObjFldList::GetFldById(int AFldId) const
{
    for (const auto& f : FItems)
        if (f->Id == AFldId) return f.get();
    return nullptr;
}

TFld* TObjFldList::GetFldByFldName(const QString& AFldName) const
{
    for (const auto& f : FItems)
        if (f->Field == AFldName) return f.get();
    return nullptr;
}

TFld* TObjFldList::GetPKFld() const
{
    for (const auto& f : FItems)
        if (f->FldType == ftPK) return f.get();
    return nullptr;
}

// The first field marked main; with ARaise, a missing one raises with the object's caption.
TFld* TObjFldList::GetMainFld(bool ARaise) const
{
    for (const auto& f : FItems)
        if (f->Main) return f.get();
    if (ARaise)
        throw Exception(Format(QStringLiteral("Главное поле для объекта \"%s\" не определено"), {Obj->Capt}));
    return nullptr;
}

// An owning list (a child list) keeps each link in FOwned and its pointer at the same index in
// FItems; a non-owning list (a parent list) only holds pointers.
TObjLinkList::TObjLinkList(TObj* AObj, bool AOwnsObjects) : Obj(AObj), IBSQL(NewIBSQL()), FOwns(AOwnsObjects) {}

TObjLinkList::~TObjLinkList()
{
    IBSQL.reset();
    Clear();
}

void TObjLinkList::Add(TObjLink* ALink)
{
    if (FOwns) throw Exception(QStringLiteral("TObjLinkList.Add: список владеет связями, используйте AddOwned"));
    FItems.push_back(ALink);
}

// FOwned and FItems grow together and keep equal indexes, which Remove relies on.
TObjLink* TObjLinkList::AddOwned(std::unique_ptr<TObjLink> ALink)
{
    if (!FOwns) throw Exception(QStringLiteral("TObjLinkList.AddOwned: список не владеет связями"));
    TObjLink* l = ALink.get();
    FOwned.push_back(std::move(ALink));
    FItems.push_back(l);
    return l;
}

// In an owning list this frees the links but leaves them in other objects' parent lists, so
// TObjList empties those lists first.
void TObjLinkList::Clear()
{
    FItems.clear();
    FOwned.clear();
}

int TObjLinkList::IndexOf(const TObjLink* ALink) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i] == ALink) return i;
    return -1;
}

// In an owning list the link first leaves its child object's parent list and the parent's sums
// over it are forgotten; erasing its FOwned entry then frees it, so ALink must not be used
// afterwards. Answers the index it had, or -1.
int TObjLinkList::Remove(TObjLink* ALink)
{
    int i = IndexOf(ALink);
    if (i < 0) return -1;
    if (FOwns) {
        TObj* child = ALink->ChildFld ? ALink->ChildFld->Obj : nullptr;
        if (child && child->ParentList) child->ParentList->Remove(ALink);
        if (ALink->ParentObj && ALink->ParentObj->FldList)
            for (TFld* f : *ALink->ParentObj->FldList)
                if (f->AgrObjLink == ALink) ForgetSum(f);
        i = IndexOf(ALink);
    }
    FItems.erase(FItems.begin() + i);
    if (FOwns) FOwned.erase(FOwned.begin() + i);
    return i;
}

namespace {
// A link row's own columns; the child field's object comes from elsewhere.
TLinkRow ReadLinkRow(TIBSQL& ASql)
{
    TLinkRow row;
    row.Id = ASql.FieldByName(QStringLiteral("DEP_ID")).AsInteger();
    row.ChildFldId = ASql.FieldByName(QStringLiteral("FLD_ID")).AsInteger();
    row.Main = ASql.FieldByName(QStringLiteral("DEP_MAIN")).AsInteger() != 0;
    row.FKRuleId = ASql.FieldByName(QStringLiteral("FKRULE_ID")).AsInteger();
    row.Det = ASql.FieldByName(QStringLiteral("DEP_DET")).AsInteger() != 0;
    row.Capt = ASql.FieldByName(QStringLiteral("DEP_CAPT")).AsString();
    row.Sys = ASql.FieldByName(QStringLiteral("DEP_SYS")).AsInteger() != 0;
    row.Name = ASql.FieldByName(QStringLiteral("DEP_NAME")).AsString();
    return row;
}
}  // namespace

// Only a child list (which owns its links) is loaded.
void TObjLinkList::Load()
{
    // A parent list gets its entries through AddRow of the owning lists.
    if (!FOwns) throw Exception(QStringLiteral("TObjLinkList.Load: список связей не владеет ими"));
    Clear();
    TFld* pk = Obj->FldList->GetPKFld();
    if (!pk)
        throw Exception(Format(QStringLiteral("TObjLinkList.Load: У объекта \"%s\" нет поля первичного ключа"),
                               {Obj->Capt}));
    // The links whose parent field is this object's key; the key id is written into the statement
    // text.
    IBSQL->SQL = QStringList{
        QStringLiteral("select D.DEP_ID, F.OBJ_ID, F.FLD_ID, D.DEP_MAIN, D.FKRULE_ID, D.DEP_DET, D.DEP_CAPT, "
                       "D.DEP_SYS, D.DEP_NAME"),
        QStringLiteral("from DEP D"),
        QStringLiteral("join FLD F on F.FLD_ID = D.FLD_ID_CHI"),
        QStringLiteral("where"),
        QStringLiteral("D.FLD_ID_PAR = ") + QString::number(pk->Id),
    };
    TIBSQLCloser closer{*IBSQL};
    IBSQL->ExecQuery();
    while (!IBSQL->Eof()) {
        TLinkRow row = ReadLinkRow(*IBSQL);
        row.ChildObjId = IBSQL->FieldByName(QStringLiteral("OBJ_ID")).AsInteger();
        // GetObjById raises when the child object is not in the catalogue.
        AddRow(row, ObjList->GetObjById(row.ChildObjId));
        IBSQL->Next();
    }
}

// Raises before anything is added when the child field is missing from the child object or the
// delete rule code is unknown; otherwise the link is owned here and also listed in the child
// object's parent list.
void TObjLinkList::AddRow(const TLinkRow& ARow, TObj* AChildObj)
{
    auto link = std::make_unique<TObjLink>();
    link->Id = ARow.Id;
    link->ParentObj = Obj;
    link->ChildFld = AChildObj->FldList->GetFldById(ARow.ChildFldId);
    if (!link->ChildFld)
        throw Exception(Format(QStringLiteral("Поле с кодом \"%d\" среди объектов не найдено"), {ARow.ChildFldId}));
    link->Main = ARow.Main;
    link->DeleteRule = CodeToFKRule(ARow.FKRuleId);
    link->Det = ARow.Det;
    link->Capt = ARow.Capt;
    link->Sys = ARow.Sys;
    link->Name = ARow.Name;
    TObjLink* l = AddOwned(std::move(link));
    AChildObj->ParentList->Add(l);
}

TObjLink* TObjLinkList::GetByFld(const TFld* AFld) const
{
    for (TObjLink* l : FItems)
        if (l->ChildFld == AFld) return l;
    return nullptr;
}

TObjLink* TObjLinkList::GetById(int AId) const
{
    for (TObjLink* l : FItems)
        if (l->Id == AId) return l;
    return nullptr;
}

// The first link whose child object has this table name.
TObjLink* TObjLinkList::GetByChiObjTable(const QString& AObjTable) const
{
    for (TObjLink* l : FItems)
        if (l->ChildFld && l->ChildFld->Obj->Table == AObjTable) return l;
    return nullptr;
}

TObjLink* TObjLinkList::GetByName(const QString& AName) const
{
    for (TObjLink* l : FItems)
        if (l->Name == AName) return l;
    return nullptr;
}

// Removes the first link with this id through Remove and answers its former index, or -1.
int TObjLinkList::RemoveById(int AId)
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i]->Id == AId) return Remove(FItems[i]);
    return -1;
}

// ----------------------------------------------------------------- TObj/TFld

TObj::TObj() : IBSQL(NewIBSQL()) {}

TObj::~TObj()
{
    ParentList.reset();
    ChildList.reset();
    FldList.reset();
    IBSQL.reset();
}

// Any lists the object had are replaced, and the fields and links they held are dropped with them.
void TObj::CreateObjLists()
{
    FldList = std::make_unique<TObjFldList>(this);
    ChildList = std::make_unique<TObjLinkList>(this, true);
    ParentList = std::make_unique<TObjLinkList>(this, false);
}

namespace {
// A column's position, raising as FieldByName does when it is missing.
int Column(const TIBSQL& ASql, const QString& AName)
{
    ASql.FieldByName(AName);
    return ASql.FieldIndex(AName);
}

// The columns of a select over FLD, looked up once per statement rather than
// by name for every row.
struct TFldColumns {
    // All fourteen columns are resolved together, so a missing one raises before the first field
    // is built.
    explicit TFldColumns(const TIBSQL& ASql)
        : Id(Column(ASql, QStringLiteral("FLD_ID"))), Field(Column(ASql, QStringLiteral("FLD_FIELD"))),
          Type(Column(ASql, QStringLiteral("FLDTYPE_ID"))), Size(Column(ASql, QStringLiteral("FLD_SIZE"))),
          NotNull(Column(ASql, QStringLiteral("FLD_NOTNULL"))), Capt(Column(ASql, QStringLiteral("FLD_CAPT"))),
          Uniq(Column(ASql, QStringLiteral("UNIQFLD_ID"))), Main(Column(ASql, QStringLiteral("FLD_MAIN"))),
          AgrLink(Column(ASql, QStringLiteral("DEP_ID_AGR"))), AgrFld(Column(ASql, QStringLiteral("FLD_ID_AGR"))),
          Virt(Column(ASql, QStringLiteral("FLD_VIRT"))), Sys(Column(ASql, QStringLiteral("FLD_SYS"))),
          FrmlHave(Column(ASql, QStringLiteral("FLD_FRMLHAVE"))), Def0(Column(ASql, QStringLiteral("FLD_DEF0")))
    {
    }
    int Id, Field, Type, Size, NotNull, Capt, Uniq, Main, AgrLink, AgrFld, Virt, Sys, FrmlHave, Def0;
};

// A field from the current row of a select over FLD, its columns read in the
// order the catalogue lists them.
std::unique_ptr<TFld> ReadFld(TIBSQL& ASql, const TFldColumns& C, TObj* AObj)
{
    auto f = std::make_unique<TFld>();
    f->Obj = AObj;
    f->Id = ASql.Fields(C.Id).AsInteger();
    f->Field = ASql.Fields(C.Field).AsString();
    f->FldType = CodeToFldType(ASql.Fields(C.Type).AsInteger());
    f->Size = ASql.Fields(C.Size).AsInteger();
    f->NotNull = ASql.Fields(C.NotNull).AsInteger() != 0;
    f->Capt = ASql.Fields(C.Capt).AsString();
    f->UniqFld = ASql.Fields(C.Uniq).AsInteger();
    f->Main = ASql.Fields(C.Main).AsInteger() != 0;
    Variant agrLink = ASql.Fields(C.AgrLink).AsVariant();
    if (!agrLink.IsEmptyOrNull()) f->AgrObjLinkId = agrLink.ToInt();
    Variant agrFld = ASql.Fields(C.AgrFld).AsVariant();
    if (!agrFld.IsEmptyOrNull()) f->AgrFldId = agrFld.ToInt();
    f->Virt = ASql.Fields(C.Virt).AsInteger() != 0;
    f->Sys = ASql.Fields(C.Sys).AsInteger() != 0;
    f->FormulaHave = ASql.Fields(C.FrmlHave).AsInteger() != 0;
    f->Def0 = ASql.Fields(C.Def0).AsInteger() != 0;
    return f;
}
}  // namespace

void TObj::LoadFields()
{
    FldList->Clear();
    IBSQL->SQL = QStringList{QStringLiteral("select *"), QStringLiteral("from FLD"),
                             QStringLiteral("where OBJ_ID = ") + QString::number(Id)};
    TIBSQLCloser closer{*IBSQL};
    IBSQL->ExecQuery();
    // Resolved on the first row only, so an object without fields resolves no columns.
    std::optional<TFldColumns> columns;
    while (!IBSQL->Eof()) {
        if (!columns) columns.emplace(*IBSQL);
        FldList->Add(ReadFld(*IBSQL, *columns, this));
        IBSQL->Next();
    }
}

// The links whose parent is this object, from the rows grouped by parent key field.
void TObj::LoadChildLinks(const TCatalogueRows& ARows)
{
    ChildList->Clear();
    TFld* pk = FldList->GetPKFld();
    if (!pk)
        throw Exception(Format(QStringLiteral("TObjLinkList.Load: У объекта \"%s\" нет поля первичного ключа"),
                               {Capt}));
    const auto rows = ARows.Links.constFind(pk->Id);
    if (rows == ARows.Links.cend()) return;
    for (const TLinkRow& row : *rows) ChildList->AddRow(row, ARows.ObjById(row.ChildObjId));
}

TObj* TCatalogueRows::ObjById(int AId) const
{
    if (TObj* obj = Objs.value(AId)) return obj;
    throw Exception(Format(QStringLiteral("Объект с кодом %d не найден"), {AId}));
}

TFld* TCatalogueRows::FldById(int AId) const
{
    if (TFld* fld = Flds.value(AId)) return fld;
    throw Exception(Format(QStringLiteral("Поле с кодом \"%d\" среди объектов не найдено"), {AId}));
}

// Needs the child list loaded: a sum's link is looked up among this object's own child links and
// its summed field among the fields of that link's child object; either one missing raises.
void TObj::LoadRefs()
{
    for (TFld* f : *FldList) {
        if (f->AgrObjLinkId == 0) continue;
        f->AgrObjLink = ChildList->GetById(f->AgrObjLinkId);
        if (!f->AgrObjLink)
            throw Exception(Format(QStringLiteral("TObj.LoadRefs: Не удалось найти связь по коду \"%d\""),
                                   {f->AgrObjLinkId}));
        f->AgrFld = f->AgrObjLink->ChildFld->Obj->FldList->GetFldById(f->AgrFldId);
        if (!f->AgrFld)
            throw Exception(
                Format(QStringLiteral("TObj.LoadRefs: Не удалось найти поле по коду \"%d\""), {f->AgrFldId}));
    }
}

// A stored reference field without its link would leave the record machinery
// without the referenced object; the catalogue is refused with the field named.
void TObj::ResolveFKFields()
{
    // ParentList is filled by other objects' child links, so every object's links must be loaded
    // first; virtual reference fields are skipped.
    for (TFld* f : *FldList) {
        if (f->FldType != ftFK || f->Virt) continue;
        TObjLink* link = ParentList->GetByFld(f);
        if (!link)
            throw Exception(Format(
                QStringLiteral("TObj.ResolveFKFields: Для поля \"%s\" объекта \"%s\" не найдена связь"),
                {f->Field, Capt}));
        f->FKObj = link->ParentObj;
        f->FKRule = link->DeleteRule;
    }
}

// The sequence is named like the key column, as CreateTableSql makes it.
int TObj::GetNewId()
{
    TFld* pk = FldList->GetPKFld();
    if (!pk)
        throw Exception(Format(QStringLiteral("TObj.GetNewId: У объекта \"%s\" нет поля первичного ключа"),
                               {Capt}));
    return GenId(pk->Field);
}

// ------------------------------------------------------------ schema changes

namespace {
// Runs the statements in order, each closed after it runs; the first failure raises and the
// earlier statements stay executed.
void ExecStatements(TIBSQL& ASql, const QList<QStringList>& AStatements)
{
    for (const QStringList& lines : AStatements) {
        ASql.SQL = lines;
        TIBSQLCloser closer{ASql};
        ASql.ExecQuery();
    }
}

// Other users' lists follow the rows of a new table through its change
// trigger (when the database keeps a change log).
void CreateChangeTrigger(TIBSQL& ASql, const QString& ATable, const QString& APKField)
{
    // The change log exists when the server's relation list has a table CHG.
    ASql.SQL = QStringList{QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'CHG'")};
    bool log = false;
    {
        TIBSQLCloser closer{ASql};
        ASql.ExecQuery();
        log = ASql.Fields(0).AsInteger() > 0;
    }
    if (log) ExecStatements(ASql, {ChangeTriggerSql(ATable, APKField)});
}

// Runs AWork and commits; on failure rolls back and re-raises the failure.
template <typename F>
void InOwnCommit(F AWork)
{
    // Commit and rollback keep the transaction open; a failing commit is rolled back too, and a
    // failing rollback is swallowed so the caller sees the first failure.
    try {
        AWork();
        CommitRetaining();
    } catch (...) {
        try {
            RollbackRetaining();
        } catch (...) {
            // the original failure is the one to report
        }
        throw;
    }
}

// Accepts an object without a field list and puts AOperation in front of the message.
TFld* PKFldOf(TObj* AObj, const char* AOperation)
{
    TFld* pk = AObj->FldList ? AObj->FldList->GetPKFld() : nullptr;
    if (!pk)
        throw Exception(Format(QStringLiteral("%s: У объекта \"%s\" нет поля первичного ключа"),
                               {QString::fromLatin1(AOperation), AObj->Capt}));
    return pk;
}
}  // namespace

// The key field's FLD row is built through the record class of the FLD object, so it gets that
// object's defaults. In developer mode the key column is Table + "_ID" (ORDERS gives ORDERS_ID);
// otherwise it is whatever the insert values put in FLD_FIELD. The table, the rights and the
// change trigger are made before the row is posted.
void TObj::CreateTable()
{
    QString pkField;
    {
        TAtrFld atr;
        atr.Obj = ObjList->GetObjByTable(QStringLiteral("FLD"));
        atr.SetDefaultValues(nullptr, Variant::Null());
        TAtrItem* field = atr.GetByFldName(QStringLiteral("FLD_FIELD"));
        if (DevMode)
            field->SetValue(Table + QStringLiteral("_ID"));
        else
            atr.SetInsertValues();
        // The key column name is fixed here, before any statement runs.
        pkField = field->Value().ToString();
        RequireExclusiveAccess();
        ExecStatements(*IBSQL, CreateTableSql(Table, pkField));
        // On a team database the roles get their rights on the new table
        // and its sequence in the same transaction.
        GrantTableRights(*IBSQL, Table, pkField, Meta || Table == QLatin1String("USR"));
        CreateChangeTrigger(*IBSQL, Table, pkField);
        atr.GetByFldName(QStringLiteral("OBJ_ID"))->SetValue(Id);
        atr.GetByFldName(QStringLiteral("FLDTYPE_ID"))->SetValue(FldTypeToCode(ftPK));
        atr.GetByFldName(QStringLiteral("FLD_NOTNULL"))->SetValue(true);
        atr.GetByFldName(QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Код"));
        atr.GetByFldName(QStringLiteral("FLD_SYS"))->SetValue(true);
        // In developer mode the type's reactions clear the proposed column
        // name; the key column is the one just created.
        field->SetValue(pkField);
        atr.Post();
    }
    // The lists are made anew and the fields re-read, so the new key field is in FldList with its
    // database id.
    CreateObjLists();
    LoadFields();
}

void TObj::DropTable()
{
    // The key column names the sequence to drop and is read before the lock is taken.
    const QString pk = PKFldOf(this, "TObj.DropTable")->Field;
    RequireExclusiveAccess({this});
    // The table, its sequence and the OBJ row are dropped in one commit or rolled back together;
    // the in-memory object is not touched here.
    InOwnCommit([&] { ExecStatements(*IBSQL, DropTableSql(Table, pk, Id)); });
}

void TObj::CreateIndex(const TFldArray& AFldArray)
{
    QStringList names;
    for (TFld* f : AFldArray) {
        // A field that is already in a unique constraint is refused before anything runs.
        if (f->UniqFld != 0)
            throw Exception(Format(QStringLiteral("TObj.CreateIndex: field %s already use in unique index"), {f->Field}));
        names << f->Field;
    }
    // A non-empty reason from CheckIndexName, such as a derived name over 31 bytes, raises before
    // the lock is taken.
    const QString tooLong = CheckIndexName(names);
    if (!tooLong.isEmpty()) throw Exception(QStringLiteral("TObj.CreateIndex: ") + tooLong);
    // UniqFld is set in memory before the commit, so each field's old value is saved; on any
    // failure the database rolls back and the saved values are put back.
    std::vector<int> before;
    for (TFld* f : AFldArray) before.push_back(f->UniqFld);
    RequireExclusiveAccess();
    try {
        InOwnCommit([&] {
            ExecStatements(*IBSQL, {CreateIndexSql(Table, names)});
            // The constraint's UNIQFLD row and every FLD row share this new id, which each field
            // also gets in memory.
            const int id = GenId(QStringLiteral("UNIQFLD_ID"));
            ExecStatements(*IBSQL, {{Format(QStringLiteral("insert into UNIQFLD (UNIQFLD_ID) values (%d)"), {id})}});
            for (TFld* f : AFldArray) {
                ExecStatements(*IBSQL,
                               {{Format(QStringLiteral("update FLD set UNIQFLD_ID = %d where FLD_ID = %d"), {id, f->Id})}});
                f->UniqFld = id;
            }
        });
    } catch (...) {
        for (size_t i = 0; i < AFldArray.size(); ++i) AFldArray[i]->UniqFld = before[i];
        throw;
    }
}

void TFld::CreateField()
{
    // Built before the lock: a key field gives no statement and a formula field raises.
    const QList<QStringList> column = CreateFieldSql(this);
    // A lock is taken only when a column or sum triggers will be made.
    if (!column.isEmpty() || AgrObjLink) RequireExclusiveAccess();
    auto q = NewIBSQL();
    ExecStatements(*q, column);
    // A field that does not sum ends with its column.
    if (!AgrObjLink) return;
    ExecStatements(*q, AgrTriggersSql(AgrFldNames(this)));
    // Committed with the column: the totals are not counted until the commit
    // that counts them takes the mark away (meta/AgrSum.h).
    ExecStatements(*q, {AgrMarkSql(AgrFldNames(this))});
}

// The statements are built first, so a key or formula field raises before any lock. A stored field
// locks its own table and, when it sums a field of another object, that object's table as well; a
// virtual field takes no lock.
void TFld::DropField()
{
    const QList<QStringList> statements = DropFieldSql(this);
    QList<const TObj*> tables{Obj};
    if (AgrFld && AgrFld->Obj != Obj) tables << AgrFld->Obj;
    if (!Virt) RequireExclusiveAccess(tables);
    auto q = NewIBSQL();
    ExecStatements(*q, statements);
}

// Runs the single update from ReCalcAgrFldSql on the current transaction without committing, after
// showing its text through DebugMessage.
void TFld::ReCalcAgrFld()
{
    auto q = NewIBSQL();
    q->SQL = ReCalcAgrFldSql(AgrFldNames(this));
    DebugMessage(QStringLiteral("Запрос для обновления агрегатного поля:\r") + q->Text());
    TIBSQLCloser closer{*q};
    q->ExecQuery();
}

// The foreign key text is built before the lock is requested.
void TObjLink::CreateLink()
{
    const QStringList link = CreateLinkSql(this);
    RequireExclusiveAccess();
    auto q = NewIBSQL();
    ExecStatements(*q, {link});
}

// A link lives in its referencing field, so dropping the link drops that field with its column and
// its FLD row.
void TObjLink::DropLink()
{
    if (!ChildFld) throw Exception(Format(QStringLiteral("TObjLink.DropLink: У связи \"%s\" нет поля связи"), {Capt}));
    ChildFld->DropField();
}

// Every field has a formula object; it stays empty unless a formula is loaded.
TFld::TFld() : Formula(std::make_unique<TFormula>()) {}

TFld::~TFld() = default;

// ------------------------------------------------------------------ TObjList

TObjList::TObjList() : IBSQL(NewIBSQL()) {}

TObjList::~TObjList()
{
    IBSQL.reset();
    // Links are owned by their parents' child lists but listed in other
    // objects' parent lists: empty every parent list before freeing anything.
    for (auto& o : FItems)
        if (o->ParentList) o->ParentList->Clear();
    FItems.clear();
}

TObj* TObjList::Add(std::unique_ptr<TObj> AObj)
{
    FItems.push_back(std::move(AObj));
    return FItems.back().get();
}

// Parent lists are emptied before the objects go, as in the destructor, so no list is left
// pointing at freed links.
void TObjList::Clear()
{
    for (auto& o : FItems)
        if (o->ParentList) o->ParentList->Clear();
    FItems.clear();
}

int TObjList::IndexOf(const TObj* AObj) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].get() == AObj) return i;
    return -1;
}

// The link lists are walked through copies, since each Remove changes the list it is called on. A
// link whose parent is this same object is left to the second loop, which removes the object's own
// child links and frees them. Fields of other objects then lose their reference to this object and
// their sums over its fields; the object is freed last.
void TObjList::Remove(TObj* AObj)
{
    int i = IndexOf(AObj);
    if (i < 0) return;
    // Links where the object is the child leave their parents' child lists;
    // links where it is the parent leave their children's parent lists.
    if (AObj->ParentList) {
        const std::vector<TObjLink*> up(AObj->ParentList->begin(), AObj->ParentList->end());
        for (TObjLink* l : up)
            if (l->ParentObj && l->ParentObj != AObj && l->ParentObj->ChildList) l->ParentObj->ChildList->Remove(l);
    }
    if (AObj->ChildList) {
        const std::vector<TObjLink*> down(AObj->ChildList->begin(), AObj->ChildList->end());
        for (TObjLink* l : down) AObj->ChildList->Remove(l);
    }
    // References to the object and sums over its fields elsewhere.
    for (const auto& o : FItems) {
        if (o.get() == AObj || !o->FldList) continue;
        for (TFld* f : *o->FldList) {
            if (f->FKObj == AObj) {
                f->FKObj = nullptr;
                f->FKRule = fkNone;
            }
            if (f->AgrFld && f->AgrFld->Obj == AObj) ForgetSum(f);
        }
    }
    i = IndexOf(AObj);
    if (i >= 0) FItems.erase(FItems.begin() + i);
}

// The catalogue is read by a few set-wide statements (objects, fields, links,
// formula nodes, formula paths) and built object by object in the order the
// per-object statements would build it; the result is the same.
void TObjList::Load()
{
    // Everything loaded before is dropped; the OBJ count only scales the first half of the
    // progress.
    Clear();
    int total = 0;
    {
        IBSQL->SQL = QStringList{QStringLiteral("select count(*) from OBJ")};
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ExecQuery();
        total = IBSQL->Fields(0).AsInteger();
    }
    TCatalogueRows rows;
    {
        IBSQL->SQL = QStringList{QStringLiteral("select * from OBJ")};
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ExecQuery();
        while (!IBSQL->Eof()) {
            auto obj = std::make_unique<TObj>();
            obj->Id = IBSQL->FieldByName(QStringLiteral("OBJ_ID")).AsInteger();
            obj->Table = IBSQL->FieldByName(QStringLiteral("OBJ_TABLE")).AsString();
            obj->Capt = IBSQL->FieldByName(QStringLiteral("OBJ_CAPT")).AsString();
            obj->Capt2 = IBSQL->FieldByName(QStringLiteral("OBJ_CAPT2")).AsString();
            obj->Ref = IBSQL->FieldByName(QStringLiteral("OBJ_REF")).AsInteger() != 0;
            obj->Meta = IBSQL->FieldByName(QStringLiteral("OBJ_META")).AsInteger() != 0;
            obj->Sys = IBSQL->FieldByName(QStringLiteral("OBJ_SYS")).AsInteger() != 0;
            obj->CreateObjLists();
            // For a duplicate id the map keeps the first object, but every object joins the list.
            if (!rows.Objs.contains(obj->Id)) rows.Objs.insert(obj->Id, obj.get());
            Add(std::move(obj));
            IBSQL->Next();
        }
    }
    {
        // Every object's fields in the order its own "where OBJ_ID =" select returns them.
        IBSQL->SQL = QStringList{QStringLiteral("select * from FLD")};
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ExecQuery();
        std::optional<TFldColumns> columns;
        int objColumn = -1;
        while (!IBSQL->Eof()) {
            if (!columns) {
                columns.emplace(*IBSQL);
                objColumn = Column(*IBSQL, QStringLiteral("OBJ_ID"));
            }
            // Fields of an object not read above are skipped; for a duplicate field id the map
            // keeps the first field.
            if (TObj* obj = rows.Objs.value(IBSQL->Fields(objColumn).AsInteger())) {
                TFld* f = obj->FldList->Add(ReadFld(*IBSQL, *columns, obj));
                if (!rows.Flds.contains(f->Id)) rows.Flds.insert(f->Id, f);
            }
            IBSQL->Next();
        }
    }
    // The first half of the progress is reported once per object: with 10 objects the values run
    // 0, 1, 1, 2, 2, 3, 3, 4, 4, 5 against the OBJ count.
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (OnLoadProgress) OnLoadProgress((i + 1) / 2, total);
    {
        IBSQL->SQL = QStringList{QStringLiteral(
            "select DEP_ID, FLD_ID_PAR, FLD_ID_CHI as FLD_ID, DEP_MAIN, FKRULE_ID, DEP_DET, DEP_CAPT, DEP_SYS, DEP_NAME "
            "from DEP")};
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ExecQuery();
        while (!IBSQL->Eof()) {
            TLinkRow row = ReadLinkRow(*IBSQL);
            // A link is listed with its child field's object, as the per-object select joins it.
            if (TFld* chi = rows.Flds.value(row.ChildFldId)) {
                row.ChildObjId = chi->Obj->Id;
                // Rows are grouped by parent key field id, which is what LoadChildLinks looks up.
                rows.Links[IBSQL->FieldByName(QStringLiteral("FLD_ID_PAR")).AsInteger()].push_back(row);
            }
            IBSQL->Next();
        }
    }
    ReadFormulaRows(*IBSQL, rows);
    // Child links are loaded before LoadRefs, which finds a sum's link among them.
    for (int i = 0; i < n; ++i) {
        TObj* obj = Items(i);
        obj->LoadChildLinks(rows);
        obj->LoadRefs();
        obj->LoadFormuls(rows);
        // The second half: with 10 objects the values run 5, 5, 6, 6, 7, 7, 8, 8, 9, 9 against 10.
        if (OnLoadProgress) OnLoadProgress(i / 2 + n / 2, n);
    }
    // Reference fields need every parent list, and only the loop above fills all of them.
    for (TObj* obj : *this) obj->ResolveFKFields();
}

// A linear search that raises when no object has the id.
TObj* TObjList::GetObjById(int AObjId) const
{
    for (const auto& o : FItems)
        if (o->Id == AObjId) return o.get();
    throw Exception(Format(QStringLiteral("Объект с кодом %d не найден"), {AObjId}));
}

TObj* TObjList::GetObjByTable(const QString& AObjTable) const
{
    for (const auto& o : FItems)
        if (o->Table == AObjTable) return o.get();
    throw Exception(Format(QStringLiteral("Объект с таблицей \"%s\" не найден"), {AObjTable}));
}

// Searches every object's fields in list order and raises when none has the id.
TFld* TObjList::GetFldById(int AFldId) const
{
    for (const auto& o : FItems)
        if (TFld* f = o->FldList->GetFldById(AFldId)) return f;
    throw Exception(Format(QStringLiteral("Поле с кодом \"%d\" среди объектов не найдено"), {AFldId}));
}

// Only child lists are searched, as each loaded link is owned by its parent's child list.
TObjLink* TObjList::GetObjLinkById(int AObjLinkId) const
{
    for (const auto& o : FItems)
        if (TObjLink* l = o->ChildList->GetById(AObjLinkId)) return l;
    throw Exception(Format(QStringLiteral("Связь с кодом %d среди объектов не найдена"), {AObjLinkId}));
}
