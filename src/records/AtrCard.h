// The record of a card (a row of CARD): a new card gets a size and the root
// of its control tree.
#pragma once

#include "Atr.h"

class TAtrCard : public TAtr {
public:
    void Post() override;
    void SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId) override;
};
