// The main window: MDI frame with the main menu, the status bar and the
// shared glyphs; runs the login at first show, builds the Data menu from the
// catalogue and opens documents.
#pragma once

#include "MDILst.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QStatusBar;
class TObj;

// Address opened by "Справка" / "Домашняя страница".
extern const char* const HomePageUrl;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* AParent = nullptr);
    ~TMainForm() override;

    // The components, owned by the window.
    QMdiArea* MdiArea;
    QStatusBar* sb;
    QMenu* miFile;
    QAction* miLogin;
    QAction* miChangePass;  // "Сменить пароль…": only a session of an account
    QAction* miExit;
    QMenu* miData;
    QMenu* miSetup;
    QAction* miConf;
    QAction* miUsers;  // "Пользователи…": only an administrator's account session
    QAction* miDevMode;
    QAction* miShowDebMsg;
    QMenu* miWindows;   // "Окна": arrange the documents, pick one
    QAction* miCascade;
    QAction* miTile;
    QMenu* miHelp;
    QAction* miHomePage;
    // Keys of the documents: Ctrl+F4 closes the active one, Ctrl+Tab and
    // Ctrl+Shift+Tab go to the next and the previous one.
    QAction* acCloseDoc;
    QAction* acNextDoc;
    QAction* acPrevDoc;
    // The shared glyphs: 0 arrow left, 1 arrow right, 2 arrow up, 3 arrow
    // down, 4 ellipsis (16 by 16).
    QList<QIcon> il;

    // The open documents; none while nobody is logged in.
    TMDIList* MDIList() const { return FMDIList.get(); }
    QString StatusText() const;
    bool InitedMainForm() const { return FInitedMainForm; }

    // Makes the two hidden items of "Настройки" (developer mode, debug
    // messages) visible: the client's --developer switch. A session of a
    // user who is not an administrator does not show them.
    void ShowDeveloperItems();

    void miLoginClick();
    void miExitClick();
    void miConfClick();
    void miChangePassClick();
    void miUsersClick();
    void miDevModeClick();
    void miShowDebMsgClick();
    void miHomePageClick();
    void DataMenuItemClick(TObj* AObj);
    void BuildDataMenu();
    void InitSession();
    void ClearSession();
    // Ends the session: documents and session menus, then the catalogue,
    // then the connection. Nothing happens for what is not there.
    void Logout();
    // Shows the window at the geometry it had when it was last closed, or
    // maximized the first time.
    void ShowAtStoredGeometry();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void FormCreate();
    QMenu* AddMenu(const QString& ACaption);
    QAction* AddItem(QMenu* AMenu, const QString& ACaption, void (TMainForm::*AHandler)());
    // Fills "Окна": the arranging items, then one item per open document.
    void BuildWindowsMenu();

    QLabel* FStatusLabel;
    QPointer<QWidget> FSchemaWaitBox;  // the notice that an administrator waits
    std::unique_ptr<TMDIList> FMDIList;
    bool FInitedMainForm = false;
    bool FShown = false;
    bool FDeveloperItems = false;  // --developer
};

// The one main window while it exists.
extern TMainForm* MainForm;
