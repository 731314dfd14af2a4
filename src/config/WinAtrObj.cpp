/*
 * Gives the object attribute area a TAtrObj record, and makes read-only whatever SysMarkLocked
 * reports.
 */
#include "WinAtrObj.h"

#include "WinTblObj.h"
#include "records/AtrObj.h"

void TWinAtrObj::CreateAtr()
{
    Atr = std::make_unique<TAtrObj>();
}

bool TWinAtrObj::AlwaysReadOnly(const TCtrl* ACtrl) const
{
    return SysMarkLocked(ACtrl);
}
