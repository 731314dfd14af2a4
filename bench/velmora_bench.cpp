// velmora-bench: measures what a user waits for (the login's catalogue load,
// the grid window, cards, the payment card, the export and printing of a
// list), each beside the engine's own
// floor for the same rows, taken through the same client library in the same
// run. Every figure is printed as a "name: value" line.
//
//   velmora-bench grid DBPATH [TABLE]
//   velmora-bench login DBPATH [DBPATH ...]
//   velmora-bench card DBPATH
//   velmora-bench pay DBPATH
//   velmora-bench config DBPATH
//   velmora-bench live DBPATH
//   velmora-bench export DBPATH [TABLE]
//
// login, card, pay, config, live and export are described at their own sections below.
//
// grid:
// TABLE is the object's table (BIGLIST, the large list of
// `velmora-initdb --large N`, by default). Prints one "name: value" line per
// figure:
//   first_rows_ms       opening the object's document until its first rows
//                       are painted (view chosen and compiled, select run,
//                       the visible rows fetched)
//   plain_first_row_ms  prepare, execute and first isc_dsql_fetch of the same select
//   first_rows_ratio    first_rows_ms / plain_first_row_ms
//   document_open_ms    of first_rows_ms: the document made (view and filters
//                       read, select built and opened, widgets created)
//   show_paint_ms       of first_rows_ms: shown until the rows are painted
//   reopen_first_rows_ms, reopen_document_open_ms  the same document opened
//                       once more in the grid's process (in a new MDI area):
//                       what is left without the costs a process pays once
//   plain_again_first_row_ms  the plain loop once more in its process
//   reopen_first_rows_ratio   reopen_first_rows_ms / plain_again_first_row_ms
//   statements_on_open  statements the opening runs
//   view_load_ms, filters_load_ms, sql_build_ms  the first steps of opening
//                       alone, cold in a process of their own
// Both first-row figures are taken cold, each in a process of its own that
// has only connected and loaded the catalogue (the fastest of three such
// processes); the fetch-all figures are taken in this process, the plain
// loop on either side of each of the grid's runs.
//   fetch_all_s         Ctrl+End on the open document: every remaining row
//                       fetched (the fastest of five runs)
//   plain_fetch_all_s   prepare, execute and isc_dsql_fetch to the end (the
//                       fastest of six runs, alternating with the grid's)
//   fetch_all_ratio     fetch_all_s / plain_fetch_all_s
//   bytes_per_row       growth of the resident memory during Ctrl+End per row fetched
//   rows                rows the grid holds at the end
// Finding, ordering and totals on the open document, in this process (the
// fastest of three runs each, each followed by its floor):
//   search_first_rows_ms  a search for "7777" typed into the document until its
//                       first screen of rows is fetched (the select run on
//                       the worker thread, the rows handed to the grid);
//                       painting is left out, as the floor paints nothing
//   plain_search_first_rows_ms  the same select (search values written in)
//                       prepared, executed and fetched for as many rows
//   search_paint_ms     after the first figure: those rows painted
//   order_*, order_unindexed_*  the same for ordering by the key (indexed)
//                       and by the first 2-decimal column, descending (no
//                       index: the server sorts the whole list first); the
//                       grid's side is the whole call (select run, first
//                       screen fetched, the grid told, the first row current)
//   order_unindexed_busy_cursor  1 when the pointer was the busy one as the
//                       ordered select was sent
//   totals_ms           totals asked for until they are shown (counted on
//                       the totals thread over its own connection)
//   plain_totals_ms     the aggregate select alone through the client library
//   totals_max_pause_ms the longest lateness of a 5 ms timer while totals
//                       are counted three times and the grid is scrolled a
//                       page every 50 ms
//   idle_max_pause_ms   the same loop and scrolling for as long with nothing
//                       counted: the pauses the machine itself makes
// From a process of its own (cold figures):
//   layout_reopen_first_rows_ms, no_layout_reopen_first_rows_ms  the document
//                       opened again with a remembered layout (a column
//                       widened, one moved) and without one (fastest of five)
//   layout_reopen_ratio their ratio

#include "app/DataTbl.h"
#include "app/MDILst.h"
#include "app/func.h"
#include "cards/WinCard.h"
#include "config/Conf.h"
#include "config/WinCardConf.h"
#include "config/WinTree.h"
#include "meta/Accounts.h"
#include "meta/Changes.h"
#include "meta/Ddl.h"
#include "DbChanges.h"
#include "records/AtrFld.h"
#include "cards/WinCtrl.h"
#include "cards/WinDetTbl.h"
#include "sales/WinDetBookPay.h"
#include "sales/WinTblPay.h"
#include "sales/WinTblProd.h"
#include "sales/WinTblShip.h"
#include "meta/Obj.h"
#include "tables/Sql.h"
#include "tables/Tbl.h"
#include "tables/WinTbl.h"
#include "tables/WinListPrint.h"
#include "tables/WinTblModel.h"

#include <ibase.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QHash>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMap>
#include <QSet>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <chrono>
#include <cstring>
#include <iostream>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <unistd.h>
#include <vector>
#include <QDialog>
#include <QDir>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTableView>

namespace {

void Print(FILE* AStream, const QString& AText)
{
    const QByteArray bytes = (AText + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), AStream);
    std::fflush(AStream);
}

void Figure(const char* AName, double AValue, int ADecimals)
{
    std::printf("%s: %.*f\n", AName, ADecimals, AValue);
    std::fflush(stdout);
}

long ResidentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * sysconf(_SC_PAGESIZE) : 0;
}

void Check(const ISC_STATUS* AStatus)
{
    if (AStatus[0] == 1 && AStatus[1] != 0) {
        char buf[512];
        const ISC_STATUS* p = AStatus;
        QString text;
        while (fb_interpret(buf, sizeof buf, &p) > 0) text += QString::fromUtf8(buf) + u'\n';
        throw Exception(text.trimmed());
    }
}

// The plain loop: the select prepared, executed and fetched with the client
// library alone, into buffers allocated once; nothing is converted or kept.
struct TPlainResult {
    double FirstRowMs = 0;  // prepare + execute + first fetch
    double AllS = 0;        // prepare + execute + every fetch
    long Rows = 0;
};

// A select prepared and executed with the client library alone, its rows
// fetched into buffers allocated once.
class TPlainCursor {
public:
    explicit TPlainCursor(const QString& ASelect)
        : FDb(static_cast<isc_db_handle*>(IBDatabase->Handle())),
          FTr(static_cast<isc_tr_handle*>(IBTransaction->Handle())),
          FDa(XSQLDA_LENGTH(64))
    {
        Out = reinterpret_cast<XSQLDA*>(FDa.data());
        Out->version = SQLDA_VERSION1;
        Out->sqln = 64;
        const QByteArray text = ASelect.toUtf8();
        isc_dsql_allocate_statement(FSt, FDb, &FStmt);
        Check(FSt);
        isc_dsql_prepare(FSt, FTr, &FStmt, 0, text.constData(), 3, Out);
        Check(FSt);
        if (Out->sqld > Out->sqln) throw Exception(QStringLiteral("Слишком много столбцов: %1").arg(Out->sqld));
        FData.resize(Out->sqld);
        FNulls.resize(Out->sqld);
        for (int i = 0; i < Out->sqld; ++i) {
            XSQLVAR& v = Out->sqlvar[i];
            FData[i].resize(v.sqllen + 2);
            v.sqldata = FData[i].data();
            v.sqlind = &FNulls[i];
        }
        isc_dsql_execute(FSt, FTr, &FStmt, 3, nullptr);
        Check(FSt);
    }
    ~TPlainCursor()
    {
        if (FStmt) isc_dsql_free_statement(FSt, &FStmt, DSQL_drop);
    }
    // The next row into Out; false at the end.
    bool Fetch()
    {
        const ISC_STATUS rc = isc_dsql_fetch(FSt, &FStmt, 3, Out);
        if (rc == 100) return false;
        Check(FSt);
        return true;
    }
    XSQLDA* Out = nullptr;

private:
    isc_db_handle* FDb;
    isc_tr_handle* FTr;
    ISC_STATUS_ARRAY FSt;
    isc_stmt_handle FStmt = 0;
    std::vector<char> FDa;
    std::vector<std::vector<char>> FData;
    std::vector<short> FNulls;
};

TPlainResult PlainLoop(const QString& ASelect, bool AAll, long ARows = 1)
{
    TPlainResult r;
    QElapsedTimer timer;
    timer.start();
    {
        TPlainCursor cursor(ASelect);
        while (cursor.Fetch()) {
            if (++r.Rows == ARows) r.FirstRowMs = timer.nsecsElapsed() / 1e6;
            if (!AAll && r.Rows >= ARows) break;
        }
        r.AllS = timer.nsecsElapsed() / 1e9;
    }
    if (r.Rows < ARows) r.FirstRowMs = timer.nsecsElapsed() / 1e6;
    return r;
}

// The steps of the select the grid runs for an object, in milliseconds.
struct TSelectSteps {
    double ViewMs = 0;     // the view (column tree) read
    double FiltersMs = 0;  // the base select built, the filters read
    double SqlMs = 0;      // the filters added, the select text made
};

// The select text the grid runs for the object's view, as the server gets it.
QString SelectOf(TObj* AObj, TSelectSteps* ASteps = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    TTbl tbl;
    tbl.RaiseLoad = true;
    tbl.LoadCurrent(AObj, nullptr, UserId);
    const double view = timer.nsecsElapsed() / 1e6;
    timer.start();
    TTblSql sql;
    sql.CreateBaseSQL(&tbl);
    sql.LoadFilters();
    const double filters = timer.nsecsElapsed() / 1e6;
    timer.start();
    sql.AddFilters();
    QStringList select, refresh, del;
    sql.SetSQL(select, refresh, del);
    const TParsedSql parsed = ParseSqlParams(select.join(QStringLiteral("\r\n")));
    if (ASteps) *ASteps = {view, filters, timer.nsecsElapsed() / 1e6};
    if (!parsed.Names.isEmpty())
        throw Exception(QStringLiteral("Запрос таблицы объекта \"%1\" требует значений фильтров").arg(AObj->Capt));
    return parsed.Text;
}

// Counts the paintings of a widget and the rows fetched at the last one.
class TPaintWatch : public QObject {
public:
    TPaintWatch(QWidget* AWidget, TWinTbl* AWinTbl) : FWinTbl(AWinTbl) { AWidget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::Paint) {
            ++Paints;
            RowsAtPaint = FWinTbl->Model()->rowCount();
        }
        return false;
    }
    int Paints = 0;
    int RowsAtPaint = 0;

private:
    TWinTbl* FWinTbl;
};

// A client.ini of its own naming the database: the client reads it at connecting.
class TClientIni {
public:
    explicit TClientIni(const QString& APath)
    {
        if (!QFileInfo::exists(APath)) throw Exception(QStringLiteral("Файл базы данных не найден: %1").arg(APath));
        if (!FIniDir.isValid()) throw Exception(QStringLiteral("Не удалось создать временную папку"));
        QFile ini(FIniDir.filePath(QStringLiteral("client.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Не удалось записать %1").arg(ini.fileName()));
        ini.write(QStringLiteral("[DataBase]\nDataBaseName=%1\n").arg(QFileInfo(APath).absoluteFilePath()).toUtf8());
        ini.close();
        ClientIniDir = FIniDir.path();
    }

private:
    QTemporaryDir FIniDir;
};

// Connects to the database and loads the catalogue.
class TSession {
public:
    explicit TSession(const QString& APath) : FIni(APath)
    {
        ConnectDatabase();
        LoadObjList();
    }
    ~TSession()
    {
        FreeObjList();
        DisconnectDatabase();
    }
    TObj* Obj(const QString& ATable) const
    {
        TObj* obj = ObjList->GetObjByTable(ATable);
        if (!obj) throw Exception(QStringLiteral("В каталоге нет объекта с таблицей %1").arg(ATable));
        return obj;
    }

private:
    TClientIni FIni;
};

// The MDI area of a main window, shown, with object documents.
struct TShell {
    QMdiArea Area;
    std::unique_ptr<TMDIList> List;
    TShell()
    {
        Area.resize(1000, 700);
        Area.show();
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        RegisterDataTbl();
        List = std::make_unique<TMDIList>(&Area);
    }
};

// Opens the object's document and waits until its visible rows are painted;
// answers the milliseconds that took.
double OpenDocument(TShell& AShell, TObj* AObj, TDataTbl*& ADoc, double* AOpenMs = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    ADoc = dynamic_cast<TDataTbl*>(AShell.List->Show(mtObj, AObj));
    if (AOpenMs) *AOpenMs = timer.nsecsElapsed() / 1e6;
    if (!ADoc) throw Exception(QStringLiteral("Документ объекта не открылся"));
    ADoc->GetForm()->showMaximized();
    TWinTbl* grid = ADoc->GetWinTbl();
    TPaintWatch watch(grid->Grid()->viewport(), grid);
    for (int round = 0; round < 100000; ++round) {
        QCoreApplication::processEvents();
        QTableView* view = grid->Grid();
        const int rowHeight = view->verticalHeader()->defaultSectionSize();
        const int fits = (view->viewport()->height() + rowHeight - 1) / rowHeight;
        if (watch.Paints > 0 && watch.RowsAtPaint >= fits) return timer.nsecsElapsed() / 1e6;
    }
    throw Exception(QStringLiteral("Сетка так и не показала строки"));
}

// One cold first-row figure, measured in this process (see RunFirst).
int RunFirst(const QString& AKind, const QString& APath, const QString& ATable)
{
    TSession session(APath);
    TObj* obj = session.Obj(ATable);
    if (AKind == QStringLiteral("plain")) {
        const QString select = SelectOf(obj);
        Figure("plain_first_row_ms", PlainLoop(select, false).FirstRowMs, 1);
        Figure("plain_again_first_row_ms", PlainLoop(select, false).FirstRowMs, 2);
        return 0;
    }
    if (AKind == QStringLiteral("split")) {
        TSelectSteps steps;
        SelectOf(obj, &steps);
        Figure("view_load_ms", steps.ViewMs, 2);
        Figure("filters_load_ms", steps.FiltersMs, 2);
        Figure("sql_build_ms", steps.SqlMs, 2);
        return 0;
    }
    TShell shell;
    TDataTbl* doc = nullptr;
    double openMs = 0;
    // The statements the opening runs, listed on stderr with VELMORA_BENCH_TRACE set.
    int statements = 0;
    const bool trace = qEnvironmentVariableIsSet("VELMORA_BENCH_TRACE");
    TIBSQL::OnExecute = [&statements, trace](const QString& AText) {
        ++statements;
        if (trace) Print(stderr, AText.simplified());
    };
    const double firstMs = OpenDocument(shell, obj, doc, &openMs);
    TIBSQL::OnExecute = nullptr;
    std::printf("statements_on_open: %d\n", statements);
    Figure("first_rows_ms", firstMs, 1);
    Figure("document_open_ms", openMs, 2);
    Figure("show_paint_ms", firstMs - openMs, 2);
    // The same document once more in this process: what is left without the
    // costs a process pays once (the first grid, toolbar and fonts Qt makes,
    // the engine's first look at the tables).
    TShell again;
    double againOpenMs = 0;
    Figure("reopen_first_rows_ms", OpenDocument(again, obj, doc, &againOpenMs), 2);
    Figure("reopen_document_open_ms", againOpenMs, 2);
    std::printf("rows_on_first_screen: %d\n", doc->GetWinTbl()->Count());

    // The same document opened with a remembered layout (a column widened,
    // one moved to the front) and without one, in turns, each first in
    // every other round; the fastest of five each.
    double withLayout = 0, withoutLayout = 0, withLayoutOpen = 0, withoutLayoutOpen = 0;
    for (int round = 0; round < 5; ++round) {
        const auto without = [&] {
            TShell shell;
            double openMs = 0;
            const double ms = OpenDocument(shell, obj, doc, &openMs);
            if (round == 0 || ms < withoutLayout) withoutLayoutOpen = openMs;
            withoutLayout = round == 0 ? ms : qMin(withoutLayout, ms);
        };
        if (round % 2) without();
        {
            TShell shell;
            OpenDocument(shell, obj, doc);
            QHeaderView* header = doc->GetWinTbl()->Grid()->horizontalHeader();
            header->resizeSection(1, header->sectionSize(1) + 40);
            header->moveSection(header->visualIndex(2), 0);
        }  // closed: the layout is kept
        {
            TShell shell;
            double openMs = 0;
            const double ms = OpenDocument(shell, obj, doc, &openMs);
            if (doc->GetWinTbl()->Grid()->horizontalHeader()->visualIndex(2) != 0)
                throw Exception(QStringLiteral("Расположение столбцов не восстановилось"));
            if (round == 0 || ms < withLayout) withLayoutOpen = openMs;
            withLayout = round == 0 ? ms : qMin(withLayout, ms);
            doc->GetWinTbl()->ResetLayout();
        }
        if (round % 2 == 0) without();
    }
    Figure("layout_reopen_first_rows_ms", withLayout, 2);
    Figure("no_layout_reopen_first_rows_ms", withoutLayout, 2);
    Figure("layout_reopen_document_open_ms", withLayoutOpen, 2);
    Figure("no_layout_reopen_document_open_ms", withoutLayoutOpen, 2);
    return 0;
}

// Runs this program for one cold figure and answers its output lines.
QStringList RunChild(const QStringList& AArgs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), AArgs);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw Exception(QStringLiteral("Замер %1 не удался").arg(AArgs.join(u' ')));
    return QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The value of the line "AName: value" among ALines.
double FigureValue(const QStringList& ALines, const QString& AName)
{
    for (const QString& line : ALines)
        if (line.startsWith(AName + u':')) return line.mid(AName.size() + 1).trimmed().toDouble();
    throw Exception(QStringLiteral("Замер не выдал %1").arg(AName));
}

// Waits until the grid's totals are counted; answers the milliseconds that
// took, and the longest time the event loop could not run meanwhile (a
// timer due every 5 ms records how late it comes). The grid is scrolled a
// page down every 50 ms meanwhile, as a user would.
double WaitTotals(TWinTbl* AGrid, double* AMaxPauseMs = nullptr, double AForMs = -1);

// The same event loop and scrolling for AMs with nothing counted.
void PauseFor(TWinTbl* AGrid, double AMs, double* AMaxPauseMs)
{
    WaitTotals(AGrid, AMaxPauseMs, AMs);
}

double WaitTotals(TWinTbl* AGrid, double* AMaxPauseMs, double AForMs)
{
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer tick;
    tick.start();
    double maxLate = 0;
    qint64 lastScroll = 0;
    QTimer lateness;
    lateness.setTimerType(Qt::PreciseTimer);
    QObject::connect(&lateness, &QTimer::timeout, [&] {
        const double late = tick.nsecsElapsed() / 1e6 - 5;
        maxLate = qMax(maxLate, late);
        tick.start();
        if (AMaxPauseMs && timer.elapsed() - lastScroll >= 50) {
            lastScroll = timer.elapsed();
            QScrollBar* bar = AGrid->Grid()->verticalScrollBar();
            bar->setValue(bar->value() + bar->pageStep());
        }
    });
    lateness.start(5);
    // Waiting sleeps until the next event (the timer's at the latest): a
    // loop that polled would take the processor the count needs.
    while (AForMs >= 0 ? timer.nsecsElapsed() / 1e6 < AForMs : AGrid->Totals().State == TWinTbl::TTotals::tsCounting) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (timer.elapsed() > 600000) throw Exception(QStringLiteral("Итоги так и не посчитаны"));
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (AGrid->Totals().State == TWinTbl::TTotals::tsFailed)
        throw Exception(QStringLiteral("Итоги не посчитаны: %1").arg(AGrid->Totals().Error));
    if (AMaxPauseMs) *AMaxPauseMs = qMax(0.0, maxLate);
    return ms;
}

// Waits until the grid has painted a screen of rows (or all there are);
// answers the rows it holds then.
int WaitScreen(TWinTbl* AGrid)
{
    QTableView* view = AGrid->Grid();
    TPaintWatch watch(view->viewport(), AGrid);
    view->viewport()->update();
    const int rowHeight = view->verticalHeader()->defaultSectionSize();
    const int fits = (view->viewport()->height() + rowHeight - 1) / rowHeight;
    for (int round = 0; round < 100000; ++round) {
        QCoreApplication::processEvents();
        if (watch.Paints > 0 && (watch.RowsAtPaint >= fits || !AGrid->Model()->canFetchMore(QModelIndex())))
            return AGrid->Count();
    }
    throw Exception(QStringLiteral("Сетка так и не показала строки"));
}

// The select of the grid as it stands, with its search values written into the text.
QString PlainSelect(TWinTbl* AGrid, const QString& ASearch)
{
    QString text = AGrid->TblSql->SelectLines().join(QStringLiteral("\r\n"));
    text.replace(QStringLiteral(":SEARCH_TEXT"), QStringLiteral("'%1'").arg(ASearch));
    text.replace(QStringLiteral(":SEARCH_NUM"), QStringLiteral("'%1'").arg(ASearch));
    return ParseSqlParams(text).Text;
}

// Finding, ordering and totals on the open document (see the figures at the top).
struct TListFigures {
    QList<QPair<QString, QPair<double, double>>> Pairs;  // name, value and floor
    QMap<QString, double> PaintMs;  // after the value: the rows painted
    double TotalsMs = 0, PlainTotalsMs = 0, MaxPauseMs = 0, IdlePauseMs = 0;
    int SearchRows = 0;
    bool BusyCursor = false;  // the pointer showed the wait of the unindexed order
    void Print() const
    {
        for (const auto& p : Pairs) {
            const QByteArray name = p.first.toUtf8();
            Figure((name + "_first_rows_ms").constData(), p.second.first, 2);
            Figure(("plain_" + name + "_first_rows_ms").constData(), p.second.second, 2);
            Figure((name + "_first_rows_ratio").constData(), p.second.first / p.second.second, 2);
            Figure((name + "_paint_ms").constData(), PaintMs.value(p.first), 2);
        }
        std::printf("search_rows_on_first_screen: %d\n", SearchRows);
        std::printf("order_unindexed_busy_cursor: %d\n", BusyCursor ? 1 : 0);
        Figure("totals_ms", TotalsMs, 1);
        Figure("plain_totals_ms", PlainTotalsMs, 1);
        Figure("totals_ratio", TotalsMs / PlainTotalsMs, 2);
        Figure("totals_max_pause_ms", MaxPauseMs, 1);
        Figure("idle_max_pause_ms", IdlePauseMs, 1);
    }
};

TListFigures RunListTools(TWinTbl* AGrid)
{
    TListFigures f;
    // One measure: the fastest of three runs, the plain loop run right after
    // each for as many rows as the grid showed.
    const auto measure = [&](const QString& AName, const std::function<void()>& AOn, const std::function<void()>& AOff,
                             const QString& ASearch) {
        double best = 0, plainBest = 0;
        for (int round = 0; round < 3; ++round) {
            // Measured with no current record: one far down the new order
            // would be looked for (up to MaxRowsToKeepCurrent rows).
            AGrid->Grid()->selectionModel()->clearSelection();
            AGrid->Grid()->selectionModel()->clearCurrentIndex();
            QElapsedTimer timer;
            timer.start();
            AOn();
            // A search runs on the worker until its first screen of rows has
            // come (the wait sleeps until its report arrives).
            while (AGrid->Searching()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const double ms = timer.nsecsElapsed() / 1e6;
            const int rows = AGrid->Count();
            WaitScreen(AGrid);
            const double paintMs = timer.nsecsElapsed() / 1e6 - ms;
            if (AName == QStringLiteral("search")) f.SearchRows = rows;
            const QString text = PlainSelect(AGrid, ASearch);
            WaitTotals(AGrid);
            const double plain = PlainLoop(text, false, qMax(1, rows)).FirstRowMs;
            if (round == 0 || ms < best) f.PaintMs[AName] = paintMs;
            best = round == 0 ? ms : qMin(best, ms);
            plainBest = round == 0 ? plain : qMin(plainBest, plain);
            AOff();
            while (AGrid->Searching()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            WaitTotals(AGrid);
        }
        f.Pairs.append({AName, {best, plainBest}});
    };
    const QString search = QStringLiteral("7777");
    measure(QStringLiteral("search"), [&] { AGrid->Search(search); }, [&] { AGrid->Search(QString()); }, search);
    // The key is indexed; the first decimal column is not.
    int sumCol = -1;
    for (size_t i = 0; i < AGrid->TblSql->SelectFldList.size(); ++i)
        if (AGrid->TblSql->SelectFldList[i]->TblTree->Fld->FldType == ftNum182 && sumCol < 0) sumCol = static_cast<int>(i);
    measure(QStringLiteral("order"), [&] { AGrid->SetOrder(0, false); }, [&] { AGrid->SetOrder(-1, false); }, {});
    if (sumCol >= 0) {
        // The pointer while the server sorts: busy when the ordered select is sent.
        const auto previous = TIBSQL::OnExecute;
        TIBSQL::OnExecute = [&](const QString& AText) {
            if (AText.contains(QStringLiteral("order by")))
                f.BusyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        };
        measure(QStringLiteral("order_unindexed"), [&] { AGrid->SetOrder(sumCol, true); },
                [&] { AGrid->SetOrder(-1, false); }, {});
        TIBSQL::OnExecute = previous;
    }

    // Totals over the whole list, beside the aggregate select alone.
    const QString aggregate = ParseSqlParams(AGrid->TblSql->AggregateLines(AGrid->Totals().Cols).join(QStringLiteral("\r\n"))).Text;
    for (int round = 0; round < 3; ++round) {
        AGrid->RefreshTotals();
        const double ms = WaitTotals(AGrid);
        const double plain = PlainLoop(aggregate, true).AllS * 1000;
        f.TotalsMs = round == 0 ? ms : qMin(f.TotalsMs, ms);
        f.PlainTotalsMs = round == 0 ? plain : qMin(f.PlainTotalsMs, plain);
    }
    // The event loop while they are counted and the grid is scrolled a page
    // every 50 ms (the longest pause of three counts), beside the same loop
    // and scrolling for as long with nothing counted: what the machine
    // itself costs.
    double countedMs = 0;
    for (int round = 0; round < 3; ++round) {
        double pause = 0;
        AGrid->RefreshTotals();
        countedMs = qMax(countedMs, WaitTotals(AGrid, &pause));
        f.MaxPauseMs = qMax(f.MaxPauseMs, pause);
    }
    for (int round = 0; round < 3; ++round) {
        double pause = 0;
        PauseFor(AGrid, countedMs, &pause);
        f.IdlePauseMs = qMax(f.IdlePauseMs, pause);
    }
    return f;
}

int RunGrid(const QString& APath, const QString& ATable)
{
    // Cold first rows: the fastest of three processes for each side, taken in turns.
    QStringList first, plainFirst;
    double firstMs = 0, plainFirstMs = 0;
    QStringList split;
    for (int round = 0; round < 3; ++round) {
        const QStringList sp = RunChild({QStringLiteral("--first"), QStringLiteral("split"), APath, ATable});
        if (round == 0 || FigureValue(sp, QStringLiteral("view_load_ms")) + FigureValue(sp, QStringLiteral("filters_load_ms"))
                              < FigureValue(split, QStringLiteral("view_load_ms")) + FigureValue(split, QStringLiteral("filters_load_ms")))
            split = sp;
        const QStringList g = RunChild({QStringLiteral("--first"), QStringLiteral("grid"), APath, ATable});
        const QStringList p = RunChild({QStringLiteral("--first"), QStringLiteral("plain"), APath, ATable});
        const double gMs = FigureValue(g, QStringLiteral("first_rows_ms"));
        const double pMs = FigureValue(p, QStringLiteral("plain_first_row_ms"));
        if (round == 0 || gMs < firstMs) {
            firstMs = gMs;
            first = g;
        }
        if (round == 0 || pMs < plainFirstMs) {
            plainFirstMs = pMs;
            plainFirst = p;
        }
    }

    TSession session(APath);
    TObj* obj = session.Obj(ATable);
    const QString select = SelectOf(obj);
    TShell shell;
    TDataTbl* doc = nullptr;
    OpenDocument(shell, obj, doc);
    TWinTbl* grid = doc->GetWinTbl();

    // Ctrl+End, five times (reopening in between), alternating with the
    // plain loop; the fastest run of each counts, which keeps the figures
    // steady on a machine that is busy with other work. The memory is
    // measured on the first run.
    constexpr int kRounds = 5;
    double fetchAllS = 0, plainAllS = 0, bytesPerRow = 0;
    long plainRows = 0;
    for (int round = 0; round < kRounds; ++round) {
        const TPlainResult plain = PlainLoop(select, true);
        plainRows = plain.Rows;
        plainAllS = round == 0 ? plain.AllS : qMin(plainAllS, plain.AllS);
        if (round > 0) {
            grid->Close();
            grid->Open();
            for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        }
        // The totals the opening asked for are counted first: they would share the machine.
        WaitTotals(grid);
        const int before = grid->Count();
        const long rssBefore = ResidentBytes();
        QElapsedTimer timer;
        timer.start();
        grid->GotoEnd();
        const double s = timer.nsecsElapsed() / 1e9;
        fetchAllS = round == 0 ? s : qMin(fetchAllS, s);
        if (round == 0 && grid->Count() > before)
            bytesPerRow = double(ResidentBytes() - rssBefore) / (grid->Count() - before);
        if (grid->Count() != plainRows)
            throw Exception(QStringLiteral("Сетка получила %1 строк, запрос выдаёт %2").arg(grid->Count()).arg(plainRows));
    }
    plainAllS = qMin(plainAllS, PlainLoop(select, true).AllS);

    const int fetchedRows = grid->Count();
    grid->Close();
    grid->Open();
    WaitTotals(grid);
    const TListFigures list = RunListTools(grid);

    for (const QString& line : first + plainFirst + split)
        if (!line.startsWith(QStringLiteral("rows_on_first_screen"))) Print(stdout, line);
    Figure("first_rows_ratio", firstMs / plainFirstMs, 2);
    Figure("reopen_first_rows_ratio",
           FigureValue(first, QStringLiteral("reopen_first_rows_ms")) / FigureValue(plainFirst, QStringLiteral("plain_again_first_row_ms")), 2);
    Figure("fetch_all_s", fetchAllS, 3);
    Figure("plain_fetch_all_s", plainAllS, 3);
    Figure("fetch_all_ratio", fetchAllS / plainAllS, 3);
    Figure("bytes_per_row", bytesPerRow, 1);
    std::printf("rows: %d\n", fetchedRows);
    for (const QString& line : first)
        if (line.startsWith(QStringLiteral("rows_on_first_screen"))) Print(stdout, line);
    list.Print();
    Figure("layout_reopen_first_rows_ms", FigureValue(first, QStringLiteral("layout_reopen_first_rows_ms")), 2);
    Figure("no_layout_reopen_first_rows_ms", FigureValue(first, QStringLiteral("no_layout_reopen_first_rows_ms")), 2);
    Figure("layout_reopen_ratio", FigureValue(first, QStringLiteral("layout_reopen_first_rows_ms")) /
                                      FigureValue(first, QStringLiteral("no_layout_reopen_first_rows_ms")), 2);
    std::fflush(stdout);
    shell.List.reset();
    return 0;
}

// ------------------------------------------------------------------ shared

double Median(std::vector<double> AValues)
{
    if (AValues.empty()) return 0;
    std::sort(AValues.begin(), AValues.end());
    const size_t n = AValues.size();
    return n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

double Ms(const QElapsedTimer& ATimer)
{
    return ATimer.nsecsElapsed() / 1e6;
}

// A figure, its floor and their ratio.
// A figure, its floor and their ratio (named AName + "_ratio" unless ARatioName is given).
void FigureBeside(const char* AName, double AValue, const char* AFloorName, double AFloor, int ADecimals = 2,
                  const char* ARatioName = nullptr)
{
    Figure(AName, AValue, ADecimals);
    Figure(AFloorName, AFloor, ADecimals);
    const QByteArray ratio = ARatioName ? QByteArray(ARatioName) : QByteArray(AName) + "_ratio";
    Figure(ratio.constData(), AFloor > 0 ? AValue / AFloor : 0, 2);
}

// Several runs of one measurement: every step's value per run, printed as
// medians.
class TRuns {
public:
    void Add(const char* AName, double AValue)
    {
        for (auto& [name, values] : FSteps)
            if (name == AName) {
                values.push_back(AValue);
                return;
            }
        FSteps.push_back({AName, {AValue}});
    }
    double Median(const char* AName) const
    {
        for (const auto& [name, values] : FSteps)
            if (name == AName) return ::Median(values);
        throw Exception(QStringLiteral("Нет замера %1").arg(QString::fromLatin1(AName)));
    }
    // Every step but the ones named in AExcept, as medians.
    void PrintSteps(const QList<QByteArray>& AExcept = {}) const
    {
        for (const auto& [name, values] : FSteps)
            if (!AExcept.contains(name)) Figure(name.constData(), ::Median(values), 2);
    }

private:
    std::vector<std::pair<QByteArray, std::vector<double>>> FSteps;
};

// Milliseconds of the plain loop fetching every row of each select in turn.
double PlainSelectsMs(const QStringList& ASelects)
{
    double s = 0;
    for (const QString& select : ASelects) s += PlainLoop(select, true).AllS;
    return s * 1000;
}

// Processes events until every widget of AWidgets has been painted at least
// once; raises when one never is.
class TPaintedAll : public QObject {
public:
    explicit TPaintedAll(const QList<QWidget*>& AWidgets)
    {
        for (QWidget* w : AWidgets) {
            w->installEventFilter(this);
            FPending.insert(w);
        }
    }
    void Wait()
    {
        for (int round = 0; round < 100000 && !FPending.isEmpty(); ++round) QCoreApplication::processEvents();
        if (!FPending.isEmpty()) throw Exception(QStringLiteral("Окно так и не было нарисовано"));
    }
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::Paint) FPending.remove(AWatched);
        return false;
    }

private:
    QSet<QObject*> FPending;
};

// A copy of the database in a temporary folder, so that what a measurement
// writes is not left in the user's file.
class TDbCopy {
public:
    explicit TDbCopy(const QString& APath)
    {
        if (!QFileInfo::exists(APath)) throw Exception(QStringLiteral("Файл базы данных не найден: %1").arg(APath));
        if (!FDir.isValid()) throw Exception(QStringLiteral("Не удалось создать временную папку"));
        Path = FDir.filePath(QStringLiteral("bench.fdb"));
        if (!QFile::copy(APath, Path)) throw Exception(QStringLiteral("Не удалось скопировать %1").arg(APath));
    }
    QString Path;

private:
    QTemporaryDir FDir;
};

constexpr int kRuns = 7;

// ------------------------------------------------------------------ login
//
// velmora-bench login DBPATH [DBPATH ...]: for each database, kRuns logins
// in this process (connect, catalogue load, disconnect); medians of
//   connect_ms                  opening the connection and the transaction
//   objects_fields_ms           the load's first pass: objects and their fields
//   links_refs_formulas_ms      its second pass: links, sums, formulas, references
//   formulas_ms                 the formulas alone, read once more after the load
//   catalogue_load_ms           the whole load
//   catalogue_floor_ms          the same rows read by a few set-wide selects
//                               through the client library, nothing built, in
//                               a fresh connection of its own like the load
//   catalogue_load_ms_ratio     load / floor
//   load_ms_per_object          load / objects
// and, with more than one database, growth_per_object_ratio: the last
// database's load per object over the first one's (1 is linear growth).

const QStringList kCatalogueSelects = {
    QStringLiteral("select * from OBJ"),
    QStringLiteral("select * from FLD"),
    QStringLiteral("select D.DEP_ID, D.FLD_ID_PAR, F.OBJ_ID, F.FLD_ID, D.DEP_MAIN, D.FKRULE_ID, D.DEP_DET, D.DEP_CAPT, "
                   "D.DEP_SYS, D.DEP_NAME from DEP D join FLD F on F.FLD_ID = D.FLD_ID_CHI"),
    QStringLiteral("select * from FRMLTREE order by FLD_ID, FRMLTREE_LFT"),
    QStringLiteral("select * from FRMLTRPT order by FRMLTREE_ID, FRMLTRPT_ID"),
};

void LoginOnce(TRuns& ARuns, int& AObjects)
{
    QElapsedTimer timer;
    timer.start();
    ConnectDatabase();
    ARuns.Add("connect_ms", Ms(timer));

    // The first pass reports once per object, the second once per object too.
    int calls = 0, total = -1;
    double firstPassEnd = 0;
    QElapsedTimer load;
    OnLoadProgress = [&](int, int AMax) {
        if (total < 0) total = AMax;
        if (++calls == total) firstPassEnd = Ms(load);
    };
    load.start();
    try {
        LoadObjList();
    } catch (...) {
        OnLoadProgress = nullptr;
        throw;
    }
    OnLoadProgress = nullptr;
    const double loadMs = Ms(load);
    AObjects = ObjList->Count();
    ARuns.Add("objects_fields_ms", firstPassEnd);
    ARuns.Add("links_refs_formulas_ms", loadMs - firstPassEnd);
    ARuns.Add("catalogue_load_ms", loadMs);

    QElapsedTimer formulas;
    formulas.start();
    for (TObj* obj : *ObjList) obj->LoadFormuls();
    ARuns.Add("formulas_ms", Ms(formulas));

    FreeObjList();
    DisconnectDatabase();

    // The floor in a connection of its own, as cold as the load's.
    ConnectDatabase();
    ARuns.Add("catalogue_floor_ms", PlainSelectsMs(kCatalogueSelects));
    DisconnectDatabase();
}

int RunLogin(const QStringList& APaths)
{
    std::printf("runs: %d\n", kRuns);
    double firstPerObject = 0, lastPerObject = 0;
    for (const QString& path : APaths) {
        TClientIni ini(path);
        TRuns runs;
        int objects = 0;
        for (int i = 0; i < kRuns; ++i) LoginOnce(runs, objects);
        Print(stdout, QStringLiteral("database: %1").arg(path));
        std::printf("objects: %d\n", objects);
        runs.PrintSteps({"catalogue_load_ms", "catalogue_floor_ms"});
        FigureBeside("catalogue_load_ms", runs.Median("catalogue_load_ms"), "catalogue_floor_ms",
                     runs.Median("catalogue_floor_ms"));
        const double perObject = runs.Median("catalogue_load_ms") / objects;
        Figure("load_ms_per_object", perObject, 4);
        if (path == APaths.first()) firstPerObject = perObject;
        lastPerObject = perObject;
    }
    if (APaths.size() > 1) Figure("growth_per_object_ratio", lastPerObject / firstPerObject, 2);
    return 0;
}

// velmora-bench login --server DBPATH: the login against a private Firebird
// server (started here with scripts/fbserver.sh on a port of this process,
// stopped at the end) on a copy of the database set up with accounts (the
// roles, an account of a user and of an administrator). kRuns times each,
// medians of the whole login (connect, the USR row, catalogue load):
//   server_login_ms             as the owner named in client.ini, the login
//                               by name alone through the server: the floor
//   account_login_ms            as a user's account (the user role)
//   account_admin_login_ms      as an administrator's account, who attaches
//                               once more with the administrator role
// beside server_login_ms with their ratios, and the connects of each
// (server_connect_ms, account_connect_ms, account_admin_connect_ms).

// The private server of this run: started in a temporary folder, stopped
// by its process id when the measurement ends.
class TBenchServer {
public:
    TBenchServer()
    {
        if (!FDir.isValid()) throw Exception(QStringLiteral("Не удалось создать временную папку"));
        for (int attempt = 0; attempt < 20; ++attempt) {
            FPort = 30000 + (int(QCoreApplication::applicationPid()) * 7 + attempt * 101 + 53) % 20000;
            QString out;
            if (Script(QStringLiteral("start"), &out)) return;
            if (!out.contains(QStringLiteral("is taken")))
                throw Exception(QStringLiteral("Сервер Firebird не запустился:\n") + out);
        }
        throw Exception(QStringLiteral("Не нашлось свободного порта для сервера Firebird"));
    }
    ~TBenchServer() { Script(QStringLiteral("stop"), nullptr); }
    QString Prefix() const { return QStringLiteral("localhost/%1:").arg(FPort); }
    QString Folder() const { return FDir.path(); }

private:
    bool Script(const QString& ACommand, QString* AOut)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(VELMORA_SOURCE_DIR "/scripts/fbserver.sh"),
                {ACommand, FDir.filePath(QStringLiteral("server")), QString::number(FPort)});
        p.waitForFinished(120000);
        if (AOut) *AOut = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QTemporaryDir FDir;
    int FPort = 0;
};

// One login as the login dialog does it: connect, find the USR row, load
// the catalogue; then logout.
void ServerLoginOnce(TRuns& ARuns, const char* AConnect, const char* ATotal, const QString& ALogin,
                     const QString& APassword)
{
    QElapsedTimer timer;
    timer.start();
    if (APassword.isEmpty())
        ConnectDatabase();
    else
        ConnectAccount(ALogin, APassword);
    ARuns.Add(AConnect, Ms(timer));
    auto q = NewIBSQL();
    q->SQL = QStringList{QStringLiteral("select USR_ID, USR_LOGIN, USR_NAME from USR where USR_LOGIN = :USR_LOGIN")};
    q->ParamByName(QStringLiteral("USR_LOGIN")).SetAsString(ALogin);
    q->ExecQuery();
    if (q->Eof()) throw Exception(QStringLiteral("Нет пользователя %1").arg(ALogin));
    LoadObjList();
    q->Close();
    ARuns.Add(ATotal, Ms(timer));
    q.reset();
    FreeObjList();
    DisconnectDatabase();
}

int RunLoginServer(const QString& APath)
{
    TDbCopy copy(APath);
    // The roles are made on the file before the server opens it.
    SetUpAccountRoles(copy.Path, QStringLiteral("SYSDBA"), QStringLiteral("plumvexor"));
    TBenchServer server;
    const QString connection = server.Prefix() + copy.Path;
    const QString user = QStringLiteral("tormel"), admin = QStringLiteral("bench admin");
    const QString userPassword = QStringLiteral("пароль пользователя"), adminPassword = QStringLiteral("admin pass");
    {
        TAccountAdmin owner(connection, QStringLiteral("SYSDBA"), QStringLiteral("plumvexor"), true);
        owner.AddUser(user, {}, userPassword, false);
        owner.AddUser(admin, {}, adminPassword, true);
    }
    QFile ini(server.Folder() + QStringLiteral("/client.ini"));
    if (!ini.open(QIODevice::WriteOnly)) throw Exception(QStringLiteral("Не удалось записать %1").arg(ini.fileName()));
    ini.write(QStringLiteral("[DataBase]\nDataBaseName=%1\n").arg(connection).toUtf8());
    ini.close();
    ClientIniDir = server.Folder();

    std::printf("runs: %d\n", kRuns);
    Print(stdout, QStringLiteral("database: %1").arg(connection));
    TRuns runs;
    for (int i = 0; i < kRuns; ++i) {
        ServerLoginOnce(runs, "server_connect_ms", "server_login_ms", user, {});
        ServerLoginOnce(runs, "account_connect_ms", "account_login_ms", user, userPassword);
        ServerLoginOnce(runs, "account_admin_connect_ms", "account_admin_login_ms", admin, adminPassword);
    }
    runs.PrintSteps({"server_login_ms", "account_login_ms", "account_admin_login_ms"});
    FigureBeside("account_login_ms", runs.Median("account_login_ms"), "server_login_ms",
                 runs.Median("server_login_ms"));
    const double admin_ms = runs.Median("account_admin_login_ms");
    Figure("account_admin_login_ms", admin_ms, 2);
    Figure("account_admin_login_ms_ratio", admin_ms / runs.Median("server_login_ms"), 2);
    return 0;
}

// ------------------------------------------------------------------ cards
//
// velmora-bench card DBPATH (a demo database; a copy is measured): kRuns
// times, medians of
//   deal card (the deal with the most product lines, its detail tabs):
//     card_definition_ms    the card's definition read (controls, detail set)
//     card_build_ms         the window built from it (editors, detail grids)
//     record_load_ms        the deal's record read, its formulas evaluated
//     detail_grids_ms       the detail grids opened on the deal's children
//     card_paint_ms         shown until the card and its first tab are painted
//     deal_card_ms          all of it, beside deal_card_floor_ms: the deal's
//                           row and the first rows of each detail select
//   new product line (Add in the deal card's product tab):
//     new_card_build_ms     the card made for the tab
//     new_defaults_formulas_ms  defaults, the parent's key, formulas
//     new_card_paint_ms     shown until painted
//     new_card_ms           all of it

struct TBenchApp {
    TBenchApp()
    {
        RegisterDataTbl();
        RegisterWinTblProd();
        RegisterWinTblPay();
        RegisterWinTblShip();
    }
};

int IntValue(const QString& ASql)
{
    auto q = NewIBSQL();
    q->SQL = QStringList{ASql};
    TIBSQLCloser closer{*q};
    q->ExecQuery();
    if (q->Eof() || q->Fields(0).IsNull()) throw Exception(QStringLiteral("Запрос ничего не вернул: %1").arg(ASql));
    return q->Fields(0).AsInteger();
}

// A copy of a demo database, connected as tormel, the sales windows registered.
struct TDemoSession {
    explicit TDemoSession(const QString& APath) : Copy(APath), Session(Copy.Path)
    {
        UserId = IntValue(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'tormel'"));
        Deal = Session.Obj(QStringLiteral("DEAL"));
    }
    TDbCopy Copy;
    TSession Session;
    TBenchApp App;
    TObj* Deal = nullptr;
};

// The grid of the card's detail tab of the link named ALinkName.
TWinTbl* DetailGrid(TWinCard* ACard, const QString& ALinkName)
{
    TWinDetBook* book = ACard->WinDetBook.get();
    if (book)
        for (int i = 0; i < book->Count(); ++i)
            if (book->DetBook->Items(i)->Name == ALinkName)
                if (auto* tab = dynamic_cast<TWinDetTbl*>(book->Items(i)); tab && tab->WinTbl) return tab->WinTbl.get();
    throw Exception(QStringLiteral("У карточки нет вкладки связи %1").arg(ALinkName));
}

// What a tab's Add does up to showing the card.
std::unique_ptr<TWinCard> NewCardOf(TWinTbl* ATab, TRuns* ARuns, const char* ABuild, const char* ADefaults)
{
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<TWinCard> card = ATab->CreateCard(true);
    if (ARuns) ARuns->Add(ABuild, Ms(timer));
    timer.start();
    card->WinAtr->InitDefaultValues(ATab->Tbl->ObjLink, ATab->ParentId());
    card->WinAtr->Atr->OnAfterCommit = [ATab](TAtr* ASender) { ATab->DoPost(ASender); };
    ATab->BeforeShowNewCard(card.get());
    if (ARuns) ARuns->Add(ADefaults, Ms(timer));
    return card;
}

// Shows the card and waits until it and its first detail grid are painted.
double ShowCard(TWinCard* ACard)
{
    QElapsedTimer timer;
    timer.start();
    QList<QWidget*> widgets{ACard->GetForm()};
    if (ACard->WinDetBook && ACard->WinDetBook->Count() > 0)
        if (auto* tab = dynamic_cast<TWinDetTbl*>(ACard->WinDetBook->Items(0)); tab && tab->WinTbl)
            widgets << tab->WinTbl->Grid()->viewport();
    TPaintedAll painted(widgets);
    ACard->GetForm()->show();
    painted.Wait();
    return Ms(timer);
}

std::unique_ptr<TWinCard> OpenDealCard(TObj* ADeal, int ADealId, TRuns& ARuns)
{
    QElapsedTimer all;
    all.start();
    QElapsedTimer timer;
    timer.start();
    {
        TCard definition;
        definition.LoadCurrent(ADeal, UserId);
    }
    const double definitionMs = Ms(timer);
    ARuns.Add("card_definition_ms", definitionMs);
    all.start();  // the definition read above is read again by the card itself
    timer.start();
    auto card = std::make_unique<TWinCard>(nullptr, nullptr, nullptr);
    card->InitByUser(ADeal, UserId);
    ARuns.Add("card_build_ms", Ms(timer) - definitionMs);
    timer.start();
    card->WinAtr->SetRecId(ADealId);
    ARuns.Add("record_load_ms", Ms(timer));
    timer.start();
    card->WinDetBook->SetParentId(ADealId);
    card->WinDetBook->Open();
    ARuns.Add("detail_grids_ms", Ms(timer));
    ARuns.Add("card_paint_ms", ShowCard(card.get()));
    ARuns.Add("deal_card_ms", Ms(all));
    return card;
}

int RunCard(const QString& APath)
{
    TDemoSession demo(APath);
    TObj* deal = demo.Deal;
    const int dealId = IntValue(QStringLiteral(
        "select first 1 DEAL_ID from DEALPROD group by DEAL_ID order by count(*) desc, DEAL_ID"));
    const QStringList floorSelects = {
        QStringLiteral("select * from DEAL where DEAL_ID = %1").arg(dealId),
        QStringLiteral("select * from DEALPROD where DEAL_ID = %1").arg(dealId),
        QStringLiteral("select * from DEALPAYM where DEAL_ID = %1").arg(dealId),
        QStringLiteral("select * from DEALSHIP where DEAL_ID = %1").arg(dealId),
    };

    TRuns runs;
    for (int i = 0; i < kRuns; ++i) {
        auto card = OpenDealCard(deal, dealId, runs);
        if (card->WinDetBook->Count() != 3)
            throw Exception(QStringLiteral("У карточки сделки %1 вкладок вместо трёх").arg(card->WinDetBook->Count()));
        QElapsedTimer all;
        all.start();
        auto line = NewCardOf(DetailGrid(card.get(), QStringLiteral("DealProd")), &runs, "new_card_build_ms",
                              "new_defaults_formulas_ms");
        runs.Add("new_card_paint_ms", ShowCard(line.get()));
        runs.Add("new_card_ms", Ms(all));
        runs.Add("deal_card_floor_ms", PlainSelectsMs(floorSelects));
        line.reset();
        card.reset();
        RollbackRetaining();
        for (int k = 0; k < 10; ++k) QCoreApplication::processEvents();
    }
    std::printf("runs: %d\n", kRuns);
    std::printf("deal_id: %d\n", dealId);
    runs.PrintSteps({"deal_card_ms", "deal_card_floor_ms", "new_card_ms"});
    FigureBeside("deal_card_ms", runs.Median("deal_card_ms"), "deal_card_floor_ms", runs.Median("deal_card_floor_ms"));
    Figure("new_card_ms", runs.Median("new_card_ms"), 2);
    return 0;
}

// ------------------------------------------------------------------ payment
//
// velmora-bench pay DBPATH (a demo database; a copy is measured): a deal
// with kPayLines product lines owing 1.00 .. kPayLines.00 is made; kRuns
// times a payment of everything they owe is entered. Medians of
//   pay_card_build_ms     the payment card made for the deal card's payments tab
//   pay_card_lines_ms     its defaults and the deal's lines listed, all fetched
//   pay_card_paint_ms     shown until painted
//   pay_open_ms           all of it
//   pay_write_commit_ms   of OK: the split, one payment and kPayLines shares
//                         written by the card, the commit
//   pay_tab_refresh_ms    of OK: the deal card's payments tab refreshed after it
//   pay_ok_ms             OK, all of it;
//                         beside pay_inserts_floor_ms: the same rows inserted
//                         by one prepared statement each, and the commit
// What the payments write stays in the copy, which is removed at the end.

constexpr int kPayLines = 1000;

int MakeBigDeal()
{
    const int deal = GenId(QStringLiteral("DEAL_ID"));
    const int client = IntValue(QStringLiteral("select first 1 CLIENT_ID from CLIENT order by 1"));
    const int product = IntValue(QStringLiteral("select first 1 PRODUCT_ID from PRODUCT order by 1"));
    auto q = NewIBSQL();
    q->SQL = QStringList{QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID) "
                                        "values (%1, 'Б-%1', '2025-06-01', %2)")
                             .arg(deal)
                             .arg(client)};
    q->ExecQuery();
    q->SQL = QStringList{QStringLiteral(
        "insert into DEALPROD (DEALPROD_ID, DEAL_ID, PRODUCT_ID, DEALPROD_CNT, DEALPROD_PAY, DEALPROD_SHIP) "
        "values (gen_id(DEALPROD_ID, 1), :DEAL, :PRODUCT, 1, :PAY, 1)")};
    for (int i = 1; i <= kPayLines; ++i) {
        q->ParamByName(QStringLiteral("DEAL")).SetAsInteger(deal);
        q->ParamByName(QStringLiteral("PRODUCT")).SetAsInteger(product);
        q->ParamByName(QStringLiteral("PAY")).SetAsDouble(i);
        q->ExecQuery();
    }
    CommitRetaining();
    return deal;
}

// The floor: a payment and one share per line of ADeal, inserted by two
// prepared statements, and the commit.
double PayInsertsMs(int ADeal)
{
    std::vector<std::pair<int, double>> lines;
    {
        auto q = NewIBSQL();
        q->SQL = QStringList{QStringLiteral(
            "select DEALPROD_ID, DEALPROD_PAY - DEALPROD_PAID from DEALPROD where DEAL_ID = %1 order by 1").arg(ADeal)};
        TIBSQLCloser closer{*q};
        q->ExecQuery();
        while (!q->Eof()) {
            lines.push_back({q->Fields(0).AsInteger(), q->Fields(1).AsDouble()});
            q->Next();
        }
    }
    QElapsedTimer timer;
    timer.start();
    const int payment = GenId(QStringLiteral("DEALPAYM_ID"));
    auto head = NewIBSQL();
    head->SQL = QStringList{QStringLiteral("insert into DEALPAYM (DEALPAYM_ID, DEAL_ID, DEALPAYM_DATE) "
                                           "values (%1, %2, current_date)")
                                .arg(payment)
                                .arg(ADeal)};
    head->ExecQuery();
    auto share = NewIBSQL();
    share->SQL = QStringList{QStringLiteral(
        "insert into PRODPAYM (PRODPAYM_ID, DEALPAYM_ID, DEALPROD_ID, PRODPAYM_SUM) "
        "values (gen_id(PRODPAYM_ID, 1), :PAYM, :PROD, :SUM)")};
    for (const auto& [line, owed] : lines) {
        share->ParamByName(QStringLiteral("PAYM")).SetAsInteger(payment);
        share->ParamByName(QStringLiteral("PROD")).SetAsInteger(line);
        share->ParamByName(QStringLiteral("SUM")).SetAsDouble(owed);
        share->ExecQuery();
    }
    CommitRetaining();
    return Ms(timer);
}

int RunPay(const QString& APath)
{
    TDemoSession demo(APath);
    TObj* deal = demo.Deal;

    TRuns runs;
    for (int i = 0; i < kRuns; ++i) {
        // A deal of its own for every run, so that every payment pays everything.
        const int dealId = MakeBigDeal();
        const int floorDeal = MakeBigDeal();
        auto dealCard = std::make_unique<TWinCard>(nullptr, nullptr, nullptr);
        dealCard->InitByUser(deal, UserId);
        dealCard->SetRecId(dealId);
        TWinTbl* payments = DetailGrid(dealCard.get(), QStringLiteral("DealPaym"));

        QElapsedTimer all;
        all.start();
        auto card = NewCardOf(payments, &runs, "pay_card_build_ms", "pay_card_lines_ms");
        runs.Add("pay_card_paint_ms", ShowCard(card.get()));
        runs.Add("pay_open_ms", Ms(all));
        TWinTblProd* lines = DealProdGrid(card->WinDetBook.get());
        if (lines->Count() != kPayLines)
            throw Exception(QStringLiteral("Карточка платежа показала %1 продуктов из %2").arg(lines->Count()).arg(kPayLines));

        TWinCtrl* sum = card->WinAtr->GetWinCtrlByFldName(QStringLiteral("DEALPAYM_SUM"));
        if (!sum || !sum->Edit()) throw Exception(QStringLiteral("На карточке платежа нет поля суммы"));
        sum->Edit()->setText(QString::number(kPayLines * (kPayLines + 1) / 2));
        QElapsedTimer ok;
        double committed = -1;
        card->WinAtr->Atr->OnAfterCommit = [payments, &ok, &committed](TAtr* ASender) {
            committed = Ms(ok);
            payments->DoPost(ASender);
        };
        ok.start();
        card->OkClick(nullptr);
        runs.Add("pay_ok_ms", Ms(ok));
        runs.Add("pay_write_commit_ms", committed);
        runs.Add("pay_tab_refresh_ms", Ms(ok) - committed);
        if (static_cast<TCardForm*>(card->GetForm())->ModalResult() != mrOk)
            throw Exception(QStringLiteral("Платёж не записан"));
        const int shares = IntValue(QStringLiteral("select count(*) from PRODPAYM P join DEALPROD D on "
                                                   "D.DEALPROD_ID = P.DEALPROD_ID where D.DEAL_ID = %1")
                                        .arg(dealId));
        if (shares != kPayLines)
            throw Exception(QStringLiteral("Платёж записал %1 строк из %2").arg(shares).arg(kPayLines));
        runs.Add("pay_inserts_floor_ms", PayInsertsMs(floorDeal));
        card.reset();
        dealCard.reset();
        for (int k = 0; k < 10; ++k) QCoreApplication::processEvents();
    }
    std::printf("runs: %d\n", kRuns);
    std::printf("lines: %d\n", kPayLines);
    runs.PrintSteps({"pay_ok_ms", "pay_inserts_floor_ms"});
    FigureBeside("pay_ok_ms", runs.Median("pay_ok_ms"), "pay_inserts_floor_ms", runs.Median("pay_inserts_floor_ms"));
    return 0;
}


// ------------------------------------------------------------------ configurator
//
// velmora-bench config DBPATH (a demo database with the large list,
// `velmora-initdb --demo --large N`; a copy is measured). Medians of kConfRuns
// runs of
//   config_open_ms          the configurator built and its object list painted
//   column_tree_ms          the column tree editor made on the object with the
//                           most fields: its field tree built and its first
//                           view's ticks shown, until painted
//   card_designer_ms        the card designer made showing that object's first
//                           card, until painted
//   add_field_ms            a number field added to the large list through the
//                           field's record (row, column), post and commit;
//                           beside add_field_floor_ms: the same "alter table ...
//                           add" alone, and the commit
//   add_sum_field_ms        a summing field added to the deals over the quantity
//                           of their product lines (row, column, triggers),
//                           post, commit and its recalculation;
//   sum_recalc_ms           of it: the recalculation and its commit;
//                           beside sum_recalc_floor_ms: the same update alone
//                           on a fresh column of its own, and the commit
// and the row counts. The product lines are added to the copy first by one
// execute block, as many as the large list holds.

constexpr int kConfRuns = 3;

void ExecSql(const QStringList& AStatement)
{
    auto q = NewIBSQL();
    q->SQL = AStatement;
    TIBSQLCloser closer{*q};
    q->ExecQuery();
}

// The object with the most fields among those with a view and a card.
TObj* WidestObj(int& ATblId, int& ACardId)
{
    TObj* best = nullptr;
    for (TObj* obj : *ObjList) {
        if (best && obj->FldList->Count() <= best->FldList->Count()) continue;
        auto q = NewIBSQL();
        q->SQL = QStringList{QStringLiteral("select (select min(TBL_ID) from TBL where OBJ_ID = %1 and DEP_ID is null), "
                                            "(select min(CARD_ID) from CARD where OBJ_ID = %1) from RDB$DATABASE")
                                 .arg(obj->Id)};
        TIBSQLCloser closer{*q};
        q->ExecQuery();
        if (q->Fields(0).IsNull() || q->Fields(1).IsNull()) continue;
        best = obj;
        ATblId = q->Fields(0).AsInteger();
        ACardId = q->Fields(1).AsInteger();
    }
    if (!best) throw Exception(QStringLiteral("В каталоге нет объекта с представлением и карточкой"));
    return best;
}

// Fills the product lines with ARows more rows, spread over the deals, in one
// execute block.
void AddProductLines(int ARows)
{
    const int deals = IntValue(QStringLiteral("select count(*) from DEAL"));
    const int product = IntValue(QStringLiteral("select first 1 PRODUCT_ID from PRODUCT order by 1"));
    auto q = NewIBSQL();
    q->ParamCheck = false;  // the block's own variables
    q->SQL = QStringList{QStringLiteral("execute block as"),
             QStringLiteral("  declare d integer;"),
             QStringLiteral("  declare i integer;"),
             QStringLiteral("begin"),
             QStringLiteral("  for select DEAL_ID from DEAL into :d do"),
             QStringLiteral("  begin"),
             QStringLiteral("    i = 0;"),
             QStringLiteral("    while (i < %1) do").arg((ARows + deals - 1) / deals),
             QStringLiteral("    begin"),
             QStringLiteral("      insert into DEALPROD (DEALPROD_ID, DEAL_ID, PRODUCT_ID, DEALPROD_CNT, DEALPROD_PAY, DEALPROD_SHIP)"),
             QStringLiteral("      values (gen_id(DEALPROD_ID, 1), :d, %1, mod(:i, 7) + 1, 1, 1);").arg(product),
             QStringLiteral("      i = i + 1;"),
             QStringLiteral("    end"),
             QStringLiteral("  end"),
             QStringLiteral("end")};
    q->ExecQuery();
    q->Close();
    CommitRetaining();
}

// A new field's record, filled as the field card fills it.
std::unique_ptr<TAtrFld> FieldRecord(TObj* AObj, const QString& AField, TFldType AType)
{
    auto a = std::make_unique<TAtrFld>();
    a->Obj = ObjList->GetObjByTable(QStringLiteral("FLD"));
    a->SetDefaultValues(nullptr, Variant::Null());
    a->GetByFldName(QStringLiteral("OBJ_ID"))->SetValue(AObj->Id);
    a->GetByFldName(QStringLiteral("FLDTYPE_ID"))->SetValue(FldTypeToCode(AType));
    a->GetByFldName(QStringLiteral("FLD_CAPT"))->SetValue(AField);
    a->GetByFldName(QStringLiteral("FLD_FIELD"))->SetValue(AField);
    return a;
}

void PostAndCommit(TAtr& A)
{
    try {
        A.Post();
        A.Commit();
    } catch (...) {
        RollbackRetaining();
        throw;
    }
}

int RunConfig(const QString& APath)
{
    TDemoSession demo(APath);
    TObj* large = demo.Session.Obj(QStringLiteral("BIGLIST"));
    TObj* deal = demo.Deal;
    TObj* line = demo.Session.Obj(QStringLiteral("DEALPROD"));
    TObjLink* lines = deal->ChildList->GetByName(QStringLiteral("DealProd"));
    TFld* cnt = line->FldList->GetFldByFldName(QStringLiteral("DEALPROD_CNT"));
    if (!lines || !cnt) throw Exception(QStringLiteral("В каталоге нет связи сделок с продуктами"));
    const int largeRows = IntValue(QStringLiteral("select count(*) from BIGLIST"));
    AddProductLines(largeRows);
    const int childRows = IntValue(QStringLiteral("select count(*) from DEALPROD"));
    const int parentRows = IntValue(QStringLiteral("select count(*) from DEAL"));
    int tblId = 0, cardId = 0;
    TObj* widest = WidestObj(tblId, cardId);

    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    QWidget host;
    host.resize(800, 600);
    host.show();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();

    TRuns runs;
    for (int run = 0; run < kConfRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        {
            auto conf = std::make_unique<TConfig>(&area);
            TPaintedAll painted({conf->GetForm(), conf->ObjGrid()->Grid()->viewport()});
            conf->GetForm()->show();
            painted.Wait();
            runs.Add("config_open_ms", Ms(timer));
        }
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();

        {
            timer.start();
            TWinTree tree(&host, &host);
            tree.SetAlign(alClient);
            TPaintedAll painted({tree.Tree()->viewport()});
            tree.Init(widest);
            tree.SetTblId(tblId);
            painted.Wait();
            runs.Add("column_tree_ms", Ms(timer));
        }
        {
            timer.start();
            TWinCardConf designer(&host, &host);
            designer.SetAlign(alClient);
            TPaintedAll painted({designer.Tree()->viewport()});
            designer.SetCardId(cardId);
            painted.Wait();
            runs.Add("card_designer_ms", Ms(timer));
        }

        // A field of the large list, and its floor on a column of its own.
        const QString field = QStringLiteral("BIGLIST_B%1").arg(run);
        auto fld = FieldRecord(large, field, ftInt);
        timer.start();
        PostAndCommit(*fld);
        runs.Add("add_field_ms", Ms(timer));
        const TFld* added = large->FldList->GetFldByFldName(field);
        if (!added) throw Exception(QStringLiteral("Поле %1 не добавлено").arg(field));
        timer.start();
        for (const QStringList& st : CreateFieldSql(large->Table, QStringLiteral("BIGLIST_F%1").arg(run), added->FldType,
                                                    added->Size, added->NotNull, added->Def0))
            ExecSql(st);
        CommitRetaining();
        runs.Add("add_field_floor_ms", Ms(timer));

        // A summing field of the deals; its recalculation is timed from the
        // update's start to the commit's event, which follows its own commit.
        const QString sumField = QStringLiteral("DEAL_BSUM%1").arg(run);
        auto sum = FieldRecord(deal, sumField, ftNum182);
        sum->GetByFldName(QStringLiteral("DEP_ID_AGR"))->SetValue(lines->Id);
        sum->GetByFldName(QStringLiteral("FLD_ID_AGR"))->SetValue(cnt->Id);
        const QString update = QStringLiteral("update %1 T1").arg(deal->Table);
        double recalcStart = -1, recalcEnd = -1;
        TIBSQL::OnExecute = [&](const QString& AText) {
            if (recalcStart < 0 && AText.startsWith(update)) recalcStart = Ms(timer);
        };
        sum->OnAfterCommit = [&](TAtr*) { recalcEnd = Ms(timer); };
        timer.start();
        try {
            PostAndCommit(*sum);
        } catch (...) {
            TIBSQL::OnExecute = nullptr;
            throw;
        }
        TIBSQL::OnExecute = nullptr;
        runs.Add("add_sum_field_ms", Ms(timer));
        if (recalcStart < 0 || recalcEnd < recalcStart)
            throw Exception(QStringLiteral("Суммирующее поле %1 не пересчитано").arg(sumField));
        runs.Add("sum_recalc_ms", recalcEnd - recalcStart);
        TFld* made = deal->FldList->GetFldByFldName(sumField);
        if (!made || !made->AgrObjLink) throw Exception(QStringLiteral("Суммирующее поле %1 не добавлено").arg(sumField));
        const int total = IntValue(QStringLiteral("select cast(sum(%1) as integer) from DEAL").arg(sumField));
        const int expected = IntValue(QStringLiteral("select cast(sum(DEALPROD_CNT) as integer) from DEALPROD"));
        if (total != expected)
            throw Exception(QStringLiteral("Суммирующее поле дало %1 вместо %2").arg(total).arg(expected));
        // The floor: the same update filling a fresh column of the same type
        // that no trigger keeps.
        TAgrFldNames names = AgrFldNames(made);
        names.Field = QStringLiteral("DEAL_FSUM%1").arg(run);
        for (const QStringList& st : CreateFieldSql(deal->Table, names.Field, made->FldType, made->Size, made->NotNull,
                                                    made->Def0))
            ExecSql(st);
        CommitRetaining();
        timer.start();
        ExecSql(ReCalcAgrFldSql(names));
        CommitRetaining();
        runs.Add("sum_recalc_floor_ms", Ms(timer));
    }
    std::printf("runs: %d\n", kConfRuns);
    if (const TFld* added = large->FldList->GetFldByFldName(QStringLiteral("BIGLIST_B0")))
        Print(stdout, QStringLiteral("add_field_sql: ") + CreateFieldSql(added).value(0).join(u' '));
    Print(stdout, QStringLiteral("widest_object: %1").arg(widest->Table));
    std::printf("widest_object_fields: %d\n", widest->FldList->Count());
    std::printf("large_rows: %d\n", largeRows);
    std::printf("sum_parent_rows: %d\n", parentRows);
    std::printf("sum_child_rows: %d\n", childRows);
    runs.PrintSteps({"add_field_ms", "add_field_floor_ms", "sum_recalc_ms", "sum_recalc_floor_ms"});
    FigureBeside("add_field_ms", runs.Median("add_field_ms"), "add_field_floor_ms", runs.Median("add_field_floor_ms"));
    FigureBeside("sum_recalc_ms", runs.Median("sum_recalc_ms"), "sum_recalc_floor_ms",
                 runs.Median("sum_recalc_floor_ms"));
    return 0;
}

// ------------------------------------------------------------------ live
//
// live DBPATH: a list following other users' changes, on a copy of a
// database with the large list (velmora-initdb --large N; a database made
// before the change log gets it on the copy). Other users are processes of
// this program ("--live-writer"), each with its own connection; they stamp
// each commit with the system's monotonic clock, which every process reads
// alike.
//   live_median_ms       100 changes, one at a time, of rows the open list
//                        shows: from the moment the other process asks for
//                        its commit until the list holds the new value (median)
//   live_worst_ms        the slowest of them
//   live_bare_median_ms  the same 100 commits timed by nothing but a wait for
//                        the table's event through the client library, in
//                        the same process (a thread of its own with its own
//                        connection: isc_que_events, whose call back hands
//                        over to that thread's event loop, timed there)
//   live_bare_worst_ms   the slowest of them
//   live_median_ratio    live_median_ms / live_bare_median_ms
//   live_after_event_median_ms  the median of each change's list time less its
//                        bare time: what the list adds to the delivery
//   live_writers, live_seconds, live_commits  the load: that many writer
//                        processes changing, adding and deleting rows of the
//                        large list for that long, committing each change
//                        (VELMORA_BENCH_LIVE_WRITERS, _SECONDS; 8 and 60 by default)
//   live_max_pause_ms    the longest the list's event loop did not run
//                        meanwhile (a 5 ms timer's largest gap), every row
//                        of the list fetched
//   live_load_floor_pause_ms  the same under the same load (run before it)
//                        with the list open, every row fetched, not following
//                        the changes: the pauses the loaded machine makes
//   live_max_pause_ratio live_max_pause_ms / live_load_floor_pause_ms
//   live_catch_up_ms     from the writers' end until the list has handled the
//                        last of their changes (it then has nothing to do for
//                        a second; the pauses are measured until then)
//   live_list_equal      1 when the list ends holding exactly the rows of the
//                        table (keys and names), 0 otherwise

qint64 MonotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A writer process: "u ID TEXT" changes a row's name and answers the commit's
// time ("t NS"); "stress SEED SECONDS" changes, adds and deletes random rows
// for that long and answers "done COMMITS".
int RunLiveWriter(const QString& APath)
{
    TSession session(APath);
    auto q = NewIBSQL();
    const int top = IntValue(QStringLiteral("select max(BIGLIST_ID) from BIGLIST"));
    auto exec = [&](const QString& ASql, const QList<Variant>& AParams) {
        q->SQL = QStringList{ASql};
        for (int i = 0; i < AParams.size(); ++i) q->Params(i).SetAsVariant(AParams[i]);
        TIBSQLCloser closer{*q};
        q->ExecQuery();
    };
    std::string raw;
    while (std::getline(std::cin, raw)) {
        const QStringList a = QString::fromStdString(raw).split(u' ');
        if (a.value(0) == QStringLiteral("u")) {
            exec(QStringLiteral("update BIGLIST set BIGLIST_NAME = :N where BIGLIST_ID = :I"),
                 {Variant(a.value(2)), Variant(a.value(1).toInt())});
            // The commit posts the event: the moment it is asked for.
            const qint64 committing = MonotonicNs();
            CommitRetaining();
            std::printf("t %lld\n", static_cast<long long>(committing));
            std::fflush(stdout);
        } else if (a.value(0) == QStringLiteral("stress")) {
            QRandomGenerator rnd(a.value(1).toUInt());
            QElapsedTimer clock;
            clock.start();
            int commits = 0;
            while (clock.elapsed() < a.value(2).toLongLong() * 1000) {
                const int kind = rnd.bounded(10);
                try {
                    if (kind < 7)
                        exec(QStringLiteral("update BIGLIST set BIGLIST_NAME = :N, BIGLIST_NUM = BIGLIST_NUM + 1 "
                                            "where BIGLIST_ID = :I"),
                             {Variant(QStringLiteral("w%1").arg(rnd.bounded(1000000))), Variant(1 + rnd.bounded(top))});
                    else if (kind < 9)
                        exec(QStringLiteral("insert into BIGLIST (BIGLIST_ID, BIGLIST_NAME) "
                                            "values (gen_id(BIGLIST_ID, 1), :N)"),
                             {Variant(QStringLiteral("новая %1").arg(rnd.bounded(1000000)))});
                    else
                        exec(QStringLiteral("delete from BIGLIST where BIGLIST_ID = :I"), {Variant(1 + rnd.bounded(top))});
                    CommitRetaining();
                    ++commits;
                } catch (const Exception&) {
                    RollbackRetaining();  // two writers on one row: the later one gives way
                }
            }
            std::printf("done %d\n", commits);
            std::fflush(stdout);
        } else if (a.value(0) == QStringLiteral("q")) {
            break;
        }
    }
    return 0;
}

class TLiveWriter {
public:
    explicit TLiveWriter(const QString& APath)
    {
        FProc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProc.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--live-writer"), APath});
        if (!FProc.waitForStarted(30000)) throw Exception(QStringLiteral("Процесс записи не запустился"));
    }
    ~TLiveWriter()
    {
        FProc.write("q\n");
        FProc.closeWriteChannel();
        if (!FProc.waitForFinished(30000)) FProc.kill();
    }
    void Send(const QString& ALine) { FProc.write((ALine + u'\n').toUtf8()); }
    // The next answer line, the event loop of this process running meanwhile
    // (it sleeps until something arrives: the answer, an event, a timer).
    QString Answer(int ATimeoutMs = 600000)
    {
        QElapsedTimer t;
        t.start();
        while (!FProc.canReadLine()) {
            if (t.elapsed() > ATimeoutMs || FProc.state() == QProcess::NotRunning)
                throw Exception(QStringLiteral("Процесс записи не ответил"));
            QEventLoop loop;
            QObject::connect(&FProc, &QProcess::readyRead, &loop, &QEventLoop::quit);
            QObject::connect(&FProc, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return QString::fromUtf8(FProc.readLine()).trimmed();
    }

private:
    QProcess FProc;
};

// Runs this thread's event loop until ADone holds or AMs have passed. The
// loop sleeps until something arrives; the times measured are stamped by
// what arrives, not by this check.
template <typename TDone>
void RunEventsUntil(TDone ADone, int AMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (ADone()) loop.quit();
    });
    QTimer::singleShot(AMs, &loop, &QEventLoop::quit);
    if (ADone()) return;
    check.start(2);
    loop.exec();
}

// The bare wait: a thread of its own with its own connection and event
// loop, waiting for one event with isc_que_events; the call back keeps the
// counts it brings and hands over to that thread's event loop, which stamps
// the arrival and waits again (as a program waiting for an event gets it).
class TBareWait {
public:
    TBareWait(const TIBDatabase& AMain, const QByteArray& AName) : FName(AName)
    {
        FThread.start();
        FHome.moveToThread(&FThread);
        Run([&] {
            FDb.DatabaseName = AMain.DatabaseName;
            FDb.Params = AMain.Params;
            FDb.Open();
            FLength = isc_event_block(&FEvents, &FResult, 1, FName.constData());
            Queue();
        });
    }
    ~TBareWait()
    {
        Run([&] {
            ISC_STATUS_ARRAY st;
            isc_cancel_events(st, static_cast<isc_db_handle*>(FDb.Handle()), &FId);
            FDb.Close();
            isc_free(reinterpret_cast<ISC_SCHAR*>(FEvents));
            isc_free(reinterpret_cast<ISC_SCHAR*>(FResult));
        });
        FThread.quit();
        FThread.wait();
    }
    // The arrivals stamped so far (monotonic nanoseconds).
    std::vector<qint64> Arrivals()
    {
        std::lock_guard lock(FMutex);
        return FArrived;
    }
    void Forget()
    {
        std::lock_guard lock(FMutex);
        FArrived.clear();
    }

private:
    QThread FThread;
    QObject FHome;  // lives on FThread
    QByteArray FName;
    TIBDatabase FDb;
    ISC_UCHAR* FEvents = nullptr;
    ISC_UCHAR* FResult = nullptr;
    ISC_LONG FLength = 0;
    ISC_LONG FId = 0;
    std::mutex FMutex;
    std::vector<qint64> FArrived;

    void Run(const std::function<void()>& AJob)
    {
        QMetaObject::invokeMethod(&FHome, AJob, Qt::BlockingQueuedConnection);
    }
    void Queue()
    {
        ISC_STATUS_ARRAY st;
        isc_que_events(st, static_cast<isc_db_handle*>(FDb.Handle()), &FId, static_cast<short>(FLength), FEvents,
                       &TBareWait::Ast, this);
        Check(st);
    }
    static void Ast(void* AArg, ISC_USHORT ALength, const ISC_UCHAR* AUpdated)
    {
        auto* self = static_cast<TBareWait*>(AArg);
        if (!ALength || !AUpdated) return;
        std::memcpy(self->FResult, AUpdated, std::min<size_t>(ALength, size_t(self->FLength)));
        QMetaObject::invokeMethod(
            &self->FHome,
            [self] {
                const qint64 now = MonotonicNs();
                {
                    std::lock_guard lock(self->FMutex);
                    self->FArrived.push_back(now);
                }
                ISC_ULONG counts[1];
                isc_event_counts(counts, static_cast<short>(self->FLength), self->FEvents, self->FResult);
                self->Queue();
            },
            Qt::QueuedConnection);
    }
};

int RunLive(const QString& APath)
{
    TDbCopy copy(APath);
    AddChangeTrackingToFile(copy.Path);
    TSession session(copy.Path);
    TObj* large = session.Obj(QStringLiteral("BIGLIST"));
    const int changes = 100;

    // The large list's document, its first screen of rows changed one at a
    // time; each change is timed both by the list and by the bare wait.
    std::vector<double> list, bare, after;
    TShell shell;
    TDataTbl* doc = nullptr;
    OpenDocument(shell, large, doc);
    TWinTbl* grid = doc->GetWinTbl();
    {
        TBareWait wait(*IBDatabase, TChangeFeed::EventName(large->Table).toUtf8());
        TLiveWriter writer(copy.Path);
        // The first call back of a wait only tells the counts so far.
        RunEventsUntil([] { return false; }, 300);
        wait.Forget();
        TFld* nameFld = large->FldList->GetFldByFldName(QStringLiteral("BIGLIST_NAME"));
        TFld* pk = large->FldList->GetPKFld();
        qint64 shownAt = 0;
        QString expected;
        int expectedRow = -1;
        grid->OnLiveChange = [&](TWinTbl*) {
            Variant v;
            grid->GetDataByIndexFld(expectedRow, nameFld, v);
            if (v.AsText() == expected) shownAt = MonotonicNs();
        };
        const int rows = std::min(grid->Count(), 20);
        for (int i = 0; i < changes; ++i) {
            expectedRow = i % rows;
            Variant key;
            grid->GetDataByIndexFld(expectedRow, pk, key);
            expected = QStringLiteral("list%1").arg(i);
            shownAt = 0;
            writer.Send(QStringLiteral("u %1 %2").arg(key.ToInt()).arg(expected));
            const qint64 committed = writer.Answer().section(u' ', 1).toLongLong();
            RunEventsUntil([&] { return shownAt != 0 && wait.Arrivals().size() > size_t(i); }, 10000);
            if (shownAt == 0) throw Exception(QStringLiteral("Список не показал изменение %1").arg(i));
            const std::vector<qint64> arrived = wait.Arrivals();
            if (arrived.size() != size_t(i) + 1) throw Exception(QStringLiteral("Событие не пришло (%1)").arg(i));
            list.push_back((shownAt - committed) / 1e6);
            bare.push_back((arrived[i] - committed) / 1e6);
            after.push_back((shownAt - arrived[i]) / 1e6);
        }
        grid->OnLiveChange = nullptr;
    }
    Figure("live_median_ms", Median(list), 2);
    Figure("live_bare_median_ms", Median(bare), 2);
    Figure("live_median_ratio", Median(bare) > 0 ? Median(list) / Median(bare) : 0, 2);
    Figure("live_worst_ms", *std::max_element(list.begin(), list.end()), 2);
    Figure("live_bare_worst_ms", *std::max_element(bare.begin(), bare.end()), 2);
    Figure("live_after_event_median_ms", Median(after), 2);

    // The load: every row fetched, several writers for a while.
    const int writers = qEnvironmentVariableIsSet("VELMORA_BENCH_LIVE_WRITERS")
                            ? qEnvironmentVariableIntValue("VELMORA_BENCH_LIVE_WRITERS")
                            : 8;
    const int seconds = qEnvironmentVariableIsSet("VELMORA_BENCH_LIVE_SECONDS")
                            ? qEnvironmentVariableIntValue("VELMORA_BENCH_LIVE_SECONDS")
                            : 60;
    // The same load twice: first with the list not following it (the
    // session's change feed stopped), which gives the pauses the machine
    // itself makes meanwhile, then following it, every row fetched anew.
    // The list's batches of changes, seen by the load's settling.
    bool changedSince = false;
    grid->OnLiveChange = [&](TWinTbl*) { changedSince = true; };
    auto load = [&](int ASeed, double& AMaxPause, qint64& ACatchUp) {
        AMaxPause = 0;
        QElapsedTimer beat;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            AMaxPause = std::max(AMaxPause, beat.nsecsElapsed() / 1e6);
            beat.restart();
        });
        int done = 0;
        std::vector<std::unique_ptr<TLiveWriter>> writing;
        for (int i = 0; i < writers; ++i) {
            writing.push_back(std::make_unique<TLiveWriter>(copy.Path));
            writing.back()->Send(QStringLiteral("stress %1 %2").arg(ASeed + i).arg(seconds));
        }
        beat.start();
        ticker.start(5);
        for (auto& w : writing) done += w->Answer().section(u' ', 1).toInt();
        // What the last commits posted arrives and is handled: until the
        // list has had nothing to do for a second (at most two minutes).
        QElapsedTimer settle;
        settle.start();
        qint64 lastWork = 0;
        while (settle.elapsed() < 120000 && settle.elapsed() - lastWork < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (grid->LiveBusy() || changedSince) {
                changedSince = false;
                lastWork = settle.elapsed();
            }
        }
        ACatchUp = lastWork;
        ticker.stop();
        return done;
    };
    grid->GotoEnd();
    TChangeFeed::Stop();
    double floorPause = 0;
    qint64 floorCatchUp = 0;
    load(1001, floorPause, floorCatchUp);
    grid->Reopen();
    grid->GotoEnd();
    if (!grid->Live()) throw Exception(QStringLiteral("Список не следит за изменениями"));
    double maxPause = 0;
    qint64 catchUp = 0;
    const int commits = load(1, maxPause, catchUp);
    grid->OnLiveChange = nullptr;
    // The list against the table; what differs is told on the error
    // output, a few records of each kind.
    QHash<int, QString> shown;
    TFld* nameFld = large->FldList->GetFldByFldName(QStringLiteral("BIGLIST_NAME"));
    TFld* pk = large->FldList->GetPKFld();
    int twice = 0;
    for (int r = 0; r < grid->Count(); ++r) {
        Variant key, name;
        grid->GetDataByIndexFld(r, pk, key);
        grid->GetDataByIndexFld(r, nameFld, name);
        if (shown.contains(key.ToInt()) && twice++ < 5) std::fprintf(stderr, "list: record %d shown twice\n", key.ToInt());
        shown.insert(key.ToInt(), name.AsText());
    }
    QHash<int, QString> stored;
    {
        auto q = NewIBSQL();
        q->SQL = QStringList{QStringLiteral("select BIGLIST_ID, BIGLIST_NAME from BIGLIST")};
        TIBSQLCloser closer{*q};
        for (q->ExecQuery(); !q->Eof(); q->Next()) stored.insert(q->Fields(0).AsInteger(), q->Fields(1).AsString());
    }
    int differ = 0;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (shown.value(it.key(), QStringLiteral("<нет>")) != it.value() && differ++ < 5)
            std::fprintf(stderr, "list: record %d is '%s' in the table, '%s' in the list\n", it.key(), qPrintable(it.value()),
                         qPrintable(shown.value(it.key(), QStringLiteral("<нет>"))));
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        if (!stored.contains(it.key()) && differ++ < 10)
            std::fprintf(stderr, "list: record %d is in the list only\n", it.key());
    const bool equal = twice == 0 && differ == 0;
    if (!equal) std::fprintf(stderr, "list: still following: %d\n", grid->Live() ? 1 : 0);
    Figure("live_writers", writers, 0);
    Figure("live_seconds", seconds, 0);
    Figure("live_commits", commits, 0);
    Figure("live_max_pause_ms", maxPause, 1);
    Figure("live_load_floor_pause_ms", floorPause, 1);
    Figure("live_catch_up_ms", static_cast<double>(catchUp), 0);
    Figure("live_max_pause_ratio", floorPause > 0 ? maxPause / floorPause : 0, 2);
    Figure("live_list_equal", equal ? 1 : 0, 0);
    std::printf("rows: %d\n", grid->Count());
    return 0;
}

// ------------------------------------------------------------------ export
//
// export DBPATH [TABLE]: the list of TABLE's document (BIGLIST by default)
// exported as it stands, beside floors taken in the same run:
//   xlsx_s              ExportList to .xlsx: the rows read in a stream
//                       through a statement of their own, every shown cell
//                       written by libxlsxwriter in its constant-memory mode
//   plain_xlsx_s        the floor: the same select through the client library
//                       alone (isc_dsql_fetch into fixed buffers), the same
//                       cells written by libxlsxwriter alone
//   xlsx_ratio          xlsx_s / plain_xlsx_s
//   csv_s, plain_csv_s, csv_ratio  the same for CSV (the floor formats the
//                       cells with snprintf and writes them with fwrite)
//   xlsx_cpu_s, plain_xlsx_cpu_s, xlsx_cpu_ratio, csv_cpu_s, ...  the same
//                       in processor time of the process, which a machine
//                       busy with other work disturbs less than the clock
//   read_s, plain_read_s  of them: the rows alone read through the export's
//                       statement (every shown value taken), and by the plain
//                       fetch loop
//   peak_memory_growth_mb  growth of the process's peak resident memory
//                       (VmHWM, reset before) during the .xlsx export, over
//                       what the process held with the list open
//   rows                rows exported
//   preview_rows        rows of the list printed (its first 10 000)
//   first_preview_page_ms  "Печать…" on that list until the preview window
//                       has painted its first page
//   first_preview_page_cpu_ms  the same in processor time of the process
//   print_prepare_ms    of it: the rows read and measured, the orientation chosen
//   print_pages         pages of the preview
// With VELMORA_BENCH_SHOT=NAME set, the first preview window is saved to
// NAME.png and its pages to NAME.pdf.
// Each figure is the fastest of three runs, alternating with its floor.

// The select of a list, read and written to a worksheet with the client
// library and libxlsxwriter alone (or formatted to CSV with stdio).
double PlainExport(const TListSource& ASource, const QString& APath, bool AXlsx, long& ARows)
{
    const TParsedSql parsed = ParseSqlParams(ASource.Select.join(QStringLiteral("\r\n")));
    if (!parsed.Names.isEmpty()) throw Exception(QStringLiteral("Список требует значений фильтров"));
    QElapsedTimer timer;
    timer.start();
    TPlainCursor cursor(parsed.Text);
    XSQLDA* out = cursor.Out;
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* date = nullptr;
    lxw_format* money = nullptr;
    FILE* csv = nullptr;
    const QByteArray path = QFile::encodeName(APath);
    if (AXlsx) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        book = workbook_new_opt(path.constData(), &options);
        sheet = workbook_add_worksheet(book, "List");
        date = workbook_add_format(book);
        format_set_num_format(date, "dd.mm.yyyy");
        money = workbook_add_format(book);
        format_set_num_format(money, "#,##0.00");
    } else {
        csv = std::fopen(path.constData(), "wb");
        if (!csv) throw Exception(QStringLiteral("Не удалось записать %1").arg(APath));
    }
    char buf[64];
    long rows = 0;
    while (cursor.Fetch()) {
        ++rows;
        for (size_t c = 0; c < ASource.Columns.size(); ++c) {
            const XSQLVAR& v = out->sqlvar[ASource.Columns[c].ResultCol];
            const lxw_col_t col = static_cast<lxw_col_t>(c);
            if (csv && c) std::fputc(';', csv);
            if (v.sqlind && *v.sqlind) continue;
            const bool flag = ASource.Columns[c].FldType == ftBoolean;
            switch (v.sqltype & ~1) {
            case SQL_VARYING: {
                const auto len = *reinterpret_cast<const unsigned short*>(v.sqldata);
                if (book) {
                    std::memcpy(buf, v.sqldata + 2, qMin<size_t>(len, sizeof buf - 1));
                    buf[qMin<size_t>(len, sizeof buf - 1)] = 0;
                    worksheet_write_string(sheet, rows, col, buf, nullptr);
                } else {
                    std::fwrite(v.sqldata + 2, 1, len, csv);
                }
                break;
            }
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64: {
                int64_t n = (v.sqltype & ~1) == SQL_SHORT ? *reinterpret_cast<const short*>(v.sqldata)
                            : (v.sqltype & ~1) == SQL_LONG ? *reinterpret_cast<const int*>(v.sqldata)
                                                           : *reinterpret_cast<const int64_t*>(v.sqldata);
                if (flag) {
                    if (n == 1) {
                        if (book) worksheet_write_string(sheet, rows, col, "да", nullptr);
                        else std::fputs("да", csv);
                    }
                } else if (v.sqlscale == 0) {
                    if (book) worksheet_write_number(sheet, rows, col, double(n), nullptr);
                    else std::fprintf(csv, "%lld", static_cast<long long>(n));
                } else {
                    double d = double(n);
                    for (int s = 0; s < -v.sqlscale; ++s) d /= 10;
                    if (book) {
                        worksheet_write_number(sheet, rows, col, d, money);
                    } else {
                        std::snprintf(buf, sizeof buf, "%.2f", d);
                        for (char* p = buf; *p; ++p)
                            if (*p == '.') *p = ',';
                        std::fputs(buf, csv);
                    }
                }
                break;
            }
            case SQL_TYPE_DATE: {
                const double serial = *reinterpret_cast<const ISC_DATE*>(v.sqldata) - 15018;
                if (book) {
                    worksheet_write_number(sheet, rows, col, serial, date);
                } else {
                    tm t{};
                    isc_decode_sql_date(reinterpret_cast<const ISC_DATE*>(v.sqldata), &t);
                    std::fprintf(csv, "%02d.%02d.%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
                }
                break;
            }
            default:
                throw Exception(QStringLiteral("Тип столбца %1 не учтён в простом цикле").arg(v.sqltype));
            }
        }
        if (csv) std::fputs("\r\n", csv);
    }
    if (book && workbook_close(book) != LXW_NO_ERROR) throw Exception(QStringLiteral("Книга не записана"));
    if (csv) std::fclose(csv);
    ARows = rows;
    return timer.nsecsElapsed() / 1e9;
}

// Processor time of the whole process (the embedded engine's threads too).
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

long PeakResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Resets the peak resident memory to what the process holds now.
void ResetPeakResident()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

int RunExport(const QString& APath, const QString& ATable)
{
    TSession session(APath);
    TObj* obj = session.Obj(ATable);
    TShell shell;
    TDataTbl* doc = nullptr;
    OpenDocument(shell, obj, doc);
    TWinTbl* grid = doc->GetWinTbl();
    const TListSource source = grid->ListSource();
    QTemporaryDir dir;
    if (!dir.isValid()) throw Exception(QStringLiteral("Не удалось создать временную папку"));

    constexpr int kRounds = 3;
    double xlsxS = 0, plainXlsxS = 0, csvS = 0, plainCsvS = 0, growthMb = 0, readS = 0, plainReadS = 0;
    double xlsxCpu = 0, plainXlsxCpu = 0, csvCpu = 0, plainCsvCpu = 0;
    auto least = [](int ARound, double& AMin, double AValue) { AMin = ARound ? qMin(AMin, AValue) : AValue; };
    long plainRows = 0;
    int rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QString file = dir.filePath(QStringLiteral("list%1").arg(round));
        double cpu = CpuSeconds();
        least(round, plainXlsxS, PlainExport(source, file + QStringLiteral("p.xlsx"), true, plainRows));
        least(round, plainXlsxCpu, CpuSeconds() - cpu);
        const long rssBefore = ResidentBytes() / 1024;
        ResetPeakResident();
        QElapsedTimer timer;
        timer.start();
        cpu = CpuSeconds();
        rows = ExportList(source, file + QStringLiteral(".xlsx"), efXlsx, nullptr).Rows;
        least(round, xlsxCpu, CpuSeconds() - cpu);
        least(round, xlsxS, timer.nsecsElapsed() / 1e9);
        const double growth = (PeakResidentKb() - rssBefore) / 1024.0;
        growthMb = round ? qMax(growthMb, growth) : growth;
        if (rows != plainRows)
            throw Exception(QStringLiteral("Выгружено %1 строк, запрос выдаёт %2").arg(rows).arg(plainRows));

        cpu = CpuSeconds();
        least(round, plainCsvS, PlainExport(source, file + QStringLiteral("p.csv"), false, plainRows));
        least(round, plainCsvCpu, CpuSeconds() - cpu);
        timer.start();
        cpu = CpuSeconds();
        ExportList(source, file + QStringLiteral(".csv"), efCsv, nullptr);
        least(round, csvCpu, CpuSeconds() - cpu);
        least(round, csvS, timer.nsecsElapsed() / 1e9);
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) QFile::remove(dir.filePath(name));

        // The reading alone: the export's statement with every shown value
        // taken as a variant, beside the plain fetch loop.
        timer.start();
        ReadList(source, [&](const TIBSQL& ARow) {
            for (const TListColumn& col : source.Columns) ARow.Fields(col.ResultCol).AsVariant();
            return true;
        });
        least(round, readS, timer.nsecsElapsed() / 1e9);
        least(round, plainReadS, PlainLoop(ParseSqlParams(source.Select.join(QStringLiteral("\r\n"))).Text, true).AllS);
    }
    FigureBeside("xlsx_s", xlsxS, "plain_xlsx_s", plainXlsxS, 3, "xlsx_ratio");
    FigureBeside("csv_s", csvS, "plain_csv_s", plainCsvS, 3, "csv_ratio");
    FigureBeside("xlsx_cpu_s", xlsxCpu, "plain_xlsx_cpu_s", plainXlsxCpu, 3, "xlsx_cpu_ratio");
    FigureBeside("csv_cpu_s", csvCpu, "plain_csv_cpu_s", plainCsvCpu, 3, "csv_cpu_ratio");
    Figure("peak_memory_growth_mb", growthMb, 1);
    Figure("read_s", readS, 3);
    Figure("plain_read_s", plainReadS, 3);
    std::printf("rows: %d\n", rows);

    // The first preview page of a 10 000-row list: the list's first 10 000 rows.
    TListSource first = source;
    first.Select.prepend(QStringLiteral("select * from ("));
    first.Select.append(QStringLiteral(") rows 10000"));
    double previewMs = 0, previewCpuMs = 0, prepareMs = 0;
    int pages = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = CpuSeconds();
        std::unique_ptr<TListPrint> print = NewListPrint(first);
        double shownMs = 0, shownCpuMs = 0;
        ShowPrintPreview(*print, grid->Grid(), [&](QWidget* ADialog) {
            auto* preview = ADialog->findChild<QPrintPreviewWidget*>();
            while (preview && preview->pageCount() == 0) QCoreApplication::processEvents();
            if (preview) preview->grab();
            shownMs = timer.nsecsElapsed() / 1e6;
            shownCpuMs = (CpuSeconds() - cpu) * 1000;
            // The preview window and the pages, to look at (VELMORA_BENCH_SHOT=NAME).
            const QString shot = qEnvironmentVariable("VELMORA_BENCH_SHOT");
            if (!shot.isEmpty() && round == 0) {
                ADialog->grab().save(shot + QStringLiteral(".png"));
                PrintToPdf(*print, shot + QStringLiteral(".pdf"));
            }
            pages = preview ? preview->pageCount() : 0;
            static_cast<QDialog*>(ADialog)->reject();
        });
        previewMs = round ? qMin(previewMs, shownMs) : shownMs;
        previewCpuMs = round ? qMin(previewCpuMs, shownCpuMs) : shownCpuMs;
        // The reading and measuring alone, on a printer of its own.
        QPrinter printer(QPrinter::HighResolution);
        timer.start();
        print->Prepare(&printer);
        const double p = timer.nsecsElapsed() / 1e6;
        prepareMs = round ? qMin(prepareMs, p) : p;
    }
    std::printf("preview_rows: %d\n", 10000);
    Figure("first_preview_page_ms", previewMs, 1);
    Figure("first_preview_page_cpu_ms", previewCpuMs, 1);
    Figure("print_prepare_ms", prepareMs, 1);
    std::printf("print_pages: %d\n", pages);
    std::fflush(stdout);
    shell.List.reset();
    return 0;
}

const char* kUsage =
    "Использование:\n"
    "  velmora-bench grid DBPATH [TABLE]   документ объекта с таблицей TABLE (по умолчанию BIGLIST):\n"
    "                                      первые строки и выборка всех строк (Ctrl+End)\n"
    "  velmora-bench login DBPATH [DBPATH ...]  подключение и загрузка каталога\n"
    "  velmora-bench login --server DBPATH  вход через сервер Firebird: владелец, учётные записи\n"
    "                                      пользователя и администратора (копия базы)\n"
    "  velmora-bench card DBPATH           карточка сделки с вкладками и новая карточка продукта\n"
    "  velmora-bench pay DBPATH            карточка платежа по сделке с 1000 продуктов и OK\n"
    "  velmora-bench config DBPATH         конфигуратор, редакторы представления и карточки,\n"
    "                                      новое поле и суммирующее поле на больших таблицах\n"
    "  velmora-bench live DBPATH           список, следящий за изменениями других процессов,\n"
    "                                      рядом с простым ожиданием события\n"
    "  velmora-bench export DBPATH [TABLE] выгрузка списка TABLE (по умолчанию BIGLIST) в .xlsx\n"
    "                                      и CSV, первая страница предпросмотра печати\n"
    "Каждый замер печатается строкой \"имя: значение\" рядом с простым циклом isc_dsql_fetch\n"
    "или вставками по тем же строкам. card, pay, config и live меряют копию базы.";

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Remembered layouts and window sizes go to a scratch folder of this run.
    QTemporaryDir settingsDir;
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, settingsDir.path());
    const QStringList args = app.arguments().mid(1);
    // Internal: "--first grid|plain|split DBPATH TABLE", cold figures.
    const bool firstOnly = args.size() == 4 && args[0] == QStringLiteral("--first")
                           && (args[1] == QStringLiteral("grid") || args[1] == QStringLiteral("plain")
                               || args[1] == QStringLiteral("split"));
    const QString command = args.value(0);
    const bool writerOnly = args.size() == 2 && command == QStringLiteral("--live-writer");
    const bool ok = firstOnly || writerOnly
                    || ((command == QStringLiteral("grid") || command == QStringLiteral("export"))
                        && (args.size() == 2 || args.size() == 3))
                    || (command == QStringLiteral("login") && args.size() >= 2)
                    || ((command == QStringLiteral("card") || command == QStringLiteral("pay")
                        || command == QStringLiteral("config") || command == QStringLiteral("live"))
                       && args.size() == 2);
    if (!ok) {
        Print(stderr, QString::fromUtf8(kUsage));
        return 2;
    }
    int result = 1;
    try {
        InitProcess();
        if (firstOnly)
            result = RunFirst(args[1], args[2], args[3]);
        else if (command == QStringLiteral("grid"))
            result = RunGrid(args[1], args.size() > 2 ? args[2] : QStringLiteral("BIGLIST"));
        else if (command == QStringLiteral("login") && args[1] == QStringLiteral("--server") && args.size() == 3)
            result = RunLoginServer(args[2]);
        else if (command == QStringLiteral("export"))
            result = RunExport(args[1], args.size() > 2 ? args[2] : QStringLiteral("BIGLIST"));
        else if (command == QStringLiteral("login"))
            result = RunLogin(args.mid(1));
        else if (command == QStringLiteral("card"))
            result = RunCard(args[1]);
        else if (command == QStringLiteral("config"))
            result = RunConfig(args[1]);
        else if (command == QStringLiteral("live"))
            result = RunLive(args[1]);
        else if (writerOnly)
            result = RunLiveWriter(args[1]);
        else
            result = RunPay(args[1]);
    } catch (const Exception& e) {
        Print(stderr, QStringLiteral("velmora-bench: ") + e.Message());
    } catch (const std::exception& e) {
        Print(stderr, QStringLiteral("velmora-bench: ") + QString::fromUtf8(e.what()));
    }
    DoneProcess();
    return result;
}
