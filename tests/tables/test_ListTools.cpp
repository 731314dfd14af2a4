// Finding, ordering and totals in the grid window, all done by the server
// with the rows still fetched lazily; money shown as money; the layout the
// user left, restored.
#include "GridTest.h"
#include "SqlTrace.h"
#include "app/func.h"
#include "records/Atr.h"
#include "tables/WinTblModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>
#include <QTest>
#include <QTimer>

namespace {

// The separators of the Russian locale, for one test.
struct TRussianNumbers {
    // Members are initialised before the body runs, so these hold the separators in force before
    // the switch, and the destructor puts them back.
    QChar Decimal = DecimalSeparator();
    QChar Group = ThousandSeparator();
    TRussianNumbers()
    {
        // The Russian locale's decimal comma and group separator become the application's.
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        SetDecimalSeparator(ru.decimalPoint().at(0));
        SetThousandSeparator(ru.groupSeparator().at(0));
    }
    ~TRussianNumbers()
    {
        SetDecimalSeparator(Decimal);
        SetThousandSeparator(Group);
    }
};

// A text with the Russian group separator (a no-break space) for each blank.
QString Ru(QString AText)
{
    // For example "1 699,50" turns into "1", the group separator, "699,50": the form the grid
    // writes money in under the Russian separators.
    return AText.replace(u' ', QLocale(QLocale::Russian, QLocale::Russia).groupSeparator());
}

class ListToolsTest : public GridTest {
protected:
    // Saved grid layouts live under "Grids"; clearing it before and after keeps one test's widths,
    // column order and sorting from reaching another.
    ListToolsTest() { QSettings().remove(QStringLiteral("Grids")); }
    ~ListToolsTest() override { QSettings().remove(QStringLiteral("Grids")); }

    // A grid over the view with AParentId as its parent's id (0: an object view).
    TWinTbl* OpenWith(int AViewId, int AParentId)
    {
        // A 700 by 400 host holds the window, which fills it.
        Host = std::make_unique<QWidget>();
        Host->resize(700, 400);
        W = std::make_unique<TWinTbl>(Host.get(), Host.get());
        W->InitById(AViewId);
        W->SetAlign(alClient);
        // The parent id is set before the statement is built and opened; 0 leaves an object view
        // without one.
        if (AParentId) W->SetParentId(AParentId);
        W->CreateSQL();
        W->Open();
        Host->show();
        // Lets the first rows arrive and the grid paint before the caller looks at it.
        Settle();
        return W.get();
    }
    // What the user types settles into a search the grid has run.
    void Typed(const QString& AText)
    {
        // setText goes through the field as typing does. The wait ends only once the grid's
        // running search is the trimmed text, so "  " settles to an empty search.
        W->SearchEdit()->setText(AText);
        ASSERT_TRUE(WaitUntil([&] { return W->TblSql->Search() == AText.trimmed() && !W->Searching(); }))
            << AText.toStdString();
        Settle();
    }
    // The list's totals, once counted.
    const TWinTbl::TTotals& CountedTotals()
    {
        // Either end state ends the wait; the caller checks which one it got.
        EXPECT_TRUE(WaitUntil([&] {
            return W->Totals().State == TWinTbl::TTotals::tsReady || W->Totals().State == TWinTbl::TTotals::tsFailed;
        }));
        return W->Totals();
    }
    void ClickHeader(int ASection)
    {
        QHeaderView* header = W->Grid()->horizontalHeader();
        // Clicks 5 pixels inside the section's left edge, half way down, so the click lands on
        // that section even when it is narrow.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(ASection) + 5, header->height() / 2));
        Settle();
    }
    int HeaderSection(const QString& ACapt) const
    {
        // The model column with that caption, or -1 when there is none.
        for (int c = 0; c < W->Model()->columnCount(); ++c)
            if (W->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == ACapt) return c;
        return -1;
    }
};

}  // namespace

// ------------------------------------------------------------------ search

TEST_F(ListToolsTest, SearchFindsTextNumbersAndDatesAsShownWithinTheParentLink)
{
    // Money and dates are then shown, and searched for, in Russian form.
    TRussianNumbers ru;
    TDealGrid d(C);
    // Deal 5 goes to client 1, which then has deals 1, 4 and 5; it brings a grouped sum and a date
    // to search for.
    S.Exec(QStringLiteral("insert into XDEAL values (5, 'D-5', 1, 3, 1699.5, '2025-01-15', 0)"));
    // Deals of a client: number, agent's name (a path column), sum, date.
    const int view = C.AddTbl(QStringLiteral("Сделки клиента"), 0, d.T.DepClientDeal, true);
    C.AddTblTree(view, d.T.DealId, 1, 12);
    C.AddTblTree(view, d.T.DealNum, 2, 3);
    C.AddTblTree(view, d.T.DealAgent, 4, 7);
    C.AddTblTree(view, d.T.ClientName, 5, 6);
    C.AddTblTree(view, d.T.DealSum, 8, 9);
    C.AddTblTree(view, d.T.DealDate, 10, 11);
    CommitRetaining();
    LoadObjList();
    OpenWith(view, 1);  // Альфа: deals 1, 4 and 5
    // The statement before any search, compared once the search has been cleared.
    const QString plain = W->TblSql->SelectLines().join(u'\n');
    ASSERT_EQ(Ids(), (QList<int>{1, 4, 5}));

    struct TCase {
        QString Text;
        QList<int> Expected;
    };
    const TCase cases[] = {
        {QStringLiteral("бЕТА"), {1}},            // the agent's name, in any case
        {QStringLiteral("d-4"), {4}},             // the number
        {Ru(QStringLiteral("1 699,5")), {5}},     // money as the grid shows it
        {QStringLiteral("1699,50"), {5}},
        {QStringLiteral("15.01.2025"), {5}},      // a date as shown
        {QStringLiteral("альфа"), {4}},           // deal 2 has that agent too, but another client
        {QStringLiteral("D-2"), {}},              // only in another client's deal
        {QStringLiteral("  "), {1, 4, 5}},        // blanks search nothing
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        Typed(c.Text);
        EXPECT_EQ(Ids(), c.Expected);
        // The first row found becomes current; with nothing found, no row is.
        EXPECT_EQ(W->FocusedIndex(), c.Expected.isEmpty() ? -1 : 0);
    }
    // After the blank case the grid runs its original statement again.
    EXPECT_EQ(W->TblSql->SelectLines().join(u'\n'), plain) << "no search: the view's own statement";

    // Ctrl+F puts the cursor in the field; Esc clears it and gives the grid the keyboard back.
    Typed(QStringLiteral("d-1"));
    ASSERT_EQ(Ids(), (QList<int>{1}));
    // The window must be active for focus and key presses to reach the grid.
    Host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Host.get()));
    W->Grid()->setFocus();
    Settle();
    // Ctrl+F is sent to the grid, not to the field.
    PressKey(W->Grid(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return W->SearchEdit()->hasFocus(); }));
    PressKey(W->SearchEdit(), Qt::Key_Escape);
    // The whole list comes back from the worker.
    ASSERT_TRUE(WaitUntil([&] { return !W->Searching(); }));
    Settle();
    EXPECT_TRUE(W->SearchEdit()->text().isEmpty());
    EXPECT_TRUE(W->Grid()->hasFocus());
    EXPECT_EQ(Ids(), (QList<int>{1, 4, 5}));
}

TEST_F(ListToolsTest, OnlyTheLastTextTypedIsSearchedAndAnEmptyResultSaysSo)
{
    TDealGrid d(C);
    CommitRetaining();
    LoadObjList();
    OpenGrid(d.View);
    // Records the statements sent from here on.
    TSqlTrace trace;
    // Three keys typed at once: one search, for the whole text.
    TypeText(W->SearchEdit(), QStringLiteral("D-3"));
    ASSERT_TRUE(WaitUntil([&] { return W->TblSql->Search() == QStringLiteral("D-3") && !W->Searching(); }));
    Settle();
    // Only one statement carried the SEARCH_TEXT parameter.
    EXPECT_EQ(trace.Count(QStringLiteral("SEARCH_TEXT")), 1) << trace.Statements.join(u'\n').toStdString();
    EXPECT_EQ(Ids(), (QList<int>{3}));

    Typed(QStringLiteral("нет такого"));
    EXPECT_EQ(W->Model()->rowCount(), 0);
    // The placeholder the grid shows when a search found nothing.
    EXPECT_EQ(W->EmptyText(), QStringLiteral("Ничего не найдено"));
    // Painted into the empty grid.
    const QImage shot = W->Grid()->viewport()->grab().toImage();
    bool marked = false;
    const QRgb base = shot.pixel(shot.width() - 2, shot.height() - 2);
    for (int y = 0; y < 40 && !marked; ++y)
        for (int x = 0; x < shot.width() && !marked; ++x) marked = shot.pixel(x, y) != base;
    EXPECT_TRUE(marked) << "the empty grid says that nothing was found";
}

// ------------------------------------------------- a search on the worker

namespace {

// Key presses posted to a widget, delivered by the event loop as typed keys are.
void PostKeys(QWidget* AWidget, const std::vector<std::pair<int, QString>>& AKeys, Qt::KeyboardModifiers AMods = {})
{
    // Posted events wait in the queue and reach the widget only while the event loop runs, which
    // is what shows that keys get through during a search. Qt takes ownership of each posted
    // event.
    for (const auto& [key, text] : AKeys) {
        QCoreApplication::postEvent(AWidget, new QKeyEvent(QEvent::KeyPress, key, AMods, text));
        QCoreApplication::postEvent(AWidget, new QKeyEvent(QEvent::KeyRelease, key, AMods, text));
    }
}

}  // namespace

TEST_F(ListToolsTest, WhileASearchRunsTheWindowTakesKeysAndANewerTextReplacesIt)
{
    TDealGrid d(C);
    // 300 000 deals, so a search that matches nothing takes long enough to type during it.
    AddManyDeals(S, 300000);
    CommitRetaining();
    LoadObjList();
    OpenGrid(d.View);
    // A short delay, so the newer text is searched soon after it is typed.
    W->SearchDelayMs = 20;
    // Every list the grid shows, by its number of rows.
    QList<int> shown;
    // Each model reset records the row count of the list then shown; with the grid as context, the
    // connection goes when the grid does.
    QObject::connect(W->Model(), &QAbstractItemModel::modelReset, W->Grid(), [&] { shown << W->Count(); });
    int ticks = 0;
    QTimer tick;
    // A 1 ms timer whose ticks advance only while the event loop is free.
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(1);

    W->SearchEdit()->setFocus();
    W->SearchEdit()->setText(QStringLiteral("нет такого"));
    // Called directly, so the search starts at once, without the typing delay.
    W->Search(QStringLiteral("нет такого"));  // matches nothing: the server reads every row
    ASSERT_TRUE(W->Searching()) << "the call returns while the server reads";
    EXPECT_EQ(W->EmptyText(), QStringLiteral("Идёт поиск…"));
    EXPECT_EQ(W->Totals().State, TWinTbl::TTotals::tsCounting) << "the old list's totals are not shown for the new one";
    EXPECT_FALSE(W->WinToolBar->GetByBtnType(btEdit)->Enabled()) << "the rows shown are the old list's";
    // The event loop runs meanwhile: the timer fires, typed keys reach the field.
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 5; }));
    // Ctrl+A selects the old text, so the keys that follow replace it.
    PostKeys(W->SearchEdit(), {{Qt::Key_A, QStringLiteral("a")}}, Qt::ControlModifier);
    PostKeys(W->SearchEdit(), {{Qt::Key_D, QStringLiteral("D")}, {Qt::Key_Minus, QStringLiteral("-")}, {Qt::Key_3, QStringLiteral("3")}});
    ASSERT_TRUE(WaitUntil([&] { return W->SearchEdit()->text() == QStringLiteral("D-3"); }));
    // Typing has not yet stopped the first search.
    ASSERT_TRUE(W->Searching());
    ASSERT_EQ(W->TblSql->Search(), QStringLiteral("нет такого")) << "the first search still runs";

    // Then the newer text's search takes over and finishes.
    ASSERT_TRUE(WaitUntil([&] { return W->TblSql->Search() == QStringLiteral("D-3") && !W->Searching(); }));
    Settle();
    EXPECT_EQ(Ids(), (QList<int>{3}));
    // One reset in all, with deal 3's single row.
    EXPECT_EQ(shown, (QList<int>{1})) << "the first text's (empty) result was never shown";
    // Editing comes back once the rows shown are the new list's.
    EXPECT_TRUE(W->WinToolBar->GetByBtnType(btEdit)->Enabled());
    EXPECT_EQ(W->FocusedIndex(), 0);
}

TEST_F(ListToolsTest, EscDuringASearchStopsItAndTheWholeListComesBack)
{
    TDealGrid d(C);
    AddManyDeals(S, 300000);
    CommitRetaining();
    LoadObjList();
    OpenGrid(d.View);
    // The first screen of the whole list, to be found again after the stop.
    const QList<int> first = Ids();
    ASSERT_FALSE(first.isEmpty());
    struct TCase {
        const char* Where;
        QWidget* Target;
    };
    // Esc pressed in the search field and, separately, with the grid focused.
    const TCase cases[] = {{"in the search field", W->SearchEdit()}, {"in the grid", W->Grid()}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Where);
        QList<int> shown;
        // The handle lets each case drop its own watcher, so the second case does not count its
        // resets twice.
        const QMetaObject::Connection watch = QObject::connect(W->Model(), &QAbstractItemModel::modelReset, W->Grid(),
                                                               [&] { shown << W->Count(); });
        W->SearchEdit()->setText(QStringLiteral("нет такого"));
        W->Search(QStringLiteral("нет такого"));
        ASSERT_TRUE(W->Searching());
        c.Target->setFocus();
        // Posted, so it arrives while the search is running, as a real key would.
        PostKeys(c.Target, {{Qt::Key_Escape, QString()}});
        ASSERT_TRUE(WaitUntil([&] { return W->TblSql->Search().isEmpty() && !W->Searching(); }));
        Settle();
        QObject::disconnect(watch);
        EXPECT_TRUE(W->SearchEdit()->text().isEmpty());
        // Only the first rows are compared, since more of the list may have been fetched by now.
        EXPECT_EQ(Ids().mid(0, first.size()), first);
        ASSERT_EQ(shown.size(), 1) << "one list shown: the whole one, not the stopped search's";
        // The list shown is not empty.
        EXPECT_GT(shown[0], 0);
    }
}

TEST_F(ListToolsTest, ASearchThatFailsOnTheServerIsReportedAndTheWindowStays)
{
    TDealGrid d(C);
    // 20 000 deals, so the first screen ends well before the last one.
    AddManyDeals(S, 20000);
    // A column the server computes: it fails for the last deal, whose sum is zero,
    // which only a search reads (the list's first screen is the first deals).
    S.Exec(QStringLiteral("alter table XDEAL add XDEAL_RATE computed by (cast(100 / XDEAL_SUM as varchar(20)))"));
    CommitRetaining();
    // Deal 50000 comes after all the others and has sum 0, so only a statement that reads that far
    // fails.
    S.Exec(QStringLiteral("insert into XDEAL (XDEAL_ID, XDEAL_NUM, XDEAL_SUM) values (50000, 'Z-0', 0)"));
    const int rate = C.AddFld(d.T.Deal, QStringLiteral("XDEAL_RATE"), QStringLiteral("string"), QStringLiteral("Доля"), 20);
    // A view over deals showing the number and the computed column.
    const int view = C.AddTbl(QStringLiteral("Доли"), d.T.Deal);
    C.AddTblTree(view, d.T.DealId, 1, 6);
    C.AddTblTree(view, d.T.DealNum, 2, 3);
    C.AddTblTree(view, rate, 4, 5);
    CommitRetaining();
    LoadObjList();
    // No parent id: an object view.
    OpenWith(view, 0);
    // The first screen opens without reaching deal 50000.
    ASSERT_GT(W->Count(), 0);

    QString message;
    // Closes the message box and keeps its text.
    TModalScript script({CloseBox(&message)});
    // Nothing matches, so the server reads every row, reaches deal 50000 and fails.
    W->Search(QStringLiteral("нет такого"));
    ASSERT_TRUE(script.Wait());
    EXPECT_TRUE(message.startsWith(QStringLiteral("Поиск не выполнен: "))) << message.toStdString();
    // The server's error text follows the prefix and mentions the zero.
    EXPECT_TRUE(message.contains(QStringLiteral("zero"), Qt::CaseInsensitive)) << message.toStdString();
    EXPECT_FALSE(W->Searching());
    // The failed search leaves an empty list, not the previous one.
    EXPECT_EQ(W->Count(), 0);
    // The window stays usable: another text is searched.
    Typed(QStringLiteral("N-7"));
    // value(0) gives 0 on an empty list instead of failing, so an empty result shows up as a plain
    // mismatch.
    EXPECT_EQ(Ids().value(0), 7);
}

// ------------------------------------------------------------------- order

TEST_F(ListToolsTest, HeaderClicksOrderByAPathColumnReverseItAndGiveBackTheViewsOrder)
{
    TDealGrid d(C);
    CommitRetaining();
    LoadObjList();
    OpenGrid(d.View);
    // The view's own statement, expected back after the third click.
    const QString plain = W->TblSql->SelectLines().join(u'\n');
    // Deal 2 is made current to check that it stays current through each reordering.
    W->Grid()->setCurrentIndex(W->Model()->index(RowOfId(2), 0));
    const int client = HeaderSection(QStringLiteral("Клиент>Наименование"));
    ASSERT_GE(client, 0);

    struct TStep {
        const char* Title;
        QList<int> Ids;
        int Indicator;  // header section with the arrow; -1: none
        Qt::SortOrder Order;
        QString OrderLine;  // empty: no order clause
    };
    // Clients: 1 Альфа (deals 1, 4), 2 Бета (deal 2), 3 Гамма (deal 3); then by the key.
    const TStep steps[] = {
        {"ascending", {1, 4, 2, 3}, client, Qt::AscendingOrder, QStringLiteral("  T1.XCLIENT_NAME, T0.XDEAL_ID")},
        {"descending", {3, 2, 4, 1}, client, Qt::DescendingOrder,
         QStringLiteral("  T1.XCLIENT_NAME desc, T0.XDEAL_ID desc")},
        {"the view's order", {1, 2, 3, 4}, -1, Qt::AscendingOrder, {}},
    };
    // Each step is one more click on the same header: ascending, descending, then back to the
    // view's own order. Deals 1 and 4 share Альфа and are kept apart by the key, which turns with
    // the direction.
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Title);
        ClickHeader(client);
        EXPECT_EQ(Ids(), step.Ids);
        EXPECT_EQ(W->FocusedRecId(), Variant(2)) << "the current record stays current";
        QHeaderView* header = W->Grid()->horizontalHeader();
        EXPECT_EQ(header->isSortIndicatorShown(), step.Indicator >= 0);
        if (step.Indicator >= 0) {
            EXPECT_EQ(header->sortIndicatorSection(), step.Indicator);
            EXPECT_EQ(header->sortIndicatorOrder(), step.Order);
        }
        const QStringList select = W->TblSql->SelectLines();
        if (step.OrderLine.isEmpty()) {
            EXPECT_EQ(select.join(u'\n'), plain);
        } else {
            ASSERT_GE(select.size(), 2);
            // The order clause puts "order by" on a line of its own, then one line of columns.
            EXPECT_EQ(select[select.size() - 2], QStringLiteral("order by"));
            EXPECT_EQ(select.last(), step.OrderLine);
        }
    }
}

TEST_F(ListToolsTest, WhileTheServerSortsTheMouseShowsTheWait)
{
    TDealGrid d(C);
    CommitRetaining();
    LoadObjList();
    OpenGrid(d.View);
    // The cursor as the ordered select is sent.
    QList<int> shapes;
    // OnExecute is a static hook that sees every statement; the old one is kept and put back by
    // the scope guard when the test leaves, also after a failed assertion.
    const auto previous = TIBSQL::OnExecute;
    // Only statements with "order by" are recorded, each with the override cursor's shape at the
    // moment it is sent, or -1 when none is set.
    TIBSQL::OnExecute = [&](const QString& AText) {
        if (AText.contains(QStringLiteral("order by")))
            shapes << (QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1);
    };
    const auto restore = qScopeGuard([&] { TIBSQL::OnExecute = previous; });
    ClickHeader(HeaderSection(QStringLiteral("Сумма")));
    // One ordered statement, sent under the busy cursor.
    EXPECT_EQ(shapes, (QList<int>{int(Qt::BusyCursor)}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "and the pointer comes back";
}

// ------------------------------------------------------------------ totals

TEST_F(ListToolsTest, TotalsOverTheFilterTheSearchASelectionAndAfterAnInsert)
{
    TRussianNumbers ru;
    TDealGrid d(C);
    // Open deals only (closed flag not set): 1, 3 and 4.
    const int filter = C.AddFltr(QStringLiteral("Открытые"), QStringLiteral("Open"), true, 0, d.View);
    C.AddFltrNode(filter, 1, 2, QStringLiteral("Equal"), d.T.DealDone, {}, true);
    CommitRetaining();
    LoadObjList();
    OpenGrid(d.View);
    // Deal 2 is closed and filtered out.
    ASSERT_EQ(Ids(), (QList<int>{1, 3, 4}));
    // The line is shown because the view has a money column.
    ASSERT_TRUE(W->TotalsLabel()->isVisible());

    const TWinTbl::TTotals& all = CountedTotals();
    ASSERT_EQ(all.State, TWinTbl::TTotals::tsReady) << all.Error.toStdString();
    EXPECT_FALSE(all.Selection);
    EXPECT_EQ(all.Rows, 3);
    ASSERT_EQ(all.Sums.size(), 1u);
    // Deals 1 and 4 hold the 107,50; deal 3's null sum adds nothing.
    EXPECT_EQ(W->TotalsText(), QStringLiteral("Итого по списку: строк 3; Сумма: 107,50"));
    EXPECT_EQ(W->TotalsLabel()->text(), W->TotalsText());

    // Only deal 3 belongs to Гамма.
    Typed(QStringLiteral("гамма"));
    EXPECT_EQ(CountedTotals().Rows, 1);
    EXPECT_EQ(W->TotalsText(), QStringLiteral("Итого по списку: строк 1; Сумма: 0,00")) << "deal 3 has no sum";
    // Clears the search and waits for the full list's totals again before the clicks.
    Typed(QString());
    CountedTotals();

    // Two rows selected with Ctrl: their totals, said to be the selection's.
    QTableView* grid = W->Grid();
    // Clicks the centre of a row's first cell with the given modifiers.
    const auto click = [&](int ARow, Qt::KeyboardModifiers AMods) {
        const QRect cell = grid->visualRect(W->Model()->index(ARow, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, AMods, cell.center());
    };
    click(RowOfId(1), Qt::NoModifier);
    // Ctrl adds deal 4 to deal 1, making a two-row selection.
    click(RowOfId(4), Qt::ControlModifier);
    EXPECT_EQ(W->Totals().Selection, true);
    // The same 107,50 as the whole list, since deal 3, the row left out, has no sum.
    EXPECT_EQ(W->TotalsText(), QStringLiteral("Итого по выделенным строкам: строк 2; Сумма: 107,50"));
    // A plain click leaves one row selected, and the totals go back to the whole list's.
    click(RowOfId(3), Qt::NoModifier);
    EXPECT_EQ(W->TotalsText(), QStringLiteral("Итого по списку: строк 3; Сумма: 107,50"));

    // A new deal posted through a card's record set: counted anew.
    TAtr atr;
    atr.Obj = ObjList->GetObjByTable(QStringLiteral("XDEAL"));
    atr.SetDefaultValues(nullptr, Variant::Null());
    atr.GetByFldName(QStringLiteral("XDEAL_NUM"))->SetValue(QStringLiteral("NEW"));
    atr.GetByFldName(QStringLiteral("XDEAL_SUM"))->SetValue(Variant(1592.0));
    atr.GetByFldName(QStringLiteral("XDEAL_DONE"))->SetValue(0);
    atr.Post();
    // The hook is set after Post and before Commit, so the window hears of the new deal only once
    // it is committed.
    atr.OnAfterCommit = [&](TAtr* ASender) { W->DoPost(ASender); };
    atr.Commit();
    // The commit starts a new count at once.
    EXPECT_EQ(W->Totals().State, TWinTbl::TTotals::tsCounting);
    EXPECT_EQ(CountedTotals().Rows, 4);
    // 107.50 + 1592 = 1699.50, which the Russian separators write as "1 699,50".
    EXPECT_EQ(W->TotalsText(), QStringLiteral("Итого по списку: строк 4; Сумма: ") + Ru(QStringLiteral("1 699,50")));
}

TEST_F(ListToolsTest, TotalsJoinOnlyWhatTheirSumsAndConditionsRead)
{
    TDealGrid d(C);
    CommitRetaining();
    LoadObjList();
    OpenGrid(d.View);
    // The list itself joins the client table for its name column.
    ASSERT_TRUE(W->TblSql->SelectLines().join(u'\n').contains(QStringLiteral("join XCLIENT")));
    struct TCase {
        QString Search;
        bool Joined;  // the client's table is read
        int Rows;
    };
    const TCase cases[] = {
        {QString(), false, 4},                 // the client's name is only shown
        {QStringLiteral("альфа"), true, 2},    // the search reads it
        {QStringLiteral("D-2"), true, 1},
    };
    // Each case searches, then reads the statement built to count the totals' columns.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Search.toStdString());
        Typed(c.Search);
        const QString count = W->TblSql->AggregateLines(W->Totals().Cols).join(u'\n');
        // The join appears only when the search reads the name column.
        EXPECT_EQ(count.contains(QStringLiteral("join XCLIENT")), c.Joined) << count.toStdString();
        EXPECT_EQ(CountedTotals().Rows, c.Rows);
    }
}

TEST_F(ListToolsTest, ListsWithoutDecimalColumnsHaveNoTotalsLine)
{
    TDealGrid d(C);
    // A view of id, number and date only, without a money column.
    const int view = C.AddTbl(QStringLiteral("Номера"), d.T.Deal, 0, false);
    C.AddTblTree(view, d.T.DealId, 1, 6);
    C.AddTblTree(view, d.T.DealNum, 2, 3);
    C.AddTblTree(view, d.T.DealDate, 4, 5);
    CommitRetaining();
    LoadObjList();
    OpenGrid(view);
    EXPECT_EQ(W->Totals().State, TWinTbl::TTotals::tsNone);
    // No count is started, and the line stays hidden.
    EXPECT_FALSE(W->TotalsLabel()->isVisible());
}

// ------------------------------------------------------------ money as money

TEST_F(ListToolsTest, MoneyCellsShowEveryDecimalGroupedAndRightAligned)
{
    TRussianNumbers ru;
    struct TCase {
        Variant Value;
        TFldType Type;
        QString Text;
    };
    // ftNum182, 183 and 184 give 2, 3 and 4 decimals, as their texts show: 1699.5 becomes "1
    // 699,50", and -746184.456 rounds to "-746 184,46". The integer type gets no grouping, and
    // null gives an empty text.
    const TCase cases[] = {
        {Variant(1699.5), ftNum182, Ru(QStringLiteral("1 699,50"))},
        {Variant(Currency::FromString(QStringLiteral("1699,5"))), ftNum183, Ru(QStringLiteral("1 699,500"))},
        {Variant(8750), ftNum184, Ru(QStringLiteral("8 750,0000"))},
        {Variant(-746184.456), ftNum182, Ru(QStringLiteral("-746 184,46"))},
        {Variant(1699), ftInt, QStringLiteral("1699")},
        {Variant::Null(), ftNum182, QString()},
    };
    for (const TCase& c : cases) EXPECT_EQ(TWinTbl::ValueText(c.Value, c.Type), c.Text) << c.Text.toStdString();

    TDealGrid d(C);
    S.Exec(QStringLiteral("insert into XDEAL values (5, 'D-5', 1, 3, 1699.5, '2025-01-15', 0)"));
    CommitRetaining();
    LoadObjList();
    OpenGrid(d.View);
    const int sum = HeaderSection(QStringLiteral("Сумма"));
    // Deal 5's cell in the sum column.
    const QModelIndex cell = W->Model()->index(RowOfId(5), sum);
    EXPECT_EQ(cell.data().toString(), Ru(QStringLiteral("1 699,50")));
    // Deal 2's 20 is below a thousand, so no group separator appears.
    EXPECT_EQ(W->Model()->index(RowOfId(2), sum).data().toString(), QStringLiteral("20,00"));
    // Money is right aligned.
    EXPECT_EQ(cell.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // Other columns give no alignment, leaving the view's default.
    EXPECT_FALSE(W->Model()->index(0, HeaderSection(QStringLiteral("Номер"))).data(Qt::TextAlignmentRole).isValid());
    // The editor keeps the shortest form.
    EXPECT_EQ(cell.data(Qt::EditRole).toString(), QStringLiteral("1699,5"));
}

// ------------------------------------------------------------------ layout

TEST_F(ListToolsTest, LayoutIsRestoredOnReopeningAndDefaultViewPutsTheViewsOwnBack)
{
    TDealGrid d(C);
    CommitRetaining();
    LoadObjList();
    OpenGrid(d.View);
    const int sum = HeaderSection(QStringLiteral("Сумма"));
    const int client = HeaderSection(QStringLiteral("Клиент>Наименование"));
    // The width before any change, compared again after the reset.
    const int defaultWidth = W->Grid()->columnWidth(sum);
    QHeaderView* header = W->Grid()->horizontalHeader();
    // Wider by 77, moved to the front, then sorted by client: three settings that must be kept.
    header->resizeSection(sum, defaultWidth + 77);
    header->moveSection(header->visualIndex(sum), 0);
    ClickHeader(client);
    ASSERT_EQ(Ids(), (QList<int>{1, 4, 2, 3}));

    // Closed and opened again, as a document is.
    W.reset();
    OpenGrid(d.View);
    header = W->Grid()->horizontalHeader();
    EXPECT_EQ(W->Grid()->columnWidth(sum), defaultWidth + 77);
    EXPECT_EQ(header->visualIndex(sum), 0);
    // Ordered by client again: Альфа's deals 1 and 4 come first.
    EXPECT_EQ(Ids(), (QList<int>{1, 4, 2, 3}));
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), client);

    // "Вид по умолчанию" puts the view's own layout back, also for the next opening.
    TWinToolBtn* reset = W->WinToolBar->GetByBtnType(btDefaultView);
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->Caption(), QStringLiteral("Вид по умолчанию"));
    reset->Click();
    Settle();
    EXPECT_EQ(W->Grid()->columnWidth(sum), defaultWidth);
    // Each section's visual index equals its logical one again.
    EXPECT_EQ(header->visualIndex(sum), sum);
    EXPECT_EQ(Ids(), (QList<int>{1, 2, 3, 4}));
    EXPECT_FALSE(header->isSortIndicatorShown());
    // Reopened once more: the saved layout is now the view's own.
    W.reset();
    OpenGrid(d.View);
    EXPECT_EQ(W->Grid()->columnWidth(sum), defaultWidth);
    EXPECT_EQ(Ids(), (QList<int>{1, 2, 3, 4}));
}

// ---------------------------------------------------- the list as it stands

TEST_F(ListToolsTest, ListStateHasTheRunningSelectItsValuesTheShownColumnsAndTheTotals)
{
    TDealGrid d(C);
    CommitRetaining();
    LoadObjList();
    OpenGrid(d.View);
    // A search, an order by sum and the date column moved first: the state must reflect all three.
    Typed(QStringLiteral("альфа"));
    ClickHeader(HeaderSection(QStringLiteral("Сумма")));
    QHeaderView* header = W->Grid()->horizontalHeader();
    header->moveSection(header->visualIndex(HeaderSection(QStringLiteral("Дата"))), 0);
    CountedTotals();

    const TWinTbl::TListState state = W->ListState();
    EXPECT_EQ(state.Select, W->TblSql->SelectLines());
    // The one parameter is the search text.
    ASSERT_EQ(state.Params.size(), 1u);
    EXPECT_EQ(state.Params[0].first, QStringLiteral("SEARCH_TEXT"));
    EXPECT_EQ(state.Params[0].second, Variant(QStringLiteral("альфа")));
    QStringList capts;
    for (const auto& c : state.Columns) capts << c.Capt;
    // Columns in the order the header shows them, date first.
    EXPECT_EQ(capts, (QStringList{"Дата", "Номер", "Клиент>Наименование", "Сумма", "Закрыта"}));
    EXPECT_EQ(state.Columns[0].FldType, ftDate);
    // The totals are those of the searched list.
    EXPECT_EQ(state.Totals.Rows, 2);

    // The statement runs as it stands, with those values, in the grid's order.
    auto q = NewIBSQL();
    q->SQL = state.Select;
    for (const auto& [name, value] : state.Params) q->ParamByName(name).SetAsVariant(value);
    q->ExecQuery();
    QList<int> ids;
    for (; !q->Eof(); q->Next()) ids << q->Fields(0).AsInteger();
    q->Close();
    EXPECT_EQ(ids, Ids());
    // Альфа's deals by ascending sum: deal 4 before deal 1.
    EXPECT_EQ(ids, (QList<int>{4, 1}));
}
