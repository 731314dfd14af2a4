#include "SelectRunner.h"

#include <ibase.h>

#include <QCoreApplication>

namespace {
TSelectRunner* GRunner = nullptr;

void DeleteRunner()
{
    delete GRunner;
    GRunner = nullptr;
}

isc_db_handle* HandleOf(const TIBSQL& AStatement)
{
    return AStatement.Database ? static_cast<isc_db_handle*>(AStatement.Database->Handle()) : nullptr;
}
}  // namespace

TSelectRunner* TSelectRunner::Instance()
{
    if (!GRunner) {
        GRunner = new TSelectRunner();
        // Stopped while the application object still exists.
        qAddPostRoutine(DeleteRunner);
    }
    return GRunner;
}

TSelectRunner::TSelectRunner()
{
    FThread = std::thread([this] { Run(); });
}

TSelectRunner::~TSelectRunner()
{
    quint64 running = 0;
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
        running = FRunning;
    }
    if (running) Cancel(running);
    FWake.notify_all();
    FThread.join();
    // The statements of jobs nobody took are freed here, on the program's thread.
    FQueue.clear();
    FResults.clear();
}

quint64 TSelectRunner::Start(std::unique_ptr<TJob> AJob)
{
    // A statement of the session, reported as the program's thread reports its own.
    if (TIBSQL::OnExecute) TIBSQL::OnExecute(AJob->Statement->Text());
    quint64 ticket = 0;
    {
        std::lock_guard lock(FMutex);
        ticket = ++FNextTicket;
        FQueue.emplace_back(ticket, std::move(AJob));
    }
    FWake.notify_all();
    return ticket;
}

std::unique_ptr<TSelectRunner::TJob> TSelectRunner::Cancel(quint64 ATicket)
{
    std::unique_lock lock(FMutex);
    for (auto it = FQueue.begin(); it != FQueue.end(); ++it)
        if (it->first == ATicket) {
            std::unique_ptr<TJob> job = std::move(it->second);
            FQueue.erase(it);
            job->Cancelled = true;
            return job;
        }
    if (FRunning == ATicket) {
        FStopAsked = true;
        // The server stops the running call with an error at its next check
        // (a few milliseconds); the worker then closes the cursor.
        if (auto* db = static_cast<isc_db_handle*>(FRunningDb)) {
            ISC_STATUS_ARRAY status;
            fb_cancel_operation(status, db, fb_cancel_raise);
        }
        FEnded.wait(lock, [&] { return FRunning != ATicket; });
    }
    auto it = FResults.find(ATicket);
    if (it == FResults.end()) return nullptr;
    std::unique_ptr<TJob> job = std::move(it->second);
    FResults.erase(it);
    return job;
}

std::unique_ptr<TSelectRunner::TJob> TSelectRunner::Take(quint64 ATicket)
{
    std::lock_guard lock(FMutex);
    auto it = FResults.find(ATicket);
    if (it == FResults.end()) return nullptr;
    std::unique_ptr<TJob> job = std::move(it->second);
    FResults.erase(it);
    return job;
}

void TSelectRunner::RunJob(TJob& AJob)
{
    TIBSQL& statement = *AJob.Statement;
    try {
        statement.ExecQuery();
        while (!statement.Eof() && AJob.Fetched.Count() < AJob.Rows) {
            AJob.Fetched.Append(statement);
            statement.Next();
        }
        if (AJob.CloseAtEnd && statement.Eof()) statement.Close();
        return;
    } catch (const EIBError& e) {
        std::lock_guard lock(FMutex);
        if (FStopAsked && e.HasCode(isc_cancelled))
            AJob.Cancelled = true;
        else
            AJob.Error = e.Message();
    } catch (const Exception& e) {
        AJob.Error = e.Message();
    } catch (const std::exception& e) {
        AJob.Error = QString::fromLocal8Bit(e.what());
    }
    AJob.Fetched.Clear();
    try {
        statement.Close();
    } catch (const Exception&) {
        // A cursor the server has given up is closed all the same.
    }
}

void TSelectRunner::Run()
{
    for (;;) {
        quint64 ticket = 0;
        std::unique_ptr<TJob> job;
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [this] { return FQuit || !FQueue.empty(); });
            if (FQuit) return;
            ticket = FQueue.front().first;
            job = std::move(FQueue.front().second);
            FQueue.pop_front();
            FRunning = ticket;
            FRunningDb = HandleOf(*job->Statement);
            FStopAsked = false;
        }
        RunJob(*job);
        bool stray = false;
        {
            std::lock_guard lock(FMutex);
            stray = FStopAsked && !job->Cancelled;
        }
        // A stop asked for just as the job ended may stay with the
        // connection and stop its next call instead: it is taken back.
        if (auto* db = static_cast<isc_db_handle*>(FRunningDb); stray && db) {
            ISC_STATUS_ARRAY status;
            fb_cancel_operation(status, db, fb_cancel_disable);
            fb_cancel_operation(status, db, fb_cancel_enable);
        }
        {
            std::lock_guard lock(FMutex);
            FRunning = 0;
            FRunningDb = nullptr;
            FStopAsked = false;
            FResults[ticket] = std::move(job);
        }
        FEnded.notify_all();
        emit Done(ticket);
    }
}
