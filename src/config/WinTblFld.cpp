/*
 * The field list of an object. DoChange sets CurrentFld by looking up the focused row id among the
 * parent object's fields. ConfirmDelete refuses system fields and fields the catalogue needs, and
 * DeleteRecord drops the column before it removes the field from the catalogue.
 */
#include "WinTblFld.h"

#include "WinCardFld.h"
#include "WinTblObj.h"
#include "app/func.h"
#include "core/SysUtils.h"

#include <QTableView>

void TWinTblFld::DoChange()
{
    const Variant id = FocusedRecId();
    // No id or no parent object leaves CurrentFld null, which DeleteRecord reports as an error.
    CurrentFld = id.IsNull() || !Info.ParentObj ? nullptr : Info.ParentObj->FldList->GetFldById(id.ToInt());
    TWinTbl::DoChange();
}

bool TWinTblFld::ConfirmDelete()
{
    RefuseSystemDelete(CurrentFld && CurrentFld->Sys, QStringLiteral("Системное поле удалить нельзя"));
    if (CurrentFld)
        RefuseCatalogueDelete(CurrentFld->Obj,
                              Format(QStringLiteral("Поле \"%s\" нужно самому каталогу: удалить его нельзя"),
                                     {CurrentFld->Capt}));
    return TWinTbl::ConfirmDelete();
}

void TWinTblFld::DeleteRecord()
{
    TFld* fld = CurrentFld;
    if (!fld)
        throw Exception(Format(QStringLiteral("TWinTblFld.DeleteRecord: Поле с кодом \"%s\" не найдено в каталоге"),
                               {FocusedRecId().ToString()}));
    CommitOrRollback([fld] { fld->DropField(); });
    TObj* obj = fld->Obj;
    // Only a non-virtual foreign key has its link unhooked, from the object's parent list and from
    // the parent's child list.
    if (fld->FldType == ftFK && !fld->Virt)
        if (TObjLink* link = obj->ParentList->GetByFld(fld)) {
            obj->ParentList->Remove(link);
            link->ParentObj->ChildList->Remove(link);
        }
    // Cleared before the field is removed, so it does not point at it.
    CurrentFld = nullptr;
    obj->FldList->Remove(fld);
}

std::unique_ptr<TWinCard> TWinTblFld::CreateCard(bool)
{
    return NewCatalogueCard<TWinCardFld>(Owner, Grid(), Tbl->GetObj(), QStringLiteral("Fld"));
}
