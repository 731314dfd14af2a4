/*
 * Tests TWinBotBtns, the strip of buttons along the bottom of a dialog: AddOkCancelBtns adds
 * Cancel first and OK second, each with an optional handler, lays them out from the right edge and
 * keeps them in place when the dialog is resized. An OK handler that throws leaves the dialog
 * open, while Esc runs the Cancel handler and rejects it.
 */
#include "GridTest.h"
#include "tables/WinBotBtns.h"

#include <QDialog>
#include <QLineEdit>

TEST(WinBotBtns, OkAndCancelFromTheRightEdge)
{
    QDialog dialog;
    dialog.resize(400, 200);
    TWinBotBtns strip(&dialog, &dialog);
    strip.AddOkCancelBtns({}, {});
    ASSERT_EQ(strip.Count(), 2);
    TWinBotBtn* cancel = strip.Items(0);
    TWinBotBtn* ok = strip.Items(1);
    EXPECT_EQ(cancel->text(), "Отмена");
    EXPECT_EQ(ok->text(), QString::fromUtf8("\xD0\x9E\xD0\x9A"));  // Cyrillic О and К
    // The panel is 41 pixels high and sits at the bottom: 200 - 41 = 159.
    EXPECT_EQ(strip.Panel()->geometry(), QRect(0, 159, 400, 41));
    // Cancel is 75 wide with an 8-pixel margin on the right: 400 - 8 - 75 = 317; OK sits another
    // 75 + 8 further left, at 234.
    EXPECT_EQ(cancel->geometry(), QRect(317, 8, 75, 25));
    EXPECT_EQ(ok->geometry(), QRect(234, 8, 75, 25));
    EXPECT_TRUE(ok->isDefault());

    // The strip follows the dialog's bottom edge, the buttons its right edge.
    dialog.show();
    // Widening by 100 and heightening by 100 moves the panel down by 100 and both buttons right by
    // 100.
    dialog.resize(500, 300);
    Settle();
    EXPECT_EQ(strip.Panel()->geometry(), QRect(0, 259, 500, 41));
    EXPECT_EQ(cancel->geometry().topLeft(), QPoint(417, 8));
    EXPECT_EQ(ok->geometry().topLeft(), QPoint(334, 8));
}

TEST(WinBotBtns, FailingOkKeepsTheDialogOpenWithTheInput)
{
    QDialog dialog;
    dialog.resize(400, 200);
    auto* edit = new QLineEdit(&dialog);
    TWinBotBtns strip(&dialog, &dialog);
    int cancels = 0;
    strip.AddOkCancelBtns(
        [&](QObject*) {
            // The OK handler refuses an empty name by throwing.
            if (edit->text().isEmpty()) throw Exception(QStringLiteral("Поле \"Имя\" не заполнено"));
        },
        [&](QObject*) { ++cancels; });
    TWinBotBtn* cancel = strip.Items(0);
    TWinBotBtn* ok = strip.Items(1);

    int result = -1;
    QString error;
    QTimer::singleShot(0, [&] {
        edit->setText(QString());
        try {
            // DoClick lets the handler's exception reach the caller; the dialog stays visible with
            // no result. The later click() with a name accepts it.
            ok->DoClick();
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_TRUE(dialog.isVisible()) << "still open after the failed OK";
        EXPECT_EQ(dialog.result(), 0);
        edit->setText(QStringLiteral("Иван"));
        ok->click();
    });
    result = dialog.exec();
    EXPECT_EQ(error, "Поле \"Имя\" не заполнено");
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(edit->text(), "Иван");

    // Esc clicks Cancel: its handler runs and the dialog closes.
    QTimer::singleShot(0, [&] { SendKey(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(cancels, 1);
    (void)cancel;
}
