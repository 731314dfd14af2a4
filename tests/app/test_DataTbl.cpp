/*
 * Tests that opening an object through TMDIList with the data table factory gives one grid
 * document per object. The first test checks the headers, row loading, reuse of an open window and
 * removal on close. The second checks that an object without a view raises an error and leaves
 * nothing open. Each test registers the factory inside a TFactoryScope, so the previous mtObj
 * factory is restored afterwards.
 */
#include "AppTest.h"
#include "TestSession.h"
#include "app/DataTbl.h"
#include "app/func.h"
#include "meta/Obj.h"
#include "tables/WinTbl.h"
#include "tables/WinTblModel.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

// Returns the message of an Exception thrown by AAction, or a marker text when nothing is thrown,
// so a failed EXPECT_EQ shows which case happened. Other exception types are not caught.
QString ErrorText(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

QStringList Headers(TWinTbl* AWinTbl)
{
    QStringList headers;
    // Collects the display header of each model column, in model order.
    for (int c = 0; c < AWinTbl->Model()->columnCount(); ++c)
        headers << AWinTbl->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return headers;
}

}  // namespace

// The shipped catalogue lists its objects (OBJ) and fields (FLD) through
// default views; the documents open the user's view of each.
TEST(DataTbl, OneDocumentPerObjectShowingItsView)
{
    TTestSession session(TDbSetupOptions{});
    LoadObjList();
    TObj* objects = ObjList->GetObjByTable(QStringLiteral("OBJ"));
    TObj* fields = ObjList->GetObjByTable(QStringLiteral("FLD"));
    ASSERT_NE(objects, nullptr);
    ASSERT_NE(fields, nullptr);
    QMdiArea area;
    area.resize(900, 600);
    area.show();
    // The scope starts mtObj with an empty factory, which RegisterDataTbl then replaces. The
    // previous factory is restored when the test ends.
    TFactoryScope scope(mtObj, {});
    RegisterDataTbl();
    {
        // The list lives in an inner block so that, once it is destroyed, the test can check that
        // the area holds no subwindows.
        TMDIList list(&area);
        auto* doc = dynamic_cast<TDataTbl*>(list.Show(mtObj, objects));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetForm()->windowTitle(), objects->Capt2);
        TWinTbl* grid = doc->GetWinTbl();
        // The expected columns are the OBJ_CAPT2 and OBJ_TABLE fields, in that order, each shown
        // by its field caption.
        EXPECT_EQ(Headers(grid), (QStringList{objects->FldList->GetFldByFldName(QStringLiteral("OBJ_CAPT2"))->Capt,
                                              objects->FldList->GetFldByFldName(QStringLiteral("OBJ_TABLE"))->Capt}));
        // Rows arrive only after the grid is shown, so the count is polled until more than one row
        // is present.
        EXPECT_TRUE(WaitUntil([&] { return grid->Count() > 1; })) << "rows come as the grid shows them";
        EXPECT_EQ(grid->GetPanel()->parentWidget(), doc->ClientArea());
        EXPECT_EQ(grid->GetPanel()->size(), doc->ClientArea()->size()) << "fills the window";

        // Second choice: the same window comes forward.
        TMDI* other = list.Show(mtObj, fields);
        EXPECT_EQ(area.currentSubWindow(), other->GetForm());
        // Showing an object that is already open returns the same document and activates it, so no
        // third window appears.
        EXPECT_EQ(list.Show(mtObj, objects), doc);
        EXPECT_EQ(area.currentSubWindow(), doc->GetForm());
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(area.subWindowList().size(), 2);

        // Closing the window removes the document; the next choice opens a new one.
        QPointer<QMdiSubWindow> window = doc->GetForm();
        // The close is posted through Later so that it runs from the event loop. The QPointer
        // becomes null once the subwindow is deleted.
        Later([&] { window->close(); });
        EXPECT_TRUE(WaitUntil([&] { return window.isNull(); }));
        EXPECT_EQ(list.Count(), 1);
        TMDI* again = list.Show(mtObj, objects);
        EXPECT_EQ(list.Count(), 2);
        ASSERT_NE(again->GetForm(), nullptr);
        EXPECT_TRUE(again->GetForm()->isVisible());
    }
    EXPECT_TRUE(area.subWindowList().isEmpty());
}

TEST(DataTbl, ObjectWithoutViewOpensNothing)
{
    TTestSession session;
    // Registers an object and its key field without creating any view for it.
    TAppFixture::AddObj(1001, QStringLiteral("XNOVIEW"), QStringLiteral("Без представления"), false, false);
    LoadObjList();
    QMdiArea area;
    area.show();
    TFactoryScope scope(mtObj, {});
    RegisterDataTbl();
    TMDIList list(&area);
    // The error names the object by its caption.
    EXPECT_EQ(ErrorText([&] { list.Show(mtObj, ObjList->GetObjByTable(QStringLiteral("XNOVIEW"))); }),
              "Для объекта \"Без представления\" не создана таблица");
    // The failed Show leaves neither a list entry nor a subwindow.
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(area.subWindowList().isEmpty());
}
