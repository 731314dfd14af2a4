#include "SchemaLock.h"

#include "Obj.h"
#include "Accounts.h"
#include "app/func.h"
#include "core/IBX.h"

#include "core/IBEvents.h"

#include <ibase.h>

#include <memory>
#include <utility>

namespace {

const char* const kWaitEvent = "VELMORA_SCHEMA_WAIT";

bool GHeld = false;
TSchemaWaitHandler GWaitHandler;
TOwnTableUsers GOwnTableUsers;

QString S(const char* AText)
{
    return QString::fromUtf8(AText);
}

// Runs AWork in a short transaction of its own, committed at once: the
// lock row must be seen by others before the change goes on, and the
// monitoring tables are read afresh (the engine keeps their snapshot until
// the transaction that read them ends).
// Its statements are the lock's own business, not part of the change a
// trace of executed statements (TIBSQL::OnExecute) follows.
struct TQuietTrace {
    std::function<void(const QString&)> Saved = std::exchange(TIBSQL::OnExecute, nullptr);
    ~TQuietTrace() { TIBSQL::OnExecute = std::move(Saved); }
};

template <typename F>
auto InShortTransaction(F AWork)
{
    TQuietTrace quiet;
    auto tr = NewIBTransaction(IBDatabase);
    tr->StartTransaction();
    try {
        TIBSQL q(IBDatabase, tr.get());
        auto result = AWork(q);
        q.Close();
        tr->Commit();
        return result;
    } catch (...) {
        try {
            tr->Rollback();
        } catch (...) {
            // the original failure is the one to report
        }
        throw;
    }
}

bool TableMissing(const EIBError& AError)
{
    return AError.SQLCode == -204;
}

// Databases made before the lock table existed get it on first use; a new
// table nobody works with is safe to create while others are connected.
void CreateLockTable()
{
    InShortTransaction([](TIBSQL& q) {
        q.SQL = QStringList{S("create table SCHEMALOCK ("), S("  SCHEMALOCK_ID PK not null,"),
                            S("  SCHEMALOCK_ATT INTEG,"), S("  SCHEMALOCK_USR varchar(63) character set UTF8,"),
                            S("  SCHEMALOCK_SINCE timestamp,"),
                            S("  constraint PK_SCHEMALOCK_ID primary key (SCHEMALOCK_ID))")};
        q.ExecQuery();
        return 0;
    });
    InShortTransaction([](TIBSQL& q) {
        q.SQL = QStringList{S("insert into SCHEMALOCK (SCHEMALOCK_ID) values (1)")};
        q.ExecQuery();
        q.Close();
        // On a team database every user reads the lock at login.
        GrantTableRights(q, S("SCHEMALOCK"), {}, true);
        return 0;
    });
}

// While the database is held, a transaction of the holder keeps the lock
// row changed and uncommitted. Any connection, whatever its rights and
// whether or not it may see others in the monitoring tables, finds the row
// locked as long as the holder lives; the engine ends the transaction of a
// connection that is gone.
std::unique_ptr<TIBTransaction> GHoldTr;

void StartHolding()
{
    TQuietTrace quiet;
    GHoldTr = NewIBTransaction(IBDatabase);
    GHoldTr->StartTransaction();
    TIBSQL q(IBDatabase, GHoldTr.get());
    q.SQL = QStringList{S("update SCHEMALOCK set SCHEMALOCK_SINCE = SCHEMALOCK_SINCE where SCHEMALOCK_ID = 1")};
    q.ExecQuery();
    q.Close();
}

void StopHolding()
{
    if (!GHoldTr) return;
    auto tr = std::move(GHoldTr);
    if (tr->InTransaction() && IBDatabase && IBDatabase->Connected()) tr->Rollback();
}

// Whether another connection keeps the lock row changed and uncommitted: a
// read that takes no older version of a row finds it locked.
bool RowHeld()
{
    TIBTransaction tr(IBDatabase);
    tr.Params = QStringList{S("read_committed"), S("no_rec_version"), S("nowait"), S("read")};
    tr.StartTransaction();
    try {
        TIBSQL q(IBDatabase, &tr);
        q.SQL = QStringList{S("select SCHEMALOCK_ID from SCHEMALOCK where SCHEMALOCK_ID = 1")};
        q.ExecQuery();
        q.Close();
        tr.Commit();
        return false;
    } catch (const EIBError& E) {
        tr.Rollback();
        if (E.LockConflict()) return true;
        throw;
    }
}

// A connection is alive while the monitoring tables list it; a user without
// the right to see other users' connections learns it from the held row.
bool AttachmentAlive(TIBSQL& q, qint64 AAttachment)
{
    q.Close();
    if (RowHeld()) return true;
    q.SQL = QStringList{S("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID = :ATT")};
    q.ParamByName(S("ATT")).SetAsVariant(Variant(double(AAttachment)));
    q.ExecQuery();
    const bool alive = q.Fields(0).AsInteger() > 0;
    q.Close();
    return alive;
}

// The administrator holding the lock, when a live connection other than
// this one holds it.
struct THolder {
    bool Held = false;
    QString Login;
    TDateTime Since = 0;
};

THolder ReadHolder(TIBSQL& q)
{
    q.SQL = QStringList{S("select L.SCHEMALOCK_ATT, L.SCHEMALOCK_USR, L.SCHEMALOCK_SINCE,"),
                        S("  iif(L.SCHEMALOCK_ATT = current_connection, 1, 0) OWN"), S("from SCHEMALOCK L"),
                        S("where L.SCHEMALOCK_ATT is not null")};
    q.ExecQuery();
    if (q.Eof() || q.FieldByName(S("OWN")).AsInteger() == 1) return {};
    const qint64 att = qint64(q.Fields(0).AsDouble());
    THolder holder{true, q.Fields(1).AsString(), q.Fields(2).AsDate()};
    if (!AttachmentAlive(q, att)) return {};
    return holder;
}

QString HolderName(const THolder& AHolder)
{
    return AHolder.Login.isEmpty() ? S("другой администратор") : AHolder.Login;
}

// Writes this connection into the lock row, unless a live other one holds it.
void TakeLock()
{
    auto attempt = [] {
        return InShortTransaction([](TIBSQL& q) {
            q.SQL = QStringList{
                S("update SCHEMALOCK L set L.SCHEMALOCK_ATT = current_connection, L.SCHEMALOCK_USR = :USR,"),
                S("  L.SCHEMALOCK_SINCE = current_timestamp"),
                S("where L.SCHEMALOCK_ID = 1 and (L.SCHEMALOCK_ATT is null or L.SCHEMALOCK_ATT = current_connection"),
                S("  or not exists (select 1 from MON$ATTACHMENTS A where A.MON$ATTACHMENT_ID = L.SCHEMALOCK_ATT))")};
            q.ParamByName(S("USR")).SetAsString(UserName.isEmpty() ? S("администратор") : UserName);
            q.ExecQuery();
            const int rows = q.RowsAffected();
            q.Close();
            if (rows > 0) return THolder{};
            q.SQL = QStringList{S("select count(*) from SCHEMALOCK where SCHEMALOCK_ID = 1")};
            q.ExecQuery();
            const bool exists = q.Fields(0).AsInteger() > 0;
            q.Close();
            if (!exists) {
                q.SQL = QStringList{S("insert into SCHEMALOCK (SCHEMALOCK_ID, SCHEMALOCK_ATT, SCHEMALOCK_USR, "
                                      "SCHEMALOCK_SINCE) values (1, current_connection, :USR, current_timestamp)")};
                q.ParamByName(S("USR")).SetAsString(UserName.isEmpty() ? S("администратор") : UserName);
                q.ExecQuery();
                q.Close();
                return THolder{};
            }
            THolder holder = ReadHolder(q);
            holder.Held = true;  // a live other connection, or one that took the row meanwhile
            return holder;
        });
    };
    THolder holder;
    try {
        try {
            holder = attempt();
        } catch (const EIBError& E) {
            if (!TableMissing(E)) throw;
            CreateLockTable();
            holder = attempt();
        }
    } catch (const EIBError& E) {
        if (!E.LockConflict()) throw;
        holder.Held = true;
    }
    if (holder.Held)
        throw Exception(holder.Since != 0
                            ? Format(S("Структуру базы данных сейчас изменяет %s (с %s). Повторите, когда он закончит."),
                                     {HolderName(holder), DateTimeToStr(holder.Since)})
                            : S("Структуру базы данных сейчас изменяет другой администратор. Повторите, когда он "
                                "закончит."));
}

void PostWaitEvent()
{
    InShortTransaction([](TIBSQL& q) {
        q.ParamCheck = false;
        q.SQL = QStringList{S("execute block as begin post_event '") + S(kWaitEvent) + S("'; end")};
        q.ExecQuery();
        return 0;
    });
}

QString SessionsText(const QList<TDbSession>& ASessions)
{
    QStringList lines;
    for (const TDbSession& s : ASessions) lines << S("  ") + SessionText(s);
    return lines.join(u'\n');
}

}  // namespace

QString SessionText(const TDbSession& ASession)
{
    QString who = ASession.Login.isEmpty()
                      ? Format(S("пользователь базы данных %s (без входа в программу)"), {ASession.DbUser})
                      : ASession.Login;
    QStringList details;
    if (!ASession.Program.isEmpty()) details << ASession.Program;
    if (ASession.Since != 0) details << S("с ") + DateTimeToStr(ASession.Since);
    if (!details.isEmpty()) who += S(" (") + details.join(S(", ")) + u')';
    return who;
}

namespace {
QList<TDbSession> OneSnapshot()
{
    return InShortTransaction([](TIBSQL& q) {
        q.SQL = QStringList{
            S("select A.MON$ATTACHMENT_ID, trim(A.MON$USER), A.MON$TIMESTAMP, A.MON$REMOTE_PROCESS, A.MON$REMOTE_PID,"),
            S("  (select first 1 V.MON$VARIABLE_VALUE from MON$CONTEXT_VARIABLES V"),
            S("   where V.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID and V.MON$VARIABLE_NAME = 'VELMORA_LOGIN')"),
            S("from MON$ATTACHMENTS A"),
            S("where A.MON$ATTACHMENT_ID <> current_connection and A.MON$SYSTEM_FLAG = 0"),
            // Nor the connections this session opened beside its own.
            S("  and not exists (select 1 from MON$CONTEXT_VARIABLES O"),
            S("    where O.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID and O.MON$VARIABLE_NAME = 'VELMORA_OWNER'"),
            S("      and O.MON$VARIABLE_VALUE = cast(current_connection as varchar(20)))"),
            S("order by A.MON$TIMESTAMP")};
        q.ExecQuery();
        QList<TDbSession> sessions;
        while (!q.Eof()) {
            TDbSession s;
            s.Attachment = qint64(q.Fields(0).AsDouble());
            s.DbUser = q.Fields(1).AsString();
            s.Since = q.Fields(2).AsDate();
            QString program = q.Fields(3).AsString();
            program = program.section(u'/', -1).section(u'\\', -1);
            if (program.isEmpty() && !q.Fields(4).IsNull())
                program = Format(S("процесс %d"), {q.Fields(4).AsInteger()});
            s.Program = program;
            s.Login = q.Fields(5).AsString();
            sessions << s;
            q.Next();
        }
        return sessions;
    });
}
}  // namespace

QList<TDbSession> OtherSessions()
{
    // On the shared embedded engine each process reports its own
    // connections when asked, and one that is slow to answer can be missing
    // from a snapshot: two snapshots are taken and every connection of
    // either counts.
    QList<TDbSession> sessions = OneSnapshot();
    for (const TDbSession& s : OneSnapshot()) {
        bool known = false;
        for (const TDbSession& k : sessions) known = known || k.Attachment == s.Attachment;
        if (!known) sessions << s;
    }
    return sessions;
}

void SetSchemaWaitHandler(TSchemaWaitHandler AHandler)
{
    GWaitHandler = std::move(AHandler);
}

void SetOwnTableUsers(TOwnTableUsers AUsers)
{
    GOwnTableUsers = std::move(AUsers);
}

void RequireExclusiveAccess(const QList<const TObj*>& ADroppedFrom)
{
    if (GOwnTableUsers)
        for (const TObj* obj : ADroppedFrom) {
            const QStringList users = GOwnTableUsers(obj);
            if (!users.isEmpty())
                throw Exception(Format(S("Закройте документ \"%s\": пока он открыт, таблицу объекта \"%s\" "
                                         "изменить нельзя."),
                                       {users.join(S("\", \"")), obj->Capt}));
        }
    if (GHeld) return;
    TakeLock();
    GHeld = true;
    try {
        StartHolding();
        QList<TDbSession> others = OtherSessions();
        if (others.isEmpty()) return;
        PostWaitEvent();
        if (GWaitHandler) {
            if (!GWaitHandler(others, [] { return OtherSessions(); }))
                throw Exception(S("Изменение структуры базы данных отменено: ничего не изменено."));
            others = OtherSessions();
            if (others.isEmpty()) return;
        }
        throw Exception(S("Изменить структуру базы данных сейчас нельзя: с ней работают другие пользователи:\n") +
                        SessionsText(others) +
                        S("\nПопросите их сохранить изменения и выйти из программы, затем повторите. Ничего не "
                          "изменено."));
    } catch (...) {
        ReleaseExclusiveAccess();
        throw;
    }
}

void ReleaseExclusiveAccess()
{
    if (!GHeld) return;
    GHeld = false;
    StopHolding();
    if (!IBDatabase || !IBDatabase->Connected()) return;
    InShortTransaction([](TIBSQL& q) {
        q.SQL = QStringList{S("update SCHEMALOCK set SCHEMALOCK_ATT = null, SCHEMALOCK_USR = null, "
                              "SCHEMALOCK_SINCE = null where SCHEMALOCK_ATT = current_connection")};
        q.ExecQuery();
        return 0;
    });
}

bool HoldsExclusiveAccess()
{
    return GHeld;
}

void CheckSchemaNotLocked()
{
    THolder holder;
    try {
        holder = InShortTransaction([](TIBSQL& q) { return ReadHolder(q); });
    } catch (const EIBError& E) {
        if (TableMissing(E)) return;  // a database made before the lock table: nobody can hold it
        // A team database whose lock table was made before its users had
        // rights on it: nobody can tell, so nobody is kept out (the
        // set-up program's --accounts grants the right).
        if (E.HasCode(isc_no_priv)) return;
        throw;
    }
    if (holder.Held)
        throw Exception(Format(S("Администратор %s изменяет структуру базы данных (с %s). Войти можно будет, когда "
                                 "он закончит: повторите вход через несколько минут."),
                               {HolderName(holder), DateTimeToStr(holder.Since)}));
}

void AnnounceSession(const QString& ALogin)
{
    auto q = NewIBSQL();
    q->SQL = QStringList{S("select rdb$set_context('USER_SESSION', 'VELMORA_LOGIN', :LOGIN) from RDB$DATABASE")};
    q->ParamByName(S("LOGIN")).SetAsString(ALogin);
    TIBSQLCloser closer{*q};
    q->ExecQuery();
}

void AnnounceHelperConnection(TIBSQL& ASql, qint64 AOwner)
{
    ASql.SQL = QStringList{S("select rdb$set_context('USER_SESSION', 'VELMORA_OWNER', :OWNER) from RDB$DATABASE")};
    ASql.ParamByName(S("OWNER")).SetAsString(QString::number(AOwner));
    TIBSQLCloser closer{ASql};
    ASql.ExecQuery();
}

qint64 SessionAttachment()
{
    // The library numbers connection handles afresh: a handle seen before
    // is the same connection.
    static ISC_UINT64 handle = 0;
    static qint64 attachment = 0;
    const ISC_UINT64 current = *static_cast<isc_db_handle*>(IBDatabase->Handle());
    if (current != handle || attachment == 0) {
        auto q = NewIBSQL();
        q->SQL = QStringList{S("select current_connection from RDB$DATABASE")};
        TIBSQLCloser closer{*q};
        q->ExecQuery();
        attachment = qint64(q->Fields(0).AsDouble());
        handle = current;
    }
    return attachment;
}

// ---------------------------------------------------------------- events

namespace {
std::unique_ptr<TIBEvents> GWaitEvents;
}

void StartSchemaWaitEvents(std::function<void(const QString&)> AOnWait)
{
    StopSchemaWaitEvents();
    if (!IBDatabase || !IBDatabase->Connected()) return;
    GWaitEvents = std::make_unique<TIBEvents>(IBDatabase);
    GWaitEvents->OnEvents = [AOnWait](const QStringList&, const std::vector<unsigned long>&) {
        if (!AOnWait || !Connected) return;
        // The first report also counts posts from before the wait began;
        // only a live administrator's lock is worth telling the user about.
        THolder holder;
        try {
            holder = InShortTransaction([](TIBSQL& q) { return ReadHolder(q); });
        } catch (const Exception&) {
            return;  // the notice is a courtesy: a failure to read the lock shows nothing
        }
        if (holder.Held) AOnWait(HolderName(holder));
    };
    GWaitEvents->Add({S(kWaitEvent)});
}

void StopSchemaWaitEvents()
{
    GWaitEvents.reset();
}
