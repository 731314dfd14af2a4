// The grid window: the records of one table view in a grid with a toolbar
// (Add, Edit, Delete, Refresh, Close). Rows are fetched lazily, one at a
// time, as the grid shows them; after a card has committed a record only
// that row is re-read (or inserted at the focused position). It is the one
// list window of the program: object documents, detail tabs of cards, the
// value picker and the configurator's lists all use it or a subclass.
#pragma once

#include "ListExport.h"
#include "RowList.h"
#include "Sql.h"
#include "Tbl.h"
#include "WinToolBar.h"
#include "meta/Changes.h"
#include "meta/Obj.h"

#include <QElapsedTimer>
#include <QItemSelection>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class TAtr;
class TWinCard;
class TWinTbl;
class TWinTblDelegate;
class TWinTblGrid;
class TWinTblModel;

using TTblEvent = std::function<void(TWinTbl* AWinTbl)>;

// How the panel is placed in its parent: alClient fills the parent (through
// the parent's box layout, made when it has none); alNone leaves the place to
// Left, Top, Width and Height.
enum TAlign { alNone, alClient };

// Places a panel in its parent as AAlign says (the panels of the grid and of
// the configurator's editors).
void AlignPanel(QWidget* APanel, TAlign AAlign);

class TWinTbl {
public:
    // Creates the panel in AParent with the toolbar and the grid. AOwner is
    // the widget that owns the windows this one opens (cards), and the
    // panel's parent when AParent is nil.
    TWinTbl(QWidget* AOwner, QWidget* AParent);
    // Frees the grid, the query builder, the statements, the toolbar and the
    // view; the panel is left to its parent widget.
    virtual ~TWinTbl();
    TWinTbl(const TWinTbl&) = delete;
    TWinTbl& operator=(const TWinTbl&) = delete;

    // Choosing the view and compiling it. InitById and InitByName raise when
    // the view is missing; InitByUser raises only with ARaise, answers
    // whether a view was found and compiles only then.
    void InitById(int AId);
    void InitByName(TObj* AObj, TObjLink* AObjLink, const QString& ATblName);
    bool InitByUser(TObj* AObj, TObjLink* AObjLink, int AUserId, bool ARaise);

    // Writes the texts of the select, refresh and delete statements.
    void CreateSQL();
    // Runs the select and shows its first row; further rows come as the
    // grid shows them. Only on a new or closed grid.
    void Open();
    // Closes the select and empties the grid.
    void Close();
    // Close, then Open.
    void Reopen();
    // Fetches every remaining row. A long fetch shows its progress and lets
    // the window repaint; Esc stops it, keeping the rows fetched so far.
    void GotoEnd();

    // Id of the focused record; Null when none.
    Variant FocusedRecId() const;
    // Sets a named parameter of the select statement.
    void ParamByName(const QString& AName, const Variant& AValue);
    void EnableAddBtn();
    // Ids of the checked rows in grid order; Null at the end.
    Variant GetFirstChecked();
    Variant GetNextChecked();
    // Allows or forbids in-place editing of a field's column; false when the
    // view shows no such column (or no grid column shows it).
    bool EditableColumn(TFld* AFld, bool AEditable);
    // Focuses the grid on row ARow in the column of AFld, so that typing
    // edits that cell at once; false when there is no such row or column.
    bool FocusCell(int ARow, const TFld* AFld);
    // Rows fetched so far.
    int Count() const { return Rows.Count(); }
    // Row of the record among the fetched ones, -1 when none.
    int RowOfRecId(const Variant& ARecId) const;

    // The record's id of the parent filter of a link view (Null when the
    // view is not a link view; setting it there raises).
    Variant ParentId() const;
    void SetParentId(const Variant& AValue);
    void SetCheckSupport(bool AValue);
    bool CheckSupport() const { return FCheckSupport; }
    void SetAlign(TAlign AAlign);
    TAlign Align() const { return FAlign; }
    int Width() const;
    void SetWidth(int AValue);
    int Height() const;
    void SetHeight(int AValue);
    int Top() const;
    void SetTop(int AValue);
    int Left() const;
    void SetLeft(int AValue);

    // The panel and the grid (nil once their window has been destroyed).
    QWidget* GetPanel() const { return Panel; }
    QTableView* Grid() const;
    TWinTblModel* Model() const { return FModel.get(); }
    // Index of the focused row, -1 when none.
    int FocusedIndex() const;
    // Text of a cell: row ARow, result column ACol (a grid column's tag).
    QString CellText(int ARow, int ACol) const;
    // The list as it stands, for its export and printing (ListState with
    // the search and filters in words, the text of a value as a cell shows
    // it and the selected rows).
    TListSource ListSource() const;

    // The user's actions, as the toolbar and the keys run them.
    void Add();
    void Edit();
    // "Экспорт…" and "Печать…" of the toolbar and the context menu.
    void ExportClick();
    void PrintClick();

    // ---- Finding, ordering and totals. The server does all three on the
    // select statement; rows keep coming lazily and the grid never reorders
    // rows itself.

    // The search field on the toolbar: Ctrl+F puts the cursor in it, Esc
    // clears it and gives the focus back to the grid. What is typed is
    // searched a moment (SearchDelayMs) after the last key; a newer text
    // replaces an older one that has not run yet.
    QLineEdit* SearchEdit() const;
    int SearchDelayMs = 300;
    // Narrows an open list to the rows where any shown column contains
    // AText (TTblSql::SetSearch), on top of the filters and the parent link,
    // and reopens it; an empty text lists every row again. The select runs
    // on the worker thread of tables/SelectRunner.h, on the session's
    // connection, until its first screen of rows has come: Search returns at
    // once and the window goes on taking keys. Meanwhile the rows shown
    // before stay (the record commands wait), a newer text, Esc, closing or
    // reopening the list stops the running search on the server, and its
    // rows are never shown; a failure reaches the error handler.
    void Search(const QString& AText);
    // A search is running on the server.
    bool Searching() const { return FSearchTicket != 0; }
    // Orders by result column ACol, then by the key; -1 gives back the
    // view's own order. An open list is reopened (with a busy cursor while
    // the server sorts) and the current record stays current when it is
    // among the first MaxRowsToKeepCurrent rows of the new order.
    void SetOrder(int ACol, bool ADesc);
    int MaxRowsToKeepCurrent = 10000;
    // A click on the header of grid column AColumn: ascending, descending,
    // then the view's own order again; the header shows the arrow.
    void HeaderClick(int AColumn);
    // For a grid whose rows hold what the user checks or types (the product
    // lines of the payment and shipment cards): no search field, no ordering
    // by the header, no totals line and no remembered layout, since all of
    // them would reread or contradict the rows.
    void LockRows();
    bool RowsLocked() const { return FRowsLocked; }

    // The totals line under a list with columns of the 2-, 3- and 4-decimal
    // types: the row count and each such column's sum over the whole list
    // (filters, parent link and search), counted by the server on the
    // totals thread (tables/Totals.h) and counted anew after every reopen,
    // search, insert, edit and delete; with several rows selected, over the
    // selected rows instead.
    struct TTotals {
        enum TState { tsNone, tsCounting, tsReady, tsFailed };
        TState State = tsNone;      // tsNone: the view has no such column
        bool Selection = false;     // over the selected rows
        qint64 Rows = 0;
        std::vector<int> Cols;      // result columns summed
        std::vector<Variant> Sums;  // one per entry of Cols; Null: no values
        QString Error;              // tsFailed: the server's message
    };
    const TTotals& Totals() const { return FSelTotals.State == TTotals::tsReady ? FSelTotals : FTotals; }
    QString TotalsText() const;
    // What an empty list says while a search is in force.
    QString EmptyText() const
    {
        return Searching() ? QStringLiteral("Идёт поиск…") : QStringLiteral("Ничего не найдено");
    }
    QLabel* TotalsLabel() const;
    // Counts the list's totals anew (the grid calls it itself): they are
    // counting at once, and asked of the server once the events so far
    // (the painting of the rows in hand) are handled.
    void RefreshTotals();

    // The layout the user left (column widths, their order, the chosen
    // order) is kept per user and view in the settings of this machine and
    // restored when the view is compiled again; "Вид по умолчанию" on the
    // toolbar (ResetLayout) forgets it and puts the view's own layout back.
    void ResetLayout();
    QString LayoutKey() const;

    // The list as it stands, for whatever prints or exports it: the select
    // as it runs now (filters, parent link, search and order) with its
    // parameter values by name, the shown columns in shown order with their
    // captions and field types, and the current totals. Raises when a
    // parameter has no value (a detail grid without its parent).
    struct TListColumn {
        int ResultCol = -1;   // -1: a calculated column (AddCalcColumn)
        QString Capt;
        TFld* Fld = nullptr;  // nil for a calculated column
        TFldType FldType = ftString;
    };
    struct TListState {
        QStringList Select;
        std::vector<std::pair<QString, Variant>> Params;
        std::vector<TListColumn> Columns;
        TTotals Totals;
    };
    TListState ListState() const;

    // Money as money: the text a value of a field type shows in the grid
    // (the three numeric types with all their decimals and grouped digits,
    // in the locale's separators; "да" for a set flag).
    static QString ValueText(const Variant& AValue, TFldType AFldType);
    // A column computed from a fetched row, shown after the view's columns;
    // not editable, not searched, ordered or summed by the server.
    using TCalcColumn = std::function<Variant(int ARow)>;
    void AddCalcColumn(const QString& ACapt, TFldType AFldType, TCalcColumn AValue, TFld* AAfterFld = nullptr);
    // Heads the grid column of AFld with ACapt instead of the node's caption.
    void SetColumnCaption(TFld* AFld, const QString& ACapt);

    std::unique_ptr<TTbl> Tbl;
    std::unique_ptr<TTblSql> TblSql;
    TTblEvent OnAfterChange;  // after an Add or Edit card has closed and after a deletion
    TTblEvent OnAddClick;     // at the very start of Add, before the card is created
    TTblEvent OnChange;       // when the focused row changes
    std::function<void()> OnDblClick;  // the grid's double click; Edit unless replaced
    TInfo Info;                        // handed to every card the grid opens
    bool EnterEdits = false;           // Enter on a row runs Edit (documents; cards keep Enter for OK)
    // Open makes the first row current, so that Edit and Delete work at
    // once; the configurator's lists open with no row focused, since every
    // focus there opens the lists and editors that follow it.
    bool FocusFirstRow = true;
    std::unique_ptr<TWinToolBar> WinToolBar;

    // An open grid follows what other users commit in its table (and in the
    // tables its path columns read): changed rows are read again in place, a
    // row that no longer matches the view's filters or the search goes, a new
    // matching one is added where the chosen order puts it among the fetched
    // rows (in the view's own order: after them), marked (LiveAdded), and the
    // totals are counted again. The current
    // row, the selection, the scroll position and an edited cell stay.
    // OnLiveChange runs after each batch of such changes.
    TTblEvent OnLiveChange;
    bool LiveAdded(int ARow) const;
    // Whether the grid is waiting for other users' changes.
    bool Live() const { return FLiveHandle != 0; }
    // Whether changes that reached the grid wait for their turn.
    bool LiveBusy() const
    {
        return FLiveQueueHead < FLiveQueue.size() || !FLivePathQueue.empty() || FLiveTicket || FLiveRows;
    }

    // How often a long GotoEnd lets the window react (milliseconds of
    // fetching between two rounds of events; 0: every 1024 rows).
    int FetchEventsMs = 200;

    // Virtual operations, in slot order.
    virtual void BeforePost(QObject* Sender, bool ANewCard, bool& ASkipPost);
    virtual void BeforeCommit(QObject* Sender, bool& DoAction);
    virtual void DeleteClick();
    virtual void DeleteRecord();
    virtual void DoChange();
    virtual void InitSQL();
    virtual void SetupFilters();
    virtual bool ConfirmDelete();
    virtual void BeforeShowNewCard(TWinCard* ACard);
    virtual std::unique_ptr<TWinCard> CreateCard(bool ANew);

    // For subclasses and the cards the grid opens.
    void GetDataByIndexFld(int AIndex, TFld* AFld, Variant& AValue) const;
    void SetDataByIndexFld(int AIndex, TFld* AFld, const Variant& AValue);
    bool IsChecked(int AIndex) const;
    // Sets a row's check mark without events or repainting (see Repaint).
    void SetChecked(int AIndex, bool AChecked);
    // Repaints every row: check marks and values set without events.
    void Repaint();
    // The after-commit handler given to cards: re-reads the committed row in
    // place, or inserts a new one at the focused position.
    void DoPost(TAtr* Sender);
    // A finished in-place edit: the text converted by the column's field type
    // replaces the value of the fetched row. Nothing is written to the database.
    void SetCellText(int ARow, int ACol, const QString& AText);
    // The value a text typed into result column ACol stands for (raises the
    // conversion's error), and whether it stands for one.
    Variant CellTextToValue(int ACol, const QString& AText) const;
    bool CellTextIsValue(int ACol, const QString& AText) const;

protected:
    QWidget* Owner;
    QPointer<TWinTblGrid> vt;

    void UpdateButtons();
    void CreateColumns();
    // Initialises a new card (placed over the grid, owned as the grid's
    // cards are) with the user's card of the listed object; a card whose
    // initialisation fails is freed.
    std::unique_ptr<TWinCard> InitUserCard(std::unique_ptr<TWinCard> ACard) const;
    // Index of the result column showing AFld, -1 when none.
    int ResultColOfFld(const TFld* AFld) const;

private:
    friend class TWinTblModel;
    friend class TWinTblGrid;
    friend class TWinTblDelegate;

    QPointer<QWidget> Parent;
    std::unique_ptr<TIBSQL> IBSQLSelect;
    std::unique_ptr<TIBSQL> IBSQLRefresh;
    std::unique_ptr<TIBSQL> IBSQLDelete;
    TRowList Rows;
    QPointer<QWidget> Panel;
    bool Deleting = false;
    bool FocusedRow = false;
    QPersistentModelIndex LastFindChecked;

    std::unique_ptr<TWinTblModel> FModel;
    std::vector<int> FColumns;  // tag (result column) of each grid column
    QPointer<QLabel> FProgress;
    bool FCheckSupport = false;
    TAlign FAlign = alNone;
    // Shared with a running GotoEnd, which may outlive the window while it
    // lets events through.
    struct TFetchState {
        bool Alive = true;
        bool Running = false;
        bool Stop = false;
    };
    std::shared_ptr<TFetchState> FFetch;

    bool SelectActive() const;
    // Fetches one row; AShow: the grid hears of it at once.
    void FetchRow(bool AShow = true);
    // Fetches rows while the last one is within the grid's visible area.
    void FetchVisible();
    bool LastRowVisible() const;
    void GridKeyDown(QKeyEvent* AEvent, bool& AHandled);
    void GridChange(bool ANode);
    void SelectionChanged(const QItemSelection& ASelected, const QItemSelection& ADeselected);
    // Focuses and selects a row (nothing when ARow < 0).
    void FocusRow(int ARow);
    // Removes grid row ARow and focuses the next row, else the previous one.
    void RemoveRowAndFocusNext(int ARow);
    // Re-reads record ARecId into row ARow; false when the refresh statement
    // found no row.
    bool RefreshRow(int ARow, const Variant& ARecId);
    bool BtnEnabled(TBtnType ABtnType) const;
    void SetBtnEnabled(TBtnType ABtnType, bool AValue);
    void ShowProgress(bool AVisible);

    // Other users' changes. They are queued by record; a few dozen records
    // at a time are read again by one statement on the select runner's
    // thread, and their rows put in place a few milliseconds per turn of
    // the event loop, so that a stream of them never holds the window up.
    int FLiveHandle = 0;
    std::unique_ptr<TIBSQL> IBSQLLive;      // the select narrowed to a chunk of keys
    std::unique_ptr<TIBSQL> IBSQLLivePath;  // keys of the rows reading changed rows through a path
    std::vector<int> FLiveQueue;            // records to read again, in the order they changed
    size_t FLiveQueueHead = 0;              // the first of them not handled yet
    QSet<int> FLiveQueued;
    quint64 FLiveTicket = 0;                // the read running on the runner's thread
    std::vector<int> FLiveReading;          // the records it reads (or read, while FLiveRows waits)
    std::unique_ptr<TRowList> FLiveRows;    // what it found, waiting to be put in place
    // Changed records of the tables path columns read, not yet turned into
    // records of the list.
    std::vector<std::pair<QString, int>> FLivePathQueue;
    std::unique_ptr<QTimer> FLiveTimer;     // the next turn
    std::unique_ptr<QTimer> FLiveTotalsTimer;  // the count after the one running
    bool FLiveRecount = false;              // changes came while the totals were counted
    QElapsedTimer FLiveTotalsClock;         // since the last count for changes began
    QSet<int> FLiveAdded;                   // ids of the rows added for other users
    void StartLive();
    void StopLive();
    void LiveChanges(const std::vector<TChange>& AChanges);
    // Puts what the last read found in place, and starts the next read.
    void LiveTurn();
    // The read of ATicket has ended.
    void LiveReadDone(quint64 ATicket);
    // Puts the records AKeys, read again as AFound, in place; when the turn
    // (timed by AClock) is over, those not placed yet go back to the queue.
    void LiveApply(const std::vector<int>& AKeys, const TRowList& AFound, const QElapsedTimer& AClock);
    // Puts records back in front of the queue, to be read again.
    void LiveRequeue(const std::vector<int>& AKeys);
    // Queues the listed records that read the queued path records (a chunk of them).
    void LiveExpandPaths();
    // Replaces fetched row ARow by row AFoundRow of AFound, keeping what the
    // user typed into editable columns.
    void LiveReplace(int ARow, const TRowList& AFound, int AFoundRow);
    void LiveRemove(int ARow);
    bool LiveOnScreen(int ARow) const;
    // Where a record new to the list goes: its row, -1 when it belongs after
    // the rows fetched so far and the select will bring it.
    int LiveInsertPos(const TRowList& AFound, int AFoundRow);
    // The totals follow a batch of changes without stopping a count running.
    void LiveTotals();
    // Finding, ordering, totals and layout.
    QPointer<QLineEdit> FSearchEdit;
    QPointer<QTimer> FSearchTimer;
    QPointer<QLabel> FTotalsLabel;
    QPointer<QTimer> FLayoutTimer;
    bool FRowsLocked = false;
    bool FCounterUsed = false;
    bool FRestoringLayout = false;
    quint64 FTotalsTicket = 0;
    TTotals FTotals;
    TTotals FSelTotals;
    struct TCalc {
        QString Capt;
        TFldType FldType;
        TCalcColumn Value;
    };
    std::vector<TCalc> FCalc;
    std::vector<std::pair<int, QString>> FCaptions;  // result column, caption
    QString ColumnCaption(int AResultCol) const;
    QString CalcText(int ARow, int ACalc) const;
    void SetupListTools();
    bool EditKey(QObject* AEdit, QKeyEvent* AEvent);
    // Esc while searching: the text goes and the whole list comes back.
    void ClearSearch();
    // A search on the worker: the statement the next one runs on, and the
    // ticket of the running one.
    std::unique_ptr<TIBSQL> IBSQLSearch;
    quint64 FSearchTicket = 0;
    bool FSearchFailed = false;  // the last search failed: the list is open, with no rows
    // Hears the select runner's reports (made on first use).
    std::unique_ptr<QObject> FRunnerHome;
    void ListenToRunner();
    void StartSearch();
    // Stops a running search and waits until the server has let go of it.
    void StopSearch();
    void SearchDone(quint64 ATicket);
    // Rows that fit the grid's height.
    int ScreenRows() const;
    // Replaces the fetched rows by AFound (nil: none) and leaves no row current.
    void ResetRows(TRowList* AFound);
    void ReopenKeeping(const Variant& ARecId);
    void UpdateSortIndicator();
    bool FTotalsAsked = false;  // a count is to be asked for once the events so far are handled
    // The totals line says they are being counted; a count of the old rows stops.
    void TotalsPending();
    void RequestTotals();
    void TotalsCounted(quint64 ATicket);
    void SelectionTotals();
    void UpdateTotalsLabel();
    void RestoreLayout();
    void SaveLayout();
    void LayoutChanged();
    QString LayoutSignature() const;
    void DefaultWidths();
};

// Grid window classes chosen by the name of a detail link ("DealProd",
// "DealPaym", "DealShip" are the sales grids); any other name gives a plain
// TWinTbl. Units with grid subclasses register them once at start.
using TWinTblClass = std::function<std::unique_ptr<TWinTbl>(QWidget* AOwner, QWidget* AParent)>;
void RegisterWinTblClass(const QString& ALinkName, TWinTblClass AClass);  // an empty class unregisters
std::unique_ptr<TWinTbl> CreateWinTblByLinkName(const QString& ALinkName, QWidget* AOwner, QWidget* AParent);
