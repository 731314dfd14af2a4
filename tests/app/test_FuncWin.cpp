/*
 * Tests the shared window helpers: OK and Cancel buttons anchored to a panel's bottom-right
 * corner, a dialog centred over a control and kept inside the screen's work area, a message box
 * shown over a control and answered by a script, and debug messages shown in a box. Modal dialogs
 * are driven by TModalScript, whose steps are handed each modal widget and return false to let it
 * pass or true once they have acted. Each test checks script.Wait() before it checks the results.
 */
#include "AppTest.h"
#include "app/FuncWin.h"
#include "app/func.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

TEST(OkCancelButtons, PlacedFromTheRightAndBottomAndFollowResizing)
{
    QDialog dialog;
    dialog.resize(500, 300);
    auto* panel = new QWidget(&dialog);
    // The panel is a 300x41 strip along the dialog's bottom, and the first expected geometries are
    // worked out from that size.
    panel->setGeometry(0, 259, 300, 41);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    CreateOkCancelButtons(panel, ok, cancel);
    dialog.show();

    EXPECT_EQ(ok->text(), "ОК");
    EXPECT_EQ(cancel->text(), "Отмена");
    // Both buttons are 75x25 and keep 8 pixels from the panel's right and bottom edges. Cancel
    // sits at x = 300-8-75 = 217 and y = 41-8-25 = 8, and OK sits another 8+75 to the left, at x =
    // 134.
    EXPECT_EQ(ok->geometry(), QRect(134, 8, 75, 25));
    EXPECT_EQ(cancel->geometry(), QRect(217, 8, 75, 25));

    // Growing the panel to 420x60 must carry the buttons along: Cancel moves to 420-8-75 = 337,
    // 60-8-25 = 27, and OK moves to 337-83 = 254.
    panel->resize(420, 60);
    EXPECT_EQ(ok->geometry(), QRect(254, 27, 75, 25));
    EXPECT_EQ(cancel->geometry(), QRect(337, 27, 75, 25));
    dialog.hide();
}

TEST(OkCancelButtons, CancelRejectsTheDialogAndOkLeavesItOpen)
{
    QDialog dialog;
    dialog.resize(300, 100);
    auto* panel = new QWidget(&dialog);
    panel->setGeometry(0, 59, 300, 41);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    CreateOkCancelButtons(panel, ok, cancel);
    int okClicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });

    bool openAfterOk = false;
    // The step ignores every modal widget except this dialog. It clicks OK, schedules a visibility
    // check, then clicks Cancel, so the check sees the dialog after OK and before Cancel.
    TModalScript script({[&](QWidget* AModal) {
        if (AModal != &dialog) return false;
        PostClick(ok);
        Later([&] { openAfterOk = dialog.isVisible(); });
        PostClick(cancel);
        return true;
    }});
    // exec() returns only when the dialog closes, so a Rejected result means Cancel closed it and
    // OK did not.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(script.Wait());
    EXPECT_EQ(okClicks, 1);
    EXPECT_TRUE(openAfterOk);
}

// A window hosting one control at a screen position.
struct THost {
    QWidget Window;
    QWidget* Control;
    THost(QPoint AScreenPos, QSize AControlSize)
    {
        // The window is frameless, so its geometry is its client area and the control's screen
        // corner lands exactly on AScreenPos. For (500, 400) and a 60x20 control, the window is
        // 80x40 at (490, 390).
        Window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        Window.setGeometry(QRect(AScreenPos - QPoint(10, 10), AControlSize + QSize(20, 20)));
        Control = new QWidget(&Window);
        Control->setGeometry(10, 10, AControlSize.width(), AControlSize.height());
    }
};

TEST(PlaceFormAtControl, CentresOverTheControlInsideTheWorkArea)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Each expected corner centres the 200x100 form on the 60x20 control, at corner + (30, 10) -
    // (100, 50), and is then pulled back inside the work area. Near the right edge the centred
    // form would end 89 pixels past work.right(), so its right edge is moved onto the work area's.
    const QSize form(200, 100);
    const QSize control(60, 20);
    struct Case {
        const char* Name;
        QPoint ControlPos;  // screen position of the control's top-left corner
        QPoint Expected;    // form's top-left corner
    } cases[] = {
        {"middle", work.center(),
         QPoint(work.center().x() + 30 - 100, work.center().y() + 10 - 50)},
        {"near the right edge", QPoint(work.right() - 40, work.top() + 200),
         QPoint(work.left() + work.width() - 200, work.top() + 200 + 10 - 50)},
        {"near the bottom edge", QPoint(work.left() + 300, work.bottom() - 10),
         QPoint(work.left() + 300 + 30 - 100, work.top() + work.height() - 100)},
        {"at the top-left corner", work.topLeft(), work.topLeft()},
    };
    for (const Case& c : cases) {
        // Each case builds a new host, because each needs the control at its own screen position.
        THost host(c.ControlPos, control);
        QWidget dialog(&host.Window, Qt::Dialog);
        dialog.resize(form);
        PlaceFormAtControl(host.Control, &dialog);
        EXPECT_EQ(dialog.pos(), c.Expected) << c.Name;
    }
}

TEST(PlaceFormAtControl, WithoutControlCentresOnTheOwner)
{
    QWidget owner;
    owner.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    owner.setGeometry(100, 120, 400, 300);
    QWidget dialog(&owner, Qt::Dialog);
    dialog.resize(200, 100);
    // With no control, the dialog centres on its owner: the owner's centre (300, 270) minus half
    // of 200x100 gives (200, 220).
    PlaceFormAtControl(nullptr, &dialog);
    EXPECT_EQ(dialog.pos(), QPoint(100 + 200 - 100, 120 + 150 - 50));
}

// A card or dialog larger than the screen is made to fit it: none opens
// partly off the screen of the window it belongs to.
TEST(PlaceFormAtControl, AFormLargerThanTheWorkAreaIsFittedToIt)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // There are three oversize forms: too wide, too tall, and both. Each must end up wholly inside
    // the work area, and its width must be cut to the work area's whenever it was larger.
    for (const QSize& size : {QSize(work.width() + 300, 200), QSize(300, work.height() + 200),
                              QSize(work.width() * 2, work.height() * 2)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        THost host(work.center(), QSize(60, 20));
        QWidget dialog(&host.Window, Qt::Dialog);
        dialog.resize(size);
        PlaceFormAtControl(host.Control, &dialog);
        EXPECT_TRUE(work.contains(QRect(dialog.pos(), dialog.size())))
            << dialog.x() << "," << dialog.y() << " " << dialog.width() << "x" << dialog.height();
        EXPECT_EQ(dialog.width(), qMin(size.width(), work.width()));
    }
}

TEST(MessageDlgAtControl, AnswersTheChosenButtonAndSitsOverTheControl)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The 80x20 control is placed so that its centre is the work area's centre, which leaves the
    // box room to centre on it without being clamped.
    THost host(work.center() - QPoint(40, 10), QSize(80, 20));
    host.Window.show();
    for (int answer : {int(QMessageBox::Yes), int(QMessageBox::No)}) {
        QString text;
        QStringList captions;
        QPoint centre;
        // The step acts only on a visible message box. It records the frame's centre and the
        // button captions before AnswerBox presses the chosen button.
        TModalScript script({[&](QWidget* AModal) {
            auto* box = qobject_cast<QMessageBox*>(AModal);
            if (!box || !box->isVisible()) return false;
            centre = box->frameGeometry().center();
            for (QAbstractButton* b : box->buttons()) captions << b->text();
            return AnswerBox(answer, &text)(AModal);
        }});
        int result = MessageDlgAtControl(QStringLiteral("Удалить запись?"), QMessageBox::Question,
                                         QMessageBox::Yes | QMessageBox::No, host.Control);
        EXPECT_TRUE(script.Wait());
        EXPECT_EQ(result, answer);
        EXPECT_EQ(text, "Удалить запись?");
        EXPECT_TRUE(captions.contains("Да") && captions.contains("Нет")) << captions.join(',').toStdString();
        const QPoint controlCentre = host.Control->mapToGlobal(host.Control->rect().center());
        // Up to 2 pixels of rounding are allowed between the box's frame centre and the control's
        // centre.
        EXPECT_LE((centre - controlCentre).manhattanLength(), 2);
    }
}

TEST(DebugMessages, AppearInAMessageBox)
{
    QString text;
    QString caption;
    InstallDebugMessageHandler();
    TModalScript script({CloseBox(&text, nullptr, &caption)});
    // The flag is on only around this one call, so debug messages from other tests do not open
    // boxes.
    ShowDebugMessages = true;
    DebugMessage(QStringLiteral("select 1 from RDB$DATABASE"));
    ShowDebugMessages = false;
    EXPECT_TRUE(script.Wait());
    EXPECT_EQ(text, "select 1 from RDB$DATABASE");
    EXPECT_EQ(caption, "Платформа Velmora");
}

}  // namespace
