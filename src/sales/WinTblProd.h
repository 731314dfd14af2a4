// The grid of a deal's product lines inside the payment and shipment cards:
// rows checked for a payment, quantities typed in place for a shipment.
// The deal card's own product tab is of this class too (chosen by the link
// name "DealProd"); it changes nothing there.
#pragma once

#include "tables/WinTbl.h"

#include <QString>
#include <vector>

class TWinTblProd : public TWinTbl {
public:
    TWinTblProd(QWidget* AOwner, QWidget* AParent);

    // Payments.
    // The toolbar buttons "Отметить неоплаченные" and "Снять все отметки".
    void AddPaymBtns();
    // Checks exactly the rows that are not fully paid (paid < to pay; an
    // empty amount counts as 0).
    void SetPaym(QObject* Sender);
    // Unchecks every checked row through the grid, as a click would.
    void ClearChecks();

    // Shipments.
    // The toolbar buttons "Установить остатки" and "Сбросить все в ноль".
    void AddShipBtns();
    // Remembers every fetched row's shipped quantity (empty as 0).
    void MemCount();
    // Sets every row's quantity to what it still has to ship.
    void SetShip(QObject* Sender);
    // Sets every row's quantity to 0.
    void ResetShip();

    // The field of the product-line object named AField; raises when the
    // catalogue has none.
    TFld* ProdFld(const QString& AField) const;
    // Raises the card's message when AFld is not a result column of the view.
    void RequireColumn(TFld* AFld) const;
    // Disables and hides every toolbar button for good (the standard Add,
    // Edit, Delete, Refresh and Close; their keys follow them).
    void FreezeToolBar();
    // The column "Остаток" beside the amounts: what each line still owes
    // (to pay − paid), or has still to ship (to ship − shipped when the card
    // opened, MemCount).
    void AddPaymRemainder();
    void AddShipRemainder();
    // An amount of row AIndex as Currency; empty counts as 0.
    Currency AmountOf(int AIndex, TFld* AFld) const;
    // What names row AIndex for the user: the text of its first column.
    QString LineCaption(int AIndex) const;

private:
    std::vector<Currency> CountList;  // shipped quantities when the card opened
};

// Registers the class for the link name "DealProd".
void RegisterWinTblProd();
