// The detail area of the shipment card: one tab listing the deal's product
// lines with the quantity to ship typed in place.
#pragma once

#include "cards/WinDetBook.h"

class TWinDetBookShip : public TWinDetBook {
public:
    using TWinDetBook::TWinDetBook;

    // The set is the one link "DealProd" of the deal object.
    void LoadDetBook(TObj* AObj, int AUserId) override;
    // Builds the tab, then makes the shipped quantity editable in place with
    // the two shipment buttons instead of the standard ones.
    void Init(TObj* AObj, int AUserId) override;
};
