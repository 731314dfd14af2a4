/*
 * Tests the client-side helpers: reading client.ini into a TIBDatabase's name and parameter list,
 * string and Variant helpers, debug output gated by ShowDebugMessages, and the global session's
 * connect, sequence and retaining-transaction calls. ReadClientIni is fed files written into a
 * temporary directory. The Session fixture holds a TTestSession for the whole test, and the tests
 * drop and reopen its connection through DisconnectDatabase and ConnectDatabase.
 */
#include "TestSession.h"
#include "app/Ini.h"
#include "app/func.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes AText as UTF-8 to client.ini in ADir, replacing any earlier content, and returns the
// file's path.
QString WriteFile(const QTemporaryDir& ADir, const QString& AText)
{
    QString path = ADir.filePath(QStringLiteral("client.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(AText.toUtf8());
    return path;
}

TEST(ClientIni, ParameterListFollowsTheFile)
{
    struct Case {
        // A null Ini means no file at all and an empty one means a file with nothing in it; both
        // leave the defaults.
        const char* Ini;
        const char* DatabaseName;
        QStringList Params;
    } cases[] = {
        {nullptr, "base.fdb", {"user_name=SYSDBA", "password=plumvexor", "lc_ctype=UTF8"}},
        {"", "base.fdb", {"user_name=SYSDBA", "password=plumvexor", "lc_ctype=UTF8"}},
        {"[DataBase]\nDataBaseName=srv:/data/x.fdb\nuser_name=IVAN\npassword=secret\n", "srv:/data/x.fdb",
         {"user_name=IVAN", "password=secret", "lc_ctype=UTF8"}},
        {"[database]\ndatabasename = /tmp/a b.fdb \nUSER_NAME=petr\n", "/tmp/a b.fdb",
         {"user_name=petr", "password=plumvexor", "lc_ctype=UTF8"}},
        {"[DataBase]\nuser_name=IVAN\ncrypt_user_name=zzz\n", "base.fdb", {"password=plumvexor", "lc_ctype=UTF8"}},
        {"[DataBase]\ncrypt_password=\npassword=secret\n", "base.fdb", {"user_name=SYSDBA", "lc_ctype=UTF8"}},
        {"[DataBase]\ncrypt_user_name=1\ncrypt_password=2\n", "base.fdb", {"lc_ctype=UTF8"}},
        {"[Other]\nDataBaseName=x.fdb\n[DataBase]\n; comment\nDataBaseName=y.fdb\n", "y.fdb",
         {"user_name=SYSDBA", "password=plumvexor", "lc_ctype=UTF8"}},
    };
    // Section and key names match in any letter case, and values are trimmed, so "/tmp/a b.fdb"
    // keeps its inner space. A crypt_user_name or crypt_password key, even an empty one, removes
    // the plain user_name or password. Keys from other sections and lines starting with ";" are
    // ignored, and in every case lc_ctype comes last, taken from the charset argument.
    for (const auto& c : cases) {
        QTemporaryDir dir;
        QString path = c.Ini ? WriteFile(dir, QString::fromUtf8(c.Ini)) : dir.filePath(QStringLiteral("client.ini"));
        TIBDatabase db;
        // This parameter is set before reading and no expected list contains it, so reading
        // replaces the list rather than extending it.
        db.Params << QStringLiteral("sql_role_name=OLD");
        ReadClientIni(&db, path, QStringLiteral("base.fdb"), QStringLiteral("UTF8"));
        EXPECT_EQ(db.DatabaseName, QString::fromUtf8(c.DatabaseName)) << (c.Ini ? c.Ini : "<no file>");
        EXPECT_EQ(db.Params, c.Params) << (c.Ini ? c.Ini : "<no file>");
    }
}

TEST(ClientIni, LineEndsAndEncodings)
{
    // "Пароль" in UTF-8 and in Windows-1251.
    const QByteArray utf8Pass = QStringLiteral("Пароль").toUtf8();
    const QByteArray cp1251Pass("\xcf\xe0\xf0\xee\xeb\xfc");
    const QByteArray bom("\xef\xbb\xbf");
    const struct {
        const char* What;
        QByteArray Bytes;
    } cases[] = {
        {"CR only", "[DataBase]\rDataBaseName=mac.fdb\ruser_name=IVAN\rpassword=" + utf8Pass + "\r"},
        {"CR LF", "[DataBase]\r\nDataBaseName=mac.fdb\r\nuser_name=IVAN\r\npassword=" + utf8Pass},
        {"UTF-8 with BOM", bom + "[DataBase]\nDataBaseName=mac.fdb\nuser_name=IVAN\npassword=" + utf8Pass},
        {"Windows-1251, CR LF", "[DataBase]\r\nDataBaseName=mac.fdb\r\nuser_name=IVAN\r\npassword=" + cp1251Pass},
        {"Windows-1251, CR only", "[DataBase]\rDataBaseName=mac.fdb\ruser_name=IVAN\rpassword=" + cp1251Pass},
    };
    // The cases differ only in line ends, BOM and encoding, yet all must give the same name and
    // password, so the reader has to cope with each on its own.
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("client.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Bytes);
        f.close();
        TIBDatabase db;
        ReadClientIni(&db, path, QStringLiteral("base.fdb"), QStringLiteral("UTF8"));
        EXPECT_EQ(db.DatabaseName, QStringLiteral("mac.fdb")) << c.What;
        EXPECT_EQ(db.Params, (QStringList{QStringLiteral("user_name=IVAN"), QStringLiteral("password=Пароль"),
                                          QStringLiteral("lc_ctype=UTF8")}))
            << c.What;
    }
}

TEST(Helpers, AddStrAndVariantChecks)
{
    QString s;
    AddStr(s, QStringLiteral("A"));
    EXPECT_EQ(s, "A");
    AddStr(s, QStringLiteral("B"));
    // A second string is appended after a comma and a carriage return; the first string gets no
    // separator.
    EXPECT_EQ(s, "A,\rB");

    EXPECT_EQ(VarToIntNotNull(Variant(5)), 5);
    try {
        VarToIntNotNull(Variant::Null());
        ADD_FAILURE() << "no error";
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(), "Variant is null");
    }
    // A default-constructed Variant counts as null, just as Variant::Null() does.
    EXPECT_THROW(VarNotNull(Variant()), EVariantError);
}

TEST(Helpers, DebugMessagesOnlyWhenSwitchedOn)
{
    QStringList shown;
    DebugMessageHandler = [&](const QString& AText) { shown << AText; };
    ShowDebugMessages = false;
    DebugMessage(QStringLiteral("x"));
    // With the flag off the format is never applied, so passing a string for %d raises nothing.
    DebugMessageFmt(QStringLiteral("%d"), {QStringLiteral("not a number")});  // formats nothing when off
    ShowDebugMessages = true;
    // %s and %d take the arguments in order.
    DebugMessageFmt(QStringLiteral("select %s /* %d */"), {QStringLiteral("A"), 2});
    ShowDebugMessages = false;
    // The handler is reset so that it does not outlive the local list it captures.
    DebugMessageHandler = nullptr;
    EXPECT_EQ(shown, QStringList{QStringLiteral("select A /* 2 */")});
}

class Session : public ::testing::Test {
protected:
    // S keeps the session connected for the test's length, so each test begins already connected.
    TTestSession S;
};

TEST_F(Session, ConnectUsesTheFixedTransactionParametersAndRereadsTheFile)
{
    EXPECT_TRUE(Connected);
    // The transaction uses read committed, record versions and no wait, and its default action
    // when ended is rollback.
    EXPECT_EQ(IBTransaction->Params, (QStringList{"read_committed", "rec_version", "nowait"}));
    EXPECT_EQ(IBTransaction->DefaultAction, TTransactionAction::taRollback);
    EXPECT_TRUE(IBTransaction->InTransaction());
    DisconnectDatabase();
    EXPECT_FALSE(Connected);

    // A changed file takes effect at the next connect.
    WriteClientIni(S.DatabasePath + QStringLiteral(".missing"));
    // client.ini is read again at each ConnectDatabase. A file naming a missing database makes the
    // connect throw and leaves Connected false, and naming the good one again lets it succeed.
    EXPECT_THROW(ConnectDatabase(), EIBError);
    EXPECT_FALSE(Connected);
    WriteClientIni(S.DatabasePath);
    ConnectDatabase();
    EXPECT_TRUE(Connected);
    EXPECT_EQ(IBDatabase->DatabaseName, S.DatabasePath);
}

TEST_F(Session, GenIdCountsUpAndSurvivesReconnect)
{
    S.Exec(QStringLiteral("create sequence VELMORA_TEST_SEQ"));
    CommitRetaining();
    // A new sequence's first value is 1.
    EXPECT_EQ(GenId(QStringLiteral("VELMORA_TEST_SEQ")), 1);
    EXPECT_EQ(GenId(QStringLiteral("VELMORA_TEST_SEQ")), 2);
    DisconnectDatabase();
    ConnectDatabase();
    // The sequence is kept in the database, so after reconnecting it continues at 3.
    EXPECT_EQ(GenId(QStringLiteral("VELMORA_TEST_SEQ")), 3);
    EXPECT_THROW(GenId(QStringLiteral("NO_SUCH_SEQ")), EIBError);
    EXPECT_EQ(GenId(QStringLiteral("VELMORA_TEST_SEQ")), 4);  // the statement stays usable after a failure
}

TEST_F(Session, RetainingCommitAndRollbackKeepTheTransaction)
{
    S.Exec(QStringLiteral("create table T_RET (A integer)"));
    CommitRetaining();
    S.Exec(QStringLiteral("insert into T_RET values (1)"));
    RollbackRetaining();
    EXPECT_TRUE(IBTransaction->InTransaction());
    // The rolled-back insert left no row, yet the transaction is still open.
    EXPECT_EQ(S.Value(QStringLiteral("select count(*) from T_RET")).ToInt(), 0);
    S.Exec(QStringLiteral("insert into T_RET values (2)"));
    CommitRetaining();
    // Durable: the row survives the connection ending by rollback.
    DisconnectDatabase();
    ConnectDatabase();
    // Only the committed 2 is present: the rolled-back 1 was never kept, and the disconnect's
    // rollback did not undo the commit.
    EXPECT_EQ(S.Value(QStringLiteral("select sum(A) from T_RET")).ToInt(), 2);
}

}  // namespace
