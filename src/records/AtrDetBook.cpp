#include "AtrDetBook.h"
