/*
 * Reads one column of a statement's current row from its XSQLVAR and turns the raw bytes into a
 * Variant or a plain value. AsVariant converts every supported SQL type. The typed readers go
 * through it and map Null to a zero or empty value, except that AsInteger reads unscaled integers
 * directly.
 */
#include "IBField.h"

#include "IBInternal.h"

#include <cstring>

using namespace IBXDetail;

QString TIBField::Name() const { return FSql->d->FieldNames[FIndex]; }

bool TIBField::IsNull() const { return VarIsNull(FSql->d->CurrentVar(FIndex)); }

Variant TIBField::AsVariant() const
{
    const TIBSQL::Impl& S = *FSql->d;
    const XSQLVAR& V = S.CurrentVar(FIndex);
    if (VarIsNull(V))
        return Variant::Null();
    const char* Data = V.sqldata;
    // The low bit of sqltype only marks a nullable column, so it is masked off before the type is
    // chosen.
    switch (V.sqltype & ~1) {
    case SQL_SHORT: {
        int16_t X;
        std::memcpy(&X, Data, sizeof X);
        // A non-zero scale means a NUMERIC or DECIMAL stored as an integer; ScaledToVariant
        // applies it.
        return V.sqlscale == 0 ? Variant(static_cast<int>(X)) : ScaledToVariant(X, V.sqlscale);
    }
    case SQL_LONG: {
        int32_t X;
        std::memcpy(&X, Data, sizeof X);
        return V.sqlscale == 0 ? Variant(static_cast<int>(X)) : ScaledToVariant(X, V.sqlscale);
    }
    case SQL_INT64: {
        int64_t X;
        std::memcpy(&X, Data, sizeof X);
        // INT64 always goes through ScaledToVariant, which gives a 64-bit integer for scale 0.
        return ScaledToVariant(X, V.sqlscale);
    }
    case SQL_FLOAT: {
        float X;
        std::memcpy(&X, Data, sizeof X);
        return Variant(static_cast<double>(X));
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double X;
        std::memcpy(&X, Data, sizeof X);
        return Variant(X);
    }
    case SQL_TEXT:
        // The low byte of sqlsubtype is the column's character set id.
        return Variant(DecodeFixedText(Data, V.sqllen, static_cast<short>(V.sqlsubtype & 0xFF)));
    case SQL_VARYING: {
        uint16_t Len;
        // A VARYING value starts with a two-byte length, followed by that many bytes.
        std::memcpy(&Len, Data, sizeof Len);
        return Variant(DecodeText(Data + 2, Len, static_cast<short>(V.sqlsubtype & 0xFF)));
    }
    case SQL_TYPE_DATE: {
        ISC_DATE X;
        std::memcpy(&X, Data, sizeof X);
        return Variant::FromDate(DateFromIsc(X));
    }
    case SQL_TYPE_TIME: {
        ISC_TIME X;
        std::memcpy(&X, Data, sizeof X);
        return Variant::FromDate(TimeFromIsc(X));
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP X;
        std::memcpy(&X, Data, sizeof X);
        return Variant::FromDate(TimestampFromIsc(X));
    }
    case SQL_BOOLEAN:
        return Variant(*reinterpret_cast<const FB_BOOLEAN*>(Data) != FB_FALSE);
    case SQL_BLOB: {
        ISC_QUAD Id;
        std::memcpy(&Id, Data, sizeof Id);
        // The blob is read in full from the statement's transaction each time the value is asked
        // for.
        const QByteArray Bytes = ReadBlob(S.DbHandle(), S.TrHandle(), Id);
        // Text blobs are UTF-8; other sub-types come back byte for byte.
        return Variant(V.sqlsubtype == 1 ? QString::fromUtf8(Bytes) : QString::fromLatin1(Bytes));
    }
    default:
        // Any type not listed raises, naming the field and the masked type number.
        RaiseError(QStringLiteral("Field \"%1\": SQL type %2 is not supported").arg(Name()).arg(V.sqltype & ~1));
    }
}

int TIBField::AsInteger() const
{
    const XSQLVAR& V = FSql->d->CurrentVar(FIndex);
    if (VarIsNull(V))
        return 0;
    // Unscaled LONG and SHORT values are read straight from the buffer without building a Variant;
    // anything else, a scaled number or a string among them, is converted through AsVariant.
    if (V.sqlscale == 0) {
        if ((V.sqltype & ~1) == SQL_LONG) {
            int32_t X;
            std::memcpy(&X, V.sqldata, sizeof X);
            return X;
        }
        if ((V.sqltype & ~1) == SQL_SHORT) {
            int16_t X;
            std::memcpy(&X, V.sqldata, sizeof X);
            return X;
        }
    }
    return AsVariant().ToInt();
}

QString TIBField::AsString() const
{
    const Variant Value = AsVariant();
    return Value.IsNull() ? QString() : Value.ToString();
}

Currency TIBField::AsCurrency() const
{
    const Variant Value = AsVariant();
    return Value.IsNull() ? Currency() : Value.ToCurrency();
}

double TIBField::AsDouble() const
{
    const Variant Value = AsVariant();
    return Value.IsNull() ? 0.0 : Value.ToDouble();
}

TDateTime TIBField::AsDate() const
{
    const Variant Value = AsVariant();
    // Null reads as day 0.
    return Value.IsNull() ? 0.0 : Value.ToDate();
}
