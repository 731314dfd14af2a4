// The record of a detail set (a row of DETBOOK): an ordinary record.
#pragma once

#include "Atr.h"

class TAtrDetBook : public TAtr {};
