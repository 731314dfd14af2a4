/*
 * Handles a new payment. OkClick checks the sum, then fills FSums with one entry per checked grid
 * line, each holding what that line still owes. TDealProdSumList::Distribute splits the sum over
 * those entries, and only then does the base OkClick run. DoCommit reads the same FSums and posts
 * one PRODPAYM row per non-zero share before the base commit, so it depends on the last OkClick
 * having run Distribute. An existing payment skips all of this and goes straight to TWinCard.
 */
#include "WinCardPay.h"

#include "WinDetBookPay.h"
#include "app/FuncWin.h"
#include "core/SysUtils.h"

#include <algorithm>

TDealProdSum* TDealProdSumList::Add(int ADealProdId, Currency ADealProdPay)
{
    auto item = std::make_unique<TDealProdSum>();
    item->DealProdId = ADealProdId;
    item->DealProdPay = ADealProdPay;
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

Currency TDealProdSumList::Total() const
{
    Currency t;
    for (const auto& item : FItems) t.Raw += item->DealProdPay.Raw;
    return t;
}

int TDealProdSumList::FirstNotOwing() const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i]->DealProdPay.Raw <= 0) return i;
    return -1;
}

void TDealProdSumList::Distribute(Currency AS)
{
    const int bad = FirstNotOwing();
    if (bad >= 0)
        throw Exception(Format(QStringLiteral("Отмеченный продукт (строка %d) ничего не должен: платёж на него не "
                                              "распределить. Снимите с него отметку"),
                               {bad + 1}));
    // The owing check above runs first. With no entries the total would be 0 and would be used as
    // a divisor below, so this return has to stay before the arithmetic.
    if (FItems.empty()) return;
    // Exact integer arithmetic: amounts times units may pass 64 bits.
    using Wide = __int128;
    const Wide total = Total().Raw;
    // An AS with whole kopecks is split in steps of 100 raw units, any other AS in steps of 1. For
    // example, AS.Raw 10000 gives unit 100 and 100 units, while AS.Raw 10001 gives unit 1 and
    // 10001 units.
    const int64_t unit = AS.Raw % 100 == 0 ? 100 : 1;
    const int64_t sign = AS.Raw < 0 ? -1 : 1;
    // The split works on the absolute value, and sign puts the sign of AS back into each share.
    const Wide units = static_cast<Wide>(AS.Raw) * sign / unit;
    std::vector<Wide> rest(FItems.size());
    Wide given = 0;
    for (size_t i = 0; i < FItems.size(); ++i) {
        // Worked example: entries owing Raw 10000 and 20000 (total 30000), with 100 units. Entry 0
        // gets 1000000/30000, which is 33 whole with rest 10000. Entry 1 gets 66 whole with rest
        // 20000. That gives 99, and the one unit left goes to entry 1, so the shares come to 3300
        // and 6700 raw.
        const Wide exact = static_cast<Wide>(FItems[i]->DealProdPay.Raw) * units;
        const Wide whole = exact / total;
        rest[i] = exact % total;
        given += whole;
        FItems[i]->DealProdPaid = Currency::FromRaw(static_cast<int64_t>(whole) * unit * sign);
    }
    std::vector<size_t> order(FItems.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices by descending remainder. Being stable, it keeps the earlier entry first when
    // remainders are equal, which is what hands ties to it.
    std::stable_sort(order.begin(), order.end(), [&](size_t A, size_t B) { return rest[A] > rest[B]; });
    // Fewer units are left over than there are entries.
    for (Wide k = 0; k < units - given; ++k) FItems[order[static_cast<size_t>(k)]]->DealProdPaid.Raw += unit * sign;
}

void TWinCardPay::OkClick(QObject* Sender)
{
    // Only a payment being created gets the split. Saving an existing one is the plain card save.
    if (!WinAtr->Atr->NewForEvent) {
        TWinCard::OkClick(Sender);
        return;
    }
    TWinCtrl* sumCtrl = WinAtr->GetWinCtrlByFldName(QStringLiteral("DEALPAYM_SUM"));
    if (!sumCtrl) throw Exception(QStringLiteral("На карточке нет поля для внесения суммы платежа"));
    const Variant sum = sumCtrl->Value();
    if (sum.IsEmptyOrNull()) {
        sumCtrl->SetFocus();
        throw Exception(QStringLiteral("Не указана сумма платежа"));
    }
    // Runs after the emptiness check, so this branch sees only a real value that compares equal to
    // 0.
    if (sum == Variant(0)) {
        sumCtrl->SetFocus();
        throw Exception(QStringLiteral("Сумма платежа не может быть равна нулю"));
    }
    const Currency s = sum.ToCurrency();

    TWinTblProd* grid = DealProdGrid(WinDetBook.get());
    // The loop below skips unchecked lines, so with none checked FSums would stay empty.
    if (grid->GetFirstChecked().IsNull()) throw Exception(QStringLiteral("Не отмечен ни один продукт"));
    TFld* id = grid->ProdFld(QStringLiteral("DEALPROD_ID"));
    TFld* pay = grid->ProdFld(QStringLiteral("DEALPROD_PAY"));
    TFld* paid = grid->ProdFld(QStringLiteral("DEALPROD_PAID"));
    // Cleared on every OK, so a second OK after a declined overpayment or a raised error starts
    // from the grid again.
    FSums.Clear();
    for (int i = 0; i < grid->Count(); ++i) {
        if (!grid->IsChecked(i)) continue;
        Variant lineId;
        grid->GetDataByIndexFld(i, id, lineId);
        const Currency toPay = grid->AmountOf(i, pay);
        const Currency wasPaid = grid->AmountOf(i, paid);
        const Currency owed = Currency::FromRaw(toPay.Raw - wasPaid.Raw);
        // A line that owes nothing or less would take a share of the wrong
        // sign and push the others past what they owe.
        if (owed.Raw <= 0)
            throw Exception(Format(QStringLiteral("Продукт \"%s\" (строка %d) уже оплачен: к оплате %.2f, оплачено %.2f. "
                                                  "Снимите с него отметку"),
                                   {grid->LineCaption(i), i + 1, Variant(toPay), Variant(wasPaid)}));
        // Entries follow the grid's row order, and that order decides ties in Distribute.
        FSums.Add(lineId.ToInt(), owed);
    }
    const Currency owedTotal = FSums.Total();
    // An overpayment needs a Yes. Any other answer leaves the card open with focus on the sum and
    // Distribute not run. A sum below what is owed passes without asking.
    if (owedTotal < s &&
        MessageDlgAtControl(Format(QStringLiteral("Сумма платежа %.2f больше, чем отмеченные продукты должны вместе "
                                                  "(%.2f): переплата %.2f. Записать платёж с переплатой?"),
                                   {Variant(s), Variant(owedTotal), Variant(Currency::FromRaw(s.Raw - owedTotal.Raw))}),
                            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, sumCtrl->Edit()) != QMessageBox::Yes) {
        sumCtrl->SetFocus();
        return;
    }
    // Has to run before the base OkClick, because DoCommit posts the shares that Distribute writes
    // into FSums.
    FSums.Distribute(s);
    TWinCard::OkClick(Sender);
}

void TWinCardPay::CreateWinDetBook()
{
    WinDetBook = std::make_unique<TWinDetBookPay>(Form, DetPanel);
    WinDetBook->Init(Card->Obj, UserId);
}

void TWinCardPay::DoCommit()
{
    // Only a new payment writes distribution rows, taken from the split of the last OK.
    if (WinAtr->Atr->NewForEvent) {
        std::vector<TDealProdRow> rows;
        for (int i = 0; i < FSums.Count(); ++i)
            // A share that comes to 0 writes no row.
            if (FSums.Items(i)->DealProdPaid.Raw != 0)
                rows.emplace_back(FSums.Items(i)->DealProdId, Variant(FSums.Items(i)->DealProdPaid));
        // Posted before the base DoCommit so that its commit covers the payment and these rows
        // together.
        PostDealProdRows(this, QStringLiteral("PRODPAYM"), QStringLiteral("Paym-ProdPaym"), QStringLiteral("PRODPAYM_SUM"),
                         rows);
    }
    TWinCard::DoCommit();
}
