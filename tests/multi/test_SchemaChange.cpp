// Schema changes while others work: the configurator's change takes the
// database for itself. A second process (velmora-peer) inserts into a table
// while this process, the administrator, adds a field to it: the change is
// refused with the names of those at work or waits for them, the others are
// told by the database, nobody new gets in meanwhile, and the database is
// sound afterwards. Every test runs on the shared embedded engine and on the
// private server.

#include "MultiFixture.h"

#include "QtPrint.h"
#include "app/func.h"
#include "meta/Obj.h"
#include "meta/SchemaLock.h"
#include "records/AtrFld.h"
#include "DbSetup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <memory>

namespace {

const QString kBusy = QStringLiteral("работают другие пользователи");
const QString kLocked = QStringLiteral("изменяет структуру базы данных");

class SchemaChange : public ::testing::TestWithParam<TEngineMode> {
protected:
    void SetUp() override
    {
        if (GetParam() == TEngineMode::Server && ServerPrefix().isEmpty())
            GTEST_SKIP() << "firebird3.0-server is not installed";
        Db = MultiDatabase(GetParam());
        Login(Db);
        UserName = QStringLiteral("Администратор");
    }
    void TearDown() override
    {
        SetSchemaWaitHandler(nullptr);
        Logout();
    }

    // A string field of CLIENT posted and committed as the field card does;
    // answers the message of the failure (empty when it was added).
    static QString AddClientField(const QString& AField)
    {
        TAtrFld atr;
        atr.Obj = ObjList->GetObjByTable(QStringLiteral("FLD"));
        atr.SetDefaultValues(nullptr, Variant::Null());
        atr.GetByFldName(QStringLiteral("OBJ_ID"))->SetValue(ObjList->GetObjByTable(QStringLiteral("CLIENT"))->Id);
        atr.GetByFldName(QStringLiteral("FLDTYPE_ID"))->SetValue(FldTypeToCode(ftString));
        atr.GetByFldName(QStringLiteral("FLD_SIZE"))->SetValue(20);
        atr.GetByFldName(QStringLiteral("FLD_FIELD"))->SetValue(AField);
        atr.GetByFldName(QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Новое поле"));
        try {
            atr.Post();
            atr.Commit();
            return {};
        } catch (const Exception& E) {
            RollbackRetaining();
            return E.Message();
        }
    }
    static bool HasColumn(const QString& AField)
    {
        return Value(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'CLIENT' "
                                    "and RDB$FIELD_NAME = '%1'")
                         .arg(AField))
                   .ToInt() > 0;
    }
    // What a new process meets at login: "ready" or "error\t" and the message.
    QString NewLogin()
    {
        TPeer other(Db, {QStringLiteral("login")});
        return other.ReadLine();
    }

    TMultiDb Db;
};

TEST_P(SchemaChange, AddingAFieldWhileAnotherProcessInsertsWaitsForItAndLeavesTheDatabaseSound)
{
    TPeer peer(Db, {QStringLiteral("insert"), QStringLiteral("CLIENT"), QStringLiteral("CLIENT_NAME"),
                    QStringLiteral("120")});
    ASSERT_EQ(peer.ReadLine(), "busy");

    // The administrator waits: the user at work is told by the database,
    // saves and leaves, and the change goes on only then. Meanwhile a new
    // login is refused.
    QString told;
    QString loginMeanwhile;
    int asked = 0;
    SetSchemaWaitHandler([&](const QList<TDbSession>& AFirst, const std::function<QList<TDbSession>()>& ARefresh) {
        ++asked;
        EXPECT_EQ(AFirst.size(), 1);
        if (!AFirst.isEmpty()) EXPECT_EQ(AFirst[0].Login, "vesnina");
        loginMeanwhile = NewLogin();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            if (told.isEmpty()) {
                const QString line = peer.ReadLine(200);
                if (line.startsWith(QLatin1String("told"))) told = line;
            }
            if (ARefresh().isEmpty()) return true;
            QThread::msleep(100);
        }
        return false;
    });
    EXPECT_EQ(AddClientField(QStringLiteral("CLIENT_X2")), "");

    EXPECT_EQ(asked, 1);
    EXPECT_EQ(told, "told\tАдминистратор");
    EXPECT_TRUE(loginMeanwhile.contains(kLocked)) << loginMeanwhile.toStdString();
    EXPECT_TRUE(peer.ReadLine().startsWith(QLatin1String("left\t")));
    EXPECT_TRUE(peer.Finished(30000));
    EXPECT_TRUE(HasColumn(QStringLiteral("CLIENT_X2")));
    EXPECT_FALSE(HoldsExclusiveAccess());

    // Everybody gets in again, and the engine finds nothing wrong.
    EXPECT_EQ(NewLogin(), "ready");
    Logout();
    EXPECT_EQ(Validate(Db), "");
}

TEST_P(SchemaChange, WithoutConsentOrWhenCancelledNothingChanges)
{
    TPeer peer(Db);
    // Without anybody to ask, the change is refused at once: it names the
    // user at work, and nothing is changed.
    const QString refused = AddClientField(QStringLiteral("CLIENT_X1"));
    EXPECT_TRUE(refused.contains(kBusy)) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("vesnina"))) << refused.toStdString();
    EXPECT_FALSE(HasColumn(QStringLiteral("CLIENT_X1")));
    EXPECT_FALSE(HoldsExclusiveAccess());

    // The administrator is asked and cancels.
    SetSchemaWaitHandler([](const QList<TDbSession>&, const std::function<QList<TDbSession>()>&) { return false; });
    const QString message = AddClientField(QStringLiteral("CLIENT_X3"));
    EXPECT_TRUE(message.contains(QStringLiteral("отменено"))) << message.toStdString();
    EXPECT_FALSE(HasColumn(QStringLiteral("CLIENT_X3")));
    // The lock was given back: the other user still works, and logs in anew.
    EXPECT_EQ(peer.Ask({"new", "CLIENT"}), "ok");
    EXPECT_EQ(peer.Ask({"set", "CLIENT_NAME", "после отмены"}), "ok");
    EXPECT_TRUE(peer.Ask({"save"}).startsWith(QLatin1String("ok\t")));
    EXPECT_EQ(NewLogin(), "ready");
}

TEST_P(SchemaChange, AnAdministratorWhoseProcessDiesLocksNobodyOut)
{
    // Another process is the administrator, alone with the database.
    Logout();
    TPeer admin(Db);
    ASSERT_EQ(admin.Ask({"lock"}), "ok");
    const QString refused = NewLogin();
    EXPECT_TRUE(refused.contains(kLocked)) << refused.toStdString();
    EXPECT_THROW(Login(Db), Exception);
    EXPECT_FALSE(Connected);

    // It dies in the middle of the change: the lock dies with its connection.
    admin.Process.kill();
    admin.Process.waitForFinished(10000);
    QString login;
    QElapsedTimer clock;
    clock.start();
    do {
        login = NewLogin();
    } while (login != QLatin1String("ready") && clock.elapsed() < 30000);
    EXPECT_EQ(login, "ready");
    EXPECT_NO_THROW(Login(Db));
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, SchemaChange, ::testing::Values(TEngineMode::Embedded, TEngineMode::Server),
                         EngineModeName);

// The catalogue check reaches a database through a server as well as a file.
TEST(CatalogueCheckThroughAServer, ChecksADatabaseNamedHostPortPath)
{
    if (ServerPrefix().isEmpty()) GTEST_SKIP() << "firebird3.0-server is not installed";
    const TMultiDb db = MultiDatabase(TEngineMode::Server);
    ASSERT_TRUE(db.Connection.startsWith(QLatin1String("localhost/")));
    EXPECT_EQ(CheckVelmoraDatabase(db.Connection), QStringList{});
}
