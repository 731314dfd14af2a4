// Other users' changes as they are committed. Every business table has a
// change trigger (Ddl.h: ChangeTriggerSql) that notes each inserted, changed
// and deleted row in the change log (table CHG: table, key, kind, user,
// connection, time) and posts the table's event. The session's change feed
// waits for the events of the tables its listeners show, reads the log
// entries written by other connections when one arrives and hands each
// listener the entries of its tables. Nothing polls: between events the
// feed does nothing.
#pragma once

#include "core/SysUtils.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class TIBEvents;
class TIBSQL;

enum class TChangeKind { ckInsert, ckUpdate, ckDelete };

// One entry of the change log.
struct TChange {
    qint64 Id = 0;
    QString Table;
    int Key = 0;
    TChangeKind Kind = TChangeKind::ckUpdate;
    int UserId = 0;     // 0 when the writer did not say who it was
    QString UserName;   // the user's name (else login), empty when unknown
    TDateTime Time = 0; // when the row was written (server time)
    qint64 Connection = 0;  // the writer's connection (attachment id)
};

using TChangeListener = std::function<void(const std::vector<TChange>& AChanges)>;

class TChangeFeed : public QObject {
public:
    ~TChangeFeed() override;

    // The feed of the session's connection, made on first use; nil while
    // not connected or when the database has no change log (an old
    // database: lists then simply do not follow other users).
    static TChangeFeed* Session();
    // The session's feed if there is one (never makes it).
    static TChangeFeed* Existing();
    // Ends the session's feed (before the connection closes).
    static void Stop();

    // Hands AListener the changes of ATables made by other connections from
    // now on; answers a handle for Unlisten (handles are never reused, not
    // even by the feed of a later session).
    int Listen(const QStringList& ATables, TChangeListener AListener);
    void Unlisten(int AHandle);

    // Reads the log at once (the events call it; so may whoever just waited
    // for something else).
    void ReadNow();

    // The event a table's change trigger posts.
    static QString EventName(const QString& ATable);

private:
    TChangeFeed();
    struct TListener {
        QStringList Tables;
        TChangeListener Call;
    };
    std::unique_ptr<TIBEvents> FEvents;
    std::unique_ptr<TIBSQL> FRead;
    std::map<int, TListener> FListeners;
    qint64 FConnection = 0;
    qint64 FLow = 0;          // entries up to this id are settled
    qint64 FTop = 0;          // the highest id read
    std::set<qint64> FSeen;   // entries above FLow already read
    // Ids below FTop not read yet (a transaction that has not committed, or
    // one rolled back), with when they were first missed: the reads look
    // back to the oldest of them, for a while.
    std::map<qint64, qint64> FGaps;
    qint64 FGapTurn = 0;      // the last gap looked for when not all fit in one read
    QElapsedTimer FClock;
    bool FReading = false;
    bool FReadAgain = false;
    void Subscribe();
    std::vector<TChange> Read();
};

// Tells the database who works through this connection, so that the change
// log names the user (call after the login has set UserId).
void NoteSessionUser();

// Removes change log entries older than a day (old entries are read by
// nobody). A failure (another client is doing the same) is ignored.
void PruneChangeLog();
