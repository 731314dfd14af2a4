#include "WinDetBookShip.h"

#include "WinDetBookPay.h"
#include "core/SysUtils.h"

void TWinDetBookShip::LoadDetBook(TObj*, int)
{
    LoadDealProdLink(DetBook.get());
}

void TWinDetBookShip::Init(TObj* AObj, int AUserId)
{
    TWinDetBook::Init(AObj, AUserId);
    TWinTblProd* grid = DealProdGrid(this);
    grid->RequireColumn(grid->ProdFld(QStringLiteral("DEALPROD_SHIP")));
    TFld* shpd = grid->ProdFld(QStringLiteral("DEALPROD_SHPD"));
    if (!grid->EditableColumn(shpd, true))
        throw Exception(Format(QStringLiteral("Для таблицы объекта \"%s\" не включен столбец \"%s\""),
                               {grid->Tbl->GetObj()->Capt, shpd->Capt}));
    grid->FreezeToolBar();
    grid->AddShipBtns();
}
