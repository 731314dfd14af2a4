/*
 * Holds the detail book of the payment card and the helpers it shares with the shipment card. The
 * lookups raise with a message instead of returning null. LoadDealProdLink makes DealProd the only
 * link, DealProdGrid digs the product grid out of the first tab, OpenDealProdGrid lists one deal's
 * lines, and PostDealProdRows inserts child rows without committing them.
 */
#include "WinDetBookPay.h"

#include "app/func.h"
#include "cards/WinCard.h"
#include "cards/WinDetTbl.h"
#include "core/SysUtils.h"
#include "records/Atr.h"

namespace {

TObj* ObjByTable(const QString& ATable)
{
    TObj* obj = ObjList->GetObjByTable(ATable);
    if (!obj) throw Exception(Format(QStringLiteral("В каталоге нет объекта с таблицей \"%s\""), {ATable}));
    return obj;
}

TObjLink* ChildLinkByName(TObj* AObj, const QString& AName)
{
    TObjLink* link = AObj->ChildList->GetByName(AName);
    if (!link)
        throw Exception(Format(QStringLiteral("У объекта \"%s\" нет подчинённой связи \"%s\""), {AObj->Capt, AName}));
    return link;
}

}  // namespace

void TWinDetBookPay::LoadDetBook(TObj*, int)
{
    LoadDealProdLink(DetBook.get());
}

void TWinDetBookPay::Init(TObj* AObj, int AUserId)
{
    // The base Init builds the tab from the link LoadDetBook set, and DealProdGrid can only find
    // the grid after that.
    TWinDetBook::Init(AObj, AUserId);
    TWinTblProd* grid = DealProdGrid(this);
    // The payment split, SetPaym and the remainder column all read these two columns, so their
    // absence is reported here rather than later.
    grid->RequireColumn(grid->ProdFld(QStringLiteral("DEALPROD_PAY")));
    grid->RequireColumn(grid->ProdFld(QStringLiteral("DEALPROD_PAID")));
    grid->SetCheckSupport(true);
    grid->FreezeToolBar();
    grid->LockRows();
    grid->AddPaymBtns();
    grid->AddPaymRemainder();
}

void LoadDealProdLink(TDetBook* ADetBook)
{
    TObjLink* link = ChildLinkByName(ObjByTable(QStringLiteral("DEAL")), QStringLiteral("DealProd"));
    // Cleared first so that DealProd ends up as the only link.
    ADetBook->Clear();
    ADetBook->Add(link);
}

TWinTblProd* DealProdGrid(const TWinDetBook* AWinDetBook)
{
    // The first tab has to be a TWinDetTbl whose table is a TWinTblProd. If either cast fails, or
    // the book has no tabs, the code raises.
    auto* tab = AWinDetBook && AWinDetBook->Count() > 0 ? dynamic_cast<TWinDetTbl*>(AWinDetBook->Items(0)) : nullptr;
    auto* grid = tab ? dynamic_cast<TWinTblProd*>(tab->WinTbl.get()) : nullptr;
    if (!grid) {
        // The message names the book's first link when there is one, and otherwise the name
        // DealProd.
        TObjLink* link = AWinDetBook && AWinDetBook->DetBook->Count() > 0 ? AWinDetBook->DetBook->Items(0) : nullptr;
        throw Exception(Format(QStringLiteral("Нет таблицы продуктов сделки для пользователя (связь \"%s\")"),
                               {link ? link->Name : QStringLiteral("DealProd")}));
    }
    return grid;
}

TWinTblProd* OpenDealProdGrid(TWinCard* ACard, const Variant& ADealId)
{
    // The parent id is set before Open so that the grid lists only this deal's lines.
    ACard->WinDetBook->SetParentId(ADealId.ToInt());
    ACard->WinDetBook->Open();
    TWinTblProd* grid = DealProdGrid(ACard->WinDetBook.get());
    // Going to the end fetches every row, so Count covers all of the deal's lines.
    grid->GotoEnd();
    return grid;
}

void PostDealProdRows(TWinCard* ACard, const QString& ATable, const QString& ALinkName, const QString& AValueField,
                      const std::vector<TDealProdRow>& ARows)
{
    TObj* obj = ObjByTable(ATable);
    TObjLink* link = ChildLinkByName(ACard->Card->Obj, ALinkName);
    // One TAtr is reused for all rows. New and the default values are reset on each pass so no
    // value from the previous row survives.
    TAtr atr;
    atr.Obj = obj;
    for (const auto& [dealProdId, value] : ARows) {
        atr.New = true;
        atr.SetDefaultValues(link, ACard->RecId());
        // Runs after SetDefaultValues, so whatever key the defaults brought is cleared to Null for
        // each row.
        atr.GetByFld(obj->FldList->GetPKFld())->SetValue(Variant::Null());
        atr.GetByFldName(QStringLiteral("DEALPROD_ID"))->SetValue(dealProdId);
        atr.GetByFldName(AValueField)->SetValue(value);
        atr.Post();
    }
}
