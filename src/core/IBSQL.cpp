/*
 * Runs one SQL statement through the Firebird client API: its text is scanned for named
 * parameters, prepared on the server, executed with values taken from the parameter objects, and
 * read row by row. EnsurePrepared drives the order: parse (cached by text and ParamCheck), move
 * the registrations to the current connection and transaction, then prepare only when the server
 * text changed. DoPrepare lays the output XSQLDA over OutBuf and OutInd and records the server's
 * type for each input marker. FillInput then points each input XSQLVAR at a slot rewritten for the
 * value's own type. ExecQuery picks cursor, singleton or plain execution from the statement type,
 * Next and Fetch move HasRow, and PackRow serialises the current row.
 */
#include "IBSQL.h"

#include "IBInternal.h"
#include "PackedRow.h"
#include "SqlParser.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <cstring>
#include <limits>

using namespace IBXDetail;

// Shared by all statements; ExecQuery calls it before preparing, so the text is reported even when
// preparation then fails.
std::function<void(const QString&)> TIBSQL::OnExecute;

TIBSQL::TIBSQL(TIBDatabase* ADatabase, TIBTransaction* ATransaction)
    : Database(ADatabase), Transaction(ATransaction), d(std::make_unique<Impl>())
{
    // Self must be set before binding, because BindDb and BindTr put this pointer into the
    // connection's and transaction's statement lists.
    d->Self = this;
    d->BindDb(ADatabase);
    d->BindTr(ATransaction);
}

TIBSQL::~TIBSQL()
{
    // The server handle is dropped while the connection is still bound; removing both
    // registrations afterwards keeps a later transaction end or destructor from reaching this
    // object through its lists.
    d->FreeHandle();
    d->BindTr(nullptr);
    d->BindDb(nullptr);
}

// The parse cache compares this exact joined text, so a change in any line forces a new parse.
QString TIBSQL::Text() const { return SQL.join(QLatin1String("\r\n")); }

// Rebuilds Params and Occurrences unless both the text and ParamCheck match the last parse. For
// example "where A = :X or B = :X and C = :Y" gives Params [X, Y] and Occurrences [0, 0, 1], one
// entry per question mark in ServerText.
void TIBSQL::Impl::EnsureParsed()
{
    const QString Source = Self->Text();
    if (Parsed && Source == ParsedSource && ParsedParamCheck == Self->ParamCheck)
        return;
    TParsedSql P;
    // With ParamCheck off or DDL text the scan is skipped, Names stays empty and the statement
    // goes out with no input parameters.
    if (Self->ParamCheck && !IsDdlText(Source))
        P = ParseSqlParams(Source);
    else
        P.Text = Source;

    // Keep the parameter objects (and their values) whose names remain.
    std::vector<std::unique_ptr<TIBParam>> NewParams;
    std::vector<int> NewOcc;
    NewOcc.reserve(P.Names.size());
    // A name already added in this pass reuses its index, so repeated occurrences share one object
    // and one value.
    for (const QString& Name : P.Names) {
        int Index = -1;
        for (size_t I = 0; I < NewParams.size(); ++I)
            if (NewParams[I]->FName == Name)
                Index = static_cast<int>(I);
        if (Index < 0) {
            std::unique_ptr<TIBParam> Param;
            // An old object is moved out, leaving a null behind, hence the null test; objects
            // whose names no longer occur are destroyed with the old vector.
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
    // ServerText is what DoPrepare sends and what EnsurePrepared compares with PreparedText to
    // decide whether to prepare again.
    ServerText = P.Text;
    ParsedSource = Source;
    ParsedParamCheck = Self->ParamCheck;
    Parsed = true;
}

// Returns the address of the connection's handle because the client calls take it by pointer;
// raises when the statement is unbound or the connection is closed.
isc_db_handle* TIBSQL::Impl::DbHandle() const
{
    if (!BoundDb || !BoundDb->Connected())
        RaiseError(QStringLiteral("Database is not connected"));
    return &BoundDb->d->Handle;
}

// Raises also when the transaction was never started, so every execution needs StartTransaction
// first.
isc_tr_handle* TIBSQL::Impl::TrHandle() const
{
    if (!BoundTr || !BoundTr->InTransaction())
        RaiseError(QStringLiteral("Transaction is not active"));
    return &BoundTr->d->Handle;
}

// Parsing comes first so ServerText is current; binding then frees the handle when the database
// changed and closes the cursor when the transaction changed; the two handle calls are made only
// for their checks, so both raise before any server call.
void TIBSQL::Impl::EnsurePrepared()
{
    if (!Self->Database)
        RaiseError(QStringLiteral("Statement has no database"));
    if (!Self->Transaction)
        RaiseError(QStringLiteral("Statement has no transaction"));
    EnsureParsed();
    BindDb(Self->Database);
    BindTr(Self->Transaction);
    DbHandle();
    TrHandle();
    // A change of database clears Prepared through FreeHandle, so only an unchanged text on a live
    // handle skips the prepare.
    if (Prepared && Handle && PreparedText == ServerText)
        return;
    DoPrepare();
}

// Prepared is cleared at the start and set only at the end, so a failure anywhere in between
// leaves the statement to be prepared again on the next call.
void TIBSQL::Impl::DoPrepare()
{
    CloseCursor();
    Prepared = false;
    ISC_STATUS_ARRAY St;
    // A handle is allocated once per connection binding and reused when new text is prepared.
    if (!Handle) {
        isc_dsql_allocate_statement(St, DbHandle(), &Handle);
        if (Failed(St)) {
            Handle = 0;
            RaiseStatus(St);
        }
    }
    // A length of 0 tells the client the text is null-terminated, which QByteArray's data is.
    const QByteArray Text = ServerText.toUtf8();
    // Sixteen columns are tried first; when the server reports more (sqld above sqln) the area is
    // enlarged and described again rather than prepared twice.
    Out.Alloc(16);
    isc_dsql_prepare(St, TrHandle(), &Handle, static_cast<unsigned short>(0), Text.constData(), kDialect, Out.P());
    Check(St);
    if (Out.P()->sqld > Out.P()->sqln) {
        Out.Alloc(Out.P()->sqld);
        isc_dsql_describe(St, &Handle, kDialect, Out.P());
        Check(St);
    }

    // Output buffers: every column at an 8-byte boundary, indicators apart.
    const int NOut = Out.P()->sqld;
    // Each column takes its size rounded up to a multiple of 8, plus 2 bytes for a VARYING length
    // word: an INTEGER then a VARYING of sqllen 10 get offsets 0 and 8, and Total 24.
    std::vector<size_t> Offsets(NOut);
    size_t Total = 0;
    for (int I = 0; I < NOut; ++I) {
        const XSQLVAR& V = Out.P()->sqlvar[I];
        size_t Size = static_cast<size_t>(V.sqllen);
        if ((V.sqltype & ~1) == SQL_VARYING)
            Size += 2;
        Offsets[I] = Total;
        Total += (std::max<size_t>(Size, 1) + 7) / 8 * 8;
    }
    // OutBuf holds int64_t so every offset is 8-byte aligned; OutInd keeps at least one element so
    // its data pointer is valid for a statement with no columns.
    OutBuf.assign(Total / 8 + 1, 0);
    OutInd.assign(std::max(NOut, 1), 0);
    FieldNames.clear();
    Fields.clear();
    FieldNames.reserve(NOut);
    Fields.resize(NOut);
    for (int I = 0; I < NOut; ++I) {
        XSQLVAR& V = Out.P()->sqlvar[I];
        // These pointers address OutBuf and OutInd directly, so neither vector may be resized
        // before the next DoPrepare or fetches would write into freed memory.
        V.sqldata = reinterpret_cast<char*>(OutBuf.data()) + Offsets[I];
        V.sqlind = &OutInd[I];
        // Columns are named by their alias, so FieldIndex finds a column by the name given with
        // AS.
        FieldNames.push_back(QString::fromUtf8(V.aliasname, V.aliasname_length));
        Fields[I].FSql = Self;
        Fields[I].FIndex = I;
    }

    // Input: the server's description of every "?".
    const int NIn = static_cast<int>(Occurrences.size());
    // Sized to the number of question marks from the parse, then enlarged if the server describes
    // more.
    In.Alloc(NIn);
    isc_dsql_describe_bind(St, &Handle, kDialect, In.P());
    Check(St);
    if (In.P()->sqld > In.P()->sqln) {
        const int Described = In.P()->sqld;
        In.Alloc(Described);
        isc_dsql_describe_bind(St, &Handle, kDialect, In.P());
        Check(St);
    }
    // FillInput pairs Occurrences[i] with sqlvar[i], so the two counts must agree before any value
    // is bound.
    if (In.P()->sqld != NIn)
        RaiseError(QStringLiteral("The statement has %1 parameters but %2 are named:\n%3")
                       .arg(In.P()->sqld)
                       .arg(NIn)
                       .arg(ServerText));
    // Only the declared type, subtype, scale and length are kept, because FillInput overwrites the
    // XSQLVARs on every execution.
    InSlots.assign(NIn, TInSlot());
    for (int I = 0; I < NIn; ++I) {
        const XSQLVAR& V = In.P()->sqlvar[I];
        TInSlot& S = InSlots[I];
        S.Type = static_cast<short>(V.sqltype & ~1);
        S.SubType = V.sqlsubtype;
        S.Scale = V.sqlscale;
        S.Len = V.sqllen;
    }

    // The reply is a tag byte, a two-byte little-endian length and the value; ExecQuery uses the
    // type to choose between cursor, singleton and plain execution.
    char Item = isc_info_sql_stmt_type;
    char Buf[16] = {};
    isc_dsql_sql_info(St, &Handle, 1, &Item, sizeof Buf, Buf);
    Check(St);
    // StmtType stays 0 when the reply does not begin with the requested tag.
    StmtType = 0;
    if (Buf[0] == isc_info_sql_stmt_type) {
        const short Len = static_cast<short>(isc_vax_integer(Buf + 1, 2));
        StmtType = static_cast<int>(isc_vax_integer(Buf + 3, Len));
    }
    PreparedText = ServerText;
    Prepared = true;
}

// Describes each input by the value the program set rather than by the server's declared type,
// leaving conversion to the server. Slot i sends Params[Occurrences[i]], so a name used twice is
// sent twice, and each slot's storage lives in InSlots so the pointers stay valid through the
// execute call.
void TIBSQL::Impl::FillInput()
{
    XSQLDA* Da = In.P();
    for (size_t I = 0; I < Occurrences.size(); ++I) {
        XSQLVAR& V = Da->sqlvar[I];
        TInSlot& S = InSlots[I];
        const TIBParam& Param = *Params[Occurrences[I]];
        const Variant& Value = Param.FValue;
        // Indicator, scale and subtype are reset because the slot may have held another variant
        // type on the previous execution.
        S.Ind = 0;
        V.sqlind = &S.Ind;
        V.sqlscale = 0;
        V.sqlsubtype = 0;
        const bool NumericTarget = S.Type == SQL_SHORT || S.Type == SQL_LONG || S.Type == SQL_INT64
                                   || S.Type == SQL_FLOAT || S.Type == SQL_DOUBLE || S.Type == SQL_D_FLOAT;
        switch (Value.Type()) {
        case VarType::Empty:
        // A null keeps the declared type and length and points at a zeroed buffer two bytes
        // longer, room for a VARYING length word; the -1 indicator makes the server ignore the
        // data.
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
        // With scale -4 the raw integer counts ten-thousandths, so 12.3456 is sent as 123456.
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
            // A whole day number goes as DATE and anything with a fraction as TIMESTAMP: 45000.0
            // is a DATE, 45000.5 a TIMESTAMP at noon.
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
            // A boolean aimed at a numeric column is sent as INTEGER 1 or 0; any other target gets
            // a native BOOLEAN.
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
            // For a blob parameter the text is first written to a new blob in the active
            // transaction and only the blob id is sent; subtype 1 is encoded for UTF-8, any other
            // for octets.
            if (S.Type == SQL_BLOB) {
                const short Charset = S.SubType == 1 ? kCharsetUtf8 : kCharsetOctets;
                S.Num.Quad = WriteBlob(DbHandle(), TrHandle(), EncodeText(Str, Charset));
                V.sqltype = SQL_BLOB | 1;
                V.sqlsubtype = S.SubType;
                V.sqllen = sizeof(ISC_QUAD);
                V.sqldata = reinterpret_cast<char*>(&S.Num.Quad);
                break;
            }
            const QByteArray Utf8 = Str.toUtf8();
            // The limit keeps the length inside the 16-bit length word and the short sqllen;
            // longer text can only go to a blob target through the branch above.
            if (Utf8.size() > kMaxVaryingBytes)
                RaiseError(QStringLiteral("Parameter \"%1\": text of %2 bytes is longer than %3 bytes")
                               .arg(Param.FName)
                               .arg(Utf8.size())
                               .arg(kMaxVaryingBytes));
            // The slot holds a VARYING: a two-byte length in host order followed by the bytes, so
            // "abc" takes five bytes.
            S.Bytes.resize(Utf8.size() + 2);
            const auto Len = static_cast<unsigned short>(Utf8.size());
            std::memcpy(S.Bytes.data(), &Len, 2);
            std::memcpy(S.Bytes.data() + 2, Utf8.constData(), Utf8.size());
            V.sqltype = SQL_VARYING | 1;
            // On a text XSQLVAR the subtype carries the character set, so the server converts from
            // UTF-8 to the column's set.
            V.sqlsubtype = kCharsetUtf8;
            V.sqllen = static_cast<short>(Len);
            V.sqldata = S.Bytes.data();
            break;
        }
        }
    }
}

// Status 100 means the cursor is exhausted and only clears HasRow; any other non-zero status
// raises with HasRow already false.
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

// Returns the first name matching without regard to case, -1 when none does.
int TIBSQL::Impl::ParamIndex(const QString& AName) const
{
    for (size_t I = 0; I < Params.size(); ++I)
        if (Params[I]->FName.compare(AName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(I);
    return -1;
}

void TIBSQL::Prepare() { d->EnsurePrepared(); }

// Only parses, without asking the server, so names can be listed before connecting.
QStringList TIBSQL::ParamNames()
{
    d->EnsureParsed();
    QStringList Names;
    for (const auto& P : d->Params)
        Names << P->FName;
    return Names;
}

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

// Indexes follow first occurrence in the text, matching ParamNames.
TIBParam& TIBSQL::Params(int AIndex)
{
    d->EnsureParsed();
    if (AIndex < 0 || AIndex >= static_cast<int>(d->Params.size()))
        RaiseError(QStringLiteral("Parameter index %1 out of range").arg(AIndex));
    return *d->Params[AIndex];
}

// The hook is called only on the application's main thread, or when no application object exists.
void TIBSQL::ExecQuery()
{
    if (OnExecute && (!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread()))
        OnExecute(Text());
    d->EnsurePrepared();
    // A cursor left from the previous execution is closed before new values are bound.
    d->CloseCursor();
    // Such statements would change the server's transaction while the TIBTransaction handle still
    // reported the old state.
    switch (d->StmtType) {
    case isc_info_sql_stmt_start_trans:
    case isc_info_sql_stmt_commit:
    case isc_info_sql_stmt_rollback:
        RaiseError(QStringLiteral("Transactions are started and ended through TIBTransaction, not by a statement"));
    default:
        break;
    }
    d->FillInput();
    // With no question marks the input area is passed as null.
    XSQLDA* InDa = d->Occurrences.empty() ? nullptr : d->In.P();
    ISC_STATUS_ARRAY St;
    // A select fetches its first row at once, so Eof is meaningful right after ExecQuery.
    if (d->StmtType == isc_info_sql_stmt_select || d->StmtType == isc_info_sql_stmt_select_for_upd) {
        isc_dsql_execute(St, d->TrHandle(), &d->Handle, kDialect, InDa);
        Check(St);
        d->CursorOpen = true;
        d->Fetch();
    } else if (d->Out.Count() > 0) {
        // Singleton results: EXECUTE PROCEDURE, INSERT ... RETURNING.
        isc_dsql_execute2(St, d->TrHandle(), &d->Handle, kDialect, InDa, d->Out.P());
        Check(St);
        d->HasRow = true;
    } else {
        isc_dsql_execute(St, d->TrHandle(), &d->Handle, kDialect, InDa);
        Check(St);
        d->HasRow = false;
    }
}

bool TIBSQL::Eof() const { return !d->HasRow; }

// Without a cursor, Next marks a singleton row as consumed and a second call raises; on a cursor
// at its end, Next does nothing instead of fetching past it.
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

bool TIBSQL::Open() const { return d->CursorOpen; }

// Reads the record counts of the last execution: after the outer tag and its two-byte length,
// hence Buf + 3, each item is a tag, a two-byte length and a value. A select returns its select
// count; others sum inserts, updates and deletes. Returns -1 when unprepared, on error or without
// the tag.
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
    const char* P = Buf + 3;
    const char* End = Buf + sizeof Buf;
    while (P < End && *P != isc_info_end) {
        const char Tag = *P;
        const short Len = static_cast<short>(isc_vax_integer(P + 1, 2));
        // An item that would run past the buffer ends the walk instead of being read.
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

// Zero until prepared, even when Out still describes an older text.
int TIBSQL::FieldCount() const { return d->Prepared ? d->Out.Count() : 0; }

const TIBField& TIBSQL::Fields(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FieldCount())
        RaiseError(QStringLiteral("Field index %1 out of range").arg(AIndex));
    return d->Fields[AIndex];
}

// The first column whose alias matches without regard to case wins, so of two equal aliases the
// leftmost is found.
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

// Every field read passes here, so reading without a current row raises with the column's name
// instead of returning old buffer contents; callers have already checked AIndex.
const XSQLVAR& TIBSQL::Impl::CurrentVar(int AIndex) const
{
    if (!HasRow)
        RaiseError(QStringLiteral("Field \"%1\": there is no current row").arg(FieldNames[AIndex]));
    return Out.P()->sqlvar[AIndex];
}

// ---------------------------------------------------------------------------
// Packed rows

namespace {

// A scaled integer packed as ScaledToVariant would read it.
void PackScaled(TPackedWriter& AWriter, int64_t AValue, int AScale)
{
    // An unscaled value that fits in 32 bits is packed as Int, a larger one as a 64-bit variant.
    if (AScale == 0) {
        if (AValue >= std::numeric_limits<int32_t>::min() && AValue <= std::numeric_limits<int32_t>::max())
            AWriter.Int(static_cast<int>(AValue));
        else
            AWriter.Value(Variant::FromInt64(AValue));
        return;
    }
    // Scales -1 to -4 become Currency by scaling up to four decimals: 12345 at scale -2 is
    // multiplied by 100 to 1234500, that is 123.45. Limit keeps the product inside int64; other
    // values go through ScaledToVariant.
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

// A 16- or 32-bit integer column, scaled or not.
template <typename T>
void PackSmallInt(TPackedWriter& AWriter, const char* AData, int AScale)
{
    T X;
    // memcpy reads the column without reinterpreting the char buffer as T.
    std::memcpy(&X, AData, sizeof X);
    if (AScale == 0)
        AWriter.Int(X);
    else
        PackScaled(AWriter, X, AScale);
}

}  // namespace

// Packs directly the types it can read from the buffers and hands the rest to AsVariant; on any
// exception AOut is cut back to its starting size and the exception passes on.
void TIBSQL::PackRow(std::string& AOut) const
{
    const size_t Start = AOut.size();
    try {
        TPackedWriter W(AOut);
        const int N = FieldCount();
        for (int I = 0; I < N; ++I) {
            // With no current row this raises on the first column, before anything is written.
            const XSQLVAR& V = d->CurrentVar(I);
            if (VarIsNull(V)) {
                W.Null();
                continue;
            }
            const char* Data = V.sqldata;
            switch (V.sqltype & ~1) {
            case SQL_SHORT:
                PackSmallInt<int16_t>(W, Data, V.sqlscale);
                break;
            case SQL_LONG:
                PackSmallInt<int32_t>(W, Data, V.sqlscale);
                break;
            case SQL_INT64: {
                int64_t X;
                std::memcpy(&X, Data, sizeof X);
                PackScaled(W, X, V.sqlscale);
                break;
            }
            case SQL_VARYING: {
                uint16_t Len;
                std::memcpy(&Len, Data, sizeof Len);
                // The low byte of a text subtype is its character set; octets are packed as
                // Latin-1 so each byte stays one character.
                if ((V.sqlsubtype & 0xFF) == kCharsetOctets)
                    W.Latin1(Data + 2, Len);
                else
                    W.Utf8(Data + 2, Len);
                break;
            }
            case SQL_TYPE_DATE: {
                ISC_DATE X;
                std::memcpy(&X, Data, sizeof X);
                // Server day numbers are shifted by kDateOffset to the TDateTime day count.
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
