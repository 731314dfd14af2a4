// A bounded stress run: several velmora-peer processes post, edit and delete
// deals, product lines and payments of the demo company at random, all at
// once, then the database is checked: every total equals its rows, every
// operation was either committed or reported to its user (and a reported one
// left nothing behind), and Firebird's validation finds no error.
//
// Small by default; by hand:
//   VELMORA_STRESS_PEERS=8 VELMORA_STRESS_OPS=500 VELMORA_STRESS_SECONDS=600
//     build/test_multi --gtest_filter='*Stress*'   (one command line)

#include "MultiFixture.h"

#include "QtPrint.h"
#include "app/func.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// Reads a positive integer from the environment. A missing, non-numeric, zero or negative value
// gives ADefault; for example, VELMORA_STRESS_PEERS=0 gives 3.
int EnvNumber(const char* AName, int ADefault)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(AName, &ok);
    return ok && n > 0 ? n : ADefault;
}

// One journal entry parsed from a peer's tab-separated "op" line, fields 1 to 6 in declaration
// order. Ok is true only when field 2 is exactly "ok". Missing fields become empty strings or 0.
struct TOp {
    QString Kind;
    bool Ok = false;
    int Id = 0;
    int Deal = 0;
    QString Text;
    QString Message;
};

// Collects the first column of every row into a set, so duplicate values count once.
QSet<QString> Strings(const QString& ASql)
{
    QSet<QString> result;
    auto q = NewIBSQL();
    q->SQL = QStringList{ASql};
    TIBSQLCloser closer{*q};
    for (q->ExecQuery(); !q->Eof(); q->Next()) result.insert(q->Fields(0).AsString());
    return result;
}

class Stress : public ::testing::TestWithParam<TEngineMode> {};

TEST_P(Stress, ManyUsersAtRandomLoseNothingAndKeepEveryTotal)
{
    if (GetParam() == TEngineMode::Server && ServerPrefix().isEmpty())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    // The defaults give 3 peers with 25 operations each, bounded by 20 seconds.
    const int peers = EnvNumber("VELMORA_STRESS_PEERS", 3);
    const int ops = EnvNumber("VELMORA_STRESS_OPS", 25);
    const int seconds = EnvNumber("VELMORA_STRESS_SECONDS", 20);
    const TMultiDb db = MultiDatabase(GetParam());

    std::vector<std::unique_ptr<TPeer>> procs;
    // Each peer gets its number p+1 and a distinct value 4242+p; for example, the first peer is
    // given 1 and 4242.
    for (int p = 0; p < peers; ++p)
        procs.push_back(std::make_unique<TPeer>(
            db, QStringList{QStringLiteral("stress"), QString::number(p + 1), QString::number(4242 + p),
                            QString::number(ops), QString::number(seconds)}));

    // Journals, read while the peers run so that no pipe fills up.
    std::vector<TOp> journal;
    // run, committed and reported are summed from each peer's "done" line. done counts peers
    // finished in any way, including failures.
    int run = 0, committed = 0, reported = 0, done = 0;
    QElapsedTimer clock;
    clock.start();
    std::vector<bool> finished(peers, false);
    // The overall deadline is the peers' time plus 120 seconds; with the default 20 that is 140000
    // ms. 1000LL keeps the product from overflowing int.
    while (done < peers && clock.elapsed() < (seconds + 120) * 1000LL) {
        for (int p = 0; p < peers; ++p) {
            if (finished[p]) continue;
            QProcess& proc = procs[p]->Process;
            // The short wait bounds the time spent on one peer, so every pass reads from all peers
            // and no pipe fills up.
            proc.waitForReadyRead(50);
            // The second condition drains a last line without a newline after the process has
            // exited.
            while (proc.canReadLine() || (proc.state() == QProcess::NotRunning && proc.bytesAvailable())) {
                const QStringList f = QString::fromUtf8(proc.readLine()).trimmed().split(u'\t');
                if (f.value(0) == QLatin1String("op")) {
                    journal.push_back({f.value(1), f.value(2) == QLatin1String("ok"), f.value(3).toInt(),
                                       f.value(4).toInt(), f.value(5), f.value(6)});
                } else if (f.value(0) == QLatin1String("done")) {
                    run += f.value(1).toInt();
                    committed += f.value(2).toInt();
                    reported += f.value(3).toInt();
                    finished[p] = true;
                    ++done;
                } else {
                    ADD_FAILURE() << "peer " << p + 1 << ": " << f.join(u' ').toStdString();
                    finished[p] = true;
                    ++done;
                }
            }
            // The process exited with nothing left to read and never sent its "done" figures.
            if (!finished[p] && proc.state() == QProcess::NotRunning && !proc.bytesAvailable()) {
                ADD_FAILURE() << "peer " << p + 1 << " ended without its figures";
                finished[p] = true;
                ++done;
            }
        }
    }
    // Stops the test when the deadline passed before every peer finished.
    ASSERT_EQ(done, peers) << "the peers did not finish in time";
    for (auto& p : procs) EXPECT_TRUE(p->Finished(60000));
    // The peers are destroyed before this process logs in to check the data.
    procs.clear();

    // Every operation has its outcome.
    EXPECT_EQ(int(journal.size()), run);
    // Each operation must be either committed or reported to its user, with none lost between the
    // two counts.
    EXPECT_EQ(run, committed + reported);
    EXPECT_GT(run, 0);

    Login(db);
    const TTotals totals = CheckTotals();
    EXPECT_TRUE(totals.Errors.isEmpty()) << totals.Errors.join(u'\n').toStdString();

    // What was committed is there unless a committed delete took it; what
    // was reported left nothing behind.
    QSet<int> deletedDeals, deletedLines;
    QSet<QString> noteTags, refusedTags;
    int conflicts = 0;
    for (const TOp& op : journal) {
        if (op.Ok && op.Kind == QLatin1String("delete-deal")) deletedDeals << op.Id;
        if (op.Ok && op.Kind == QLatin1String("delete-line")) deletedLines << op.Id;
        if (op.Ok && op.Kind == QLatin1String("edit-deal")) noteTags << op.Text;
        // Failed deal and payment operations leave their text as a tag that must not appear in the
        // data. Line operations are checked by id instead, so they are left out.
        if (!op.Ok && !op.Text.isEmpty() && !op.Kind.endsWith(QLatin1String("-line"))) refusedTags << op.Text;
        // Failures whose message lacks "нет строк" count as conflicts; the rest are printed below
        // as skipped, computed as reported minus conflicts.
        if (!op.Ok && !op.Message.contains(QStringLiteral("нет строк"))) ++conflicts;
    }
    const QSet<QString> dealNums = Strings(QStringLiteral("select DEAL_NUM from DEAL"));
    // Only notes starting with 'p' are compared with the edit tags. Each such note must come from
    // a committed edit, as checked further down.
    const QSet<QString> notes = Strings(QStringLiteral("select DEAL_NOTE from DEAL where DEAL_NOTE starting with 'p'"));
    const QSet<QString> docs = Strings(QStringLiteral("select DEALPAYM_DOC from DEALPAYM"));
    const QSet<QString> lines = Strings(QStringLiteral("select DEALPROD_ID from DEALPROD"));
    for (const TOp& op : journal) {
        // Operations on a deal that a committed delete removed are not checked, since their rows
        // may rightly be gone.
        if (!op.Ok || deletedDeals.contains(op.Deal)) continue;
        if (op.Kind == QLatin1String("new-deal")) {
            EXPECT_TRUE(dealNums.contains(op.Text)) << "lost deal " << op.Text.toStdString();
        } else if (op.Kind == QLatin1String("new-payment")) {
            EXPECT_TRUE(docs.contains(op.Text)) << "lost payment " << op.Text.toStdString();
        } else if (op.Kind == QLatin1String("new-line") && !deletedLines.contains(op.Id)) {
            EXPECT_TRUE(lines.contains(QString::number(op.Id))) << "lost line " << op.Id;
        }
    }
    for (const QString& tag : refusedTags)
        EXPECT_FALSE(dealNums.contains(tag) || notes.contains(tag) || docs.contains(tag))
            << "a reported operation left " << tag.toStdString();
    for (const QString& note : notes)
        EXPECT_TRUE(noteTags.contains(note)) << "a note nobody saved: " << note.toStdString();
    Logout();

    // Validation runs after Logout; an empty string means the engine reported no error.
    EXPECT_EQ(Validate(db), QString());

    std::cout << "stress (" << (GetParam() == TEngineMode::Embedded ? "embedded" : "server") << "): " << peers
              << " users, " << run << " operations, " << committed << " committed, " << conflicts
              << " conflicts reported, " << reported - conflicts << " skipped (nothing to edit); totals checked: "
              << totals.Deals << " deals, " << totals.Lines << " lines, " << totals.Payments << " payments, "
              << totals.Shares << " payment shares" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Engines, Stress, ::testing::Values(TEngineMode::Embedded, TEngineMode::Server),
                         EngineModeName);

}  // namespace
