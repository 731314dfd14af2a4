// A column of a statement's current row, converted when read.
#pragma once

#include "SysUtils.h"
#include "Variant.h"

#include <QString>

class TIBSQL;

// A column of the current row.
class TIBField {
public:
    bool IsNull() const;
    int AsInteger() const;  // Null reads as 0
    QString AsString() const;  // Null reads as ""
    Currency AsCurrency() const;  // Null reads as 0
    double AsDouble() const;
    TDateTime AsDate() const;
    Variant AsVariant() const;
    QString Name() const;  // alias of the column as described by the server

private:
    friend class TIBSQL;
    const TIBSQL* FSql = nullptr;
    int FIndex = 0;
};
