/*
 * Builds, copies, prints and loads formula trees. A TFormulaItem owns its child nodes and a path
 * list of link fields, and a TFormula holds at most one root. Text renders a tree as an infix
 * expression, taking function captions from the code tables. TFormula::Assign makes a deep copy
 * whose field references and path lists point at the same TFld objects. TObj::LoadFormuls reads a
 * field's nodes in left-bound order, makes the first node the root and hangs each later node below
 * it through AddToTree.
 */
#include "Formula.h"

#include "app/func.h"
#include "meta/NestedSet.h"

#include <QStringList>
#include <algorithm>

TFormulaItem::TFormulaItem() : Path(std::make_unique<TFldList>()) {}

TFormulaItem::~TFormulaItem() = default;

// Takes ownership and returns the raw pointer, which stays valid while the node remains a child.
TFormulaItem* TFormulaItem::Add(std::unique_ptr<TFormulaItem> AItem)
{
    FItems.push_back(std::move(AItem));
    return FItems.back().get();
}

// Hands ownership of a direct child back to the caller; answers null, changing nothing, when AItem
// is not a direct child.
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

// Full text of each child in order, joined by ASep; with AParenAddDed an add or subtract child is
// wrapped, so Mul over Add(x, y) and z reads "(x + y) * z".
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
    // A leaf: a field reference shows each path caption followed by ">" and then the field's
    // caption, so path A, B to field C gives "A>B>C"; without a field, the constant's text.
    if (Func == ffNone) {
        if (Fld) {
            QString s;
            for (TFld* f : *Path) s += f->Capt + QStringLiteral(">");
            return s + Fld->Capt;
        }
        return Value.ToString();
    }
    // Without AFull, or for a function without operands, only its caption is shown; CurD, CurU or
    // ParId with operands reach the default and raise.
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
// Bounds, function, value and flag are copied; Fld and the path entries point at the same fields,
// and the children are copied recursively in order.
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

// After the target is cleared, an empty source leaves an empty target.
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

// Needs an existing root P; on false X stays with the caller.
bool AddToTree(TFormulaItem* P, std::unique_ptr<TFormulaItem>& X)
{
    // A formula row may also be placed as the last child by its right bound.
    TFormulaItem* parent = NestedSetParent(P, X->Lft, X->Rgt, true);
    if (!parent || !NestedSetFits(parent, X->Lft, X->Rgt)) return false;
    parent->Add(std::move(X));
    return true;
}

// Loads the formulas of the object's fields that have one. Field references
// are resolved across the whole catalogue, so this runs after every object's
// fields are loaded.
void TObj::LoadFormuls()
{
    auto pathSql = NewIBSQL();
    // The path fields of one node, in FRMLTRPT_ID order.
    pathSql->SQL = QStringList{QStringLiteral(
        "select FLD_ID from FRMLTRPT where FRMLTREE_ID = :FRMLTREE_ID order by FRMLTRPT_ID")};
    // Left-bound order lets each later row find its parent among the rows already attached.
    IBSQL->SQL = QStringList{QStringLiteral("select * from FRMLTREE where FLD_ID = :FLD_ID order by FRMLTREE_LFT")};
    for (TFld* fld : *FldList) {
        if (!fld->FormulaHave) continue;
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ParamByName(QStringLiteral("FLD_ID")).SetAsInteger(fld->Id);
        IBSQL->ExecQuery();
        // Reloading replaces the field's formula instead of adding to it.
        fld->Formula->Clear();
        while (!IBSQL->Eof()) {
            auto item = std::make_unique<TFormulaItem>();
            item->Lft = IBSQL->FieldByName(QStringLiteral("FRMLTREE_LFT")).AsInteger();
            item->Rgt = IBSQL->FieldByName(QStringLiteral("FRMLTREE_RGT")).AsInteger();
            if (!IBSQL->FieldByName(QStringLiteral("FLD_ID_VALUE")).IsNull()) {
                item->Fld = ObjList->GetFldById(IBSQL->FieldByName(QStringLiteral("FLD_ID_VALUE")).AsInteger());
                if ((IBSQL->FieldByName(QStringLiteral("FRMLTREE_PATHHAVE")).AsInteger() & 0xFF) != 0) {
                    item->PathHave = true;
                    TIBSQLCloser pathCloser{*pathSql};
                    pathSql->ParamByName(QStringLiteral("FRMLTREE_ID"))
                        .SetAsInteger(IBSQL->FieldByName(QStringLiteral("FRMLTREE_ID")).AsInteger());
                    pathSql->ExecQuery();
                    while (!pathSql->Eof()) {
                        item->Path->Add(ObjList->GetFldById(pathSql->Fields(0).AsInteger()));
                        pathSql->Next();
                    }
                }
            }
            // A null function code leaves the node a leaf; an unknown code raises in
            // CodeToFormulaFunc.
            if (!IBSQL->FieldByName(QStringLiteral("FRMLFUNC_ID")).IsNull())
                item->Func = CodeToFormulaFunc(IBSQL->FieldByName(QStringLiteral("FRMLFUNC_ID")).AsInteger());
            const TIBField& value = IBSQL->FieldByName(QStringLiteral("FRMLTREE_VALUE"));
            if (!value.IsNull()) item->Value = value.AsVariant();
            if (!fld->Formula->FormulaItemRoot) {
                fld->Formula->FormulaItemRoot = std::move(item);
            } else if (!AddToTree(fld->Formula->FormulaItemRoot.get(), item)) {
                throw Exception(Format(
                    QStringLiteral("TObj.LoadFormuls: Нарушение структуры дерева формулы для поля \"%s\""),
                    {fld->Capt}));
            }
            IBSQL->Next();
        }
    }
}
