// The detail area of the payment card: one tab listing the deal's product
// lines with check boxes, and the pieces the shipment card shares with it.
#pragma once

#include "WinTblProd.h"
#include "cards/WinDetBook.h"

#include <utility>
#include <vector>

class TWinCard;

class TWinDetBookPay : public TWinDetBook {
public:
    using TWinDetBook::TWinDetBook;

    // The set is the one link "DealProd" of the deal object.
    void LoadDetBook(TObj* AObj, int AUserId) override;
    // Builds the tab, then makes its grid a check list with the two payment
    // buttons instead of the standard ones.
    void Init(TObj* AObj, int AUserId) override;
};

// Puts the deal object's child link "DealProd" as the only link of ADetBook.
void LoadDealProdLink(TDetBook* ADetBook);
// The product grid of a payment or shipment card's detail area (its first
// tab); raises when the user has no view of the deal's product lines.
TWinTblProd* DealProdGrid(const TWinDetBook* AWinDetBook);
// Lists the lines of deal ADealId in the card's product grid, fetches them
// all and answers the grid.
TWinTblProd* OpenDealProdGrid(TWinCard* ACard, const Variant& ADealId);

// One row to write for a product line: its DEALPROD_ID and the value.
using TDealProdRow = std::pair<int, Variant>;
// Inserts one row of the object whose table is ATable per entry, in order,
// as children of the card's record through the card object's child link
// named ALinkName: a new key, DEALPROD_ID and AValueField set. Nothing is
// committed.
void PostDealProdRows(TWinCard* ACard, const QString& ATable, const QString& ALinkName, const QString& AValueField,
                      const std::vector<TDealProdRow>& ARows);
