// A team database with accounts on the private server: logins by password,
// rights enforced by the server, accounts managed in the program and with
// velmora-initdb.
#include "MultiFixture.h"

#include "GuiTest.h"
#include "TestDb.h"
#include "app/LoginFo.h"
#include "app/MainFo.h"
#include "app/WinAccounts.h"
#include "app/func.h"
#include "core/IBX.h"
#include "meta/Accounts.h"
#include "meta/DbError.h"
#include "meta/Obj.h"
#include "meta/SchemaLock.h"
#include "records/AtrFld.h"
#include "records/AtrObj.h"

#include <QAction>
#include <QCheckBox>
#include <QTableWidget>
#include <algorithm>
#include <QFile>
#include <QMenu>

namespace {

// The administrator's password is shared by every test: the tool sets it when it creates the
// account, and each later administrator login passes it again. It holds a space, so it has to
// reach velmora-initdb as one argument.
const QString kAdminPassword = QStringLiteral("b0ss pass");
// A password that needs quoting everywhere (and so does the user's login).
const QString kUserPassword = QStringLiteral("пароль 'с' \"кавычками\"");

// Gives each test a fresh demo database reached through the server, with the roles installed by
// velmora-initdb, one administrator, one ordinary account and a client.ini that turns accounts on.
// TearDown logs out, so the next test starts disconnected.
class AccountsTest : public ::testing::Test {
protected:
    // Path is the database file. Connection is the same file named through the server
    // (ServerPrefix() + Path). IniDir is the directory of the client.ini written for Connection.
    QString Path, Connection, IniDir;
    // Accounts belong to the server, which all tests share: each test has
    // logins of its own.
    QString Admin, User;
    // Appends a counter to a login so that no two tests in one process make the same account.
    static QString Unique(const QString& ALogin)
    {
        // There is one counter for all calls. In the first SetUp, Admin becomes "boss1" and User
        // ends in 2, because Admin is made first.
        static int number = 0;
        return ALogin + QString::number(++number);
    }

    void SetUp() override
    {
        // Without the server there is no account to log in with, so the test is skipped rather
        // than failed.
        if (ServerPrefix().isEmpty()) GTEST_SKIP() << "firebird3.0-server is not installed";
        Admin = Unique(QStringLiteral("boss"));
        // This login holds Cyrillic letters, an apostrophe, double quotes and a space before the
        // number. Every place that puts it into SQL or onto a command line must quote it.
        User = Unique(QStringLiteral("Анна O'K \"мл\" "));
        // The demo data provides the deals, clients and USR rows that later tests update and
        // count.
        Path = FreshDatabase({.Demo = true});
        Connection = ServerPrefix() + Path;
        // The roles on the new file, the accounts through the server: what
        // the README tells a team to do.
        Tool({QStringLiteral("--accounts"), Path});
        // The accounts are added through Connection, not Path, because they belong to the server.
        // Only the first account gets --admin.
        Tool({QStringLiteral("--add-user"), Admin, QStringLiteral("--password"), kAdminPassword,
              QStringLiteral("--name"), QStringLiteral("Начальник"), QStringLiteral("--admin"), Connection});
        Tool({QStringLiteral("--add-user"), User, QStringLiteral("--password"), kUserPassword, Connection});
        // Accounts=1 makes the client log in by password through Connection.
        IniDir = WriteClientIni(Connection, QStringLiteral("Accounts=1"));
    }

    // Logging out after every test means a test that stops halfway leaves no open connection
    // behind.
    void TearDown() override { Logout(); }

    static void Tool(const QStringList& AArgs)
    {
        int rc = 0;
        // RunProgram gives back the tool's output and sets rc to its exit code. A nonzero code
        // fails the test and prints that output.
        const QString out = RunProgram(QStringLiteral("velmora-initdb"), AArgs, &rc);
        ASSERT_EQ(rc, 0) << out.toStdString();
    }

    // The login dialog's work: the account, its USR row, the catalogue;
    // a failure leaves nothing connected.
    void LoginAs(const QString& ALogin, const QString& APassword)
    {
        // Logs out first, then rebuilds the process state with InitProcess and ResetCodeTables, so
        // each login starts the way a fresh program would, whatever the previous login left.
        Logout();
        InitProcess();
        ResetCodeTables();
        SetDecimalSeparator(u',');
        ClientIniDir = IniDir;
        // A refused password throws here, before the try block, so nothing needs undoing on that
        // path.
        ConnectAccount(ALogin, APassword);
        try {
            auto q = NewIBSQL();
            q->SQL = QStringList{QStringLiteral("select USR_ID from USR where USR_LOGIN = :L")};
            q->ParamByName(QStringLiteral("L")).SetAsString(ALogin);
            TIBSQLCloser closer{*q};
            q->ExecQuery();
            // A server account with no USR row, such as the database owner in the first test, gets
            // the same message as a wrong password. The two cases look alike to the user.
            if (q->Eof()) throw Exception(QStringLiteral("Неверный логин или пароль"));
            UserId = q->Fields(0).AsInteger();
            q->Close();
            // The catalogue is loaded only once the USR row is found.
            LoadObjList();
        } catch (...) {
            // Any failure after connecting, whether a missing row or a failed LoadObjList, logs
            // out before rethrowing. This is why the refused cases below find the database
            // disconnected.
            Logout();
            throw;
        }
    }

    // The message of a failed login, empty when it succeeded.
    QString LoginMessage(const QString& ALogin, const QString& APassword)
    {
        // Only Exception is caught here, so any other exception type still reaches the test.
        try {
            LoginAs(ALogin, APassword);
        } catch (const Exception& e) {
            return e.Message();
        }
        // An empty string means the login succeeded. The session stays open for the caller to use.
        return {};
    }

    // isql-fb as an account: what a patched client could send.
    QString Isql(const QString& ALogin, const QString& APassword, const QString& ARole, const QString& AScript)
    {
        // The script goes to one fixed file that is truncated on each call, so each call replaces
        // the previous script.
        const QString file = TestTmpDir() + QStringLiteral("/accounts.sql");
        QFile f(file);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(AScript.toUtf8());
        f.close();
        // The -ch UTF8 option keeps the Cyrillic text and login intact. The login goes through
        // QuoteIdent because it holds spaces and quotes, and -role picks the role the connection
        // acts in. Callers count the error phrases in the returned output.
        return RunProgram(QStringLiteral("isql-fb"),
                          {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-user"),
                           QuoteIdent(ALogin), QStringLiteral("-password"), APassword, QStringLiteral("-role"), ARole,
                           QStringLiteral("-i"), file, Connection});
    }

    // Turns a single-value query into an int. It is also used to read an id such as USR_ID, not
    // only counts.
    static int Count(const QString& ASql) { return Value(ASql).ToInt(); }
};

// Refused cases must give the one wrong-login message and leave no connection. Accepted ones must
// set the session flags and the server's user and role.
TEST_F(AccountsTest, LoginNeedsTheAccountsOwnPassword)
{
    struct TCase {
        QString Login, Password;
        bool Ok;
        bool Admin;
    };
    const TCase cases[] = {
        {User, kUserPassword, true, false},
        {Admin, kAdminPassword, true, true},
        {User, kAdminPassword, false, false},                   // another's password
        {User, kUserPassword + u' ', false, false},             // one character more
        {User.toUpper(), kUserPassword, false, false},          // the login's case counts
        {QStringLiteral("nobody"), kUserPassword, false, false},  // no such account
        {User, QString(), false, false},                        // empty password
        {QString(), kUserPassword, false, false},                // empty login
        {QString(300, u'я'), kUserPassword, false, false},       // longer than any login
        {QStringLiteral("SYSDBA"), QStringLiteral("plumvexor"), false, false},  // the owner has no USR row
    };
    for (const TCase& c : cases) {
        // The trace shows at most 40 characters of the login, so the 300-character case stays
        // readable.
        SCOPED_TRACE(c.Login.left(40).toStdString() + " / " + c.Password.toStdString());
        const QString message = LoginMessage(c.Login, c.Password);
        if (!c.Ok) {
            EXPECT_EQ(message, QStringLiteral("Неверный логин или пароль"));
            EXPECT_FALSE(IBDatabase->Connected());
            // A refused login has no session, so the session checks are skipped.
            continue;
        }
        ASSERT_EQ(message, QString());
        EXPECT_TRUE(AccountSession);
        EXPECT_EQ(UserAdmin, c.Admin);
        // The server's user name must match the login character for character, mixed case
        // included.
        EXPECT_EQ(Value(QStringLiteral("select current_user from RDB$DATABASE")).ToString(), c.Login);
        // An administrator works with Firebird's administrator role.
        EXPECT_EQ(Value(QStringLiteral("select trim(current_role) from RDB$DATABASE")).ToString(),
                  c.Admin ? QStringLiteral("RDB$ADMIN") : UserRole);
    }
}

TEST_F(AccountsTest, LoginDialogTakesThePasswordWhereAccountsAreInForce)
{
    InitProcess();
    ResetCodeTables();
    ClientIniDir = IniDir;
    // The same dialog is used again after ClientIniDir changes at the end. The test relies on the
    // ini being read when OK is clicked.
    TLoginForm dialog(nullptr);
    EXPECT_TRUE(dialog.lePass->isEnabled());
    dialog.leLogin->setText(User);
    dialog.lePass->setText(QStringLiteral("не тот"));
    try {
        dialog.btOkClick();
        ADD_FAILURE() << "a wrong password let the user in";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Неверный логин или пароль"));
    }
    // A wrong password leaves the process disconnected, just as LoginAs does.
    EXPECT_FALSE(Connected);
    dialog.lePass->setText(kUserPassword);
    dialog.btOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(UserAdmin);
    // The user was added without --name, so the USR row's name, and with it UserName, is the
    // login.
    EXPECT_EQ(UserName, User);  // the row's name: the login when none was given

    // Accounts name a server: with the file itself the embedded engine would
    // take any password.
    Logout();
    // This client.ini names the bare file rather than the server, the case the login must refuse.
    ClientIniDir = WriteClientIni(Path, QStringLiteral("Accounts=1"));
    try {
        dialog.btOkClick();
        ADD_FAILURE() << "an account logged in without the server";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Вход по паролю"))) << e.what();
    }
    EXPECT_FALSE(Connected);
}

TEST_F(AccountsTest, UserIsNotOfferedTheConfiguratorAndTheServerRefusesSchemaAndCatalogueWrites)
{
    LoginAs(User, kUserPassword);
    {
        // (the window ends the session when it goes)
        TMainForm main;
        // The developer items are shown first, so the checks below prove that InitSession hides
        // them for a non-administrator.
        main.ShowDeveloperItems();
        main.InitSession();
        EXPECT_FALSE(main.miConf->isVisible());
        EXPECT_FALSE(main.miDevMode->isVisible());
        EXPECT_FALSE(main.miUsers->isVisible());
        EXPECT_TRUE(main.miChangePass->isVisible());
        // Calling the menu handler directly must throw and open no window, so hiding the item is
        // not the only guard.
        EXPECT_THROW(main.miConfClick(), Exception);
        EXPECT_EQ(main.MDIList()->Count(), 0);
        // Ends the session before the window is destroyed.
        main.ClearSession();
    }

    // The same account through isql-fb: reads and business writes pass,
    // schema changes and catalogue writes are refused by the server.
    const QString out = Isql(User, kUserPassword, UserRole,
                             QStringLiteral("select count(*) from OBJ;\n"
                                            "update DEAL set DEAL_NOTE = 'от пользователя';\n"
                                            "commit;\n"
                                            "alter table DEAL add HACK integer;\n"
                                            "insert into OBJ (OBJ_ID, OBJ_TABLE, OBJ_CAPT) values (9999, 'HACK', 'x');\n"
                                            "update FLD set FLD_CAPT = 'x';\n"
                                            "create table HACK (X integer);\n"
                                            "drop table DEAL;\n"
                                            "commit;\n"));
    // Five statements must be refused: the alter, the OBJ insert, the FLD update, create table and
    // drop table. The select and the DEAL update pass. The two phrases cover the two ways the
    // server words a refusal.
    EXPECT_EQ(out.count(QStringLiteral("no permission")) + out.count(QStringLiteral("There is no privilege")), 5)
        << out.toStdString();
    // The administrator then checks that nothing refused took effect and that the DEAL update
    // reached every row.
    LoginAs(Admin, kAdminPassword);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OBJ where OBJ_TABLE = 'HACK'")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$FIELD_NAME = 'HACK'")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DEAL where DEAL_NOTE = 'от пользователя'")),
              Count(QStringLiteral("select count(*) from DEAL")));

    // What the user sees when the program itself is refused: the right and
    // the object, in words.
    LoginAs(User, kUserPassword);
    const struct {
        QString Sql, Sentence;
    } refused[] = {
        {QStringLiteral("update OBJ set OBJ_CAPT = OBJ_CAPT"),
         QStringLiteral("Недостаточно прав: изменение записей, объект \"Объект\" (таблица OBJ). "
                        "Обратитесь к администратору.")},
        {QStringLiteral("alter table DEAL add HACK integer"),
         QStringLiteral("Недостаточно прав: изменение структуры, объект \"Сделка\" (таблица DEAL). "
                        "Обратитесь к администратору.")},
        {QStringLiteral("create table HACK (X integer)"),
         QStringLiteral("Недостаточно прав на изменение структуры базы данных. Обратитесь к администратору.")},
    };
    for (const auto& r : refused) {
        auto q = NewIBSQL();
        q->SQL = QStringList{r.Sql};
        try {
            q->ExecQuery();
            ADD_FAILURE() << "a user ran " << r.Sql.toStdString();
        } catch (...) {
            // ErrorText turns the server's refusal into a sentence naming the right and the
            // object, or the schema in general when there is no object yet.
            EXPECT_EQ(ErrorText(std::current_exception()).Message, r.Sentence) << r.Sql.toStdString();
        }
        // Each refused statement is rolled back before the next one, so every case starts in a
        // clean transaction.
        RollbackRetaining();
    }
}

TEST_F(AccountsTest, WhatAnAdministratorCreatesUsersCanReadAndWrite)
{
    LoginAs(Admin, kAdminPassword);
    {
        TMainForm main;
        main.InitSession();
        EXPECT_TRUE(main.miConf->isVisible());
        EXPECT_TRUE(main.miUsers->isVisible());
        main.ClearSession();
    }
    // Logs in again because the window ended the session when it went.
    LoginAs(Admin, kAdminPassword);
    // A new object (its table and sequence) and a new field of the deals.
    auto obj = std::make_unique<TAtrObj>();
    obj->Obj = ObjList->GetObjByTable(QStringLiteral("OBJ"));
    obj->SetDefaultValues(nullptr, Variant::Null());
    obj->GetByFldName(QStringLiteral("OBJ_TABLE"))->SetValue(QStringLiteral("TASKS"));
    obj->GetByFldName(QStringLiteral("OBJ_CAPT"))->SetValue(QStringLiteral("Задача"));
    obj->GetByFldName(QStringLiteral("OBJ_CAPT2"))->SetValue(QStringLiteral("Задачи"));
    obj->GetByFldName(QStringLiteral("OBJ_REF"))->SetValue(false);
    obj->Post();
    // Committing a new OBJ row creates the table and its sequence, so the user can use them below.
    obj->Commit();
    // The key field's name is read from the catalogue rather than assumed.
    const QString taskKey = ObjList->GetObjByTable(QStringLiteral("TASKS"))->FldList->GetPKFld()->Field;
    auto fld = std::make_unique<TAtrFld>();
    fld->Obj = ObjList->GetObjByTable(QStringLiteral("FLD"));
    fld->SetDefaultValues(nullptr, Variant::Null());
    // The new field is attached to the DEAL object, so DEAL gains the column DEAL_PRIO.
    fld->GetByFldName(QStringLiteral("OBJ_ID"))->SetValue(ObjList->GetObjByTable(QStringLiteral("DEAL"))->Id);
    fld->GetByFldName(QStringLiteral("FLDTYPE_ID"))->SetValue(FldTypeToCode(ftInt));
    fld->GetByFldName(QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Приоритет"));
    fld->GetByFldName(QStringLiteral("FLD_FIELD"))->SetValue(QStringLiteral("DEAL_PRIO"));
    fld->Post();
    fld->Commit();

    LoginAs(User, kUserPassword);
    auto q = NewIBSQL();
    // The sequence is expected to share the key field's name: with key K this becomes "insert into
    // TASKS (K) values (gen_id(K, 1))".
    q->SQL = QStringList{QStringLiteral("insert into TASKS (%1) values (gen_id(%1, 1))").arg(taskKey)};
    q->ExecQuery();
    q->SQL = QStringList{QStringLiteral("update DEAL set DEAL_PRIO = 7")};
    q->ExecQuery();
    CommitRetaining();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TASKS")), 1);
    // The minimum is 7 only if the update reached every demo deal.
    EXPECT_EQ(Count(QStringLiteral("select min(DEAL_PRIO) from DEAL")), 7);
    // ... but the new object's catalogue rows stay the administrators'.
    q->SQL = QStringList{QStringLiteral("update OBJ set OBJ_CAPT = 'x' where OBJ_TABLE = 'TASKS'")};
    // Writes to the new object's catalogue rows are still refused as a raw server error.
    EXPECT_THROW(q->ExecQuery(), EIBError);
    RollbackRetaining();
}

TEST_F(AccountsTest, OwnPasswordChangeHoldsFromTheNextLogin)
{
    LoginAs(User, kUserPassword);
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
            if (!c.Message.isEmpty()) {
                EXPECT_EQ(e.Message(), c.Message);
            }
        }
    }
    ChangeOwnPassword(kUserPassword, newPassword);
    // The new password holds only from the next login, which LoginMessage makes.
    EXPECT_EQ(LoginMessage(User, kUserPassword), QStringLiteral("Неверный логин или пароль"));
    EXPECT_EQ(LoginMessage(User, newPassword), QString());
}

TEST_F(AccountsTest, AdministratorManagesAccountsInOneStep)
{
    LoginAs(Admin, kAdminPassword);
    // Account management is opened through the administrator's own session.
    auto admin = SessionAccountAdmin();
    const QString login = Unique(QStringLiteral("Пётр "));
    admin->AddUser(login, QStringLiteral("Пётр Иванов"), QStringLiteral("секрет"), false);
    // Released before LoginMessage logs out the session it came from.
    admin.reset();
    EXPECT_EQ(LoginMessage(login, QStringLiteral("секрет")), QString());
    EXPECT_FALSE(UserAdmin);
    EXPECT_EQ(Value(QStringLiteral("select USR_NAME from USR where USR_ID = %1").arg(UserId)).ToString(),
              QStringLiteral("Пётр Иванов"));
    // A user may not manage accounts: not offered, and refused by the server
    // when tried with the user's own connection.
    EXPECT_THROW(SessionAccountAdmin(), Exception);
    try {
        // Built directly with the user's credentials, so the refusal comes from the server rather
        // than from the menu.
        TAccountAdmin(Connection, login, QStringLiteral("секрет"), false);
        ADD_FAILURE() << "a user manages accounts";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Нет прав на управление учётными записями: нужен администратор"));
    }
    // Even asking for the administrator role, the user fails all three statements: create user,
    // alter user and grant. Hence three "Statement failed" lines; the commits do not fail.
    const QString out = Isql(login, QStringLiteral("секрет"), QStringLiteral("RDB$ADMIN"),
                             QStringLiteral("create user intruder password 'x';\ncommit;\n"
                                            "alter user %1 grant admin role;\ncommit;\n"
                                            "grant %2 to %1;\ncommit;\n")
                                 .arg(QuoteIdent(login), AdminRole));
    EXPECT_EQ(out.count(QStringLiteral("Statement failed")), 3) << out.toStdString();

    LoginAs(Admin, kAdminPassword);
    admin = SessionAccountAdmin();
    admin->SetAdmin(login, true);
    admin->SetPassword(login, QStringLiteral("другой"));
    const QList<TAccountUser> users = admin->Users();
    const auto petr = std::find_if(users.begin(), users.end(), [&](const TAccountUser& u) { return u.Login == login; });
    ASSERT_NE(petr, users.end());
    EXPECT_TRUE(petr->Admin);
    EXPECT_EQ(LoginMessage(login, QStringLiteral("секрет")), QStringLiteral("Неверный логин или пароль"));
    EXPECT_EQ(LoginMessage(login, QStringLiteral("другой")), QString());
    // The admin flag set above takes effect at this login.
    EXPECT_TRUE(UserAdmin);
    // An administrator made here manages accounts too.
    SessionAccountAdmin()->SetAdmin(login, false);

    // LoginMessage left the session open as the removed user's login, so the administrator logs
    // back in.
    LoginAs(Admin, kAdminPassword);
    bool kept = true;
    // kept starts true, so false proves RemoveUser reported that the USR row was deleted for a
    // user with no deals.
    SessionAccountAdmin()->RemoveUser(login, &kept);
    EXPECT_FALSE(kept);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from USR where USR_LOGIN = %1").arg(QuoteLiteral(login))), 0);
    EXPECT_EQ(LoginMessage(login, QStringLiteral("другой")), QStringLiteral("Неверный логин или пароль"));
    // What the user tried through isql-fb left no account behind.
    EXPECT_EQ(LoginMessage(QStringLiteral("intruder"), QStringLiteral("x")), QStringLiteral("Неверный логин или пароль"));
}

TEST_F(AccountsTest, UsersWindowListsTheAccountsAndAddsOne)
{
    LoginAs(Admin, kAdminPassword);
    // Column 0 holds the login, column 1 the name and column 2 the admin state, or a note when a
    // USR row has no server account.
    TWinUsers win(nullptr);
    const auto row = [&](const QString& ALogin) {
        for (int i = 0; i < win.tw->rowCount(); ++i)
            if (win.tw->item(i, 0)->text() == ALogin) return i;
        return -1;
    };
    ASSERT_GE(row(Admin), 0);
    EXPECT_EQ(win.tw->item(row(Admin), 2)->text(), QStringLiteral("да"));
    EXPECT_EQ(win.tw->item(row(User), 2)->text(), QString());
    EXPECT_EQ(win.tw->item(row(QStringLiteral("vesnina")), 2)->text(), QStringLiteral("нет учётной записи"));

    auto admin = SessionAccountAdmin();
    TWinUserEdit add(&win, admin.get());
    const QString login = Unique(QStringLiteral("Ольга "));
    add.leLogin->setText(login);
    add.leName->setText(QStringLiteral("Ольга Петрова"));
    add.lePass->setText(QStringLiteral("раз"));
    // The mismatch case comes first: a refusal must leave the dialog usable for a second try.
    add.lePass2->setText(QStringLiteral("два"));
    add.cbAdmin->setChecked(true);
    try {
        add.btOkClick();
        ADD_FAILURE() << "different passwords accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Пароль и его повтор не совпадают"));
    }
    add.lePass2->setText(QStringLiteral("раз"));
    add.btOkClick();
    EXPECT_EQ(add.result(), QDialog::Accepted);
    // Reloads the window so the new account appears in it.
    win.Reload();
    ASSERT_GE(row(login), 0);
    EXPECT_EQ(win.tw->item(row(login), 1)->text(), QStringLiteral("Ольга Петрова"));
    EXPECT_EQ(win.tw->item(row(login), 2)->text(), QStringLiteral("да"));
    EXPECT_EQ(LoginMessage(login, QStringLiteral("раз")), QString());
    EXPECT_TRUE(UserAdmin);
}

TEST_F(AccountsTest, RemovedManagerLosesTheWayInButTheDealsKeepThem)
{
    LoginAs(Admin, kAdminPassword);
    const int userId = Count(QStringLiteral("select USR_ID from USR where USR_LOGIN = %1").arg(QuoteLiteral(User)));
    ASSERT_GT(userId, 0);
    auto q = NewIBSQL();
    // Every deal is given to the user, so removing the account has to keep the USR row that the
    // deals point to.
    q->SQL = QStringList{QStringLiteral("update DEAL set USR_ID = %1").arg(userId)};
    q->ExecQuery();
    CommitRetaining();
    // kept starts false, so true proves RemoveUser kept the row.
    bool kept = false;
    SessionAccountAdmin()->RemoveUser(User, &kept);
    EXPECT_TRUE(kept);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DEAL where USR_ID = %1").arg(userId)),
              Count(QStringLiteral("select count(*) from DEAL")));
    EXPECT_EQ(LoginMessage(User, kUserPassword), QStringLiteral("Неверный логин или пароль"));
}

TEST_F(AccountsTest, BadAccountInputIsRefusedAndNothingIsHalfDone)
{
    LoginAs(Admin, kAdminPassword);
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
        {User, {}, QStringLiteral("p"), QStringLiteral("Учётная запись \"%1\" уже есть").arg(User)},
        // The account is made first; the name too long for its row takes it back.
        {QStringLiteral("длинноеимя"), QString(400, u'и'), QStringLiteral("p"), QString()},
    };
    // The USR count taken here must be the same at the end, including after the long-name case,
    // whose account is made first and then taken back.
    const int rows = Count(QStringLiteral("select count(*) from USR"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Login.toStdString());
        try {
            admin->AddUser(c.Login, c.Name, c.Password, true);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            if (!c.Message.isEmpty()) {
                EXPECT_EQ(e.Message(), c.Message);
            }
        }
        // None of the refused inputs may leave a working login behind.
        EXPECT_EQ(LoginMessage(c.Login, c.Password), QStringLiteral("Неверный логин или пароль"));
        // LoginMessage ended the administrator's session, so he logs in again before the next
        // case.
        LoginAs(Admin, kAdminPassword);
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from USR")), rows);
    // A login of 31 bytes is the longest; one byte more is refused.
    EXPECT_NO_THROW(CheckLogin(QString(31, u'a')));
    EXPECT_THROW(CheckLogin(QString(16, u'я')), Exception);
}

TEST_F(AccountsTest, WhileAnAdministratorChangesTheSchemaNobodyLogsInThoughUsersCannotSeeHisConnection)
{
    // The administrator is another process, alone with the database; it
    // makes the lock table, which nobody had needed before.
    qputenv("VELMORA_PEER_LOGIN", Admin.toUtf8());
    // velmora-peer reads these variables when it starts and connects through the account. They are
    // removed once TPeer is made, so later peers connect without one.
    qputenv("VELMORA_PEER_PASSWORD", kAdminPassword.toUtf8());
    TPeer admin(TMultiDb{Path, Connection, IniDir});
    qunsetenv("VELMORA_PEER_LOGIN");
    qunsetenv("VELMORA_PEER_PASSWORD");
    // In the peer, "lock" takes the database for a schema change, as the configurator does.
    ASSERT_EQ(admin.Ask({"lock"}), "ok");

    // The refusal must name the schema change even though the user cannot see the administrator's
    // connection.
    const QString refused = LoginMessage(User, kUserPassword);
    EXPECT_TRUE(refused.contains(QStringLiteral("изменяет структуру базы данных"))) << refused.toStdString();
    EXPECT_FALSE(Connected);

    // After "release", the same login succeeds and stays connected.
    ASSERT_EQ(admin.Ask({"release"}), "ok");
    EXPECT_EQ(LoginMessage(User, kUserPassword), QString());
    EXPECT_TRUE(Connected);
}

}  // namespace
