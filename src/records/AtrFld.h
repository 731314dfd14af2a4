// The record of a field (a row of FLD): a new field gets its column (and, for
// a summing field, the triggers that keep it up to date), a new stored link
// field its link, and the field joins the catalogue in memory. While the card
// is edited, choosing a type, a referenced object, a summed link or field, or
// a formula adjusts the attributes that depend on them.
#pragma once

#include "Atr.h"

class TAtrFld : public TAtr {
public:
    // Set by a link record that makes its own field: no second link.
    bool SkipCreateDep = false;

    void SetInsertValues() override;
    void AtrItemChange(TAtrItem* AAtrItem) override;
    void AfterLoad(const Variant& ARecId) override;
    void CheckInsert() override;
    void DoAfterCommit() override;
    void SetRecId(const Variant& Value) override;
    void Post() override;
    void SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId) override;

protected:
    // The last step of posting a new field: it joins its object's field list,
    // which takes it over from AFld. On failure AFld still holds it, so that
    // what was made for it is taken back before it is freed.
    virtual void AddFld(std::unique_ptr<TFld>& AFld);

private:
    TAtrItem* Item(const char* AFldName) { return GetByFldName(QString::fromLatin1(AFldName)); }
    TFldType FldType();
    std::unique_ptr<TFld> NewFld();
    void CreateLinkOf(TFld* AFld);
    void SaveFormula(TFld* AFld);
    void WriteFormula(const TFormula* AFormula);
    void ClearFormula();

    // A new summing field was posted: its totals are counted after the commit.
    bool FCountAfterCommit = false;
};
