// The configurator's link lists. TWinTblDepChildObj lists the links in
// which an object is the parent: it follows the focused link, refuses to
// delete a system link outside developer mode and deletes a link with its
// referencing field. TWinTblDepParentObj lists the links in which an object
// is the child (its parent id is the object's id).
#pragma once

#include "WinTblObj.h"

class TWinTblDepChildObj : public TWinTbl {
public:
    using TWinTbl::TWinTbl;

    TObjLink* CurrentObjLink = nullptr;  // the link of the focused row

    void DeleteRecord() override;
    void DoChange() override;
    bool ConfirmDelete() override;
    std::unique_ptr<TWinCard> CreateCard(bool ANew) override;
};

class TWinTblDepParentObj : public TWinTbl {
public:
    using TWinTbl::TWinTbl;

    // The parent filter compares the object of the link's child field.
    void SetupFilters() override;
};
