/*
 * Handles a new shipment. OkClick collects every grid line that has a non-zero, non-empty
 * DEALPROD_SHPD into FRows as a pair of line id and quantity. DoCommit posts those pairs as
 * PRODSHIP rows with PRODSHIP_CNT before the base commit. FocusFirst starts a new shipment in the
 * first quantity cell. An existing shipment uses the plain card behaviour throughout.
 */
#include "WinCardShip.h"

#include "WinDetBookShip.h"

void TWinCardShip::OkClick(QObject* Sender)
{
    if (!WinAtr->Atr->NewForEvent) {
        TWinCard::OkClick(Sender);
        return;
    }
    TWinTblProd* grid = DealProdGrid(WinDetBook.get());
    if (grid->Count() == 0) throw Exception(QStringLiteral("Нет продуктов для отгрузки"));
    TFld* id = grid->ProdFld(QStringLiteral("DEALPROD_ID"));
    TFld* shpd = grid->ProdFld(QStringLiteral("DEALPROD_SHPD"));
    // Rebuilt on every OK, so rows from an earlier attempt never carry over.
    FRows.clear();
    for (int i = 0; i < grid->Count(); ++i) {
        Variant count;
        grid->GetDataByIndexFld(i, shpd, count);
        // Lines left empty or at 0 write no row.
        if (count.IsEmptyOrNull() || count == Variant(0)) continue;
        Variant lineId;
        grid->GetDataByIndexFld(i, id, lineId);
        FRows.emplace_back(lineId.ToInt(), count);
    }
    if (FRows.empty()) throw Exception(QStringLiteral("Укажите количество для отгрузки"));
    TWinCard::OkClick(Sender);
}

void TWinCardShip::CreateWinDetBook()
{
    WinDetBook = std::make_unique<TWinDetBookShip>(Form, DetPanel);
    WinDetBook->Init(Card->Obj, UserId);
}

void TWinCardShip::FocusFirst()
{
    if (WinAtr->Atr->NewForEvent && WinDetBook) {
        TWinTblProd* grid = DealProdGrid(WinDetBook.get());
        // When the first quantity cell can't take the focus, the card falls back to its usual
        // first control.
        if (grid->FocusCell(0, grid->ProdFld(QStringLiteral("DEALPROD_SHPD")))) return;
    }
    TWinCard::FocusFirst();
}

void TWinCardShip::DoCommit()
{
    // Rows are posted before the base commit so that one commit covers them and the shipment.
    if (WinAtr->Atr->NewForEvent)
        PostDealProdRows(this, QStringLiteral("PRODSHIP"), QStringLiteral("Ship-ProdShip"), QStringLiteral("PRODSHIP_CNT"),
                         FRows);
    TWinCard::DoCommit();
}
