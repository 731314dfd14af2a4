// Opening a select on the worker thread: the first rows are fetched there in
// the session's transaction, the server can be asked to stop, a failure is
// kept with the server's message, and the session's connection goes on
// serving the program's thread afterwards.
#include "GuiTest.h"
#include "TablesFixture.h"
#include "app/func.h"
#include "tables/SelectRunner.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

class SelectRunnerTest : public TablesTest {
protected:
    SelectRunnerTest() : T(C) {}

    // A job of the session's connection.
    static std::unique_ptr<TSelectRunner::TJob> Job(const QString& ASelect, int ARows)
    {
        auto job = std::make_unique<TSelectRunner::TJob>();
        job->Statement = NewIBSQL();
        job->Statement->SQL = QStringList{ASelect};
        job->Rows = ARows;
        return job;
    }
    // The job of a ticket, once reported.
    static std::unique_ptr<TSelectRunner::TJob> Finished(quint64 ATicket)
    {
        std::unique_ptr<TSelectRunner::TJob> job;
        EXPECT_TRUE(WaitUntil([&] {
            job = TSelectRunner::Instance()->Take(ATicket);
            return job != nullptr;
        }));
        return job;
    }
    // A statement of the program's thread on the session's connection.
    static int DealCount()
    {
        auto q = NewIBSQL();
        q->SQL = QStringList{QStringLiteral("select count(*) from XDEAL")};
        q->ExecQuery();
        return q->Fields(0).AsInteger();
    }

    TSales T;
};

// Matches no deal: alone, the server reads every one of them.
const QString kNothing = QStringLiteral("select XDEAL_ID from XDEAL where XDEAL_NUM containing 'нет такого' or "
                                        "cast(XDEAL_SUM as varchar(40)) containing 'нет'");

}  // namespace

TEST_F(SelectRunnerTest, FirstRowsComeFromTheSessionsTransactionAndTheCursorGoesOnFromThere)
{
    // The deals of TSales are not committed: only the session's transaction sees them.
    auto job = Finished(TSelectRunner::Instance()->Start(
        Job(QStringLiteral("select XDEAL_ID, XDEAL_NUM from XDEAL order by XDEAL_ID"), 3)));
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->Error.isEmpty()) << job->Error.toStdString();
    EXPECT_FALSE(job->Cancelled);
    ASSERT_EQ(job->Fetched.Count(), 3);
    EXPECT_EQ(job->Fetched.Value(0, 1), Variant(QStringLiteral("D-1")));
    EXPECT_EQ(job->Fetched.Value(2, 0), Variant(3));
    // The statement stands on the next row, for the program's thread to go on with.
    ASSERT_TRUE(job->Statement->Open());
    ASSERT_FALSE(job->Statement->Eof());
    EXPECT_EQ(job->Statement->Fields(0).AsInteger(), 4);
    job->Statement->Next();
    EXPECT_TRUE(job->Statement->Eof());
}

TEST_F(SelectRunnerTest, AStopEndsTheServersWorkAndTheConnectionGoesOnServing)
{
    AddManyDeals(S, 300000);
    TSelectRunner* runner = TSelectRunner::Instance();
    QElapsedTimer timer;
    timer.start();
    auto whole = Finished(runner->Start(Job(kNothing, 1)));
    const qint64 wholeMs = timer.elapsed();
    ASSERT_TRUE(whole);
    ASSERT_TRUE(whole->Error.isEmpty()) << whole->Error.toStdString();
    EXPECT_EQ(whole->Fetched.Count(), 0);

    const quint64 ticket = runner->Start(Job(kNothing, 1));
    QThread::msleep(static_cast<unsigned long>(wholeMs / 4));  // the server is reading by now
    timer.start();
    auto stopped = runner->Cancel(ticket);
    const qint64 stopMs = timer.elapsed();
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->Cancelled);
    EXPECT_TRUE(stopped->Error.isEmpty()) << stopped->Error.toStdString();
    EXPECT_FALSE(stopped->Statement->Open());
    EXPECT_LT(stopMs, wholeMs / 2) << "stopped by the server, not read to the end (" << wholeMs << " ms alone)";
    EXPECT_FALSE(runner->Take(ticket)) << "a job is handed back once";
    // The stop stayed with the stopped statement: the next ones run.
    EXPECT_EQ(DealCount(), 300004);
    auto next = Finished(runner->Start(Job(QStringLiteral("select XDEAL_ID from XDEAL where XDEAL_ID = 300004"), 5)));
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->Error.isEmpty()) << next->Error.toStdString();
    EXPECT_EQ(next->Fetched.Count(), 1);
}

TEST_F(SelectRunnerTest, AFailureIsKeptWithTheServersMessageAndTheCursorClosed)
{
    // The third row divides by zero, after two rows have come.
    auto job = Finished(TSelectRunner::Instance()->Start(
        Job(QStringLiteral("select 1 / (XDEAL_ID - 3) from XDEAL order by XDEAL_ID"), 10)));
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->Error.contains(QStringLiteral("zero"), Qt::CaseInsensitive)) << job->Error.toStdString();
    EXPECT_FALSE(job->Cancelled);
    EXPECT_EQ(job->Fetched.Count(), 0) << "no part of a failed list is shown";
    EXPECT_FALSE(job->Statement->Open());
    EXPECT_EQ(DealCount(), 4);
}
