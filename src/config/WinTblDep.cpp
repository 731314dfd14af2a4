/*
 * The configurator's link lists. TWinTblDepChildObj keeps CurrentObjLink in step with the focused
 * row by looking up the row id among the parent object's child links. ConfirmDelete checks that
 * link, and DeleteRecord drops it in the database, then unhooks it from both objects' lists and
 * removes its field. TWinTblDepParentObj points its parent filter node at FLD.OBJ_ID and adds
 * FLD_ID_CHI to that node's field list.
 */
#include "WinTblDep.h"

#include "WinCardDep.h"
#include "WinTblObj.h"
#include "app/func.h"
#include "core/SysUtils.h"

#include <QTableView>

void TWinTblDepChildObj::DoChange()
{
    const Variant id = FocusedRecId();
    // A row with no id, or a list with no parent object, leaves no current link.
    CurrentObjLink = id.IsNull() || !Info.ParentObj ? nullptr : Info.ParentObj->ChildList->GetById(id.ToInt());
    TWinTbl::DoChange();
}

bool TWinTblDepChildObj::ConfirmDelete()
{
    RefuseSystemDelete(CurrentObjLink && CurrentObjLink->Sys, QStringLiteral("Системную связь удалить нельзя"));
    // The catalogue check is made on the object of the link's child field; the message names the
    // link caption, or the field caption when the link caption is empty.
    if (CurrentObjLink && CurrentObjLink->ChildFld)
        RefuseCatalogueDelete(CurrentObjLink->ChildFld->Obj,
                              Format(QStringLiteral("Связь \"%s\" нужна самому каталогу: удалить её нельзя"),
                                     {CurrentObjLink->Capt.isEmpty() ? CurrentObjLink->ChildFld->Capt
                                                                     : CurrentObjLink->Capt}));
    return TWinTbl::ConfirmDelete();
}

void TWinTblDepChildObj::DeleteRecord()
{
    TObjLink* link = CurrentObjLink;
    if (!link)
        throw Exception(Format(QStringLiteral("TWinTblDepChildObj.DeleteRecord: Связь с кодом \"%s\" не найдена в каталоге"),
                               {FocusedRecId().ToString()}));
    // The database drop comes first: if it throws, the catalogue lists stay untouched.
    CommitOrRollback([link] { link->DropLink(); });
    TFld* fld = link->ChildFld;
    TObj* child = fld->Obj;
    child->ParentList->Remove(link);
    // Cleared before the removals, so it does not point at a removed link.
    CurrentObjLink = nullptr;
    // The link goes first: removing its field would take the link with it.
    link->ParentObj->ChildList->Remove(link);
    child->FldList->Remove(fld);
}

std::unique_ptr<TWinCard> TWinTblDepChildObj::CreateCard(bool)
{
    return NewCatalogueCard<TWinCardChildDep>(Owner, Grid(), Tbl->GetObj(), QStringLiteral("ChildObj"));
}

void TWinTblDepParentObj::SetupFilters()
{
    TFilterTreeItem* node = TblSql->ParentFilter ? TblSql->ParentFilter->FilterTree.get() : nullptr;
    // Without a parent filter node there is nothing to rewire.
    if (!node) return;
    TFld* objId = ObjList->GetObjByTable(QStringLiteral("FLD"))->FldList->GetFldByFldName(QStringLiteral("OBJ_ID"));
    TFld* chiFld = Tbl->GetObj()->FldList->GetFldByFldName(QStringLiteral("FLD_ID_CHI"));
    if (!objId || !chiFld)
        throw Exception(QStringLiteral("TWinTblDepParentObj.SetupFilters: Поля \"OBJ_ID\" и \"FLD_ID_CHI\" не найдены"));
    node->Fld = objId;
    node->FldList->Add(chiFld);
}
