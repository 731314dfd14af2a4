/*
 * A detail-set attribute area whose record is a TAtrDetBook.
 */
#include "WinAtrDetBook.h"

#include "records/AtrDetBook.h"

void TWinAtrDetBook::CreateAtr()
{
    Atr = std::make_unique<TAtrDetBook>();
}
