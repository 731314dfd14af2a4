// Events posted by committed transactions reach a TIBEvents of another
// connection on the thread that owns it (here the test's own thread, through
// its event loop). Two connections of one process on a scratch database.
#include "core/IBEvents.h"
#include "core/IBX.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

class IBEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_core";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        ASSERT_TRUE(Dir.isValid());
        Path = Dir.filePath(QStringLiteral("events.fdb"));
        TIBDatabase::CreateDatabase(Path, QStringLiteral("SYSDBA"), QStringLiteral("any"));
        Open(Waiter);
        Open(Poster);
        Tr = std::make_unique<TIBTransaction>(&Poster);
        Events = std::make_unique<TIBEvents>(&Waiter);
        Events->OnEvents = [this](const QStringList& ANames, const std::vector<unsigned long>& ACounts) {
            for (int i = 0; i < ANames.size(); ++i) Got[ANames[i]] += ACounts[i];
        };
    }
    void TearDown() override
    {
        Events.reset();
        Tr.reset();
        if (Poster.Connected()) Poster.Close();
        if (Waiter.Connected()) Waiter.Close();
    }
    void Open(TIBDatabase& ADb)
    {
        ADb.DatabaseName = Path;
        ADb.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=any")};
        ADb.Open();
    }
    // Posts the events named in one transaction, ended by commit or rollback.
    void Post(const QStringList& ANames, bool ACommit)
    {
        Tr->StartTransaction();
        QStringList body{QStringLiteral("execute block as begin")};
        for (const QString& n : ANames) body << QStringLiteral("post_event '%1';").arg(n);
        body << QStringLiteral("end");
        TIBSQL q(&Poster, Tr.get());
        q.ParamCheck = false;
        q.SQL = body;
        q.ExecQuery();
        q.Close();
        if (ACommit)
            Tr->Commit();
        else
            Tr->Rollback();
    }
    // The first call back of a wait tells the counts so far; it comes at once.
    void WaitReady()
    {
        QElapsedTimer t;
        t.start();
        while (!Events->Ready() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(Events->Ready());
        Got.clear();
    }
    // Lets the event loop run until AName was reported or AMs passed.
    void WaitFor(const QString& AName, int AMs)
    {
        QElapsedTimer t;
        t.start();
        while (!Got.count(AName) && t.elapsed() < AMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QTemporaryDir Dir;
    QString Path;
    TIBDatabase Waiter;
    TIBDatabase Poster;
    std::unique_ptr<TIBTransaction> Tr;
    std::unique_ptr<TIBEvents> Events;
    std::map<QString, unsigned long> Got;
};

TEST_F(IBEventsTest, CommittedPostsArriveCountedAndOnlyForTheNamesWaitedFor)
{
    QStringList names;
    for (int i = 0; i < 20; ++i) names << QStringLiteral("E%1").arg(i);  // two blocks of names
    Events->Add(names);
    WaitReady();

    Post({"E1", "E1", "E17", "OTHER"}, true);
    WaitFor(QStringLiteral("E17"), 5000);
    WaitFor(QStringLiteral("E1"), 5000);
    EXPECT_EQ(Got[QStringLiteral("E1")], 2u);
    EXPECT_EQ(Got[QStringLiteral("E17")], 1u);
    EXPECT_EQ(Got.count(QStringLiteral("OTHER")), 0u);

    // The wait goes on after a delivery.
    Got.clear();
    Post({"E3"}, true);
    WaitFor(QStringLiteral("E3"), 5000);
    EXPECT_EQ(Got[QStringLiteral("E3")], 1u);
}

TEST_F(IBEventsTest, NothingArrivesFromARollbackOrAfterCancel)
{
    Events->Add({QStringLiteral("A"), QStringLiteral("B")});
    WaitReady();
    Post({"A"}, false);
    Post({"B"}, true);  // a committed one shows the delivery works at all
    WaitFor(QStringLiteral("B"), 5000);
    EXPECT_EQ(Got.count(QStringLiteral("B")), 1u);
    EXPECT_EQ(Got.count(QStringLiteral("A")), 0u);

    Events->Cancel();
    Got.clear();
    Post({"A", "B"}, true);
    WaitFor(QStringLiteral("A"), 500);
    EXPECT_TRUE(Got.empty());
}

TEST_F(IBEventsTest, NamesAddedLaterWaitBesideTheEarlierOnesWhichGoOnUntouched)
{
    Events->Add({QStringLiteral("A")});
    WaitReady();
    // Added one by one, as lists open; a name already waited for adds nothing.
    for (const char* n : {"B", "A", "C", "B"}) Events->Add({QString::fromLatin1(n)});
    EXPECT_EQ(Events->Names(), (QStringList{"A", "B", "C"}));
    WaitReady();
    Post({"A", "C", "C"}, true);
    WaitFor(QStringLiteral("A"), 5000);
    WaitFor(QStringLiteral("C"), 5000);
    EXPECT_EQ(Got[QStringLiteral("A")], 1u);
    EXPECT_EQ(Got[QStringLiteral("C")], 2u);
    EXPECT_EQ(Got.count(QStringLiteral("B")), 0u);
}

}  // namespace
