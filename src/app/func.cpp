/*
 * Keeps the process-wide session: one database and one transaction, the loaded object list and a
 * reusable gen_id statement. They are owned by unique_ptrs in the anonymous namespace and exposed
 * as raw pointers. InitProcess must run before ConnectDatabase, which reads client.ini, opens the
 * database and starts the transaction. DisconnectDatabase and DoneProcess undo this, dropping the
 * prepared statement before the connection closes. Each commit or rollback helper then gives back
 * exclusive schema access when this connection holds it.
 */
#include "func.h"

#include "Ini.h"
#include "meta/Accounts.h"
#include "meta/Changes.h"
#include "UserFiles.h"
#include "meta/AgrSum.h"
#include "meta/Obj.h"
#include "meta/SchemaLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

TIBDatabase* IBDatabase = nullptr;
TIBTransaction* IBTransaction = nullptr;
bool Connected = false;
TObjList* ObjList = nullptr;
bool ObjListLoaded = false;
int UserId = 0;
QString UserName;
bool DevMode = false;
bool ShowDebugMessages = false;
TProgressProc OnLoadProgress;
std::function<void(const QString&)> DebugMessageHandler;
QString ClientIniDir;

namespace {
// A schema change ends with the commit or rollback of the work that made
// it: the database is given back to everybody. The change itself is done by
// then, so a failure here is not the caller's (the lock row names a
// connection, and it expires with it).
void ReleaseSchemaAfterCommit()
{
    // Without a held lock an ordinary commit does no extra work.
    if (!HoldsExclusiveAccess()) return;
    try {
        ReleaseExclusiveAccess();
    } catch (const Exception&) {
        // see above
    }
}

// Process-wide owners of the globals above.
std::unique_ptr<TIBDatabase> GDatabase;
std::unique_ptr<TIBTransaction> GTransaction;
std::unique_ptr<TObjList> GObjList;
// Created lazily by GenId and reused. It is reset whenever the connection ends.
std::unique_ptr<TIBSQL> GGenIdSql;
}  // namespace

void InitProcess()
{
    // A second call does nothing, so the first database and transaction are kept.
    if (GDatabase) return;
    GDatabase = NewIBDatabase();
    IBDatabase = GDatabase.get();
    // IBDatabase is set just above, because NewIBTransaction without an argument binds the
    // transaction to that global.
    GTransaction = NewIBTransaction();
    IBTransaction = GTransaction.get();
}

void DoneProcess()
{
    GGenIdSql.reset();
    // A Load that threw leaves GObjList set with ObjListLoaded false, so either condition frees
    // it.
    if (ObjListLoaded || GObjList) FreeObjList();
    TChangeFeed::Stop();
    if (GDatabase && GDatabase->Connected()) GDatabase->Close();
    Connected = false;
    // The transaction is dropped before the database it refers to.
    GTransaction.reset();
    IBTransaction = nullptr;
    GDatabase.reset();
    IBDatabase = nullptr;
    UserName.clear();
}

std::unique_ptr<TIBDatabase> NewIBDatabase()
{
    auto db = std::make_unique<TIBDatabase>();
    // No login prompt is shown, so the credentials read from client.ini are used as they are.
    db->LoginPrompt = false;
    return db;
}

std::unique_ptr<TIBTransaction> NewIBTransaction(TIBDatabase* ADatabase)
{
    auto tr = std::make_unique<TIBTransaction>(ADatabase ? ADatabase : IBDatabase);
    tr->DefaultAction = TTransactionAction::taRollback;
    tr->Params.clear();
    // Firebird options: reads see the latest committed record versions, and a lock conflict fails
    // at once instead of waiting.
    tr->Params << QStringLiteral("read_committed") << QStringLiteral("rec_version") << QStringLiteral("nowait");
    return tr;
}

std::unique_ptr<TIBSQL> NewIBSQL()
{
    return std::make_unique<TIBSQL>(IBDatabase, IBTransaction);
}

QString ClientIniFileName()
{
    // A ClientIniDir that is set overrides both lookups.
    if (!ClientIniDir.isEmpty()) return QDir(ClientIniDir).filePath(QStringLiteral("client.ini"));
    // Next to the program; else the user's own (an installed client).
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("client.ini"));
    if (QFileInfo::exists(beside)) return beside;
    const QString user = UserClientIniFileName();
    // When neither file exists, the path beside the program is still returned, and ReadClientIni
    // then applies its defaults.
    return QFileInfo::exists(user) ? user : beside;
}

void ConnectDatabase()
{
    ForgetAccount();
    ReadClientIni(IBDatabase, ClientIniFileName(), QStringLiteral("base.fdb"), QStringLiteral("UTF8"));
    // Whitespace-only names are rejected too, before Open is tried.
    if (IBDatabase->DatabaseName.trimmed().isEmpty())
        throw Exception(QStringLiteral("Не указана база данных: параметр DataBaseName в client.ini пуст. Укажите в нём "
                                       "файл базы данных или сервер и файл, затем повторите вход."));
    IBDatabase->Open();
    IBTransaction->StartTransaction();
    Connected = true;
    // Checked after the transaction has started. When the schema is locked the connection is
    // closed again and the error propagates.
    DisconnectIfSchemaLocked();
}

void DisconnectIfSchemaLocked()
{
    try {
        CheckSchemaNotLocked();
    } catch (...) {
        DisconnectDatabase();
        // Rethrows the original exception unchanged.
        throw;
    }
}

void DisconnectDatabase()
{
    TChangeFeed::Stop();
    // Statements prepared on this connection die with it.
    GGenIdSql.reset();
    ForgetAccount();
    StopSchemaWaitEvents();
    // The lock is given back before the close, while its connection still exists.
    ReleaseSchemaAfterCommit();
    IBDatabase->Close();
    Connected = false;
}

void LoadObjList()
{
    GObjList = std::make_unique<TObjList>();
    ObjList = GObjList.get();
    ObjList->Load();
    // Set only after Load returns, so a failed Load leaves the flag false.
    ObjListLoaded = true;
    // Totals of a summing field whose counting was cut short (the program
    // stopped between its two commits) are counted now.
    const QStringList uncounted = CountMarkedAgrFlds();
    // An empty list means there was nothing left to count, and no message is shown.
    if (!uncounted.isEmpty())
        DebugMessage(QStringLiteral("Итоги суммирующих полей пока не подсчитаны: ") + uncounted.join(QStringLiteral(", ")));
}

void FreeObjList()
{
    ObjList = nullptr;
    GObjList.reset();
    ObjListLoaded = false;
}

void CommitRetaining()
{
    IBTransaction->CommitRetaining();
    ReleaseSchemaAfterCommit();
}

void RollbackRetaining()
{
    IBTransaction->RollbackRetaining();
    ReleaseSchemaAfterCommit();
}

void CommitOrRollback(const std::function<void()>& AWork)
{
    try {
        AWork();
        // The commit is inside the try, so a failing commit is also rolled back before the error
        // propagates.
        CommitRetaining();
    } catch (...) {
        RollbackRetaining();
        throw;
    }
}

int GenId(const QString& AGenName)
{
    if (!GGenIdSql) GGenIdSql = NewIBSQL();
    TIBSQL& q = *GGenIdSql;
    // Firebird's gen_id(name, 1) increments the generator and returns the new value. The name goes
    // into the SQL text as given, and each call replaces the statement's text.
    q.SQL = QStringList{Format(QStringLiteral("select gen_id(%s, 1) from RDB$DATABASE"), {AGenName})};
    TIBSQLCloser closer{q};
    q.ExecQuery();
    return q.Fields(0).AsInteger();
}

void DebugMessage(const QString& AMessage)
{
    if (!ShowDebugMessages) return;
    if (DebugMessageHandler) DebugMessageHandler(AMessage);
}

void DebugMessageFmt(const QString& AFormat, const QList<Variant>& AArgs)
{
    if (!ShowDebugMessages) return;
    // Formatting happens only when messages are shown, so disabled debug output costs no
    // formatting.
    DebugMessage(Format(AFormat, AArgs));
}

void AddStr(QString& S, const QString& T)
{
    // For example, S = "a" and T = "b" give "a,\rb"; an empty S simply becomes "b".
    if (S.isEmpty())
        S = T;
    else
        S = S + QStringLiteral(",\r") + T;
}
