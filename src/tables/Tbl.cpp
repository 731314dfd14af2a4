/*
 * Loads one table view (a row of TBL) and its column tree, and writes the tree back. A
 * TUserDefLoader prepares the shared IBSQL statement and calls ReadFound on the row it finds.
 * ReadFound fills the fields and then LoadTree reuses the same statement to read TBLTREE. The tree
 * is stored as a nested set (Lft/Rgt) and rebuilt with NestedSetAdd. SaveTree deletes the view's
 * rows and inserts them again, numbered in pre-order. Both LoadTree and SaveTree end by
 * recomputing every node's LongCapt.
 */
#include "Tbl.h"

#include "app/func.h"
#include "meta/NestedSet.h"
#include "meta/UserDef.h"
#include "records/Atr.h"

#include <functional>

// ------------------------------------------------------------------ TTblTree

TTblTree* TTblTree::Add(std::unique_ptr<TTblTree> AItem)
{
    // The parent is set before ownership moves into the vector. The returned pointer stays valid
    // when the vector grows, because each node lives on the heap.
    AItem->Parent = this;
    FItems.push_back(std::move(AItem));
    return FItems.back().get();
}

// Compares pointers and looks at direct children only. A grandchild or a node from another tree
// gives -1.
int TTblTree::IndexOf(const TTblTree* AItem) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].get() == AItem) return i;
    return -1;
}

// ---------------------------------------------------------------------- TTbl

namespace {
// The view's owner: its link when one is given, else its object.
TUserDefOwner Owner(const QString& AOperation, TObj* AObj, TObjLink* AObjLink)
{
    // When both are given, the link wins. The column name matches the TBL column that ReadFound
    // reads for that kind of view.
    if (AObjLink) return {QStringLiteral("DEP_ID"), AObjLink->Id, AObj};
    if (AObj) return {QStringLiteral("OBJ_ID"), AObj->Id, AObj};
    throw Exception(Format(QStringLiteral("%s: Не указаны ни объект, ни связь таблицы"), {AOperation}));
}
}  // namespace

TTbl::TTbl() : IBSQL(NewIBSQL()) {}

TTbl::~TTbl()
{
    IBSQL.reset();
    TblTree.reset();
}

// A link view lists the records of the object that owns the link's child field.
TObj* TTbl::GetObj() const
{
    if (Obj) return Obj;
    if (ObjLink) return ObjLink->ChildFld->Obj;
    throw Exception(Format(QStringLiteral("TTbl.GetObj: Для таблицы \"%s\" не указаны ни объект, ни связь"), {Capt}));
}

bool TTbl::ReadFound()
{
    {
        // The closer's scope ends before LoadTree, so the statement is closed before LoadTree
        // gives it new SQL.
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ExecQuery();
        // With no row, nothing has been assigned yet, so the TTbl keeps the view it held before.
        if (IBSQL->Eof()) return false;
        const int id = IBSQL->FieldByName(QStringLiteral("TBL_ID")).AsInteger();
        const QString capt = IBSQL->FieldByName(QStringLiteral("TBL_CAPT")).AsString();
        // Only the stored value 1 reads as true.
        const bool def = IBSQL->FieldByName(QStringLiteral("TBL_DEFAULT")).AsInteger() == 1;
        const QString name = IBSQL->FieldByName(QStringLiteral("TBL_NAME")).AsString();
        const bool dev = IBSQL->FieldByName(QStringLiteral("TBL_DEV")).AsInteger() == 1;
        const TIBField& objId = IBSQL->FieldByName(QStringLiteral("OBJ_ID"));
        const TIBField& depId = IBSQL->FieldByName(QStringLiteral("DEP_ID"));
        // Resolve before assigning anything, so an unknown id changes nothing.
        TObj* obj = objId.IsNull() ? nullptr : ObjList->GetObjById(objId.AsInteger());
        TObjLink* link = depId.IsNull() ? nullptr : ObjList->GetObjLinkById(depId.AsInteger());
        Id = id;
        Capt = capt;
        Default = def;
        Name = name;
        Dev = dev;
        // Both are taken from this row: a reused TTbl must not keep the
        // object or link of the view it held before.
        Obj = obj;
        ObjLink = link;
    }
    // Runs after Id and Capt are set, because LoadTree queries by Id and names Capt in its error.
    LoadTree();
    return true;
}

TUserDefLoader TTbl::Loader()
{
    // Hands the loader this view's statement and ReadFound as the step that reads a found row. The
    // lambda captures this, so the loader must not outlive the TTbl.
    return TUserDefLoader(TUserDefKind::TableView(), *IBSQL, [this] { return ReadFound(); });
}

bool TTbl::LoadCurrent(TObj* AObj, TObjLink* AObjLink, int AUserId)
{
    // Owner is evaluated, and may throw, before the loader runs anything.
    return Loader().LoadCurrent(Owner(QStringLiteral("TTbl.LoadCurrent"), AObj, AObjLink), AUserId, RaiseLoad);
}

bool TTbl::LoadById(int AId)
{
    return Loader().LoadById(AId, RaiseLoad);
}

bool TTbl::LoadByName(TObj* AObj, TObjLink* AObjLink, const QString& AName)
{
    return Loader().LoadByName(Owner(QStringLiteral("TTbl.LoadByName"), AObj, AObjLink), AName, RaiseLoad);
}

void TTbl::LoadTree()
{
    // The old tree is freed first, so a view with no TBLTREE rows ends with no tree.
    TblTree.reset();
    {
        IBSQL->SQL = QStringList{QStringLiteral("select *"), QStringLiteral("from TBLTREE"),
                                 QStringLiteral("where TBL_ID = :TBL_ID"), QStringLiteral("order by TBLTREE_LFT")};
        IBSQL->ParamByName(QStringLiteral("TBL_ID")).SetAsInteger(Id);
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ExecQuery();
        // In ascending Lft order, every node is read after all of its ancestors.
        while (!IBSQL->Eof()) {
            auto node = std::make_unique<TTblTree>();
            node->Lft = IBSQL->FieldByName(QStringLiteral("TBLTREE_LFT")).AsInteger();
            node->Rgt = IBSQL->FieldByName(QStringLiteral("TBLTREE_RGT")).AsInteger();
            node->Fld = ObjList->GetFldById(IBSQL->FieldByName(QStringLiteral("FLD_ID")).AsInteger());
            // On a broken structure the exception leaves whatever part of the tree was built so
            // far.
            if (!NestedSetAdd(TblTree, node)) {
                throw Exception(
                    Format(QStringLiteral("Обнаружено нарушение структуры дерева для таблицы \"%s\" (объект: \"%s\")"),
                           {Capt, GetObj()->Capt}));
            }
            IBSQL->Next();
        }
    }
    ComputeLongCapts();
}

void TTbl::ComputeLongCapts()
{
    // A std::function is needed because the lambda calls itself. For example, with the path root >
    // A > B, B gets "A>B" and A gets "A". The root gets only its own caption, or an empty string
    // when it has no field.
    std::function<void(TTblTree*)> walk = [&](TTblTree* ANode) {
        QString capt = ANode->Fld ? ANode->Fld->Capt : QString();
        // Ancestors up to, not including, the root.
        for (TTblTree* p = ANode->Parent; p && p->Parent; p = p->Parent)
            capt = (p->Fld ? p->Fld->Capt : QString()) + QStringLiteral(">") + capt;
        ANode->LongCapt = capt;
        for (const auto& c : *ANode) walk(c.get());
    };
    if (TblTree) walk(TblTree.get());
}

void TTbl::SaveTree()
{
    // Every row of this view is removed before the current tree is inserted.
    IBSQL->SQL = QStringList{Format(QStringLiteral("delete from TBLTREE where TBL_ID = %d"), {Id})};
    {
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ExecQuery();
    }

    // Pre-order, renumbered 1..2n.
    std::vector<TTblTree*> order;
    // For example, a root with two leaf children numbers as root 1..6, first child 2..3 and second
    // child 4..5. That is 1..2n for n = 3.
    int counter = 0;
    std::function<void(TTblTree*)> number = [&](TTblTree* ANode) {
        order.push_back(ANode);
        ANode->Lft = ++counter;
        for (const auto& c : *ANode) number(c.get());
        ANode->Rgt = ++counter;
    };
    // With no tree, nothing is inserted, so the view is left with no rows at all.
    if (TblTree) number(TblTree.get());

    // One TAtr is reused for every row. New and the defaults are reset on each pass so that no
    // value carries over from the previous node.
    TAtr atr;
    atr.Obj = ObjList->GetObjByTable(QStringLiteral("TBLTREE"));
    for (TTblTree* node : order) {
        atr.New = true;
        atr.SetDefaultValues(nullptr, Variant::Null());
        atr.GetByFldName(QStringLiteral("TBLTREE_ID"))->SetValue(Variant::Null());
        // Every node, the root included, must have a Fld here.
        atr.GetByFldName(QStringLiteral("FLD_ID"))->SetValue(node->Fld->Id);
        atr.GetByFldName(QStringLiteral("TBLTREE_LFT"))->SetValue(node->Lft);
        atr.GetByFldName(QStringLiteral("TBLTREE_RGT"))->SetValue(node->Rgt);
        atr.GetByFldName(QStringLiteral("TBL_ID"))->SetValue(Id);
        atr.Post();
    }
    // Captions are recomputed because the tree may have been edited since it was loaded.
    ComputeLongCapts();
}
