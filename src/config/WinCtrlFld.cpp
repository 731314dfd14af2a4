/*
 * A field-picking control. GetTblName names the AgrFld table, and BeforeSelect puts ObjId and
 * FldTypeId into the Obj and Type nodes of its AgrFld filter before the list opens.
 */
#include "WinCtrlFld.h"

#include "core/SysUtils.h"
#include "tables/SelVal.h"

QString TWinCtrlSumFld::GetTblName()
{
    return QStringLiteral("AgrFld");
}

void TWinCtrlSumFld::BeforeSelect()
{
    VarNotNull(ObjId);
    VarNotNull(FldTypeId);
    TFilter* filter = SelectValue->WinTbl->TblSql->FilterList->GetByName(QStringLiteral("AgrFld"));
    TFilterTreeItem* obj = filter ? filter->GetFilterTreeItemByName(QStringLiteral("Obj")) : nullptr;
    TFilterTreeItem* type = filter ? filter->GetFilterTreeItemByName(QStringLiteral("Type")) : nullptr;
    // Both nodes are required; a missing filter or either missing node raises.
    if (!obj || !type)
        throw Exception(QStringLiteral("TWinCtrlSumFld.BeforeSelect: Фильтр \"AgrFld\" с узлами \"Obj\" и \"Type\" не найден"));
    obj->Value = ObjId;
    type->Value = FldTypeId;
}
