/*
 * Sets up the test program's single application object as a global test environment, sends its
 * remembered settings to the scratch directory, and keeps a watchdog that rejects dialogs left
 * open too long. Input helpers either send events at once (SendKey, PressKey, TypeText) or post
 * them to the event loop (PostClick, PostTrigger, Later), so that a modal window the handler opens
 * does not block the caller. TModalScript polls the active modal widget every 5 ms and offers it
 * to its steps in order, while Wait pumps events until the steps finish or the deadline passes.
 * CloseBox and AnswerBox build such steps for message boxes.
 */
#include "GuiTest.h"

#include "app/Application.h"
#include "app/FuncWin.h"
#include "app/func.h"
#include "TestDb.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Generous safety limit for anything the tests wait for; reaching it means a
// window never appeared or never closed.
constexpr int SafetyLimitMs = 120000;

// Rejects a modal dialog that nobody answers: a test whose script missed a
// window fails instead of hanging.
class TModalWatchdog : public QObject {
public:
    // Polls every 100 ms; the environment creates the watchdog after the application exists and
    // deletes it first in TearDown, so the timer never outlives the application.
    TModalWatchdog()
    {
        connect(&FTimer, &QTimer::timeout, this, &TModalWatchdog::Tick);
        FTimer.start(100);
    }

private:
    void Tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // Any change of the active modal widget, including to none, restarts the clock, so the
        // limit measures how long one widget has stayed modal.
        if (modal != FModal) {
            FModal = modal;
            FSince.start();
            return;
        }
        // The limit is 120000 ms, so at 100 ms ticks a single modal widget must survive about 1200
        // ticks before it is reported.
        if (!modal || FSince.elapsed() < SafetyLimitMs) return;
        QString what = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) what += QStringLiteral(": ") + box->text();
        ADD_FAILURE() << "modal window left unanswered: " << what.toStdString();
        // Only QDialog-based widgets can be closed here; other modal widgets are reported but
        // stay. Restarting the clock means a modal that stays open is reported again each full
        // period.
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        FSince.start();
    }

    QTimer FTimer;
    QPointer<QWidget> FModal;
    QElapsedTimer FSince;
};

// The one application object of the test program, set up as the program's
// entry sets it up.
class TGuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Defaults to the offscreen platform so tests need no display, but a platform set
        // explicitly in the environment wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because the application object keeps referring to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "velmora_test";
        static char* argv[] = {name, nullptr};
        FApp = new TApplication(argc, argv);
        TApplication::setApplicationName(QStringLiteral("Платформа Velmora"));
        // Remembered window sizes go to this process's scratch directory,
        // never into the user's own settings.
        TApplication::setOrganizationName(QStringLiteral("Velmora"));
        // Both formats are redirected, so settings land in the scratch directory whichever format
        // the code uses.
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, TestTmpDir() + QStringLiteral("/settings"));
        InstallDebugMessageHandler();
        InitProcess();
        FWatchdog = new TModalWatchdog;
    }
    // Undoes SetUp in reverse order, so the application object is deleted last.
    void TearDown() override
    {
        delete FWatchdog;
        DoneProcess();
        DebugMessageHandler = nullptr;
        delete FApp;
        FApp = nullptr;
    }

private:
    TApplication* FApp = nullptr;
    TModalWatchdog* FWatchdog = nullptr;
};

::testing::Environment* const GGuiEnvironment = ::testing::AddGlobalTestEnvironment(new TGuiEnvironment);

void PostMouse(QWidget* AWidget, QEvent::Type AType)
{
    // Aims at the widget centre, e.g. (40, 12) for an 80×24 button, mapped to global coordinates.
    const QPointF local = QRectF(AWidget->rect()).center();
    const QPointF global = AWidget->mapToGlobal(local);
    // The press carries the left button in its button state and the release carries none, as in a
    // real click.
    const Qt::MouseButtons buttons = AType == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    // Posted rather than sent, so this returns before the click is handled.
    QCoreApplication::postEvent(AWidget, new QMouseEvent(AType, local, global, Qt::LeftButton, buttons, Qt::NoModifier));
}

}  // namespace

bool WaitUntil(const std::function<bool()>& ACondition)
{
    QDeadlineTimer deadline(SafetyLimitMs);
    while (!ACondition()) {
        // The condition is checked before the deadline, so one that already holds returns true
        // without processing any events.
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void ProcessEvents(int ARounds)
{
    for (int i = 0; i < ARounds; ++i) QCoreApplication::processEvents();
}

void Settle()
{
    ProcessEvents(20);
}

void SendKey(QWidget* AWidget, int AKey, const QString& AText, Qt::KeyboardModifiers AMods)
{
    // Delivered synchronously; unlike PressKey, shortcuts never see these events.
    QKeyEvent press(QEvent::KeyPress, AKey, AMods, AText);
    QApplication::sendEvent(AWidget, &press);
    QKeyEvent release(QEvent::KeyRelease, AKey, AMods, AText);
    QApplication::sendEvent(AWidget, &release);
}

void PressKey(QWidget* AWidget, int AKey, Qt::KeyboardModifiers AMods, const QString& AText)
{
    // The test library offers the key to the shortcuts first, as the window
    // system does, then delivers it.
    if (AText.isEmpty())
        QTest::keyClick(AWidget, static_cast<Qt::Key>(AKey), AMods);
    else
        QTest::keyClick(AWidget, AText.at(0).toLatin1(), AMods);
}

void TypeText(QWidget* AWidget, const QString& AText)
{
    for (const QChar ch : AText) {
        // The key code is the upper-case code point, e.g. 'a' gives 0x41, Qt::Key_A, while the
        // event text keeps the original character.
        int key = ch.toUpper().unicode();
        if (ch == u'.') key = Qt::Key_Period;
        if (ch == u',') key = Qt::Key_Comma;
        SendKey(AWidget, key, QString(ch));
    }
}

void PostClick(QAbstractButton* AButton)
{
    PostMouse(AButton, QEvent::MouseButtonPress);
    PostMouse(AButton, QEvent::MouseButtonRelease);
}

void PostTrigger(QAction* AAction)
{
    // Queued, so the action's handlers run from the event loop after the caller has returned.
    QMetaObject::invokeMethod(AAction, &QAction::trigger, Qt::QueuedConnection);
}

void Later(std::function<void()> AProc)
{
    QMetaObject::invokeMethod(qApp, std::move(AProc), Qt::QueuedConnection);
}

// The deadline starts at construction, so every step must finish within the limit measured from
// here, not from the first modal window.
TModalScript::TModalScript(std::vector<TStep> ASteps) : FSteps(std::move(ASteps)), FDeadline(SafetyLimitMs)
{
    connect(&FTimer, &QTimer::timeout, this, &TModalScript::Tick);
    FTimer.start(5);
}

TModalScript::~TModalScript() = default;

void TModalScript::Tick()
{
    // Guards against re-entry: a step that runs a nested event loop would otherwise let the timer
    // call the steps recursively.
    if (FBusy) return;
    QWidget* modal = QApplication::activeModalWidget();
    // On expiry the steps are cleared so Done() holds; from then on every tick only rejects the
    // active dialog.
    if (!Done() && FDeadline.hasExpired()) {
        ADD_FAILURE() << "modal step " << FNext << " never ran";
        FExpired = true;
        FSteps.clear();
        FNext = 0;
    }
    if (FExpired) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        return;
    }
    if (Done() || !modal) return;
    FBusy = true;
    // A step that answers false stays current and is offered the modal widget again on the next
    // tick.
    if (FSteps[FNext](modal)) ++FNext;
    FBusy = false;
}

bool TModalScript::Wait()
{
    // The script's deadline started before WaitUntil's and both use the same limit, so the script
    // normally expires first and sets FExpired.
    WaitUntil([this] { return Done() || FExpired; });
    return !FExpired;
}

TModalScript::TStep CloseBox(QString* AText, int* AIcon, QString* ACaption)
{
    // Captures the output pointers by value; the strings and ints they point to must outlive the
    // script.
    return [=](QWidget* AModal) {
        auto* box = qobject_cast<QMessageBox*>(AModal);
        if (!box) return false;
        if (AText) *AText = box->text();
        if (AIcon) *AIcon = box->icon();
        if (ACaption) *ACaption = box->windowTitle();
        // Closes the box with Ok directly, whatever buttons it actually has.
        box->done(QMessageBox::Ok);
        return true;
    };
}

TModalScript::TStep AnswerBox(int AButton, QString* AText)
{
    return [=](QWidget* AModal) {
        auto* box = qobject_cast<QMessageBox*>(AModal);
        if (!box) return false;
        if (AText) *AText = box->text();
        QAbstractButton* button = box->button(static_cast<QMessageBox::StandardButton>(AButton));
        // A box without that button leaves the step pending, and it is retried until the deadline
        // passes.
        if (!button) return false;
        // A posted click, so whatever the button's handler opens does not block this tick.
        PostClick(button);
        return true;
    };
}

QStringList VisibleItems(QMenu* AMenu)
{
    QStringList items;
    // Hidden actions are skipped; visible separators have empty text and appear as empty strings.
    for (QAction* action : AMenu->actions())
        if (action->isVisible()) items << action->text();
    return items;
}

QStringList VisibleMenus(QMenuBar* AMenuBar)
{
    QStringList menus;
    for (QAction* action : AMenuBar->actions())
        if (action->isVisible()) menus << action->text();
    return menus;
}
