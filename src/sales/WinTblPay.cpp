/*
 * Gives the payments tab its own card for new payments. The payment card is created, then
 * BeforeShowNewCard lists the deal's lines in it, checks those not fully paid and focuses the sum.
 * An existing payment opens the ordinary card.
 */
#include "WinTblPay.h"

#include "WinCardPay.h"
#include "WinDetBookPay.h"

#include <QTableView>

std::unique_ptr<TWinCard> TWinTblPay::CreateCard(bool ANew)
{
    if (!ANew) return TWinTbl::CreateCard(ANew);
    return InitUserCard(std::make_unique<TWinCardPay>(Owner, Grid(), nullptr));
}

void TWinTblPay::BeforeShowNewCard(TWinCard* ACard)
{
    // SetPaym checks exactly the unpaid lines. A card without a DEALPAYM_SUM control simply gets
    // no focus change.
    OpenDealProdGrid(ACard, ParentId())->SetPaym(nullptr);
    if (TWinCtrl* sum = ACard->WinAtr->GetWinCtrlByFldName(QStringLiteral("DEALPAYM_SUM"))) sum->SetFocus();
}

void RegisterWinTblPay()
{
    RegisterWinTblClass(QStringLiteral("DealPaym"), [](QWidget* AOwner, QWidget* AParent) {
        return std::make_unique<TWinTblPay>(AOwner, AParent);
    });
}
