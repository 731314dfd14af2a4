#include "DataTbl.h"

#include "MDILst.h"
#include "func.h"
#include "meta/Obj.h"
#include "tables/WinTbl.h"

#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QEvent>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>

TDataTbl::TDataTbl(QMdiArea* AOwner, TObj* AObj) : TMDI(AOwner)
{
    Form->setWindowTitle(AObj->Capt2);
    QWidget* client = ClientArea();
    WinTbl = std::make_unique<TWinTbl>(client, client);
    WinTbl->InitByUser(AObj, nullptr, UserId, true);
    WinTbl->SetAlign(alClient);

    WinTbl->EnterEdits = true;

    // The size the user gave this object's window last time; otherwise one
    // that shows every column. Either is fitted to the main window's area as
    // it is now (a smaller screen, a main window made smaller since).
    const QSize area = AOwner->viewport()->size();
    QSize size = QSettings().value(SizeKey(AObj)).toSize();
    if (!size.isValid()) {
        int width = Form->width() - client->width();  // the window's frame
        if (QTableView* grid = WinTbl->Grid())
            width += grid->horizontalHeader()->length() + grid->verticalScrollBar()->sizeHint().width() +
                     2 * grid->frameWidth();
        size = QSize(width, area.height() * 3 / 4);
    }
    PlaceInArea(size.expandedTo(QSize(320, 200)));
    FSizeKey = SizeKey(AObj);
    Form->installEventFilter(&FSizeKeeper);
    FSizeKeeper.OnClose = [this] { SaveSize(); };

    WinTbl->CreateSQL();
    WinTbl->Open();
}

TDataTbl::~TDataTbl()
{
    SaveSize();
    WinTbl.reset();
}

QString TDataTbl::SizeKey(const TObj* AObj)
{
    return QStringLiteral("Documents/%1/%2/Size").arg(UserId).arg(AObj->Table);
}

void TDataTbl::SaveSize()
{
    if (!Form || Form->isMaximized() || Form->isMinimized()) return;
    QSettings().setValue(FSizeKey, Form->size());
}

bool TDataTbl::TSizeKeeper::eventFilter(QObject*, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::Close && OnClose) OnClose();
    return false;
}

void RegisterDataTbl()
{
    RegisterMDIFactory(mtObj, [](QMdiArea* AOwner, TObj* AObj) -> std::unique_ptr<TMDI> {
        return std::make_unique<TDataTbl>(AOwner, AObj);
    });
}
