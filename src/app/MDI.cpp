#include "MDI.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>

TMDI::TMDI(QMdiArea* AOwner)
{
    auto* client = new QWidget;
    Form = AOwner->addSubWindow(client);
    Form->setAttribute(Qt::WA_DeleteOnClose);
    // Ctrl+F4 belongs to the main window's "close the active document": the
    // same key on the window's own menu would make it ambiguous.
    if (QMenu* menu = Form->systemMenu())
        for (QAction* action : menu->actions()) {
            QList<QKeySequence> keys = action->shortcuts();
            if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_F4)) > 0) action->setShortcuts(keys);
        }
    FDestroyedConnection = QObject::connect(Form, &QObject::destroyed, [this] { FormDestroyed(); });
    // A first size in proportion to the area; a document gives its own later.
    PlaceInArea(QSize(qMax(320, AOwner->viewport()->width() * 3 / 4), qMax(200, AOwner->viewport()->height() * 3 / 4)));
    Form->show();
}

void TMDI::PlaceInArea(QSize ASize)
{
    QMdiArea* area = Form ? Form->mdiArea() : nullptr;
    if (!area) return;
    const QSize room = area->viewport()->size().expandedTo(QSize(1, 1));
    const QSize size = ASize.boundedTo(room);
    Form->resize(size);
    int others = 0;
    for (QMdiSubWindow* window : area->subWindowList())
        if (window != Form && window->isVisible() && !window->isMinimized() && !window->isMaximized()) ++others;
    // One step is the height of a title bar, so that every caption stays readable.
    const int step = qMax(8, Form->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Form));
    const int steps = qMin(room.width() - size.width(), room.height() - size.height()) / step + 1;
    const int at = (others % steps) * step;
    Form->move(at, at);
}

TMDI::~TMDI()
{
    QObject::disconnect(FDestroyedConnection);
    OnFormDestroy = nullptr;
    delete Form.data();
}

void TMDI::FormDestroyed()
{
    QObject::disconnect(FDestroyedConnection);
    Form = nullptr;
    // The handler may free this document; nothing here is touched afterwards.
    TMDIEvent handler = OnFormDestroy;
    if (handler) handler(this);
}

void TMDI::Show()
{
    if (!Form) return;
    if (Form->isMinimized()) Form->showNormal();
    Form->show();
    if (QMdiArea* area = Form->mdiArea()) area->setActiveSubWindow(Form);
    Form->raise();
}

QWidget* TMDI::ClientArea() const
{
    return Form ? Form->widget() : nullptr;
}
