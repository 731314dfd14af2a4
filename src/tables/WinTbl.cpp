#include "WinTbl.h"

#include "WinListExport.h"
#include "WinListPrint.h"
#include "WinTblModel.h"
#include "SelectRunner.h"
#include "Totals.h"

#include "app/Application.h"
#include "app/FuncWin.h"
#include "app/func.h"
#include <QPushButton>  // before WinCard.h, whose button pointers need the class
#include "cards/WinCard.h"
#include "records/Atr.h"

#include <QApplication>
#include <QBoxLayout>
#include <QColor>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QHash>
#include <QScrollBar>
#include <QScopedValueRollback>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QLineEdit>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>

namespace {

int ColumnWidth(TFldType AFldType)
{
    switch (AFldType) {
    case ftPK:
    case ftInt:
    case ftBoolean: return 50;
    case ftString:
    case ftFK:
    case ftFormula: return 150;
    case ftNum182:
    case ftNum183:
    case ftNum184: return 100;
    case ftDate: return 70;
    }
    return 100;
}

bool IsDecimalType(TFldType AFldType)
{
    return AFldType == ftNum182 || AFldType == ftNum183 || AFldType == ftNum184;
}

int Decimals(TFldType AFldType)
{
    return AFldType == ftNum182 ? 2 : AFldType == ftNum183 ? 3 : 4;
}

// Hands the key presses of a widget to a function first.
class TKeyHook : public QObject {
public:
    TKeyHook(QObject* AWatched, std::function<bool(QKeyEvent*)> AProc) : QObject(AWatched), FProc(std::move(AProc))
    {
        AWatched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
        return AEvent->type() == QEvent::KeyPress && FProc(static_cast<QKeyEvent*>(AEvent));
    }

private:
    std::function<bool(QKeyEvent*)> FProc;
};

std::map<QString, TWinTblClass>& WinTblClasses()
{
    static std::map<QString, TWinTblClass> classes;
    return classes;
}

}  // namespace

// ----------------------------------------------------------------- TWinTbl

TWinTbl::TWinTbl(QWidget* AOwner, QWidget* AParent)
    : Owner(AOwner), Parent(AParent), FFetch(std::make_shared<TFetchState>())
{
    // 1. The panel.
    Panel = new QWidget(AParent ? AParent : AOwner);
    auto* layout = new QVBoxLayout(Panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // 2. The statements.
    IBSQLSelect = NewIBSQL();
    IBSQLRefresh = NewIBSQL();
    IBSQLDelete = NewIBSQL();

    // 3. The toolbar.
    WinToolBar = std::make_unique<TWinToolBar>(Owner, Panel);
    // The toolbar, with the search field at the right of its row (outside the
    // bar, so that many buttons never push it out of sight).
    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 2, 0);
    top->addWidget(WinToolBar->ToolBar(), 1);
    layout->addLayout(top);
    WinToolBar->AddBtn(btAdd, QStringLiteral("Добавить"), [this](QObject*) { Add(); });
    WinToolBar->AddBtn(btEdit, QStringLiteral("Изменить"), [this](QObject*) { Edit(); });
    WinToolBar->AddBtn(btDel, QStringLiteral("Удалить"), [this](QObject*) { DeleteClick(); });
    WinToolBar->AddBtn(btReopen, QStringLiteral("Обновить"), [this](QObject*) { Reopen(); });
    WinToolBar->AddBtn(btClose, QStringLiteral("Закрыть"), [this](QObject*) { Close(); });
    WinToolBar->GetByBtnType(btClose)->SetVisible(DevMode);
    WinToolBar->AddBtn(btDefaultView, QStringLiteral("Вид по умолчанию"), [this](QObject*) { ResetLayout(); });

    // 4. The grid.
    FModel = std::make_unique<TWinTblModel>(this);
    vt = new TWinTblGrid(this, Panel);
    layout->addWidget(vt, 1);
    vt->setModel(FModel.get());
    vt->setItemDelegate(new TWinTblDelegate(this, vt));
    vt->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be selected (Ctrl, Shift): the totals follow them.
    vt->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A cell open for editing takes a double click or the first typed key.
    vt->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked |
                        QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
    vt->setShowGrid(true);
    vt->setWordWrap(false);
    vt->setSortingEnabled(false);
    vt->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    vt->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    vt->horizontalHeader()->setVisible(true);
    vt->horizontalHeader()->setHighlightSections(false);
    vt->horizontalHeader()->setStretchLastSection(false);
    vt->verticalHeader()->setVisible(false);
    vt->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    vt->verticalHeader()->setDefaultSectionSize(vt->fontMetrics().height() + 6);
    vt->setMouseTracking(true);

    // 5. Grid events: focus tracking; keys, double click and fetching are
    // the grid component's.
    QObject::connect(vt->selectionModel(), &QItemSelectionModel::selectionChanged, vt,
                     [this](const QItemSelection& ASelected, const QItemSelection& ADeselected) {
                         SelectionChanged(ASelected, ADeselected);
                     });
    OnDblClick = [this] { Edit(); };

    FProgress = new QLabel(Panel);
    FProgress->setContentsMargins(4, 2, 4, 2);
    FProgress->hide();
    layout->addWidget(FProgress);

    // The totals line, between the grid and the progress of a long fetch.
    FTotalsLabel = new QLabel(Panel);
    FTotalsLabel->setObjectName(QStringLiteral("totals"));
    FTotalsLabel->setContentsMargins(4, 2, 4, 2);
    FTotalsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FTotalsLabel->hide();
    layout->insertWidget(layout->indexOf(FProgress), FTotalsLabel);
    SetupListTools();

    // What goes out of the list as it stands: right of the search field, so
    // that a narrow window moves them (not the search) into the toolbar's
    // overflow menu; and in the grid's context menu.
    WinToolBar->AddBtn(btExport, QStringLiteral("Экспорт…"), [this](QObject*) { ExportClick(); });
    WinToolBar->AddBtn(btPrint, QStringLiteral("Печать…"), [this](QObject*) { PrintClick(); });
    vt->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (TBtnType kind : {btExport, btPrint}) {
        TWinToolBtn* btn = WinToolBar->GetByBtnType(kind);
        auto* action = new QAction(btn->Caption(), vt);
        QObject::connect(action, &QAction::triggered, vt, [this, kind] {
            RunUserAction([this, kind] { kind == btExport ? ExportClick() : PrintClick(); });
        });
        vt->addAction(action);
    }

    if (AParent || AOwner) Panel->show();

    // 6. Input focus.
    if (vt->focusPolicy() != Qt::NoFocus) vt->setFocus();

    // 7. The view and the query builder.
    Tbl = std::make_unique<TTbl>();
    TblSql = std::make_unique<TTblSql>();
}

TWinTbl::~TWinTbl()
{
    StopSearch();
    StopLive();
    FFetch->Alive = false;
    FFetch->Stop = true;
    if (FLayoutTimer && FLayoutTimer->isActive()) SaveLayout();
    if (FCounterUsed) {
        if (FTotalsTicket) TTotalsCounter::Instance()->Cancel(FTotalsTicket);
        TTotalsCounter::Instance()->Release();
    }
    delete vt.data();
    FModel.reset();
    TblSql.reset();
    IBSQLSelect.reset();
    IBSQLRefresh.reset();
    IBSQLDelete.reset();
    IBSQLSearch.reset();
    WinToolBar.reset();
    Tbl.reset();
}

// -------------------------------------------------------- initialisation

void TWinTbl::InitById(int AId)
{
    Tbl->RaiseLoad = true;
    Tbl->LoadById(AId);
    InitSQL();
}

void TWinTbl::InitByName(TObj* AObj, TObjLink* AObjLink, const QString& ATblName)
{
    Tbl->RaiseLoad = true;
    Tbl->LoadByName(AObj, AObjLink, ATblName);
    InitSQL();
}

bool TWinTbl::InitByUser(TObj* AObj, TObjLink* AObjLink, int AUserId, bool ARaise)
{
    Tbl->RaiseLoad = ARaise;
    const bool found = Tbl->LoadCurrent(AObj, AObjLink, AUserId);
    if (found) InitSQL();
    return found;
}

void TWinTbl::InitSQL()
{
    TblSql->Clear();
    TblSql->CreateBaseSQL(Tbl.get());
    TblSql->LoadFilters();
    SetupFilters();
    TblSql->AddFilters();
    CreateColumns();
    RestoreLayout();
    UpdateButtons();
}

void TWinTbl::SetupFilters() {}

void TWinTbl::CreateColumns()
{
    FModel->Reset([this] {
        FColumns.clear();
        for (int i = 0; i < static_cast<int>(TblSql->SelectFldList.size()); ++i)
            if (i != 0 || TblSql->ShowPKCol) FColumns.push_back(i);
    });
    FTotals = TTotals();
    FSelTotals = TTotals();
    for (int col : FColumns)
        if (IsDecimalType(TblSql->SelectFldList[col]->TblTree->Fld->FldType)) FTotals.Cols.push_back(col);
    UpdateTotalsLabel();  // shown once the list is open and counted
    // The view's own widths are no layout of the user's.
    const QScopedValueRollback<bool> quiet(FRestoringLayout, true);
    DefaultWidths();
    UpdateSortIndicator();
}

void TWinTbl::DefaultWidths()
{
    if (!vt) return;
    // The widths were chosen for the design font: scaled to the one in use,
    // and never narrower than the column's caption.
    for (int c = 0; c < static_cast<int>(FColumns.size()); ++c)
        vt->setColumnWidth(c, qMax(ScaleX(ColumnWidth(TblSql->SelectFldList[FColumns[c]]->TblTree->Fld->FldType)),
                                   vt->horizontalHeader()->sectionSizeHint(c)));
    for (size_t k = 0; k < FCalc.size(); ++k) {
        const int c = static_cast<int>(FColumns.size() + k);
        vt->setColumnWidth(c, qMax(ScaleX(ColumnWidth(FCalc[k].FldType)), vt->horizontalHeader()->sectionSizeHint(c)));
    }
}

void TWinTbl::CreateSQL()
{
    TblSql->SetSQL(IBSQLSelect->SQL, IBSQLRefresh->SQL, IBSQLDelete->SQL);
}

// ------------------------------------------------------ opening, fetching

bool TWinTbl::SelectActive() const
{
    return IBSQLSelect && IBSQLSelect->Open() && !IBSQLSelect->Eof();
}

void TWinTbl::Open()
{
    if (ShowDebugMessages)
        DebugMessageFmt(QStringLiteral("SQL-запросы для таблицы %s\r\r%s\r%s\r%s"),
                        {Tbl->GetObj() ? Tbl->GetObj()->Capt : QString(), IBSQLSelect->Text(), IBSQLRefresh->Text(),
                         IBSQLDelete->Text()});
    TblSql->SetParams(IBSQLSelect.get(), stSelect);
    IBSQLSelect->ExecQuery();
    StartLive();
    // The rows that fit come at once; scrolling fetches the others.
    for (int n = ScreenRows(); n > 0 && SelectActive(); --n) FetchRow(false);
    FModel->ShowFetched();
    UpdateButtons();
    if (FocusFirstRow) FocusRow(0);
    RefreshTotals();
    if (vt) vt->viewport()->update();
}

void TWinTbl::FetchRow(bool AShow)
{
    if (!SelectActive()) return;
    // A row another user added is shown already (after the fetched ones).
    while (!FLiveAdded.isEmpty() && FLiveAdded.contains(IBSQLSelect->Fields(0).AsInteger())) {
        IBSQLSelect->Next();
        if (!SelectActive()) return;
    }
    Rows.Append(*IBSQLSelect);
    if (AShow) FModel->ShowFetched();
    IBSQLSelect->Next();
}

bool TWinTbl::LastRowVisible() const
{
    if (!vt) return false;
    const int last = FModel->rowCount() - 1;
    if (last < 0) return true;
    return vt->rowViewportPosition(last) < vt->viewport()->height();
}

void TWinTbl::FetchVisible()
{
    if (FFetch->Running || !vt) return;
    // A bound keeps a grid whose rows take no height from reading on.
    for (int n = 0; n < 1000 && SelectActive(); ++n) {
        FetchRow();
        if (!LastRowVisible()) break;
    }
}

void TWinTbl::GotoEnd()
{
    if (FFetch->Running || !SelectActive()) return;
    std::shared_ptr<TFetchState> state = FFetch;
    state->Running = true;
    state->Stop = false;
    bool paused = false;
    auto done = qScopeGuard([&] {
        if (paused) QApplication::restoreOverrideCursor();
        if (!state->Alive) return;
        state->Running = false;
        FModel->ShowFetched();
        ShowProgress(false);
        // What other users changed meanwhile, now that the rows hold still.
        if (FLiveTimer && LiveBusy()) FLiveTimer->start(0);
    });
    TFetchGate gate(&state->Stop);
    QElapsedTimer timer;
    timer.start();
    qint64 nextPause = FetchEventsMs;
    while (SelectActive() && !state->Stop) {
        if (!FLiveAdded.isEmpty() && FLiveAdded.contains(IBSQLSelect->Fields(0).AsInteger())) {
            IBSQLSelect->Next();
            continue;
        }
        Rows.Append(*IBSQLSelect);
        IBSQLSelect->Next();
        if ((Rows.Count() & 1023) == 0 && timer.elapsed() >= nextPause) {
            if (!paused) {
                paused = true;
                QApplication::setOverrideCursor(Qt::BusyCursor);
            }
            FModel->ShowFetched();
            ShowProgress(true);
            QCoreApplication::processEvents();
            if (!state->Alive) return;
            nextPause = timer.elapsed() + FetchEventsMs;
        }
    }
}

void TWinTbl::ShowProgress(bool AVisible)
{
    if (!FProgress) return;
    if (AVisible)
        FProgress->setText(QStringLiteral("Получено строк: %1. Esc — остановить").arg(Rows.Count()));
    FProgress->setVisible(AVisible);
}

void TWinTbl::Close()
{
    StopSearch();
    FSearchFailed = false;
    StopLive();
    IBSQLSelect->Close();
    if (FocusedRecId().IsNull()) UpdateButtons();
    ResetRows(nullptr);
}

void TWinTbl::ResetRows(TRowList* AFound)
{
    // Emptying the grid clears its focus, which reports the change.
    if (vt) {
        vt->selectionModel()->clearSelection();
        vt->selectionModel()->clearCurrentIndex();
    }
    FModel->Reset([&] {
        if (AFound)
            Rows.Swap(*AFound);
        else
            Rows.Clear();
    });
    FLiveAdded.clear();
    LastFindChecked = QPersistentModelIndex();
    FocusedRow = false;
}

void TWinTbl::Reopen()
{
    Close();
    Open();
}

// ------------------------------------------------------------ cell text

QString TWinTbl::CellText(int ARow, int ACol) const
{
    const Variant v = Rows.Value(ARow, ACol);
    if (v.IsEmptyOrNull()) return {};
    return ValueText(v, TblSql->SelectFldList.at(ACol)->TblTree->Fld->FldType);
}

QString TWinTbl::ValueText(const Variant& AValue, TFldType AFldType)
{
    if (AValue.IsEmptyOrNull()) return {};
    if (AFldType == ftBoolean) {
        const bool yes =
            (AValue.IsNumeric() && AValue == Variant(1)) || (AValue.Type() == VarType::Boolean && AValue.ToBool());
        return yes ? QStringLiteral("да") : QString();
    }
    if (IsDecimalType(AFldType) && AValue.IsNumeric()) {
        try {
            return Format(QStringLiteral("%.%1n").arg(Decimals(AFldType)), {AValue});
        } catch (const Exception&) {
        }
    }
    return AValue.AsText();
}

Variant TWinTbl::CellTextToValue(int ACol, const QString& AText) const
{
    const TFldType type = TblSql->SelectFldList.at(ACol)->TblTree->Fld->FldType;
    const bool number = type == ftInt || type == ftNum182 || type == ftNum183 || type == ftNum184;
    return StrToVarByFldType(number ? RemoveDigitGroupSpaces(AText) : AText, type);
}

bool TWinTbl::CellTextIsValue(int ACol, const QString& AText) const
{
    try {
        CellTextToValue(ACol, AText);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void TWinTbl::SetCellText(int ARow, int ACol, const QString& AText)
{
    const TSelectFld* col = TblSql->SelectFldList.at(ACol).get();
    if (!col->Editable) return;
    Rows.SetValue(ARow, ACol, CellTextToValue(ACol, AText));
    FModel->RowChanged(ARow);
}

// ------------------------------------------------------- focus, buttons

int TWinTbl::FocusedIndex() const
{
    if (!FocusedRow || !vt) return -1;
    // The grid selects whole rows, one at a time: the focused row is the
    // selected one (a row that is merely current, as when the grid takes the
    // input focus, is not).
    // With several rows selected, the current one among them.
    const QItemSelection selection = vt->selectionModel()->selection();
    if (selection.isEmpty()) return -1;
    const QModelIndex current = vt->currentIndex();
    if (current.isValid() && vt->selectionModel()->isRowSelected(current.row(), QModelIndex())) return current.row();
    return selection.first().top();
}

Variant TWinTbl::FocusedRecId() const
{
    const int row = FocusedIndex();
    return row < 0 ? Variant::Null() : Rows.Value(row, 0);
}

void TWinTbl::SelectionChanged(const QItemSelection& ASelected, const QItemSelection& ADeselected)
{
    // Moving from one row to another is reported as two changes: the old
    // row left (no node), then the new one focused.
    if (!ADeselected.isEmpty()) GridChange(false);
    if (!ASelected.isEmpty()) GridChange(true);
    SelectionTotals();
}

void TWinTbl::GridChange(bool ANode)
{
    FocusedRow = ANode && !Deleting;
    DoChange();
}

void TWinTbl::DoChange()
{
    UpdateButtons();
    if (OnChange) OnChange(this);
}

void TWinTbl::FocusRow(int ARow)
{
    if (!vt || ARow < 0 || ARow >= FModel->rowCount()) return;
    const QModelIndex current = vt->currentIndex();
    const QModelIndex target = FModel->index(ARow, current.isValid() ? current.column() : 0);
    vt->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    vt->scrollTo(target);
}

bool TWinTbl::BtnEnabled(TBtnType ABtnType) const
{
    TWinToolBtn* btn = WinToolBar->GetByBtnType(ABtnType);
    return btn && btn->Enabled();
}

void TWinTbl::SetBtnEnabled(TBtnType ABtnType, bool AValue)
{
    if (TWinToolBtn* btn = WinToolBar->GetByBtnType(ABtnType)) btn->SetEnabled(AValue);
}

void TWinTbl::UpdateButtons()
{
    const bool open = IBSQLSelect->Open();
    SetBtnEnabled(btAdd, open);
    SetBtnEnabled(btReopen, open);
    SetBtnEnabled(btClose, open);
    SetBtnEnabled(btExport, open);
    SetBtnEnabled(btPrint, open);
    for (QAction* action : vt ? vt->actions() : QList<QAction*>()) action->setEnabled(open);
    // While a search runs the rows shown are the old list's, and the
    // connection is the search's.
    const bool record = !Searching() && !FocusedRecId().IsNull();
    SetBtnEnabled(btEdit, record);
    SetBtnEnabled(btDel, record);
}

void TWinTbl::EnableAddBtn()
{
    SetBtnEnabled(btAdd, true);
}

// ------------------------------------------------------------------ keys

void TWinTbl::GridKeyDown(QKeyEvent* AEvent, bool& AHandled)
{
    const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
    switch (AEvent->key()) {
    case Qt::Key_End:
        // Every row, then the last one focused (the grid's own move would
        // go to the first row while no row is current).
        if (mods & Qt::ControlModifier) {
            AHandled = true;
            GotoEnd();
            FocusRow(FModel->rowCount() - 1);
        }
        break;
    case Qt::Key_Insert:
        if (BtnEnabled(btAdd)) {
            AHandled = true;
            Add();
        }
        break;
    case Qt::Key_Delete:
        if (BtnEnabled(btDel)) {
            AHandled = true;
            DeleteClick();
        }
        break;
    case Qt::Key_F2:
        if (BtnEnabled(btEdit)) {
            AHandled = true;
            Edit();
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (EnterEdits && !mods && BtnEnabled(btEdit)) {
            AHandled = true;
            Edit();
        }
        break;
    case Qt::Key_Escape:
        if (Searching()) {
            AHandled = true;
            ClearSearch();
        }
        break;
    case Qt::Key_F5:
        if (BtnEnabled(btReopen)) {
            AHandled = true;
            Reopen();
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------- card hooks

void TWinTbl::BeforePost(QObject*, bool, bool& ASkipPost)
{
    ASkipPost = false;
}

void TWinTbl::BeforeCommit(QObject*, bool& DoAction)
{
    DoAction = true;
}

void TWinTbl::BeforeShowNewCard(TWinCard*) {}

// ------------------------------------------------------- after a commit

bool TWinTbl::RefreshRow(int ARow, const Variant& ARecId)
{
    TblSql->RefreshFilter->FilterTree->Value = ARecId;
    auto close = qScopeGuard([this] { IBSQLRefresh->Close(); });
    TblSql->SetParams(IBSQLRefresh.get(), stRefresh);
    IBSQLRefresh->ExecQuery();
    if (IBSQLRefresh->Eof()) return false;
    Rows.Replace(ARow, *IBSQLRefresh);
    return true;
}

void TWinTbl::DoPost(TAtr* Sender)
{
    if (!Sender->NewForEvent) {
        const int row = FocusedIndex();
        if (row < 0) throw Exception(QStringLiteral("TWinTbl.DoPost: no row selected"));
        if (RefreshRow(row, Sender->RecId()))
            FModel->RowChanged(row);
        else
            // The record can no longer be read back (it is gone): so is its row.
            RemoveRowAndFocusNext(row);
    } else {
        const int focused = FocusedIndex();
        const int b = focused < 0 ? 0 : focused;
        Rows.Insert(b, TRow(TblSql->SelectFldList.size(), Variant::Null()));
        bool found = false;
        try {
            found = RefreshRow(b, Sender->RecId());
        } catch (...) {
            Rows.Delete(b);
            throw;
        }
        if (!found) {
            Rows.Delete(b);
        } else {
            FModel->InsertRow(b);
            FocusRow(b);
        }
    }
    if (vt && !vt->hasFocus()) vt->viewport()->update();
    RefreshTotals();
}

// ------------------------------------------------- other users' changes

namespace {

// Records read again by one statement at most, and how long one turn of the
// event loop may spend on other users' changes.
constexpr int kLiveChunk = 64;
constexpr qint64 kLiveTurnMs = 5;
// A count of the totals started because of other users' changes waits at
// most this long after the previous one ended.
constexpr int kLiveTotalsPauseMs = 1000;

QString LiveKeyList()
{
    QStringList keys;
    for (int i = 0; i < kLiveChunk; ++i) keys << QStringLiteral(":LIVE_KEY%1").arg(i);
    return keys.join(QStringLiteral(", "));
}

void SetLiveKeys(TIBSQL& ASql, const std::vector<int>& AKeys)
{
    for (int i = 0; i < kLiveChunk; ++i) {
        TIBParam& p = ASql.ParamByName(QStringLiteral("LIVE_KEY%1").arg(i));
        if (i < static_cast<int>(AKeys.size()))
            p.SetAsInteger(AKeys[i]);
        else
            p.SetAsVariant(Variant::Null());
    }
}

}  // namespace

void TWinTbl::StartLive()
{
    StopLive();
    TChangeFeed* feed = TChangeFeed::Session();
    if (!feed || TblSql->JoinList.empty() || TblSql->SelectFldList.empty()) return;
    // Only business tables note their changes; a list of the catalogue (the
    // configurator's) has nothing to wait for.
    QStringList tables;
    for (const auto& j : TblSql->JoinList)
        if (j->Obj1 && !j->Obj1->Meta && !tables.contains(j->Obj1->Table)) tables << j->Obj1->Table;
    if (tables.isEmpty()) return;
    if (!IBSQLLive) IBSQLLive = NewIBSQL();
    if (!IBSQLLivePath) IBSQLLivePath = NewIBSQL();
    if (!FLiveTimer) {
        FLiveTimer = std::make_unique<QTimer>();
        FLiveTimer->setSingleShot(true);
        QObject::connect(FLiveTimer.get(), &QTimer::timeout, [this] { RunUserAction([this] { LiveTurn(); }); });
        FLiveTotalsTimer = std::make_unique<QTimer>();
        FLiveTotalsTimer->setSingleShot(true);
        QObject::connect(FLiveTotalsTimer.get(), &QTimer::timeout, [this] { RunUserAction([this] { LiveTotals(); }); });
    }
    // The select itself, narrowed to a chunk of keys: a changed record is
    // read as the list would read it, filters (and whatever else the select
    // asks) included.
    const TSelectFld* key = TblSql->SelectFldList[0].get();
    const QString alias = Format(QStringLiteral("T%d%s"), {key->Index, key->TblTree->Fld->Field});
    QStringList text{QStringLiteral("select * from (")};
    text << IBSQLSelect->SQL;
    text << Format(QStringLiteral(") LIVE_ROWS where LIVE_ROWS.%s in (%s)"), {alias, LiveKeyList()});
    IBSQLLive->SQL = text;
    FLiveHandle = feed->Listen(tables, [this](const std::vector<TChange>& AChanges) {
        RunUserAction([&] { LiveChanges(AChanges); });
    });
}

void TWinTbl::StopLive()
{
    if (FLiveTicket) {
        // The statement comes back once the runner has let go of it.
        if (std::unique_ptr<TSelectRunner::TJob> job = TSelectRunner::Instance()->Cancel(std::exchange(FLiveTicket, 0))) {
            job->Statement->Close();
            IBSQLLive = std::move(job->Statement);
        }
    }
    FLiveReading.clear();
    FLiveRows.reset();
    if (FLiveTimer) FLiveTimer->stop();
    if (FLiveTotalsTimer) FLiveTotalsTimer->stop();
    FLiveQueue.clear();
    FLiveQueueHead = 0;
    FLiveQueued.clear();
    FLivePathQueue.clear();
    FLiveRecount = false;
    if (!FLiveHandle) return;
    if (TChangeFeed* feed = TChangeFeed::Existing()) feed->Unlisten(FLiveHandle);
    FLiveHandle = 0;
}

bool TWinTbl::LiveAdded(int ARow) const
{
    return !FLiveAdded.isEmpty() && ARow >= 0 && ARow < Rows.Count() && FLiveAdded.contains(Rows.Key(ARow));
}

void TWinTbl::LiveChanges(const std::vector<TChange>& AChanges)
{
    if (!IBSQLSelect->Open() || !FLiveHandle) return;
    const QString table = Tbl->GetObj() ? Tbl->GetObj()->Table : TblSql->JoinList[0]->Obj1->Table;
    // Each record once, where it first changed: a record changed again
    // before its turn is read once, as it is then.
    for (const TChange& c : AChanges) {
        if (c.Table == table && !FLiveQueued.contains(c.Key)) {
            FLiveQueued.insert(c.Key);
            FLiveQueue.push_back(c.Key);
        }
        if (TblSql->JoinList.size() > 1 && c.Kind != TChangeKind::ckInsert) FLivePathQueue.emplace_back(c.Table, c.Key);
    }
    // At once, unless earlier changes are still waiting for their turn.
    if (!FLiveTimer->isActive()) LiveTurn();
}

void TWinTbl::LiveTurn()
{
    // While a long fetch lets events through the rows grow under it: the
    // changes wait for its end.
    if (!IBSQLSelect->Open() || !FLiveHandle || FFetch->Running) return;
    QElapsedTimer clock;
    clock.start();
    bool changed = false;
    if (FLiveRows) {
        const std::unique_ptr<TRowList> found = std::move(FLiveRows);
        const std::vector<int> keys = std::move(FLiveReading);
        FLiveReading.clear();
        LiveApply(keys, *found, clock);
        changed = true;
    }
    // The records of the path records that changed (each a statement here;
    // such changes are rarer and their records few).
    while (!FLivePathQueue.empty() && clock.elapsed() < kLiveTurnMs) LiveExpandPaths();
    // The next chunk is read on the runner's thread while the window goes on.
    if (!FLiveTicket && FLiveQueueHead < FLiveQueue.size()) {
        const size_t n = std::min<size_t>(kLiveChunk, FLiveQueue.size() - FLiveQueueHead);
        std::vector<int> keys(FLiveQueue.begin() + FLiveQueueHead, FLiveQueue.begin() + FLiveQueueHead + n);
        FLiveQueueHead += n;
        for (int k : keys) FLiveQueued.remove(k);
        // What was handled is dropped when the queue runs empty, or when it
        // is most of the queue under a stream that never lets it run empty.
        if (FLiveQueueHead == FLiveQueue.size()) {
            FLiveQueue.clear();
            FLiveQueueHead = 0;
        } else if (FLiveQueueHead > 4096 && FLiveQueueHead * 2 > FLiveQueue.size()) {
            FLiveQueue.erase(FLiveQueue.begin(), FLiveQueue.begin() + static_cast<std::ptrdiff_t>(FLiveQueueHead));
            FLiveQueueHead = 0;
        }
        ListenToRunner();
        auto job = std::make_unique<TSelectRunner::TJob>();
        TblSql->SetParams(IBSQLLive.get(), stSelect);
        SetLiveKeys(*IBSQLLive, keys);
        job->Statement = std::move(IBSQLLive);
        job->Rows = INT_MAX;
        job->CloseAtEnd = true;
        FLiveReading = std::move(keys);
        FLiveTicket = TSelectRunner::Instance()->Start(std::move(job));
    }
    if (!FLivePathQueue.empty()) FLiveTimer->start(0);
    if (!changed) return;
    // The model's signals have repainted what changed on screen; rows
    // changed out of sight cost no painting.
    UpdateButtons();
    LiveTotals();
    if (OnLiveChange) OnLiveChange(this);
}

void TWinTbl::LiveReadDone(quint64 ATicket)
{
    if (!ATicket || ATicket != FLiveTicket) return;
    std::unique_ptr<TSelectRunner::TJob> job = TSelectRunner::Instance()->Take(ATicket);
    if (!job) return;
    FLiveTicket = 0;
    IBSQLLive = std::move(job->Statement);
    if (!job->Error.isEmpty()) {
        // A list that cannot read the changes stops following them rather
        // than failing at every change; "Обновить" starts it again.
        StopLive();
        throw Exception(QStringLiteral("Список больше не показывает изменения других пользователей: ") + job->Error +
                        QStringLiteral(". Нажмите «Обновить»."));
    }
    FLiveRows = std::make_unique<TRowList>();
    FLiveRows->Swap(job->Fetched);
    LiveTurn();
}

void TWinTbl::LiveExpandPaths()
{
    // A chunk of the path records of one table.
    const QString table = FLivePathQueue.front().first;
    std::vector<int> keys;
    for (auto it = FLivePathQueue.begin(); it != FLivePathQueue.end() && int(keys.size()) < kLiveChunk;) {
        if (it->first == table) {
            if (std::find(keys.begin(), keys.end(), it->second) == keys.end()) keys.push_back(it->second);
            it = FLivePathQueue.erase(it);
        } else {
            ++it;
        }
    }
    const auto& joins = TblSql->JoinList;
    const QString from = joins[0]->AsFromString();
    for (size_t i = 1; i < joins.size(); ++i) {
        if (joins[i]->Obj1->Table != table) continue;
        QStringList text{Format(QStringLiteral("select distinct T%d.%s"), {joins[0]->Ind1, TblSql->SelectFldList[0]->TblTree->Fld->Field}),
                         QStringLiteral("from ") + from};
        for (size_t j = 1; j < joins.size(); ++j) text << joins[j]->AsJoinString(true);
        text << Format(QStringLiteral("where T%d.%s in (%s)"), {joins[i]->Ind1, joins[i]->Fld1->Field, LiveKeyList()});
        IBSQLLivePath->SQL = text;
        TIBSQLCloser closer{*IBSQLLivePath};
        SetLiveKeys(*IBSQLLivePath, keys);
        IBSQLLivePath->ExecQuery();
        while (!IBSQLLivePath->Eof()) {
            const int k = IBSQLLivePath->Fields(0).AsInteger();
            if (!FLiveQueued.contains(k)) {
                FLiveQueued.insert(k);
                FLiveQueue.push_back(k);
            }
            IBSQLLivePath->Next();
        }
    }
}

int TWinTbl::LiveInsertPos(const TRowList& AFound, int AFoundRow)
{
    // In a list ordered by a column the record goes where the order puts it
    // among the fetched rows (one that belongs after them is left to the
    // select); otherwise after the rows fetched so far.
    const int col = TblSql->OrderCol();
    if (col < 0) return Rows.Count();
    const Variant v = AFound.Value(AFoundRow, col);
    const int key = AFound.Key(AFoundRow);
    const bool desc = TblSql->OrderDesc();
    // As the server orders: Null first, then by value, then by key.
    auto before = [&](int ARow) {
        const Variant r = Rows.Value(ARow, col);
        if (v.IsNull() != r.IsNull()) return desc ? r.IsNull() : v.IsNull();
        if (!v.IsNull() && !(v == r)) return desc ? r < v : v < r;
        const int k = Rows.Key(ARow);
        return desc ? key > k : key < k;
    };
    // The fetched rows are in that order: the first row the record goes
    // before, by halving.
    int low = 0;
    int high = Rows.Count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (before(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low == Rows.Count() && SelectActive() ? -1 : low;
}

void TWinTbl::LiveApply(const std::vector<int>& AKeys, const TRowList& AFound, const QElapsedTimer& AClock)
{
    QHash<int, int> rowOf = Rows.FindKeys(QSet<int>(AKeys.begin(), AKeys.end()));
    QSet<int> read;
    for (int f = 0; f < AFound.Count(); ++f) {
        // Out of time: the records not placed yet wait for the next turn
        // (whether they are still there is not known yet).
        if (f > 0 && AClock.elapsed() >= kLiveTurnMs) {
            std::vector<int> rest;
            for (int key : AKeys)
                if (!read.contains(key)) rest.push_back(key);
            LiveRequeue(rest);
            return;
        }
        const int key = AFound.Key(f);
        if (read.contains(key)) continue;
        read.insert(key);
        const auto it = rowOf.constFind(key);
        if (it != rowOf.constEnd()) {
            LiveReplace(*it, AFound, f);
            continue;
        }
        // A record that is new to the list: marked, and a select still
        // running skips it when it comes to it.
        const int pos = LiveInsertPos(AFound, f);
        if (pos < 0) continue;
        FLiveAdded.insert(key);
        const int top = vt ? vt->verticalScrollBar()->value() : -1;
        Rows.Insert(pos, AFound, f);
        FModel->InsertRow(pos);
        // The rows on screen stay where they are.
        if (vt && top > 0 && pos < top) vt->verticalScrollBar()->setValue(top + 1);
        for (auto r = rowOf.begin(); r != rowOf.end(); ++r)
            if (r.value() >= pos) ++r.value();
        rowOf.insert(key, pos);
    }
    // The records no longer there (or no longer matching), from the bottom
    // up so that the row numbers stay right.
    // Out of time, those not taken out yet are read again next turn.
    std::vector<std::pair<int, int>> gone;  // row, record
    for (int key : AKeys)
        if (!read.contains(key) && rowOf.contains(key)) gone.emplace_back(rowOf.value(key), key);
    std::sort(gone.begin(), gone.end(), std::greater<>());
    for (size_t g = 0; g < gone.size(); ++g) {
        if ((g > 0 || !read.isEmpty()) && AClock.elapsed() >= kLiveTurnMs) {
            std::vector<int> rest;
            for (size_t i = g; i < gone.size(); ++i) rest.push_back(gone[i].second);
            LiveRequeue(rest);
            return;
        }
        LiveRemove(gone[g].first);
    }
}

void TWinTbl::LiveRequeue(const std::vector<int>& AKeys)
{
    std::vector<int> again;
    for (int key : AKeys)
        if (!FLiveQueued.contains(key)) {
            FLiveQueued.insert(key);
            again.push_back(key);
        }
    FLiveQueue.insert(FLiveQueue.begin() + static_cast<std::ptrdiff_t>(FLiveQueueHead), again.begin(), again.end());
    FLiveTimer->start(0);
}

void TWinTbl::LiveReplace(int ARow, const TRowList& AFound, int AFoundRow)
{
    // What the user typed into an editable column is the user's: it stays.
    std::vector<std::pair<int, Variant>> typed;
    for (size_t c = 0; c < TblSql->SelectFldList.size(); ++c)
        if (TblSql->SelectFldList[c]->Editable) typed.emplace_back(int(c), Rows.Value(ARow, int(c)));
    Rows.Replace(ARow, AFound, AFoundRow);
    for (const auto& [c, v] : typed) Rows.SetValue(ARow, c, v);
    const QModelIndex edited = vt ? vt->EditedIndex() : QModelIndex();
    if (edited.isValid() && edited.row() == ARow)
        FModel->RowChangedExcept(ARow, edited.column());
    else if (LiveOnScreen(ARow))
        FModel->RowChanged(ARow);
}

bool TWinTbl::LiveOnScreen(int ARow) const
{
    // A row changing out of sight needs no signal: the grid repaints its
    // whole viewport for a changed row, and reads the row when it is
    // scrolled to. The grid scrolls by rows: the scroll bar's value is the
    // top row; a generous count of rows fits below it.
    if (!vt) return true;
    const int top = vt->verticalScrollBar()->value();
    const int fit = vt->viewport()->height() / std::max(1, vt->verticalHeader()->minimumSectionSize()) + 1;
    return ARow >= top && ARow <= top + fit;
}

void TWinTbl::LiveRemove(int ARow)
{
    FLiveAdded.remove(Rows.Key(ARow));
    if (ARow == FocusedIndex()) {
        RemoveRowAndFocusNext(ARow);
        return;
    }
    // The rows on screen stay where they are (the grid scrolls by rows: the
    // scroll bar's value is the top row).
    const int top = vt ? vt->verticalScrollBar()->value() : -1;
    Rows.Delete(ARow);
    FModel->RemoveRow(ARow);
    if (vt && top > 0 && ARow < top) vt->verticalScrollBar()->setValue(top - 1);
}

void TWinTbl::LiveTotals()
{
    if (FTotals.Cols.empty()) return;
    // Under a stream of changes every batch would stop the count before it
    // ends: the count running goes on, and another follows a moment after it.
    if (FTotals.State == TTotals::tsCounting || FLiveTotalsTimer->isActive()) {
        FLiveRecount = true;
        return;
    }
    FLiveRecount = false;
    FLiveTotalsClock.start();
    RefreshTotals();
}

// --------------------------------------------------------------- delete

bool TWinTbl::ConfirmDelete()
{
    return MessageDlgAtControl(QStringLiteral("Удалить запись?"), QMessageBox::Question,
                               QMessageBox::Yes | QMessageBox::No, vt)
           == QMessageBox::Yes;
}

void TWinTbl::DeleteRecord()
{
    TblSql->DeleteFilter->FilterTree->Value = FocusedRecId();
    TblSql->SetParams(IBSQLDelete.get(), stDelete);
    IBSQLDelete->ExecQuery();
    CommitRetaining();
}

void TWinTbl::DeleteClick()
{
    if (FocusedRecId().IsNull() || !ConfirmDelete()) return;
    // The question let events through: take the row as it is now.
    const int row = FocusedIndex();
    if (row < 0) return;
    DeleteRecord();
    RemoveRowAndFocusNext(row);
    RefreshTotals();
    // The keyboard stays with the grid (the question had taken it).
    if (vt) vt->setFocus(Qt::OtherFocusReason);
    if (OnAfterChange) OnAfterChange(this);
}

void TWinTbl::RemoveRowAndFocusNext(int ARow)
{
    // The next sibling takes the place of the removed row; without one, the previous row.
    const int next = ARow + 1 < FModel->rowCount() ? ARow : ARow - 1;
    Rows.Delete(ARow);
    Deleting = true;
    {
        auto end = qScopeGuard([this] { Deleting = false; });
        if (vt) {
            vt->selectionModel()->clearSelection();
            vt->selectionModel()->clearCurrentIndex();
        }
        FModel->RemoveRow(ARow);
    }
    FocusRow(next);
}

// ----------------------------------------------------------- check marks

void TWinTbl::SetCheckSupport(bool AValue)
{
    FCheckSupport = AValue;
    FModel->ChecksChanged();
}

bool TWinTbl::IsChecked(int AIndex) const
{
    return Rows.Checked(AIndex);
}

void TWinTbl::SetChecked(int AIndex, bool AChecked)
{
    Rows.SetChecked(AIndex, AChecked);
}

void TWinTbl::Repaint()
{
    FModel->ChecksChanged();
    if (vt) vt->viewport()->update();
}

Variant TWinTbl::GetFirstChecked()
{
    LastFindChecked = QPersistentModelIndex();
    for (int i = 0; i < FModel->rowCount(); ++i)
        if (Rows.Checked(i)) {
            LastFindChecked = FModel->index(i, 0);
            return Rows.Value(i, 0);
        }
    return Variant::Null();
}

Variant TWinTbl::GetNextChecked()
{
    if (!LastFindChecked.isValid()) return Variant::Null();
    for (int i = LastFindChecked.row() + 1; i < FModel->rowCount(); ++i)
        if (Rows.Checked(i)) {
            LastFindChecked = FModel->index(i, 0);
            return Rows.Value(i, 0);
        }
    return Variant::Null();
}

// ------------------------------------------------ field values of rows

int TWinTbl::ResultColOfFld(const TFld* AFld) const
{
    for (size_t i = 0; i < TblSql->SelectFldList.size(); ++i)
        if (TblSql->SelectFldList[i]->TblTree->Fld == AFld) return static_cast<int>(i);
    return -1;
}

void TWinTbl::GetDataByIndexFld(int AIndex, TFld* AFld, Variant& AValue) const
{
    const int col = ResultColOfFld(AFld);
    if (col < 0)
        throw Exception(Format(QStringLiteral("GetDataByIndexFld: В таблице объекта \"%s\" не найдено поле \"%s\""),
                               {Tbl->GetObj()->Capt, AFld->Capt}));
    AValue = Rows.Value(AIndex, col);
}

void TWinTbl::SetDataByIndexFld(int AIndex, TFld* AFld, const Variant& AValue)
{
    const int col = ResultColOfFld(AFld);
    if (col < 0)
        throw Exception(Format(QStringLiteral("SetDataByIndexFld: В таблице объекта \"%s\" не найдено поле \"%s\""),
                               {Tbl->GetObj()->Capt, AFld->Capt}));
    Rows.SetValue(AIndex, col, AValue);
    FModel->RowChanged(AIndex);
}

bool TWinTbl::EditableColumn(TFld* AFld, bool AEditable)
{
    const int col = ResultColOfFld(AFld);
    if (col < 0) return false;
    TblSql->SelectFldList[col]->Editable = AEditable;
    for (size_t c = 0; c < FColumns.size(); ++c)
        if (FColumns[c] == col) {
            FModel->ColumnChanged(static_cast<int>(c));
            return true;
        }
    return false;
}

bool TWinTbl::FocusCell(int ARow, const TFld* AFld)
{
    const int col = ResultColOfFld(AFld);
    if (!vt || col < 0 || ARow < 0 || ARow >= FModel->rowCount()) return false;
    for (size_t c = 0; c < FColumns.size(); ++c)
        if (FColumns[c] == col) {
            const QModelIndex target = FModel->index(ARow, static_cast<int>(c));
            vt->setFocus();
            vt->selectionModel()->setCurrentIndex(target,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            vt->scrollTo(target);
            return true;
        }
    return false;
}

// ------------------------------------------------- the list as it stands

TListSource TWinTbl::ListSource() const
{
    const TListState state = ListState();
    TListSource source;
    source.Capt = Tbl->Capt.isEmpty() && Tbl->GetObj() ? Tbl->GetObj()->Capt2 : Tbl->Capt;
    source.Select = state.Select;
    source.Params = state.Params;
    // The columns the select reads (a calculated column holds what the user
    // typed into the rows, which no statement reads back).
    for (const TListColumn& col : state.Columns)
        if (col.ResultCol >= 0) source.Columns.push_back({col.ResultCol, col.Capt, col.FldType});
    source.Search = TblSql->Search();
    for (const auto& filter : *TblSql->FilterList) {
        if (filter.get() == TblSql->ParentFilter) continue;
        const QString text = filter->Capt.isEmpty() ? filter->Name : filter->Capt;
        if (!text.isEmpty()) source.Filters << text;
    }
    if (Tbl->ObjLink && TblSql->ParentFilter && TblSql->ParentFilter->FilterTree) {
        const Variant parentId = TblSql->ParentFilter->FilterTree->Value;
        TObj* parent = Tbl->ObjLink->ParentObj;
        if (parent && !parentId.IsEmptyOrNull()) source.Filters << ParentText(parent, parentId.ToInt());
    }
    if (state.Totals.State == TTotals::tsReady && !state.Totals.Selection)
        source.RowCount = static_cast<int>(state.Totals.Rows);
    else if (IBSQLSelect->Open() && IBSQLSelect->Eof())
        source.RowCount = Rows.Count();
    source.Text = [this](int ACol, const Variant& AValue) {
        return ValueText(AValue, TblSql->SelectFldList.at(ACol)->TblTree->Fld->FldType);
    };
    if (vt) {
        QModelIndexList selected = vt->selectionModel()->selectedRows();
        if (selected.size() > 1) {
            std::sort(selected.begin(), selected.end(),
                      [](const QModelIndex& A, const QModelIndex& B) { return A.row() < B.row(); });
            for (const QModelIndex& index : selected) {
                const Variant id = Rows.Value(index.row(), 0);
                if (!id.IsEmptyOrNull()) source.Selected.push_back(id.ToInt());
            }
        }
    }
    return source;
}

void TWinTbl::ExportClick()
{
    if (!IBSQLSelect->Open() || FRowsLocked) return;
    ExportWinTbl(this);
}

void TWinTbl::PrintClick()
{
    if (!IBSQLSelect->Open() || FRowsLocked) return;
    PrintWinTbl(this);
}

// ------------------------------------------------------------ properties

void TWinTbl::ParamByName(const QString& AName, const Variant& AValue)
{
    IBSQLSelect->ParamByName(AName).SetAsVariant(AValue);
}

Variant TWinTbl::ParentId() const
{
    if (!TblSql->ParentFilter || !TblSql->ParentFilter->FilterTree) return Variant::Null();
    return TblSql->ParentFilter->FilterTree->Value;
}

void TWinTbl::SetParentId(const Variant& AValue)
{
    if (!TblSql->ParentFilter || !TblSql->ParentFilter->FilterTree)
        throw Exception(Format(QStringLiteral("TWinTbl.ParentId: Таблица \"%s\" не является таблицей связи"),
                               {Tbl->Capt}));
    TblSql->ParentFilter->FilterTree->Value = AValue;
}

void AlignPanel(QWidget* APanel, TAlign AAlign)
{
    if (!APanel || !APanel->parentWidget()) return;
    QWidget* parent = APanel->parentWidget();
    if (AAlign == alClient) {
        auto* box = qobject_cast<QBoxLayout*>(parent->layout());
        if (!box && !parent->layout()) {
            box = new QVBoxLayout(parent);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(0);
        }
        if (box && box->indexOf(APanel) < 0) box->addWidget(APanel, 1);
    } else if (QLayout* layout = parent->layout()) {
        layout->removeWidget(APanel);
    }
}

void TWinTbl::SetAlign(TAlign AAlign)
{
    FAlign = AAlign;
    AlignPanel(Panel, AAlign);
}

QTableView* TWinTbl::Grid() const
{
    return vt;
}

int TWinTbl::Width() const { return Panel ? Panel->width() : 0; }
void TWinTbl::SetWidth(int AValue) { if (Panel) Panel->resize(AValue, Panel->height()); }
int TWinTbl::Height() const { return Panel ? Panel->height() : 0; }
void TWinTbl::SetHeight(int AValue) { if (Panel) Panel->resize(Panel->width(), AValue); }
int TWinTbl::Top() const { return Panel ? Panel->y() : 0; }
void TWinTbl::SetTop(int AValue) { if (Panel) Panel->move(Panel->x(), AValue); }
int TWinTbl::Left() const { return Panel ? Panel->x() : 0; }
void TWinTbl::SetLeft(int AValue) { if (Panel) Panel->move(AValue, Panel->y()); }

// ---------------------------------------------------------- grid classes

void RegisterWinTblClass(const QString& ALinkName, TWinTblClass AClass)
{
    if (AClass)
        WinTblClasses()[ALinkName] = std::move(AClass);
    else
        WinTblClasses().erase(ALinkName);
}

std::unique_ptr<TWinTbl> CreateWinTblByLinkName(const QString& ALinkName, QWidget* AOwner, QWidget* AParent)
{
    auto it = WinTblClasses().find(ALinkName);
    if (it != WinTblClasses().end()) return it->second(AOwner, AParent);
    return std::make_unique<TWinTbl>(AOwner, AParent);
}

// ----------------------------------------------------------- Add and Edit

std::unique_ptr<TWinCard> TWinTbl::CreateCard(bool)
{
    // A stand-alone modal card centred on the grid.
    return InitUserCard(std::make_unique<TWinCard>(Owner, vt, nullptr));
}

std::unique_ptr<TWinCard> TWinTbl::InitUserCard(std::unique_ptr<TWinCard> ACard) const
{
    ACard->InitByUser(Tbl->GetObj(), UserId);
    return ACard;
}

void TWinTbl::Add()
{
    if (OnAddClick) OnAddClick(this);
    std::unique_ptr<TWinCard> card = CreateCard(true);
    card->WinAtr->SetInfo(Info);
    if (Tbl->ObjLink)
        card->WinAtr->InitDefaultValues(Tbl->ObjLink, ParentId());
    else
        card->WinAtr->InitDefaultValues(nullptr, Variant::Null());
    card->WinAtr->Atr->OnAfterCommit = [this](TAtr* ASender) { DoPost(ASender); };
    card->OnBeforePost = [this](QObject* ASender, bool ANewCard, bool& ASkipPost) {
        BeforePost(ASender, ANewCard, ASkipPost);
    };
    card->OnBeforeCommit = [this](QObject* ASender, bool& ADoAction) { BeforeCommit(ASender, ADoAction); };
    BeforeShowNewCard(card.get());
    card->ShowModalCard();
    if (OnAfterChange) OnAfterChange(this);
}

void TWinTbl::Edit()
{
    if (!BtnEnabled(btEdit) || FocusedIndex() < 0) return;
    const int id = FocusedRecId().ToInt();
    std::unique_ptr<TWinCard> card = CreateCard(false);
    card->WinAtr->SetInfo(Info);
    card->SetRecId(id);
    card->WinAtr->Atr->OnAfterCommit = [this](TAtr* ASender) { DoPost(ASender); };
    card->ShowModalCard();
    if (OnAfterChange) OnAfterChange(this);
}

// ------------------------------------------------ finding and ordering

QLineEdit* TWinTbl::SearchEdit() const { return FSearchEdit; }
QLabel* TWinTbl::TotalsLabel() const { return FTotalsLabel; }

void TWinTbl::SetupListTools()
{
    FSearchEdit = new QLineEdit(Panel);
    FSearchEdit->setObjectName(QStringLiteral("search"));
    FSearchEdit->setPlaceholderText(QStringLiteral("Поиск (Ctrl+F)"));
    FSearchEdit->setToolTip(QStringLiteral("Строки, в любом столбце которых есть этот текст; Esc — очистить"));
    FSearchEdit->setClearButtonEnabled(true);
    FSearchEdit->setMaxLength(100);
    FSearchEdit->setMinimumWidth(ScaleX(120));
    FSearchEdit->setMaximumWidth(ScaleX(220));
    if (auto* top = qobject_cast<QBoxLayout*>(Panel->layout()->itemAt(0)->layout())) top->addWidget(FSearchEdit);

    FSearchTimer = new QTimer(FSearchEdit);
    FSearchTimer->setSingleShot(true);
    QObject::connect(FSearchEdit, &QLineEdit::textChanged, FSearchTimer, [this] {
        FSearchTimer->start(SearchDelayMs);
    });
    QObject::connect(FSearchTimer, &QTimer::timeout, FSearchEdit, [this] {
        const QString text = FSearchEdit->text();
        RunUserAction([this, text] { Search(text); });
    });
    new TKeyHook(FSearchEdit, [this](QKeyEvent* AEvent) { return EditKey(FSearchEdit, AEvent); });

    auto* find = new QShortcut(QKeySequence::Find, Panel);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(find, &QShortcut::activated, FSearchEdit, [this] {
        if (FRowsLocked) return;
        FSearchEdit->setFocus(Qt::ShortcutFocusReason);
        FSearchEdit->selectAll();
    });

    QHeaderView* header = vt->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setSortIndicatorShown(false);
    QObject::connect(header, &QHeaderView::sectionClicked, vt, [this](int ASection) {
        RunUserAction([this, ASection] { HeaderClick(ASection); });
    });
    FLayoutTimer = new QTimer(vt);
    FLayoutTimer->setSingleShot(true);
    QObject::connect(FLayoutTimer, &QTimer::timeout, vt, [this] { SaveLayout(); });
    QObject::connect(header, &QHeaderView::sectionResized, vt, [this] { LayoutChanged(); });
    QObject::connect(header, &QHeaderView::sectionMoved, vt, [this] { LayoutChanged(); });

    QObject::connect(TTotalsCounter::Instance(), &TTotalsCounter::Counted, vt,
                     [this](quint64 ATicket) { TotalsCounted(ATicket); }, Qt::QueuedConnection);
}

bool TWinTbl::EditKey(QObject*, QKeyEvent* AEvent)
{
    if (AEvent->modifiers() & ~Qt::KeypadModifier) return false;
    switch (AEvent->key()) {
    case Qt::Key_Escape:
        // The list comes back, and the keyboard goes back to it.
        ClearSearch();
        if (vt) vt->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Searched at once; the key stays here (in a card it would press OK).
        FSearchTimer->stop();
        RunUserAction([this] { Search(FSearchEdit->text()); });
        return true;
    case Qt::Key_Down:
        if (vt) vt->setFocus(Qt::OtherFocusReason);
        return true;
    default:
        return false;
    }
}

void TWinTbl::ClearSearch()
{
    if (FSearchTimer) FSearchTimer->stop();
    if (FSearchEdit && !FSearchEdit->text().isEmpty()) {
        const QSignalBlocker block(FSearchEdit);
        FSearchEdit->clear();
    }
    RunUserAction([this] { Search(QString()); });
}

void TWinTbl::Search(const QString& AText)
{
    if (FRowsLocked) return;
    if (FSearchTimer) FSearchTimer->stop();
    // A long fetch runs below: the search waits for it to end.
    if (FFetch->Running) {
        if (FSearchTimer) FSearchTimer->start(SearchDelayMs);
        return;
    }
    if (AText.trimmed().left(100) == TblSql->Search()) return;
    const bool open = IBSQLSelect->Open() || Searching() || FSearchFailed;
    TblSql->SetSearch(AText);
    CreateSQL();
    if (open) StartSearch();
}

int TWinTbl::ScreenRows() const
{
    if (!vt) return 1;
    return vt->viewport()->height() / qMax(1, vt->verticalHeader()->defaultSectionSize()) + 1;
}

void TWinTbl::StartSearch()
{
    // An older search ends first; its rows are never shown.
    StopSearch();
    TSelectRunner* runner = TSelectRunner::Instance();
    ListenToRunner();
    // The list's cursor ends; its rows stay on screen until the found ones come.
    StopLive();
    IBSQLSelect->Close();
    FSearchFailed = false;
    auto job = std::make_unique<TSelectRunner::TJob>();
    job->Statement = IBSQLSearch ? std::move(IBSQLSearch) : NewIBSQL();
    TIBSQL& statement = *job->Statement;
    statement.SQL = IBSQLSelect->SQL;
    // Values set on the list's statement (ParamByName), then the filters' and the search's.
    for (int i = 0; i < IBSQLSelect->ParamCount(); ++i)
        statement.ParamByName(IBSQLSelect->Params(i).Name()).SetAsVariant(IBSQLSelect->Params(i).Value());
    TblSql->SetParams(&statement, stSelect);
    job->Rows = ScreenRows();
    FSearchTicket = runner->Start(std::move(job));
    UpdateButtons();
    // The old rows' totals are not the found rows'.
    if (!FRowsLocked && !FTotals.Cols.empty()) TotalsPending();
    if (FProgress) {
        FProgress->setText(QStringLiteral("Идёт поиск… Esc — отменить"));
        FProgress->show();
    }
    if (vt) vt->viewport()->update();
}

void TWinTbl::ListenToRunner()
{
    if (FRunnerHome) return;
    FRunnerHome = std::make_unique<QObject>();
    QObject::connect(TSelectRunner::Instance(), &TSelectRunner::Done, FRunnerHome.get(), [this](quint64 ATicket) {
        if (ATicket == FSearchTicket)
            RunUserAction([this, ATicket] { SearchDone(ATicket); });
        else if (ATicket == FLiveTicket)
            RunUserAction([this, ATicket] { LiveReadDone(ATicket); });
    }, Qt::QueuedConnection);
}

void TWinTbl::StopSearch()
{
    if (!FSearchTicket) return;
    const quint64 ticket = std::exchange(FSearchTicket, 0);
    if (std::unique_ptr<TSelectRunner::TJob> job = TSelectRunner::Instance()->Cancel(ticket)) {
        job->Statement->Close();
        IBSQLSearch = std::move(job->Statement);
    }
    ShowProgress(false);
}

void TWinTbl::SearchDone(quint64 ATicket)
{
    if (!ATicket || ATicket != FSearchTicket) return;
    std::unique_ptr<TSelectRunner::TJob> job = TSelectRunner::Instance()->Take(ATicket);
    if (!job) return;
    FSearchTicket = 0;
    ShowProgress(false);
    // The statement of the found rows is the list's now; the old one waits for the next search.
    std::swap(IBSQLSelect, job->Statement);
    IBSQLSearch = std::move(job->Statement);
    if (!job->Error.isEmpty()) {
        FSearchFailed = true;
        ResetRows(nullptr);
        UpdateButtons();
        if (FTotals.State == TTotals::tsCounting) {
            FTotals.State = TTotals::tsFailed;
            FTotals.Error = job->Error;
            UpdateTotalsLabel();
        }
        throw Exception(QStringLiteral("Поиск не выполнен: ") + job->Error);
    }
    ResetRows(&job->Fetched);
    StartLive();
    UpdateButtons();
    if (FocusFirstRow) FocusRow(0);
    RefreshTotals();
    if (vt) vt->viewport()->update();
}

void TWinTbl::SetOrder(int ACol, bool ADesc)
{
    const Variant current = FocusedRecId();
    const bool open = IBSQLSelect->Open() || Searching() || FSearchFailed;
    TblSql->SetOrder(ACol, ADesc);
    // Only the select changes with the order.
    IBSQLSelect->SQL = TblSql->SelectLines();
    UpdateSortIndicator();
    LayoutChanged();
    if (!open) return;
    // The server may sort the whole list before the first row comes.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    ReopenKeeping(current);
}

void TWinTbl::HeaderClick(int AColumn)
{
    if (FRowsLocked || AColumn < 0 || AColumn >= static_cast<int>(FColumns.size())) {
        UpdateSortIndicator();
        return;
    }
    const int col = FColumns[AColumn];
    if (TblSql->OrderCol() != col)
        SetOrder(col, false);
    else if (!TblSql->OrderDesc())
        SetOrder(col, true);
    else
        SetOrder(-1, false);
}

void TWinTbl::UpdateSortIndicator()
{
    if (!vt) return;
    QHeaderView* header = vt->horizontalHeader();
    int section = -1;
    for (size_t c = 0; c < FColumns.size(); ++c)
        if (FColumns[c] == TblSql->OrderCol()) section = static_cast<int>(c);
    header->setSortIndicatorShown(section >= 0);
    header->setSortIndicator(section, TblSql->OrderDesc() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int TWinTbl::RowOfRecId(const Variant& ARecId) const
{
    if (ARecId.IsEmptyOrNull()) return -1;
    for (int i = 0; i < Rows.Count(); ++i)
        if (Rows.Value(i, 0) == ARecId) return i;
    return -1;
}

void TWinTbl::ReopenKeeping(const Variant& ARecId)
{
    StopSearch();
    FSearchFailed = false;
    // The new rows take the old ones' place at once: the grid is told once,
    // and executing the select ends its old cursor.
    TRowList found;
    int row = -1;
    try {
        TblSql->SetParams(IBSQLSelect.get(), stSelect);
        IBSQLSelect->ExecQuery();
        for (int n = ScreenRows(); n > 0 && SelectActive(); --n) {
            found.Append(*IBSQLSelect);
            IBSQLSelect->Next();
        }
        // Further rows until the record comes, within a bound: a record far
        // down a long list is not worth reading the list for.
        for (int i = 0; i < found.Count() && row < 0 && !ARecId.IsEmptyOrNull(); ++i)
            if (found.Value(i, 0) == ARecId) row = i;
        while (row < 0 && !ARecId.IsEmptyOrNull() && SelectActive() && found.Count() < MaxRowsToKeepCurrent) {
            const int from = found.Count();
            for (int n = 0; n < 256 && SelectActive(); ++n) {
                found.Append(*IBSQLSelect);
                IBSQLSelect->Next();
            }
            for (int i = from; i < found.Count() && row < 0; ++i)
                if (found.Value(i, 0) == ARecId) row = i;
        }
    } catch (...) {
        StopLive();
        IBSQLSelect->Close();
        ResetRows(nullptr);
        UpdateButtons();
        throw;
    }
    ResetRows(&found);
    StartLive();
    UpdateButtons();
    if (row >= 0)
        FocusRow(row);
    else if (FocusFirstRow)
        FocusRow(0);
    RefreshTotals();
    if (vt) vt->viewport()->update();
}

void TWinTbl::LockRows()
{
    FRowsLocked = true;
    if (FSearchTimer) FSearchTimer->stop();
    if (FSearchEdit) FSearchEdit->hide();
    if (vt) {
        vt->horizontalHeader()->setSectionsClickable(false);
        vt->horizontalHeader()->setSectionsMovable(false);
        // What is typed into such rows is no list of the database to export or print.
        vt->setContextMenuPolicy(Qt::DefaultContextMenu);
    }
    for (TBtnType kind : {btExport, btPrint})
        if (TWinToolBtn* btn = WinToolBar->GetByBtnType(kind)) btn->SetVisible(false);
    if (FTotalsTicket) TTotalsCounter::Instance()->Cancel(FTotalsTicket);
    FTotalsTicket = 0;
    FTotals.State = TTotals::tsNone;
    FSelTotals = TTotals();
    UpdateTotalsLabel();
}

// ---------------------------------------------------------------- totals

void TWinTbl::TotalsPending()
{
    if (FTotalsTicket) TTotalsCounter::Instance()->Cancel(FTotalsTicket);
    FTotalsTicket = 0;
    FTotals.State = TTotals::tsCounting;
    UpdateTotalsLabel();
}

void TWinTbl::RefreshTotals()
{
    if (FRowsLocked || FTotals.Cols.empty() || !IBSQLSelect->Open()) return;
    TotalsPending();
    // The count is asked for once the rows in hand are shown: the first
    // rows of a list never wait for it, and changes in a row ask once.
    if (!vt) return RequestTotals();
    if (FTotalsAsked) return;
    FTotalsAsked = true;
    QTimer::singleShot(0, vt, [this] {
        FTotalsAsked = false;
        RunUserAction([this] { RequestTotals(); });
    });
}

void TWinTbl::RequestTotals()
{
    if (FRowsLocked || FTotals.Cols.empty() || !IBSQLSelect->Open() || FTotals.State != TTotals::tsCounting ||
        FTotalsTicket)
        return;
    auto statement = std::make_unique<TIBSQL>(nullptr, nullptr);
    statement->SQL = TblSql->AggregateLines(FTotals.Cols);
    TblSql->SetParams(statement.get(), stSelect);
    TTotalsCounter* counter = TTotalsCounter::Instance();
    if (!FCounterUsed) {
        FCounterUsed = true;
        counter->Acquire();
    }
    FTotalsTicket = counter->Request(std::move(statement));
}

void TWinTbl::TotalsCounted(quint64 ATicket)
{
    if (ATicket != FTotalsTicket) return;
    FTotalsTicket = 0;
    TTotalsCounter::TValues values;
    QString error;
    if (!TTotalsCounter::Instance()->Take(ATicket, values, error)) return;
    if (!error.isEmpty() || values.size() != FTotals.Cols.size() + 1) {
        FTotals.State = TTotals::tsFailed;
        FTotals.Error = error;
    } else {
        FTotals.State = TTotals::tsReady;
        FTotals.Error.clear();
        FTotals.Rows = values[0].IsEmptyOrNull() ? 0 : static_cast<qint64>(values[0].ToDouble());
        FTotals.Sums.assign(values.begin() + 1, values.end());
    }
    UpdateTotalsLabel();
    // Other users changed rows meanwhile: counted again after a pause as
    // long as this count took (at most a second), so that a stream of
    // changes leaves the server time for other work.
    if (FLiveRecount && FLiveTotalsTimer) {
        FLiveRecount = false;
        const qint64 took = FLiveTotalsClock.isValid() ? FLiveTotalsClock.elapsed() : 0;
        FLiveTotalsTimer->start(static_cast<int>(std::min<qint64>(took, kLiveTotalsPauseMs)));
    }
}

void TWinTbl::SelectionTotals()
{
    FSelTotals = TTotals();
    if (!vt || FTotals.State == TTotals::tsNone) return UpdateTotalsLabel();
    const QModelIndexList rows = vt->selectionModel()->selectedRows();
    if (rows.size() > 1) {
        // The selected rows are fetched: their sums are at hand.
        FSelTotals.State = TTotals::tsReady;
        FSelTotals.Selection = true;
        FSelTotals.Rows = rows.size();
        FSelTotals.Cols = FTotals.Cols;
        FSelTotals.Sums.assign(FTotals.Cols.size(), Variant::Null());
        for (const QModelIndex& index : rows)
            for (size_t k = 0; k < FTotals.Cols.size(); ++k) {
                const Variant v = Rows.Value(index.row(), FTotals.Cols[k]);
                if (v.IsEmptyOrNull()) continue;
                Variant& sum = FSelTotals.Sums[k];
                sum = Variant(Currency::FromRaw((sum.IsNull() ? 0 : sum.ToCurrency().Raw) + v.ToCurrency().Raw));
            }
    }
    UpdateTotalsLabel();
}

QString TWinTbl::TotalsText() const
{
    const TTotals& t = Totals();
    switch (t.State) {
    case TTotals::tsNone:
        return {};
    case TTotals::tsCounting:
        return QStringLiteral("Итоги считаются…");
    case TTotals::tsFailed:
        return QStringLiteral("Итоги не посчитаны: ") + t.Error;
    case TTotals::tsReady:
        break;
    }
    QString text = (t.Selection ? QStringLiteral("Итого по выделенным строкам: ") : QStringLiteral("Итого по списку: ")) +
                   QStringLiteral("строк ") + Format(QStringLiteral("%.0n"), {Variant(static_cast<double>(t.Rows))});
    for (size_t k = 0; k < t.Cols.size() && k < t.Sums.size(); ++k) {
        const TFld* fld = TblSql->SelectFldList.at(t.Cols[k])->TblTree->Fld;
        const QString sum = t.Sums[k].IsEmptyOrNull() ? ValueText(Variant(0), fld->FldType) : ValueText(t.Sums[k], fld->FldType);
        text += QStringLiteral("; ") + ColumnCaption(t.Cols[k]) + QStringLiteral(": ") + sum;
    }
    return text;
}

void TWinTbl::UpdateTotalsLabel()
{
    if (!FTotalsLabel) return;
    FTotalsLabel->setVisible(FTotals.State != TTotals::tsNone);
    FTotalsLabel->setText(TotalsText());
}

// ---------------------------------------------------------------- layout

QString TWinTbl::LayoutKey() const
{
    // Per database as well: another database has other views under the same ids.
    const QByteArray database = IBDatabase ? IBDatabase->DatabaseName.toUtf8() : QByteArray();
    const QString db = QString::fromLatin1(QCryptographicHash::hash(database, QCryptographicHash::Md5).toHex().left(12));
    return QStringLiteral("Grids/%1/%2/%3").arg(db).arg(UserId).arg(Tbl->Id);
}

QString TWinTbl::LayoutSignature() const
{
    // The remembered layout fits only the columns it was made for.
    QStringList parts;
    for (const auto& col : TblSql->SelectFldList)
        parts << QStringLiteral("%1.%2").arg(col->Index).arg(col->TblTree->Fld->Id);
    parts << QString::number(FColumns.size());
    return parts.join(u',');
}

void TWinTbl::RestoreLayout()
{
    if (!vt || FRowsLocked) return;
    QSettings settings;
    settings.beginGroup(LayoutKey());
    if (settings.value(QStringLiteral("Columns")).toString() != LayoutSignature()) return;
    FRestoringLayout = true;
    auto done = qScopeGuard([this] { FRestoringLayout = false; });
    vt->horizontalHeader()->restoreState(settings.value(QStringLiteral("Header")).toByteArray());
    const int order = settings.value(QStringLiteral("OrderCol"), -1).toInt();
    TblSql->SetOrder(order, settings.value(QStringLiteral("OrderDesc")).toBool());
    UpdateSortIndicator();
}

void TWinTbl::LayoutChanged()
{
    if (FRestoringLayout || FRowsLocked || !FLayoutTimer || Tbl->Id == 0) return;
    FLayoutTimer->start(500);
}

void TWinTbl::SaveLayout()
{
    if (!vt || FRowsLocked) return;
    if (FLayoutTimer) FLayoutTimer->stop();
    QSettings settings;
    settings.beginGroup(LayoutKey());
    settings.setValue(QStringLiteral("Columns"), LayoutSignature());
    settings.setValue(QStringLiteral("Header"), vt->horizontalHeader()->saveState());
    settings.setValue(QStringLiteral("OrderCol"), TblSql->OrderCol());
    settings.setValue(QStringLiteral("OrderDesc"), TblSql->OrderDesc());
}

void TWinTbl::ResetLayout()
{
    if (FLayoutTimer) FLayoutTimer->stop();
    QSettings().remove(LayoutKey());
    if (vt) {
        FRestoringLayout = true;
        auto done = qScopeGuard([this] { FRestoringLayout = false; });
        QHeaderView* header = vt->horizontalHeader();
        for (int logical = 0; logical < header->count(); ++logical)
            header->moveSection(header->visualIndex(logical), logical);
        DefaultWidths();
    }
    if (TblSql->OrderCol() >= 0) {
        SetOrder(-1, false);
        if (FLayoutTimer) FLayoutTimer->stop();
        QSettings().remove(LayoutKey());
    }
}

// ------------------------------------------------- the list as it stands

TWinTbl::TListState TWinTbl::ListState() const
{
    TListState state;
    state.Select = TblSql->SelectLines();
    TIBSQL bound(nullptr, nullptr);
    bound.SQL = state.Select;
    TblSql->SetParams(&bound, stSelect);
    for (int i = 0; i < bound.ParamCount(); ++i) state.Params.emplace_back(bound.Params(i).Name(), bound.Params(i).Value());
    const int count = FModel->columnCount();
    for (int visual = 0; visual < count; ++visual) {
        const int logical = vt ? vt->horizontalHeader()->logicalIndex(visual) : visual;
        if (logical < 0 || (vt && vt->isColumnHidden(logical))) continue;
        TListColumn column;
        if (logical < static_cast<int>(FColumns.size())) {
            column.ResultCol = FColumns[logical];
            column.Fld = TblSql->SelectFldList[column.ResultCol]->TblTree->Fld;
            column.FldType = column.Fld->FldType;
            column.Capt = ColumnCaption(column.ResultCol);
        } else {
            const TCalc& calc = FCalc.at(logical - FColumns.size());
            column.Capt = calc.Capt;
            column.FldType = calc.FldType;
        }
        state.Columns.push_back(column);
    }
    state.Totals = Totals();
    return state;
}

// ------------------------------------------------- calculated columns

void TWinTbl::AddCalcColumn(const QString& ACapt, TFldType AFldType, TCalcColumn AValue, TFld* AAfterFld)
{
    const int section = static_cast<int>(FColumns.size() + FCalc.size());
    FModel->Reset([&] { FCalc.push_back({ACapt, AFldType, std::move(AValue)}); });
    if (!vt) return;
    const QScopedValueRollback<bool> quiet(FRestoringLayout, true);
    vt->setColumnWidth(section, qMax(ScaleX(ColumnWidth(AFldType)), vt->horizontalHeader()->sectionSizeHint(section)));
    const int after = AAfterFld ? ResultColOfFld(AAfterFld) : -1;
    for (size_t c = 0; c < FColumns.size(); ++c)
        if (FColumns[c] == after) {
            QHeaderView* header = vt->horizontalHeader();
            header->moveSection(header->visualIndex(section), header->visualIndex(static_cast<int>(c)) + 1);
        }
}

QString TWinTbl::CalcText(int ARow, int ACalc) const
{
    const TCalc& calc = FCalc.at(ACalc);
    return ValueText(calc.Value ? calc.Value(ARow) : Variant::Null(), calc.FldType);
}

void TWinTbl::SetColumnCaption(TFld* AFld, const QString& ACapt)
{
    const int col = ResultColOfFld(AFld);
    if (col < 0) return;
    FCaptions.emplace_back(col, ACapt);
    FModel->headerDataChanged(Qt::Horizontal, 0, FModel->columnCount() - 1);
}

QString TWinTbl::ColumnCaption(int AResultCol) const
{
    for (auto it = FCaptions.rbegin(); it != FCaptions.rend(); ++it)
        if (it->first == AResultCol) return it->second;
    return TblSql->SelectFldList.at(AResultCol)->TblTree->LongCapt;
}
