// A team database with accounts on the private server: logins by password,
// rights enforced by the server, accounts managed in the program and with
// velmora-initdb.
#include "MultiFixture.h"

#include "GuiTest.h"
#include "TestDb.h"
#include "app/MainFo.h"
#include "app/func.h"
#include "core/IBX.h"
#include "meta/Accounts.h"
#include "meta/Obj.h"
#include "records/AtrFld.h"
#include "records/AtrObj.h"

#include <QAction>
#include <QFile>
#include <QMenu>

namespace {

const QString kAdmin = QStringLiteral("boss");
const QString kAdminPassword = QStringLiteral("b0ss pass");
// A login and a password that need quoting everywhere.
const QString kUser = QStringLiteral("Анна O'K \"мл\"");
const QString kUserPassword = QStringLiteral("пароль 'с' \"кавычками\"");

class AccountsTest : public ::testing::Test {
protected:
    QString Path, Connection, IniDir;

    void SetUp() override
    {
        if (ServerPrefix().isEmpty()) GTEST_SKIP() << "firebird3.0-server is not installed";
        Path = FreshDatabase({.Demo = true});
        Connection = ServerPrefix() + Path;
        // The roles on the new file, the accounts through the server: what
        // the README tells a team to do.
        Tool({QStringLiteral("--accounts"), Path});
        Tool({QStringLiteral("--add-user"), kAdmin, QStringLiteral("--password"), kAdminPassword,
              QStringLiteral("--name"), QStringLiteral("Начальник"), QStringLiteral("--admin"), Connection});
        Tool({QStringLiteral("--add-user"), kUser, QStringLiteral("--password"), kUserPassword, Connection});
        IniDir = WriteClientIni(Connection, QStringLiteral("Accounts=1"));
    }

    void TearDown() override { Logout(); }

    static void Tool(const QStringList& AArgs)
    {
        int rc = 0;
        const QString out = RunProgram(QStringLiteral("velmora-initdb"), AArgs, &rc);
        ASSERT_EQ(rc, 0) << out.toStdString();
    }

    // The login dialog's work: the account, its USR row, the catalogue;
    // a failure leaves nothing connected.
    void LoginAs(const QString& ALogin, const QString& APassword)
    {
        Logout();
        InitProcess();
        ResetCodeTables();
        SetDecimalSeparator(u',');
        ClientIniDir = IniDir;
        ConnectAccount(ALogin, APassword);
        try {
            auto q = NewIBSQL();
            q->SQL = QStringList{QStringLiteral("select USR_ID from USR where USR_LOGIN = :L")};
            q->ParamByName(QStringLiteral("L")).SetAsString(ALogin);
            TIBSQLCloser closer{*q};
            q->ExecQuery();
            if (q->Eof()) throw Exception(QStringLiteral("Неверный логин или пароль"));
            UserId = q->Fields(0).AsInteger();
            q->Close();
            LoadObjList();
        } catch (...) {
            Logout();
            throw;
        }
    }

    // The message of a failed login, empty when it succeeded.
    QString LoginMessage(const QString& ALogin, const QString& APassword)
    {
        try {
            LoginAs(ALogin, APassword);
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }

    // isql-fb as an account: what a patched client could send.
    QString Isql(const QString& ALogin, const QString& APassword, const QString& ARole, const QString& AScript)
    {
        const QString file = TestTmpDir() + QStringLiteral("/accounts.sql");
        QFile f(file);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(AScript.toUtf8());
        f.close();
        return RunProgram(QStringLiteral("isql-fb"),
                          {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-user"),
                           QuoteIdent(ALogin), QStringLiteral("-password"), APassword, QStringLiteral("-role"), ARole,
                           QStringLiteral("-i"), file, Connection});
    }

    static int Count(const QString& ASql) { return Value(ASql).ToInt(); }
};

TEST_F(AccountsTest, LoginNeedsTheAccountsOwnPassword)
{
    struct TCase {
        QString Login, Password;
        bool Ok;
        bool Admin;
    };
    const TCase cases[] = {
        {kUser, kUserPassword, true, false},
        {kAdmin, kAdminPassword, true, true},
        {kUser, kAdminPassword, false, false},                   // another's password
        {kUser, kUserPassword + u' ', false, false},             // one character more
        {kUser.toUpper(), kUserPassword, false, false},          // the login's case counts
        {QStringLiteral("nobody"), kUserPassword, false, false},  // no such account
        {kUser, QString(), false, false},                        // empty password
        {QString(), kUserPassword, false, false},                // empty login
        {QString(300, u'я'), kUserPassword, false, false},       // longer than any login
        {QStringLiteral("SYSDBA"), QStringLiteral("plumvexor"), false, false},  // the owner has no USR row
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Login.left(40).toStdString() + " / " + c.Password.toStdString());
        const QString message = LoginMessage(c.Login, c.Password);
        if (!c.Ok) {
            EXPECT_EQ(message, QStringLiteral("Неверный логин или пароль"));
            EXPECT_FALSE(IBDatabase->Connected());
            continue;
        }
        ASSERT_EQ(message, QString());
        EXPECT_TRUE(AccountSession);
        EXPECT_EQ(UserAdmin, c.Admin);
        EXPECT_EQ(Value(QStringLiteral("select current_user from RDB$DATABASE")).ToString(), c.Login);
        EXPECT_EQ(Value(QStringLiteral("select trim(current_role) from RDB$DATABASE")).ToString(),
                  c.Admin ? AdminRole : UserRole);
    }
}

TEST_F(AccountsTest, UserIsNotOfferedTheConfiguratorAndTheServerRefusesSchemaAndCatalogueWrites)
{
    LoginAs(kUser, kUserPassword);
    {
        // (the window ends the session when it goes)
        TMainForm main;
        main.ShowDeveloperItems();
        main.InitSession();
        EXPECT_FALSE(main.miConf->isVisible());
        EXPECT_FALSE(main.miDevMode->isVisible());
        EXPECT_FALSE(main.miUsers->isVisible());
        EXPECT_TRUE(main.miChangePass->isVisible());
        EXPECT_THROW(main.miConfClick(), Exception);
        EXPECT_EQ(main.MDIList()->Count(), 0);
        main.ClearSession();
    }

    // The same account through isql-fb: reads and business writes pass,
    // schema changes and catalogue writes are refused by the server.
    const QString out = Isql(kUser, kUserPassword, UserRole,
                             QStringLiteral("select count(*) from OBJ;\n"
                                            "update DEAL set DEAL_NOTE = 'от пользователя';\n"
                                            "commit;\n"
                                            "alter table DEAL add HACK integer;\n"
                                            "insert into OBJ (OBJ_ID, OBJ_TABLE, OBJ_CAPT) values (9999, 'HACK', 'x');\n"
                                            "update FLD set FLD_CAPT = 'x';\n"
                                            "create table HACK (X integer);\n"
                                            "drop table DEAL;\n"
                                            "commit;\n"));
    EXPECT_EQ(out.count(QStringLiteral("no permission")) + out.count(QStringLiteral("There is no privilege")), 5)
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("DEAL_NOTE"))) << out.toStdString();
    LoginAs(kAdmin, kAdminPassword);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OBJ where OBJ_TABLE = 'HACK'")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$FIELD_NAME = 'HACK'")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DEAL where DEAL_NOTE = 'от пользователя'")),
              Count(QStringLiteral("select count(*) from DEAL")));
}

TEST_F(AccountsTest, WhatAnAdministratorCreatesUsersCanReadAndWrite)
{
    LoginAs(kAdmin, kAdminPassword);
    {
        TMainForm main;
        main.InitSession();
        EXPECT_TRUE(main.miConf->isVisible());
        EXPECT_TRUE(main.miUsers->isVisible());
        main.ClearSession();
    }
    LoginAs(kAdmin, kAdminPassword);
    // A new object (its table and sequence) and a new field of the deals.
    auto obj = std::make_unique<TAtrObj>();
    obj->Obj = ObjList->GetObjByTable(QStringLiteral("OBJ"));
    obj->SetDefaultValues(nullptr, Variant::Null());
    obj->GetByFldName(QStringLiteral("OBJ_TABLE"))->SetValue(QStringLiteral("TASKS"));
    obj->GetByFldName(QStringLiteral("OBJ_CAPT"))->SetValue(QStringLiteral("Задача"));
    obj->GetByFldName(QStringLiteral("OBJ_CAPT2"))->SetValue(QStringLiteral("Задачи"));
    obj->GetByFldName(QStringLiteral("OBJ_REF"))->SetValue(false);
    obj->Post();
    obj->Commit();
    const QString taskKey = ObjList->GetObjByTable(QStringLiteral("TASKS"))->FldList->GetPKFld()->Field;
    auto fld = std::make_unique<TAtrFld>();
    fld->Obj = ObjList->GetObjByTable(QStringLiteral("FLD"));
    fld->SetDefaultValues(nullptr, Variant::Null());
    fld->GetByFldName(QStringLiteral("OBJ_ID"))->SetValue(ObjList->GetObjByTable(QStringLiteral("DEAL"))->Id);
    fld->GetByFldName(QStringLiteral("FLDTYPE_ID"))->SetValue(FldTypeToCode(ftInt));
    fld->GetByFldName(QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Приоритет"));
    fld->GetByFldName(QStringLiteral("FLD_FIELD"))->SetValue(QStringLiteral("DEAL_PRIO"));
    fld->Post();
    fld->Commit();

    LoginAs(kUser, kUserPassword);
    auto q = NewIBSQL();
    q->SQL = QStringList{QStringLiteral("insert into TASKS (%1) values (gen_id(%1, 1))").arg(taskKey)};
    q->ExecQuery();
    q->SQL = QStringList{QStringLiteral("update DEAL set DEAL_PRIO = 7")};
    q->ExecQuery();
    CommitRetaining();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TASKS")), 1);
    EXPECT_EQ(Count(QStringLiteral("select min(DEAL_PRIO) from DEAL")), 7);
    // ... but the new object's catalogue rows stay the administrators'.
    q->SQL = QStringList{QStringLiteral("update OBJ set OBJ_CAPT = 'x' where OBJ_TABLE = 'TASKS'")};
    EXPECT_THROW(q->ExecQuery(), EIBError);
    RollbackRetaining();
}

TEST_F(AccountsTest, OwnPasswordChangeHoldsFromTheNextLogin)
{
    LoginAs(kUser, kUserPassword);
    const QString newPassword = QStringLiteral("новый 'пароль'");
    struct TCase {
        QString Old, New, Message;
    };
    const TCase refused[] = {
        {QStringLiteral("не тот"), newPassword, QStringLiteral("Текущий пароль указан неверно")},
        {kUserPassword, QString(), QStringLiteral("Пароль не может быть пустым")},
        {kUserPassword, QString(300, u'ж'), QString()},  // too long: its own message
    };
    for (const TCase& c : refused) {
        try {
            ChangeOwnPassword(c.Old, c.New);
            ADD_FAILURE() << "accepted: " << c.New.toStdString();
        } catch (const Exception& e) {
            if (!c.Message.isEmpty()) EXPECT_EQ(e.Message(), c.Message);
        }
    }
    ChangeOwnPassword(kUserPassword, newPassword);
    EXPECT_EQ(LoginMessage(kUser, kUserPassword), QStringLiteral("Неверный логин или пароль"));
    EXPECT_EQ(LoginMessage(kUser, newPassword), QString());
}

TEST_F(AccountsTest, AdministratorManagesAccountsInOneStep)
{
    LoginAs(kAdmin, kAdminPassword);
    auto admin = SessionAccountAdmin();
    const QString login = QStringLiteral("Пётр");
    admin->AddUser(login, QStringLiteral("Пётр Иванов"), QStringLiteral("секрет"), false);
    admin.reset();
    EXPECT_EQ(LoginMessage(login, QStringLiteral("секрет")), QString());
    EXPECT_FALSE(UserAdmin);
    EXPECT_EQ(Value(QStringLiteral("select USR_NAME from USR where USR_ID = %1").arg(UserId)).ToString(),
              QStringLiteral("Пётр Иванов"));
    // A user may not manage accounts: not offered, and refused by the server
    // when tried with the user's own connection.
    EXPECT_THROW(SessionAccountAdmin(), Exception);
    try {
        TAccountAdmin(Connection, login, QStringLiteral("секрет"), false)
            .AddUser(QStringLiteral("чужой"), {}, QStringLiteral("x"), true);
        ADD_FAILURE() << "a user added an account";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Нет прав на управление учётными записями"))) << e.what();
    }

    LoginAs(kAdmin, kAdminPassword);
    admin = SessionAccountAdmin();
    admin->SetAdmin(login, true);
    admin->SetPassword(login, QStringLiteral("другой"));
    const QList<TAccountUser> users = admin->Users();
    const auto petr = std::find_if(users.begin(), users.end(), [&](const TAccountUser& u) { return u.Login == login; });
    ASSERT_NE(petr, users.end());
    EXPECT_TRUE(petr->Admin);
    EXPECT_EQ(LoginMessage(login, QStringLiteral("секрет")), QStringLiteral("Неверный логин или пароль"));
    EXPECT_EQ(LoginMessage(login, QStringLiteral("другой")), QString());
    EXPECT_TRUE(UserAdmin);
    // An administrator made here manages accounts too.
    SessionAccountAdmin()->SetAdmin(login, false);

    LoginAs(kAdmin, kAdminPassword);
    bool kept = true;
    SessionAccountAdmin()->RemoveUser(login, &kept);
    EXPECT_FALSE(kept);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from USR where USR_LOGIN = 'Пётр'")), 0);
    EXPECT_EQ(LoginMessage(login, QStringLiteral("другой")), QStringLiteral("Неверный логин или пароль"));
}

TEST_F(AccountsTest, RemovedManagerLosesTheWayInButTheDealsKeepThem)
{
    LoginAs(kAdmin, kAdminPassword);
    const int userId = Count(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'Анна O''K \"мл\"'"));
    ASSERT_GT(userId, 0);
    auto q = NewIBSQL();
    q->SQL = QStringList{QStringLiteral("update DEAL set USR_ID = %1").arg(userId)};
    q->ExecQuery();
    CommitRetaining();
    bool kept = false;
    SessionAccountAdmin()->RemoveUser(kUser, &kept);
    EXPECT_TRUE(kept);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DEAL where USR_ID = %1").arg(userId)),
              Count(QStringLiteral("select count(*) from DEAL")));
    EXPECT_EQ(LoginMessage(kUser, kUserPassword), QStringLiteral("Неверный логин или пароль"));
}

TEST_F(AccountsTest, BadAccountInputIsRefusedAndNothingIsHalfDone)
{
    LoginAs(kAdmin, kAdminPassword);
    auto admin = SessionAccountAdmin();
    struct TCase {
        QString Login, Name, Password, Message;
    };
    const TCase cases[] = {
        {QString(), {}, QStringLiteral("p"), QStringLiteral("Логин не указан")},
        {QStringLiteral(" пробел"), {}, QStringLiteral("p"),
         QStringLiteral("Логин не может начинаться или заканчиваться пробелом")},
        {QStringLiteral("таб\tуляция"), {}, QStringLiteral("p"),
         QStringLiteral("Логин не может содержать управляющие символы")},
        {QStringLiteral("новый"), {}, QString(), QStringLiteral("Пароль не может быть пустым")},
        {kUser, {}, QStringLiteral("p"), QStringLiteral("Учётная запись \"%1\" уже есть").arg(kUser)},
        // The account is made first; the name too long for its row takes it back.
        {QStringLiteral("длинноеимя"), QString(400, u'и'), QStringLiteral("p"), QString()},
    };
    const int rows = Count(QStringLiteral("select count(*) from USR"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Login.toStdString());
        try {
            admin->AddUser(c.Login, c.Name, c.Password, true);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            if (!c.Message.isEmpty()) EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_EQ(LoginMessage(c.Login, c.Password), QStringLiteral("Неверный логин или пароль"));
        LoginAs(kAdmin, kAdminPassword);
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from USR")), rows);
    // A login of 31 bytes is the longest; one byte more is refused.
    EXPECT_NO_THROW(CheckLogin(QString(31, u'a')));
    EXPECT_THROW(CheckLogin(QString(16, u'я')), Exception);
}

}  // namespace
