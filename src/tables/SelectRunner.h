// Opening a list's select away from the window's thread. A search over a
// long list may keep the server reading for seconds before its first row
// comes; the select (of the session's connection and transaction, so that
// the rows found are the ones the session edits) is executed and its first
// rows fetched on a worker thread, while the window goes on taking keys. The
// server can be asked to stop it at any time.
//
// While a job runs, the session's connection is the worker's: the client
// library lets one call at a time into a connection, so a call from the
// window's thread would wait for the job. Whoever starts a long job keeps
// away from the connection until it is reported (a search: no fetching, no
// cards) or cancels it first (Cancel waits the few moments the server takes
// to stop). The rows a list reads again for other users' changes come the
// same way, a few dozen at a time: what the window's thread may ask of the
// connection meanwhile waits at most for one of those short reads.
#pragma once

#include "RowList.h"
#include "core/IBX.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class TSelectRunner : public QObject {
    Q_OBJECT
public:
    struct TJob {
        std::unique_ptr<TIBSQL> Statement;  // a select of the session's connection, text and parameters set
        int Rows = 1;                       // rows to fetch (fewer when the select has no more)
        bool CloseAtEnd = false;            // the cursor is closed once the select has no more rows
        TRowList Fetched;                   // the rows fetched; the statement stands on the next one
        QString Error;                      // the failure's text (the server's message); empty when it ran
        bool Cancelled = false;             // stopped before it ended; its cursor is closed
    };

    // The program's runner; made on first use, on the program's thread.
    static TSelectRunner* Instance();
    ~TSelectRunner() override;

    // Queues AJob for the worker, which executes the statement and fetches
    // up to Rows rows (a failure closes the cursor and keeps the message);
    // answers the ticket that Done reports. The statement is the session's:
    // TIBSQL::OnExecute hears of it here, as of the program thread's own.
    quint64 Start(std::unique_ptr<TJob> AJob);
    // Stops a job: drops it before it runs, or asks the server to stop it and
    // waits until the worker has let go of the statement. Answers the job
    // (Cancelled, cursor closed; or as it ended, had it ended before the
    // server stopped it); Done is not reported for it any more. Nil for a
    // ticket that was taken already.
    std::unique_ptr<TJob> Cancel(quint64 ATicket);
    // The job of a reported ticket, taken once; nil when there is none.
    std::unique_ptr<TJob> Take(quint64 ATicket);

signals:
    // Emitted on the worker thread when a job has ended; connect queued.
    void Done(quint64 ATicket);

private:
    TSelectRunner();
    void Run();  // the worker thread
    void RunJob(TJob& AJob);

    std::thread FThread;
    std::mutex FMutex;
    std::condition_variable FWake;  // the worker: a job, or the end
    std::condition_variable FEnded; // Cancel: the running job has ended
    std::deque<std::pair<quint64, std::unique_ptr<TJob>>> FQueue;
    std::map<quint64, std::unique_ptr<TJob>> FResults;
    quint64 FNextTicket = 0;
    quint64 FRunning = 0;        // ticket of the job the worker runs; 0: none
    void* FRunningDb = nullptr;  // its connection's handle (isc_db_handle*), for the stop
    bool FStopAsked = false;     // the running job was asked to stop
    bool FQuit = false;
};
