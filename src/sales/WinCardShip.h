// The card of a new shipment of a deal: the shipment's fields above, the
// deal's product lines with the quantity of this shipment below. OK writes
// the shipment and one row per line with a quantity under one commit.
#pragma once

#include "WinDetBookPay.h"
#include "cards/WinCard.h"

#include <vector>

class TWinCardShip : public TWinCard {
public:
    using TWinCard::TWinCard;

    // A new shipment: needs at least one quantity that is neither 0 nor
    // empty, then posts and commits the shipment with its rows; any failure
    // rolls everything back and the card stays open as it was. An existing
    // shipment is saved as by any card.
    void OkClick(QObject* Sender) override;
    void CreateWinDetBook() override;
    // For a new shipment its rows are written first, so that one commit
    // covers the shipment and its rows.
    void DoCommit() override;
    // A new shipment starts at the first line's quantity: that is what the
    // user came to type, and typing edits it at once.
    void FocusFirst() override;

private:
    std::vector<TDealProdRow> FRows;  // line and quantity, from the last OK
};
