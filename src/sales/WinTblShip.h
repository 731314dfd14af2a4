// The shipments tab of a deal card: a new shipment opens the shipment card
// with the deal's product lines and what each still has to ship.
#pragma once

#include "tables/WinTbl.h"

class TWinTblShip : public TWinTbl {
public:
    using TWinTbl::TWinTbl;

    // A new shipment gets the shipment card; an existing one the ordinary card.
    std::unique_ptr<TWinCard> CreateCard(bool ANew) override;
    // Lists the deal's product lines in the card and fills in what each
    // still has to ship.
    void BeforeShowNewCard(TWinCard* ACard) override;
};

// Registers the class for the link name "DealShip".
void RegisterWinTblShip();
