/*
 * Loads a card definition row with its control tree and writes them back. Loader wraps the card's
 * single statement in a TUserDefLoader, with ReadCardRow as the row callback. The three Load
 * methods choose the row; ReadCardRow copies its columns and calls LoadTree, which rebuilds
 * RootCtrl from CTRLTREE rows ordered by left value. SaveTree deletes the card's rows and
 * reinserts every node renumbered, and SaveCard updates the sizes. Both post through TAtr without
 * committing.
 */
#include "Card.h"

#include "app/func.h"
#include "meta/NestedSet.h"
#include "meta/UserDef.h"
#include "records/Atr.h"

#include <functional>
#include <vector>

namespace {
int IntOf(TIBSQL& AQ, const QString& AName)
{
    return AQ.FieldByName(AName).AsInteger();  // NULL reads as 0
}
}  // namespace

// Each card has its own statement on the global database and transaction.
TCard::TCard() : IBSQL(NewIBSQL()) {}

TCard::~TCard()
{
    // The statement is freed before the control tree.
    IBSQL.reset();
    RootCtrl.reset();
}

bool TCard::ReadCardRow()
{
    {
        // The closer's scope ends before LoadTree reuses the same statement with new SQL.
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ExecQuery();
        // Without a row it returns false before any member is touched.
        if (IBSQL->Eof()) return false;
        const int id = IntOf(*IBSQL, QStringLiteral("CARD_ID"));
        const QString capt = IBSQL->FieldByName(QStringLiteral("CARD_CAPT")).AsString();
        // Only the value 1 means default; NULL reads as 0 and gives false.
        const bool def = IntOf(*IBSQL, QStringLiteral("CARD_DEFAULT")) == 1;
        const QString name = IBSQL->FieldByName(QStringLiteral("CARD_NAME")).AsString();
        const int width = IntOf(*IBSQL, QStringLiteral("CARD_WIDTH"));
        const int heightAtr = IntOf(*IBSQL, QStringLiteral("CARD_HEIGHTATR"));
        const int heightDet = IntOf(*IBSQL, QStringLiteral("CARD_HEIGHTDET"));
        // Resolved before anything is assigned: an unknown object changes nothing.
        TObj* obj = ObjList->GetObjById(IntOf(*IBSQL, QStringLiteral("OBJ_ID")));
        Id = id;
        Capt = capt;
        Default = def;
        Name = name;
        Width = width;
        HeightAtr = heightAtr;
        HeightDet = heightDet;
        Obj = obj;
    }
    // LoadTree depends on the Id and Obj just assigned.
    LoadTree();
    return true;
}

TUserDefLoader TCard::Loader()
{
    // The callback captures this, so the loader must not outlive the card.
    return TUserDefLoader(TUserDefKind::Card(), *IBSQL, [this] { return ReadCardRow(); });
}

bool TCard::LoadCurrent(TObj* AObj, int AUserId)
{
    // The card is looked up by OBJ_ID with the object's id.
    return Loader().LoadCurrent({QStringLiteral("OBJ_ID"), AObj->Id, AObj}, AUserId, RaiseLoad);
}

bool TCard::LoadById(int AId)
{
    return Loader().LoadById(AId, RaiseLoad);
}

bool TCard::LoadByName(TObj* AObj, const QString& AName)
{
    return Loader().LoadByName({QStringLiteral("OBJ_ID"), AObj->Id, AObj}, AName, RaiseLoad);
}

void TCard::LoadTree()
{
    // The old tree is dropped first, so a bad row leaves only the nodes attached before it.
    RootCtrl.reset();
    IBSQL->SQL = QStringList{
        Format(QStringLiteral("select * from CTRLTREE C where C.CARD_ID = %d order by C.CTRLTREE_LFT"), {Id})};
    TIBSQLCloser closer{*IBSQL};
    IBSQL->ExecQuery();
    while (!IBSQL->Eof()) {
        auto node = std::make_unique<TCtrl>();
        node->Lft = IntOf(*IBSQL, QStringLiteral("CTRLTREE_LFT"));
        node->Rgt = IntOf(*IBSQL, QStringLiteral("CTRLTREE_RGT"));
        node->CLeft = IntOf(*IBSQL, QStringLiteral("CTRLTREE_CLEFT"));
        node->CTop = IntOf(*IBSQL, QStringLiteral("CTRLTREE_CTOP"));
        node->CWidth = IntOf(*IBSQL, QStringLiteral("CTRLTREE_CWIDTH"));
        node->CHeight = IntOf(*IBSQL, QStringLiteral("CTRLTREE_CHEIGHT"));
        node->LLeft = IntOf(*IBSQL, QStringLiteral("CTRLTREE_LLEFT"));
        node->LTop = IntOf(*IBSQL, QStringLiteral("CTRLTREE_LTOP"));
        node->LWidth = IntOf(*IBSQL, QStringLiteral("CTRLTREE_LWIDTH"));
        node->LHeight = IntOf(*IBSQL, QStringLiteral("CTRLTREE_LHEIGHT"));
        node->CtrlType = CodeToCtrlType(IntOf(*IBSQL, QStringLiteral("CTRLTRTP_ID")));
        node->Capt = IBSQL->FieldByName(QStringLiteral("CTRLTREE_CAPT")).AsString();
        node->ROAdd = IntOf(*IBSQL, QStringLiteral("CTRLTREE_ROADD")) == 1;
        node->ROEdt = IntOf(*IBSQL, QStringLiteral("CTRLTREE_ROEDT")) == 1;
        // A node without a field id (root, page controls, tab sheets) has no field.
        const TIBField& fldId = IBSQL->FieldByName(QStringLiteral("FLD_ID"));
        if (!fldId.IsNull()) {
            // Looks in the card object's own fields first, so Obj must already be set.
            node->Fld = Obj->FldList->GetFldById(fldId.AsInteger());
            // Edit and reference controls may show a field of another object
            // (the card window then refuses it); other kinds stay without field.
            if (!node->Fld && IsEditCtrlType(node->CtrlType)) node->Fld = ObjList->GetFldById(fldId.AsInteger());
        }

        // A false result means the row's Lft and Rgt do not fit the tree built so far.
        if (!NestedSetAdd(RootCtrl, node)) {
            throw Exception(
                Format(QStringLiteral("Обнаружено нарушение структуры дерева для карточки \"%s\" (объект: \"%s\")"),
                       {Capt, Obj->Capt}));
        }
        IBSQL->Next();
    }
}

void TCard::DeleteCtrl(TCtrl* ADelCtrl)
{
    // A depth-first search. It returns right after Remove, so the child list it changed is not
    // iterated further.
    std::function<bool(TCtrl*)> walk = [&](TCtrl* ANode) {
        for (const auto& child : *ANode) {
            if (child.get() == ADelCtrl) {
                ANode->Remove(ADelCtrl);
                return true;
            }
            if (walk(child.get())) return true;
        }
        return false;
    };
    // Only children are compared, so passing the root itself removes nothing.
    if (RootCtrl) walk(RootCtrl.get());
}

namespace {
// Geometry columns a kind writes.
bool UsesEditorPos(TCtrlType AType)
{
    return AType == ctPageControl || IsFieldCtrlType(AType);
}
bool UsesEditorHeight(TCtrlType AType)
{
    return AType == ctPageControl || AType == ctDateEdit || AType == ctBoolean;
}
Variant IntOrNull(bool AUsed, int AValue)
{
    // Columns a kind does not use are written as NULL.
    return AUsed ? Variant(AValue) : Variant::Null();
}
}  // namespace

void TCard::SaveTree()
{
    // All of the card's rows are deleted first, then every node is inserted again, within the same
    // uncommitted transaction.
    IBSQL->SQL = QStringList{QStringLiteral("delete from CTRLTREE where CARD_ID = ") + QString::number(Id)};
    {
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ExecQuery();
    }

    // Renumbered 1..2n; the nodes in pre-order.
    std::vector<TCtrl*> order;
    // Example: a root with two leaf children gets root 1, first child 2–3, second child 4–5 and
    // root Rgt 6, which is 2n for n = 3.
    int counter = 0;
    std::function<void(TCtrl*)> number = [&](TCtrl* ANode) {
        order.push_back(ANode);
        ANode->Lft = ++counter;
        for (const auto& c : *ANode) number(c.get());
        ANode->Rgt = ++counter;
    };
    if (RootCtrl) number(RootCtrl.get());

    TAtr atr;
    atr.Obj = ObjList->GetObjByTable(QStringLiteral("CTRLTREE"));
    auto set = [&atr](const char* AFldName, const Variant& AValue) {
        atr.GetByFldName(QString::fromLatin1(AFldName))->SetValue(AValue);
    };
    for (TCtrl* node : order) {
        const TCtrlType type = node->CtrlType;
        const bool field = IsFieldCtrlType(type);
        // Each node starts from a new record with defaults, so no values carry over from the
        // previous node.
        atr.New = true;
        atr.SetDefaultValues(nullptr, Variant::Null());
        set("CTRLTREE_ID", Variant::Null());
        set("CARD_ID", Id);
        set("FLD_ID", node->Fld ? Variant(node->Fld->Id) : Variant::Null());
        set("CTRLTREE_LFT", node->Lft);
        set("CTRLTREE_RGT", node->Rgt);
        set("CTRLTREE_CLEFT", IntOrNull(UsesEditorPos(type), node->CLeft));
        set("CTRLTREE_CTOP", IntOrNull(UsesEditorPos(type), node->CTop));
        set("CTRLTREE_CWIDTH", IntOrNull(UsesEditorPos(type), node->CWidth));
        set("CTRLTREE_CHEIGHT", IntOrNull(UsesEditorHeight(type), node->CHeight));
        set("CTRLTREE_LLEFT", IntOrNull(field, node->LLeft));
        set("CTRLTREE_LTOP", IntOrNull(field, node->LTop));
        set("CTRLTRTP_ID", CtrlTypeToCode(type));
        // The own caption is what a tab sheet, a virtual field's control and
        // a field control without field show; the others show their field's.
        const bool ownCapt = type == ctTabSheet || (node->Fld && node->Fld->Virt) || (field && !node->Fld);
        set("CTRLTREE_CAPT", ownCapt ? Variant(node->Capt) : Variant::Null());
        set("CTRLTREE_ROADD", node->ROAdd);
        set("CTRLTREE_ROEDT", node->ROEdt);
        // Each Post inserts one CTRLTREE row, in pre-order.
        atr.Post();
    }
}

void TCard::SaveCard()
{
    TAtr atr;
    atr.Obj = ObjList->GetObjByTable(QStringLiteral("CARD"));
    // Targets the existing CARD row. Only the three size fields are set before posting.
    atr.SetRecId(Id);
    atr.GetByFldName(QStringLiteral("CARD_HEIGHTATR"))->SetValue(HeightAtr);
    atr.GetByFldName(QStringLiteral("CARD_HEIGHTDET"))->SetValue(HeightDet);
    atr.GetByFldName(QStringLiteral("CARD_WIDTH"))->SetValue(Width);
    atr.Post();
}
