// The payments tab of a deal card: a new payment opens the payment card,
// which splits the payment over the deal's product lines.
#pragma once

#include "tables/WinTbl.h"

class TWinTblPay : public TWinTbl {
public:
    using TWinTbl::TWinTbl;

    // A new payment gets the payment card; an existing one the ordinary card.
    std::unique_ptr<TWinCard> CreateCard(bool ANew) override;
    // Lists the deal's product lines in the card, checks those not fully
    // paid and puts the focus in the sum.
    void BeforeShowNewCard(TWinCard* ACard) override;
};

// Registers the class for the link name "DealPaym".
void RegisterWinTblPay();
