/*
 * Shows a modal dialog listing the sessions in AFirst and returns whether everybody has left.
 * Cancel rejects at once. Wait disables itself and starts a one-second timer; each tick calls
 * ARefresh, redraws the list and accepts the dialog once the list comes back empty. If ARefresh
 * throws, the timer stops, the error replaces the text and Wait stays disabled, so only Cancel is
 * left.
 */
#include "WinSchemaWait.h"

#include "core/SysUtils.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

bool WaitForOtherSessions(const QList<TDbSession>& AFirst, const std::function<QList<TDbSession>()>& ARefresh)
{
    // The dialog is parented to the active window, when there is one.
    QDialog dlg(QApplication::activeWindow());
    dlg.setObjectName(QStringLiteral("SchemaWaitDlg"));
    dlg.setWindowTitle(QStringLiteral("Изменение структуры базы данных"));
    auto* layout = new QVBoxLayout(&dlg);
    auto* text = new QLabel(&dlg);
    text->setObjectName(QStringLiteral("lbText"));
    text->setWordWrap(true);
    text->setText(QStringLiteral("Структуру базы данных можно менять, только когда с ней больше никто не работает. "
                                 "Новые входы в программу уже не допускаются; работающим пользователям отправлено "
                                 "сообщение, что вы ждёте. Сейчас с базой работают:"));
    layout->addWidget(text);
    auto* list = new QListWidget(&dlg);
    list->setObjectName(QStringLiteral("lbSessions"));
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(&dlg);
    QPushButton* wait = buttons->addButton(QStringLiteral("Ждать"), QDialogButtonBox::AcceptRole);
    wait->setObjectName(QStringLiteral("btWait"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btCancel"));
    layout->addWidget(buttons);
    dlg.resize(520, 300);

    auto show = [list](const QList<TDbSession>& ASessions) {
        list->clear();
        for (const TDbSession& s : ASessions) list->addItem(SessionText(s));
    };
    show(AFirst);

    // The timer lives on the stack next to the dialog, so the lambdas can capture both by
    // reference for as long as exec runs.
    QTimer timer;
    timer.setInterval(1000);
    // No poll runs before Wait is pressed; until then the list shows AFirst.
    QObject::connect(&timer, &QTimer::timeout, &dlg, [&] {
        QList<TDbSession> now;
        try {
            now = ARefresh();
        } catch (const Exception& E) {
            timer.stop();
            text->setText(QStringLiteral("Не удалось узнать, кто работает с базой: ") + E.Message());
            wait->setEnabled(false);
            // Returning leaves the dialog open with the last list shown.
            return;
        }
        show(now);
        // An empty list ends the wait by itself: the last user leaving makes exec return Accepted.
        if (now.isEmpty()) dlg.accept();
    });
    QObject::connect(wait, &QPushButton::clicked, &dlg, [&] {
        wait->setEnabled(false);
        text->setText(QStringLiteral("Ждём, пока все сохранят изменения и выйдут из программы. Изменение начнётся само, "
                                     "как только список опустеет. Сейчас с базой работают:"));
        timer.start();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    // Only the timer accepts; Cancel and closing the window both give false.
    return dlg.exec() == QDialog::Accepted;
}
