// The configurator's field list of an object: follows the focused field,
// refuses to delete a system field outside developer mode, and deletes a
// field with its column (and a link field with its link) in the database
// and in the catalogue.
#pragma once

#include "WinTblObj.h"

class TWinTblFld : public TWinTbl {
public:
    using TWinTbl::TWinTbl;

    TFld* CurrentFld = nullptr;  // the field of the focused row

    void DeleteRecord() override;
    void DoChange() override;
    bool ConfirmDelete() override;
    std::unique_ptr<TWinCard> CreateCard(bool ANew) override;
};
