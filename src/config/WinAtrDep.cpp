/*
 * A link attribute area that edits through a TAtrDep record, locks controls SysMarkLocked reports,
 * and makes the OBJ_ID_V editor pick from the OBJ object.
 */
#include "WinAtrDep.h"

#include "WinTblObj.h"
#include "app/func.h"
#include "records/AtrDep.h"

void TWinAtrDep::CreateAtr()
{
    Atr = std::make_unique<TAtrDep>();
}

bool TWinAtrDep::AlwaysReadOnly(const TCtrl* ACtrl) const
{
    return SysMarkLocked(ACtrl);
}

std::unique_ptr<TWinCtrl> TWinAtrDep::CreateWinCtrl(QWidget* AOwner, QWidget* AParent, TCtrl* ACtrl)
{
    std::unique_ptr<TWinCtrl> ctrl = TWinAtr::CreateWinCtrl(AOwner, AParent, ACtrl);
    if (ACtrl->Fld && ACtrl->Fld->Field == QLatin1String("OBJ_ID_V")) ctrl->SelectObj = ObjList->GetObjByTable(QStringLiteral("OBJ"));
    return ctrl;
}
