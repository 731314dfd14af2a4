#include "WinAtrObj.h"

#include "records/AtrObj.h"

void TWinAtrObj::CreateAtr()
{
    Atr = std::make_unique<TAtrObj>();
}
