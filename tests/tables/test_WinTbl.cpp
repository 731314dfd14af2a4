/*
 * Tests TWinTbl, the grid window that shows the rows of a view. InitById loads the view, CreateSQL
 * builds its statements and Open runs the select, filling the model lazily, while toolbar buttons
 * follow the open state and the focused row. After a card commits, DoPost inserts the new record
 * at the focused position or rereads a changed one in place. Delete asks, commits and moves the
 * focus. In-place edits, check marks and field setters change only the fetched rows, never the
 * database. Fetching stops on Esc.
 */
#include "GridTest.h"
#include "app/FuncWin.h"
#include "records/Atr.h"
#include "tables/WinTblModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScrollBar>

#include <typeinfo>

namespace {

QList<TBtnType> Kinds(const TWinToolBar& ABar)
{
    QList<TBtnType> kinds;
    // Button types in toolbar order, so the order of creation is checked and not just the set.
    for (int i = 0; i < ABar.Count(); ++i) kinds << ABar.Items(i)->BtnType();
    return kinds;
}

// Enabled states of Add, Edit, Delete, Refresh, Close.
QList<bool> States(const TWinTbl& AWinTbl)
{
    QList<bool> states;
    // This order matches the three constant lists below.
    for (TBtnType kind : {btAdd, btEdit, btDel, btReopen, btClose})
        states << AWinTbl.WinToolBar->GetByBtnType(kind)->Enabled();
    return states;
}

// Before Open or after Close every button is off, Refresh and Close included.
const QList<bool> kAllOff{false, false, false, false, false};
// Open with no current row: Edit and Delete need a row and stay off.
const QList<bool> kOpenNoFocus{true, false, false, true, true};
const QList<bool> kOpenFocus{true, true, true, true, true};

}  // namespace

// ------------------------------------------------------- creation, buttons

TEST_F(GridTest, ToolbarButtonsInCreationOrderWithCloseOnlyInDeveloperMode)
{
    for (bool dev : {false, true}) {
        SCOPED_TRACE(dev ? "developer mode" : "user mode");
        TDevModeScope scope(dev);
        QWidget host;
        TWinTbl w(&host, &host);
        EXPECT_EQ(Kinds(*w.WinToolBar),
                  (QList<TBtnType>{btAdd, btEdit, btDel, btReopen, btClose, btDefaultView, btExport, btPrint}));
        QStringList captions;
        for (int i = 0; i < w.WinToolBar->Count(); ++i) captions << w.WinToolBar->Items(i)->Caption();
        EXPECT_EQ(captions, (QStringList{"Добавить", "Изменить", "Удалить", "Обновить", "Закрыть", "Вид по умолчанию",
                                         "Экспорт…", "Печать…"}));
        // Close is created in both modes but shown only in developer mode.
        EXPECT_EQ(w.WinToolBar->GetByBtnType(btClose)->Visible(), dev);
        EXPECT_TRUE(w.WinToolBar->GetByBtnType(btAdd)->Visible());
    }
}

TEST_F(GridTest, ButtonStatesFollowTheSelectAndTheFocus)
{
    TDealGrid d(C);
    LoadObjList();
    Host = std::make_unique<QWidget>();
    W = std::make_unique<TWinTbl>(Host.get(), Host.get());
    W->InitById(d.View);
    // InitById alone leaves every button off, even Refresh.
    EXPECT_EQ(States(*W), kAllOff) << "initialised, not open";
    W->SetAlign(alClient);
    W->CreateSQL();
    W->Open();
    Host->show();
    Settle();
    // Opening makes the first row current: Edit and Delete work at once.
    EXPECT_EQ(States(*W), kOpenFocus);
    // Ids() gives the record keys in grid order, so index 0 is the first row shown.
    EXPECT_EQ(W->FocusedRecId(), Variant(Ids()[0]));

    W->Grid()->setCurrentIndex(W->Model()->index(1, 0));
    EXPECT_EQ(States(*W), kOpenFocus);
    EXPECT_EQ(W->FocusedRecId(), Variant(Ids()[1]));

    // Close empties the model and clears the current row, so there is no key to report.
    W->Close();
    EXPECT_EQ(States(*W), kAllOff) << "closed: Refresh is off too";
    EXPECT_EQ(W->Count(), 0);
    EXPECT_EQ(W->Model()->rowCount(), 0);
    EXPECT_TRUE(W->FocusedRecId().IsNull());

    W->Open();
    Settle();
    EXPECT_EQ(W->Count(), 4) << "reopened";
    EXPECT_EQ(States(*W), kOpenFocus);
    EXPECT_EQ(W->FocusedRecId(), Variant(Ids()[0]));
}

TEST_F(GridTest, EmptyViewOpensWithOnlyAddRefreshAndCloseEnabled)
{
    TDealGrid d(C);
    S.Exec(QStringLiteral("delete from XDEAL"));
    LoadObjList();
    OpenGrid(d.View);
    EXPECT_EQ(W->Count(), 0);
    EXPECT_EQ(W->Model()->rowCount(), 0);
    EXPECT_EQ(States(*W), kOpenNoFocus);
    // Down in an empty grid finds no row to make current.
    SendKey(W->Grid(), Qt::Key_Down);
    EXPECT_EQ(States(*W), kOpenNoFocus);
}

TEST_F(GridTest, OpenShowsItsStatementsAndFailsBeforeTheSelectWithoutFilterValues)
{
    TDealGrid d(C);
    // Deals of a number given by code.
    int f = C.AddFltr(QStringLiteral("Номер"), QStringLiteral("Num"), true, 0, d.View);
    C.AddFltrNode(f, 1, 2, QStringLiteral("Equal"), d.T.DealNum, {}, false, QStringLiteral("Num"));
    LoadObjList();
    QStringList messages;
    // Debug output is captured instead of shown; the scope guard resets both globals on leaving
    // the test, even after a failed assertion.
    DebugMessageHandler = [&](const QString& AMessage) { messages << AMessage; };
    ShowDebugMessages = true;
    auto restore = qScopeGuard([] {
        ShowDebugMessages = false;
        DebugMessageHandler = nullptr;
    });
    Host = std::make_unique<QWidget>();
    W = std::make_unique<TWinTbl>(Host.get(), Host.get());
    W->InitById(d.View);
    W->CreateSQL();

    // The statements are reported first, then the select fails because the filter value is unset,
    // and the grid stays closed.
    EXPECT_EQ(ErrorOf([&] { W->Open(); }), "Variant is empty");
    EXPECT_EQ(States(*W), kAllOff) << "the grid stays closed";
    EXPECT_EQ(W->Count(), 0);
    ASSERT_EQ(messages.size(), 1);
    QStringList select, refresh, del;
    W->TblSql->SetSQL(select, refresh, del);
    const QString crlf = QStringLiteral("\r\n");
    // The message is a title, two CRs, then the select, refresh and delete statements, each joined
    // with CRLF and separated from the next by a single CR.
    EXPECT_EQ(messages[0], QStringLiteral("SQL-запросы для таблицы Сделки\r\r") + select.join(crlf) + u'\r' +
                               refresh.join(crlf) + u'\r' + del.join(crlf));

    // With the value set, Open succeeds and only deal D-3 matches.
    W->TblSql->FilterList->GetByName(QStringLiteral("Num"))->GetFilterTreeItemByName(QStringLiteral("Num"))->Value =
        QStringLiteral("D-3");
    W->Open();
    EXPECT_EQ(W->Count(), 1);
    EXPECT_EQ(Ids(), QList<int>{3});
    EXPECT_EQ(States(*W), kOpenFocus);
}

// ------------------------------------------------------------ cell texts

TEST_F(GridTest, ColumnsAndCellTexts)
{
    TDealGrid d(C);
    // A deal with no client, date or closed flag, to show how nulls are displayed.
    S.Exec(QStringLiteral("insert into XDEAL values (5, 'D-5', null, null, 3.25, null, null)"));
    LoadObjList();
    OpenGrid(d.View);

    // The key is column 0 of the result but not shown (the tree has no key column).
    QStringList headers;
    QList<int> widths;
    for (int c = 0; c < W->Model()->columnCount(); ++c) {
        headers << W->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        widths << W->Grid()->columnWidth(c);
    }
    // Five grid columns for six result columns: the key is fetched but not shown.
    EXPECT_EQ(headers, (QStringList{"Номер", "Клиент>Наименование", "Сумма", "Дата", "Закрыта"}));
    // The widths by field type, scaled to the font in use; no caption cut.
    const QList<int> design{150, 150, 100, 70, 50};
    for (int c = 0; c < widths.size(); ++c) {
        EXPECT_GE(widths[c], ScaleX(design[c])) << c;
        EXPECT_GE(widths[c], W->Grid()->horizontalHeader()->sectionSizeHint(c)) << c;
    }

    auto rowTexts = [&](int AId) {
        QStringList texts;
        const int row = RowOfId(AId);
        for (int c = 0; c < W->Model()->columnCount(); ++c) texts << W->Model()->index(row, c).data().toString();
        return texts;
    };
    const QString sep(DecimalSeparator());
    // Money with all its decimals.
    EXPECT_EQ(rowTexts(1), (QStringList{"D-1", "Альфа", "100" + sep + "50", "10.01.2024", ""}));
    EXPECT_EQ(rowTexts(2), (QStringList{"D-2", "Бета", "20" + sep + "00", "", "да"}));
    EXPECT_EQ(rowTexts(5), (QStringList{"D-5", "", "3" + sep + "25", "", ""})) << "Null shows nothing";
}

// ------------------------------------------------------------ focus

TEST_F(GridTest, MovingTheFocusReportsNoNodeThenTheNewRow)
{
    TDealGrid d(C);
    LoadObjList();
    OpenGrid(d.View);
    QList<Variant> reports;
    // OnChange records the current key each time the current row changes.
    W->OnChange = [&](TWinTbl* AWinTbl) { reports << AWinTbl->FocusedRecId(); };

    W->Grid()->setFocus();
    EXPECT_EQ(W->FocusedIndex(), 0) << "opened with the first row current";
    // Clearing the current row first makes the next setCurrentIndex a first focus, which gives a
    // single report.
    W->Grid()->selectionModel()->clearSelection();
    W->Grid()->selectionModel()->clearCurrentIndex();
    reports.clear();
    W->Grid()->setCurrentIndex(W->Model()->index(0, 0));
    EXPECT_EQ(reports, (QList<Variant>{Variant(Ids()[0])})) << "first focus: one report";

    reports.clear();
    SendKey(W->Grid(), Qt::Key_Down);
    // Moving from row to row reports twice: Null while no row is current, then the new row's key.
    EXPECT_EQ(reports, (QList<Variant>{Variant::Null(), Variant(Ids()[1])}));
    EXPECT_EQ(W->FocusedIndex(), 1);
}

// ------------------------------------------------------- after a commit

TEST_F(GridTest, NewRecordIsInsertedAtTheFocusedPosition)
{
    struct TCase {
        const char* Title;
        int Focused;  // grid row focused before the card commits; -1: none
        int Expected;
    };
    // With the third row focused, the new record goes in at index 2 and pushes the old third row
    // down; with none focused it goes first.
    const TCase cases[] = {{"third row focused", 2, 2}, {"no row focused", -1, 0}};
    TDealGrid d(C);
    LoadObjList();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        OpenGrid(d.View);
        const QList<int> before = Ids();
        if (c.Focused >= 0) W->Grid()->setCurrentIndex(W->Model()->index(c.Focused, 0));
        QList<Variant> reports;
        W->OnChange = [&](TWinTbl* AWinTbl) { reports << AWinTbl->FocusedRecId(); };

        // The card's record set: a new deal posted and committed.
        TAtr atr;
        atr.Obj = ObjList->GetObjByTable(QStringLiteral("XDEAL"));
        // A new deal: defaults filled, two fields set, then posted.
        atr.SetDefaultValues(nullptr, Variant::Null());
        atr.GetByFldName(QStringLiteral("XDEAL_NUM"))->SetValue(QStringLiteral("NEW"));
        atr.GetByFldName(QStringLiteral("XDEAL_DONE"))->SetValue(1);
        atr.Post();
        // The handler is attached before Commit, so DoPost runs once, after the commit, with the
        // committed record set.
        atr.OnAfterCommit = [&](TAtr* ASender) { W->DoPost(ASender); };
        atr.Commit();

        const int id = atr.RecId().ToInt();
        QList<int> expected = before;
        expected.insert(c.Expected, id);
        EXPECT_EQ(Ids(), expected);
        EXPECT_EQ(W->Model()->rowCount(), before.size() + 1);
        EXPECT_EQ(W->FocusedIndex(), c.Expected);
        EXPECT_EQ(W->FocusedRecId(), Variant(id));
        EXPECT_EQ(W->Model()->index(c.Expected, 0).data().toString(), "NEW");
        // Column 4 is Закрыта; the flag set to 1 shows as "да".
        EXPECT_EQ(W->Model()->index(c.Expected, 4).data().toString(), "да");
        ASSERT_FALSE(reports.isEmpty());
        EXPECT_EQ(reports.last(), Variant(id));
    }
}

TEST_F(GridTest, SavedRecordIsRereadInPlaceEvenWhenItNoLongerMatchesTheFilters)
{
    TDealGrid d(C);
    // Only open deals are listed.
    int f = C.AddFltr(QStringLiteral("Открытые"), QStringLiteral("Open"), true, 0, d.View);
    C.AddFltrNode(f, 1, 2, QStringLiteral("Equal"), d.T.DealDone, {}, true);
    LoadObjList();
    OpenGrid(d.View);
    const QList<int> before = Ids();
    // Three open deals out of four in the table.
    ASSERT_EQ(before.size(), 3);
    W->Grid()->setCurrentIndex(W->Model()->index(1, 0));
    const int id = before[1];

    TAtr atr;
    atr.Obj = ObjList->GetObjByTable(QStringLiteral("XDEAL"));
    atr.SetRecId(id);
    atr.GetByFldName(QStringLiteral("XDEAL_NUM"))->SetValue(QStringLiteral("CHANGED"));
    // Closing the deal would drop it from a fresh select, yet DoPost rereads it in place without
    // applying the filters.
    atr.GetByFldName(QStringLiteral("XDEAL_DONE"))->SetValue(1);
    atr.Post();
    atr.OnAfterCommit = [&](TAtr* ASender) { W->DoPost(ASender); };
    atr.Commit();

    EXPECT_EQ(Ids(), before) << "same rows, same order";
    EXPECT_EQ(W->Model()->index(1, 0).data().toString(), "CHANGED");
    EXPECT_EQ(W->Model()->index(1, 4).data().toString(), "да");
    EXPECT_EQ(W->FocusedIndex(), 1);

    // Saving an existing record while no row is focused.
    W->Grid()->selectionModel()->clearSelection();
    atr.GetByFldName(QStringLiteral("XDEAL_NUM"))->SetValue(QStringLiteral("AGAIN"));
    atr.Post();
    EXPECT_EQ(ErrorOf([&] { atr.Commit(); }), "TWinTbl.DoPost: no row selected");
    EXPECT_EQ(S.Value(QStringLiteral("select XDEAL_NUM from XDEAL where XDEAL_ID = %1").arg(id)), Variant("AGAIN"))
        << "the record is committed all the same";
}

TEST_F(GridTest, RecordThatCannotBeReadBackLeavesNoRow)
{
    TDealGrid d(C);
    LoadObjList();
    OpenGrid(d.View);
    const QList<int> before = Ids();
    W->Grid()->setCurrentIndex(W->Model()->index(1, 0));

    // A record already gone when the grid re-reads it.
    TAtr atr;
    atr.Obj = ObjList->GetObjByTable(QStringLiteral("XDEAL"));
    atr.SetRecId(before[1]);
    // The record is deleted behind the grid; DoPost cannot read it back, so it removes the focused
    // row, and index 1 then holds the next record.
    S.Exec(QStringLiteral("delete from XDEAL where XDEAL_ID = %1").arg(before[1]));
    atr.OnAfterCommit = [&](TAtr* ASender) { W->DoPost(ASender); };
    atr.Commit();
    EXPECT_EQ(Ids(), (QList<int>{before[0], before[2], before[3]}));
    EXPECT_EQ(W->FocusedIndex(), 1);
}

// ---------------------------------------------------------------- delete

TEST_F(GridTest, DeleteAsksAndFocusesTheNextRowElseThePreviousOne)
{
    struct TCase {
        const char* Title;
        int Rows;         // deals left in the table
        int Focused;      // row deleted
        int NextFocused;  // row focused afterwards, -1: none
    };
    // Deleting row 1 of 4 makes the former row 2 current at index 1; deleting the last row makes
    // the one before it current; deleting the only row leaves none.
    const TCase cases[] = {
        {"middle row: the next one takes its place", 4, 1, 1},
        {"last row: the one before it", 4, 3, 2},
        {"only row: nothing", 1, 0, -1},
    };
    TDealGrid d(C);
    LoadObjList();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        S.Exec(QStringLiteral("delete from XDEAL"));
        // Each case refills the table with keys 1..Rows and commits them, so every case starts
        // from the same rows.
        for (int i = 1; i <= c.Rows; ++i)
            S.Exec(QStringLiteral("insert into XDEAL (XDEAL_ID, XDEAL_NUM) values (%1, 'D-%1')").arg(i));
        CommitRetaining();
        OpenGrid(d.View);
        const QList<int> before = Ids();
        ASSERT_EQ(before.size(), c.Rows);
        // The window must be active before the focus can be checked after the modal question
        // closes.
        Host->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == Host.get(); }));
        W->Grid()->setFocus();
        W->Grid()->setCurrentIndex(W->Model()->index(c.Focused, 0));
        int afterChange = 0;
        W->OnAfterChange = [&](TWinTbl*) { ++afterChange; };

        QString question;
        // The question box is answered Yes, and its text is captured for the check below.
        TModalScript answers({AnswerBox(QMessageBox::Yes, &question)});
        SendKey(W->Grid(), Qt::Key_Delete);
        EXPECT_TRUE(answers.Done());
        EXPECT_EQ(question, "Удалить запись?");
        Settle();
        // The window gives the keyboard back to the widget that had it.
        EXPECT_EQ(Host->focusWidget(), W->Grid()) << "the keyboard stays with the grid";
        QList<int> expected = before;
        const int deleted = expected.takeAt(c.Focused);
        EXPECT_EQ(Ids(), expected);
        EXPECT_EQ(W->FocusedIndex(), c.NextFocused);
        EXPECT_EQ(W->FocusedRecId(), c.NextFocused < 0 ? Variant::Null() : Variant(expected[c.NextFocused]));
        EXPECT_EQ(States(*W), c.NextFocused < 0 ? kOpenNoFocus : kOpenFocus);
        // OnAfterChange fires exactly once per delete.
        EXPECT_EQ(afterChange, 1);
        // Deleted and committed: a rollback does not bring it back.
        RollbackRetaining();
        EXPECT_EQ(S.Value(QStringLiteral("select count(*) from XDEAL where XDEAL_ID = %1").arg(deleted)).ToInt(), 0);
    }
}

TEST_F(GridTest, DeleteAnsweredNoOrRefusedByTheDatabaseKeepsTheRow)
{
    TDealGrid d(C);
    LoadObjList();
    OpenGrid(d.View);
    const QList<int> before = Ids();
    W->Grid()->setCurrentIndex(W->Model()->index(0, 0));
    {
        // Answering No leaves both the grid and the table as they were.
        TModalScript answers({AnswerBox(QMessageBox::No)});
        W->DeleteClick();
        EXPECT_TRUE(answers.Done());
    }
    EXPECT_EQ(Ids(), before);
    EXPECT_EQ(S.Value(QStringLiteral("select count(*) from XDEAL")).ToInt(), 4);

    // A client still referred to by deals cannot go.
    TWinTbl clients(Host.get(), Host.get());
    int view = C.AddTbl(QStringLiteral("Клиенты"), d.T.Client);
    C.AddTblTree(view, d.T.ClientId, 1, 4);
    C.AddTblTree(view, d.T.ClientName, 2, 3);
    clients.InitById(view);
    clients.CreateSQL();
    clients.Open();
    Settle();
    clients.Grid()->setCurrentIndex(clients.Model()->index(0, 0));
    const Variant id = clients.FocusedRecId();
    const int rows = clients.Count();
    // The database refuses to delete a client that deals still refer to. The exception leaves
    // DeleteClick, and the row count, the current record and the table all stay unchanged.
    TModalScript answers({AnswerBox(QMessageBox::Yes)});
    EXPECT_NE(ErrorOf([&] { clients.DeleteClick(); }), "<no error>");
    EXPECT_EQ(clients.Count(), rows);
    EXPECT_EQ(clients.FocusedRecId(), id);
    EXPECT_EQ(S.Value(QStringLiteral("select count(*) from XCLIENT")).ToInt(), 3);
}

// ------------------------------------------------------------------ keys

TEST_F(GridTest, KeysFollowTheButtons)
{
    TDealGrid d(C);
    LoadObjList();
    OpenGrid(d.View);
    W->Grid()->setCurrentIndex(W->Model()->index(0, 0));
    int adds = 0;
    // OnAddClick runs before the card is looked up, so it counts the attempt even though the card
    // is missing.
    W->OnAddClick = [&](TWinTbl*) { ++adds; };

    // Insert runs Add: its start event, then the card of the object, which
    // this catalogue does not define.
    QString error;
    {
        TModalScript answers({AnswerBox(QMessageBox::Ok, &error)});
        SendKey(W->Grid(), Qt::Key_Insert);
        EXPECT_TRUE(WaitUntil([&] { return answers.Done(); }));
    }
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(error, "Для объекта \"Сделки\" не создана карточка");
    // With Add disabled, Insert is ignored too.
    W->WinToolBar->GetByBtnType(btAdd)->SetEnabled(false);
    SendKey(W->Grid(), Qt::Key_Insert);
    EXPECT_EQ(adds, 1) << "Add disabled: Insert does nothing";

    // Delete with its button disabled asks nothing (a question would stay open).
    W->WinToolBar->GetByBtnType(btDel)->SetEnabled(false);
    SendKey(W->Grid(), Qt::Key_Delete);
    EXPECT_EQ(W->Count(), 4);

    // F5 reopens: a row added meanwhile shows up.
    S.Exec(QStringLiteral("insert into XDEAL values (9, 'D-9', null, null, null, null, 0)"));
    SendKey(W->Grid(), Qt::Key_F5);
    Settle();
    EXPECT_EQ(W->Count(), 5);
    EXPECT_EQ(W->FocusedIndex(), 0) << "the refreshed grid has its first row current";
}

// ----------------------------------------------------- in-place editing

TEST_F(GridTest, InPlaceEditsChangeOnlyTheFetchedRow)
{
    TDealGrid d(C);
    // A new integer column, its field and a tree node 14..15. The root's right bound is raised to
    // 16 so the new node lies inside it.
    S.Exec(QStringLiteral("alter table XDEAL add XDEAL_QTY integer"));
    CommitRetaining();
    int qty = C.AddFld(d.T.Deal, QStringLiteral("XDEAL_QTY"), QStringLiteral("int"), QStringLiteral("Количество"));
    C.AddTblTree(d.View, qty, 14, 15);
    S.Exec(QStringLiteral("update TBLTREE set TBLTREE_RGT = 16 where TBL_ID = %1 and TBLTREE_LFT = 1").arg(d.View));
    S.Exec(QStringLiteral("update XDEAL set XDEAL_QTY = 5"));
    LoadObjList();
    OpenGrid(d.View);
    TObj* deal = ObjList->GetObjByTable(QStringLiteral("XDEAL"));
    TFld* sum = deal->FldList->GetFldByFldName(QStringLiteral("XDEAL_SUM"));
    TFld* qtyFld = deal->FldList->GetFldByFldName(QStringLiteral("XDEAL_QTY"));
    // Grid column indexes: the new quantity node comes last, after the five columns checked
    // earlier.
    const int sumCol = 2, qtyCol = 5;

    // No column is editable until EditableColumn allows it; allowed cells get a tint.
    EXPECT_FALSE(W->Model()->flags(W->Model()->index(0, sumCol)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(W->EditableColumn(sum, true));
    EXPECT_TRUE(W->EditableColumn(qtyFld, true));
    EXPECT_TRUE(W->Model()->flags(W->Model()->index(0, sumCol)).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(W->Model()->index(0, sumCol).data(Qt::BackgroundRole).value<QColor>(), QColor(0xDF, 0xDF, 0xFF));
    EXPECT_FALSE(W->Model()->index(0, 0).data(Qt::BackgroundRole).isValid());

    // Typing into the editor of the sum cell of the first row.
    const int id = Ids()[0];
    const QModelIndex cell = W->Model()->index(0, sumCol);
    W->Grid()->setCurrentIndex(cell);
    W->Grid()->edit(cell);
    auto* editor = W->Grid()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The text uses the locale's decimal separator, so it converts to 12.5.
    editor->setText(QStringLiteral("12") + DecimalSeparator() + QStringLiteral("5"));
    SendKey(editor, Qt::Key_Return);
    Settle();
    Variant v;
    // The fetched row holds the new value while the table keeps the old sum.
    W->GetDataByIndexFld(0, sum, v);
    EXPECT_EQ(v, Variant(12.5));
    EXPECT_EQ(S.Value(QStringLiteral("select XDEAL_SUM from XDEAL where XDEAL_ID = %1").arg(id)).AsText(),
              Variant(Currency::FromRaw(1005000)).AsText())
        << "nothing is written to the database";

    // A number that is not one keeps the old value and reports the conversion's error.
    int qtyResultCol = -1;
    // SetCellText takes a result column (SelectFldList order, key included), not a grid column, so
    // the test looks it up by field.
    for (size_t i = 0; i < W->TblSql->SelectFldList.size(); ++i)
        if (W->TblSql->SelectFldList[i]->TblTree->Fld == qtyFld) qtyResultCol = static_cast<int>(i);
    // The error is exactly the one the conversion itself raises for that text and field type.
    EXPECT_EQ(ErrorOf([&] { W->SetCellText(0, qtyResultCol, QStringLiteral("x")); }),
              ErrorOf([] { StrToVarByFldType(QStringLiteral("x"), ftInt); }));
    W->GetDataByIndexFld(0, qtyFld, v);
    EXPECT_EQ(v, Variant(5));
    EXPECT_EQ(W->Model()->index(0, qtyCol).data().toString(), "5");

    // Forbidden again: the tint goes, the cells no longer edit.
    EXPECT_TRUE(W->EditableColumn(sum, false));
    EXPECT_FALSE(W->Model()->flags(cell).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(cell.data(Qt::BackgroundRole).isValid());

    // A field the view does not show; the key, a result column without a grid column.
    EXPECT_FALSE(W->EditableColumn(ObjList->GetFldById(d.T.ClientVip), true));
    EXPECT_FALSE(W->EditableColumn(deal->FldList->GetPKFld(), true));
    EXPECT_TRUE(W->TblSql->SelectFldList[0]->Editable) << "the flag is set all the same";
}

// ------------------------------------------------------------ check marks

TEST_F(GridTest, CheckMarksAreWrittenWithoutEventsAndFoundInGridOrder)
{
    TDealGrid d(C);
    LoadObjList();
    OpenGrid(d.View);
    const QList<int> ids = Ids();
    EXPECT_FALSE(W->Model()->index(0, 0).data(Qt::CheckStateRole).isValid()) << "no check boxes yet";
    // Check boxes appear in column 0, all unchecked.
    W->SetCheckSupport(true);
    EXPECT_EQ(W->Model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(W->GetFirstChecked().IsNull());

    int changes = 0;
    W->OnChange = [&](TWinTbl*) { ++changes; };
    int dataChanged = 0;
    QObject::connect(W->Model(), &QAbstractItemModel::dataChanged, W->Model(), [&] { ++dataChanged; });
    // SetChecked addresses rows by index and emits neither dataChanged nor OnChange.
    W->SetChecked(3, true);
    W->SetChecked(1, true);
    W->SetChecked(2, true);
    W->SetChecked(2, false);
    EXPECT_EQ(dataChanged, 0);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(W->IsChecked(1));
    EXPECT_FALSE(W->IsChecked(2));
    EXPECT_EQ(W->Model()->index(3, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // Checked rows are found in grid order (1 then 3), not in the order they were checked (3, 1,
    // 2); GetNextChecked returns Null past the last one.
    EXPECT_EQ(W->GetFirstChecked(), Variant(ids[1]));
    EXPECT_EQ(W->GetNextChecked(), Variant(ids[3]));
    EXPECT_TRUE(W->GetNextChecked().IsNull());
    EXPECT_EQ(W->GetFirstChecked(), Variant(ids[1])) << "starts again from the top";

    // The user's click on a box checks it.
    W->Model()->setData(W->Model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(W->GetFirstChecked(), Variant(ids[0]));
    // The grid has only rows 0..3, so index 4 throws.
    EXPECT_NE(ErrorOf([&] { W->SetChecked(4, true); }), "<no error>");
}

// ------------------------------------------------------ field values

TEST_F(GridTest, FieldValuesOfFetchedRows)
{
    TDealGrid d(C);
    LoadObjList();
    OpenGrid(d.View);
    TObj* deal = ObjList->GetObjByTable(QStringLiteral("XDEAL"));
    TFld* num = deal->FldList->GetFldByFldName(QStringLiteral("XDEAL_NUM"));
    Variant v;
    W->GetDataByIndexFld(RowOfId(2), num, v);
    EXPECT_EQ(v, Variant("D-2"));
    // SetDataByIndexFld changes the fetched row only; the table keeps D-2.
    W->SetDataByIndexFld(RowOfId(2), num, QStringLiteral("X"));
    EXPECT_EQ(W->Model()->index(RowOfId(2), 0).data().toString(), "X");
    EXPECT_EQ(S.Value(QStringLiteral("select XDEAL_NUM from XDEAL where XDEAL_ID = 2")), Variant("D-2"));

    TFld* vip = ObjList->GetFldById(d.T.ClientVip);
    // A client field is not among the deal view's result columns, so both accessors throw naming
    // the object and the field caption.
    EXPECT_EQ(ErrorOf([&] { W->GetDataByIndexFld(0, vip, v); }),
              "GetDataByIndexFld: В таблице объекта \"Сделки\" не найдено поле \"VIP\"");
    EXPECT_EQ(ErrorOf([&] { W->SetDataByIndexFld(0, vip, 1); }),
              "SetDataByIndexFld: В таблице объекта \"Сделки\" не найдено поле \"VIP\"");
}

// --------------------------------------------------------- lazy fetching

namespace {

// XBIG: AN records with a key and a name, and its view.
int MakeBigTable(TCatalogFixture& C, int AN)
{
    // A catalogue object with a name field and a default view whose root is the key (1..4) holding
    // the name (2..3).
    int obj = C.AddObj(QStringLiteral("XBIG"), QStringLiteral("Большая"));
    int name = C.AddFld(obj, QStringLiteral("XBIG_NAME"), QStringLiteral("string"), QStringLiteral("Название"), 40);
    int view = C.AddTbl(QStringLiteral("Большая"), obj, 0, true);
    C.AddTblTree(view, C.PkFld(obj), 1, 4);
    C.AddTblTree(view, name, 2, 3);
    C.S.Exec(QStringLiteral("create table XBIG (XBIG_ID integer not null primary key, XBIG_NAME varchar(40))"));
    CommitRetaining();
    auto q = NewIBSQL();
    // Parameter checking is turned off so that the ":i" references inside the PSQL block are not
    // taken as client-side parameters.
    q->ParamCheck = false;
    q->SQL = QStringList{QStringLiteral("execute block as declare i integer = 0; begin "
                                        "while (i < %1) do begin i = i + 1; "
                                        "insert into XBIG values (:i, 'Строка ' || :i); end end")
                             .arg(AN)};
    q->ExecQuery();
    CommitRetaining();
    return view;
}

}  // namespace

TEST_F(GridTest, GridFetchesAboutWhatItShowsAndCtrlEndFetchesAll)
{
    const int view = MakeBigTable(C, 10000);
    LoadObjList();
    OpenGrid(view, QSize(400, 300));
    QTableView* grid = W->Grid();
    // Rows that fit in the viewport, rounding up: e.g. a 270-pixel viewport with 30-pixel rows
    // gives (270 + 29) / 30 = 9.
    const int visible = (grid->viewport()->height() + grid->rowHeight(0) - 1) / grid->rowHeight(0);
    ASSERT_GT(visible, 5);
    // Opening fetches about one screenful: at least the visible rows and at most two more.
    EXPECT_GE(W->Count(), visible);
    EXPECT_LE(W->Count(), visible + 2);

    // Scrolling to the bottom fetches the rows that come into view.
    const int before = W->Count();
    // Scrolling to the bottom of what is fetched brings in at most another screenful plus two.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    Settle();
    EXPECT_GT(W->Count(), before);
    EXPECT_LE(W->Count(), before + visible + 2);

    grid->setFocus();
    // Ctrl+End fetches every remaining row, moves to the last one and leaves nothing more to
    // fetch.
    SendKey(grid, Qt::Key_End, {}, Qt::ControlModifier);
    EXPECT_EQ(W->Count(), 10000);
    EXPECT_EQ(W->Model()->rowCount(), 10000);
    EXPECT_EQ(grid->currentIndex().row(), 9999) << "the grid moved to the last row";
    EXPECT_FALSE(W->Model()->canFetchMore(QModelIndex()));
}

TEST_F(GridTest, EscStopsALongFetchKeepingTheRowsFetchedSoFar)
{
    const int view = MakeBigTable(C, 10000);
    LoadObjList();
    OpenGrid(view, QSize(400, 300));
    W->FetchEventsMs = 0;  // let events through every 1024 rows
    auto* label = W->GetPanel()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    bool progressShown = false;
    QString progressText;
    QTimer watch;
    // The timer fires only while the fetch processes events, so it sees the progress label while
    // the label is up.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (label->isVisible()) {
            progressShown = true;
            progressText = label->text();
        }
    });
    watch.start(0);

    // Esc arrives while the fetch lets events through; so does a key that
    // would reopen the grid under the fetch, which is ignored.
    QCoreApplication::postEvent(W->Grid(), new QKeyEvent(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier));
    QCoreApplication::postEvent(W->Grid(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    W->GotoEnd();
    watch.stop();
    const int stoppedAt = W->Count();
    // More than 1000 rows, because the fetch lets events through only once every 1024 rows.
    EXPECT_GT(stoppedAt, 1000);
    EXPECT_LT(stoppedAt, 10000);
    EXPECT_EQ(W->Model()->rowCount(), stoppedAt) << "every fetched row is in the grid";
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(progressText.startsWith(QStringLiteral("Получено строк: "))) << progressText.toStdString();
    // The progress label is hidden again once the fetch ends.
    EXPECT_FALSE(label->isVisible());

    // The select stays open: the rest can still be fetched.
    EXPECT_TRUE(W->Model()->canFetchMore(QModelIndex()));
    // A second GotoEnd goes on from where the first one stopped. Keys 1..10000 in order show that
    // no row was lost or fetched twice.
    W->GotoEnd();
    EXPECT_EQ(W->Count(), 10000);
    QList<int> ids = Ids();
    for (int i = 0; i < ids.size(); ++i)
        if (ids[i] != i + 1) {
            ADD_FAILURE() << "row " << i << " holds " << ids[i];
            break;
        }
}

// ------------------------------------------------------- grid classes

namespace {
class TTestProdGrid : public TWinTbl {
public:
    using TWinTbl::TWinTbl;
};
}  // namespace

TEST(WinTblClasses, GridClassIsChosenByTheExactLinkName)
{
    QWidget host;
    // The factory is registered under a link name; lookup matches that name exactly, so a
    // different case gets a plain TWinTbl.
    RegisterWinTblClass(QStringLiteral("DealProd"),
                        [](QWidget* AOwner, QWidget* AParent) { return std::make_unique<TTestProdGrid>(AOwner, AParent); });
    auto prod = CreateWinTblByLinkName(QStringLiteral("DealProd"), &host, &host);
    auto other = CreateWinTblByLinkName(QStringLiteral("dealprod"), &host, &host);
    // Registering an empty factory removes the entry, and the plain class is created again.
    RegisterWinTblClass(QStringLiteral("DealProd"), {});
    auto again = CreateWinTblByLinkName(QStringLiteral("DealProd"), &host, &host);
    EXPECT_EQ(typeid(*prod), typeid(TTestProdGrid));
    EXPECT_EQ(typeid(*other), typeid(TWinTbl));
    EXPECT_EQ(typeid(*again), typeid(TWinTbl));
}

TEST_F(GridTest, InPlaceTextThatIsNoNumberIsTintedRefusedAndDropped)
{
    TDealGrid d(C);
    LoadObjList();
    OpenGrid(d.View);
    TFld* sum = ObjList->GetObjByTable(QStringLiteral("XDEAL"))->FldList->GetFldByFldName(QStringLiteral("XDEAL_SUM"));
    ASSERT_TRUE(W->EditableColumn(sum, true));
    Variant before;
    W->GetDataByIndexFld(0, sum, before);
    const QModelIndex cell = W->Model()->index(0, 2);
    Host->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == Host.get(); }));

    W->Grid()->setCurrentIndex(cell);
    W->Grid()->edit(cell);
    auto* editor = W->Grid()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->setText(QStringLiteral("12x"));
    // Text that is not a number tints the editor's background with kInvalidTextColor, and the
    // tooltip quotes the text.
    EXPECT_EQ(editor->palette().color(QPalette::Base), kInvalidTextColor);
    EXPECT_TRUE(editor->toolTip().contains(QStringLiteral("12x")));

    // Enter does not take the text: a message names the column, the editor stays.
    QString message;
    {
        TModalScript answers({AnswerBox(QMessageBox::Ok, &message)});
        // Enter with such text shows a message naming the column's caption; the editor stays open
        // with the text.
        SendKey(editor, Qt::Key_Return);
        ASSERT_TRUE(answers.Wait());
    }
    EXPECT_TRUE(message.contains(QStringLiteral("\"Сумма\""))) << message.toStdString();
    ASSERT_TRUE(W->Grid()->findChild<QLineEdit*>() == editor && editor->isVisible());

    // Grouped digits are a number.
    editor->setText(QStringLiteral("1 000") + DecimalSeparator() + QStringLiteral("5"));
    EXPECT_NE(editor->palette().color(QPalette::Base), kInvalidTextColor);
    editor->setText(QStringLiteral("abc"));
    // Leaving the editor drops the text: the row keeps its value, and no
    // message comes.
    W->Grid()->setFocus();
    Settle();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    Variant after;
    W->GetDataByIndexFld(0, sum, after);
    EXPECT_EQ(after, before);

    // In the fetched row too, grouped digits read as the number.
    const int sumResultCol = 3;  // the key is result column 0 and not shown
    // A non-breaking space as the group separator also reads as a number: "1 000" plus ",5" gives
    // 1000.5.
    W->SetCellText(0, sumResultCol, QStringLiteral("1\u00A0000") + DecimalSeparator() + QStringLiteral("5"));
    W->GetDataByIndexFld(0, sum, after);
    EXPECT_EQ(after, Variant(1000.5));
}

TEST_F(GridTest, StoredDateWidthShowsAWholeDateInTheFontInUse)
{
    TDealGrid d(C);
    // Every deal gets a date with two-digit day and month, the longest a date can be.
    S.Exec(QStringLiteral("update XDEAL set XDEAL_DATE = '2025-12-31'"));
    LoadObjList();
    OpenGrid(d.View);
    const int dateCol = 3;
    const QModelIndex cell = W->Model()->index(0, dateCol);
    ASSERT_EQ(cell.data().toString(), "31.12.2025");
    QStyleOptionViewItem option;
    option.initFrom(W->Grid());
    option.font = W->Grid()->font();
    // What the cell needs to show its text whole, by the grid's own delegate.
    const int needed = W->Grid()->itemDelegate()->sizeHint(option, cell).width();
    // The date column is at least as wide as the delegate needs for the whole text, in the grid's
    // own font.
    EXPECT_GE(W->Grid()->columnWidth(dateCol), needed);
    // Every header shows its caption whole.
    for (int c = 0; c < W->Model()->columnCount(); ++c)
        EXPECT_GE(W->Grid()->columnWidth(c), W->Grid()->horizontalHeader()->sectionSizeHint(c)) << c;
}
