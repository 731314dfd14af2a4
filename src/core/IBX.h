// Thin access layer over the Firebird client library (fbclient, ISC API):
// one connection with a parameter list, transactions with retaining commit and
// rollback, and statements with named (":NAME") and numbered (":0") parameters.
//
// SQL types map to variants as follows:
//   SMALLINT, INTEGER                  -> Integer (scale 0); Currency (scale 1..4)
//   BIGINT / NUMERIC(18,s)             -> Integer when it fits 32 bits (scale 0),
//                                         Currency for scale 1..4, Double otherwise
//   FLOAT, DOUBLE PRECISION            -> Double
//   CHAR, VARCHAR, BLOB SUB_TYPE TEXT  -> String (UTF-8)
//   DATE                               -> Date (day number, no fraction)
//   TIMESTAMP, TIME                    -> Date (day number with time fraction)
//   BOOLEAN                            -> Boolean
//   NULL of any type                   -> Null
// Parameters are sent as the variant's own type and converted by the server
// to the column's type; unassigned and Null are sent as NULL.
#pragma once

#include "IBDatabase.h"
#include "IBError.h"
#include "IBField.h"
#include "IBParam.h"
#include "IBSQL.h"
#include "IBTransaction.h"
#include "SqlParser.h"
#include "SysUtils.h"
#include "Variant.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>
