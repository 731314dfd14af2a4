/*
 * Gives the shipments tab its own card for new shipments. BeforeShowNewCard lists the deal's
 * lines, remembers what each has shipped and pre-fills the quantity with what is left to ship. An
 * existing shipment opens the ordinary card.
 */
#include "WinTblShip.h"

#include "WinCardShip.h"

#include <QTableView>

std::unique_ptr<TWinCard> TWinTblShip::CreateCard(bool ANew)
{
    if (!ANew) return TWinTbl::CreateCard(ANew);
    return InitUserCard(std::make_unique<TWinCardShip>(Owner, Grid(), nullptr));
}

void TWinTblShip::BeforeShowNewCard(TWinCard* ACard)
{
    TWinTblProd* grid = OpenDealProdGrid(ACard, ParentId());
    // Must come before SetShip. SetShip overwrites DEALPROD_SHPD with the remainders, and calling
    // MemCount after it would remember those instead of what was shipped.
    grid->MemCount();
    grid->SetShip(nullptr);
}

void RegisterWinTblShip()
{
    RegisterWinTblClass(QStringLiteral("DealShip"), [](QWidget* AOwner, QWidget* AParent) {
        return std::make_unique<TWinTblShip>(AOwner, AParent);
    });
}
