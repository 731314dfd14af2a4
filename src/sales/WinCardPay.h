// The card of a new payment of a deal: the payment's fields above, the
// deal's product lines with check boxes below. OK splits the sum over the
// checked lines in proportion to what each still owes and writes the
// payment and one distribution row per checked line under one commit.
#pragma once

#include "cards/WinCard.h"
#include "core/Variant.h"

#include <memory>
#include <vector>

// One checked product line in the split of a payment.
struct TDealProdSum {
    int DealProdId = 0;       // DEALPROD_ID of the line
    Currency DealProdPay;     // what the line still owes: to pay - paid
    Currency DealProdPaid;    // the line's share of this payment
};

// Owns its entries.
class TDealProdSumList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TDealProdSum* Items(int AIndex) const { return FItems.at(AIndex).get(); }
    TDealProdSum* Add(int ADealProdId, Currency ADealProdPay);
    void Clear() { FItems.clear(); }
    // What the entries owe together.
    Currency Total() const;
    // Index of the first entry that owes nothing or less; -1 when every one owes.
    int FirstNotOwing() const;
    // Splits AS over the entries in proportion to what each owes, in kopecks
    // (or in the finest digit of AS when it has more than two decimals):
    // every entry first gets the whole kopecks of its exact share, the
    // kopecks left over go one each to the largest remainders, ties to the
    // earlier entry. The shares add up to AS exactly, each has the sign of
    // AS, and an entry whose share comes to 0 keeps 0. Raises when an entry
    // owes nothing or less (its share would turn the split upside down).
    void Distribute(Currency AS);

private:
    std::vector<std::unique_ptr<TDealProdSum>> FItems;
};

class TWinCardPay : public TWinCard {
public:
    using TWinCard::TWinCard;

    // A new payment: checks the sum and the checked lines, splits the sum,
    // then posts and commits the payment with its distribution rows; any
    // failure rolls everything back and the card stays open as it was.
    // An existing payment is saved as by any card.
    void OkClick(QObject* Sender) override;
    void CreateWinDetBook() override;
    // For a new payment the distribution rows are written first, so that
    // one commit covers the payment and its rows.
    void DoCommit() override;

    // The split of the last OK.
    const TDealProdSumList& DealProdSums() const { return FSums; }

private:
    TDealProdSumList FSums;
};
