/*
 * Gives the table attribute area a TAtrTbl record to edit through.
 */
#include "WinAtrTbl.h"

#include "records/AtrTbl.h"

void TWinAtrTbl::CreateAtr()
{
    Atr = std::make_unique<TAtrTbl>();
}
