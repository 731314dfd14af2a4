/*
 * Shared setup for the sales tests. The constructor switches the decimal separator to a comma,
 * registers the product, payment and shipment grids, loads the object list and sets UserId to the
 * user tormel; the destructor undoes the separator and control-table changes. MakeDeal inserts a
 * deal and its DEALPROD lines directly through SQL and commits. OpenDealCard must follow it, and
 * DealTab and ProdGrid then reach the grids inside that card. NewCardOf opens a new-row card on a
 * grid whose commit is posted back to the grid.
 */
#include "SalesTest.h"

#include "app/func.h"
#include "cards/Ctrl.h"
#include "cards/WinDetTbl.h"
#include "sales/WinDetBookPay.h"
#include "sales/WinTblPay.h"
#include "sales/WinTblShip.h"

// FSep keeps the separator in force before the switch, and the destructor puts it back.
SalesTest::SalesTest() : FSep(DecimalSeparator())
{
    SetDecimalSeparator(u',');
    ResetCtrlTypeTable();
    RegisterWinTblProd();
    RegisterWinTblPay();
    RegisterWinTblShip();
    LoadObjList();
    ::UserId = S.Value(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'tormel'")).ToInt();
}

SalesTest::~SalesTest()
{
    // The card is released and its pending events processed before the control-type table is
    // reset.
    DealCard.reset();
    ProcessEvents();
    ResetCtrlTypeTable();
    SetDecimalSeparator(FSep);
}

void SalesTest::MakeDeal(const QList<TLineData>& ALines)
{
    DealId = GenId(QStringLiteral("DEAL_ID"));
    const int client = S.Value(QStringLiteral("select first 1 CLIENT_ID from CLIENT order by 1")).ToInt();
    const int product = S.Value(QStringLiteral("select first 1 PRODUCT_ID from PRODUCT order by 1")).ToInt();
    S.Exec(QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID) values (%1, 'Т-%1', '2025-03-01', %2)")
               .arg(DealId)
               .arg(client));
    LineIds.clear();
    for (const TLineData& l : ALines) {
        const int id = GenId(QStringLiteral("DEALPROD_ID"));
        // The repeated %4 writes l.Ship into both DEALPROD_CNT and DEALPROD_SHIP.
        S.Exec(QStringLiteral("insert into DEALPROD (DEALPROD_ID, DEAL_ID, PRODUCT_ID, DEALPROD_CNT, DEALPROD_PAY, "
                              "DEALPROD_PAID, DEALPROD_SHIP, DEALPROD_SHPD) values (%1, %2, %3, %4, %5, %6, %4, %7)")
                   .arg(id)
                   .arg(DealId)
                   .arg(product)
                   .arg(l.Ship)
                   .arg(l.Pay)
                   .arg(l.Paid)
                   .arg(l.Shpd));
        LineIds << id;
    }
    CommitRetaining();
}

TWinCard* SalesTest::OpenDealCard()
{
    DealCard = std::make_unique<TWinCard>(nullptr, nullptr, nullptr);
    DealCard->InitByUser(ObjList->GetObjByTable(QStringLiteral("DEAL")), ::UserId);
    DealCard->SetRecId(DealId);
    return DealCard.get();
}

TWinTbl* SalesTest::DealTab(const QString& ALinkName) const
{
    TWinDetBook* book = DealCard->WinDetBook.get();
    for (int i = 0; i < book->Count(); ++i)
        if (book->DetBook->Items(i)->Name == ALinkName) return dynamic_cast<TWinDetTbl*>(book->Items(i))->WinTbl.get();
    return nullptr;
}

std::unique_ptr<TWinCard> SalesTest::NewCardOf(TWinTbl* ATab)
{
    std::unique_ptr<TWinCard> card = ATab->CreateCard(true);
    card->WinAtr->InitDefaultValues(ATab->Tbl->ObjLink, ATab->ParentId());
    // After the new card commits, its grid takes the row through DoPost.
    card->WinAtr->Atr->OnAfterCommit = [ATab](TAtr* ASender) { ATab->DoPost(ASender); };
    ATab->BeforeShowNewCard(card.get());
    return card;
}

TWinTblProd* SalesTest::ProdGrid(TWinCard* ACard)
{
    return DealProdGrid(ACard->WinDetBook.get());
}

double SalesTest::Committed(const QString& ASql)
{
    const Variant value = CommittedVariant(ASql);
    // A null result reads as 0, so an empty sum compares as zero.
    return value.IsNull() ? 0 : value.ToDouble();
}
