// The record of a table view (a row of TBL): a new view gets the root of its
// column tree.
#pragma once

#include "Atr.h"

class TAtrTbl : public TAtr {
public:
    void Post() override;
};
