// Fixture of the sales tests: the demo company, a deal made with SQL whose
// product lines owe, have paid and have shipped given amounts, and the deal's
// card open on it with its payments and shipments tabs.
#pragma once

#include "ErrorOf.h"
#include "GuiTest.h"
#include "TestSession.h"
#include "cards/WinCard.h"
#include "sales/WinTblProd.h"

#include <QList>
#include <gtest/gtest.h>
#include <memory>

// A product line: to pay, paid, to ship and shipped.
struct TLineData {
    double Pay = 0, Paid = 0, Ship = 0, Shpd = 0;
};

class SalesTest : public ::testing::Test {
protected:
    SalesTest();
    ~SalesTest() override;

    QChar FSep;  // the decimal separator before the test: the tests type ","
    TTestSession S{TDbSetupOptions{.Demo = true}};
    int DealId = 0;
    QList<int> LineIds;

    // A new deal of the first client with these lines (committed).
    void MakeDeal(const QList<TLineData>& ALines);
    // The deal's card, loaded, with its detail grids open.
    TWinCard* OpenDealCard();
    // The grid of the deal card's tab of the link named ALinkName.
    TWinTbl* DealTab(const QString& ALinkName) const;
    // What Add in a tab does up to showing the card: the new card with its
    // defaults, wired to the tab, filled by BeforeShowNewCard.
    std::unique_ptr<TWinCard> NewCardOf(TWinTbl* ATab);
    // The product grid of a payment or shipment card.
    static TWinTblProd* ProdGrid(TWinCard* ACard);
    // The committed value of a query (another connection's view).
    double Committed(const QString& ASql);
    Variant Value(const QString& ASql) { return S.Value(ASql); }

    std::unique_ptr<TWinCard> DealCard;
};
