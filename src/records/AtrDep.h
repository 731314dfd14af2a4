// The record of a link (a row of DEP): a new link gets its referencing field
// (unless the field record that made the link has it already), its foreign
// key, and joins the catalogue in memory.
#pragma once

#include "Atr.h"

class TAtrDep : public TAtr {
public:
    // Set by a field record that creates the link of its new link field.
    bool SkipCreateFld = false;
    // That field, built in memory but not yet in any field list.
    TFld* ChildFld = nullptr;

    void AfterLoad(const Variant& ARecId) override;
    void Post() override;
    void SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId) override;

protected:
    // The last step of posting a new link: it joins the lists of its parent
    // and child objects.
    virtual void AddLink(std::unique_ptr<TObjLink> ALink);

private:
    TAtrItem* Item(const char* AFldName) { return GetByFldName(QString::fromLatin1(AFldName)); }
    void CreateChildFld(TObj* AParent, TFKRule ARule);
};
