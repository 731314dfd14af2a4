#include "SchemaLock.h"

#include "Obj.h"
#include "app/func.h"
#include "core/IBX.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <ibase.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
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
template <typename F>
auto InShortTransaction(F AWork)
{
    struct TQuiet {
        std::function<void(const QString&)> Saved = std::exchange(TIBSQL::OnExecute, nullptr);
        ~TQuiet() { TIBSQL::OnExecute = std::move(Saved); }
    } quiet;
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
        return 0;
    });
}

bool AttachmentAlive(TIBSQL& q, qint64 AAttachment)
{
    q.Close();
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

// ---------------------------------------------------------------- events

namespace {

// The engine calls back on a thread of its own; the callback only copies the
// counts and hands over to the thread of the user interface, where the
// counts are read and the interest queued again. Generation tells a late
// callback of a stopped listener from a live one.
struct TWaitEvents {
    std::mutex Lock;
    ISC_UCHAR* EventBuffer = nullptr;
    ISC_UCHAR* ResultBuffer = nullptr;
    short Length = 0;
    ISC_LONG Id = 0;
    bool Queued = false;
    isc_db_handle* Db = nullptr;
    std::function<void(const QString&)> OnWait;
};
TWaitEvents GEvents;
std::atomic<intptr_t> GGeneration{0};

void Queue();

void Arrived(intptr_t AGeneration)
{
    if (AGeneration != GGeneration.load()) return;
    ISC_ULONG counts[1] = {0};
    {
        std::lock_guard<std::mutex> guard(GEvents.Lock);
        if (!GEvents.EventBuffer) return;
        GEvents.Queued = false;
        isc_event_counts(counts, GEvents.Length, GEvents.EventBuffer, GEvents.ResultBuffer);
    }
    Queue();
    if (counts[0] == 0 || !GEvents.OnWait || !Connected) return;
    // The counts also carry posts from before this listener started; only a
    // live administrator's lock is worth telling the user about.
    THolder holder;
    try {
        holder = InShortTransaction([](TIBSQL& q) { return ReadHolder(q); });
    } catch (const Exception&) {
        return;  // the notice is a courtesy: a failure to read the lock shows nothing
    }
    if (holder.Held) GEvents.OnWait(HolderName(holder));
}

void Callback(void* AArg, ISC_USHORT ALength, const ISC_UCHAR* AUpdated)
{
    const intptr_t generation = reinterpret_cast<intptr_t>(AArg);
    if (generation != GGeneration.load()) return;  // stopped (see StopSchemaWaitEvents)
    {
        std::lock_guard<std::mutex> guard(GEvents.Lock);
        if (generation != GGeneration.load() || !GEvents.ResultBuffer) return;
        if (AUpdated && ALength > 0)
            std::memcpy(GEvents.ResultBuffer, AUpdated, std::min<size_t>(ALength, size_t(GEvents.Length)));
    }
    if (!AUpdated || ALength == 0) return;  // cancelled
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [generation] { Arrived(generation); }, Qt::QueuedConnection);
}

void Queue()
{
    std::lock_guard<std::mutex> guard(GEvents.Lock);
    if (!GEvents.EventBuffer || GEvents.Queued) return;
    ISC_STATUS_ARRAY status;
    const intptr_t generation = GGeneration.load();
    if (isc_que_events(status, GEvents.Db, &GEvents.Id, GEvents.Length, GEvents.EventBuffer, Callback,
                       reinterpret_cast<void*>(generation)) == 0)
        GEvents.Queued = true;
}

}  // namespace

void StartSchemaWaitEvents(std::function<void(const QString&)> AOnWait)
{
    StopSchemaWaitEvents();
    if (!IBDatabase || !IBDatabase->Connected()) return;
    {
        std::lock_guard<std::mutex> guard(GEvents.Lock);
        GEvents.OnWait = std::move(AOnWait);
        GEvents.Db = static_cast<isc_db_handle*>(IBDatabase->Handle());
        GEvents.Length = short(isc_event_block(&GEvents.EventBuffer, &GEvents.ResultBuffer, 1, kWaitEvent));
        GEvents.Queued = false;
    }
    Queue();
}

void StopSchemaWaitEvents()
{
    // The engine may call back once more while the interest is cancelled,
    // and the remote client waits for that call: the callback must find the
    // generation changed before it would wait for the lock held here.
    isc_db_handle* db = nullptr;
    ISC_LONG id = 0;
    bool queued = false;
    {
        std::lock_guard<std::mutex> guard(GEvents.Lock);
        ++GGeneration;
        queued = GEvents.Queued && GEvents.Db;
        db = GEvents.Db;
        id = GEvents.Id;
        GEvents.Queued = false;
    }
    if (queued) {
        ISC_STATUS_ARRAY status;
        isc_cancel_events(status, db, &id);
    }
    std::lock_guard<std::mutex> guard(GEvents.Lock);
    if (GEvents.EventBuffer) isc_free(reinterpret_cast<ISC_SCHAR*>(GEvents.EventBuffer));
    if (GEvents.ResultBuffer) isc_free(reinterpret_cast<ISC_SCHAR*>(GEvents.ResultBuffer));
    GEvents.EventBuffer = nullptr;
    GEvents.ResultBuffer = nullptr;
    GEvents.Length = 0;
    GEvents.OnWait = nullptr;
}
