/*
 * Tests TSelectValue, a modal window for choosing one record from an object's table grid. The
 * fixture registers a clients view and a cities view in C. It marks cities as a system-catalogue
 * object and reloads ObjList so the pickers see the flag. Run drives the blocking Execute: a 5 ms
 * timer waits until the picker's own form is the active modal widget, then runs the test's action
 * once, and that action must close the window so Execute can return. The tests cover the title,
 * buttons and layout, choosing by OK, Enter and double-click, toolbar fit, refusing a choice when
 * no row is focused, read-only system objects, and placement inside the screen's work area.
 */
#include "GridTest.h"
#include "app/func.h"
#include "tables/SelVal.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QToolBar>

namespace {

// A picker over the clients (XCLIENT) of TSales.
class SelValTest : public TablesTest {
protected:
    // T supplies the ids of the sales tables and fields registered below.
    TSales T{C};
    int View = 0;

    SelValTest()
    {
        // The title "Клиенты" is what the window shows when Init gets no caption. "Clients" is the
        // name later passed to Init.
        View = C.AddTbl(QStringLiteral("Клиенты"), T.Client, 0, true, QStringLiteral("Clients"));
        C.AddTblTree(View, T.ClientId, 1, 4);
        C.AddTblTree(View, T.ClientName, 2, 3);
        int cities = C.AddTbl(QStringLiteral("Города"), T.City, 0, true);
        C.AddTblTree(cities, T.CityId, 1, 4);
        C.AddTblTree(cities, T.CityName, 2, 3);
        // The cities stand for a system-catalogue object.
        S.Exec(QStringLiteral("update OBJ set OBJ_META = 1 where OBJ_ID = %1").arg(T.City));
        LoadObjList();
    }

    // Looks an object up by its table name. XDEAL has no table registered, which one test relies
    // on.
    TObj* Obj(const char* ATable) { return ObjList->GetObjByTable(QString::fromLatin1(ATable)); }

    // Runs Execute; AInside acts on the shown window from the event loop and
    // must close it. Answers Execute's result.
    static bool Run(TSelectValue& APicker, const std::function<void(TSelectValue&)>& AInside)
    {
        // The action may pump events itself (Settle, sent keys). This flag keeps later timer ticks
        // from starting it a second time.
        bool acted = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Ticks before the form is shown, or while another modal window is on top, do nothing.
            if (acted || QApplication::activeModalWidget() != APicker.GetForm()) return;
            acted = true;
            Settle();
            AInside(APicker);
        });
        timer.start(5);
        // Execute blocks in its own event loop, and the timer fires inside it.
        const bool result = APicker.Execute();
        // If the flag is still false, the window was never active as the picker's modal form.
        EXPECT_TRUE(acted);
        return result;
    }

    static void DoubleClickRow(QTableView* AGrid, int ARow)
    {
        QWidget* vp = AGrid->viewport();
        const QPoint p = AGrid->visualRect(AGrid->model()->index(ARow, 0)).center();
        // A press, release, double-click and release sequence is sent to the viewport at the
        // centre of the row's first cell. Releases carry no held buttons.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent e(type, QPointF(p), vp->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(vp, &e);
        }
    }

    static int IdAt(TSelectValue& APicker, int ARow)
    {
        TFld* pk = APicker.WinTbl->Tbl->GetObj()->FldList->GetPKFld();
        Variant v;
        // Reads the primary-key value of grid row ARow.
        APicker.WinTbl->GetDataByIndexFld(ARow, pk, v);
        return v.ToInt();
    }
};

}  // namespace

TEST_F(SelValTest, WindowAndItsButtons)
{
    QWidget owner;
    TSelectValue picker(&owner, nullptr);
    picker.Init(Obj("XCLIENT"), {}, {});
    QDialog* form = picker.GetForm();
    // Without a caption the window still opens at least 300 by 300.
    EXPECT_GE(form->width(), 300);
    EXPECT_GE(form->height(), 300);
    EXPECT_EQ(form->windowTitle(), "Клиенты");
    TSelectValue named(&owner, nullptr);
    named.Init(Obj("XCLIENT"), QStringLiteral("Clients"), QStringLiteral("Выберите клиента"));
    EXPECT_EQ(named.GetForm()->windowTitle(), "Выберите клиента");
    TSelectValue missing(&owner, nullptr);
    // An object whose table is not registered cannot be opened, and the message names the object.
    EXPECT_EQ(ErrorOf([&] { missing.Init(Obj("XDEAL"), {}, {}); }),
              "Для объекта \"Сделки\" не создана таблица");

    Run(picker, [](TSelectValue& APicker) {
        QDialog* f = APicker.GetForm();
        QList<QPushButton*> buttons = f->findChildren<QPushButton*>();
        QStringList captions;
        for (QPushButton* b : buttons) captions << b->text();
        EXPECT_TRUE(captions.contains("ОК"));
        EXPECT_TRUE(captions.contains("Отмена"));
        const QRect grid = APicker.WinTbl->GetPanel()->geometry();
        EXPECT_EQ(grid.top(), 0);
        EXPECT_EQ(grid.width(), f->width());
        // The grid runs from the top, spans the full width and ends 41 pixels above the form's
        // bottom.
        EXPECT_EQ(grid.bottom() + 1, f->height() - 41) << "the strip is below the grid";
        f->reject();
    });
}

TEST_F(SelValTest, OkEnterAndDoubleClickChooseTheFocusedRecord)
{
    enum TWay { wOk, wEnter, wDoubleClick };
    for (TWay way : {wOk, wEnter, wDoubleClick}) {
        SCOPED_TRACE(int(way));
        QWidget owner;
        TSelectValue picker(&owner, nullptr);
        picker.Init(Obj("XCLIENT"), {}, {});
        int expected = 0;
        const bool chosen = Run(picker, [&](TSelectValue& APicker) {
            QTableView* grid = APicker.WinTbl->Grid();
            // The expected id is read from the second row before any action chooses it.
            expected = IdAt(APicker, 1);
            if (way == wDoubleClick) {
                DoubleClickRow(grid, 1);
                // The double-click itself has to choose the row and close the window, so nothing
                // else is done.
                return;
            }
            grid->setCurrentIndex(grid->model()->index(1, 0));
            if (way == wOk) {
                for (QPushButton* b : APicker.GetForm()->findChildren<QPushButton*>())
                    if (b->text() == "ОК") b->click();
            } else {
                SendKey(grid, Qt::Key_Return);
            }
        });
        EXPECT_TRUE(chosen);
        EXPECT_EQ(picker.Value, Variant(expected));
    }
}

// A visible action counts as cut when its button is missing, hidden or not wholly inside the bar's
// rectangle.
TEST_F(SelValTest, EveryToolbarButtonIsShownWhole)
{
    QWidget owner;
    TSelectValue picker(&owner, nullptr);
    picker.Init(Obj("XCLIENT"), {}, {});
    QStringList cut;
    Run(picker, [&](TSelectValue& APicker) {
        QToolBar* bar = APicker.WinTbl->WinToolBar->ToolBar();
        for (QAction* action : bar->actions()) {
            if (!action->isVisible()) continue;
            QWidget* button = bar->widgetForAction(action);
            if (!button || !button->isVisible() || !bar->rect().contains(button->geometry())) cut << action->text();
        }
        for (QPushButton* b : APicker.GetForm()->findChildren<QPushButton*>())
            if (b->text() == "Отмена") b->click();
    });
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
}

TEST_F(SelValTest, NothingFocusedKeepsTheWindowOpenAndEscCancels)
{
    QWidget owner;
    TSelectValue picker(&owner, nullptr);
    picker.Init(Obj("XCLIENT"), {}, {});
    bool stayedOpen = false;
    const bool chosen = Run(picker, [&](TSelectValue& APicker) {
        QTableView* grid = APicker.WinTbl->Grid();
        grid->setFocus();
        grid->selectionModel()->clearSelection();
        // With no current index, Enter and OK must both leave the window open.
        grid->selectionModel()->clearCurrentIndex();
        SendKey(grid, Qt::Key_Return);
        for (QPushButton* b : APicker.GetForm()->findChildren<QPushButton*>())
            if (b->text() == "ОК") b->click();
        // Events are processed first, so that any close would already show before visibility is
        // checked.
        Settle();
        stayedOpen = APicker.GetForm()->isVisible();
        SendKey(grid, Qt::Key_Escape);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(picker.Value.IsEmpty()) << "unchanged";

    // Cancel on a focused row chooses nothing either.
    const bool again = Run(picker, [&](TSelectValue& APicker) {
        QTableView* grid = APicker.WinTbl->Grid();
        grid->setCurrentIndex(grid->model()->index(0, 0));
        for (QPushButton* b : APicker.GetForm()->findChildren<QPushButton*>())
            if (b->text() == "Отмена") b->click();
    });
    EXPECT_FALSE(again);
    EXPECT_TRUE(picker.Value.IsEmpty());
}

TEST_F(SelValTest, SystemObjectsAreReadOnlyOutsideDeveloperMode)
{
    for (bool dev : {false, true}) {
        SCOPED_TRACE(dev ? "developer mode" : "user mode");
        TDevModeScope scope(dev);
        QWidget owner;
        TSelectValue picker(&owner, nullptr);
        picker.Init(Obj("XCITY"), {}, {});
        QList<bool> states;
        bool asked = false;
        Run(picker, [&](TSelectValue& APicker) {
            TWinTbl* w = APicker.WinTbl.get();
            QTableView* grid = w->Grid();
            grid->setCurrentIndex(grid->model()->index(0, 0));
            // Records whether Add, Edit and Delete are enabled, in that order, with a row focused.
            for (TBtnType kind : {btAdd, btEdit, btDel}) states << w->WinToolBar->GetByBtnType(kind)->Enabled();
            if (!dev) {
                // The keys follow the buttons: no question, no card.
                for (int key : {Qt::Key_Delete, Qt::Key_Insert, Qt::Key_F2}) SendKey(grid, key);
                Settle();
                // Any other modal window on top means a question or card was opened.
                asked = QApplication::activeModalWidget() != APicker.GetForm();
            }
            APicker.GetForm()->reject();
        });
        EXPECT_EQ(states, QList<bool>(3, dev));
        EXPECT_FALSE(asked);
        // The number of cities must stay at 2 in both modes.
        EXPECT_EQ(S.Value(QStringLiteral("select count(*) from XCITY")).ToInt(), 2);
    }
}

TEST_F(SelValTest, WindowNearTheScreenEdgeStaysInsideTheWorkArea)
{
    QWidget owner;
    owner.resize(200, 100);
    const QRect work = owner.screen()->availableGeometry();
    // The 200-pixel-wide owner sits with its right edge 50 pixels past the work area's right edge.
    owner.move(work.right() - 150, work.top() + 10);
    owner.show();
    Settle();
    // The owner is given as both constructor arguments here. The window's frame must still stay
    // inside the work area.
    TSelectValue picker(&owner, &owner);
    picker.Init(Obj("XCLIENT"), {}, {});
    QRect placed;
    Run(picker, [&](TSelectValue& APicker) {
        placed = APicker.GetForm()->frameGeometry();
        APicker.GetForm()->reject();
    });
    EXPECT_LE(placed.right(), work.right());
    EXPECT_GE(placed.top(), work.top());
    EXPECT_GE(placed.left(), work.left());
}
