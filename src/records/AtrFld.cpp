/*
 * Maintains a field record. While the card is edited, AtrItemChange clears or proposes dependent
 * items, and CheckInsert rejects incomplete new fields. Post writes the row, then for an insert
 * builds a TFld from the items, creates its column unless virtual, and creates the link of a
 * stored link field. It then adds the field to its object's list, with undo actions since UndoMark
 * rolled back on failure. A changed formula is rewritten as FRMLTREE and FRMLTRPT rows and copied
 * to the in-memory field. After the commit, a new summing field's totals are counted.
 */
#include "AtrFld.h"

#include "AtrDep.h"
#include "app/func.h"
#include "meta/AgrSum.h"
#include "meta/Ddl.h"
#include "meta/Formula.h"

namespace {
// Only integer and fixed-point numeric types can be summed.
bool Summable(TFldType T)
{
    return T == ftInt || T == ftNum182 || T == ftNum183 || T == ftNum184;
}
// Any type except the key and formula types may carry a formula.
bool FormulaType(TFldType T)
{
    return T != ftPK && T != ftFormula;
}
// Types that start as NOT NULL when chosen: the key, the integer, the boolean and the fixed-point
// types.
bool NotNullType(TFldType T)
{
    return T == ftPK || T == ftInt || T == ftBoolean || T == ftNum182 || T == ftNum183 || T == ftNum184;
}
// Types that start with FLD_DEF0 set: the same set without the key.
bool ZeroDefaultType(TFldType T)
{
    return T == ftInt || T == ftBoolean || T == ftNum182 || T == ftNum183 || T == ftNum184;
}
// Null, empty or an empty string all count as no value, so a blank name on the card is treated as
// missing.
bool NoValue(const TAtrItem* AItem)
{
    return AItem->Value().IsEmptyOrNull() || (AItem->Value().Type() == VarType::String && AItem->AsString().isEmpty());
}
// Returns nullptr for an id not in ObjList, so callers can test whether the object exists yet.
TObj* FindObj(int AObjId)
{
    for (TObj* o : *ObjList)
        if (o->Id == AObjId) return o;
    return nullptr;
}
}  // namespace

TFldType TAtrFld::FldType()
{
    return CodeToFldType(Item("FLDTYPE_ID")->Value().ToInt());
}

void TAtrFld::SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId)
{
    Item("FLD_VIRT");
    Item("FLD_SYS");
    // A card that does not show the flag still gives the field a definite one.
    Item("FLD_MAIN");
    TAtr::SetDefaultValues(AObjLink, AParentId);
}

// Runs after the base values so the name can use FLD_ID. A blank name becomes FLD plus the id; for
// example, id 57 gives FLD57. A given name is passed through NormalizeName.
void TAtrFld::SetInsertValues()
{
    TAtr::SetInsertValues();
    TAtrItem* field = Item("FLD_FIELD");
    if (NoValue(field))
        field->SetValue(QStringLiteral("FLD") + QString::number(Item("FLD_ID")->AsInteger()));
    else
        field->SetValue(NormalizeName(field->AsString()));
}

// Clears both the parsed formula and the item's text, so the two stay in step.
void TAtrFld::ClearFormula()
{
    TAtrItem* frml = Item("FLD_FRML_V");
    frml->Formula->Clear();
    frml->SetValue(QString());
}

void TAtrFld::AtrItemChange(TAtrItem* AAtrItem)
{
    // The base handler runs first. The changed item's column then selects which dependent items to
    // reset.
    TAtr::AtrItemChange(AAtrItem);
    const QString column = AAtrItem->Fld->Field;
    const Variant& v = AAtrItem->Value();
    if (column == QLatin1String("FLDTYPE_ID") && v.IsEmptyOrNull()) {
        // The type was cleared: nothing that follows a type stays (OK then
        // says "Не указан тип поля").
        Item("OBJ_ID_V")->SetValue(Variant::Null());
        Item("FKRULE_ID_V")->SetValue(Variant::Null());
        Item("DEP_ID_AGR")->SetValue(Variant::Null());
        ClearFormula();
    } else if (column == QLatin1String("FLDTYPE_ID")) {
        const TFldType t = CodeToFldType(v.ToInt());
        // Any non-link type drops the referenced object and the delete rule. In DevMode, a blank
        // name is proposed as the object's table plus an underscore; for example, ORDERS gives
        // ORDERS_.
        if (t != ftFK) {
            Item("OBJ_ID_V")->SetValue(Variant::Null());
            Item("FKRULE_ID_V")->SetValue(Variant::Null());
            TAtrItem* field = Item("FLD_FIELD");
            const Variant objId = Item("OBJ_ID")->Value();
            // Only an object of the catalogue proposes its prefix: the key
            // field of a table being created belongs to none yet.
            TObj* obj = objId.IsEmptyOrNull() ? nullptr : FindObj(objId.ToInt());
            if (DevMode && NoValue(field) && obj) field->SetValue(obj->Table + QStringLiteral("_"));
        }
        if (!Summable(t)) Item("DEP_ID_AGR")->SetValue(Variant::Null());
        // A string type leaves the size blank to be entered, which CheckInsert rejects while it
        // reads as 0. Every other type gets size 0.
        Item("FLD_SIZE")->SetValue(t == ftString ? Variant::Null() : Variant(0));
        if (!FormulaType(t)) ClearFormula();
        // The NOT NULL and zero-default flags are reset from the type on every type change,
        // overwriting earlier choices.
        Item("FLD_NOTNULL")->SetValue(NotNullType(t));
        Item("FLD_DEF0")->SetValue(ZeroDefaultType(t));
    } else if (column == QLatin1String("OBJ_ID_V")) {
        // Choosing an object proposes its caption, in DevMode its key column's name, and a delete
        // rule: no action for an object with Ref, set null otherwise.
        if (!v.IsEmptyOrNull()) {
            TObj* o = ObjList->GetObjById(v.ToInt());
            Item("FLD_CAPT")->SetValue(o->Capt);
            if (DevMode) {
                TFld* pk = o->FldList->GetPKFld();
                Item("FLD_FIELD")->SetValue(pk ? Variant(pk->Field) : Variant::Null());
            }
            Item("FKRULE_ID_V")->SetValue(FKRuleToCode(o->Ref ? fkNoAction : fkSetNull));
        } else {
            Item("FKRULE_ID_V")->SetValue(Variant::Null());
            if (DevMode) Item("FLD_FIELD")->SetValue(Variant::Null());
        }
    } else if (column == QLatin1String("DEP_ID_AGR")) {
        // A new summed link invalidates the summed field, and a set link also clears the formula.
        Item("FLD_ID_AGR")->SetValue(Variant::Null());
        if (!v.IsEmptyOrNull()) ClearFormula();
    } else if (column == QLatin1String("FLD_ID_AGR")) {
        // The summed field must belong to the child object of the link in DEP_ID_AGR; its caption
        // is proposed.
        if (!v.IsEmptyOrNull()) {
            TObjLink* link = ObjList->GetObjLinkById(Item("DEP_ID_AGR")->Value().ToInt());
            TFld* summed = link->ChildFld->Obj->FldList->GetFldById(v.ToInt());
            if (!summed)
                throw Exception(Format(QStringLiteral("Поле с кодом \"%d\" не найдено у объекта \"%s\""),
                                       {v.ToInt(), link->ChildFld->Obj->Capt}));
            Item("FLD_CAPT")->SetValue(summed->Capt);
        }
    } else if (column == QLatin1String("FLD_FRML_V")) {
        // FLD_FRMLHAVE follows whether the parsed formula has content, not whether the text does.
        Item("FLD_FRMLHAVE")->SetValue(!AAtrItem->Formula->IsEmpty());
    }
}

void TAtrFld::CheckInsert()
{
    TAtrItem* type = Item("FLDTYPE_ID");
    // The type is checked ahead of TAtr::CheckInsert, so a record without a type stops here.
    if (type->Value().IsEmptyOrNull())
        throw ECheckFldException::CreateAtrItem(QStringLiteral("Не указан тип поля"), type);
    TAtr::CheckInsert();
    const TFldType t = FldType();
    const bool agr = !Item("DEP_ID_AGR")->Value().IsEmptyOrNull();
    if (agr && Item("FLD_ID_AGR")->Value().IsEmptyOrNull())
        throw ECheckFldException::CreateAtrItem(QStringLiteral("Суммирующее поле не указано"), Item("FLD_ID_AGR"));
    if (t == ftFK && Item("OBJ_ID_V")->Value().IsEmptyOrNull())
        throw ECheckFldException::CreateAtrItem(QStringLiteral("Внешний объект не указан"), Item("OBJ_ID_V"));
    // AsInteger reads a null size as 0, so a blank size fails here too.
    if (t == ftString && Item("FLD_SIZE")->AsInteger() == 0)
        throw ECheckFldException::CreateAtrItem(QStringLiteral("Размер поля не указан"), Item("FLD_SIZE"));
    // The key's column comes with its table, which checked the name; a
    // virtual field has no column.
    if (t == ftPK || Item("FLD_VIRT")->AsBoolean()) return;
    if (t == ftFK && NoValue(Item("FKRULE_ID_V")))
        throw ECheckFldException::CreateAtrItem(QStringLiteral("Правило удаления не указано"), Item("FKRULE_ID_V"));
    // The name is checked against the field's own object and its summing state. An empty reason
    // means the name passed.
    TAtrItem* field = Item("FLD_FIELD");
    const QString reason =
        CheckFieldName(ObjList->GetObjById(Item("OBJ_ID")->Value().ToInt()), field->AsString(), t, agr);
    if (!reason.isEmpty()) throw ECheckFldException::CreateAtrItem(reason, field);
}

void TAtrFld::SetRecId(const Variant& Value)
{
    TAtr::SetRecId(Value);
    // Copies the catalogue field's parsed formula into the item and shows its text through
    // InitValue, which leaves the item unmodified.
    TFld* f = ObjList->GetFldById(Value.ToInt());
    TAtrItem* frml = Item("FLD_FRML_V");
    f->Formula->Assign(frml->Formula.get());
    frml->InitValue(f->Formula->Text(), false);
}

void TAtrFld::AfterLoad(const Variant& ARecId)
{
    // Referenced object and rule come from the in-memory field, not the row. They stay unset for a
    // field without them.
    TFld* f = ObjList->GetFldById(ARecId.ToInt());
    if (f->FKObj) InitValueByName(QStringLiteral("OBJ_ID_V"), f->FKObj->Id, false);
    if (f->FKRule != fkNone) InitValueByName(QStringLiteral("FKRULE_ID_V"), FKRuleToCode(f->FKRule), false);
}

std::unique_ptr<TFld> TAtrFld::NewFld()
{
    auto f = std::make_unique<TFld>();
    f->Id = Item("FLD_ID")->AsInteger();
    f->Field = Item("FLD_FIELD")->AsString();
    f->FldType = FldType();
    // A key field gets only its id, name and type; Post stops for it right after.
    if (f->FldType == ftPK) return f;
    f->Obj = ObjList->GetObjById(Item("OBJ_ID")->Value().ToInt());
    f->Size = Item("FLD_SIZE")->AsInteger();
    f->NotNull = Item("FLD_NOTNULL")->AsBoolean();
    f->Capt = Item("FLD_CAPT")->AsString();
    f->Main = Item("FLD_MAIN")->AsBoolean();
    const Variant agrLink = Item("DEP_ID_AGR")->Value();
    // For a summing field, the link must be a child link of the field's own object, and the summed
    // field must belong to that link's child object; if either is missing, this throws.
    if (!agrLink.IsEmptyOrNull()) {
        f->AgrObjLink = f->Obj->ChildList->GetById(agrLink.ToInt());
        if (!f->AgrObjLink)
            throw Exception(Format(QStringLiteral("Связь с кодом %d не найдена среди связей-потомков объекта \"%s\""),
                                   {agrLink.ToInt(), f->Obj->Capt}));
        const int agrFld = Item("FLD_ID_AGR")->Value().ToInt();
        f->AgrFld = f->AgrObjLink->ChildFld->Obj->FldList->GetFldById(agrFld);
        if (!f->AgrFld)
            throw Exception(Format(QStringLiteral("Поле с кодом \"%d\" не найдено у объекта \"%s\""),
                                   {agrFld, f->AgrObjLink->ChildFld->Obj->Capt}));
        f->AgrObjLinkId = f->AgrObjLink->Id;
        f->AgrFldId = agrFld;
    }
    if (f->FldType == ftFK) {
        f->FKObj = ObjList->GetObjById(Item("OBJ_ID_V")->Value().ToInt());
        const Variant rule = Item("FKRULE_ID_V")->Value();
        // A blank rule becomes fkNone rather than going through a code lookup.
        f->FKRule = rule.IsEmptyOrNull() ? fkNone : CodeToFKRule(rule.ToInt());
    }
    f->Virt = Item("FLD_VIRT")->AsBoolean();
    f->Sys = Item("FLD_SYS")->AsBoolean();
    f->Def0 = Item("FLD_DEF0")->AsBoolean();
    return f;
}

// Posts a DEP record whose parent is the referenced object's key field and whose child is AFld
// itself. SkipCreateFld keeps the link from making another field.
void TAtrFld::CreateLinkOf(TFld* AFld)
{
    TAtrDep dep;
    dep.Obj = ObjList->GetObjByTable(QStringLiteral("DEP"));
    dep.SetDefaultValues(nullptr, Variant::Null());
    dep.SkipCreateFld = true;
    TFld* parentKey = AFld->FKObj->FldList->GetPKFld();
    if (!parentKey)
        throw Exception(Format(QStringLiteral("У объекта \"%s\" нет поля первичного ключа"), {AFld->FKObj->Capt}));
    dep.GetByFldName(QStringLiteral("FKRULE_ID"))->SetValue(FKRuleToCode(AFld->FKRule));
    dep.GetByFldName(QStringLiteral("FLD_ID_CHI"))->SetValue(AFld->Id);
    dep.GetByFldName(QStringLiteral("FLD_ID_PAR"))->SetValue(parentKey->Id);
    dep.GetByFldName(QStringLiteral("DEP_SYS"))->SetValue(AFld->Sys);
    dep.ChildFld = AFld;
    // TakeUndo(dep) runs on both the failure and the success path.
    try {
        dep.Post();
    } catch (...) {
        TakeUndo(dep);
        throw;
    }
    TakeUndo(dep);
}

void TAtrFld::Post()
{
    TAtrItem* frml = Item("FLD_FRML_V");
    // Both flags are captured before TAtr::Post runs.
    const bool frmlModified = frml->Modified;
    const bool inserting = New;
    const size_t mark = UndoMark();
    TAtr::Post();
    // Outlives the undo of a failure: links made for it still point at it.
    std::unique_ptr<TFld> fld;
    try {
        TFld* f = nullptr;
        if (inserting) {
            fld = NewFld();
            // A key field ends here: it gets no column, link, list entry or formula save.
            if (fld->FldType == ftPK) return;
            if (!fld->Virt) fld->CreateField();
            // Only a field with a summed link asks for counting after the commit.
            FCountAfterCommit = fld->AgrObjLink != nullptr;
            if (fld->FldType == ftFK && !fld->Virt && !SkipCreateDep) CreateLinkOf(fld.get());
            f = fld.get();
            TObj* obj = f->Obj;
            const int id = f->Id;
            // The undo finds the field by id and removes it only if AddFld got it into the list.
            AddUndo([obj, id] {
                if (TFld* added = obj->FldList->GetFldById(id)) obj->FldList->Remove(added);
            });
            AddFld(fld);
        } else {
            // An update uses the existing catalogue field. In either case, a changed formula is
            // saved to it.
            f = ObjList->GetFldById(RecId().ToInt());
        }
        if (frmlModified) SaveFormula(f);
    } catch (...) {
        UndoSince(mark);
        throw;
    }
}

void TAtrFld::AddFld(std::unique_ptr<TFld>& AFld)
{
    TObj* obj = AFld->Obj;
    obj->FldList->Add(std::move(AFld));
}

void TAtrFld::SaveFormula(TFld* AFld)
{
    TAtrItem* frml = Item("FLD_FRML_V");
    {
        // The field's old formula rows are deleted first, so after the write the rows hold only
        // the current formula, or none if it is empty.
        auto q = NewIBSQL();
        q->SQL = QStringList{QStringLiteral("delete from FRMLTREE where FLD_ID = :FLD_ID")};
        q->ParamByName(QStringLiteral("FLD_ID")).SetAsInteger(RecId().ToInt());
        TIBSQLCloser closer{*q};
        q->ExecQuery();
    }
    if (!frml->Formula->IsEmpty()) WriteFormula(frml->Formula.get());
    // The field in memory follows the rows; a rollback gives it its old formula back.
    auto old = std::make_shared<TFormula>();
    // old receives the field's current formula before it is replaced. The undo searches every
    // object for the field id and copies old back.
    AFld->Formula->Assign(old.get());
    const bool oldHave = AFld->FormulaHave;
    const int id = AFld->Id;
    AddUndo([id, old, oldHave] {
        for (TObj* o : *ObjList)
            if (TFld* f = o->FldList->GetFldById(id)) {
                old->Assign(f->Formula.get());
                f->FormulaHave = oldHave;
                return;
            }
    });
    // The field then takes the item's formula and a FormulaHave flag to match it.
    AFld->FormulaHave = !frml->Formula->IsEmpty();
    frml->Formula->Assign(AFld->Formula.get());
}

void TAtrFld::WriteFormula(const TFormula* AFormula)
{
    // Two reused records write one FRMLTREE row per node, with its nested-set bounds, and one
    // FRMLTRPT row per field of the node's path.
    TAtr node;
    node.Obj = ObjList->GetObjByTable(QStringLiteral("FRMLTREE"));
    TAtr step;
    step.Obj = ObjList->GetObjByTable(QStringLiteral("FRMLTRPT"));
    node.GetByFldName(QStringLiteral("FLD_ID"))->SetValue(RecId());
    WalkFormula(AFormula->FormulaItemRoot.get(), [&](TFormulaItem* n) {
        // New, the defaults and a null id are set again for each node, so each Post inserts a
        // fresh row rather than reusing the previous one.
        node.New = true;
        node.SetDefaultValues(nullptr, Variant::Null());
        node.GetByFldName(QStringLiteral("FRMLTREE_ID"))->SetValue(Variant::Null());
        node.GetByFldName(QStringLiteral("FRMLTREE_LFT"))->SetValue(n->Lft);
        node.GetByFldName(QStringLiteral("FRMLTREE_RGT"))->SetValue(n->Rgt);
        node.GetByFldName(QStringLiteral("FLD_ID_VALUE"))->SetValue(n->Fld ? Variant(n->Fld->Id) : Variant::Null());
        node.GetByFldName(QStringLiteral("FRMLFUNC_ID"))
            ->SetValue(n->Func == ffNone ? Variant::Null() : Variant(FormulaFuncToCode(n->Func)));
        node.GetByFldName(QStringLiteral("FRMLTREE_VALUE"))
            ->SetValue(n->Value.IsEmpty() ? Variant::Null() : n->Value);
        node.GetByFldName(QStringLiteral("FRMLTREE_PATHHAVE"))->SetValue(n->PathHave);
        node.Post();
        if (!n->Path) return;
        for (TFld* p : *n->Path) {
            step.New = true;
            step.SetDefaultValues(nullptr, Variant::Null());
            step.GetByFldName(QStringLiteral("FRMLTRPT_ID"))->SetValue(Variant::Null());
            // Each step points at the node row just posted.
            step.GetByFldName(QStringLiteral("FRMLTREE_ID"))->SetValue(node.RecId());
            step.GetByFldName(QStringLiteral("FLD_ID"))->SetValue(p->Id);
            step.Post();
        }
    });
}

void TAtrFld::DoAfterCommit()
{
    // Runs for a record new for events or with a pending count. The field is looked up again and
    // may be absent from the catalogue.
    if (NewForEvent || FCountAfterCommit) {
        FCountAfterCommit = false;
        const Variant objId = Item("OBJ_ID")->Value();
        TObj* obj = objId.IsEmptyOrNull() ? nullptr : FindObj(objId.ToInt());
        TFld* f = obj && obj->FldList ? obj->FldList->GetFldById(RecId().ToInt()) : nullptr;
        if (f && f->AgrObjLink) {
            // Counts and commits, retrying while other users hold the rows.
            const QString undone = CountNewAgrFld(f);
            if (!undone.isEmpty()) {
                // The field was taken away again: the next OK adds it anew.
                New = true;
                throw Exception(undone);
            }
        }
    }
    TAtr::DoAfterCommit();
}
