#include "AtrTbl.h"

#include "AtrObj.h"
#include "app/func.h"

void TAtrTbl::Post()
{
    const bool inserting = New;
    TAtr::Post();
    if (!inserting) return;
    // The root column is the key of the listed object: the view's object,
    // or for a view of detail rows the child object of its link.
    const Variant objId = GetByFldName(QStringLiteral("OBJ_ID"))->Value();
    TObj* obj = !objId.IsEmptyOrNull()
                    ? ObjList->GetObjById(objId.ToInt())
                    : ObjList->GetObjLinkById(GetByFldName(QStringLiteral("DEP_ID"))->Value().ToInt())->ChildFld->Obj;
    TFld* pk = obj->FldList->GetPKFld();
    if (!pk)
        throw Exception(Format(QStringLiteral("TAtrTbl.Post: У объекта \"%s\" нет поля первичного ключа"), {obj->Capt}));
    if (GetByFldName(QStringLiteral("TBL_DEFAULT"))->AsBoolean() &&
        GetByFldName(QStringLiteral("TBL_NAME"))->AsString() != QLatin1String(kMadeDefinitionName))
        StepAsideMadeDefault("TBL", objId, RecId());
    TAtr root;
    root.Obj = ObjList->GetObjByTable(QStringLiteral("TBLTREE"));
    root.SetDefaultValues(nullptr, Variant::Null());
    root.GetByFldName(QStringLiteral("TBL_ID"))->SetValue(RecId());
    root.GetByFldName(QStringLiteral("FLD_ID"))->SetValue(pk->Id);
    root.GetByFldName(QStringLiteral("TBLTREE_LFT"))->SetValue(1);
    root.GetByFldName(QStringLiteral("TBLTREE_RGT"))->SetValue(2);
    root.Post();
}
