/*
 * Implements the MainWindowTest fixture and the login dialog steps that TModalScript runs. SetUp
 * and TearDown reset the same global flags and code tables. TearDown destroys the form before it
 * frees the object list and disconnects. MakeDatabase prepares the database in a session that ends
 * before client.ini points the application at it.
 */
#include "MainTest.h"

#include "TestSession.h"
#include "app/func.h"
#include "meta/Obj.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

void MainWindowTest::SetUp()
{
    ResetCodeTables();
    DevMode = false;
    ShowDebugMessages = false;
}

void MainWindowTest::TearDown()
{
    Form.reset();
    if (ObjListLoaded || ObjList) FreeObjList();
    if (Connected) DisconnectDatabase();
    DevMode = false;
    ShowDebugMessages = false;
    ResetCodeTables();
}

QString MainWindowTest::MakeDatabase(const std::function<void()>& AFixture, const TDbSetupOptions& AOptions)
{
    QString path;
    {
        // The session is destroyed at the end of the block, so its connection is closed before
        // WriteClientIni runs and the window later connects.
        TTestSession session(AOptions);
        if (AFixture) AFixture();
        CommitRetaining();
        path = session.DatabasePath;
    }
    WriteClientIni(path);
    return path;
}

bool MainWindowTest::ShowAndLogin(const QString& ALogin)
{
    Form = std::make_unique<TMainForm>();
    TModalScript script({LoginWith(ALogin)});
    Form->show();
    // Succeeds only when the script's step ran and no modal widget remains open afterwards.
    return script.Wait() && WaitUntil([] { return !QApplication::activeModalWidget(); });
}

bool MainWindowTest::ReLogin(const QString& ALogin)
{
    // An empty login answers the dialog with Cancel instead of typing a name.
    TModalScript script({ALogin.isEmpty() ? CancelLogin() : LoginWith(ALogin)});
    // The script is set up before the menu action is posted, so it is already waiting when the
    // login dialog appears.
    PostTrigger(Form->miLogin);
    return script.Wait() && WaitUntil([] { return !QApplication::activeModalWidget(); });
}

TModalScript::TStep LoginWith(const QString& ALogin, std::function<void(TLoginForm*)> ABefore)
{
    return [=](QWidget* AModal) {
        auto* form = qobject_cast<TLoginForm*>(AModal);
        // Returning false tells the script that this modal widget is not the login form.
        if (!form) return false;
        if (ABefore) ABefore(form);
        form->leLogin->setText(ALogin);
        PostClick(form->btOk);
        return true;
    };
}

TModalScript::TStep CancelLogin()
{
    return [](QWidget* AModal) {
        auto* form = qobject_cast<TLoginForm*>(AModal);
        if (!form) return false;
        PostClick(form->btCancel);
        return true;
    };
}
