/*
 * Extends record posting for rows of OBJ. Before an insert, SetInsertValues settles and checks the
 * table name. After a new row is posted, Post builds the in-memory TObj, creates its table, adds
 * it through AddObj and posts a default view and card for it. Post first registers an undo step
 * that finds the object by id. A failure in AddObj or CreateDefaults undoes the steps since the
 * mark and rethrows. StepAsideMadeDefault is the helper the view and card records call when
 * another default definition is inserted.
 */
#include "AtrObj.h"

#include "AtrCard.h"
#include "AtrTbl.h"
#include "app/func.h"
#include "meta/Ddl.h"

void TAtrObj::SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId)
{
    // The results are discarded: only the calls matter, and they are made before the base defaults
    // are applied.
    GetByFldName(QStringLiteral("OBJ_SYS"));
    GetByFldName(QStringLiteral("OBJ_META"));
    // A card that does not show the flag still gives the object a definite one.
    GetByFldName(QStringLiteral("OBJ_REF"));
    TAtr::SetDefaultValues(AObjLink, AParentId);
}

void TAtrObj::SetInsertValues()
{
    TAtr::SetInsertValues();
    TAtrItem* table = GetByFldName(QStringLiteral("OBJ_TABLE"));
    // TAtr::SetInsertValues runs first, so OBJ_ID is read after the base step. An empty or Null
    // name becomes TBL plus that id (id 57 gives TBL57); a typed name goes through NormalizeName
    // instead.
    if (table->Value().IsEmptyOrNull() || table->AsString().isEmpty())
        table->SetValue(QStringLiteral("TBL") + QString::number(GetByFldName(QStringLiteral("OBJ_ID"))->AsInteger()));
    else
        table->SetValue(NormalizeName(table->AsString()));
    const QString name = table->AsString();
    // In DevMode CheckTableName also gets the name with _ID appended (TBL57_ID for TBL57);
    // otherwise it gets an empty QString. A non-empty reason is raised as a field error on the
    // OBJ_TABLE item.
    const QString reason = CheckTableName(name, DevMode ? name + QStringLiteral("_ID") : QString());
    if (!reason.isEmpty()) throw ECheckFldException::CreateAtrItem(reason, table);
}

void TAtrObj::Post()
{
    // New is captured before the base post, so the insert case is still known after it; an update
    // stops after TAtr::Post.
    const bool inserting = New;
    TAtr::Post();
    if (!inserting) return;
    auto obj = std::make_unique<TObj>();
    obj->Id = GetByFldName(QStringLiteral("OBJ_ID"))->AsInteger();
    obj->Table = GetByFldName(QStringLiteral("OBJ_TABLE"))->AsString();
    obj->Capt = GetByFldName(QStringLiteral("OBJ_CAPT"))->AsString();
    obj->Capt2 = GetByFldName(QStringLiteral("OBJ_CAPT2"))->AsString();
    obj->Ref = GetByFldName(QStringLiteral("OBJ_REF"))->AsBoolean();
    obj->Meta = GetByFldName(QStringLiteral("OBJ_META"))->AsBoolean();
    obj->Sys = GetByFldName(QStringLiteral("OBJ_SYS"))->AsBoolean();
    // The table is created before any undo step is registered or the object is added, so a throw
    // here leaves ObjList untouched.
    obj->CreateTable();
    const size_t mark = UndoMark();
    try {
        const int id = obj->Id;
        // The undo step searches by id rather than keeping a pointer, because obj is moved away on
        // the next lines; if the object was never added, the search finds nothing.
        AddUndo([id] {
            for (TObj* o : *ObjList)
                if (o->Id == id) {
                    ObjList->Remove(o);
                    return;
                }
        });
        // The raw pointer is taken before the move, since obj is empty afterwards.
        TObj* added = obj.get();
        AddObj(std::move(obj));
        CreateDefaults(added);
    } catch (...) {
        UndoSince(mark);
        throw;
    }
}

// Runs "update T set T_DEFAULT = 0 where OBJ_ID = :OBJ_ID and T_NAME = :NAME and T_ID <> :ID" with
// T = ATable, clearing the default mark of the made definition of that object but never of row
// ANewId itself.
void StepAsideMadeDefault(const char* ATable, const Variant& AObjId, const Variant& ANewId)
{
    // With no object id there is nothing to match, so no statement is run.
    if (AObjId.IsEmptyOrNull()) return;
    const QString t = QString::fromLatin1(ATable);
    auto q = NewIBSQL();
    q->SQL = QStringList{Format(QStringLiteral("update %s set %s_DEFAULT = 0"), {t, t}),
                         Format(QStringLiteral("where OBJ_ID = :OBJ_ID and %s_NAME = :NAME and %s_ID <> :ID"), {t, t})};
    q->ParamByName(QStringLiteral("OBJ_ID")).SetAsVariant(AObjId);
    q->ParamByName(QStringLiteral("NAME")).SetAsString(QString::fromLatin1(kMadeDefinitionName));
    q->ParamByName(QStringLiteral("ID")).SetAsVariant(ANewId);
    TIBSQLCloser closer{*q};
    q->ExecQuery();
}

void TAtrObj::CreateDefaults(TObj* AObj)
{
    // The view caption falls back to Capt when Capt2 is empty.
    const QString capt2 = AObj->Capt2.isEmpty() ? AObj->Capt : AObj->Capt2;
    // The view is posted as default under kMadeDefinitionName, so TAtrTbl::Post skips
    // StepAsideMadeDefault for it and adds the root column holding the key.
    TAtrTbl tbl;
    tbl.Obj = ObjList->GetObjByTable(QStringLiteral("TBL"));
    tbl.SetDefaultValues(nullptr, Variant::Null());
    tbl.GetByFldName(QStringLiteral("TBL_NAME"))->SetValue(QString::fromLatin1(kMadeDefinitionName));
    tbl.GetByFldName(QStringLiteral("TBL_CAPT"))->SetValue(capt2);
    tbl.GetByFldName(QStringLiteral("TBL_DEFAULT"))->SetValue(true);
    tbl.GetByFldName(QStringLiteral("TBL_DEV"))->SetValue(false);
    tbl.GetByFldName(QStringLiteral("OBJ_ID"))->SetValue(AObj->Id);
    tbl.Post();

    TAtrCard card;
    card.Obj = ObjList->GetObjByTable(QStringLiteral("CARD"));
    card.SetDefaultValues(nullptr, Variant::Null());
    card.GetByFldName(QStringLiteral("CARD_NAME"))->SetValue(QString::fromLatin1(kMadeDefinitionName));
    card.GetByFldName(QStringLiteral("CARD_CAPT"))->SetValue(AObj->Capt);
    card.GetByFldName(QStringLiteral("CARD_DEFAULT"))->SetValue(true);
    card.GetByFldName(QStringLiteral("CARD_DEV"))->SetValue(false);
    card.GetByFldName(QStringLiteral("OBJ_ID"))->SetValue(AObj->Id);
    card.Post();
}

// Ownership of the object passes to ObjList.
void TAtrObj::AddObj(std::unique_ptr<TObj> AObj)
{
    ObjList->Add(std::move(AObj));
}
