// Support for the window tests: the one application object of a test
// program, waiting for conditions, answering modal windows from a timer,
// keys, typing and clicks that travel through the event loop.
#pragma once

#include "QtPrint.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

class QAbstractButton;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// Processes events until ACondition holds; false when a generous safety
// limit passed first.
bool WaitUntil(const std::function<bool()>& ACondition);
// Lets the events posted so far be delivered (ARounds rounds; layout,
// painting and the fetching they cause settle within a few).
void ProcessEvents(int ARounds = 3);
void Settle();  // ProcessEvents(20)

// A key press and release sent to AWidget at once (AText for printable keys).
void SendKey(QWidget* AWidget, int AKey, const QString& AText = {}, Qt::KeyboardModifiers AMods = Qt::NoModifier);
// A key typed on the keyboard into AWidget: shortcuts see it first, as with
// a real keyboard, then the widget gets it.
void PressKey(QWidget* AWidget, int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier, const QString& AText = {});
// Types each character of AText into AWidget as key presses.
void TypeText(QWidget* AWidget, const QString& AText);
// A user's click: mouse press and release posted to the button, so that the
// click (and whatever its handler raises) is delivered by the event loop.
void PostClick(QAbstractButton* AButton);
// A menu item chosen: the action is triggered from the event loop.
void PostTrigger(QAction* AAction);
// Runs AProc from the event loop, after the events already posted.
void Later(std::function<void()> AProc);

// Answers modal windows one after the other. Each step is offered the
// active modal widget (repeatedly, while it is not done) and answers true
// once it has acted. A step must not block: clicks that open further modal
// windows are posted (PostClick).
class TModalScript : public QObject {
public:
    using TStep = std::function<bool(QWidget* AModal)>;
    explicit TModalScript(std::vector<TStep> ASteps);
    ~TModalScript() override;
    bool Done() const { return FNext >= FSteps.size(); }
    // Waits until every step ran; false (with the step number reported)
    // when the safety limit passed first. From then on the script rejects
    // every modal dialog, so that a stuck test ends instead of hanging.
    bool Wait();

private:
    void Tick();
    std::vector<TStep> FSteps;
    size_t FNext = 0;
    bool FBusy = false;
    bool FExpired = false;
    QDeadlineTimer FDeadline;
    QTimer FTimer;
};

// A step that reads and closes a message box (any kind): stores its text,
// and its icon and caption when asked for.
TModalScript::TStep CloseBox(QString* AText, int* AIcon = nullptr, QString* ACaption = nullptr);
// A step that reads a message box's text and answers it with AButton
// (a QMessageBox::StandardButton value).
TModalScript::TStep AnswerBox(int AButton, QString* AText = nullptr);

// Captions of the visible items of a menu, in order.
QStringList VisibleItems(QMenu* AMenu);
// Captions of the visible menus of a menu bar, in order.
QStringList VisibleMenus(QMenuBar* AMenuBar);
