/*
 * Builds the login dialog in code at fixed pixel geometry and runs the login itself. On OK it
 * connects, either through an account or with plain database settings. It then looks the login up
 * in USR, loads the catalogue while the thin progress bar advances, and stores the user's id and
 * name. On a client's first start, after the first show, it first creates a demo database and
 * reports the outcome in a status label that makes the dialog taller. A failed login frees the
 * catalogue, closes the connection and rethrows.
 */
#include "LoginFo.h"

#include "meta/Changes.h"

#include "FuncWin.h"
#include "func.h"
#include "meta/Accounts.h"
#include "meta/SchemaLock.h"

#include "UserFiles.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QPushButton>

TLoginForm::TLoginForm(QWidget* AOwner) : QDialog(AOwner)
{
    setWindowTitle(QStringLiteral("Авторизация"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(284, 161);
    // The font is applied only when installed; otherwise the platform default stays.
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
        setFont(QFont(QStringLiteral("Tahoma"), 8));

    leLogin = new TLabeledEdit(QStringLiteral("Логин"), this);
    leLogin->setObjectName(QStringLiteral("leLogin"));
    leLogin->setGeometry(24, 29, 233, 21);
    // The field starts with the login that the first-start message tells the user to use.
    leLogin->setText(QStringLiteral("tormel"));

    lePass = new TLabeledEdit(QStringLiteral("Пароль"), this);
    lePass->setObjectName(QStringLiteral("lePass"));
    lePass->setGeometry(24, 77, 233, 21);
    lePass->setEchoMode(QLineEdit::Password);
    // The password counts only where accounts are in force (client.ini).
    lePass->setEnabled(ClientIniAccounts());

    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    // Two pixels high with no text, the bar works as a thin line above the buttons.
    pb->setGeometry(24, 112, 233, 2);
    pb->setTextVisible(false);
    pb->setRange(0, 100);
    pb->setValue(0);

    btOk = new QPushButton(QStringLiteral("ОК"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setGeometry(101, 123, 75, 25);
    btOk->setDefault(true);
    connect(btOk, &QPushButton::clicked, this, &TLoginForm::btOkClick);

    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setGeometry(182, 123, 75, 25);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setWordWrap(true);
    lbStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbStatus->hide();

    IBSQL = NewIBSQL();
    // The USR_LOGIN parameter is set anew on each OK press.
    IBSQL->SQL = QStringList{QStringLiteral("select USR_ID, USR_LOGIN, USR_NAME from USR where USR_LOGIN = :USR_LOGIN")};

    leLogin->setFocus();
}

TLoginForm::~TLoginForm() = default;

void TLoginForm::SetStatus(const QString& AText)
{
    lbStatus->setText(AText);
    if (AText.isEmpty()) {
        lbStatus->hide();
        setFixedSize(284, 161);
        return;
    }
    // heightForWidth gives the wrapped text's height at the label's 236-pixel width; for example,
    // a 30-pixel label makes the dialog 156 + 30 + 10 = 196 pixels high.
    const int height = lbStatus->heightForWidth(236);
    lbStatus->setGeometry(24, 156, 236, height);
    lbStatus->show();
    setFixedSize(284, 156 + height + 10);
}

void TLoginForm::showEvent(QShowEvent* AEvent)
{
    QDialog::showEvent(AEvent);
    // FShown limits the first-start check to the first show, not to later re-shows.
    if (FShown) return;
    FShown = true;
    // The zero-delay timer runs FirstStart after this event returns, so the dialog is already on
    // screen. It runs only with no client ini directory.
    if (ClientIniDir.isEmpty() && FirstStartDue()) QTimer::singleShot(0, this, &TLoginForm::FirstStart);
}

void TLoginForm::FirstStart()
{
    SetStatus(QStringLiteral("Первый запуск: создаётся демонстрационная база данных…"));
    // OK is disabled so that no login can start against a half-made database.
    btOk->setEnabled(false);
    repaint();
    // The repaint and event processing get the status text drawn before the long blocking call;
    // user input is excluded so that nothing can be clicked meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        SetStatus(PrepareFirstStart() + QStringLiteral(". Войдите как tormel."));
    } catch (const Exception& e) {
        // Only Exception is caught here; its message takes the status place, and OK is enabled
        // again either way.
        SetStatus(e.Message());
    }
    btOk->setEnabled(true);
}

void TLoginForm::btOkClick()
{
    setResult(QDialog::Rejected);  // stays open unless the login completes
    pb->setValue(0);

    try {
        // In account mode the typed login and password are used to connect; otherwise the
        // connection does not use them.
        if (ClientIniAccounts())
            ConnectAccount(leLogin->text(), lePass->text());
        else
            ConnectDatabase();
        IBSQL->ParamByName(QStringLiteral("USR_LOGIN")).SetAsString(leLogin->text());
        IBSQL->ExecQuery();
        // No row means the login is unknown; the message names both fields.
        if (IBSQL->Eof()) throw Exception(QStringLiteral("Неверный логин или пароль"));
        // The callback captures this, so it is set only for LoadObjList and cleared on both the
        // success and the failure path.
        OnLoadProgress = [this](int APosition, int AMax) {
            pb->setMaximum(AMax);
            pb->setValue(APosition);
        };
        LoadObjList();
        // The query is still open on its row, so the fields are read here and the query is closed
        // only afterwards.
        UserId = IBSQL->FieldByName(QStringLiteral("USR_ID")).AsInteger();
        UserName = IBSQL->FieldByName(QStringLiteral("USR_NAME")).AsString();
        NoteSessionUser();
        PruneChangeLog();
        AnnounceSession(leLogin->text());
    } catch (...) {
        // Nothing of a failed attempt stays behind: the partly loaded
        // catalogue is freed and the connection closed (also when it was the
        // login statement itself or the start of the transaction that
        // failed), so the next attempt starts clean.
        OnLoadProgress = nullptr;
        try {
            IBSQL->Close();
        } catch (...) {
            // the connection is going away anyway; the original error counts
        }
        // Both flags are checked because a failure inside LoadObjList can leave the list only
        // partly built.
        if (ObjListLoaded || ObjList) FreeObjList();
        if (Connected || IBDatabase->Connected()) DisconnectDatabase();
        // Rethrows the original exception unchanged for the caller.
        throw;
    }
    OnLoadProgress = nullptr;
    IBSQL->Close();
    accept();
}
