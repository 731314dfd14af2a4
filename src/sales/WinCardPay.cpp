#include "WinCardPay.h"

#include "WinDetBookPay.h"
#include "core/SysUtils.h"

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

void TDealProdSumList::Distribute(Currency AS)
{
    const Currency t = Total();
    if (t.Raw == 0)
        throw Exception(QStringLiteral(
            "Отмеченные продукты в сумме ничего не должны: платёж не на что распределить. Отметьте неоплаченные продукты"));
    Currency rest = AS;
    for (const auto& item : FItems) {
        // The proportion is taken in floating point before it is applied.
        const double share = item->DealProdPay.ToDouble() / t.ToDouble() * AS.ToDouble();
        item->DealProdPaid = Currency::FromDouble(RoundTo(share, 2));
        rest.Raw -= item->DealProdPaid.Raw;
    }
    if (!FItems.empty()) FItems.back()->DealProdPaid.Raw += rest.Raw;
}

void TWinCardPay::OkClick(QObject* Sender)
{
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
    if (sum == Variant(0)) {
        sumCtrl->SetFocus();
        throw Exception(QStringLiteral("Сумма платежа не может быть равна нулю"));
    }
    const Currency s = sum.ToCurrency();

    TWinTblProd* grid = DealProdGrid(WinDetBook.get());
    if (grid->GetFirstChecked().IsNull()) throw Exception(QStringLiteral("Не отмечен ни один продукт"));
    TFld* id = grid->ProdFld(QStringLiteral("DEALPROD_ID"));
    TFld* pay = grid->ProdFld(QStringLiteral("DEALPROD_PAY"));
    TFld* paid = grid->ProdFld(QStringLiteral("DEALPROD_PAID"));
    FSums.Clear();
    for (int i = 0; i < grid->Count(); ++i) {
        if (!grid->IsChecked(i)) continue;
        Variant lineId;
        grid->GetDataByIndexFld(i, id, lineId);
        FSums.Add(lineId.ToInt(), Currency::FromRaw(grid->AmountOf(i, pay).Raw - grid->AmountOf(i, paid).Raw));
    }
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
    if (WinAtr->Atr->NewForEvent) {
        std::vector<TDealProdRow> rows;
        for (int i = 0; i < FSums.Count(); ++i)
            rows.emplace_back(FSums.Items(i)->DealProdId, Variant(FSums.Items(i)->DealProdPaid));
        PostDealProdRows(this, QStringLiteral("PRODPAYM"), QStringLiteral("Paym-ProdPaym"), QStringLiteral("PRODPAYM_SUM"),
                         rows);
    }
    TWinCard::DoCommit();
}
