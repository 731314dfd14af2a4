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
    QSize size = ASize.boundedTo(room);
    QPoint at(0, 0);
    if (size != room) {
        // One step is the height of a title bar, so that every caption stays
        // readable; after eight steps the cascade starts again at the corner.
        // A window is made smaller where the step would push it out, down to
        // half the area.
        int others = 0;
        for (QMdiSubWindow* window : area->subWindowList())
            if (window != Form && !window->isHidden() && !window->isMinimized() && !window->isMaximized()) ++others;
        const int step = qMax(8, Form->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Form));
        const int offset = (others % 8) * step;
        size = size.boundedTo((room - QSize(offset, offset)).expandedTo(room / 2));
        at = QPoint(qMin(offset, room.width() - size.width()), qMin(offset, room.height() - size.height()));
    }
    Form->resize(size);
    Form->move(at);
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
