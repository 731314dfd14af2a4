/*
 * Handles a link record. Defaults give a new link its rule and flags, and loading fills the
 * child-field items from the in-memory link. Posting a new link first creates its referencing
 * field through a TAtrFld record, unless SkipCreateFld is set. It then writes the row, builds a
 * TObjLink and joins it to the parent's ChildList and the child object's ParentList. Every step
 * after UndoMark is undone if anything throws.
 */
#include "AtrDep.h"

#include "AtrFld.h"
#include "app/func.h"

#include <utility>

void TAtrDep::SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId)
{
    Item("DEP_MAIN");
    Item("DEP_DET");
    // A card that does not show the flag still gives the link a definite one.
    Item("DEP_SYS");
    TAtr::SetDefaultValues(AObjLink, AParentId);
    // Records built in code, as CreateLinkOf does with nullptr, get only the base defaults and set
    // their items themselves.
    if (!AObjLink) return;
    // AParentId is read as a field id. The new child field is given that field's object caption
    // and, in DevMode, its column name.
    TFld* f = ObjList->GetFldById(AParentId.ToInt());
    InitValueByName(QStringLiteral("FLD_CAPT_V"), f->Obj->Capt, false);
    if (DevMode) InitValueByName(QStringLiteral("FLD_FIELD_V"), f->Field, false);
    // A new link defaults to cascade delete, with DEP_DET and DEP_MAIN set.
    InitValueByName(QStringLiteral("FKRULE_ID"), FKRuleToCode(fkCascade), true);
    InitValueByName(QStringLiteral("DEP_DET"), true, true);
    InitValueByName(QStringLiteral("DEP_MAIN"), true, true);
}

void TAtrDep::AfterLoad(const Variant& ARecId)
{
    // These items are not read from the row. They mirror the child field of the in-memory link
    // with the record's id.
    TObjLink* l = ObjList->GetObjLinkById(ARecId.ToInt());
    // OBJ_ID_V is the child object: the one whose field refers through the link.
    InitValueByName(QStringLiteral("OBJ_ID_V"), l->ChildFld->Obj->Id, false);
    InitValueByName(QStringLiteral("FLD_FIELD_V"), l->ChildFld->Field, false);
    InitValueByName(QStringLiteral("FLD_CAPT_V"), l->ChildFld->Capt, false);
    InitValueByName(QStringLiteral("FLD_NOTNULL_V"), l->ChildFld->NotNull, false);
}

namespace {
// Items of the field record and the items of the link card that gave them
// their values: a check failing on the former is shown on the latter.
const std::pair<const char*, const char*> FldItemOnDepCard[] = {
    {"OBJ_ID", "OBJ_ID_V"},           {"OBJ_ID_V", "FLD_ID_PAR"},        {"FLD_FIELD", "FLD_FIELD_V"},
    {"FLD_CAPT", "FLD_CAPT_V"},       {"FLD_NOTNULL", "FLD_NOTNULL_V"}, {"FKRULE_ID_V", "FKRULE_ID"},
    {"FLD_SYS", "DEP_SYS"},
};
}  // namespace

// Builds and posts an ftFK field record in object OBJ_ID_V that refers to AParent with delete rule
// ARule, filled from this card's items.
void TAtrDep::CreateChildFld(TObj* AParent, TFKRule ARule)
{
    TAtrFld fld;
    fld.Obj = ObjList->GetObjByTable(QStringLiteral("FLD"));
    fld.SetDefaultValues(nullptr, Variant::Null());
    fld.SkipCreateDep = true;
    fld.GetByFldName(QStringLiteral("OBJ_ID"))->SetValue(Item("OBJ_ID_V")->Value());
    fld.GetByFldName(QStringLiteral("OBJ_ID_V"))->SetValue(AParent->Id);
    fld.GetByFldName(QStringLiteral("FLD_FIELD"))->SetValue(Item("FLD_FIELD_V")->Value());
    fld.GetByFldName(QStringLiteral("FLD_CAPT"))->SetValue(Item("FLD_CAPT_V")->Value());
    fld.GetByFldName(QStringLiteral("FLDTYPE_ID"))->SetValue(FldTypeToCode(ftFK));
    fld.GetByFldName(QStringLiteral("FLD_NOTNULL"))->SetValue(Item("FLD_NOTNULL_V")->Value());
    fld.GetByFldName(QStringLiteral("FKRULE_ID_V"))->SetValue(FKRuleToCode(ARule));
    fld.GetByFldName(QStringLiteral("FLD_SYS"))->SetValue(Item("DEP_SYS")->Value());
    // TakeUndo(fld) runs on every exit path: after success, and before each rethrow.
    try {
        fld.Post();
    } catch (const ECheckFldException& e) {
        TakeUndo(fld);
        // A check error on a field item is re-raised against the matching item of this card; for
        // example, an error on FLD_FIELD is shown on FLD_FIELD_V. An item with no match becomes a
        // plain Exception without an item.
        for (const auto& [inner, outer] : FldItemOnDepCard)
            if (e.AtrItem && e.AtrItem->Fld->Field == QLatin1String(inner))
                throw ECheckFldException::CreateAtrItem(e.Message(), Item(outer));
        throw Exception(e.Message());
    } catch (...) {
        TakeUndo(fld);
        throw;
    }
    TakeUndo(fld);
    // The new field's id goes into FLD_ID_CHI, which Post reads when ChildFld is not set.
    Item("FLD_ID_CHI")->SetValue(fld.RecId());
}

void TAtrDep::Post()
{
    TObj* parent = nullptr;
    TFKRule rule = fkNone;
    const bool inserting = New;
    // Parent and rule are read only for a new record. The parent is the object of field
    // FLD_ID_PAR, which CreateLinkOf fills with the parent's key field.
    if (New || NewForEvent) {
        parent = ObjList->GetFldById(Item("FLD_ID_PAR")->Value().ToInt())->Obj;
        rule = CodeToFKRule(Item("FKRULE_ID")->Value().ToInt());
    }
    // On any exception, everything registered after this mark is undone, including the child field
    // created before TAtr::Post.
    const size_t mark = UndoMark();
    try {
        if (New && !SkipCreateFld) CreateChildFld(parent, rule);
        TAtr::Post();
        // An update ends here and leaves the in-memory lists unchanged.
        if (!inserting) return;
        auto link = std::make_unique<TObjLink>();
        link->Id = RecId().ToInt();
        link->ParentObj = parent;
        // A field passed in by CreateLinkOf is in no list yet, so GetFldById could not find it.
        link->ChildFld = ChildFld ? ChildFld : ObjList->GetFldById(Item("FLD_ID_CHI")->Value().ToInt());
        link->Main = Item("DEP_MAIN")->AsBoolean();
        link->DeleteRule = rule;
        link->Det = Item("DEP_DET")->AsBoolean();
        link->Capt = Item("DEP_CAPT")->AsString();
        link->Sys = Item("DEP_SYS")->AsBoolean();
        link->Name = Item("DEP_NAME")->AsString();
        link->CreateLink();
        // The id is copied out because link is moved into AddLink. The undo removes the link from
        // the parent's ChildList by that id.
        const int id = link->Id;
        AddUndo([parent, id] { parent->ChildList->RemoveById(id); });
        AddLink(std::move(link));
    } catch (...) {
        UndoSince(mark);
        throw;
    }
}

// The parent's ChildList takes ownership, while the child object's ParentList gets only the raw
// pointer, taken before the move empties ALink.
void TAtrDep::AddLink(std::unique_ptr<TObjLink> ALink)
{
    TObjLink* l = ALink.get();
    TObj* child = l->ChildFld->Obj;
    l->ParentObj->ChildList->AddOwned(std::move(ALink));
    child->ParentList->Add(l);
}
