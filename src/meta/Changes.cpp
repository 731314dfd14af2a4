#include "Changes.h"

#include "app/func.h"
#include "core/IBEvents.h"
#include "core/IBX.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// Entries may be committed in another order than their ids were drawn: an id
// below the highest one read that is still missing is looked for again by
// the following reads, for this long (then its transaction is taken to have
// been rolled back).
constexpr qint64 kGapMs = 10000;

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

TChangeFeed::TChangeFeed() : FRead(NewIBSQL())
{
    auto q = NewIBSQL();
    q->SQL = QStringList{QStringLiteral("select current_connection, (select max(CHG_ID) from CHG) from RDB$DATABASE")};
    {
        TIBSQLCloser closer{*q};
        q->ExecQuery();
        FConnection = q->Fields(0).AsVariant().ToDouble();
        FLow = static_cast<qint64>(q->Fields(1).AsVariant().IsNull() ? 0 : q->Fields(1).AsVariant().ToDouble());
    }
    FRead->SQL = QStringList{
        QStringLiteral("select C.CHG_ID, C.CHG_TABLE, C.CHG_KEY, C.CHG_KIND, C.CHG_USR,"),
        QStringLiteral("  coalesce(U.USR_NAME, U.USR_LOGIN), C.CHG_TIME, C.CHG_CONN"),
        QStringLiteral("from CHG C"),
        QStringLiteral("left join USR U on U.USR_ID = C.CHG_USR"),
        QStringLiteral("where C.CHG_ID > :LOW"),
        QStringLiteral("order by C.CHG_ID")};
    // What the log holds now is history: only entries committed from now
    // on are handed out.
    FTop = FLow;
    FClock.start();
    FEvents = std::make_unique<TIBEvents>(IBDatabase, this);
    FEvents->OnEvents = [this](const QStringList&, const std::vector<unsigned long>&) { ReadNow(); };
}

TChangeFeed::~TChangeFeed()
{
    FEvents.reset();
}

TChangeFeed* TChangeFeed::Session()
{
    if (!SessionFeed()) {
        if (!IBDatabase || !IBDatabase->Connected() || !IBTransaction->InTransaction()) return nullptr;
        if (GHasChangeLog < 0) GHasChangeLog = HasChangeLog() ? 1 : 0;
        if (!GHasChangeLog) return nullptr;
        SessionFeed().reset(new TChangeFeed());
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
    // The first call back of a new wait makes the feed look again, which
    // covers what was committed while the wait was set up.
    FEvents->Add(names);
}

std::vector<TChange> TChangeFeed::Read()
{
    std::vector<TChange> out;
    TIBSQLCloser closer{*FRead};
    FRead->ParamByName(QStringLiteral("LOW")).SetAsVariant(Variant(static_cast<double>(FLow)));
    FRead->ExecQuery();
    while (!FRead->Eof()) {
        TChange c;
        c.Id = static_cast<qint64>(FRead->Fields(0).AsVariant().ToDouble());
        c.Table = FRead->Fields(1).AsString();
        c.Key = FRead->Fields(2).AsInteger();
        const QString kind = FRead->Fields(3).AsString();
        c.Kind = kind == QLatin1String("I")   ? TChangeKind::ckInsert
                 : kind == QLatin1String("D") ? TChangeKind::ckDelete
                                              : TChangeKind::ckUpdate;
        c.UserId = FRead->Fields(4).AsInteger();
        c.UserName = FRead->Fields(5).AsString();
        c.Time = FRead->Fields(6).AsDate();
        c.Connection = static_cast<qint64>(FRead->Fields(7).AsVariant().ToDouble());
        out.push_back(std::move(c));
        FRead->Next();
    }
    return out;
}

void TChangeFeed::ReadNow()
{
    // A listener may let events through (a message box); a read asked for
    // meanwhile runs when the current one is done.
    if (FReading) {
        FReadAgain = true;
        return;
    }
    if (!IBDatabase || !IBDatabase->Connected() || !IBTransaction->InTransaction()) return;
    FReading = true;
    auto done = qScopeGuard([this] { FReading = false; });
    do {
        FReadAgain = false;
        std::vector<TChange> fresh;
        const qint64 before = FTop;
        std::set<qint64> read;
        for (TChange& c : Read()) {
            read.insert(c.Id);
            FTop = std::max(FTop, c.Id);
            FGaps.erase(c.Id);
            // This connection's own entries are known to it already.
            if (FSeen.insert(c.Id).second && c.Connection != FConnection) fresh.push_back(std::move(c));
        }
        const qint64 now = FClock.elapsed();
        for (qint64 id = before + 1; id < FTop; ++id)
            if (!read.count(id)) FGaps.emplace(id, now);
        for (auto it = FGaps.begin(); it != FGaps.end();)
            it = now - it->second > kGapMs ? FGaps.erase(it) : std::next(it);
        FLow = FGaps.empty() ? FTop : FGaps.begin()->first - 1;
        FSeen.erase(FSeen.begin(), FSeen.upper_bound(FLow));
        if (fresh.empty()) continue;
        // Listeners may come and go while they are called.
        std::vector<int> handles;
        for (const auto& [handle, l] : FListeners) handles.push_back(handle);
        for (int handle : handles) {
            auto it = FListeners.find(handle);
            if (it == FListeners.end()) continue;
            std::vector<TChange> mine;
            for (const TChange& c : fresh)
                if (it->second.Tables.contains(c.Table)) mine.push_back(c);
            if (mine.empty()) continue;
            const TChangeListener call = it->second.Call;
            call(mine);
        }
    } while (FReadAgain);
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
