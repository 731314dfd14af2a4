#include "IBX.h"

#include "PackedRow.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// SQL dialect passed to every prepare, describe, execute and fetch call in this file.
constexpr unsigned short kDialect = 3;
// Character set ids as they appear in the low byte of a text column's sqlsubtype; DecodeText reads
// OCTETS as Latin-1 bytes and every other id as UTF-8.
constexpr short kCharsetOctets = 1;
constexpr short kCharsetUtf8 = 4;
// Upper bound on the UTF-8 bytes of one text parameter sent as VARYING; FillInput raises for
// longer text instead of sending it.
constexpr int kMaxVaryingBytes = 32765;
// ISC_DATE counts days from 1858-11-17; TDateTime counts from 1899-12-30.
constexpr ISC_DATE kDateOffset = 15018;
constexpr double kTimeUnitsPerDay = 864000000.0;  // ISC_TIME: 1/10000 s
// Used by DateTimeToIsc to round the time of day to whole milliseconds; one millisecond is ten
// ISC_TIME units.
constexpr long long kMsPerDay = 86400000;

}  // namespace

// The connection to the server is gone (the server stopped, the network
// failed): nothing more can be done through it.
bool LostConnection(long AGdsCode)
{
    // Looks only at the one code passed in; RaiseStatus passes the first GDS code of the vector,
    // so a lost connection reported further down the vector is not recognised here.
    switch (AGdsCode) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_att_shutdown:
    case isc_shutdown:
        return true;
    default:
        return false;
    }
}

// RaiseStatus puts this text first among the message lines whenever LostConnection accepts the
// error's code, ahead of the server's own texts.
QString LostConnectionText()
{
    return QStringLiteral("Связь с сервером базы данных потеряна. Несохранённые изменения не записаны. "
                          "Когда сервер снова будет доступен, выполните «Авторизация».");
}

// Tests only IBErrorCode, unlike HasCode, which searches every GDS code collected from the status
// vector.
bool EIBError::LockConflict() const
{
    return IBErrorCode == isc_lock_conflict || IBErrorCode == isc_deadlock || IBErrorCode == isc_update_conflict ||
           IBErrorCode == isc_concurrent_transaction;
}

namespace {

// Builds the EIBError for a failed status vector in two passes: fb_interpret yields the readable
// message lines, and a walk over the raw vector collects every GDS code and every string argument
// in order.
[[noreturn]] void RaiseStatus(const ISC_STATUS* AStatus)
{
    const long SqlCode = isc_sqlcode(AStatus);
    // The first code counts only when the vector opens with an isc_arg_gds item; otherwise GdsCode
    // is 0.
    const long GdsCode = (AStatus[0] == isc_arg_gds) ? static_cast<long>(AStatus[1]) : 0;
    QStringList Messages;
    char Buf[1024];
    // fb_interpret advances P past each message it formats, so the loop produces one line per
    // message until it returns 0; each line is limited to the 1024-byte buffer.
    const ISC_STATUS* P = AStatus;
    while (fb_interpret(Buf, sizeof Buf, &P) > 0)
        Messages << QString::fromUtf8(Buf);
    // A vector that yields no text still gives a non-empty message naming the code.
    if (Messages.isEmpty())
        Messages << QStringLiteral("Firebird error %1").arg(GdsCode);
    if (LostConnection(GdsCode)) Messages.prepend(LostConnectionText());
    std::vector<long> Codes;
    QStringList Args;
    // Every item is a type tag followed by its values, and the walk stops at isc_arg_end; Codes
    // keeps all GDS codes so HasCode can find one that is not first.
    for (const ISC_STATUS* A = AStatus; *A != isc_arg_end;) {
        switch (*A) {
        case isc_arg_gds:
            Codes.push_back(static_cast<long>(A[1]));
            A += 2;
            break;
        case isc_arg_string:
        case isc_arg_interpreted:
            Args << QString::fromUtf8(reinterpret_cast<const char*>(A[1]));
            A += 2;
            break;
        // A counted string takes three slots (tag, length, pointer) and need not end with a NUL,
        // so its length is passed to the decoder.
        case isc_arg_cstring:
            Args << QString::fromUtf8(reinterpret_cast<const char*>(A[2]), static_cast<int>(A[1]));
            A += 3;
            break;
        default:  // numbers, warnings, SQL state, OS codes: one value each
            A += 2;
            break;
        }
    }
    // The message lines are joined with newlines into one text.
    throw EIBError(Messages.join(QLatin1Char('\n')), SqlCode, GdsCode, std::move(Codes), std::move(Args));
}

}  // namespace

// Linear search over the GDS codes RaiseStatus collected, in vector order.
bool EIBError::HasCode(long ACode) const
{
    return std::find(GdsCodes.begin(), GdsCodes.end(), ACode) != GdsCodes.end();
}

namespace {

// A status vector opens with isc_arg_gds (1) and its code; success leaves code 0 there, so only a
// nonzero second slot counts as a failure.
bool Failed(const ISC_STATUS* AStatus) { return AStatus[0] == 1 && AStatus[1] != 0; }

// Raises through RaiseStatus when Failed; used after calls that leave no handle needing a reset on
// failure.
void Check(const ISC_STATUS* AStatus)
{
    if (Failed(AStatus))
        RaiseStatus(AStatus);
}

// Errors detected by this file's own checks are raised with SQL and GDS codes 0, distinguishing
// them from server-reported failures.
[[noreturn]] void RaiseError(const QString& AMessage) { throw EIBError(AMessage, 0, 0); }

// An XSQLDA of at least one variable, freed with its owner.
class TSqlda {
public:
    // Holds no area until Alloc; Count then reports 0 and P returns null.
    TSqlda() = default;
    TSqlda(const TSqlda&) = delete;
    TSqlda& operator=(const TSqlda&) = delete;
    // Freeing a null pointer is a no-op, so destroying an unallocated TSqlda is fine.
    ~TSqlda() { std::free(FP); }

    // Replaces the area with a zeroed one with room for max(ACount, 1) variables; earlier
    // descriptions are lost, so callers describe again after growing, and a statement with no
    // columns or parameters still gets an area to describe into.
    void Alloc(int ACount)
    {
        const int N = std::max(ACount, 1);
        std::free(FP);
        // calloc zeroes every sqlvar, so sqldata and sqlind stay null until DoPrepare or FillInput
        // points them at buffers.
        FP = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(N)));
        if (!FP)
            throw std::bad_alloc();
        FP->version = SQLDA_VERSION1;
        // sqln is the capacity the server may fill; after a describe, sqld holds the real count,
        // which can exceed sqln and then calls for a larger Alloc.
        FP->sqln = static_cast<ISC_SHORT>(N);
    }
    XSQLDA* P() const { return FP; }
    // The described count, not the capacity.
    int Count() const { return FP ? FP->sqld : 0; }

private:
    XSQLDA* FP = nullptr;
};

// Ignores null items and items already present, so binding the same object twice leaves one entry.
template <class T>
void AddUnique(std::vector<T*>& AList, T* AItem)
{
    if (AItem && std::find(AList.begin(), AList.end(), AItem) == AList.end())
        AList.push_back(AItem);
}

// Removes every occurrence; nothing happens when the item is absent.
template <class T>
void RemoveItem(std::vector<T*>& AList, T* AItem)
{
    AList.erase(std::remove(AList.begin(), AList.end(), AItem), AList.end());
}

// Example: ISC day 15018 gives 0.0 and 15019 gives 1.0.
TDateTime DateFromIsc(ISC_DATE ADate) { return static_cast<double>(ADate - kDateOffset); }

// Example: 432000000 units (12:00) gives 0.5 of a day.
TDateTime TimeFromIsc(ISC_TIME ATime) { return static_cast<double>(ATime) / kTimeUnitsPerDay; }

// Negative day numbers keep the time as a positive fraction away from zero
// (-1.25 is 1899-12-29 06:00).
TDateTime TimestampFromIsc(const ISC_TIMESTAMP& ATs)
{
    const double Day = DateFromIsc(ATs.timestamp_date);
    const double Frac = TimeFromIsc(ATs.timestamp_time);
    // For day numbers of zero and above the fraction is simply added: day 2 at 06:00 gives 2.25.
    return Day < 0 ? Day - Frac : Day + Frac;
}

// Splits a day number into the calendar day and the time of day, rounded to
// milliseconds.
void DateTimeToIsc(TDateTime AValue, ISC_DATE& ADate, ISC_TIME& ATime)
{
    // Only finite values within 3,000,000 days of the TDateTime origin are converted; anything
    // else raises before the server sees it.
    if (!std::isfinite(AValue) || std::fabs(AValue) > 3.0e6)
        RaiseError(QStringLiteral("Date value %1 is out of range").arg(AValue));
    // The day is truncated toward zero and the fraction is taken as an absolute value, the reading
    // TimestampFromIsc uses for negative days.
    double Day = std::trunc(AValue);
    long long Ms = std::llround(std::fabs(AValue - Day) * static_cast<double>(kMsPerDay));
    // Rounding can reach a whole day: 1.9999999999 gives Ms 86400000, which becomes day 2 at 0 ms,
    // so no 24:00 time is sent.
    if (Ms >= kMsPerDay) {
        Ms -= kMsPerDay;
        Day += 1;
    }
    ADate = static_cast<ISC_DATE>(static_cast<long long>(Day) + kDateOffset);
    // Milliseconds become 1/10000 s units: 06:00 is 21600000 ms, sent as 216000000.
    ATime = static_cast<ISC_TIME>(Ms * 10);
}

// Integer power of ten by repeated multiplication; callers here pass exponents 0 to 3 only (4 + a
// scale of -1 to -4).
int64_t Pow10(int AExp)
{
    int64_t R = 1;
    for (int I = 0; I < AExp; ++I)
        R *= 10;
    return R;
}

// A scaled integer read from the database: Integer, Currency or Double as the
// scale and the size allow.
Variant ScaledToVariant(int64_t AValue, int AScale)
{
    // Unscaled values keep all 64 bits as an Int64 variant.
    if (AScale == 0)
        return Variant::FromInt64(AValue);
    // Scales -1 to -4 become Currency when they fit: Mult lifts the value to four decimals, so
    // NUMERIC(9,2) 12345 (123.45) times 100 gives raw 1234500; Limit keeps that multiplication
    // from overflowing.
    if (AScale < 0 && AScale >= -4) {
        const int64_t Mult = Pow10(4 + AScale);
        const int64_t Limit = std::numeric_limits<int64_t>::max() / Mult;
        if (AValue <= Limit && AValue >= -Limit)
            return Variant(Currency::FromRaw(AValue * Mult));
    }
    // Other negative scales, or values too large for Currency, fall back to double: scale -6 with
    // 1500000 gives 1.5.
    if (AScale < 0)
        return Variant(static_cast<double>(AValue) / std::pow(10.0, -AScale));
    // A positive scale multiplies: 12 with scale 2 gives 1200.0.
    return Variant(static_cast<double>(AValue) * std::pow(10.0, AScale));
}

// OCTETS is read one character per byte; every other character set id is taken as UTF-8.
QString DecodeText(const char* AData, int ALength, short ACharset)
{
    if (ACharset == kCharsetOctets)
        return QString::fromLatin1(AData, ALength);
    return QString::fromUtf8(AData, ALength);
}

// Mirror of DecodeText, used for blob text written by FillInput.
QByteArray EncodeText(const QString& AText, short ACharset)
{
    if (ACharset == kCharsetOctets)
        return AText.toLatin1();
    return AText.toUtf8();
}

// CHAR columns arrive padded with blanks to their byte size; a UTF-8 CHAR(n)
// reserves four bytes a character. Cut the text back to n characters.
QString DecodeFixedText(const char* AData, int ALength, short ACharset)
{
    QString S = DecodeText(AData, ALength, ACharset);
    // For one-byte character sets the decoded length already equals the column's length in
    // characters, padding included, so nothing is cut.
    int BytesPerChar = 1;
    if (ACharset == kCharsetUtf8)
        BytesPerChar = 4;
    else if (ACharset == 3)  // UNICODE_FSS
        BytesPerChar = 3;
    if (BytesPerChar == 1)
        return S;
    // Example: a UTF-8 CHAR(3) holding "ab" arrives as 12 bytes, "ab" and ten blanks; Chars is 3,
    // so the text is cut to "ab ".
    const int Chars = ALength / BytesPerChar;
    int Pos = 0;
    int Count = 0;
    while (Pos < S.size() && Count < Chars) {
        // A surrogate pair counts as one character so a character outside the basic plane is never
        // split in half.
        Pos += (S.at(Pos).isHighSurrogate() && Pos + 1 < S.size()) ? 2 : 1;
        ++Count;
    }
    S.truncate(Pos);
    return S;
}

// Opens the blob by id in the given transaction and reads it in segments of up to 32 KiB until the
// end-of-blob status.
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
        // isc_segment means the buffer holds part of a longer segment; its bytes are still valid,
        // so they are kept and reading goes on.
        if (Rc == 0 || St[1] == isc_segment) {
            Data.append(Buf, Got);
            continue;
        }
        if (St[1] == isc_segstr_eof)
            break;
        // The blob is closed with a separate status array so St keeps the original error for
        // RaiseStatus; a failing close is ignored.
        ISC_STATUS_ARRAY St2;
        isc_close_blob(St2, &Blob);
        RaiseStatus(St);
    }
    isc_close_blob(St, &Blob);
    Check(St);
    return Data;
}

// Creates a blob in the transaction, writes the bytes in segments and returns the new blob id for
// use as a parameter value; empty data writes no segment. Example: 70000 bytes go as 32768, 32768
// and 4464.
ISC_QUAD WriteBlob(isc_db_handle* ADb, isc_tr_handle* ATr, const QByteArray& AData)
{
    ISC_STATUS_ARRAY St;
    isc_blob_handle Blob = 0;
    ISC_QUAD Id{};
    isc_create_blob2(St, ADb, ATr, &Blob, &Id, 0, nullptr);
    Check(St);
    constexpr qsizetype kSegment = 32768;
    for (qsizetype Pos = 0; Pos < AData.size(); Pos += kSegment) {
        // A segment is at most 32768 bytes, so its length fits the unsigned short the API takes.
        const auto Len = static_cast<unsigned short>(std::min(kSegment, AData.size() - Pos));
        isc_put_segment(St, &Blob, Len, AData.constData() + Pos);
        if (Failed(St)) {
            ISC_STATUS_ARRAY St2;
            // Cancelling discards the partly written blob; the separate status array again
            // preserves the original error.
            isc_cancel_blob(St2, &Blob);
            RaiseStatus(St);
        }
    }
    isc_close_blob(St, &Blob);
    Check(St);
    return Id;
}

// "name=value" split; the name lower-cased without an "isc_dpb_" / "isc_tpb_" prefix.
void SplitParam(const QString& AEntry, const QString& APrefix, QString& AName, QString& AValue, bool& AHasValue)
{
    // Example: "isc_dpb_User_Name= x" gives name "user_name" and value " x"; only the name is
    // trimmed. An entry without "=" sets AHasValue false.
    const qsizetype Eq = AEntry.indexOf(QLatin1Char('='));
    AHasValue = Eq >= 0;
    AName = (Eq >= 0 ? AEntry.left(Eq) : AEntry).trimmed().toLower();
    AValue = Eq >= 0 ? AEntry.mid(Eq + 1) : QString();
    if (AName.startsWith(APrefix))
        AName = AName.mid(APrefix.size());
}

// A parameter block string is tag, one length byte and the bytes, so values longer than 255 UTF-8
// bytes raise.
void AddDpbString(QByteArray& ADpb, char ATag, const QString& AName, const QString& AValue)
{
    const QByteArray V = AValue.toUtf8();
    if (V.size() > 255)
        RaiseError(QStringLiteral("Database parameter \"%1\" is too long").arg(AName));
    ADpb.append(ATag);
    ADpb.append(static_cast<char>(V.size()));
    ADpb.append(V);
}

// Builds the attach parameter block from "name=value" entries, skipping blank ones; the version
// byte comes first, then the UTF-8 file name flag, then one string item per entry in list order.
QByteArray BuildDpb(const QStringList& AParams)
{
    QByteArray Dpb;
    Dpb.append(static_cast<char>(isc_dpb_version1));
    // Every string of the parameter block (file name included) is UTF-8.
    Dpb.append(static_cast<char>(isc_dpb_utf8_filename));
    // The file name flag carries an empty value.
    Dpb.append('\0');
    bool HasCharset = false;
    for (const QString& Entry : AParams) {
        if (Entry.trimmed().isEmpty())
            continue;
        QString Name, Value;
        bool HasValue = false;
        SplitParam(Entry, QStringLiteral("isc_dpb_"), Name, Value, HasValue);
        char Tag = 0;
        // Only these four names are accepted; any other name, or a known one without "=", raises
        // and names the whole entry.
        if (Name == QLatin1String("user_name"))
            Tag = isc_dpb_user_name;
        else if (Name == QLatin1String("password"))
            Tag = isc_dpb_password;
        else if (Name == QLatin1String("lc_ctype")) {
            Tag = isc_dpb_lc_ctype;
            HasCharset = true;
        } else if (Name == QLatin1String("sql_role_name"))
            Tag = isc_dpb_sql_role_name;
        if (!Tag || !HasValue)
            RaiseError(QStringLiteral("Unknown database parameter \"%1\"").arg(Entry));
        AddDpbString(Dpb, Tag, Name, Value);
    }
    // Without an lc_ctype entry the connection asks for UTF8, matching DecodeText's UTF-8 default.
    if (!HasCharset)
        AddDpbString(Dpb, isc_dpb_lc_ctype, QStringLiteral("lc_ctype"), QStringLiteral("UTF8"));
    return Dpb;
}

// Builds the transaction parameter block: the version byte, then one item per non-blank entry in
// list order; duplicate or contradictory flags are passed on as given.
QByteArray BuildTpb(const QStringList& AParams)
{
    static const struct {
        const char* Name;
        char Code;
    } kItems[] = {
        {"concurrency", isc_tpb_concurrency},
        {"consistency", isc_tpb_consistency},
        {"read_committed", isc_tpb_read_committed},
        {"rec_version", isc_tpb_rec_version},
        {"no_rec_version", isc_tpb_no_rec_version},
        {"wait", isc_tpb_wait},
        {"nowait", isc_tpb_nowait},
        {"read", isc_tpb_read},
        {"write", isc_tpb_write},
        {"ignore_limbo", isc_tpb_ignore_limbo},
        {"autocommit", isc_tpb_autocommit},
        {"no_auto_undo", isc_tpb_no_auto_undo},
    };
    QByteArray Tpb;
    Tpb.append(static_cast<char>(isc_tpb_version3));
    for (const QString& Entry : AParams) {
        if (Entry.trimmed().isEmpty())
            continue;
        QString Name, Value;
        bool HasValue = false;
        SplitParam(Entry, QStringLiteral("isc_tpb_"), Name, Value, HasValue);
        // lock_timeout is the one item with a value: tag, length byte 4, then the seconds in
        // little-endian order, so 10 gives 0A 00 00 00. Written without "=", it matches no kItems
        // entry and raises.
        if (Name == QLatin1String("lock_timeout") && HasValue) {
            bool Ok = false;
            const int Seconds = Value.trimmed().toInt(&Ok);
            if (!Ok || Seconds < 0)
                RaiseError(QStringLiteral("Invalid transaction parameter \"%1\"").arg(Entry));
            Tpb.append(static_cast<char>(isc_tpb_lock_timeout));
            Tpb.append(static_cast<char>(4));
            for (int I = 0; I < 4; ++I)
                Tpb.append(static_cast<char>((Seconds >> (8 * I)) & 0xFF));
            continue;
        }
        char Code = 0;
        for (const auto& Item : kItems)
            if (Name == QLatin1String(Item.Name))
                Code = Item.Code;
        // Flag items take no value, so "wait=1" raises as well as an unknown name.
        if (!Code || HasValue)
            RaiseError(QStringLiteral("Unknown transaction parameter \"%1\"").arg(Entry));
        Tpb.append(Code);
    }
    return Tpb;
}

// Single quotes are doubled inside an SQL string literal: it's becomes 'it''s'.
QString Quoted(const QString& AText)
{
    QString S = AText;
    S.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + S + QLatin1Char('\'');
}

// QChar::isLetterOrNumber accepts letters and digits of any script as well as ASCII ones.
bool IsNameChar(QChar AChar) { return AChar.isLetterOrNumber() || AChar == QLatin1Char('_') || AChar == QLatin1Char('$'); }

// End (exclusive) of the quoted text, comment or q-string starting at APos,
// or -1 when APos starts none of them.
qsizetype SkipLiteral(const QString& AText, qsizetype APos)
{
    // Callers pass APos below AText.size().
    const qsizetype N = AText.size();
    const QChar C = AText.at(APos);
    const QChar Next = APos + 1 < N ? AText.at(APos + 1) : QChar();
    // Inside quotes a doubled quote is part of the text, so 'it''s' is skipped as one literal; a
    // literal without its closing quote runs to the end of the text.
    if (C == QLatin1Char('\'') || C == QLatin1Char('"')) {
        qsizetype J = APos + 1;
        while (J < N) {
            if (AText.at(J) == C) {
                if (J + 1 < N && AText.at(J + 1) == C) {
                    J += 2;
                    continue;
                }
                return J + 1;
            }
            ++J;
        }
        return N;
    }
    if (C == QLatin1Char('-') && Next == QLatin1Char('-')) {
        // The server ends a line comment at a carriage return as well.
        qsizetype J = APos + 2;
        while (J < N && AText.at(J) != QLatin1Char('\n') && AText.at(J) != QLatin1Char('\r'))
            ++J;
        return J;
    }
    if (C == QLatin1Char('/') && Next == QLatin1Char('*')) {
        const qsizetype J = AText.indexOf(QLatin1String("*/"), APos + 2);
        return J < 0 ? N : J + 2;
    }
    // q'<delimiter>...<closing delimiter>' strings.
    if ((C == QLatin1Char('q') || C == QLatin1Char('Q')) && Next == QLatin1Char('\'') && APos + 2 < N
        && (APos == 0 || !IsNameChar(AText.at(APos - 1)))) {
        // Only reached when no name character precedes the q, so a name ending in q is not read as
        // a q-string. The character after q' opens the text; (, {, [ and < close with their
        // partner and any other character with itself, so q'{a'b}' ends after "}'".
        const QChar Open = AText.at(APos + 2);
        QChar Close = Open;
        if (Open == QLatin1Char('('))
            Close = QLatin1Char(')');
        else if (Open == QLatin1Char('{'))
            Close = QLatin1Char('}');
        else if (Open == QLatin1Char('['))
            Close = QLatin1Char(']');
        else if (Open == QLatin1Char('<'))
            Close = QLatin1Char('>');
        // The search for the closing delimiter followed by a quote starts after the opener;
        // without one the q-string runs to the end of the text.
        for (qsizetype J = APos + 3; J + 1 < N; ++J)
            if (AText.at(J) == Close && AText.at(J + 1) == QLatin1Char('\''))
                return J + 2;
        return N;
    }
    // -1 tells callers to treat the character as ordinary text.
    return -1;
}

// True for statements whose first word is CREATE, ALTER or RECREATE.
bool IsDdlText(const QString& AText)
{
    // Skips leading white space and comments before reading the first word, so "-- note\n create
    // table" counts as CREATE.
    qsizetype I = 0;
    const qsizetype N = AText.size();
    while (I < N) {
        if (AText.at(I).isSpace()) {
            ++I;
            continue;
        }
        const QChar C = AText.at(I);
        // Only "-" and "/" can open a comment; text starting with a quoted literal yields no word
        // and so is not DDL.
        if ((C == QLatin1Char('-') || C == QLatin1Char('/')) && I + 1 < N) {
            const qsizetype J = SkipLiteral(AText, I);
            if (J > 0) {
                I = J;
                continue;
            }
        }
        break;
    }
    qsizetype J = I;
    while (J < N && IsNameChar(AText.at(J)))
        ++J;
    // The word ends at the first non-name character; CREATE OR ALTER is caught by its first word.
    const QString Word = AText.mid(I, J - I).toUpper();
    return Word == QLatin1String("CREATE") || Word == QLatin1String("ALTER") || Word == QLatin1String("RECREATE");
}

}  // namespace

QString SqlCommentText(const QString& AText)
{
    QString S = AText;
    S.replace(QChar(u'\0'), QLatin1Char(' '));
    return S.replace(QStringLiteral("*/"), QStringLiteral("* /"));
}

// Replaces each ":NAME" outside literals and comments with "?" and records the names in upper case
// in order of appearance, repeats included. Example: "where ID = :id or P = :Id" gives "where ID =
// ? or P = ?" with names ID, ID.
TParsedSql ParseSqlParams(const QString& AText)
{
    TParsedSql R;
    R.Text.reserve(AText.size());
    const qsizetype N = AText.size();
    qsizetype I = 0;
    while (I < N) {
        const QChar C = AText.at(I);
        // Literals and comments are copied unchanged, so the colon in 'a:b' or in "-- :x" is not a
        // parameter.
        const qsizetype End = SkipLiteral(AText, I);
        if (End > 0) {
            R.Text += QStringView(AText).mid(I, End - I);
            I = End;
            continue;
        }
        // The colon must be followed by a name character; a lone ":" stays in the text.
        if (C == QLatin1Char(':') && I + 1 < N && IsNameChar(AText.at(I + 1))) {
            qsizetype J = I + 1;
            while (J < N && IsNameChar(AText.at(J)))
                ++J;
            R.Names << AText.mid(I + 1, J - I - 1).toUpper();
            R.Text += QLatin1Char('?');
            I = J;
            continue;
        }
        R.Text += C;
        ++I;
    }
    return R;
}

// ---------------------------------------------------------------------------
// TIBDatabase

struct TIBDatabase::Impl {
    // 0 means not attached; Connected tests exactly this.
    isc_db_handle Handle = 0;
    // Transactions bound through TIBTransaction::Impl::Bind; Close ends the active ones, and the
    // destructor clears their pointers to this connection.
    std::vector<TIBTransaction*> Transactions;  // registered with this connection
    // Statements bound through BindDb; their handles are released before the connection detaches.
    std::vector<TIBSQL*> Statements;            // registered with this connection

    void ReleaseStatements();
};

// ---------------------------------------------------------------------------
// TIBTransaction

struct TIBTransaction::Impl {
    // 0 means no active transaction; InTransaction tests exactly this.
    isc_tr_handle Handle = 0;
    // Can differ from the public DefaultDatabase, which may be reassigned; the registration moves
    // only in the constructor and StartTransaction.
    TIBDatabase* Bound = nullptr;    // the connection this object is registered with
    // Statements whose cursors must be forgotten when this transaction ends.
    std::vector<TIBSQL*> Statements;  // registered with this transaction

    // Moves the registration from the previous connection's list to the new one; binding to the
    // current connection does nothing, and null unregisters.
    void Bind(TIBTransaction* ASelf, TIBDatabase* ADb)
    {
        if (Bound == ADb)
            return;
        if (Bound)
            RemoveItem(Bound->d->Transactions, ASelf);
        Bound = ADb;
        if (Bound)
            AddUnique(Bound->d->Transactions, ASelf);
    }
    void Ended();
};

// ---------------------------------------------------------------------------
// TIBSQL

namespace {

// The value of one "?" of the statement while it is being sent.
struct TInSlot {
    // The numeric value of a parameter; FillInput points sqldata into this union, so the slot must
    // stay in place until the execute call, and InSlots is reassigned only by DoPrepare.
    union {
        int32_t I32;
        int64_t I64;
        double Dbl;
        ISC_DATE Date;
        ISC_TIMESTAMP Ts;
        FB_BOOLEAN Bool;
        ISC_QUAD Quad;
    } Num{};
    QByteArray Bytes;  // VARYING (length word + text) or the NULL buffer
    // Null indicator that sqlind points to: -1 sends NULL, 0 sends the value.
    short Ind = 0;
    // As described by the server.
    short Type = 0;
    short SubType = 0;
    short Scale = 0;
    short Len = 0;
};

}  // namespace

struct TIBSQL::Impl {
    // Back pointer used for registration in the database and transaction lists and stored in every
    // TIBField.
    TIBSQL* Self = nullptr;
    // Allocated on first prepare and dropped by FreeHandle; 0 when none exists.
    isc_stmt_handle Handle = 0;
    // Where the statement is registered now; the public Database and Transaction fields may be
    // reassigned, and EnsurePrepared reconciles the two pairs before each use.
    TIBDatabase* BoundDb = nullptr;
    TIBTransaction* BoundTr = nullptr;

    // Parameters as parsed from the text.
    bool Parsed = false;
    // Cache key of EnsureParsed, kept with ParsedParamCheck: the full text and the ParamCheck
    // setting last parsed.
    QString ParsedSource;
    bool ParsedParamCheck = true;
    // The text actually prepared, with each named parameter turned into "?".
    QString ServerText;
    // One object per distinct parameter name, while Occurrences has one entry per "?" pointing
    // into this list.
    std::vector<std::unique_ptr<TIBParam>> Params;
    std::vector<int> Occurrences;  // parameter index of each "?"

    // Prepared statement.
    bool Prepared = false;
    // ServerText at the last prepare; a different ServerText forces a new prepare.
    QString PreparedText;
    // Statement type reported by the server at prepare; ExecQuery chooses the execute path by it.
    int StmtType = 0;
    TSqlda In;
    TSqlda Out;
    std::vector<TInSlot> InSlots;
    // Column buffers held as int64_t so that each 8-byte column offset is aligned for 64-bit
    // integers and doubles.
    std::vector<int64_t> OutBuf;
    // One null indicator per output column, pointed to by the column's sqlind.
    std::vector<short> OutInd;
    std::vector<QString> FieldNames;
    // One TIBField per column, handed out by reference and rebuilt on each prepare.
    std::vector<TIBField> Fields;

    // Cursor.
    bool CursorOpen = false;
    // A current row is readable; set by a successful fetch, or without a cursor for a singleton
    // result.
    bool HasRow = false;

    // A statement handle belongs to one attachment, so changing the connection drops the handle
    // and clears Prepared, forcing a new prepare.
    void BindDb(TIBDatabase* ADb)
    {
        if (BoundDb == ADb)
            return;
        FreeHandle();
        if (BoundDb)
            RemoveItem(BoundDb->d->Statements, Self);
        BoundDb = ADb;
        if (BoundDb)
            AddUnique(BoundDb->d->Statements, Self);
    }
    // A cursor belongs to its transaction, so changing the transaction closes it; the prepared
    // handle is kept.
    void BindTr(TIBTransaction* ATr)
    {
        if (BoundTr == ATr)
            return;
        CloseCursor();
        if (BoundTr)
            RemoveItem(BoundTr->d->Statements, Self);
        BoundTr = ATr;
        if (BoundTr)
            AddUnique(BoundTr->d->Statements, Self);
    }
    // Closes the cursor; a cursor the server closed already is just forgotten.
    void CloseCursor() noexcept
    {
        // The close status is ignored, since the server may have closed the cursor already.
        if (CursorOpen && Handle) {
            ISC_STATUS_ARRAY St;
            isc_dsql_free_statement(St, &Handle, DSQL_close);
        }
        CursorOpen = false;
        HasRow = false;
    }
    // Forgets the cursor after its transaction ended.
    void CursorEnded() noexcept
    {
        CursorOpen = false;
        HasRow = false;
    }
    // DSQL_drop releases the statement on the server; clearing Prepared makes the next use prepare
    // again.
    void FreeHandle() noexcept
    {
        CloseCursor();
        if (Handle) {
            ISC_STATUS_ARRAY St;
            isc_dsql_free_statement(St, &Handle, DSQL_drop);
            Handle = 0;
        }
        Prepared = false;
    }

    void EnsureParsed();
    void EnsurePrepared();
    void DoPrepare();
    void FillInput();
    void Fetch();
    int ParamIndex(const QString& AName) const;
    const XSQLVAR& CurrentVar(int AIndex) const;
    isc_db_handle* DbHandle() const;
    isc_tr_handle* TrHandle() const;
};

// The statements stay registered; only their server handles are dropped.
void TIBDatabase::Impl::ReleaseStatements()
{
    for (TIBSQL* S : Statements)
        S->d->FreeHandle();
}

// Called only after the server ended the transaction, so statements just clear their cursor flags
// without a server call.
void TIBTransaction::Impl::Ended()
{
    for (TIBSQL* S : Statements)
        S->d->CursorEnded();
}

TIBDatabase::TIBDatabase() : d(std::make_unique<Impl>()) {}

// Ends everything through Close; if that throws, falls back to rollback, release and detach with
// errors ignored, and finally clears every pointer to this connection held by registered
// transactions and statements.
TIBDatabase::~TIBDatabase()
{
    try {
        // Close throws when a default commit or rollback, or the detach, fails.
        Close();
    } catch (...) {
        // Give up what cannot be ended properly; nothing may escape a destructor.
        for (TIBTransaction* T : d->Transactions) {
            // Rollback status is ignored; the handle is cleared either way so the transaction
            // reads as inactive.
            if (T->d->Handle) {
                ISC_STATUS_ARRAY St;
                isc_rollback_transaction(St, &T->d->Handle);
                T->d->Handle = 0;
                T->d->Ended();
            }
        }
        d->ReleaseStatements();
        if (d->Handle) {
            ISC_STATUS_ARRAY St;
            isc_detach_database(St, &d->Handle);
            d->Handle = 0;
        }
    }
    // Objects outliving the connection lose their pointers to it, so a later StartTransaction
    // raises "Transaction has no database" and a later execute raises "Statement has no database".
    for (TIBTransaction* T : d->Transactions) {
        T->d->Bound = nullptr;
        if (T->DefaultDatabase == this)
            T->DefaultDatabase = nullptr;
    }
    for (TIBSQL* S : d->Statements) {
        S->d->BoundDb = nullptr;
        if (S->Database == this)
            S->Database = nullptr;
    }
}

// Once per process, when FIREBIRD is not set and an "fbroot" folder with firebird.conf sits next
// to the program file, points FIREBIRD at that folder before the client library is first used.
void UseProgramEngineRoot()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        // An explicit FIREBIRD setting always takes precedence.
        if (qEnvironmentVariableIsSet("FIREBIRD"))
            return;
        // /proc/self/exe resolves to the running program's file on Linux.
        const QString Root = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/fbroot");
        if (QFileInfo::exists(Root + QStringLiteral("/firebird.conf")))
            qputenv("FIREBIRD", QFile::encodeName(Root));
    });
}

void TIBDatabase::Open()
{
    // Already attached: nothing happens, and changed DatabaseName or Params take effect only after
    // Close.
    if (d->Handle)
        return;
    UseProgramEngineRoot();
    if (DatabaseName.isEmpty())
        RaiseError(QStringLiteral("Database name is empty"));
    const QByteArray Dpb = BuildDpb(Params);
    const QByteArray Name = DatabaseName.toUtf8();
    ISC_STATUS_ARRAY St;
    isc_attach_database(St, static_cast<short>(Name.size()), Name.constData(), &d->Handle,
                        static_cast<short>(Dpb.size()), Dpb.constData());
    // The handle is reset so Connected stays false after a failed attach.
    if (Failed(St)) {
        d->Handle = 0;
        RaiseStatus(St);
    }
}

// Ends each registered active transaction by its default action, drops all statement handles, then
// detaches.
void TIBDatabase::Close()
{
    if (!d->Handle)
        return;
    // Iterates over a copy so that changes to the registered list while transactions end do not
    // disturb the loop.
    const std::vector<TIBTransaction*> Transactions = d->Transactions;
    // A failing commit or rollback throws out of Close with the connection still attached.
    for (TIBTransaction* T : Transactions)
        if (T->InTransaction())
            T->EndByDefaultAction();
    // Statement handles are dropped while the attachment still exists.
    d->ReleaseStatements();
    ISC_STATUS_ARRAY St;
    isc_detach_database(St, &d->Handle);
    // A failed detach raises and leaves the handle set, so Connected stays true.
    Check(St);
    d->Handle = 0;
}

bool TIBDatabase::Connected() const { return d->Handle != 0; }

// Address of the isc_db_handle, for calls made outside this file.
void* TIBDatabase::Handle() { return &d->Handle; }

// Creates a new database file with a CREATE DATABASE statement and detaches from it at once; the
// caller attaches with Open afterwards.
void TIBDatabase::CreateDatabase(const QString& AName, const QString& AUser, const QString& APassword,
                                 const QString& ACharset, int APageSize)
{
    if (AName.isEmpty())
        RaiseError(QStringLiteral("Database name is empty"));
    UseProgramEngineRoot();
    // QFileInfo::exists checks the name as a local path.
    if (QFileInfo::exists(AName))
        RaiseError(QStringLiteral("Database file \"%1\" already exists").arg(AName));
    // The character set name goes into the statement without quotes, so only letters, digits and
    // underscores pass; name, user and password are quoted and the page size is an integer.
    static const QRegularExpression kCharsetName(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!kCharsetName.match(ACharset).hasMatch())
        RaiseError(QStringLiteral("Invalid character set name \"%1\"").arg(ACharset));
    const QString Sql =
        QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE %4 DEFAULT CHARACTER SET %5")
            .arg(Quoted(AName), Quoted(AUser), Quoted(APassword))
            .arg(APageSize)
            .arg(ACharset);
    const QByteArray Text = Sql.toUtf8();
    ISC_STATUS_ARRAY St;
    isc_db_handle Db = 0;
    isc_tr_handle Tr = 0;
    // With both handles 0, CREATE DATABASE attaches to the new database through Db, which is
    // detached right after.
    isc_dsql_execute_immediate(St, &Db, &Tr, 0, Text.constData(), kDialect, nullptr);
    Check(St);
    if (Db) {
        isc_detach_database(St, &Db);
        Check(St);
    }
}

// ---------------------------------------------------------------------------

TIBTransaction::TIBTransaction(TIBDatabase* ADefaultDatabase)
    : DefaultDatabase(ADefaultDatabase), d(std::make_unique<Impl>())
{
    // Registers with the given connection so Close can end this transaction.
    d->Bind(this, ADefaultDatabase);
}

// Ends an active transaction by its default action, falling back to a rollback whose status is
// ignored, then unhooks every bound statement and unregisters from the connection.
TIBTransaction::~TIBTransaction()
{
    if (d->Handle) {
        try {
            EndByDefaultAction();
        } catch (...) {
        }
        if (d->Handle) {
            ISC_STATUS_ARRAY St;
            isc_rollback_transaction(St, &d->Handle);
            d->Handle = 0;
            d->Ended();
        }
    }
    // Statements outliving the transaction lose their pointer to it, so their next execute raises
    // "Statement has no transaction".
    for (TIBSQL* S : d->Statements) {
        S->d->CursorEnded();
        S->d->BoundTr = nullptr;
        if (S->Transaction == this)
            S->Transaction = nullptr;
    }
    d->Bind(this, nullptr);
}

// Starts a transaction on DefaultDatabase with the Params block; raises when already active, when
// there is no database or when it is not connected.
void TIBTransaction::StartTransaction()
{
    if (d->Handle)
        RaiseError(QStringLiteral("Transaction is already active"));
    if (!DefaultDatabase)
        RaiseError(QStringLiteral("Transaction has no database"));
    if (!DefaultDatabase->Connected())
        RaiseError(QStringLiteral("Database is not connected"));
    // The parameter block is built first so a bad entry raises before anything is bound or sent.
    const QByteArray Tpb = BuildTpb(Params);
    // Rebinds because DefaultDatabase may have been reassigned since construction.
    d->Bind(this, DefaultDatabase);
    ISC_STATUS_ARRAY St;
    isc_start_transaction(St, &d->Handle, static_cast<short>(1), &DefaultDatabase->d->Handle,
                          static_cast<unsigned short>(Tpb.size()), Tpb.constData());
    // The handle is reset so InTransaction stays false after a failed start.
    if (Failed(St)) {
        d->Handle = 0;
        RaiseStatus(St);
    }
}

// Raises "Transaction is not active" for a zero handle; shared by commit and rollback.
static void RequireActive(isc_tr_handle AHandle)
{
    if (!AHandle)
        RaiseError(QStringLiteral("Transaction is not active"));
}

// The handle is cleared and cursors forgotten only after the server confirms; a failed commit
// raises and leaves the transaction active, so it can still be rolled back.
void TIBTransaction::Commit()
{
    RequireActive(d->Handle);
    ISC_STATUS_ARRAY St;
    isc_commit_transaction(St, &d->Handle);
    Check(St);
    d->Handle = 0;
    d->Ended();
}

// Same order as Commit: on failure the transaction stays active.
void TIBTransaction::Rollback()
{
    RequireActive(d->Handle);
    ISC_STATUS_ARRAY St;
    isc_rollback_transaction(St, &d->Handle);
    Check(St);
    d->Handle = 0;
    d->Ended();
}

// The handle stays valid and statements are not told, so their cursors remain open.
void TIBTransaction::CommitRetaining()
{
    RequireActive(d->Handle);
    ISC_STATUS_ARRAY St;
    isc_commit_retaining(St, &d->Handle);
    Check(St);
}

void TIBTransaction::RollbackRetaining()
{
    RequireActive(d->Handle);
    ISC_STATUS_ARRAY St;
    isc_rollback_retaining(St, &d->Handle);
    Check(St);
}

bool TIBTransaction::InTransaction() const { return d->Handle != 0; }

// Inactive: does nothing. Otherwise commits or rolls back, and raises as those do.
void TIBTransaction::EndByDefaultAction()
{
    if (!d->Handle)
        return;
    if (DefaultAction == TTransactionAction::taCommit)
        Commit();
    else
        Rollback();
}

// Address of the isc_tr_handle, for calls made outside this file.
void* TIBTransaction::Handle() { return &d->Handle; }

// ---------------------------------------------------------------------------
// TIBParam

void TIBParam::SetAsString(const QString& AValue) { FValue = Variant(AValue); }
// Each setter replaces the stored Variant; its type decides how FillInput sends the value, as
// int32, double, scaled int64, date or timestamp, boolean or text.
void TIBParam::SetAsInteger(int AValue) { FValue = Variant(AValue); }
void TIBParam::SetAsDate(TDateTime AValue) { FValue = Variant::FromDate(AValue); }
void TIBParam::SetAsDouble(double AValue) { FValue = Variant(AValue); }
void TIBParam::SetAsCurrency(Currency AValue) { FValue = Variant(AValue); }
void TIBParam::SetAsVariant(const Variant& AValue) { FValue = AValue; }
// A cleared parameter is sent as NULL with the type the server described for it.
void TIBParam::Clear() { FValue = Variant::Null(); }

// ---------------------------------------------------------------------------
// TIBSQL

std::function<void(const QString&)> TIBSQL::OnExecute;

// Registers with both objects so closing the connection or ending the transaction reaches this
// statement.
TIBSQL::TIBSQL(TIBDatabase* ADatabase, TIBTransaction* ATransaction)
    : Database(ADatabase), Transaction(ATransaction), d(std::make_unique<Impl>())
{
    d->Self = this;
    d->BindDb(ADatabase);
    d->BindTr(ATransaction);
}

// Drops the server handle first, then unregisters from the transaction and the connection.
TIBSQL::~TIBSQL()
{
    d->FreeHandle();
    d->BindTr(nullptr);
    d->BindDb(nullptr);
}

// SQL lines are joined with CR LF; SkipLiteral ends a line comment at either character.
QString TIBSQL::Text() const { return SQL.join(QLatin1String("\r\n")); }

// Parses the text into ServerText, Params and Occurrences, reusing the earlier parameter objects
// whose names remain.
void TIBSQL::Impl::EnsureParsed()
{
    const QString Source = Self->Text();
    // Parses again only when the text or ParamCheck changed, so values set through ParamByName
    // survive repeated executes.
    if (Parsed && Source == ParsedSource && ParsedParamCheck == Self->ParamCheck)
        return;
    TParsedSql P;
    // With ParamCheck off, or for CREATE, ALTER and RECREATE text, the text is sent unchanged and
    // has no parameters, so colon names inside it are left alone.
    if (Self->ParamCheck && !IsDdlText(Source))
        P = ParseSqlParams(Source);
    else
        P.Text = Source;

    // Keep the parameter objects (and their values) whose names remain.
    std::vector<std::unique_ptr<TIBParam>> NewParams;
    std::vector<int> NewOcc;
    NewOcc.reserve(P.Names.size());
    // Repeats of a name share one object. Example: names X, X, Y give Params X, Y and Occurrences
    // 0, 0, 1.
    for (const QString& Name : P.Names) {
        int Index = -1;
        for (size_t I = 0; I < NewParams.size(); ++I)
            if (NewParams[I]->FName == Name)
                Index = static_cast<int>(I);
        if (Index < 0) {
            std::unique_ptr<TIBParam> Param;
            // An old object is moved over by name, keeping its value; names no longer in the text
            // are dropped with the old list.
            for (auto& Old : Params)
                if (Old && Old->FName == Name)
                    Param = std::move(Old);
            if (!Param) {
                Param = std::make_unique<TIBParam>();
                Param->FName = Name;
            }
            NewParams.push_back(std::move(Param));
            Index = static_cast<int>(NewParams.size()) - 1;
        }
        NewOcc.push_back(Index);
    }
    Params = std::move(NewParams);
    Occurrences = std::move(NewOcc);
    ServerText = P.Text;
    ParsedSource = Source;
    ParsedParamCheck = Self->ParamCheck;
    Parsed = true;
}

// Raises unless the bound connection is attached.
isc_db_handle* TIBSQL::Impl::DbHandle() const
{
    if (!BoundDb || !BoundDb->Connected())
        RaiseError(QStringLiteral("Database is not connected"));
    return &BoundDb->d->Handle;
}

// Raises unless the bound transaction is active.
isc_tr_handle* TIBSQL::Impl::TrHandle() const
{
    if (!BoundTr || !BoundTr->InTransaction())
        RaiseError(QStringLiteral("Transaction is not active"));
    return &BoundTr->d->Handle;
}

// Makes sure the statement is parsed, bound to its current Database and Transaction and prepared;
// it raises when either is missing, disconnected or inactive.
void TIBSQL::Impl::EnsurePrepared()
{
    if (!Self->Database)
        RaiseError(QStringLiteral("Statement has no database"));
    if (!Self->Transaction)
        RaiseError(QStringLiteral("Statement has no transaction"));
    EnsureParsed();
    // Rebinding here follows any reassignment of the public fields; a new connection drops the
    // handle, a new transaction closes the cursor.
    BindDb(Self->Database);
    BindTr(Self->Transaction);
    // Called only for their checks, so an unusable connection or transaction raises before the
    // cache test.
    DbHandle();
    TrHandle();
    // Reuses the prepared handle while the server text is unchanged.
    if (Prepared && Handle && PreparedText == ServerText)
        return;
    DoPrepare();
}

// Allocates the handle if needed, prepares ServerText, lays out output buffers, checks the
// parameter count and reads the statement type; Prepared is set only at the end, so a failure
// leaves the statement unprepared.
void TIBSQL::Impl::DoPrepare()
{
    CloseCursor();
    Prepared = false;
    ISC_STATUS_ARRAY St;
    if (!Handle) {
        isc_dsql_allocate_statement(St, DbHandle(), &Handle);
        if (Failed(St)) {
            Handle = 0;
            RaiseStatus(St);
        }
    }
    const QByteArray Text = ServerText.toUtf8();
    // Room for 16 columns first; prepare describes into it.
    Out.Alloc(16);
    isc_dsql_prepare(St, TrHandle(), &Handle, static_cast<unsigned short>(0), Text.constData(), kDialect, Out.P());
    Check(St);
    // More columns than room: grow to the reported count and describe again.
    if (Out.P()->sqld > Out.P()->sqln) {
        Out.Alloc(Out.P()->sqld);
        isc_dsql_describe(St, &Handle, kDialect, Out.P());
        Check(St);
    }

    // Output buffers: every column at an 8-byte boundary, indicators apart.
    const int NOut = Out.P()->sqld;
    std::vector<size_t> Offsets(NOut);
    size_t Total = 0;
    for (int I = 0; I < NOut; ++I) {
        const XSQLVAR& V = Out.P()->sqlvar[I];
        // VARYING columns get two extra bytes for the length word. Example: INTEGER (4) and
        // VARCHAR(10) (12) get offsets 0 and 8, Total 24.
        size_t Size = static_cast<size_t>(V.sqllen);
        if ((V.sqltype & ~1) == SQL_VARYING)
            Size += 2;
        Offsets[I] = Total;
        Total += (std::max<size_t>(Size, 1) + 7) / 8 * 8;
    }
    // One spare element keeps the buffer non-empty when there are no columns.
    OutBuf.assign(Total / 8 + 1, 0);
    OutInd.assign(std::max(NOut, 1), 0);
    FieldNames.clear();
    Fields.clear();
    FieldNames.reserve(NOut);
    Fields.resize(NOut);
    for (int I = 0; I < NOut; ++I) {
        XSQLVAR& V = Out.P()->sqlvar[I];
        // These pointers into OutBuf and OutInd stay valid between fetches because neither vector
        // changes until the next prepare.
        V.sqldata = reinterpret_cast<char*>(OutBuf.data()) + Offsets[I];
        V.sqlind = &OutInd[I];
        FieldNames.push_back(QString::fromUtf8(V.aliasname, V.aliasname_length));
        Fields[I].FSql = Self;
        Fields[I].FIndex = I;
    }

    // Input: the server's description of every "?".
    const int NIn = static_cast<int>(Occurrences.size());
    // The server describes every "?" of the prepared text.
    In.Alloc(NIn);
    isc_dsql_describe_bind(St, &Handle, kDialect, In.P());
    Check(St);
    if (In.P()->sqld > In.P()->sqln) {
        const int Described = In.P()->sqld;
        In.Alloc(Described);
        isc_dsql_describe_bind(St, &Handle, kDialect, In.P());
        Check(St);
    }
    // The server's count must match the parsed "?" count, so each occurrence fills exactly one
    // described slot; for example, a "?" written directly into the text makes them differ.
    if (In.P()->sqld != NIn)
        RaiseError(QStringLiteral("The statement has %1 parameters but %2 are named:\n%3")
                       .arg(In.P()->sqld)
                       .arg(NIn)
                       .arg(ServerText));
    // The described types are kept so that a NULL can be sent with the server's own type.
    InSlots.assign(NIn, TInSlot());
    for (int I = 0; I < NIn; ++I) {
        const XSQLVAR& V = In.P()->sqlvar[I];
        TInSlot& S = InSlots[I];
        S.Type = static_cast<short>(V.sqltype & ~1);
        S.SubType = V.sqlsubtype;
        S.Scale = V.sqlscale;
        S.Len = V.sqllen;
    }

    char Item = isc_info_sql_stmt_type;
    char Buf[16] = {};
    // The reply is a tag, a two-byte length and the value; StmtType stays 0 when the tag does not
    // match.
    isc_dsql_sql_info(St, &Handle, 1, &Item, sizeof Buf, Buf);
    Check(St);
    StmtType = 0;
    if (Buf[0] == isc_info_sql_stmt_type) {
        const short Len = static_cast<short>(isc_vax_integer(Buf + 1, 2));
        StmtType = static_cast<int>(isc_vax_integer(Buf + 3, Len));
    }
    PreparedText = ServerText;
    Prepared = true;
}

// Sets each described input variable from the parameter at its occurrence, using a type derived
// from the Variant rather than the column type and leaving conversion to the server.
void TIBSQL::Impl::FillInput()
{
    XSQLDA* Da = In.P();
    for (size_t I = 0; I < Occurrences.size(); ++I) {
        XSQLVAR& V = Da->sqlvar[I];
        TInSlot& S = InSlots[I];
        const TIBParam& Param = *Params[Occurrences[I]];
        const Variant& Value = Param.FValue;
        // Indicator, scale and subtype are reset each time because the previous execute may have
        // set them for a different value type.
        S.Ind = 0;
        V.sqlind = &S.Ind;
        V.sqlscale = 0;
        V.sqlsubtype = 0;
        const bool NumericTarget = S.Type == SQL_SHORT || S.Type == SQL_LONG || S.Type == SQL_INT64
                                   || S.Type == SQL_FLOAT || S.Type == SQL_DOUBLE || S.Type == SQL_D_FLOAT;
        switch (Value.Type()) {
        case VarType::Empty:
        // NULL and empty values reuse the server's description, with the nullable bit set,
        // indicator -1 and a zeroed buffer of Len + 2 bytes.
        case VarType::Null: {
            S.Ind = -1;
            V.sqltype = static_cast<short>(S.Type | 1);
            V.sqlsubtype = S.SubType;
            V.sqlscale = S.Scale;
            V.sqllen = S.Len;
            S.Bytes.fill('\0', S.Len + 2);
            V.sqldata = S.Bytes.data();
            break;
        }
        // Integers go as nullable 32-bit LONG.
        case VarType::Integer:
            S.Num.I32 = Value.ToInt();
            V.sqltype = SQL_LONG | 1;
            V.sqllen = sizeof(int32_t);
            V.sqldata = reinterpret_cast<char*>(&S.Num.I32);
            break;
        case VarType::Double:
            S.Num.Dbl = Value.ToDouble();
            V.sqltype = SQL_DOUBLE | 1;
            V.sqllen = sizeof(double);
            V.sqldata = reinterpret_cast<char*>(&S.Num.Dbl);
            break;
        // Currency goes as its raw int64 with scale -4: raw 1234500 is sent as 123.45.
        case VarType::Currency:
            S.Num.I64 = Value.ToCurrency().Raw;
            V.sqltype = SQL_INT64 | 1;
            V.sqlscale = -4;
            V.sqllen = sizeof(int64_t);
            V.sqldata = reinterpret_cast<char*>(&S.Num.I64);
            break;
        case VarType::Date: {
            const TDateTime D = Value.ToDate();
            ISC_DATE Day;
            ISC_TIME Time;
            DateTimeToIsc(D, Day, Time);
            // A whole-day value goes as DATE, any fraction as TIMESTAMP: 45000.0 is a date,
            // 45000.5 that date at noon.
            if (D == std::trunc(D)) {
                S.Num.Date = Day;
                V.sqltype = SQL_TYPE_DATE | 1;
                V.sqllen = sizeof(ISC_DATE);
                V.sqldata = reinterpret_cast<char*>(&S.Num.Date);
            } else {
                S.Num.Ts.timestamp_date = Day;
                S.Num.Ts.timestamp_time = Time;
                V.sqltype = SQL_TIMESTAMP | 1;
                V.sqllen = sizeof(ISC_TIMESTAMP);
                V.sqldata = reinterpret_cast<char*>(&S.Num.Ts);
            }
            break;
        }
        case VarType::Boolean:
            if (NumericTarget) {
                // Flags kept in number columns: 1 and 0.
                S.Num.I32 = Value.ToBool() ? 1 : 0;
                V.sqltype = SQL_LONG | 1;
                V.sqllen = sizeof(int32_t);
                V.sqldata = reinterpret_cast<char*>(&S.Num.I32);
            } else {
                S.Num.Bool = Value.ToBool() ? FB_TRUE : FB_FALSE;
                V.sqltype = SQL_BOOLEAN | 1;
                V.sqllen = 1;
                V.sqldata = reinterpret_cast<char*>(&S.Num.Bool);
            }
            break;
        case VarType::String: {
            const QString Str = Value.ToString();
            // For blob targets the text is first written to a new blob in the current transaction;
            // sub-type 1 is encoded as UTF-8, other sub-types as Latin-1 bytes.
            if (S.Type == SQL_BLOB) {
                const short Charset = S.SubType == 1 ? kCharsetUtf8 : kCharsetOctets;
                S.Num.Quad = WriteBlob(DbHandle(), TrHandle(), EncodeText(Str, Charset));
                V.sqltype = SQL_BLOB | 1;
                V.sqlsubtype = S.SubType;
                V.sqllen = sizeof(ISC_QUAD);
                V.sqldata = reinterpret_cast<char*>(&S.Num.Quad);
                break;
            }
            // Other targets get VARYING UTF-8 text: a length word followed by the bytes.
            const QByteArray Utf8 = Str.toUtf8();
            if (Utf8.size() > kMaxVaryingBytes)
                RaiseError(QStringLiteral("Parameter \"%1\": text of %2 bytes is longer than %3 bytes")
                               .arg(Param.FName)
                               .arg(Utf8.size())
                               .arg(kMaxVaryingBytes));
            S.Bytes.resize(Utf8.size() + 2);
            const auto Len = static_cast<unsigned short>(Utf8.size());
            // The length word is copied in the machine's byte order.
            std::memcpy(S.Bytes.data(), &Len, 2);
            std::memcpy(S.Bytes.data() + 2, Utf8.constData(), Utf8.size());
            V.sqltype = SQL_VARYING | 1;
            V.sqlsubtype = kCharsetUtf8;
            V.sqllen = static_cast<short>(Len);
            V.sqldata = S.Bytes.data();
            break;
        }
        }
    }
}

// Fetches the next row into the output buffers; the end of the cursor just clears HasRow, and any
// other nonzero return raises.
void TIBSQL::Impl::Fetch()
{
    ISC_STATUS_ARRAY St;
    const ISC_STATUS Rc = isc_dsql_fetch(St, &Handle, kDialect, Out.P());
    if (Rc == 0) {
        HasRow = true;
        return;
    }
    HasRow = false;
    if (Rc != 100)
        RaiseStatus(St);
}

// Case-insensitive, so ParamByName("id") finds the stored "ID".
int TIBSQL::Impl::ParamIndex(const QString& AName) const
{
    for (size_t I = 0; I < Params.size(); ++I)
        if (Params[I]->FName.compare(AName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(I);
    return -1;
}

// Prepares now rather than at the first ExecQuery; raises as EnsurePrepared does.
void TIBSQL::Prepare() { d->EnsurePrepared(); }

// Distinct names in order of first appearance, upper-cased by the parser.
QStringList TIBSQL::ParamNames()
{
    d->EnsureParsed();
    QStringList Names;
    for (const auto& P : d->Params)
        Names << P->FName;
    return Names;
}

// Parses first, so the object can be set before the statement is ever prepared.
TIBParam& TIBSQL::ParamByName(const QString& AName)
{
    d->EnsureParsed();
    const int I = d->ParamIndex(AName);
    if (I < 0)
        RaiseError(QStringLiteral("Parameter \"%1\" not found").arg(AName));
    return *d->Params[I];
}

int TIBSQL::ParamCount()
{
    d->EnsureParsed();
    return static_cast<int>(d->Params.size());
}

TIBParam& TIBSQL::Params(int AIndex)
{
    d->EnsureParsed();
    if (AIndex < 0 || AIndex >= static_cast<int>(d->Params.size()))
        RaiseError(QStringLiteral("Parameter index %1 out of range").arg(AIndex));
    return *d->Params[AIndex];
}

// Prepares if needed, closes any earlier cursor, fills input and executes; for a SELECT the first
// row is fetched at once so Eof is meaningful right after.
void TIBSQL::ExecQuery()
{
    // Statements of worker threads (the totals of lists, on a connection of
    // their own) are not reported: the hook belongs to the program's thread.
    if (OnExecute && (!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread()))
        OnExecute(Text());
    // Preparing may itself close the cursor; the CloseCursor after it covers a reused handle.
    d->EnsurePrepared();
    d->CloseCursor();
    // Transaction control statements raise before any input is filled or sent.
    switch (d->StmtType) {
    case isc_info_sql_stmt_start_trans:
    case isc_info_sql_stmt_commit:
    case isc_info_sql_stmt_rollback:
        RaiseError(QStringLiteral("Transactions are started and ended through TIBTransaction, not by a statement"));
    default:
        break;
    }
    // Filling input may already write blobs for string parameters bound to blob columns.
    d->FillInput();
    // No input area is passed when the statement has no "?".
    XSQLDA* InDa = d->Occurrences.empty() ? nullptr : d->In.P();
    ISC_STATUS_ARRAY St;
    if (d->StmtType == isc_info_sql_stmt_select || d->StmtType == isc_info_sql_stmt_select_for_upd) {
        isc_dsql_execute(St, d->TrHandle(), &d->Handle, kDialect, InDa);
        Check(St);
        d->CursorOpen = true;
        d->Fetch();
    } else if (d->Out.Count() > 0) {
        // Singleton results: EXECUTE PROCEDURE, INSERT ... RETURNING.
        isc_dsql_execute2(St, d->TrHandle(), &d->Handle, kDialect, InDa, d->Out.P());
        Check(St);
        // The one result row sits in the output buffers; Next consumes it.
        d->HasRow = true;
    } else {
        isc_dsql_execute(St, d->TrHandle(), &d->Handle, kDialect, InDa);
        Check(St);
        d->HasRow = false;
    }
}

// True when no current row: after the last fetch, after a statement without results, or before any
// execute.
bool TIBSQL::Eof() const { return !d->HasRow; }

// With a cursor, fetches the next row and does nothing once past the end; without one, a pending
// singleton row is consumed, otherwise it raises.
void TIBSQL::Next()
{
    if (!d->CursorOpen) {
        if (!d->HasRow)
            RaiseError(QStringLiteral("Statement has no open cursor"));
        d->HasRow = false;  // the one row of a singleton result is consumed
        return;
    }
    if (!d->HasRow)
        return;
    d->Fetch();
}

void TIBSQL::Close()
{
    d->CloseCursor();
}

// True only while a SELECT cursor is open.
bool TIBSQL::Open() const { return d->CursorOpen; }

// Asks the server for its record counts: SELECT statements return the selected count, others the
// sum of inserted, updated and deleted; -1 when unprepared or the request fails.
int TIBSQL::RowsAffected() const
{
    if (!d->Handle || !d->Prepared)
        return -1;
    char Item = isc_info_sql_records;
    char Buf[64] = {};
    ISC_STATUS_ARRAY St;
    isc_dsql_sql_info(St, &d->Handle, 1, &Item, sizeof Buf, Buf);
    if (Failed(St) || Buf[0] != isc_info_sql_records)
        return -1;
    long Select = 0, Changed = 0;
    // Skips the outer tag and its two-byte length; each inner item is a tag, a two-byte length and
    // a value.
    const char* P = Buf + 3;
    const char* End = Buf + sizeof Buf;
    while (P < End && *P != isc_info_end) {
        const char Tag = *P;
        const short Len = static_cast<short>(isc_vax_integer(P + 1, 2));
        // An item running past the buffer ends the walk with the counts so far.
        if (P + 3 + Len > End)
            break;
        const long Value = isc_vax_integer(P + 3, Len);
        if (Tag == isc_info_req_select_count)
            Select = Value;
        else if (Tag == isc_info_req_insert_count || Tag == isc_info_req_update_count
                 || Tag == isc_info_req_delete_count)
            Changed += Value;
        P += 3 + Len;
    }
    if (d->StmtType == isc_info_sql_stmt_select || d->StmtType == isc_info_sql_stmt_select_for_upd)
        return static_cast<int>(Select);
    return static_cast<int>(Changed);
}

// 0 until prepared; afterwards the described column count.
int TIBSQL::FieldCount() const { return d->Prepared ? d->Out.Count() : 0; }

const TIBField& TIBSQL::Fields(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FieldCount())
        RaiseError(QStringLiteral("Field index %1 out of range").arg(AIndex));
    return d->Fields[AIndex];
}

// Case-insensitive match on column alias names; -1 when unprepared or absent.
int TIBSQL::FieldIndex(const QString& AName) const
{
    if (!d->Prepared)
        return -1;
    for (size_t I = 0; I < d->FieldNames.size(); ++I)
        if (d->FieldNames[I].compare(AName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(I);
    return -1;
}

const TIBField& TIBSQL::FieldByName(const QString& AName) const
{
    const int I = FieldIndex(AName);
    if (I < 0)
        RaiseError(QStringLiteral("Field \"%1\" not found").arg(AName));
    return d->Fields[I];
}

// ---------------------------------------------------------------------------
// TIBField

namespace {

// NULL only for a nullable column whose indicator is negative.
bool VarIsNull(const XSQLVAR& AVar) { return (AVar.sqltype & 1) && *AVar.sqlind < 0; }

}  // namespace

// Raises when there is no current row; callers pass indexes below the column count.
const XSQLVAR& TIBSQL::Impl::CurrentVar(int AIndex) const
{
    if (!HasRow)
        RaiseError(QStringLiteral("Field \"%1\": there is no current row").arg(FieldNames[AIndex]));
    return Out.P()->sqlvar[AIndex];
}

QString TIBField::Name() const { return FSql->d->FieldNames[FIndex]; }

bool TIBField::IsNull() const { return VarIsNull(FSql->d->CurrentVar(FIndex)); }

// Decodes the current row's column into a Variant by its SQL type; NULL gives a Null variant and
// unsupported types raise.
Variant TIBField::AsVariant() const
{
    const TIBSQL::Impl& S = *FSql->d;
    const XSQLVAR& V = S.CurrentVar(FIndex);
    if (VarIsNull(V))
        return Variant::Null();
    const char* Data = V.sqldata;
    switch (V.sqltype & ~1) {
    case SQL_SHORT: {
        int16_t X;
        std::memcpy(&X, Data, sizeof X);
        // Unscaled SHORT and LONG give an int; scaled ones go through ScaledToVariant, as INT64
        // always does, so an unscaled INT64 becomes Int64.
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
        // sqllen is the byte size of the CHAR column, and the low byte of the subtype is its
        // character set.
        return Variant(DecodeFixedText(Data, V.sqllen, static_cast<short>(V.sqlsubtype & 0xFF)));
    case SQL_VARYING: {
        uint16_t Len;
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
        // The blob is read again from the server on every call and needs the connection and
        // transaction still active.
        const QByteArray Bytes = ReadBlob(S.DbHandle(), S.TrHandle(), Id);
        // Text blobs are UTF-8; other sub-types come back byte for byte.
        return Variant(V.sqlsubtype == 1 ? QString::fromUtf8(Bytes) : QString::fromLatin1(Bytes));
    }
    default:
        RaiseError(QStringLiteral("Field \"%1\": SQL type %2 is not supported").arg(Name()).arg(V.sqltype & ~1));
    }
}

// Unscaled LONG and SHORT are read straight from the buffer; NULL gives 0.
int TIBField::AsInteger() const
{
    const XSQLVAR& V = FSql->d->CurrentVar(FIndex);
    if (VarIsNull(V))
        return 0;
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
    // Other types convert through the Variant, so a text column goes through Variant's own string
    // conversion.
    return AsVariant().ToInt();
}

// NULL gives an empty string; other values use Variant's string conversion.
QString TIBField::AsString() const
{
    const Variant Value = AsVariant();
    return Value.IsNull() ? QString() : Value.ToString();
}

// NULL gives a default Currency.
Currency TIBField::AsCurrency() const
{
    const Variant Value = AsVariant();
    return Value.IsNull() ? Currency() : Value.ToCurrency();
}

// NULL gives 0.0.
double TIBField::AsDouble() const
{
    const Variant Value = AsVariant();
    return Value.IsNull() ? 0.0 : Value.ToDouble();
}

// NULL gives 0.0, the TDateTime origin.
TDateTime TIBField::AsDate() const
{
    const Variant Value = AsVariant();
    return Value.IsNull() ? 0.0 : Value.ToDate();
}

// ---------------------------------------------------------------------------
// Packed rows

namespace {

// A scaled integer packed as ScaledToVariant would read it.
void PackScaled(TPackedWriter& AWriter, int64_t AValue, int AScale)
{
    // Packs the value as the Variant from ScaledToVariant would read, but unscaled values in int32
    // range use the shorter Int item.
    if (AScale == 0) {
        if (AValue >= std::numeric_limits<int32_t>::min() && AValue <= std::numeric_limits<int32_t>::max())
            AWriter.Int(static_cast<int>(AValue));
        else
            AWriter.Value(Variant::FromInt64(AValue));
        return;
    }
    if (AScale < 0 && AScale >= -4) {
        const int64_t Mult = Pow10(4 + AScale);
        const int64_t Limit = std::numeric_limits<int64_t>::max() / Mult;
        if (AValue <= Limit && AValue >= -Limit) {
            AWriter.Currency(AValue * Mult);
            return;
        }
    }
    AWriter.Value(ScaledToVariant(AValue, AScale));
}

}  // namespace

// Appends the current row to AOut through TPackedWriter, one item per column; types with a direct
// form are packed from the buffers, the rest through AsVariant.
void TIBSQL::PackRow(std::string& AOut) const
{
    const size_t Start = AOut.size();
    // Raises with no current row; on any exception AOut is cut back to its starting size, so a
    // partial row is never left behind.
    try {
        TPackedWriter W(AOut);
        const int N = FieldCount();
        for (int I = 0; I < N; ++I) {
            const XSQLVAR& V = d->CurrentVar(I);
            if (VarIsNull(V)) {
                W.Null();
                continue;
            }
            const char* Data = V.sqldata;
            switch (V.sqltype & ~1) {
            case SQL_SHORT: {
                int16_t X;
                std::memcpy(&X, Data, sizeof X);
                if (V.sqlscale == 0)
                    W.Int(X);
                else
                    PackScaled(W, X, V.sqlscale);
                break;
            }
            case SQL_LONG: {
                int32_t X;
                std::memcpy(&X, Data, sizeof X);
                if (V.sqlscale == 0)
                    W.Int(X);
                else
                    PackScaled(W, X, V.sqlscale);
                break;
            }
            case SQL_INT64: {
                int64_t X;
                std::memcpy(&X, Data, sizeof X);
                PackScaled(W, X, V.sqlscale);
                break;
            }
            case SQL_VARYING: {
                uint16_t Len;
                std::memcpy(&Len, Data, sizeof Len);
                if ((V.sqlsubtype & 0xFF) == kCharsetOctets)
                    W.Latin1(Data + 2, Len);
                else
                    W.Utf8(Data + 2, Len);
                break;
            }
            case SQL_TYPE_DATE: {
                ISC_DATE X;
                std::memcpy(&X, Data, sizeof X);
                // Day number relative to the TDateTime origin, the same value DateFromIsc gives.
                W.Day(static_cast<int32_t>(X - kDateOffset));
                break;
            }
            case SQL_BOOLEAN:
                W.Bool(*reinterpret_cast<const FB_BOOLEAN*>(Data) != FB_FALSE);
                break;
            default:
                // Fixed text, floats, times and blobs: read as a variant first.
                W.Value(d->Fields[I].AsVariant());
                break;
            }
        }
    } catch (...) {
        AOut.resize(Start);
        throw;
    }
}
