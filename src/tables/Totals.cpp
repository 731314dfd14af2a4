/*
 * Runs total counts on a worker QThread through a singleton. Request queues a job under FMutex and
 * posts RunQueue to FWorker, which lives on that thread. RunQueue takes jobs one at a time and
 * skips cancelled tickets. It runs each job through Count on a connection of the worker's own,
 * which is reopened when the settings or the owner change. It retries stray stops and lost
 * connections, stores the result in FResults and emits Counted; callers then fetch it with Take.
 * Cancel records the ticket in FCancelled and asks the server to stop a running count. The last
 * Release calls StopAll, which blocks until the worker has emptied its queue and closed its
 * connection.
 */
#include "Totals.h"

#include "app/func.h"
#include "meta/SchemaLock.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>

namespace {
// Created by Instance and deleted by the post routine registered on first creation.
TTotalsCounter* GCounter = nullptr;

void DeleteCounter()
{
    delete GCounter;
    GCounter = nullptr;
}
}  // namespace

TTotalsCounter* TTotalsCounter::Instance()
{
    // There is no lock here, so Instance is meant for one thread only.
    if (!GCounter) {
        GCounter = new TTotalsCounter();
        // Stopped while the application object still exists.
        qAddPostRoutine(DeleteCounter);
    }
    return GCounter;
}

TTotalsCounter::TTotalsCounter()
{
    FThread = new QThread();
    FThread->setObjectName(QStringLiteral("Totals"));
    FWorker = new QObject();
    // Lambdas invoked on FWorker run on FThread from here on.
    FWorker->moveToThread(FThread);
    FThread->start();
}

TTotalsCounter::~TTotalsCounter()
{
    // StopAll must come before quit: its blocking call into the worker needs the thread's event
    // loop still running.
    StopAll();
    FThread->quit();
    FThread->wait();
    delete FWorker;
    delete FThread;
}

quint64 TTotalsCounter::Request(std::unique_ptr<TIBSQL> AStatement)
{
    TJob job;
    job.Statement = std::move(AStatement);
    // With no IBDatabase, the job keeps an empty name, empty params and owner 0.
    if (IBDatabase) {
        job.DatabaseName = IBDatabase->DatabaseName;
        job.Params = IBDatabase->Params;
        job.Owner = SessionAttachment();
    }
    quint64 ticket = 0;
    {
        std::lock_guard lock(FMutex);
        // Tickets start at 1, which leaves 0 free to mean "nothing running" in FRunning.
        ticket = job.Ticket = ++FNextTicket;
        FQueue.push_back(std::move(job));
    }
    // One RunQueue is posted per request. A run that finds the queue already drained by an earlier
    // run returns at once.
    QMetaObject::invokeMethod(FWorker, [this] { RunQueue(); }, Qt::QueuedConnection);
    return ticket;
}

void TTotalsCounter::Cancel(quint64 ATicket)
{
    std::lock_guard lock(FMutex);
    // Any stored result is dropped. The marker makes RunQueue skip the job, or discard its result
    // if it is running.
    FResults.erase(ATicket);
    FCancelled.push_back(ATicket);
    if (FRunning == ATicket) CancelRunning();
}

void TTotalsCounter::CancelRunning()
{
    // fb_cancel_raise makes the statement running on this connection fail with isc_cancelled on
    // the worker thread.
    if (!FRunning || !FDatabase || !FDatabase->Connected()) return;
    ISC_STATUS_ARRAY status;
    fb_cancel_operation(status, static_cast<isc_db_handle*>(FDatabase->Handle()), fb_cancel_raise);
}

bool TTotalsCounter::Take(quint64 ATicket, TValues& AValues, QString& AError)
{
    std::lock_guard lock(FMutex);
    auto it = FResults.find(ATicket);
    // False both when the result is not ready yet and when it was already taken or cancelled.
    if (it == FResults.end()) return false;
    AValues = std::move(it->second.Values);
    AError = it->second.Error;
    FResults.erase(it);
    return true;
}

void TTotalsCounter::Acquire()
{
    ++FUsers;
}

void TTotalsCounter::Release()
{
    // For example, with two users the count drops to 1 and the method returns. From 1 it drops to
    // 0 and StopAll runs. A Release at 0 also runs StopAll.
    if (FUsers > 0 && --FUsers > 0) return;
    StopAll();
}

void TTotalsCounter::StopAll()
{
    {
        std::lock_guard lock(FMutex);
        // The queued tickets are marked so that a RunQueue still looping on the worker skips them
        // instead of counting them.
        for (const TJob& job : FQueue) FCancelled.push_back(job.Ticket);
        CancelRunning();
    }
    // Runs after the worker's current count, which the server has been asked to stop.
    QMetaObject::invokeMethod(FWorker, [this] {
        std::deque<TJob> dropped;
        {
            std::lock_guard lock(FMutex);
            dropped.swap(FQueue);
            FResults.clear();
            FCancelled.clear();
        }
        dropped.clear();  // the statements are freed on this thread
        CloseDatabase();
    }, Qt::BlockingQueuedConnection);
}

void TTotalsCounter::CloseDatabase()
{
    // The connection is moved out under the mutex, so CancelRunning never sees a half-closed one.
    // The close itself happens outside the lock.
    std::unique_ptr<TIBDatabase> db;
    std::unique_ptr<TIBTransaction> tr;
    {
        std::lock_guard lock(FMutex);
        db = std::move(FDatabase);
        tr = std::move(FTransaction);
    }
    try {
        if (db && db->Connected()) db->Close();
    } catch (const Exception&) {
        // A connection the server has dropped is gone all the same.
    }
}

TTotalsCounter::TValues TTotalsCounter::Count(TJob& AJob)
{
    // The connection is reused only when name, params and owner all match. Any difference closes
    // it first.
    if (FDatabase && (FDatabase->DatabaseName != AJob.DatabaseName || FDatabase->Params != AJob.Params ||
                      FOwner != AJob.Owner))
        CloseDatabase();
    if (!FDatabase || !FDatabase->Connected()) {
        auto db = std::make_unique<TIBDatabase>();
        db->DatabaseName = AJob.DatabaseName;
        db->Params = AJob.Params;
        db->Open();
        auto tr = std::make_unique<TIBTransaction>(db.get());
        tr->Params = QStringList{QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                 QStringLiteral("nowait")};
        // The session's own: a schema change of this user does not wait for it.
        tr->StartTransaction();
        {
            TIBSQL mark(db.get(), tr.get());
            // The new connection and transaction are published only after Open, the marking and
            // the commit all succeed. If one of them throws, the locals are freed and FDatabase
            // stays empty.
            AnnounceHelperConnection(mark, AJob.Owner);
        }
        tr->Commit();
        // The mutex is taken because CancelRunning reads FDatabase from another thread.
        std::lock_guard lock(FMutex);
        FOwner = AJob.Owner;
        FDatabase = std::move(db);
        FTransaction = std::move(tr);
    }
    {
        std::lock_guard lock(FMutex);
        // Once this is set, a Cancel of this ticket reaches the server.
        FRunning = AJob.Ticket;
    }
    TValues values;
    TIBSQL& statement = *AJob.Statement;
    try {
        // Each count gets its own transaction, committed afterwards, so the next count sees newly
        // committed data.
        if (!FTransaction->InTransaction()) FTransaction->StartTransaction();
        statement.Database = FDatabase.get();
        statement.Transaction = FTransaction.get();
        statement.ExecQuery();
        // Only the first row is kept. With no row, the values are empty.
        if (!statement.Eof())
            for (int i = 0; i < statement.FieldCount(); ++i) values.push_back(statement.Fields(i).AsVariant());
        statement.Close();
        FTransaction->Commit();
    } catch (...) {
        // Nothing was written: whatever ending the server takes will do.
        try {
            statement.Close();
            if (FTransaction->InTransaction()) FTransaction->Rollback();
        } catch (const Exception&) {
        }
        // The exception is rethrown so that RunQueue decides whether to retry.
        throw;
    }
    return values;
}

void TTotalsCounter::RunQueue()
{
    for (;;) {
        TJob job;
        {
            std::lock_guard lock(FMutex);
            if (FQueue.empty()) return;
            job = std::move(FQueue.front());
            FQueue.pop_front();
            // A job cancelled before it ran is dropped, and its marker is removed with it.
            auto cancelled = std::find(FCancelled.begin(), FCancelled.end(), job.Ticket);
            if (cancelled != FCancelled.end()) {
                FCancelled.erase(cancelled);
                continue;
            }
        }
        TResult result;
        // A stop asked for just as the previous count ended stays with the
        // connection and stops the next call instead: that count runs again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Reset on each attempt, so an error from the first attempt does not survive a
            // successful second one.
            result = TResult();
            bool lost = false;
            // The guard fires at the end of every attempt, a continue included, so the next
            // attempt's Count opens a fresh connection.
            auto reconnect = qScopeGuard([&] {
                if (lost) CloseDatabase();
            });
            try {
                result.Values = Count(job);
            } catch (const EIBError& e) {
                result.Error = e.Message();
                std::lock_guard lock(FMutex);
                const bool stopped = std::find(FCancelled.begin(), FCancelled.end(), job.Ticket) != FCancelled.end();
                // A stop that was not asked for this ticket is retried. Because continue still
                // advances attempt, a job runs at most twice.
                if (e.HasCode(isc_cancelled) && !stopped) continue;
                // A connection the server has ended is made anew, and the count tried once more.
                if (LostConnection(e.IBErrorCode)) {
                    lost = true;
                    if (attempt == 0 && !stopped) continue;
                }
            } catch (const Exception& e) {
                result.Error = e.Message();
            }
            break;
        }
        // The statement is freed on the worker thread before the result is published.
        job.Statement.reset();
        bool report = true;
        {
            std::lock_guard lock(FMutex);
            FRunning = 0;
            auto cancelled = std::find(FCancelled.begin(), FCancelled.end(), job.Ticket);
            // A job cancelled while it ran loses its result, and Counted is not emitted for it.
            if (cancelled != FCancelled.end()) {
                FCancelled.erase(cancelled);
                report = false;
            } else {
                FResults[job.Ticket] = std::move(result);
            }
        }
        // Emitted outside the lock, on the worker thread.
        if (report) emit Counted(job.Ticket);
    }
}
