/*
 * The object list, plus the delete guards that the catalogue lists share. RefuseSystemDelete and
 * RefuseCatalogueDelete throw their message unless DevMode is on. CatalogueNeeds decides the
 * second guard from the object's Meta mark, three fixed tables and the Meta marks of the objects
 * in its child links. TWinTblObj tracks the focused object, checks both guards before the base
 * confirmation, and deletes by dropping the table, unhooking the object's parent links and
 * removing it from ObjList.
 */
#include "WinTblObj.h"

#include "WinCardObj.h"
#include "app/func.h"
#include "core/SysUtils.h"

#include <QTableView>

void RefuseSystemDelete(bool ASys, const QString& AMessage)
{
    if (ASys && !DevMode) throw Exception(AMessage);
}

bool CatalogueNeeds(const TObj* AObj)
{
    // A null object is not needed, so it never blocks a deletion.
    if (!AObj) return false;
    if (AObj->Meta) return true;
    for (const char* table : {"USR", "CURR", "CURRATE"})
        if (AObj->Table == QLatin1String(table)) return true;
    if (AObj->ChildList)
        for (int i = 0; i < AObj->ChildList->Count(); ++i) {
            const TObjLink* link = AObj->ChildList->Items(i);
            if (link->ChildFld && link->ChildFld->Obj && link->ChildFld->Obj->Meta) return true;
        }
    return false;
}

void RefuseCatalogueDelete(const TObj* AObj, const QString& AMessage)
{
    if (!DevMode && CatalogueNeeds(AObj)) throw Exception(AMessage);
}

bool SysMarkLocked(const TCtrl* ACtrl)
{
    // In developer mode, or for a control without a field, nothing is locked.
    if (DevMode || !ACtrl || !ACtrl->Fld) return false;
    const QString& name = ACtrl->Fld->Field;
    return name == QLatin1String("OBJ_SYS") || name == QLatin1String("FLD_SYS") || name == QLatin1String("DEP_SYS");
}

void TWinTblObj::DoChange()
{
    const Variant id = FocusedRecId();
    // A row without an id leaves no current object.
    CurrentObj = id.IsNull() ? nullptr : ObjList->GetObjById(id.ToInt());
    TWinTbl::DoChange();
}

bool TWinTblObj::ConfirmDelete()
{
    RefuseSystemDelete(CurrentObj && CurrentObj->Sys, QStringLiteral("Системный объект удалить нельзя"));
    if (CurrentObj)
        RefuseCatalogueDelete(CurrentObj, Format(QStringLiteral("Объект \"%s\" нужен самому каталогу: удалить его нельзя"),
                                                 {CurrentObj->Capt}));
    return TWinTbl::ConfirmDelete();
}

void TWinTblObj::DeleteRecord()
{
    TObj* obj = CurrentObj;
    if (!obj)
        throw Exception(Format(QStringLiteral("TWinTblObj.DeleteRecord: Объект с кодом \"%s\" не найден в каталоге"),
                               {FocusedRecId().ToString()}));
    obj->DropTable();
    // Walks the list backwards and takes each parent link out of its parent object's child list,
    // so no parent lists this object any more.
    for (int i = obj->ParentList->Count() - 1; i >= 0; --i) {
        TObjLink* link = obj->ParentList->Items(i);
        link->ParentObj->ChildList->Remove(link);
    }
    // Cleared before the object is removed, so it does not point at it.
    CurrentObj = nullptr;
    ObjList->Remove(obj);
}

std::unique_ptr<TWinCard> TWinTblObj::CreateCard(bool)
{
    return NewCatalogueCard<TWinCardObj>(Owner, Grid(), Tbl->GetObj(), QStringLiteral("Obj"));
}
