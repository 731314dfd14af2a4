/*
 * Supports tests in which this process and a separate peer process use one fresh demo database,
 * embedded or through a private Firebird server. A global gtest environment starts that server on
 * the first ServerPrefix call and stops it when the program ends. Before any test, it stops
 * servers left by earlier runs that died. MultiDatabase builds the database and its client.ini,
 * Login and Logout connect this process, and TPeer talks to the peer one line at a time.
 * CheckTotals and Validate then inspect the database.
 */
#include "MultiFixture.h"

#include "meta/Changes.h"

#include "TestDb.h"
#include "app/Application.h"
#include "app/func.h"
#include "cards/WinAtr.h"
#include "cards/WinCard.h"
#include "cards/WinCtrl.h"
#include "core/IBX.h"
#include "meta/Obj.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <signal.h>
#include <unistd.h>

namespace {

// Called with a command (start or stop), a server folder and a port.
const QString kServerScript = QStringLiteral(VELMORA_SOURCE_DIR "/scripts/fbserver.sh");

QString ProgramDir()
{
    // Folder of the running executable, read through the Linux /proc link; the built programs and
    // fbroot are looked up beside it.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

// Runs a program to its end; answers its standard output and error.
QString Run(const QString& AProgram, const QStringList& AArgs, int* AExitCode = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A FIREBIRD already set in the environment wins; otherwise the fbroot folder next to this
    // executable is used.
    if (!env.contains(QStringLiteral("FIREBIRD")))
        env.insert(QStringLiteral("FIREBIRD"), ProgramDir() + QStringLiteral("/fbroot"));
    p.setProcessEnvironment(env);
    // The answer holds standard output and error interleaved; callers search it for messages.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(AProgram, AArgs);
    p.waitForFinished(300000);
    // A program that crashed reports exit code -1.
    if (AExitCode) *AExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// Servers of test programs that ended without stopping them (a crash):
// their scratch folders are about to be removed, so they are stopped now.
void StopLeftServers()
{
    const QDir root(QStringLiteral(VELMORA_TEST_TMP));
    for (const QFileInfo& dir : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The owner's process id is the folder name before its first dash: 4242-x gives 4242, and
        // a name with no number gives 0.
        const qint64 owner = dir.fileName().section(u'-', 0, 0).toLongLong();
        // Skips folders with no id, folders of this process, and folders whose owner still runs;
        // kill with signal 0 only tests whether the process exists.
        if (owner <= 0 || owner == ::getpid() || ::kill(pid_t(owner), 0) == 0) continue;
        const QString server = dir.filePath() + QStringLiteral("/server");
        if (QFileInfo::exists(server + QStringLiteral("/server.pid")))
            Run(kServerScript, {QStringLiteral("stop"), server, QStringLiteral("0")});
    }
}

// The server of this program (started on first use, stopped by the script by
// its process id); the windows and the event loop come from GuiTest.
class TMultiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        StopLeftServers();
    }
    void TearDown() override
    {
        // Nothing to stop when no test asked for a server.
        if (!FServerDir.isEmpty()) Run(kServerScript, {QStringLiteral("stop"), FServerDir, QString::number(FPort)});
    }
    bool Control(const QString& ACommand)
    {
        // False without a failure when Prefix never started a server; the script reuses the same
        // folder and port.
        if (FServerDir.isEmpty()) return false;
        int rc = 0;
        const QString out = Run(kServerScript, {ACommand, FServerDir, QString::number(FPort)}, &rc);
        if (rc != 0) ADD_FAILURE() << "fbserver.sh " << ACommand.toStdString() << ": " << out.toStdString();
        return rc == 0;
    }
    QString Prefix()
    {
        // Only one try per program: a failed start is not repeated, and every later call answers
        // the same empty prefix.
        if (FTried) return FPrefix;
        FTried = true;
        // No server binary: empty prefix, so TPeerTest skips server mode.
        if (!QFileInfo(QStringLiteral("/usr/sbin/firebird")).isExecutable()) return {};
        const QString dir = TestTmpDir() + QStringLiteral("/server");
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Spreads ports over 30000 to 49999 by process id and attempt, so test programs
            // running side by side rarely meet. With pid 1000, attempt 0 gives 30000 + 7000 =
            // 37000 and attempt 1 gives 37101.
            const int port = 30000 + (::getpid() * 7 + attempt * 101) % 20000;
            int rc = 0;
            const QString out = Run(kServerScript, {QStringLiteral("start"), dir, QString::number(port)}, &rc);
            if (rc == 0) {
                FServerDir = dir;
                FPort = port;
                FPrefix = QStringLiteral("localhost/%1:").arg(port);
                return FPrefix;
            }
            // Only a taken port is worth another try; any other failure is reported at once.
            if (!out.contains(QStringLiteral("is taken"))) {
                ADD_FAILURE() << "the server did not start: " << out.toStdString();
                return {};
            }
        }
        return {};
    }

private:
    bool FTried = false;
    QString FPrefix;
    QString FServerDir;
    int FPort = 0;
};

// Registered during static initialisation, so gtest calls its SetUp and TearDown; gtest owns the
// object.
TMultiEnvironment* const GEnvironment =
    static_cast<TMultiEnvironment*>(::testing::AddGlobalTestEnvironment(new TMultiEnvironment));

}  // namespace

QString RunProgram(const QString& AProgram, const QStringList& AArgs, int* AExitCode)
{
    const QString built = ProgramDir() + u'/' + AProgram;
    // A bare name that is an executable in the build folder runs from there; anything else goes to
    // QProcess unchanged.
    return Run(!AProgram.contains(u'/') && QFileInfo(built).isExecutable() ? built : AProgram, AArgs, AExitCode);
}

std::string EngineModeName(const ::testing::TestParamInfo<TEngineMode>& AInfo)
{
    return AInfo.param == TEngineMode::Embedded ? "Embedded" : "Server";
}

QString ServerPrefix()
{
    return GEnvironment->Prefix();
}

bool StopServer()
{
    return GEnvironment->Control(QStringLiteral("stop"));
}

bool StartServer()
{
    return GEnvironment->Control(QStringLiteral("start"));
}

TMultiDb MultiDatabase(TEngineMode AMode)
{
    TMultiDb db;
    db.Path = FreshDatabase({.Demo = true});
    // Server mode puts the prefix before the file path, as in localhost/37000: followed by the
    // path; callers skip server mode when the prefix is empty.
    db.Connection = AMode == TEngineMode::Server ? ServerPrefix() + db.Path : db.Path;
    db.IniDir = WriteClientIni(db.Connection);
    return db;
}

void Login(const TMultiDb& ADb)
{
    // ClientIniDir is set before connecting and UserId before NoteSessionUser; the user is found
    // by login in the freshly loaded database.
    InitProcess();
    ResetCodeTables();
    SetDecimalSeparator(u',');
    ClientIniDir = ADb.IniDir;
    ConnectDatabase();
    LoadObjList();
    UserId = Value(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'tormel'")).ToInt();
    NoteSessionUser();
}

void Logout()
{
    // Each part is undone only when present, so Logout also works after a Login that stopped
    // partway.
    if (ObjListLoaded || ObjList) FreeObjList();
    if (Connected) DisconnectDatabase();
    ResetCodeTables();
}

Variant Value(const QString& ASql)
{
    auto q = NewIBSQL();
    q->SQL = QStringList{ASql};
    TIBSQLCloser closer{*q};
    q->ExecQuery();
    // No row gives Null rather than an error; the closer closes the query on either path.
    return q->Eof() ? Variant::Null() : q->Fields(0).AsVariant();
}

std::unique_ptr<TWinCard> DealCardWithNote(int ADeal, const QString& ANote, QLineEdit** ANoteEdit)
{
    auto card = std::make_unique<TWinCard>(nullptr, nullptr, nullptr);
    // Opens the card of the DEAL object for the logged-in user, then moves it to the given record
    // before the note editor is looked up.
    card->InitByUser(ObjList->GetObjByTable(QStringLiteral("DEAL")), UserId);
    card->SetRecId(Variant(ADeal));
    TWinCtrl* note = card->WinAtr->GetWinCtrlByFldName(QStringLiteral("DEAL_NOTE"));
    // A card without the note field raises an error instead of answering a null editor.
    if (!note) throw Exception(QStringLiteral("в карточке сделки нет примечания"));
    note->Edit()->setText(ANote);
    *ANoteEdit = note->Edit();
    return card;
}

QString OkMessage(TWinCard& ACard)
{
    try {
        // Only Exception is turned into text; other exception types pass through to the test.
        ACard.OkClick(ACard.GetForm());
    } catch (const Exception& E) {
        return E.Message();
    }
    return {};
}

namespace {
// Rows of (id, total, sum of the rows); a difference becomes an error line.
int Compare(const QString& AWhat, const QString& ASql, QStringList& AErrors)
{
    auto q = NewIBSQL();
    q->SQL = QStringList{ASql};
    TIBSQLCloser closer{*q};
    q->ExecQuery();
    int n = 0;
    // Column 0 is the id, 1 the stored total and 2 the sum of the child rows; answers how many
    // rows were checked, matching or not.
    for (; !q->Eof(); q->Next(), ++n)
        if (q->Fields(1).AsCurrency() != q->Fields(2).AsCurrency())
            AErrors << QStringLiteral("%1 %2: итог %3, сумма строк %4")
                           .arg(AWhat, q->Fields(0).AsString(), q->Fields(1).AsCurrency().ToString(),
                                q->Fields(2).AsCurrency().ToString());
    return n;
}
}  // namespace

TTotals CheckTotals()
{
    TTotals t;
    // coalesce makes a parent with no child rows compare against 0 instead of Null.
    t.Deals = Compare(QStringLiteral("сделка, сумма"),
                      QStringLiteral("select D.DEAL_ID, D.DEAL_SUM, (select coalesce(sum(P.DEALPROD_PAY), 0) "
                                     "from DEALPROD P where P.DEAL_ID = D.DEAL_ID) from DEAL D"),
                      t.Errors);
    // Paid amounts are checked, but their row count is not kept.
    Compare(QStringLiteral("сделка, оплачено"),
            QStringLiteral("select D.DEAL_ID, D.DEAL_PAID, (select coalesce(sum(M.DEALPAYM_SUM), 0) "
                           "from DEALPAYM M where M.DEAL_ID = D.DEAL_ID) from DEAL D"),
            t.Errors);
    t.Lines = Compare(QStringLiteral("строка, оплачено"),
                      QStringLiteral("select P.DEALPROD_ID, P.DEALPROD_PAID, (select coalesce(sum(S.PRODPAYM_SUM), 0) "
                                     "from PRODPAYM S where S.DEALPROD_ID = P.DEALPROD_ID) from DEALPROD P"),
                      t.Errors);
    t.Payments = Compare(QStringLiteral("платёж, сумма"),
                         QStringLiteral("select M.DEALPAYM_ID, M.DEALPAYM_SUM, (select coalesce(sum(S.PRODPAYM_SUM), 0) "
                                        "from PRODPAYM S where S.DEALPAYM_ID = M.DEALPAYM_ID) from DEALPAYM M"),
                         t.Errors);
    // Counts the payment shares; this figure is not compared with anything.
    t.Shares = Value(QStringLiteral("select count(*) from PRODPAYM")).ToInt();
    return t;
}

QString Validate(const TMultiDb& ADb)
{
    int rc = 0;
    // Runs against the connection string, so in server mode the check goes through the server.
    const QString out = Run(QStringLiteral("gfix"),
                            {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                             QStringLiteral("SYSDBA"), QStringLiteral("-password"), QStringLiteral("plumvexor"),
                             ADb.Connection},
                            &rc);
    // A failure with no output still answers non-empty text, so a caller expecting an empty answer
    // sees it.
    if (rc != 0 && out.trimmed().isEmpty()) return QStringLiteral("gfix ended with code %1").arg(rc);
    return out.trimmed();
}

// ------------------------------------------------------------------ TPeer

TPeer::TPeer(const TMultiDb& ADb, const QStringList& AExtraArgs)
{
    // Only errors go to this terminal; standard output stays the reply channel that ReadLine
    // reads.
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.start(ProgramDir() + QStringLiteral("/velmora-peer"), QStringList{ADb.IniDir} + AExtraArgs);
    if (!Process.waitForStarted(60000)) ADD_FAILURE() << "velmora-peer did not start";
    // With no extra arguments the first line must be ready; with extra arguments no greeting is
    // awaited.
    if (AExtraArgs.isEmpty()) {
        const QString first = ReadLine();
        if (first != QLatin1String("ready")) ADD_FAILURE() << "velmora-peer: " << first.toStdString();
    }
}

TPeer::~TPeer()
{
    // A running peer is sent quit and its input is closed; it is killed if it has not ended within
    // a minute.
    if (Process.state() != QProcess::NotRunning) {
        Process.write("quit\n");
        Process.closeWriteChannel();
        if (!Process.waitForFinished(60000)) Process.kill();
        Process.waitForFinished(10000);
    }
}

QString TPeer::ReadLine(int ATimeoutMs)
{
    // Waits until a whole line is buffered; once the process has ended, any output left is
    // answered even without a newline.
    while (!Process.canReadLine()) {
        if (Process.state() == QProcess::NotRunning) {
            const QString rest = QString::fromUtf8(Process.readAll()).trimmed();
            return rest;
        }
        if (!Process.waitForReadyRead(ATimeoutMs) && !Process.canReadLine()) {
            // The process ended during the wait: loop again to collect the rest of its output.
            if (Process.state() == QProcess::NotRunning) continue;
            return {};
        }
    }
    return QString::fromUtf8(Process.readLine()).trimmed();
}

QString TPeer::Ask(const QStringList& AFields)
{
    // One request per line, fields split by tabs; the reply is the next line the peer writes.
    Process.write((AFields.join(u'\t') + u'\n').toUtf8());
    Process.waitForBytesWritten(10000);
    return ReadLine();
}

bool TPeer::Finished(int ATimeoutMs)
{
    // True at once when the peer has already ended.
    return Process.state() == QProcess::NotRunning || Process.waitForFinished(ATimeoutMs);
}

void TPeerTest::SetUp()
{
    // An empty prefix means no server binary or a failed start, so server mode is skipped.
    if (GetParam() == TEngineMode::Server && ServerPrefix().isEmpty())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    Db = MultiDatabase(GetParam());
    Login(Db);
    // The peer starts after this process has logged in, using the same client.ini.
    Peer = std::make_unique<TPeer>(Db);
}

void TPeerTest::TearDown()
{
    // The peer ends before this process logs out.
    Peer.reset();
    Logout();
}
