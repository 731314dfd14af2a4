// The record of an object (a row of OBJ): a new row gets its table, with key,
// key constraint and sequence, a default table view and a default card (so
// that its document opens at once), and the object joins the catalogue in
// memory.
#pragma once

#include "Atr.h"

// The default view and card made with a new object are named so; a default
// view or card added for the object later takes their place (they stay, no
// longer default).
inline constexpr const char* kMadeDefinitionName = "Auto";
// ATable: "TBL" or "CARD". Takes the default mark off the made definition of
// object AObjId once ANewId, another default definition, is inserted.
void StepAsideMadeDefault(const char* ATable, const Variant& AObjId, const Variant& ANewId);

class TAtrObj : public TAtr {
public:
    void SetInsertValues() override;
    void Post() override;
    void SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId) override;

protected:
    // The last step of posting a new object: it joins the catalogue.
    virtual void AddObj(std::unique_ptr<TObj> AObj);

private:
    // The default table view (its column tree holds the key) and the
    // default card (an empty form) of a new object.
    void CreateDefaults(TObj* AObj);
};
