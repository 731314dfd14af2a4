// Payments: a new payment of a deal split over the checked product lines,
// written with its distribution rows under one commit.
#include "SalesTest.h"

#include "app/func.h"
#include "records/Atr.h"
#include "meta/DbError.h"
#include "sales/WinCardPay.h"
#include "tables/WinTblModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>

#include <algorithm>

namespace {

// ------------------------------------------------------------ the split

TEST(PaymentSplit, SharesFollowWhatEachLineOwesAndLeftOverKopecksGoToTheLargestRemainders)
{
    // Each case gives the payment sum, what each line owes and the expected share per line in line
    // order. For the thirds case, 100 over 10, 10, 10 gives 33.333… each, so 33.33 three times
    // leaves 0.01. That cent goes to the first line because all remainders tie. For 1 over 1, 1,
    // 4, the exact shares are 0.1666…, 0.1666… and 0.6666…. Flooring gives 0.16, 0.16 and 0.66,
    // leaving 0.02 for the first two lines.
    struct Case {
        const char* Name;
        double Sum;
        QList<double> Owed;
        QList<double> Shares;
    } cases[] = {
        {"in proportion", 100, {50, 30, 20}, {50, 30, 20}},
        {"thirds: a tie goes to the earlier line", 100, {10, 10, 10}, {33.34, 33.33, 33.33}},
        {"small thirds", 10, {1, 1, 1}, {3.34, 3.33, 3.33}},
        {"exact halves: the earlier line", 0.25, {1, 1}, {0.13, 0.12}},
        {"a refund keeps its sign on every share", -0.25, {1, 1}, {-0.13, -0.12}},
        {"the largest remainder, not the last line", 1, {1, 1, 4}, {0.17, 0.17, 0.66}},
        {"two lines as in the demo", 100, {60, 40}, {60, 40}},
        {"more than owed: in proportion, nothing negative", 100, {30, 20}, {60, 40}},
        {"a payment with more than two decimals", 0.0005, {1, 1, 1}, {0.0002, 0.0002, 0.0001}},
        {"amounts whose product passes 64 bits", 90000000000.0, {90000000000.0, 10000000000.0},
         {81000000000.0, 9000000000.0}},
    };
    // The 0.0005 case expects 0.0002, 0.0002 and 0.0001, so leftovers are handed out in Currency's
    // own smallest step, not whole kopecks. The last case needs 9e10 × 9e10 = 8.1e21 even in whole
    // units, which is beyond the signed 64-bit range of about 9.2e18.
    for (const Case& c : cases) {
        TDealProdSumList list;
        // Ids 100, 101, … let the check below show that Distribute keeps each line's id in the
        // order the lines were added.
        for (int i = 0; i < c.Owed.size(); ++i) list.Add(100 + i, Currency::FromDouble(c.Owed[i]));
        list.Distribute(Currency::FromDouble(c.Sum));
        Currency total;
        for (int i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list.Items(i)->DealProdPaid, Currency::FromDouble(c.Shares[i])) << c.Name << ", line " << i;
            EXPECT_EQ(list.Items(i)->DealProdId, 100 + i);
            // The raw shares must add up to exactly the sum, so rounding neither loses nor doubles
            // a unit.
            total.Raw += list.Items(i)->DealProdPaid.Raw;
        }
        EXPECT_EQ(total, Currency::FromDouble(c.Sum)) << c.Name;
    }
}

TEST(PaymentSplit, ALineOwingNothingOrLessStopsTheSplit)
{
    for (QList<double> owed : {QList<double>{0, 0}, QList<double>{50, -50}, QList<double>{10, -30}}) {
        TDealProdSumList list;
        // All lines share id 1; only their position reaches the message.
        for (double o : owed) list.Add(1, Currency::FromDouble(o));
        EXPECT_EQ(ErrorOf([&] { list.Distribute(Currency::FromDouble(10)); }),
                  QStringLiteral("Отмеченный продукт (строка %1) ничего не должен: платёж на него не распределить. "
                                 "Снимите с него отметку")
                      .arg(owed[0] <= 0 ? 1 : 2));
    }
}

// ------------------------------------------------------------- the card

class PaymentsTest : public SalesTest {
protected:
    // The payments tab is found by its link name on the deal card.
    TWinTbl* Payments() { return DealTab(QStringLiteral("DealPaym")); }
    // The card comes from the same path Add takes up to showing it, so it is not shown; tests that
    // check focus show it themselves.
    std::unique_ptr<TWinCard> NewPayment() { return NewCardOf(Payments()); }
    static TWinCtrl* SumCtrl(TWinCard* ACard)
    {
        return ACard->WinAtr->GetWinCtrlByFldName(QStringLiteral("DEALPAYM_SUM"));
    }
    // Each entry is the check state of a grid row, in row order.
    static QList<bool> Checks(TWinTblProd* AGrid)
    {
        QList<bool> checks;
        for (int i = 0; i < AGrid->Count(); ++i) checks << AGrid->IsChecked(i);
        return checks;
    }
    // The committed distribution rows of the deal, per line in line order.
    QList<double> CommittedShares()
    {
        // This gives one summed amount per fixture line in LineIds order. The tests expect 0 for a
        // line without rows, so CommittedRows is checked beside it to tell "no row" apart from a
        // zero row.
        QList<double> shares;
        for (int id : LineIds)
            shares << Committed(QStringLiteral("select sum(PRODPAYM_SUM) from PRODPAYM where DEALPROD_ID = %1").arg(id));
        return shares;
    }
    int CommittedPayments()
    {
        return CommittedValue(QStringLiteral("select count(*) from DEALPAYM where DEAL_ID = %1").arg(DealId));
    }
    int CommittedRows()
    {
        // Rows are counted through the lines joined to the deal, so rows of deals made by earlier
        // cases in the same test are not counted.
        return CommittedValue(QStringLiteral("select count(*) from PRODPAYM P join DEALPROD D on D.DEALPROD_ID = "
                                             "P.DEALPROD_ID where D.DEAL_ID = %1")
                                  .arg(DealId));
    }
    // Every total of the deal equals the rows under it, as committed.
    void ExpectTotalsMatchRows()
    {
        // The deal's paid total must equal the sum of its payments, and the payments must equal
        // their distribution rows. Both comparisons are read as committed, so they show what the
        // commit made visible.
        EXPECT_DOUBLE_EQ(Committed(QStringLiteral("select DEAL_PAID from DEAL where DEAL_ID = %1").arg(DealId)),
                         Committed(QStringLiteral("select sum(DEALPAYM_SUM) from DEALPAYM where DEAL_ID = %1").arg(DealId)));
        EXPECT_DOUBLE_EQ(
            Committed(QStringLiteral("select sum(DEALPAYM_SUM) from DEALPAYM where DEAL_ID = %1").arg(DealId)),
            Committed(QStringLiteral("select sum(P.PRODPAYM_SUM) from PRODPAYM P join DEALPAYM M on M.DEALPAYM_ID = "
                                     "P.DEALPAYM_ID where M.DEAL_ID = %1")
                          .arg(DealId)));
    }
};

TEST_F(PaymentsTest, CardListsTheDealsLinesCheckedWhereNotFullyPaidWithTheSumFocused)
{
    // The lines are paid 100 of 100, 40 of 100 and 0 of 50, so only the last two start checked.
    MakeDeal({{100, 100}, {100, 40}, {50, 0}});
    OpenDealCard();
    // The deal's own product tab is a TWinTblProd too, not only the payment card's grid.
    ASSERT_NE(dynamic_cast<TWinTblProd*>(DealTab(QStringLiteral("DealProd"))), nullptr);
    auto card = NewPayment();
    ASSERT_NE(dynamic_cast<TWinCardPay*>(card.get()), nullptr);
    TWinTblProd* grid = ProdGrid(card.get());
    EXPECT_EQ(grid->Count(), 3);
    EXPECT_TRUE(grid->CheckSupport());
    EXPECT_EQ(Checks(grid), (QList<bool>{false, true, true}));
    // The standard buttons are gone for good; the payment buttons are there.
    QStringList visible;
    // Every standard button, visible or not, must be disabled. The visible captions are collected
    // in toolbar order.
    for (int i = 0; i < grid->WinToolBar->Count(); ++i) {
        TWinToolBtn* b = grid->WinToolBar->Items(i);
        if (b->Visible()) visible << b->Caption();
        if (b->BtnType() != btOther) EXPECT_FALSE(b->Enabled()) << b->Caption().toStdString();
    }
    EXPECT_EQ(visible, (QStringList{"Отметить неоплаченные", "Снять все отметки"}));
    // Insert, the usual add key, must open no modal window on this grid.
    SendKey(grid->Grid(), Qt::Key_Insert);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Focus is only settled once the form is shown and its events are processed.
    card->GetForm()->show();
    ProcessEvents();
    EXPECT_EQ(QApplication::focusWidget(), SumCtrl(card.get())->Edit());

    grid->ClearChecks();
    EXPECT_EQ(Checks(grid), (QList<bool>{false, false, false}));
    // The model's check-state role must agree with IsChecked after ClearChecks.
    EXPECT_EQ(grid->Model()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // This relies on the toolbar order, with "Отметить неоплаченные" second from the end. Clicking
    // it restores the checks the card opened with.
    grid->WinToolBar->Items(grid->WinToolBar->Count() - 2)->Click();  // Отметить неоплаченные
    EXPECT_EQ(Checks(grid), (QList<bool>{false, true, true}));
}

TEST_F(PaymentsTest, OkWritesOneShareForEveryCheckedLineAndOneCommitForAll)
{
    // With the third line unchecked, 100 is split over 60 + 40 owed, giving 60 and 40. With all
    // three checked it would be split over 125.
    MakeDeal({{60, 0}, {40, 0}, {25, 0}});
    OpenDealCard();
    auto card = NewPayment();
    TWinTblProd* grid = ProdGrid(card.get());
    grid->SetChecked(2, false);  // the third line stays out
    SumCtrl(card.get())->Edit()->setText(QStringLiteral("100"));
    card->OkClick(nullptr);
    // mrOk means the card closed after writing.
    EXPECT_EQ(static_cast<TCardForm*>(card->GetForm())->ModalResult(), mrOk);

    EXPECT_EQ(CommittedPayments(), 1);
    // A 0 for the third line together with two rows shows that no row at all, not a zero row, was
    // written for the unchecked line.
    EXPECT_EQ(CommittedShares(), (QList<double>{60, 40, 0}));
    EXPECT_EQ(CommittedRows(), 2);
    // The summing fields follow: the payment's sum, the lines, the deal.
    EXPECT_DOUBLE_EQ(Committed(QStringLiteral("select DEALPAYM_SUM from DEALPAYM where DEAL_ID = %1").arg(DealId)), 100);
    // Each line's DEALPROD_PAID follows its distribution rows after the single commit.
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(Committed(QStringLiteral("select DEALPROD_PAID from DEALPROD where DEALPROD_ID = %1").arg(LineIds[i])),
                         (QList<double>{60, 40, 0})[i]);
    ExpectTotalsMatchRows();
    // The payments tab shows the new payment.
    EXPECT_EQ(Payments()->Count(), 1);
}

// The cases are listed in the order the card checks them, so each input fails only on its own
// rule.
TEST_F(PaymentsTest, ValidationComesInOrderWithTheSumFocused)
{
    MakeDeal({{100, 0}});
    OpenDealCard();
    auto card = NewPayment();
    card->GetForm()->show();
    TWinCtrl* sum = SumCtrl(card.get());
    TWinTblProd* grid = ProdGrid(card.get());
    struct Case {
        QString Text;
        bool Checked;
        QString Error;
    } cases[] = {
        {QStringLiteral("0"), false, QStringLiteral("Сумма платежа не может быть равна нулю")},
        {QString(), false, QStringLiteral("Не указана сумма платежа")},
        {QStringLiteral("50"), false, QStringLiteral("Не отмечен ни один продукт")},
    };
    // The sum text and the first line's check are reset every pass. OK takes the focus first, so
    // the focus test shows that the card moves it back to the sum.
    for (const Case& c : cases) {
        sum->Edit()->setText(c.Text);
        grid->SetChecked(0, c.Checked);
        card->OkButton()->setFocus();
        EXPECT_EQ(ErrorOf([&] { card->OkClick(nullptr); }), c.Error);
        // Only the two sum errors are expected to focus the sum; the "no product checked" error
        // has no focus check.
        if (c.Error.startsWith(QStringLiteral("Сумма")) || c.Error.startsWith(QStringLiteral("Не указана")))
            EXPECT_EQ(card->GetForm()->focusWidget(), sum->Edit()) << c.Error.toStdString();
        // ModalResult 0 means the card is still open after each refusal.
        EXPECT_EQ(static_cast<TCardForm*>(card->GetForm())->ModalResult(), 0);
    }
    EXPECT_EQ(CommittedPayments(), 0);
}

// Every line checked, the sum typed, OK: the shares written per line, or the
// message and nothing written. A payment above what the lines owe asks first.
TEST_F(PaymentsTest, SplitCasesWrittenByTheCard)
{
    const QString paidOff = QStringLiteral("(строка %1) уже оплачен");
    // Lines are given as {to pay, paid}, so a line owes the difference. {0, 30} owes -30 and is
    // refused. {0, 99.99} is refused although the deal still owes 0.01. Ten lines owing 1 with a
    // sum of 0,05 get 0.005 each, which floors to 0, so the five kopecks go to the first five
    // lines. For 55 over 60 and 50 still owed: 55 × 60 / 110 = 30 and 55 × 50 / 110 = 25.
    struct Case {
        const char* Name;
        QList<TLineData> Lines;  // to pay, paid
        QString Sum;
        QList<double> Shares;  // per line; 0: no row
        QString Error;         // a part of the message; empty: written
        bool Asks = false;     // the overpayment question (answered Yes)
    } cases[] = {
        {"an overpaid line is refused", {{10, 0}, {0, 30}}, "100", {}, paidOff.arg(2)},
        {"a nearly cancelling line is refused", {{100, 0}, {0, 99.99}}, "100", {}, paidOff.arg(2)},
        {"a paid-off line is refused", {{100, 100}, {50, 0}}, "10", {}, paidOff.arg(1)},
        {"five kopecks over ten lines", QList<TLineData>(10, {1, 0}), "0,05", {0.01, 0.01, 0.01, 0.01, 0.01, 0, 0, 0, 0, 0}, {}},
        {"two kopecks over three lines", {{1, 0}, {1, 0}, {1, 0}}, "0,02", {0.01, 0.01, 0}, {}},
        {"thirds", {{100, 0}, {100, 0}, {100, 0}}, "100", {33.34, 33.33, 33.33}, {}},
        {"what is still owed counts", {{100, 40}, {50, 0}}, "55", {30, 25}, {}},
        {"an overpayment asks and is split in proportion", {{30, 0}, {20, 0}}, "100", {60, 40}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case makes its own deal; the helpers filter by the current DealId.
        MakeDeal(c.Lines);
        OpenDealCard();
        auto card = NewPayment();
        TWinTblProd* grid = ProdGrid(card.get());
        // Every line is checked, including paid-off ones, so any refusal comes from the OK
        // validation rather than from the default checks.
        for (int i = 0; i < grid->Count(); ++i) grid->SetChecked(i, true);
        SumCtrl(card.get())->Edit()->setText(c.Sum);
        QString question;
        // The script answers the first message box with Yes and captures its text. Done tells
        // whether any box appeared, so cases that do not overpay must show no question.
        TModalScript script({AnswerBox(QMessageBox::Yes, &question)});
        const QString error = ErrorOf([&] { card->OkClick(nullptr); });
        EXPECT_EQ(script.Done(), c.Asks) << question.toStdString();
        if (c.Asks) {
            EXPECT_TRUE(question.contains(QStringLiteral("переплата"))) << question.toStdString();
        }
        if (!c.Error.isEmpty()) {
            EXPECT_TRUE(error.contains(c.Error)) << error.toStdString();
            EXPECT_TRUE(error.startsWith(QStringLiteral("Продукт \"") + grid->LineCaption(0))) << error.toStdString();
            EXPECT_EQ(CommittedPayments(), 0);
            // Both the committed view and the session's own view must show no payment, so nothing
            // is left pending in the session.
            EXPECT_EQ(Value(QStringLiteral("select count(*) from DEALPAYM where DEAL_ID = %1").arg(DealId)).ToInt(), 0);
            // The record stays New, so a later OK would insert it again.
            EXPECT_TRUE(card->WinAtr->Atr->New);
            continue;
        }
        // ErrorOf yields "<no error>" when the call throws nothing.
        EXPECT_EQ(error, "<no error>");
        EXPECT_EQ(CommittedShares(), c.Shares);
        // The row count equals the number of non-zero shares: a line whose share is 0 gets no row.
        EXPECT_EQ(CommittedRows(), static_cast<int>(std::count_if(c.Shares.begin(), c.Shares.end(),
                                                                  [](double v) { return v != 0; })));
        ExpectTotalsMatchRows();
    }
}

TEST_F(PaymentsTest, AnOverpaymentAnsweredNoWritesNothingAndKeepsTheCard)
{
    MakeDeal({{30, 0}, {20, 0}});
    OpenDealCard();
    auto card = NewPayment();
    SumCtrl(card.get())->Edit()->setText(QStringLiteral("100"));
    // Answering No to the overpayment question throws nothing. The card stays open with the typed
    // sum, and the record remains new.
    TModalScript script({AnswerBox(QMessageBox::No)});
    EXPECT_EQ(ErrorOf([&] { card->OkClick(nullptr); }), "<no error>");
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(static_cast<TCardForm*>(card->GetForm())->ModalResult(), 0);
    EXPECT_EQ(CommittedPayments(), 0);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from DEALPAYM where DEAL_ID = %1").arg(DealId)).ToInt(), 0);
    EXPECT_EQ(SumCtrl(card.get())->Edit()->text(), "100");
    EXPECT_TRUE(card->WinAtr->Atr->New);
}

TEST_F(PaymentsTest, EmptyAmountsInTheGridCountAsZero)
{
    MakeDeal({{100, 0}, {100, 0}});
    OpenDealCard();
    auto card = NewPayment();
    TWinTblProd* grid = ProdGrid(card.get());
    TFld* paid = grid->ProdFld(QStringLiteral("DEALPROD_PAID"));
    TFld* pay = grid->ProdFld(QStringLiteral("DEALPROD_PAY"));
    grid->SetDataByIndexFld(0, paid, Variant::Null());
    grid->SetDataByIndexFld(1, pay, Variant::Null());
    grid->SetPaym(nullptr);
    EXPECT_EQ(Checks(grid), (QList<bool>{true, false}));
    SumCtrl(card.get())->Edit()->setText(QStringLiteral("50"));
    card->OkClick(nullptr);
    EXPECT_EQ(CommittedShares(), (QList<double>{50, 0}));
    // Owing 0 (an empty amount to pay), the second line may not be checked.
    auto again = NewPayment();
    TWinTblProd* grid2 = ProdGrid(again.get());
    grid2->SetDataByIndexFld(1, pay, Variant::Null());
    grid2->SetChecked(1, true);
    SumCtrl(again.get())->Edit()->setText(QStringLiteral("10"));
    EXPECT_TRUE(ErrorOf([&] { again->OkClick(nullptr); }).contains(QStringLiteral("(строка 2) уже оплачен")));
}

TEST_F(PaymentsTest, FailedShareRollsBackEverythingKeepsTheCardAndTheNextOkWritesOnce)
{
    MakeDeal({{70, 0}, {30, 0}});
    // The database refuses the share of the second line.
    S.Exec(QStringLiteral("create exception E_SHARE 'Доля не принята'"));
    CommitRetaining();
    S.Exec(QStringLiteral("create trigger T_SHARE for PRODPAYM before insert as begin "
                          "if (new.DEALPROD_ID = %1) then exception E_SHARE; end")
               .arg(LineIds[1]));
    CommitRetaining();

    OpenDealCard();
    auto card = NewPayment();
    TWinTblProd* grid = ProdGrid(card.get());
    SumCtrl(card.get())->Edit()->setText(QStringLiteral("100"));
    // The trigger refuses only the second line's share, so the payment and the first line's share
    // must be undone with it.
    const QString error = ErrorOf([&] { card->OkClick(nullptr); });
    EXPECT_TRUE(error.contains(QStringLiteral("Доля не принята"))) << error.toStdString();

    // Nothing written, nothing left half-done in the session either.
    EXPECT_EQ(CommittedPayments(), 0);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from DEALPAYM where DEAL_ID = %1").arg(DealId)).ToInt(), 0);
    // The first line's share is absent even in the session's own view.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from PRODPAYM where DEALPROD_ID = %1").arg(LineIds[0])).ToInt(), 0);
    // The card is open with what the user typed and checked; the record is new again.
    EXPECT_EQ(static_cast<TCardForm*>(card->GetForm())->ModalResult(), 0);
    EXPECT_EQ(SumCtrl(card.get())->Edit()->text(), "100");
    EXPECT_EQ(Checks(grid), (QList<bool>{true, true}));
    EXPECT_TRUE(card->WinAtr->Atr->New);
    // The record is New and Modified again, so the same card's next OK inserts anew.
    EXPECT_TRUE(card->WinAtr->Atr->Modified());

    S.Exec(QStringLiteral("drop trigger T_SHARE"));
    CommitRetaining();
    // After the trigger is dropped, the same card writes exactly one payment with two rows:
    // nothing is doubled by the failed attempt.
    card->OkClick(nullptr);
    EXPECT_EQ(static_cast<TCardForm*>(card->GetForm())->ModalResult(), mrOk);
    EXPECT_EQ(CommittedPayments(), 1);
    EXPECT_EQ(CommittedRows(), 2);
    EXPECT_EQ(CommittedShares(), (QList<double>{70, 30}));
    ExpectTotalsMatchRows();
}

TEST_F(PaymentsTest, AnExistingPaymentIsEditedOnTheOrdinaryCardWithoutDistribution)
{
    MakeDeal({{100, 0}});
    OpenDealCard();
    {
        // The first payment is made in its own scope, so its card is destroyed before the existing
        // payment is opened.
        auto card = NewPayment();
        SumCtrl(card.get())->Edit()->setText(QStringLiteral("40"));
        card->OkClick(nullptr);
    }
    const int payment = Value(QStringLiteral("select DEALPAYM_ID from DEALPAYM where DEAL_ID = %1").arg(DealId)).ToInt();
    // CreateCard(false) gives the ordinary card for an existing record, not the distributing
    // TWinCardPay.
    std::unique_ptr<TWinCard> card = Payments()->CreateCard(false);
    EXPECT_EQ(dynamic_cast<TWinCardPay*>(card.get()), nullptr);
    card->SetRecId(payment);
    // The sum is kept by the distribution rows: read-only on an existing payment.
    EXPECT_TRUE(SumCtrl(card.get())->ReadOnly());
    card->WinAtr->GetWinCtrlByFldName(QStringLiteral("DEALPAYM_DOC"))->Edit()->setText(QStringLiteral("п/п 7"));
    // Saving an edited document field keeps the single distribution row and the totals consistent.
    card->OkClick(nullptr);
    EXPECT_EQ(CommittedRows(), 1);
    EXPECT_EQ(CommittedValue(QStringLiteral("select count(*) from DEALPAYM where DEALPAYM_DOC = 'п/п 7'")), 1);
    ExpectTotalsMatchRows();
}

TEST_F(PaymentsTest, AddInThePaymentsTabUpdatesTheDealsTotalsAndTheLinesOnItsCard)
{
    MakeDeal({{300, 0}, {100, 0}});
    TWinCard* deal = OpenDealCard();
    TWinTbl* lines = DealTab(QStringLiteral("DealProd"));
    // The handler skips any modal that is not a card form, or is the deal's own form, by returning
    // false. It types 200 into the focused edit, which a new payment card focuses as its sum, and
    // presses the OK button found by its caption.
    TModalScript script({[&](QWidget* AModal) {
        auto* form = qobject_cast<TCardForm*>(AModal);
        if (!form || form == deal->GetForm()) return false;
        auto* sum = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!sum) return false;
        sum->setText(QStringLiteral("200"));
        for (QPushButton* b : form->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("ОК")) PostClick(b);
        return true;
    }});
    Payments()->Add();
    // Wait succeeds only once the handler has taken a modal; Add runs the payment card modally.
    ASSERT_TRUE(script.Wait());
    // 200 over 300 and 100 owed gives 150 and 50.
    EXPECT_EQ(CommittedShares(), (QList<double>{150, 50}));
    ExpectTotalsMatchRows();
    // The open deal card and its lines tab show the new totals without being reopened.
    EXPECT_EQ(deal->WinAtr->GetWinCtrlByFldName(QStringLiteral("DEAL_PAID"))->Value(), Variant(Currency::FromInt(200)));
    // The product lines tab shows what each line has been paid now.
    Variant paid;
    lines->GetDataByIndexFld(0, dynamic_cast<TWinTblProd*>(lines)->ProdFld(QStringLiteral("DEALPROD_PAID")), paid);
    EXPECT_EQ(paid.ToDouble(), 150);
}

}  // namespace

namespace {

TEST_F(PaymentsTest, LinesShowWhatTheyStillOweAsMoneyWithoutTheListTools)
{
    // The remainders are 100 − 100 = 0, 100 − 40 = 60 and 50.5 − 0 = 50.5, shown with the comma
    // the fixture sets as the decimal separator.
    MakeDeal({{100, 100}, {100, 40}, {50.5, 0}});
    OpenDealCard();
    auto card = NewPayment();
    TWinTblProd* grid = ProdGrid(card.get());
    QAbstractItemModel* m = grid->Model();
    // The columns are found by header caption; -1 stays when a header is missing, and the ASSERTs
    // stop the test.
    int rest = -1, paid = -1;
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString capt = m->headerData(c, Qt::Horizontal).toString();
        if (capt == QStringLiteral("Остаток")) rest = c;
        if (capt == QStringLiteral("Оплачено")) paid = c;
    }
    ASSERT_GE(rest, 0);
    ASSERT_GE(paid, 0);
    QStringList rests, paids;
    for (int r = 0; r < m->rowCount(); ++r) {
        rests << m->index(r, rest).data().toString();
        paids << m->index(r, paid).data().toString();
    }
    EXPECT_EQ(rests, (QStringList{"0,00", "60,00", "50,50"}));
    EXPECT_EQ(paids, (QStringList{"100,00", "40,00", "0,00"}));
    EXPECT_EQ(m->index(1, rest).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    // The remainder column must sit visually right after the paid column, whatever the model
    // order.
    EXPECT_EQ(grid->Grid()->horizontalHeader()->visualIndex(rest), grid->Grid()->horizontalHeader()->visualIndex(paid) + 1)
        << "beside what was paid";
    // The checks and amounts live in the grid: nothing may reread it.
    EXPECT_TRUE(grid->RowsLocked());
    EXPECT_FALSE(grid->SearchEdit()->isVisible());
    EXPECT_FALSE(grid->Grid()->horizontalHeader()->sectionsClickable());
    EXPECT_EQ(grid->Totals().State, TWinTbl::TTotals::tsNone);
}

}  // namespace

namespace {

using ProductLines = SalesTest;

// A line added to a deal that another user has just deleted: the message
// says the deal is gone, not that a value the deal would have given is empty.
TEST_F(ProductLines, ALineOfADealDeletedMeanwhileSaysTheDealIsGone)
{
    // The deal has no lines. One new line record per product takes its defaults from the deal link
    // while the deal exists. The deal is then deleted and committed, and every post must blame the
    // missing deal.
    MakeDeal({});
    TObj* lines = ObjList->GetObjByTable(QStringLiteral("DEALPROD"));
    TObjLink* link = ObjList->GetObjByTable(QStringLiteral("DEAL"))->ChildList->GetByName(QStringLiteral("DealProd"));
    std::vector<std::unique_ptr<TAtr>> added;
    QList<int> products;
    {
        auto q = NewIBSQL();
        q->SQL = QStringList{QStringLiteral("select PRODUCT_ID from PRODUCT order by 1")};
        // The closer closes the query when the block ends.
        TIBSQLCloser closer{*q};
        for (q->ExecQuery(); !q->Eof(); q->Next()) products << q->Fields(0).AsInteger();
    }
    for (int i = 0; i < products.size(); ++i) {
        auto line = std::make_unique<TAtr>();
        line->Obj = lines;
        // Defaults are taken before the delete, so each record carries DealId.
        line->SetDefaultValues(link, DealId);
        added.push_back(std::move(line));
    }
    S.Exec(QStringLiteral("delete from DEAL where DEAL_ID = %1").arg(DealId));
    CommitRetaining();
    // Every product: a price in roubles is computed, one in another currency
    // comes out empty without the deal's date; either way the deal is the cause.
    for (int i = 0; i < products.size(); ++i) {
        SCOPED_TRACE(products[i]);
        TErrorText shown;
        try {
            added[i]->GetByFldName(QStringLiteral("PRODUCT_ID"))->SetValue(products[i]);
            added[i]->GetByFldName(QStringLiteral("DEALPROD_CNT"))->SetValue(2);
            added[i]->Post();
        } catch (...) {
            shown = ErrorText(std::current_exception());
        }
        // Each failed post is rolled back before the next product is tried.
        RollbackRetaining();
        EXPECT_TRUE(shown.Message.startsWith(QStringLiteral("Запись объекта \"Сделка\" (поле \"Сделка\"), к которой "
                                                            "относится запись объекта \"Продукт сделки\", больше не "
                                                            "существует")))
            << shown.Message.toStdString();
    }
    // No line of the deleted deal reached the database.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from DEALPROD where DEAL_ID = %1").arg(DealId)).ToInt(), 0);
}

}  // namespace
