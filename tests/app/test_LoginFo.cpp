/*
 * Drives the login dialog that the main form opens when shown, against a test database: a default
 * login, failing attempts, and Cancel. Each test makes the database, creates TMainForm, queues
 * TModalScript steps that act on the modal dialogs in turn, then shows the form. It waits until no
 * modal widget remains before checking the globals Connected, ObjListLoaded, UserName and UserId,
 * and the form's menus and status text.
 */
#include "MainTest.h"
#include "TestDb.h"
#include "TestSession.h"
#include "app/FuncWin.h"
#include "app/func.h"
#include "meta/Obj.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using LoginDialog = MainWindowTest;

QString TormelName()
{
    // The name is read from USR rather than written out, so the checks follow whatever name the
    // test database gives the default login.
    return TAppFixture::StrValue(QStringLiteral("select USR_NAME from USR where USR_LOGIN = 'tormel'"));
}

TEST_F(LoginDialog, DefaultLoginStartsTheSession)
{
    MakeDatabase([] {
        // Five extra objects, with ids 900001 to 900005, give the catalogue load several progress
        // steps to record.
        for (int i = 1; i <= 5; ++i)
            TAppFixture::AddObj(900000 + i, QStringLiteral("T_OBJ%1").arg(i), QStringLiteral("Объект %1").arg(i),
                                false, false);
    });
    Form = std::make_unique<TMainForm>();
    QList<int> positions;
    int maximum = 0;
    QString initialLogin;
    TModalScript script({[&](QWidget* AModal) {
        auto* form = qobject_cast<TLoginForm*>(AModal);
        if (!form) return false;
        initialLogin = form->leLogin->text();
        EXPECT_EQ(form->windowTitle(), "Авторизация");
        EXPECT_EQ(form->size(), QSize(284, 161));
        EXPECT_EQ(form->minimumSize(), form->maximumSize());
        EXPECT_EQ(form->leLogin->EditLabel()->text(), "Логин");
        const QRect label = form->leLogin->EditLabel()->geometry();
        EXPECT_EQ(label.left(), 24);
        // bottom() is the label's last row, so bottom()+1 is the first row below it; the label
        // must therefore end 3 pixels above y 29.
        EXPECT_EQ(label.bottom() + 1 + 3, 29);
        EXPECT_FALSE(form->lePass->isEnabled());
        EXPECT_EQ(form->lePass->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(form->btOk->isDefault());
        // form is captured by value because the lambda outlives this step. Each progress change is
        // logged together with the bar's maximum at that moment.
        QObject::connect(form->pb, &QProgressBar::valueChanged, [&, form](int AValue) {
            positions << AValue;
            maximum = form->pb->maximum();
        });
        // Only OK is pressed: the login field already holds the default login, and the password
        // field is disabled.
        PostClick(form->btOk);
        return true;
    }});
    Form->show();
    ASSERT_TRUE(script.Wait());
    // The script finishing does not mean the login dialog has closed, so the checks wait until no
    // modal widget is left.
    ASSERT_TRUE(WaitUntil([] { return !QApplication::activeModalWidget(); }));

    EXPECT_EQ(initialLogin, "tormel");
    ASSERT_TRUE(Connected);
    ASSERT_TRUE(ObjListLoaded);
    EXPECT_EQ(UserName, TormelName());
    EXPECT_EQ(UserId, TAppFixture::IntValue(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'tormel'")));
    EXPECT_EQ(Form->StatusText(), QStringLiteral("Пользователь: ") + TormelName());
    EXPECT_EQ(VisibleMenus(Form->menuBar()), (QStringList{"Файл", "Данные", "Настройки", "Окна", "Справка"}));
    EXPECT_FALSE(VisibleItems(Form->miData).isEmpty());
    // The catalogue load drove the progress bar forward, up to the object count.
    ASSERT_FALSE(positions.isEmpty());
    // is_sorted accepts repeated values, so the positions only need to be non-decreasing.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(maximum, ObjList->Count());
    // The progress callback must be cleared once the load has ended.
    EXPECT_FALSE(OnLoadProgress);
}

// One failed attempt: what is set up before, the login typed, what the
// message must hold, and what the user fixes before pressing OK again.
struct TFailure {
    const char* Name;
    // Setup runs after the good database is made and before the main form exists. It is empty for
    // a case that needs nothing changed.
    std::function<void(const QString& AGoodDb)> Setup;
    QString Login;
    // MessageOk is given the text of the error box.
    std::function<bool(const QString&)> MessageOk;
    // Fix runs while the login dialog is back on screen, before OK is pressed the second time, and
    // puts back what Setup changed.
    std::function<void(const QString& AGoodDb)> Fix;
    // NextLogin is typed into the login field for the second attempt, which must then succeed.
    QString NextLogin;
};

TEST_F(LoginDialog, AFailedAttemptKeepsTheDialogOpenWithNothingConnected)
{
    const QString wrong = QStringLiteral("Неверный логин или пароль");
    // This list lives outside the cases so that the transaction case's Fix can restore the
    // parameters its Setup replaced.
    QStringList savedParams;
    const TFailure cases[] = {
        {"unknown login", {}, QStringLiteral("nobody"), [&](const QString& M) { return M == wrong; }, {},
         QStringLiteral("tormel")},
        {"missing database",
         [](const QString& AGoodDb) { WriteClientIni(AGoodDb + QStringLiteral(".missing")); },
         QStringLiteral("tormel"),
         [](const QString& M) {
             return M.startsWith(QStringLiteral("Файл базы данных \"")) && M.contains(QStringLiteral(".missing\" не найден"));
         },
         [](const QString& AGoodDb) { WriteClientIni(AGoodDb); }, QStringLiteral("tormel")},
        {"not a database",
         [](const QString& AGoodDb) {
             QFile f(AGoodDb + QStringLiteral(".txt"));
             // The file holds 40000 copies of one letter: it exists but holds no database.
             if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(40000, 'x'));
             f.close();
             WriteClientIni(AGoodDb + QStringLiteral(".txt"));
         },
         QStringLiteral("tormel"),
         [](const QString& M) {
             return M.startsWith(QStringLiteral("Файл \"")) && M.contains(QStringLiteral("не является базой данных"));
         },
         [](const QString& AGoodDb) { WriteClientIni(AGoodDb); }, QStringLiteral("tormel")},
        {"empty database name", [](const QString&) { WriteClientIni(QString()); }, QStringLiteral("tormel"),
         [](const QString& M) { return M.startsWith(QStringLiteral("Не указана база данных")); },
         [](const QString& AGoodDb) { WriteClientIni(AGoodDb); }, QStringLiteral("tormel")},
        {"server not reachable",
         [](const QString& AGoodDb) { WriteClientIni(QStringLiteral("127.0.0.1/1:") + AGoodDb); },
         QStringLiteral("tormel"),
         [](const QString& M) { return M.startsWith(QStringLiteral("Сервер базы данных недоступен")); },
         [](const QString& AGoodDb) { WriteClientIni(AGoodDb); }, QStringLiteral("tormel")},
        {"no USR table",
         [](const QString&) {
             TTestSession broken;
             TAppFixture::DropUsr();
             WriteClientIni(broken.DatabasePath);
         },
         QStringLiteral("tormel"), [](const QString& M) { return M.contains(QStringLiteral("USR")); },
         [](const QString& AGoodDb) { WriteClientIni(AGoodDb); }, QStringLiteral("tormel")},
        {"transaction does not start",
         [&](const QString&) {
             savedParams = IBTransaction->Params;
             // The transaction parameters are replaced by an unknown option, so starting the
             // transaction fails.
             IBTransaction->Params = QStringList{QStringLiteral("no_such_option")};
         },
         QStringLiteral("tormel"), [](const QString& M) { return !M.isEmpty(); },
         [&](const QString&) { IBTransaction->Params = savedParams; }, QStringLiteral("tormel")},
    };
    for (const TFailure& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from a freshly made database, and its path is the one the successful
        // second login must end up on.
        const QString good = MakeDatabase();
        if (c.Setup) c.Setup(good);
        Form = std::make_unique<TMainForm>();

        QString message;
        QString loginAfter;
        bool sameDialog = false;
        bool cleanAfter = false;
        QPointer<TLoginForm> dialog;
        // The three steps run in order. The first types the case's login and remembers the dialog,
        // the second closes the error box and keeps its text, and the third inspects the dialog
        // that comes back, applies Fix and logs in again.
        TModalScript script({
            LoginWith(c.Login, [&](TLoginForm* AForm) { dialog = AForm; }),
            CloseBox(&message),
            [&](QWidget* AModal) {
                auto* form = qobject_cast<TLoginForm*>(AModal);
                if (!form) return false;
                sameDialog = form == dialog.data() && form->isVisible();
                loginAfter = form->leLogin->text();
                // Nothing from the failed attempt may remain: not the global flag, the database
                // connection, the catalogue, or its progress callback.
                cleanAfter = !Connected && !IBDatabase->Connected() && !ObjListLoaded && !ObjList && !OnLoadProgress;
                if (c.Fix) c.Fix(good);
                form->leLogin->setText(c.NextLogin);
                PostClick(form->btOk);
                return true;
            },
        });
        Form->show();
        ASSERT_TRUE(script.Wait());
        ASSERT_TRUE(WaitUntil([] { return !QApplication::activeModalWidget(); }));

        EXPECT_TRUE(c.MessageOk(message)) << message.toStdString();
        EXPECT_TRUE(sameDialog);
        // The login that failed stays in the field rather than being reset.
        EXPECT_EQ(loginAfter, c.Login);
        EXPECT_TRUE(cleanAfter);
        // The next attempt started clean and logged in to the database the
        // file names now.
        EXPECT_TRUE(Connected);
        EXPECT_TRUE(Form->InitedMainForm());
        EXPECT_EQ(IBDatabase->DatabaseName, good);
        EXPECT_EQ(Form->StatusText(), QStringLiteral("Пользователь: ") + TormelName());
        // The fixture is torn down by hand so that the next case starts with no form and no
        // connection; gtest still calls TearDown once more when the test ends.
        TearDown();
    }
}

TEST_F(LoginDialog, CancelLeavesOnlyFileAndHelp)
{
    MakeDatabase();
    Form = std::make_unique<TMainForm>();
    TModalScript script({CancelLogin()});
    Form->show();
    ASSERT_TRUE(script.Wait());
    ASSERT_TRUE(WaitUntil([] { return !QApplication::activeModalWidget(); }));

    // After a cancelled login, only the menus that need no connection stay visible, the status is
    // empty and no MDI list exists.
    EXPECT_EQ(VisibleMenus(Form->menuBar()), (QStringList{"Файл", "Справка"}));
    EXPECT_EQ(Form->StatusText(), "");
    EXPECT_EQ(Form->MDIList(), nullptr);
    EXPECT_FALSE(Connected);
    EXPECT_FALSE(ObjListLoaded);
}

}  // namespace
