// A statement parameter as the program sets it.
#pragma once

#include "SysUtils.h"
#include "Variant.h"

#include <QString>

class TIBSQL;

// A parameter of a statement: every occurrence of one name is set at once.
class TIBParam {
public:
    void SetAsString(const QString& AValue);
    void SetAsInteger(int AValue);
    void SetAsDate(TDateTime AValue);
    void SetAsDouble(double AValue);
    void SetAsCurrency(Currency AValue);
    void SetAsVariant(const Variant& AValue);
    void Clear();  // NULL
    const Variant& Value() const { return FValue; }
    const QString& Name() const { return FName; }

private:
    friend class TIBSQL;
    QString FName;
    Variant FValue;
};
