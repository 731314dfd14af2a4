#include "Formula.h"

#include "app/func.h"
#include "meta/NestedSet.h"

#include <QStringList>
#include <algorithm>

TFormulaItem::TFormulaItem() : Path(std::make_unique<TFldList>()) {}

TFormulaItem::~TFormulaItem() = default;

TFormulaItem* TFormulaItem::Add(std::unique_ptr<TFormulaItem> AItem)
{
    FItems.push_back(std::move(AItem));
    return FItems.back().get();
}

std::unique_ptr<TFormulaItem> TFormulaItem::Extract(TFormulaItem* AItem)
{
    auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& p) { return p.get() == AItem; });
    if (it == FItems.end()) return nullptr;
    std::unique_ptr<TFormulaItem> res = std::move(*it);
    FItems.erase(it);
    return res;
}

int TFormulaItem::IndexOf(const TFormulaItem* AItem) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].get() == AItem) return i;
    return -1;
}

namespace {
bool IsAddOrDed(const TFormulaItem* AItem)
{
    return AItem->Fld == nullptr && (AItem->Func == ffAdd || AItem->Func == ffDed);
}

QString JoinChildren(const TFormulaItem& AItem, const QString& ASep, bool AParenAddDed)
{
    QStringList parts;
    for (const auto& c : AItem) {
        QString t = c->Text(true);
        if (AParenAddDed && IsAddOrDed(c.get())) t = Format(QStringLiteral("(%s)"), {t});
        parts << t;
    }
    return parts.join(ASep);
}
}  // namespace

QString TFormulaItem::Text(bool AFull) const
{
    if (Func == ffNone) {
        if (Fld) {
            QString s;
            for (TFld* f : *Path) s += f->Capt + QStringLiteral(">");
            return s + Fld->Capt;
        }
        return Value.ToString();
    }
    if (!AFull || Count() == 0) return FormulaFuncToCapt(Func);
    switch (Func) {
    case ffAdd: return JoinChildren(*this, QStringLiteral(" + "), false);
    case ffDed: return JoinChildren(*this, QStringLiteral(" - "), false);
    case ffMul: return JoinChildren(*this, QStringLiteral(" * "), true);
    case ffDiv: return JoinChildren(*this, QStringLiteral(" / "), true);
    case ffRate:
        return FormulaFuncToCapt(Func) + QStringLiteral("(") + JoinChildren(*this, QStringLiteral(";"), false) +
               QStringLiteral(")");
    default:
        throw Exception(Format(QStringLiteral("TFormulaItem.Text: Неизвестная функция \"%d\""), {int(Func)}));
    }
}

namespace {
std::unique_ptr<TFormulaItem> CopyItem(const TFormulaItem& ASource)
{
    auto item = std::make_unique<TFormulaItem>();
    item->Lft = ASource.Lft;
    item->Rgt = ASource.Rgt;
    item->Fld = ASource.Fld;
    item->Func = ASource.Func;
    item->Value = ASource.Value;
    item->PathHave = ASource.PathHave;
    ASource.Path->Assign(item->Path.get());
    for (const auto& c : ASource) item->Add(CopyItem(*c));
    return item;
}
}  // namespace

void TFormula::Assign(TFormula* AFormula) const
{
    if (AFormula == this) return;
    AFormula->Clear();
    if (FormulaItemRoot) AFormula->FormulaItemRoot = CopyItem(*FormulaItemRoot);
}

void TFormula::Clear()
{
    FormulaItemRoot.reset();
}

QString TFormula::Text() const
{
    return FormulaItemRoot ? FormulaItemRoot->Text(true) : QString();
}

bool AddToTree(TFormulaItem* P, std::unique_ptr<TFormulaItem>& X)
{
    // A formula row may also be placed as the last child by its right bound.
    TFormulaItem* parent = NestedSetParent(P, X->Lft, X->Rgt, true);
    if (!parent || !NestedSetFits(parent, X->Lft, X->Rgt)) return false;
    parent->Add(std::move(X));
    return true;
}

namespace {
// A formula node row from the current row of a select over FRMLTREE.
TFormulaRow ReadFormulaRow(TIBSQL& ASql)
{
    TFormulaRow row;
    row.Id = ASql.FieldByName(QStringLiteral("FRMLTREE_ID")).AsInteger();
    row.Lft = ASql.FieldByName(QStringLiteral("FRMLTREE_LFT")).AsInteger();
    row.Rgt = ASql.FieldByName(QStringLiteral("FRMLTREE_RGT")).AsInteger();
    if (!ASql.FieldByName(QStringLiteral("FLD_ID_VALUE")).IsNull())
        row.FldValue = ASql.FieldByName(QStringLiteral("FLD_ID_VALUE")).AsInteger();
    row.PathHave = (ASql.FieldByName(QStringLiteral("FRMLTREE_PATHHAVE")).AsInteger() & 0xFF) != 0;
    if (!ASql.FieldByName(QStringLiteral("FRMLFUNC_ID")).IsNull())
        row.Func = ASql.FieldByName(QStringLiteral("FRMLFUNC_ID")).AsInteger();
    const TIBField& value = ASql.FieldByName(QStringLiteral("FRMLTREE_VALUE"));
    if (!value.IsNull()) row.Value = value.AsVariant();
    return row;
}

bool ReadsPath(const TFormulaRow& ARow)
{
    return !ARow.FldValue.IsEmptyOrNull() && ARow.PathHave;
}

// The field's formula from its node rows in left-bound order; AFldById
// resolves the fields the nodes and their paths read.
template <typename F>
void BuildFormula(TFld* AFld, const std::vector<TFormulaRow>& ARows, F AFldById)
{
    AFld->Formula->Clear();
    for (const TFormulaRow& row : ARows) {
        auto item = std::make_unique<TFormulaItem>();
        item->Lft = row.Lft;
        item->Rgt = row.Rgt;
        if (!row.FldValue.IsEmptyOrNull()) {
            item->Fld = AFldById(row.FldValue.ToInt());
            if (row.PathHave) {
                item->PathHave = true;
                for (int id : row.Path) item->Path->Add(AFldById(id));
            }
        }
        if (!row.Func.IsEmptyOrNull()) item->Func = CodeToFormulaFunc(row.Func.ToInt());
        if (!row.Value.IsEmptyOrNull()) item->Value = row.Value;
        if (!AFld->Formula->FormulaItemRoot) {
            AFld->Formula->FormulaItemRoot = std::move(item);
        } else if (!AddToTree(AFld->Formula->FormulaItemRoot.get(), item)) {
            throw Exception(Format(
                QStringLiteral("TObj.LoadFormuls: Нарушение структуры дерева формулы для поля \"%s\""),
                {AFld->Capt}));
        }
    }
}
}  // namespace

// Loads the formulas of the object's fields that have one. Field references
// are resolved across the whole catalogue, so this runs after every object's
// fields are loaded.
void TObj::LoadFormuls()
{
    auto pathSql = NewIBSQL();
    pathSql->SQL = QStringList{QStringLiteral(
        "select FLD_ID from FRMLTRPT where FRMLTREE_ID = :FRMLTREE_ID order by FRMLTRPT_ID")};
    IBSQL->SQL = QStringList{QStringLiteral("select * from FRMLTREE where FLD_ID = :FLD_ID order by FRMLTREE_LFT")};
    for (TFld* fld : *FldList) {
        if (!fld->FormulaHave) continue;
        std::vector<TFormulaRow> rows;
        {
            TIBSQLCloser closer{*IBSQL};
            IBSQL->ParamByName(QStringLiteral("FLD_ID")).SetAsInteger(fld->Id);
            IBSQL->ExecQuery();
            while (!IBSQL->Eof()) {
                rows.push_back(ReadFormulaRow(*IBSQL));
                IBSQL->Next();
            }
        }
        for (TFormulaRow& row : rows) {
            if (!ReadsPath(row)) continue;
            TIBSQLCloser pathCloser{*pathSql};
            pathSql->ParamByName(QStringLiteral("FRMLTREE_ID")).SetAsInteger(row.Id);
            pathSql->ExecQuery();
            while (!pathSql->Eof()) {
                row.Path << pathSql->Fields(0).AsInteger();
                pathSql->Next();
            }
        }
        BuildFormula(fld, rows, [](int AId) { return ObjList->GetFldById(AId); });
    }
}

void TObj::LoadFormuls(const TCatalogueRows& ARows)
{
    static const std::vector<TFormulaRow> kNone;
    for (TFld* fld : *FldList) {
        if (!fld->FormulaHave) continue;
        const auto rows = ARows.Formulas.constFind(fld->Id);
        BuildFormula(fld, rows == ARows.Formulas.cend() ? kNone : *rows,
                     [&ARows](int AId) { return ARows.FldById(AId); });
    }
}

void ReadFormulaRows(TIBSQL& ASql, TCatalogueRows& ARows)
{
    QHash<int, TFormulaRow*> byId;
    {
        ASql.SQL = QStringList{QStringLiteral("select * from FRMLTREE order by FLD_ID, FRMLTREE_LFT")};
        TIBSQLCloser closer{ASql};
        ASql.ExecQuery();
        while (!ASql.Eof()) {
            ARows.Formulas[ASql.FieldByName(QStringLiteral("FLD_ID")).AsInteger()].push_back(ReadFormulaRow(ASql));
            ASql.Next();
        }
    }
    // The vectors are complete: pointers into them stay valid from here on.
    for (auto& rows : ARows.Formulas)
        for (TFormulaRow& row : rows)
            if (ReadsPath(row)) byId.insert(row.Id, &row);
    ASql.SQL = QStringList{QStringLiteral("select FRMLTREE_ID, FLD_ID from FRMLTRPT order by FRMLTREE_ID, FRMLTRPT_ID")};
    TIBSQLCloser closer{ASql};
    ASql.ExecQuery();
    while (!ASql.Eof()) {
        if (TFormulaRow* row = byId.value(ASql.Fields(0).AsInteger())) row->Path << ASql.Fields(1).AsInteger();
        ASql.Next();
    }
}

TFld* ReadFld(const TFormulaItem* AItem)
{
    if (!AItem || AItem->Func != ffNone || !AItem->Fld) return nullptr;
    if (AItem->PathHave && AItem->Path && AItem->Path->Count() > 0) return AItem->Path->Items(0);
    return AItem->Fld;
}

namespace {
// Depth-first search from AFrom along the fields formulas read; AWay holds
// the fields entered so far. True when AFld was reached, AWay then ending
// with the field that reads it.
bool ReachesFld(TFld* AFld, const TFormula* AFormula, std::vector<TFld*>& AWay, std::vector<TFld*>& AVisited)
{
    bool found = false;
    WalkFormula(AFormula->FormulaItemRoot.get(), [&](TFormulaItem* n) {
        if (found) return;
        TFld* next = ReadFld(n);
        if (!next) return;
        if (next == AFld) {
            found = true;
            return;
        }
        if (std::find(AVisited.begin(), AVisited.end(), next) != AVisited.end()) return;
        AVisited.push_back(next);
        if (!next->Formula || next->Formula->IsEmpty()) return;
        AWay.push_back(next);
        if (ReachesFld(AFld, next->Formula.get(), AWay, AVisited))
            found = true;
        else
            AWay.pop_back();
    });
    return found;
}
}  // namespace

std::vector<TFld*> FormulaCycle(TFld* AFld, const TFormula* AFormula)
{
    std::vector<TFld*> way{AFld};
    std::vector<TFld*> visited{AFld};
    if (!AFld || !AFormula || !ReachesFld(AFld, AFormula, way, visited)) return {};
    return way;
}
