#include "Changes.h"

#include "app/func.h"
#include "core/IBEvents.h"
#include "core/IBX.h"
#include "meta/SchemaLock.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// Entries may be committed in another order than their ids were drawn: an id
// below the highest one read that is still missing is looked for again by
// the following reads, for this long (then its transaction is taken to have
// been rolled back).
constexpr qint64 kGapMs = 10000;
// Missing ids looked for by one read; the rest wait for the following ones.
constexpr int kGapsPerRead = 8;
// A feed whose connection failed tries again after this long.
constexpr int kRetryMs = 1000;
// How often the feed makes sure its connection still serves: a connection
// ended by the server sends no event, and its waits would be silent for good.
constexpr int kCheckMs = 5000;
// The reads that follow the one an event asked for come this much and
// then this much more later.
constexpr int kAgainMs = 20;
constexpr int kAgainLaterMs = 250;

std::unique_ptr<TChangeFeed>& SessionFeed()
{
    static std::unique_ptr<TChangeFeed> feed;
    return feed;
}

int GNextHandle = 0;

// Whether the session's database keeps a change log: asked once per
// connection (Stop forgets the answer).
int GHasChangeLog = -1;

bool HasChangeLog()
{
    auto q = NewIBSQL();
    q->SQL = QStringList{QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'CHG'")};
    TIBSQLCloser closer{*q};
    q->ExecQuery();
    return q->Fields(0).AsInteger() > 0;
}

}  // namespace

QString TChangeFeed::EventName(const QString& ATable)
{
    return QStringLiteral("CHG$") + ATable;
}

// The feed's thread: its connection, the event waits on it and the reading
// of the log. Every member is used on that thread only.
class TChangeFeed::TReader : public QObject {
public:
    TReader(TChangeFeed* AFeed, QString ADatabaseName, QStringList AParams, qint64 AConnection, qint64 ATop)
        : FFeed(AFeed), FDatabaseName(std::move(ADatabaseName)), FParams(std::move(AParams)),
          FConnection(AConnection), FLow(ATop), FTop(ATop)
    {
    }

    // Waits also for the events ANames (connecting first if need be).
    void Wait(const QStringList& ANames)
    {
        try {
            if (!Connect()) return;
            FEvents->Add(ANames);
        } catch (const Exception&) {
            // The server is busy or away: the feed tries again a moment later.
            Disconnect();
            RetryLater();
        }
    }

    void Read()
    {
        // An event handled meanwhile may ask for a read inside this one
        // (the fetch lets nothing through, but be safe): it runs after it.
        if (FReading) {
            FReadAgain = true;
            return;
        }
        FReading = true;
        auto done = qScopeGuard([this] { FReading = false; });
        try {
            if (!Connect()) return;
            do {
                FReadAgain = false;
                std::vector<TChange> fresh = Fresh();
                if (fresh.empty()) continue;
                TChangeFeed* feed = FFeed;
                {
                    std::lock_guard lock(feed->FPendingMutex);
                    feed->FPending.insert(feed->FPending.end(), fresh.begin(), fresh.end());
                    if (feed->FDeliveryQueued) continue;
                    feed->FDeliveryQueued = true;
                }
                QMetaObject::invokeMethod(feed, [feed] { feed->Deliver(); }, Qt::QueuedConnection);
            } while (FReadAgain);
        } catch (const Exception&) {
            // The connection is gone: made anew a moment later, and what was
            // committed meanwhile is read then.
            Disconnect();
            RetryLater();
        }
    }

    void Disconnect()
    {
        if (FCheckTimer) FCheckTimer->stop();
        FEvents.reset();
        FCheck.reset();
        FStatement.reset();
        FTransaction.reset();
        if (FDatabase) {
            try {
                if (FDatabase->Connected()) FDatabase->Close();
            } catch (const Exception&) {
                // A connection the server has dropped is gone all the same.
            }
        }
        FDatabase.reset();
    }

private:
    TChangeFeed* FFeed;
    QString FDatabaseName;
    QStringList FParams;
    qint64 FConnection;  // the session's connection: its own entries are not handed out
    std::unique_ptr<TIBDatabase> FDatabase;
    std::unique_ptr<TIBTransaction> FTransaction;
    std::unique_ptr<TIBSQL> FStatement;
    std::unique_ptr<TIBEvents> FEvents;
    QStringList FNames;       // every name waited for, to wait again after a reconnection
    qint64 FLow = 0;          // entries up to this id are settled
    qint64 FTop = 0;          // the highest id read
    std::set<qint64> FSeen;   // entries above FLow already read
    // Ids below FTop not read yet (a transaction that has not committed, or
    // one rolled back), with when they were first missed: the reads look
    // for them again, for a while.
    std::map<qint64, qint64> FGaps;
    qint64 FGapTurn = 0;      // the last gap looked for when not all fit in one read
    QElapsedTimer FClock;
    bool FReading = false;
    bool FReadAgain = false;
    bool FRetrying = false;
    std::unique_ptr<TIBSQL> FCheck;  // a statement that reads nothing but proves the connection
    QTimer* FCheckTimer = nullptr;   // a child of the reader
    QTimer* FAgainTimer = nullptr;   // the reads after events (a child too)
    int FAgainLeft = 0;              // how many of them are still to come

    void Check()
    {
        if (!FDatabase || FReading) return;
        try {
            if (!FTransaction->InTransaction()) FTransaction->StartTransaction();
            TIBSQLCloser closer{*FCheck};
            FCheck->ExecQuery();
        } catch (const Exception&) {
            // Gone: connected again, and what was committed meanwhile read.
            Disconnect();
            Read();
        }
    }

    void RetryLater()
    {
        if (FRetrying) return;
        FRetrying = true;
        QTimer::singleShot(kRetryMs, this, [this] {
            FRetrying = false;
            Read();
        });
    }

    bool Connect()
    {
        if (FDatabase && FDatabase->Connected()) return true;
        Disconnect();
        auto db = std::make_unique<TIBDatabase>();
        db->DatabaseName = FDatabaseName;
        db->Params = FParams;
        db->Open();
        FDatabase = std::move(db);
        FTransaction = std::make_unique<TIBTransaction>(FDatabase.get());
        FTransaction->Params = QStringList{QStringLiteral("read"), QStringLiteral("read_committed"),
                                           QStringLiteral("rec_version"), QStringLiteral("nowait")};
        FStatement = std::make_unique<TIBSQL>(FDatabase.get(), FTransaction.get());
        FTransaction->StartTransaction();
        AnnounceHelperConnection(*FStatement, FConnection);
        // The entries above the highest one read, and those below it that
        // were missing last time (a few at a time): each through the key's
        // index, so that a gap does not make every read look back over what
        // was read. No "order by": the server would rather walk the whole
        // key index in order than look the ids up; the entries are sorted
        // here.
        QStringList text{QStringLiteral("select C.CHG_ID, C.CHG_TABLE, C.CHG_KEY, C.CHG_KIND, C.CHG_USR,"),
                         QStringLiteral("  coalesce(U.USR_NAME, U.USR_LOGIN), C.CHG_TIME, C.CHG_CONN"),
                         QStringLiteral("from CHG C"),
                         QStringLiteral("left join USR U on U.USR_ID = C.CHG_USR"),
                         QStringLiteral("where C.CHG_ID > :TOP or C.CHG_ID in (")};
        for (int i = 0; i < kGapsPerRead; ++i)
            text << QStringLiteral("  :GAP%1%2").arg(i).arg(i + 1 < kGapsPerRead ? QStringLiteral(",") : QString());
        text << QStringLiteral(")");
        FStatement->SQL = text;
        FClock.start();
        FCheck = std::make_unique<TIBSQL>(FDatabase.get(), FTransaction.get());
        FCheck->SQL = QStringList{QStringLiteral("select 1 from RDB$DATABASE")};
        if (!FCheckTimer) {
            FCheckTimer = new QTimer(this);
            connect(FCheckTimer, &QTimer::timeout, this, [this] { Check(); });
            FAgainTimer = new QTimer(this);
            FAgainTimer->setSingleShot(true);
            connect(FAgainTimer, &QTimer::timeout, this, [this] {
                Read();
                if (--FAgainLeft > 0) FAgainTimer->start(kAgainLaterMs);
            });
        }
        FCheckTimer->start(kCheckMs);
        FEvents = std::make_unique<TIBEvents>(FDatabase.get());
        // The first call back of a new wait makes the reader look again,
        // which covers what was committed while the wait was set up.
        FEvents->OnEvents = [this](const QStringList&, const std::vector<unsigned long>&) {
            Read();
            // The engine posts a commit's events while it is still finishing
            // the commit: a read at once may not see its entries yet. Reads
            // a moment later and a while later do, however many events came.
            FAgainLeft = 2;
            if (!FAgainTimer->isActive()) FAgainTimer->start(kAgainMs);
        };
        if (!FNames.isEmpty()) FEvents->Add(FNames);
        return true;
    }

    std::vector<TChange> Query()
    {
        std::vector<TChange> out;
        // One read-only read-committed transaction serves every read of the
        // connection: each read sees what is committed when it runs, and the
        // engine counts such a transaction as committed from its start, so
        // it keeps no old record versions alive. Starting and ending one
        // per read cost more than the read itself.
        if (!FTransaction->InTransaction()) FTransaction->StartTransaction();
        TIBSQLCloser closer{*FStatement};
        FStatement->ParamByName(QStringLiteral("TOP")).SetAsVariant(Variant(static_cast<double>(FTop)));
        // The gaps in turn: from the one after those looked for last time.
        std::vector<qint64> gaps;
        for (auto it = FGaps.upper_bound(FGapTurn); it != FGaps.end() && int(gaps.size()) < kGapsPerRead; ++it)
            gaps.push_back(it->first);
        for (auto it = FGaps.begin(); it != FGaps.end() && int(gaps.size()) < kGapsPerRead && it->first <= FGapTurn; ++it)
            gaps.push_back(it->first);
        FGapTurn = gaps.empty() || int(FGaps.size()) <= kGapsPerRead ? 0 : gaps.back();
        for (int i = 0; i < kGapsPerRead; ++i) {
            TIBParam& p = FStatement->ParamByName(QStringLiteral("GAP%1").arg(i));
            if (i < int(gaps.size()))
                p.SetAsVariant(Variant(static_cast<double>(gaps[i])));
            else
                p.SetAsVariant(Variant::Null());
        }
        FStatement->ExecQuery();
        for (; !FStatement->Eof(); FStatement->Next()) {
            TChange c;
            c.Id = static_cast<qint64>(FStatement->Fields(0).AsVariant().ToDouble());
            c.Table = FStatement->Fields(1).AsString();
            c.Key = FStatement->Fields(2).AsInteger();
            const QString kind = FStatement->Fields(3).AsString();
            c.Kind = kind == QLatin1String("I")   ? TChangeKind::ckInsert
                     : kind == QLatin1String("D") ? TChangeKind::ckDelete
                                                  : TChangeKind::ckUpdate;
            c.UserId = FStatement->Fields(4).AsInteger();
            c.UserName = FStatement->Fields(5).AsString();
            c.Time = FStatement->Fields(6).AsDate();
            c.Connection = static_cast<qint64>(FStatement->Fields(7).AsVariant().ToDouble());
            out.push_back(std::move(c));
        }
        FStatement->Close();
        std::sort(out.begin(), out.end(), [](const TChange& A, const TChange& B) { return A.Id < B.Id; });
        return out;
    }

    // The entries of other connections not handed out yet.
    std::vector<TChange> Fresh()
    {
        std::vector<TChange> fresh;
        const qint64 before = FTop;
        std::set<qint64> read;
        for (TChange& c : Query()) {
            read.insert(c.Id);
            FTop = std::max(FTop, c.Id);
            FGaps.erase(c.Id);
            // The session's own entries are known to it already.
            if (FSeen.insert(c.Id).second && c.Connection != FConnection) fresh.push_back(std::move(c));
        }
        const qint64 now = FClock.elapsed();
        for (qint64 id = before + 1; id < FTop; ++id)
            if (!read.count(id)) FGaps.emplace(id, now);
        for (auto it = FGaps.begin(); it != FGaps.end();)
            it = now - it->second > kGapMs ? FGaps.erase(it) : std::next(it);
        FLow = FGaps.empty() ? FTop : FGaps.begin()->first - 1;
        FSeen.erase(FSeen.begin(), FSeen.upper_bound(FLow));
        return fresh;
    }

public:
    void Remember(const QStringList& ANames)
    {
        for (const QString& n : ANames)
            if (!FNames.contains(n)) FNames << n;
    }
};

TChangeFeed::TChangeFeed(qint64 AConnection, qint64 ATop)
{
    FThread = new QThread();
    FThread->setObjectName(QStringLiteral("Velmora change feed"));
    // What the log holds now is history: only entries committed from now
    // on are handed out.
    FReader = new TReader(this, IBDatabase->DatabaseName, IBDatabase->Params, AConnection, ATop);
    FReader->moveToThread(FThread);
    FThread->start();
}

TChangeFeed::~TChangeFeed()
{
    // The reader ends its waits and its connection on its thread, after
    // whatever it is doing; nothing it queued is run afterwards (this
    // object is gone, and with it what was queued to it).
    TReader* reader = FReader;
    QMetaObject::invokeMethod(reader, [reader] { reader->Disconnect(); delete reader; }, Qt::BlockingQueuedConnection);
    FThread->quit();
    FThread->wait();
    delete FThread;
}

TChangeFeed* TChangeFeed::Session()
{
    if (!SessionFeed()) {
        if (!IBDatabase || !IBDatabase->Connected() || !IBTransaction->InTransaction()) return nullptr;
        if (GHasChangeLog < 0) GHasChangeLog = HasChangeLog() ? 1 : 0;
        if (!GHasChangeLog) return nullptr;
        auto q = NewIBSQL();
        q->SQL = QStringList{QStringLiteral("select current_connection, (select max(CHG_ID) from CHG) from RDB$DATABASE")};
        TIBSQLCloser closer{*q};
        q->ExecQuery();
        const auto connection = static_cast<qint64>(q->Fields(0).AsVariant().ToDouble());
        const Variant top = q->Fields(1).AsVariant();
        SessionFeed().reset(new TChangeFeed(connection, top.IsNull() ? 0 : static_cast<qint64>(top.ToDouble())));
    }
    return SessionFeed().get();
}

TChangeFeed* TChangeFeed::Existing()
{
    return SessionFeed().get();
}

void TChangeFeed::Stop()
{
    SessionFeed().reset();
    GHasChangeLog = -1;
}

int TChangeFeed::Listen(const QStringList& ATables, TChangeListener AListener)
{
    const int handle = ++GNextHandle;
    FListeners[handle] = TListener{ATables, std::move(AListener)};
    Subscribe();
    return handle;
}

void TChangeFeed::Unlisten(int AHandle)
{
    // The table's wait goes on for the session: a list opened again soon
    // finds it set up, and events nobody listens to cost one read of the log.
    FListeners.erase(AHandle);
}

void TChangeFeed::Subscribe()
{
    QStringList names;
    for (const auto& [handle, l] : FListeners)
        for (const QString& t : l.Tables) names << EventName(t);
    TReader* reader = FReader;
    QMetaObject::invokeMethod(
        reader,
        [reader, names] {
            reader->Remember(names);
            reader->Wait(names);
        },
        Qt::QueuedConnection);
}

void TChangeFeed::ReadNow()
{
    TReader* reader = FReader;
    QMetaObject::invokeMethod(reader, [reader] { reader->Read(); }, Qt::QueuedConnection);
}

void TChangeFeed::Deliver()
{
    std::vector<TChange> changes;
    {
        std::lock_guard lock(FPendingMutex);
        changes.swap(FPending);
        FDeliveryQueued = false;
    }
    // Listeners may come and go while they are called.
    std::vector<int> handles;
    for (const auto& [handle, l] : FListeners) handles.push_back(handle);
    for (int handle : handles) {
        auto it = FListeners.find(handle);
        if (it == FListeners.end()) continue;
        std::vector<TChange> mine;
        for (const TChange& c : changes)
            if (it->second.Tables.contains(c.Table)) mine.push_back(c);
        if (mine.empty()) continue;
        const TChangeListener call = it->second.Call;
        call(mine);
    }
}

void NoteSessionUser()
{
    auto q = NewIBSQL();
    q->SQL = QStringList{QStringLiteral("select rdb$set_context('USER_SESSION', 'VELMORA_USR', :USR) from RDB$DATABASE")};
    q->ParamByName(QStringLiteral("USR")).SetAsInteger(UserId);
    TIBSQLCloser closer{*q};
    q->ExecQuery();
}

void PruneChangeLog()
{
    if (!HasChangeLog()) return;
    auto q = NewIBSQL();
    q->SQL = QStringList{QStringLiteral("delete from CHG where CHG_TIME < dateadd(-1 day to current_timestamp)")};
    try {
        {
            TIBSQLCloser closer{*q};
            q->ExecQuery();
        }
        CommitRetaining();
    } catch (const Exception&) {
        RollbackRetaining();
    }
}
