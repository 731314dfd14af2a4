// The totals of lists (a row count and column sums over a whole filtered
// list) are counted by the server on a worker thread, over a connection of
// that thread's own with a read-only read-committed transaction per count,
// so that the window stays responsive while the server reads a million
// rows. Everything else of the program keeps to its one connection on the
// user-interface thread; the counts see what that connection has committed.
#pragma once

#include "core/IBX.h"
#include "core/Variant.h"

#include <QObject>
#include <QString>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

class TTotalsCounter : public QObject {
    Q_OBJECT
public:
    using TValues = std::vector<Variant>;

    // The program's counter; made on first use, on the program's thread.
    static TTotalsCounter* Instance();

    // Queues AStatement (its text and parameters set; made with no
    // connection) for the worker, which runs it on its own connection (made
    // on the first request from the settings of IBDatabase, and again when
    // they change) and keeps the values of its first row. Answers the ticket
    // that Counted reports when the result is ready.
    quint64 Request(std::unique_ptr<TIBSQL> AStatement);
    // Forgets a request: it is not run, or the server stops it; Counted is
    // not reported for it.
    void Cancel(quint64 ATicket);
    // The result of a reported request, taken once: false when there is
    // none; otherwise the values, or the error text when the count failed.
    bool Take(quint64 ATicket, TValues& AValues, QString& AError);

    // Users of the counter (grids showing totals). When the last one goes,
    // the worker's connection is closed (a running count is stopped first),
    // so that no connection outlives the windows that needed it.
    void Acquire();
    void Release();

    ~TTotalsCounter() override;

signals:
    // Emitted on the worker thread; connect queued.
    void Counted(quint64 ATicket);

private:
    TTotalsCounter();
    struct TJob {
        quint64 Ticket = 0;
        std::unique_ptr<TIBSQL> Statement;
        QString DatabaseName;
        QStringList Params;
        qint64 Owner = 0;  // the session's connection, which the counting one is marked with
    };
    struct TResult {
        TValues Values;
        QString Error;
    };
    void RunQueue();       // on the worker thread
    TValues Count(TJob& AJob);  // one run of a count on the worker's connection
    void CloseDatabase();  // on the worker thread
    void CancelRunning();  // asks the server to stop the running statement (mutex held)
    // Drops every queued count, stops the running one and closes the connection.
    void StopAll();

    QThread* FThread = nullptr;
    QObject* FWorker = nullptr;  // lives on FThread
    std::mutex FMutex;
    std::deque<TJob> FQueue;
    std::map<quint64, TResult> FResults;
    std::vector<quint64> FCancelled;
    quint64 FNextTicket = 0;
    quint64 FRunning = 0;  // ticket of the statement the worker runs; 0: none
    int FUsers = 0;
    // The worker's connection (used on the worker thread; its handle is read
    // under the mutex to cancel).
    std::unique_ptr<TIBDatabase> FDatabase;
    qint64 FOwner = 0;  // the session connection FDatabase is marked with
    std::unique_ptr<TIBTransaction> FTransaction;
};
