#include "Totals.h"

#include "app/func.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace {
TTotalsCounter* GCounter = nullptr;

void DeleteCounter()
{
    delete GCounter;
    GCounter = nullptr;
}
}  // namespace

TTotalsCounter* TTotalsCounter::Instance()
{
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
    FWorker->moveToThread(FThread);
    FThread->start();
}

TTotalsCounter::~TTotalsCounter()
{
    {
        std::lock_guard lock(FMutex);
        for (const TJob& job : FQueue) FCancelled.push_back(job.Ticket);
        CancelRunning();
    }
    QMetaObject::invokeMethod(FWorker, [this] {
        std::deque<TJob> dropped;
        {
            std::lock_guard lock(FMutex);
            dropped.swap(FQueue);
        }
        dropped.clear();  // the statements are freed on this thread
        CloseDatabase();
    }, Qt::BlockingQueuedConnection);
    FThread->quit();
    FThread->wait();
    delete FWorker;
    delete FThread;
}

quint64 TTotalsCounter::Request(std::unique_ptr<TIBSQL> AStatement)
{
    TJob job;
    job.Statement = std::move(AStatement);
    if (IBDatabase) {
        job.DatabaseName = IBDatabase->DatabaseName;
        job.Params = IBDatabase->Params;
    }
    quint64 ticket = 0;
    {
        std::lock_guard lock(FMutex);
        ticket = job.Ticket = ++FNextTicket;
        FQueue.push_back(std::move(job));
    }
    QMetaObject::invokeMethod(FWorker, [this] { RunQueue(); }, Qt::QueuedConnection);
    return ticket;
}

void TTotalsCounter::Cancel(quint64 ATicket)
{
    std::lock_guard lock(FMutex);
    FResults.erase(ATicket);
    FCancelled.push_back(ATicket);
    if (FRunning == ATicket) CancelRunning();
}

void TTotalsCounter::CancelRunning()
{
    if (!FRunning || !FDatabase || !FDatabase->Connected()) return;
    ISC_STATUS_ARRAY status;
    fb_cancel_operation(status, static_cast<isc_db_handle*>(FDatabase->Handle()), fb_cancel_raise);
}

bool TTotalsCounter::Take(quint64 ATicket, TValues& AValues, QString& AError)
{
    std::lock_guard lock(FMutex);
    auto it = FResults.find(ATicket);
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
    if (FUsers > 0 && --FUsers > 0) return;
    {
        std::lock_guard lock(FMutex);
        for (const TJob& job : FQueue) FCancelled.push_back(job.Ticket);
        CancelRunning();
    }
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

void TTotalsCounter::RunQueue()
{
    for (;;) {
        TJob job;
        {
            std::lock_guard lock(FMutex);
            if (FQueue.empty()) return;
            job = std::move(FQueue.front());
            FQueue.pop_front();
            auto cancelled = std::find(FCancelled.begin(), FCancelled.end(), job.Ticket);
            if (cancelled != FCancelled.end()) {
                FCancelled.erase(cancelled);
                continue;
            }
        }
        TResult result;
        try {
            if (FDatabase && (FDatabase->DatabaseName != job.DatabaseName || FDatabase->Params != job.Params))
                CloseDatabase();
            if (!FDatabase || !FDatabase->Connected()) {
                auto db = std::make_unique<TIBDatabase>();
                db->DatabaseName = job.DatabaseName;
                db->Params = job.Params;
                db->Open();
                auto tr = std::make_unique<TIBTransaction>(db.get());
                tr->Params = QStringList{QStringLiteral("read"), QStringLiteral("read_committed"),
                                         QStringLiteral("rec_version"), QStringLiteral("nowait")};
                std::lock_guard lock(FMutex);
                FDatabase = std::move(db);
                FTransaction = std::move(tr);
            }
            {
                std::lock_guard lock(FMutex);
                FRunning = job.Ticket;
            }
            FTransaction->StartTransaction();
            try {
                job.Statement->Database = FDatabase.get();
                job.Statement->Transaction = FTransaction.get();
                job.Statement->ExecQuery();
                if (!job.Statement->Eof())
                    for (int i = 0; i < job.Statement->FieldCount(); ++i)
                        result.Values.push_back(job.Statement->Fields(i).AsVariant());
                job.Statement->Close();
                job.Statement.reset();
                FTransaction->Commit();
            } catch (...) {
                job.Statement.reset();
                if (FTransaction->InTransaction()) FTransaction->Rollback();
                throw;
            }
        } catch (const Exception& e) {
            result.Values.clear();
            result.Error = e.Message();
        }
        job.Statement.reset();
        bool report = true;
        {
            std::lock_guard lock(FMutex);
            FRunning = 0;
            auto cancelled = std::find(FCancelled.begin(), FCancelled.end(), job.Ticket);
            if (cancelled != FCancelled.end()) {
                FCancelled.erase(cancelled);
                report = false;
            } else {
                FResults[job.Ticket] = std::move(result);
            }
        }
        if (report) emit Counted(job.Ticket);
    }
}
