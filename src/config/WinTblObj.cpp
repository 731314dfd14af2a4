#include "WinTblObj.h"

#include "WinCardObj.h"
#include "app/func.h"
#include "core/SysUtils.h"

#include <QTableView>

void RefuseSystemDelete(bool ASys, const QString& AMessage)
{
    if (ASys && !DevMode) throw Exception(AMessage);
}

void TWinTblObj::DoChange()
{
    const Variant id = FocusedRecId();
    CurrentObj = id.IsNull() ? nullptr : ObjList->GetObjById(id.ToInt());
    TWinTbl::DoChange();
}

bool TWinTblObj::ConfirmDelete()
{
    RefuseSystemDelete(CurrentObj && CurrentObj->Sys, QStringLiteral("Системный объект удалить нельзя"));
    return TWinTbl::ConfirmDelete();
}

void TWinTblObj::DeleteRecord()
{
    TObj* obj = CurrentObj;
    if (!obj)
        throw Exception(Format(QStringLiteral("TWinTblObj.DeleteRecord: Объект с кодом \"%s\" не найден в каталоге"),
                               {FocusedRecId().ToString()}));
    obj->DropTable();
    for (int i = obj->ParentList->Count() - 1; i >= 0; --i) {
        TObjLink* link = obj->ParentList->Items(i);
        link->ParentObj->ChildList->Remove(link);
    }
    CurrentObj = nullptr;
    ObjList->Remove(obj);
}

std::unique_ptr<TWinCard> TWinTblObj::CreateCard(bool)
{
    return NewCatalogueCard<TWinCardObj>(Owner, Grid(), Tbl->GetObj(), QStringLiteral("Obj"));
}
