/*
 * Converts between Firebird's storage formats and the program's values: day numbers and time units
 * to TDateTime and back, scaled integers to Currency or double, and text by character set. It also
 * reads and writes blobs in segments and splits the name=value entries of parameter lists.
 */
#include "IBInternal.h"

#include <cmath>
#include <limits>

namespace IBXDetail {

// Shifts the Firebird day number by kDateOffset; the result is the whole-day part of a TDateTime.
TDateTime DateFromIsc(ISC_DATE ADate) { return static_cast<double>(ADate - kDateOffset); }

TDateTime TimeFromIsc(ISC_TIME ATime) { return static_cast<double>(ATime) / kTimeUnitsPerDay; }

TDateTime TimestampFromIsc(const ISC_TIMESTAMP& ATs)
{
    const double Day = DateFromIsc(ATs.timestamp_date);
    const double Frac = TimeFromIsc(ATs.timestamp_time);
    // Before day 0 the time of day is subtracted, because the fraction of a negative TDateTime
    // counts away from zero: day -1 with a quarter-day time gives -1.25.
    return Day < 0 ? Day - Frac : Day + Frac;
}

void DateTimeToIsc(TDateTime AValue, ISC_DATE& ADate, ISC_TIME& ATime)
{
    // NaN, infinity and values beyond three million days in either direction are refused.
    if (!std::isfinite(AValue) || std::fabs(AValue) > 3.0e6)
        RaiseError(QStringLiteral("Date value %1 is out of range").arg(AValue));
    double Day = std::trunc(AValue);
    // The fraction becomes a positive count of milliseconds whatever the sign, matching
    // TimestampFromIsc: -1.25 gives day -1 and a quarter day.
    long long Ms = std::llround(std::fabs(AValue - Day) * static_cast<double>(kMsPerDay));
    // Rounding can reach a full day, as it does for 0.9999999999; the day count is then raised by
    // one and the time set to 0.
    if (Ms >= kMsPerDay) {
        Ms -= kMsPerDay;
        Day += 1;
    }
    ADate = static_cast<ISC_DATE>(static_cast<long long>(Day) + kDateOffset);
    // Each millisecond is ten time units.
    ATime = static_cast<ISC_TIME>(Ms * 10);
}

// Meant for non-negative exponents; zero or a negative exponent gives 1.
int64_t Pow10(int AExp)
{
    int64_t R = 1;
    for (int I = 0; I < AExp; ++I)
        R *= 10;
    return R;
}

Variant ScaledToVariant(int64_t AValue, int AScale)
{
    if (AScale == 0)
        return Variant::FromInt64(AValue);
    // Scales -1 to -4 fit Currency, which holds four decimals: scale -2 with 12345 (123.45) gives
    // the raw value 12345 * 100. Values whose product would overflow int64 fall through to double.
    if (AScale < 0 && AScale >= -4) {
        const int64_t Mult = Pow10(4 + AScale);
        const int64_t Limit = std::numeric_limits<int64_t>::max() / Mult;
        if (AValue <= Limit && AValue >= -Limit)
            return Variant(Currency::FromRaw(AValue * Mult));
    }
    // Other negative scales divide and positive scales multiply, giving a double.
    if (AScale < 0)
        return Variant(static_cast<double>(AValue) / std::pow(10.0, -AScale));
    return Variant(static_cast<double>(AValue) * std::pow(10.0, AScale));
}

QString DecodeText(const char* AData, int ALength, short ACharset)
{
    // OCTETS maps each byte to one character; every other character set is taken as UTF-8.
    if (ACharset == kCharsetOctets)
        return QString::fromLatin1(AData, ALength);
    return QString::fromUtf8(AData, ALength);
}

QByteArray EncodeText(const QString& AText, short ACharset)
{
    if (ACharset == kCharsetOctets)
        return AText.toLatin1();
    return AText.toUtf8();
}

QString DecodeFixedText(const char* AData, int ALength, short ACharset)
{
    // CHAR values are padded with spaces to sqllen bytes. With several bytes per character, the
    // padding beyond the declared length is cut: CHAR(2) in UTF8 has 8 bytes, so "ab" plus six
    // spaces is cut back to "ab".
    QString S = DecodeText(AData, ALength, ACharset);
    int BytesPerChar = 1;
    if (ACharset == kCharsetUtf8)
        BytesPerChar = 4;
    else if (ACharset == 3)  // UNICODE_FSS
        BytesPerChar = 3;
    if (BytesPerChar == 1)
        return S;
    const int Chars = ALength / BytesPerChar;
    int Pos = 0;
    int Count = 0;
    while (Pos < S.size() && Count < Chars) {
        // A surrogate pair counts as one character.
        Pos += (S.at(Pos).isHighSurrogate() && Pos + 1 < S.size()) ? 2 : 1;
        ++Count;
    }
    S.truncate(Pos);
    return S;
}

QByteArray ReadBlob(isc_db_handle* ADb, isc_tr_handle* ATr, ISC_QUAD AId)
{
    ISC_STATUS_ARRAY St;
    isc_blob_handle Blob = 0;
    isc_open_blob2(St, ADb, ATr, &Blob, &AId, 0, nullptr);
    Check(St);
    QByteArray Data;
    char Buf[32768];
    for (;;) {
        unsigned short Got = 0;
        const ISC_STATUS Rc = isc_get_segment(St, &Blob, &Got, sizeof Buf, Buf);
        // isc_segment means the buffer filled before the segment ended; the rest of it comes with
        // the next call.
        if (Rc == 0 || St[1] == isc_segment) {
            Data.append(Buf, Got);
            continue;
        }
        if (St[1] == isc_segstr_eof)
            break;
        // A separate status vector keeps St holding the read error that is raised below.
        ISC_STATUS_ARRAY St2;
        isc_close_blob(St2, &Blob);
        RaiseStatus(St);
    }
    isc_close_blob(St, &Blob);
    Check(St);
    return Data;
}

ISC_QUAD WriteBlob(isc_db_handle* ADb, isc_tr_handle* ATr, const QByteArray& AData)
{
    ISC_STATUS_ARRAY St;
    isc_blob_handle Blob = 0;
    ISC_QUAD Id{};
    isc_create_blob2(St, ADb, ATr, &Blob, &Id, 0, nullptr);
    Check(St);
    constexpr qsizetype kSegment = 32768;
    for (qsizetype Pos = 0; Pos < AData.size(); Pos += kSegment) {
        // Segments of at most 32768 bytes fit the unsigned short length; empty data makes an empty
        // blob.
        const auto Len = static_cast<unsigned short>(std::min(kSegment, AData.size() - Pos));
        isc_put_segment(St, &Blob, Len, AData.constData() + Pos);
        if (Failed(St)) {
            ISC_STATUS_ARRAY St2;
            // Cancelling discards the partly written blob, and St2 leaves St intact for the raise.
            isc_cancel_blob(St2, &Blob);
            RaiseStatus(St);
        }
    }
    isc_close_blob(St, &Blob);
    Check(St);
    return Id;
}

void SplitParam(const QString& AEntry, const QString& APrefix, QString& AName, QString& AValue, bool& AHasValue)
{
    const qsizetype Eq = AEntry.indexOf(QLatin1Char('='));
    AHasValue = Eq >= 0;
    // The name is trimmed and lower-cased before the prefix is cut, so "ISC_DPB_User_Name = x"
    // gives "user_name"; the value keeps its spaces, here " x".
    AName = (Eq >= 0 ? AEntry.left(Eq) : AEntry).trimmed().toLower();
    AValue = Eq >= 0 ? AEntry.mid(Eq + 1) : QString();
    if (AName.startsWith(APrefix))
        AName = AName.mid(APrefix.size());
}

}  // namespace IBXDetail
