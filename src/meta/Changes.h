// Other users' changes as they are committed. Every business table has a
// change trigger (Ddl.h: ChangeTriggerSql) that notes each inserted, changed
// and deleted row in the change log (table CHG: table, key, kind, user,
// connection, time) and posts the table's event. The session's change feed
// waits for the events of the tables its listeners show, reads the log
// entries written by other connections when one arrives and hands each
// listener the entries of its tables. Nothing polls: between events the
// feed does nothing. The waiting and the reading of the log are done by a
// thread of the feed's own over a connection of its own, so that a log busy
// with other users' writes never holds up the window; the listeners are
// called on the thread that made the feed.
#pragma once

#include "core/SysUtils.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class QThread;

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

    // Reads the log at once (the events ask for it; so may whoever just
    // waited for something else). The entries come to the listeners later.
    void ReadNow();

    // The event a table's change trigger posts.
    static QString EventName(const QString& ATable);

    class TReader;

private:
    TChangeFeed(qint64 AConnection, qint64 ATop);
    struct TListener {
        QStringList Tables;
        TChangeListener Call;
    };
    std::map<int, TListener> FListeners;
    QThread* FThread = nullptr;
    TReader* FReader = nullptr;  // lives on FThread
    // Entries the reader found, not handed out yet: however many reads
    // come between, the listeners are called once per turn of the event loop.
    std::mutex FPendingMutex;
    std::vector<TChange> FPending;
    bool FDeliveryQueued = false;
    void Subscribe();
    // Hands the entries the reader found to the listeners of their tables.
    void Deliver();
};

// Tells the database who works through this connection, so that the change
// log names the user (call after the login has set UserId).
void NoteSessionUser();

// Removes change log entries older than a day (old entries are read by
// nobody). A failure (another client is doing the same) is ignored.
void PruneChangeLog();
