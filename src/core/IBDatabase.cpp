/*
 * Attaches to and detaches from a Firebird database through the C client API, builds the database
 * parameter block from Params, and creates new database files with a CREATE DATABASE statement.
 * Open and CreateDatabase both call UseProgramEngineRoot first, so FIREBIRD is settled before the
 * library is first used. Close ends the connection's transactions and frees its statements'
 * handles before it detaches; the destructor does the same and then clears every back pointer that
 * transactions and statements hold to this connection.
 */
#include "IBDatabase.h"

#include "IBInternal.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <mutex>

using namespace IBXDetail;

namespace {

// Appends one clumplet: the tag, a single length byte, then the UTF-8 bytes. The length has to fit
// in that one byte, so values over 255 bytes raise; a user name of five ASCII letters appends the
// tag, 5 and the five bytes.
void AddDpbString(QByteArray& ADpb, char ATag, const QString& AName, const QString& AValue)
{
    const QByteArray V = AValue.toUtf8();
    if (V.size() > 255)
        RaiseError(QStringLiteral("Database parameter \"%1\" is too long").arg(AName));
    ADpb.append(ATag);
    ADpb.append(static_cast<char>(V.size()));
    ADpb.append(V);
}

// Unknown names and names without '=' raise, blank entries are skipped, and a repeated name is
// appended again. Without an lc_ctype entry UTF8 is added at the end, so the connection always
// gets a character set.
QByteArray BuildDpb(const QStringList& AParams)
{
    QByteArray Dpb;
    Dpb.append(static_cast<char>(isc_dpb_version1));
    // Every string of the parameter block (file name included) is UTF-8.
    Dpb.append(static_cast<char>(isc_dpb_utf8_filename));
    // The UTF-8 file name flag carries no value, only a zero length byte.
    Dpb.append('\0');
    bool HasCharset = false;
    for (const QString& Entry : AParams) {
        if (Entry.trimmed().isEmpty())
            continue;
        QString Name, Value;
        bool HasValue = false;
        SplitParam(Entry, QStringLiteral("isc_dpb_"), Name, Value, HasValue);
        char Tag = 0;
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
    if (!HasCharset)
        AddDpbString(Dpb, isc_dpb_lc_ctype, QStringLiteral("lc_ctype"), QStringLiteral("UTF8"));
    return Dpb;
}

// Makes an SQL string literal by doubling each single quote: it's becomes 'it''s'.
QString Quoted(const QString& AText)
{
    QString S = AText;
    S.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + S + QLatin1Char('\'');
}

}  // namespace

// Frees only the server handle of each statement; the statements stay in the list.
void TIBDatabase::Impl::ReleaseStatements()
{
    for (TIBSQL* S : Statements)
        S->d->FreeHandle();
}

TIBDatabase::TIBDatabase() : d(std::make_unique<Impl>()) {}

TIBDatabase::~TIBDatabase()
{
    // Close can raise, either from ending a transaction or from the detach.
    try {
        Close();
    } catch (...) {
        // Give up what cannot be ended properly; nothing may escape a destructor.
        for (TIBTransaction* T : d->Transactions) {
            if (T->d->Handle) {
                // The status of this rollback and of the detach below is not checked.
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
    // Runs whether or not Close succeeded, so no transaction or statement keeps a pointer to this
    // object once it is gone.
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

void UseProgramEngineRoot()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        if (qEnvironmentVariableIsSet("FIREBIRD"))
            return;
        // The canonical path of the /proc/self/exe link is the folder holding the running program.
        const QString Root = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/fbroot");
        if (QFileInfo::exists(Root + QStringLiteral("/firebird.conf")))
            qputenv("FIREBIRD", QFile::encodeName(Root));
    });
}

void TIBDatabase::Open()
{
    // Already attached: nothing is done, and Params are not read again.
    if (d->Handle)
        return;
    UseProgramEngineRoot();
    if (DatabaseName.isEmpty())
        RaiseError(QStringLiteral("Database name is empty"));
    const QByteArray Dpb = BuildDpb(Params);
    const QByteArray Name = DatabaseName.toUtf8();
    ISC_STATUS_ARRAY St;
    // The C API takes the name and block lengths as short, hence the casts.
    isc_attach_database(St, static_cast<short>(Name.size()), Name.constData(), &d->Handle,
                        static_cast<short>(Dpb.size()), Dpb.constData());
    if (Failed(St)) {
        // Cleared before raising, so Connected reports false after a failed attach.
        d->Handle = 0;
        RaiseStatus(St);
    }
}

void TIBDatabase::Close()
{
    if (!d->Handle)
        return;
    // Iterates over a copy, so changes to d->Transactions made while transactions end do not
    // disturb the loop; only those still in a transaction are ended.
    const std::vector<TIBTransaction*> Transactions = d->Transactions;
    for (TIBTransaction* T : Transactions)
        if (T->InTransaction())
            T->EndByDefaultAction();
    d->ReleaseStatements();
    ISC_STATUS_ARRAY St;
    isc_detach_database(St, &d->Handle);
    // When the detach fails, Check raises before the handle is cleared, so Connected still reports
    // true.
    Check(St);
    d->Handle = 0;
}

bool TIBDatabase::Connected() const { return d->Handle != 0; }

void* TIBDatabase::Handle() { return &d->Handle; }

void TIBDatabase::CreateDatabase(const QString& AName, const QString& AUser, const QString& APassword,
                                 const QString& ACharset, int APageSize)
{
    if (AName.isEmpty())
        RaiseError(QStringLiteral("Database name is empty"));
    UseProgramEngineRoot();
    if (QFileInfo::exists(AName))
        RaiseError(QStringLiteral("Database file \"%1\" already exists").arg(AName));
    // The character set name goes into the statement unquoted, so only letters, digits and
    // underscores pass; the name, user and password are quoted instead.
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
    // With zero database and transaction handles the statement creates the file and attaches to
    // it, leaving the new handle in Db; it is detached at once, so the database is left closed.
    isc_dsql_execute_immediate(St, &Db, &Tr, 0, Text.constData(), kDialect, nullptr);
    Check(St);
    if (Db) {
        isc_detach_database(St, &Db);
        Check(St);
    }
}

