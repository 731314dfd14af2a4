/*
 * Provides the deal-product grid used by the payment and shipment cards. AmountOf, which reads an
 * empty value as 0, is used by the check logic, the fill logic and both remainder columns. For
 * shipments, MemCount stores each row's shipped quantity in CountList when the card opens, and
 * SetShip and the Остаток column then subtract those stored values row by row. ProdFld raises
 * instead of returning null.
 */
#include "WinTblProd.h"

#include "core/SysUtils.h"
#include "tables/WinTblModel.h"

#include <QTableView>

TWinTblProd::TWinTblProd(QWidget* AOwner, QWidget* AParent) : TWinTbl(AOwner, AParent) {}

TFld* TWinTblProd::ProdFld(const QString& AField) const
{
    TObj* obj = Tbl->GetObj();
    TFld* fld = obj->FldList->GetFldByFldName(AField);
    if (!fld)
        throw Exception(Format(QStringLiteral("У объекта \"%s\" нет поля \"%s\""), {obj->Capt, AField}));
    return fld;
}

void TWinTblProd::RequireColumn(TFld* AFld) const
{
    // A negative result column means the field is not shown in this view.
    if (ResultColOfFld(AFld) < 0)
        throw Exception(Format(QStringLiteral("Для таблицы объекта \"%s\" не включен столбец \"%s\""),
                               {Tbl->GetObj()->Capt, AFld->Capt}));
}

void TWinTblProd::FreezeToolBar()
{
    for (int i = 0; i < WinToolBar->Count(); ++i) {
        TWinToolBtn* btn = WinToolBar->Items(i);
        btn->SetEnabled(false);
        // AlwaysDisable is set as well as disabling and hiding each button.
        btn->AlwaysDisable = true;
        btn->SetVisible(false);
    }
}

Currency TWinTblProd::AmountOf(int AIndex, TFld* AFld) const
{
    Variant v;
    GetDataByIndexFld(AIndex, AFld, v);
    // Empty or Null becomes a default Currency, which SetPaym and the remainder columns treat as
    // 0.
    return v.IsEmptyOrNull() ? Currency{} : v.ToCurrency();
}

QString TWinTblProd::LineCaption(int AIndex) const
{
    // The row's caption is whatever its first column displays.
    return Model()->index(AIndex, 0).data(Qt::DisplayRole).toString();
}

// ---------------------------------------------------------------- payments

void TWinTblProd::AddPaymBtns()
{
    WinToolBar->AddBtn(btOther, QStringLiteral("Отметить неоплаченные"), [this](QObject* ASender) { SetPaym(ASender); });
    WinToolBar->AddBtn(btOther, QStringLiteral("Снять все отметки"), [this](QObject*) { ClearChecks(); });
}

void TWinTblProd::SetPaym(QObject*)
{
    TFld* pay = ProdFld(QStringLiteral("DEALPROD_PAY"));
    TFld* paid = ProdFld(QStringLiteral("DEALPROD_PAID"));
    // Example: to pay 100 with paid empty is 0 < 100, so the row is checked. Paid 100 or more
    // leaves it unchecked, and this includes overpaid rows.
    for (int i = 0; i < Count(); ++i) SetChecked(i, AmountOf(i, paid) < AmountOf(i, pay));
    Repaint();
}

void TWinTblProd::ClearChecks()
{
    for (int i = 0; i < Count(); ++i)
        if (IsChecked(i)) Model()->setData(Model()->index(i, 0), Qt::Unchecked, Qt::CheckStateRole);
}

void TWinTblProd::AddPaymRemainder()
{
    TFld* pay = ProdFld(QStringLiteral("DEALPROD_PAY"));
    TFld* paid = ProdFld(QStringLiteral("DEALPROD_PAID"));
    // Computed per row from the current amounts. Example: to pay 100 and paid 30 shows 70, an
    // overpaid line shows a negative value, and both empty shows 0.
    AddCalcColumn(QStringLiteral("Остаток"), ftNum182,
                  [this, pay, paid](int ARow) { return Variant(Currency::FromRaw(AmountOf(ARow, pay).Raw - AmountOf(ARow, paid).Raw)); }, paid);
}

// --------------------------------------------------------------- shipments

void TWinTblProd::AddShipRemainder()
{
    TFld* ship = ProdFld(QStringLiteral("DEALPROD_SHIP"));
    AddCalcColumn(QStringLiteral("Остаток"), ship->FldType, [this, ship](int ARow) {
        // Rows beyond what MemCount remembered have no stored quantity and show Null.
        if (ARow >= static_cast<int>(CountList.size())) return Variant::Null();
        // Example: to ship 10 and 4 remembered shipped shows 6.
        return Variant(Currency::FromRaw(AmountOf(ARow, ship).Raw - CountList[ARow].Raw));
    }, ship);
}

void TWinTblProd::AddShipBtns()
{
    WinToolBar->AddBtn(btOther, QStringLiteral("Установить остатки"), [this](QObject* ASender) { SetShip(ASender); });
    WinToolBar->AddBtn(btOther, QStringLiteral("Сбросить все в ноль"), [this](QObject*) { ResetShip(); });
}

void TWinTblProd::MemCount()
{
    TFld* shpd = ProdFld(QStringLiteral("DEALPROD_SHPD"));
    CountList.clear();
    // Indexed by row, so CountList[i] belongs to row i at the time MemCount ran.
    for (int i = 0; i < Count(); ++i) CountList.push_back(AmountOf(i, shpd));
}

void TWinTblProd::SetShip(QObject*)
{
    TFld* ship = ProdFld(QStringLiteral("DEALPROD_SHIP"));
    TFld* shpd = ProdFld(QStringLiteral("DEALPROD_SHPD"));
    // Bounded by both sizes, so rows MemCount did not see are left unchanged.
    for (int i = 0; i < Count() && i < static_cast<int>(CountList.size()); ++i) {
        Variant total;
        GetDataByIndexFld(i, ship, total);
        // Example: total 10 and 4 remembered gives a quantity of 6. A Null total stays Null rather
        // than becoming a negative value.
        SetDataByIndexFld(i, shpd, total.IsNull() ? Variant::Null() : total - Variant(CountList[i]));
    }
    Repaint();
}

void TWinTblProd::ResetShip()
{
    TFld* shpd = ProdFld(QStringLiteral("DEALPROD_SHPD"));
    // Every row is set to 0, and OkClick skips zero quantities.
    for (int i = 0; i < Count(); ++i) SetDataByIndexFld(i, shpd, Variant(0));
    Repaint();
}

void RegisterWinTblProd()
{
    RegisterWinTblClass(QStringLiteral("DealProd"), [](QWidget* AOwner, QWidget* AParent) {
        return std::make_unique<TWinTblProd>(AOwner, AParent);
    });
}
