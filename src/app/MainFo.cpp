/*
 * Builds the main window in code: an MDI area, a status label, the menus, the shared glyphs and
 * window-wide document keys. On the first show it queues the login, and a successful login runs
 * InitSession. InitSession creates the document list, shows the session menus as the user's rights
 * allow, builds the Data menu from the catalogue, and registers two callbacks: one lists the
 * documents open on a table, the other reports an administrator waiting to change the schema.
 * ClearSession undoes all of this, and Logout calls it before freeing the catalogue and
 * disconnecting. The global MainForm points at the window from construction until destruction.
 */
#include "MainFo.h"

#include "FuncWin.h"
#include "LoginFo.h"
#include "WinAccounts.h"
#include "func.h"
#include "meta/Accounts.h"
#include "MDI.h"
#include "MDILst.h"
#include "meta/Obj.h"
#include "meta/SchemaLock.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QUrl>

// Opened by miHomePageClick; a failure to open it is raised as an Exception.
const char* const HomePageUrl = "https://velmora.app";

// Set in the constructor and cleared in the destructor only while it still points at that window.
TMainForm* MainForm = nullptr;

TMainForm::TMainForm(QWidget* AParent) : QMainWindow(AParent)
{
    MainForm = this;
    setWindowTitle(QStringLiteral("Платформа Velmora"));
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
        setFont(QFont(QStringLiteral("Tahoma"), 8));

    MdiArea = new QMdiArea(this);
    setCentralWidget(MdiArea);

    sb = statusBar();
    FStatusLabel = new QLabel(sb);
    // Stretch 1 lets the label take the whole width of the status bar.
    sb->addWidget(FStatusLabel, 1);

    miFile = AddMenu(QStringLiteral("Файл"));
    miLogin = AddItem(miFile, QStringLiteral("Авторизация"), &TMainForm::miLoginClick);
    miChangePass = AddItem(miFile, QStringLiteral("Сменить пароль…"), &TMainForm::miChangePassClick);
    miExit = AddItem(miFile, QStringLiteral("Выход"), &TMainForm::miExitClick);
    miData = AddMenu(QStringLiteral("Данные"));
    miSetup = AddMenu(QStringLiteral("Настройки"));
    miConf = AddItem(miSetup, QStringLiteral("Конфигуратор"), &TMainForm::miConfClick);
    miUsers = AddItem(miSetup, QStringLiteral("Пользователи…"), &TMainForm::miUsersClick);
    // Both developer items stay hidden until ShowDeveloperItems is called and the session user is
    // an administrator.
    miDevMode = AddItem(miSetup, QStringLiteral("Режим разработчика"), &TMainForm::miDevModeClick);
    miDevMode->setCheckable(true);
    miDevMode->setVisible(false);
    miShowDebMsg = AddItem(miSetup, QStringLiteral("Выводить отладочные сообщения"), &TMainForm::miShowDebMsgClick);
    miShowDebMsg->setCheckable(true);
    miShowDebMsg->setVisible(false);
    miWindows = AddMenu(QStringLiteral("Окна"));
    miCascade = new QAction(QStringLiteral("Каскадом"), this);
    connect(miCascade, &QAction::triggered, MdiArea, &QMdiArea::cascadeSubWindows);
    miTile = new QAction(QStringLiteral("Мозаикой"), this);
    connect(miTile, &QAction::triggered, MdiArea, &QMdiArea::tileSubWindows);
    // Rebuilt each time it opens, so the menu always lists the windows as they are at that moment.
    connect(miWindows, &QMenu::aboutToShow, this, &TMainForm::BuildWindowsMenu);
    BuildWindowsMenu();
    miHelp = AddMenu(QStringLiteral("Справка"));
    miHomePage = AddItem(miHelp, QStringLiteral("Домашняя страница"), &TMainForm::miHomePageClick);

    // Indexes 0 to 4 match the glyph list described for il.
    for (int i = 0; i < 5; ++i) il.append(QIcon(DrawGlyph(i)));

    acCloseDoc = new QAction(this);
    acCloseDoc->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    connect(acCloseDoc, &QAction::triggered, MdiArea, &QMdiArea::closeActiveSubWindow);
    acNextDoc = new QAction(this);
    acNextDoc->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_F6)});
    connect(acNextDoc, &QAction::triggered, MdiArea, &QMdiArea::activateNextSubWindow);
    acPrevDoc = new QAction(this);
    acPrevDoc->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6)});
    connect(acPrevDoc, &QAction::triggered, MdiArea, &QMdiArea::activatePreviousSubWindow);
    // Adding the actions to the window makes their keys work anywhere in it without a menu entry.
    addActions({acCloseDoc, acNextDoc, acPrevDoc});

    // Client area 426 by 286 below the menu bar.
    resize(426, 286 + menuBar()->sizeHint().height());

    // Must come after the menus exist, since ClearSession hides and clears them.
    FormCreate();
}

TMainForm::~TMainForm()
{
    // Logout may throw, and an exception must not leave the destructor.
    try {
        Logout();
    } catch (...) {
        // a window that is going away has nobody left to tell
    }
    if (MainForm == this) MainForm = nullptr;
}

QMenu* TMainForm::AddMenu(const QString& ACaption)
{
    return menuBar()->addMenu(ACaption);
}

QAction* TMainForm::AddItem(QMenu* AMenu, const QString& ACaption, void (TMainForm::*AHandler)())
{
    QAction* action = AMenu->addAction(ACaption);
    // The member pointer is called on this; the connection's context object is this window, so it
    // ends when the window goes.
    connect(action, &QAction::triggered, this, [this, AHandler] { (this->*AHandler)(); });
    return action;
}

QString TMainForm::StatusText() const
{
    return FStatusLabel->text();
}

void TMainForm::FormCreate()
{
    ClearSession();
}

void TMainForm::showEvent(QShowEvent* AEvent)
{
    QMainWindow::showEvent(AEvent);
    if (FShown) return;
    FShown = true;
    // The login runs once the window is on screen, so that the dialog
    // appears over it.
    QMetaObject::invokeMethod(this, &TMainForm::miLoginClick, Qt::QueuedConnection);
}

void TMainForm::ShowAtStoredGeometry()
{
    QSettings settings;
    const QByteArray geometry = settings.value(QStringLiteral("MainForm/Geometry")).toByteArray();
    // restoreGeometry returns false for data it cannot use, and the window then opens maximized
    // instead.
    if (!geometry.isEmpty() && restoreGeometry(geometry)) {
        show();
        return;
    }
    // The whole work area, also where no window manager maximizes windows.
    if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
    showMaximized();
}

void TMainForm::BuildWindowsMenu()
{
    miWindows->clear();
    miWindows->addAction(miCascade);
    miWindows->addAction(miTile);
    const QList<QMdiSubWindow*> windows = MdiArea->subWindowList();
    if (!windows.isEmpty()) miWindows->addSeparator();
    QMdiSubWindow* active = MdiArea->activeSubWindow();
    for (int i = 0; i < windows.size(); ++i) {
        // A QPointer turns the item into a no-op if the window is closed after the menu was built.
        QPointer<QMdiSubWindow> window = windows[i];
        QAction* item = miWindows->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(window->windowTitle()));
        item->setCheckable(true);
        item->setChecked(window == active);
        connect(item, &QAction::triggered, this, [this, window] {
            if (!window) return;
            if (window->isMinimized()) window->showNormal();
            MdiArea->setActiveSubWindow(window);
        });
    }
}

void TMainForm::closeEvent(QCloseEvent* AEvent)
{
    // Geometry is saved before Logout, which may close documents.
    QSettings().setValue(QStringLiteral("MainForm/Geometry"), saveGeometry());
    Logout();
    AEvent->accept();
}

void TMainForm::Logout()
{
    // Documents go first because they hold pointers to catalogue objects; the catalogue is freed
    // before the connection it was loaded through is closed.
    if (FInitedMainForm) ClearSession();
    if (ObjListLoaded) FreeObjList();
    if (Connected) DisconnectDatabase();
}

void TMainForm::miLoginClick()
{
    // The previous session ends before the dialog opens, so a cancelled login leaves nobody logged
    // in.
    Logout();
    TLoginForm login(this);
    if (login.exec() == QDialog::Accepted) InitSession();
}

void TMainForm::miExitClick()
{
    close();
}

void TMainForm::miConfClick()
{
    // miConf is hidden for non-administrators anyway; this check also stops any other way of
    // calling the handler.
    if (!UserAdmin) throw Exception(QStringLiteral("Конфигуратор доступен только администратору"));
    // FMDIList is empty while nobody is logged in.
    if (FMDIList) FMDIList->Show(mtConfig, nullptr);
}

void TMainForm::miChangePassClick()
{
    TWinChangePassword dlg(this);
    if (dlg.exec() == QDialog::Accepted) ShowMessage(QStringLiteral("Пароль изменён; он действует со следующего входа"));
}

void TMainForm::miUsersClick()
{
    TWinUsers dlg(this);
    dlg.exec();
}

void TMainForm::ShowDeveloperItems()
{
    FDeveloperItems = true;
    // InitSession recomputes this visibility from FDeveloperItems for each new session.
    miDevMode->setVisible(UserAdmin);
    miShowDebMsg->setVisible(UserAdmin);
}

void TMainForm::miDevModeClick()
{
    DevMode = miDevMode->isChecked();
    // The Data menu depends on DevMode, since Meta objects appear only in developer mode.
    BuildDataMenu();
}

void TMainForm::miShowDebMsgClick()
{
    ShowDebugMessages = miShowDebMsg->isChecked();
}

void TMainForm::miHomePageClick()
{
    const QString url = QString::fromLatin1(HomePageUrl);
    if (!QDesktopServices::openUrl(QUrl(url)))
        throw Exception(Format(QStringLiteral("Не удалось открыть страницу %s"), {url}));
}

void TMainForm::DataMenuItemClick(TObj* AObj)
{
    if (FMDIList) FMDIList->Show(mtObj, AObj);
}

void TMainForm::BuildDataMenu()
{
    miData->clear();
    if (!ObjList) return;
    for (TObj* obj : *ObjList) {
        // Meta objects are listed only in developer mode.
        if (obj->Meta && !DevMode) continue;
        QString caption = obj->Capt2;
        // Reference objects get a suffix in the menu, while the click handler keeps the bare Capt2
        // for its error message.
        if (obj->Ref) caption += QStringLiteral(" (Спр.)");
        QAction* item = miData->addAction(caption);
        item->setData(QVariant::fromValue(static_cast<void*>(obj)));
        connect(item, &QAction::triggered, this, [this, obj, caption = obj->Capt2] {
            // The configurator may have deleted the object since the menu
            // was built; its item then must not reach the freed object.
            if (!ObjList || ObjList->IndexOf(obj) < 0)
                throw Exception(Format(QStringLiteral("Объект \"%s\" удалён из каталога"), {caption}));
            DataMenuItemClick(obj);
        });
    }
}

void TMainForm::InitSession()
{
    // Each session gets a new document list; ClearSession resets it.
    FMDIList = std::make_unique<TMDIList>(MdiArea);
    // What a user who is not an administrator may not do is not offered
    // (the server refuses it anyway).
    if (!UserAdmin) {
        // Flags left on by an earlier administrator session are reset for a user without rights.
        miDevMode->setChecked(false);
        miShowDebMsg->setChecked(false);
        DevMode = false;
        ShowDebugMessages = false;
    }
    miConf->setVisible(UserAdmin);
    miDevMode->setVisible(FDeveloperItems && UserAdmin);
    miShowDebMsg->setVisible(FDeveloperItems && UserAdmin);
    // User management is offered only to an administrator in an account session.
    miUsers->setVisible(AccountSession && UserAdmin);
    miChangePass->setVisible(AccountSession);
    miData->menuAction()->setVisible(true);
    BuildDataMenu();
    miSetup->menuAction()->setVisible(true);
    miWindows->menuAction()->setVisible(true);
    FStatusLabel->setText(QStringLiteral("Пользователь: ") + UserName);
    FInitedMainForm = true;
    // A table cannot be dropped while a document of this client keeps it open.
    SetOwnTableUsers([this](const TObj* AObj) {
        QStringList users;
        if (FMDIList)
            for (int i = 0; i < FMDIList->Count(); ++i) {
                TMDI* doc = FMDIList->Items(i);
                // Documents whose window is already destroyed have no form and are skipped.
                if (doc->Obj == AObj && doc->GetForm()) users << doc->GetForm()->windowTitle();
            }
        return users;
    });
    // An administrator who waits to change the schema is shown at once, in a
    // window that does not stop the work: the user saves and leaves.
    StartSchemaWaitEvents([this](const QString& AAdmin) {
        const QString text = Format(QStringLiteral("Администратор %s ждёт, чтобы изменить структуру базы данных. "
                                                   "Сохраните изменения и выйдите из программы."),
                                    {AAdmin});
        // The status label is updated on every event, while only one notice box is shown at a
        // time.
        FStatusLabel->setText(QStringLiteral("Пользователь: ") + UserName + QStringLiteral(". ") + text);
        // FSchemaWaitBox is a QPointer and becomes null when the box closes and deletes itself, so
        // a later event opens a new box.
        if (FSchemaWaitBox) return;
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("SchemaWaitBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        FSchemaWaitBox = box;
        box->show();
    });
}

void TMainForm::ClearSession()
{
    // Both callbacks are removed before the document list is reset, because the table-users
    // callback reads FMDIList.
    StopSchemaWaitEvents();
    SetOwnTableUsers(nullptr);
    // Closing deletes the box because of WA_DeleteOnClose.
    if (FSchemaWaitBox) FSchemaWaitBox->close();
    FMDIList.reset();  // closes every document
    miData->menuAction()->setVisible(false);
    miData->clear();
    miSetup->menuAction()->setVisible(false);
    miWindows->menuAction()->setVisible(false);
    miChangePass->setVisible(false);
    miUsers->setVisible(false);
    FStatusLabel->clear();
    // Logout checks this flag to decide whether ClearSession must run again.
    FInitedMainForm = false;
}
