// What the units of the Firebird access layer share and nobody else sees: the
// client library's handles and descriptors, status checks, value conversions
// and the private parts of connection, transaction and statement.
#pragma once

#include "IBDatabase.h"
#include "IBError.h"
#include "IBField.h"
#include "IBParam.h"
#include "IBSQL.h"
#include "IBTransaction.h"
#include "SysUtils.h"
#include "Variant.h"

#include <ibase.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace IBXDetail {

constexpr unsigned short kDialect = 3;
constexpr short kCharsetOctets = 1;
constexpr short kCharsetUtf8 = 4;
constexpr int kMaxVaryingBytes = 32765;
// ISC_DATE counts days from 1858-11-17; TDateTime counts from 1899-12-30.
constexpr ISC_DATE kDateOffset = 15018;
constexpr double kTimeUnitsPerDay = 864000000.0;  // ISC_TIME: 1/10000 s
constexpr long long kMsPerDay = 86400000;

inline bool Failed(const ISC_STATUS* AStatus) { return AStatus[0] == 1 && AStatus[1] != 0; }

[[noreturn]] void RaiseStatus(const ISC_STATUS* AStatus);
void Check(const ISC_STATUS* AStatus);
[[noreturn]] void RaiseError(const QString& AMessage);

// An XSQLDA of at least one variable, freed with its owner.
class TSqlda {
public:
    TSqlda() = default;
    TSqlda(const TSqlda&) = delete;
    TSqlda& operator=(const TSqlda&) = delete;
    ~TSqlda() { std::free(FP); }

    void Alloc(int ACount)
    {
        const int N = std::max(ACount, 1);
        std::free(FP);
        FP = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(N)));
        if (!FP)
            throw std::bad_alloc();
        FP->version = SQLDA_VERSION1;
        FP->sqln = static_cast<ISC_SHORT>(N);
    }
    XSQLDA* P() const { return FP; }
    int Count() const { return FP ? FP->sqld : 0; }

private:
    XSQLDA* FP = nullptr;
};

template <class T>
void AddUnique(std::vector<T*>& AList, T* AItem)
{
    if (AItem && std::find(AList.begin(), AList.end(), AItem) == AList.end())
        AList.push_back(AItem);
}

template <class T>
void RemoveItem(std::vector<T*>& AList, T* AItem)
{
    AList.erase(std::remove(AList.begin(), AList.end(), AItem), AList.end());
}

TDateTime DateFromIsc(ISC_DATE ADate);
TDateTime TimeFromIsc(ISC_TIME ATime);
// Negative day numbers keep the time as a positive fraction away from zero
// (-1.25 is 1899-12-29 06:00).
TDateTime TimestampFromIsc(const ISC_TIMESTAMP& ATs);
// Splits a day number into the calendar day and the time of day, rounded to
// milliseconds.
void DateTimeToIsc(TDateTime AValue, ISC_DATE& ADate, ISC_TIME& ATime);
int64_t Pow10(int AExp);
// A scaled integer read from the database: Integer, Currency or Double as the
// scale and the size allow.
Variant ScaledToVariant(int64_t AValue, int AScale);
QString DecodeText(const char* AData, int ALength, short ACharset);
QByteArray EncodeText(const QString& AText, short ACharset);
// CHAR columns arrive padded with blanks to their byte size; a UTF-8 CHAR(n)
// reserves four bytes a character. Cut the text back to n characters.
QString DecodeFixedText(const char* AData, int ALength, short ACharset);
QByteArray ReadBlob(isc_db_handle* ADb, isc_tr_handle* ATr, ISC_QUAD AId);
ISC_QUAD WriteBlob(isc_db_handle* ADb, isc_tr_handle* ATr, const QByteArray& AData);
// "name=value" split; the name lower-cased without an "isc_dpb_" / "isc_tpb_" prefix.
void SplitParam(const QString& AEntry, const QString& APrefix, QString& AName, QString& AValue, bool& AHasValue);
// True for statements whose first word is CREATE, ALTER or RECREATE.
bool IsDdlText(const QString& AText);

inline bool VarIsNull(const XSQLVAR& AVar) { return (AVar.sqltype & 1) && *AVar.sqlind < 0; }

// The value of one "?" of the statement while it is being sent.
struct TInSlot {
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
    short Ind = 0;
    // As described by the server.
    short Type = 0;
    short SubType = 0;
    short Scale = 0;
    short Len = 0;
};

}  // namespace IBXDetail

// ---------------------------------------------------------------------------
// TIBDatabase

struct TIBDatabase::Impl {
    isc_db_handle Handle = 0;
    std::vector<TIBTransaction*> Transactions;  // registered with this connection
    std::vector<TIBSQL*> Statements;            // registered with this connection

    void ReleaseStatements();
};

// ---------------------------------------------------------------------------
// TIBTransaction

struct TIBTransaction::Impl {
    isc_tr_handle Handle = 0;
    TIBDatabase* Bound = nullptr;    // the connection this object is registered with
    std::vector<TIBSQL*> Statements;  // registered with this transaction

    void Bind(TIBTransaction* ASelf, TIBDatabase* ADb)
    {
        if (Bound == ADb)
            return;
        if (Bound)
            IBXDetail::RemoveItem(Bound->d->Transactions, ASelf);
        Bound = ADb;
        if (Bound)
            IBXDetail::AddUnique(Bound->d->Transactions, ASelf);
    }
    void Ended();
};

struct TIBSQL::Impl {
    TIBSQL* Self = nullptr;
    isc_stmt_handle Handle = 0;
    TIBDatabase* BoundDb = nullptr;
    TIBTransaction* BoundTr = nullptr;

    // Parameters as parsed from the text.
    bool Parsed = false;
    QString ParsedSource;
    bool ParsedParamCheck = true;
    QString ServerText;
    std::vector<std::unique_ptr<TIBParam>> Params;
    std::vector<int> Occurrences;  // parameter index of each "?"

    // Prepared statement.
    bool Prepared = false;
    QString PreparedText;
    int StmtType = 0;
    IBXDetail::TSqlda In;
    IBXDetail::TSqlda Out;
    std::vector<IBXDetail::TInSlot> InSlots;
    std::vector<int64_t> OutBuf;
    std::vector<short> OutInd;
    std::vector<QString> FieldNames;
    std::vector<TIBField> Fields;

    // Cursor.
    bool CursorOpen = false;
    bool HasRow = false;

    void BindDb(TIBDatabase* ADb)
    {
        if (BoundDb == ADb)
            return;
        FreeHandle();
        if (BoundDb)
            IBXDetail::RemoveItem(BoundDb->d->Statements, Self);
        BoundDb = ADb;
        if (BoundDb)
            IBXDetail::AddUnique(BoundDb->d->Statements, Self);
    }
    void BindTr(TIBTransaction* ATr)
    {
        if (BoundTr == ATr)
            return;
        CloseCursor();
        if (BoundTr)
            IBXDetail::RemoveItem(BoundTr->d->Statements, Self);
        BoundTr = ATr;
        if (BoundTr)
            IBXDetail::AddUnique(BoundTr->d->Statements, Self);
    }
    // Closes the cursor; a cursor the server closed already is just forgotten.
    void CloseCursor() noexcept
    {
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
