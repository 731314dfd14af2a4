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
    grid->LockRows();
    grid->AddShipBtns();
    // The quantity column holds this shipment's quantity, not what was
    // shipped before; the line's own total keeps a heading of its own.
    grid->SetColumnCaption(shpd, QStringLiteral("К отгрузке"));
    grid->SetColumnCaption(grid->ProdFld(QStringLiteral("DEALPROD_SHIP")), QStringLiteral("Всего к отгрузке"));
    grid->AddShipRemainder();
}
