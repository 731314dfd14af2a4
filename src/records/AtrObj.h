// The record of an object (a row of OBJ): a new row gets its table, with key,
// key constraint and sequence, and the object joins the catalogue in memory.
#pragma once

#include "Atr.h"

class TAtrObj : public TAtr {
public:
    void SetInsertValues() override;
    void Post() override;
    void SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId) override;

protected:
    // The last step of posting a new object: it joins the catalogue.
    virtual void AddObj(std::unique_ptr<TObj> AObj);
};
