/*
 * Shows a grid window's fetched rows through Qt's model/view classes, validates in-place edits and
 * holds back user input while a long fetch runs. The model reports FShown rows of the window's
 * Rows: grid columns first (mapped through FColumns into SelectFldList), then calculated columns
 * from FCalc. TWinTbl changes Rows itself and then calls the model's private notifiers
 * (ShowFetched, InsertRow, RowChanged, Reset and the rest) so the views learn of the change. More
 * rows are fetched when the view calls fetchMore or when the grid paints its last row. While
 * TFetchGate exists, it filters input to the whole application and turns Esc into a stop flag.
 */
#include "WinTblModel.h"

#include "WinTbl.h"
#include "app/Application.h"
#include "app/FuncWin.h"
#include "app/func.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

// ------------------------------------------------------------ TWinTblModel

namespace {
// Numbers to the right, the rest as the style has it.
QVariant Alignment(TFldType AFldType)
{
    // Key fields are aligned like numbers, and an empty QVariant leaves the alignment to the
    // style.
    switch (AFldType) {
    case ftPK:
    case ftInt:
    case ftNum182:
    case ftNum183:
    case ftNum184:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    default:
        return {};
    }
}
}  // namespace

TWinTblModel::TWinTblModel(TWinTbl* AWinTbl) : FWinTbl(AWinTbl) {}

int TWinTblModel::rowCount(const QModelIndex& AParent) const
{
    // FShown is used rather than Rows.Count(), so rows already fetched but not yet announced by
    // ShowFetched stay out of view.
    return AParent.isValid() ? 0 : FShown;
}

int TWinTblModel::columnCount(const QModelIndex& AParent) const
{
    // With 5 grid columns and 2 calculated ones this gives 7; model columns 5 and 6 are calculated
    // columns 0 and 1.
    return AParent.isValid() ? 0 : static_cast<int>(FWinTbl->FColumns.size() + FWinTbl->FCalc.size());
}

QVariant TWinTblModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= FShown) return {};
    const int columns = static_cast<int>(FWinTbl->FColumns.size());
    // Calculated columns take display, tooltip and edit text from CalcText and have no check box,
    // background or field lookup.
    if (AIndex.column() >= columns) {
        const int calc = AIndex.column() - columns;
        switch (ARole) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
        case Qt::EditRole:
            return FWinTbl->CalcText(AIndex.row(), calc);
        case Qt::TextAlignmentRole:
            return Alignment(FWinTbl->FCalc.at(calc).FldType);
        default:
            return {};
        }
    }
    // FColumns maps a model column to the index shared by SelectFldList and the row values.
    const int col = FWinTbl->FColumns.at(AIndex.column());
    switch (ARole) {
    case Qt::TextAlignmentRole:
        return Alignment(FWinTbl->TblSql->SelectFldList.at(col)->TblTree->Fld->FldType);
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return FWinTbl->CellText(AIndex.row(), col);
    // Strings and numbers are formatted for the editor by field type; when that conversion throws,
    // the raw text is used instead, as it is for every other type, including ftPK.
    case Qt::EditRole: {
        const Variant v = FWinTbl->Rows.Value(AIndex.row(), col);
        const TFldType type = FWinTbl->TblSql->SelectFldList.at(col)->TblTree->Fld->FldType;
        if (type == ftString || type == ftInt || type == ftNum182 || type == ftNum183 || type == ftNum184) {
            try {
                return VarToStrByFldType(v, type);
            } catch (const Exception&) {
            }
        }
        return v.AsText();
    }
    case Qt::CheckStateRole:
        if (FWinTbl->FCheckSupport && AIndex.column() == 0)
            return FWinTbl->Rows.Checked(AIndex.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        // The editable tint comes first, so an editable cell in a live-added row shows the
        // editable color.
        if (FWinTbl->TblSql->SelectFldList.at(col)->Editable) return kEditableColor;
        if (FWinTbl->LiveAdded(AIndex.row())) return kLiveAddedColor;
        return {};
    default:
        return {};
    }
}

bool TWinTblModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole)
{
    if (!AIndex.isValid() || AIndex.row() >= FShown) return false;
    if (ARole == Qt::CheckStateRole) {
        if (!FWinTbl->FCheckSupport || AIndex.column() != 0) return false;
        // Only an exact Qt::Checked sets the mark; any other state clears it.
        FWinTbl->Rows.SetChecked(AIndex.row(), AValue.toInt() == Qt::Checked);
        emit dataChanged(AIndex, AIndex, {Qt::CheckStateRole});
        return true;
    }
    // Calculated columns take no edits.
    if (AIndex.column() >= static_cast<int>(FWinTbl->FColumns.size())) return false;
    if (ARole == Qt::EditRole) {
        // Called from the grid's editor as it closes: a value that does not
        // convert is reported once the editor is gone; the row keeps its value.
        try {
            FWinTbl->SetCellText(AIndex.row(), FWinTbl->FColumns.at(AIndex.column()), AValue.toString());
        } catch (const Exception& e) {
            ShowExceptionLater(e.Message());
            // Returning false tells the view nothing was stored.
            return false;
        }
        return true;
    }
    return false;
}

Qt::ItemFlags TWinTblModel::flags(const QModelIndex& AIndex) const
{
    if (!AIndex.isValid()) return Qt::NoItemFlags;
    // Calculated columns can be selected but are never editable or checkable.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (AIndex.column() >= static_cast<int>(FWinTbl->FColumns.size())) return f;
    if (FWinTbl->FCheckSupport && AIndex.column() == 0) f |= Qt::ItemIsUserCheckable;
    if (FWinTbl->TblSql->SelectFldList.at(FWinTbl->FColumns.at(AIndex.column()))->Editable) f |= Qt::ItemIsEditable;
    return f;
}

QVariant TWinTblModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    // Vertical headers get no text at all.
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= columnCount()) return {};
    const int columns = static_cast<int>(FWinTbl->FColumns.size());
    if (ARole == Qt::DisplayRole || ARole == Qt::ToolTipRole)
        return ASection < columns ? FWinTbl->ColumnCaption(FWinTbl->FColumns[ASection])
                                  : FWinTbl->FCalc.at(ASection - columns).Capt;
    return {};
}

bool TWinTblModel::canFetchMore(const QModelIndex& AParent) const
{
    // A fetch that is already running is not started again from the view.
    return !AParent.isValid() && !FWinTbl->FFetch->Running && FWinTbl->SelectActive();
}

void TWinTblModel::fetchMore(const QModelIndex& AParent)
{
    if (!AParent.isValid()) FWinTbl->FetchVisible();
}

void TWinTblModel::ShowFetched()
{
    // With FShown 50 and 80 fetched rows, rows 50..79 are announced and FShown becomes 80; a
    // smaller Rows count changes nothing here.
    const int count = FWinTbl->Rows.Count();
    if (count <= FShown) return;
    beginInsertRows(QModelIndex(), FShown, count - 1);
    FShown = count;
    endInsertRows();
}

void TWinTblModel::InsertRow(int ARow)
{
    // Rows already holds the new row; only the count the views know of changes between begin and
    // end.
    beginInsertRows(QModelIndex(), ARow, ARow);
    ++FShown;
    endInsertRows();
}

void TWinTblModel::RemoveRow(int ARow)
{
    // Rows has already dropped the row; FShown shrinks by one so it stays in step with Rows.
    beginRemoveRows(QModelIndex(), ARow, ARow);
    --FShown;
    endRemoveRows();
}

void TWinTblModel::RowChanged(int ARow)
{
    // With no columns, index() would be invalid, so nothing is emitted.
    if (ARow < FShown && columnCount() > 0) emit dataChanged(index(ARow, 0), index(ARow, columnCount() - 1));
}

void TWinTblModel::RowChangedExcept(int ARow, int AColumn)
{
    if (ARow >= FShown) return;
    // With 6 columns and AColumn 2, this emits columns 0..1 and 3..5; with AColumn 0 only the
    // second range goes out, and with AColumn 5 only the first.
    if (AColumn > 0) emit dataChanged(index(ARow, 0), index(ARow, AColumn - 1));
    if (AColumn + 1 < columnCount()) emit dataChanged(index(ARow, AColumn + 1), index(ARow, columnCount() - 1));
}

void TWinTblModel::ColumnChanged(int AColumn)
{
    if (FShown > 0) emit dataChanged(index(0, AColumn), index(FShown - 1, AColumn));
}

void TWinTblModel::ChecksChanged()
{
    // Only the check role of column 0 is reported, so displayed text and open editors are left
    // alone.
    if (FShown > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(FShown - 1, 0), {Qt::CheckStateRole});
}

void TWinTblModel::Reset(const std::function<void()>& AChange)
{
    // AChange runs between begin and end, so the views never see Rows half changed; afterwards
    // every fetched row is shown at once.
    beginResetModel();
    AChange();
    FShown = FWinTbl->Rows.Count();
    endResetModel();
}

// --------------------------------------------------------- TWinTblDelegate

TWinTblDelegate::TWinTblDelegate(TWinTbl* AWinTbl, QObject* AParent) : QStyledItemDelegate(AParent), FWinTbl(AWinTbl)
{
}

QWidget* TWinTblDelegate::createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                                       const QModelIndex& AIndex) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
    auto* edit = qobject_cast<QLineEdit*>(editor);
    // Only line editors in grid columns get validation; any other editor is returned as the base
    // delegate built it.
    if (!edit || !AIndex.isValid() || AIndex.column() >= static_cast<int>(FWinTbl->FColumns.size())) return editor;
    const int col = FWinTbl->FColumns.at(AIndex.column());
    // eventFilter only receives a QObject, so the column travels on the editor as a property;
    // without it EditedColumn gives -1.
    edit->setProperty("velmoraColumn", col);
    // The palette is taken before any tint, so valid text restores the original look.
    const QPalette normal = edit->palette();
    connect(edit, &QLineEdit::textChanged, edit, [this, edit, col, normal](const QString& AText) {
        // Runs on every text change, so the tint and tooltip follow the text as it is typed.
        if (FWinTbl->CellTextIsValue(col, AText)) {
            edit->setPalette(normal);
            edit->setToolTip(QString());
            return;
        }
        QPalette pal = normal;
        pal.setColor(QPalette::Base, kInvalidTextColor);
        edit->setPalette(pal);
        edit->setToolTip(Format(QStringLiteral("\"%s\" не является значением поля \"%s\"; при выходе из ячейки "
                                               "останется прежнее значение."),
                                {AText, FWinTbl->TblSql->SelectFldList.at(col)->TblTree->LongCapt}));
    });
    return editor;
}

int TWinTblDelegate::EditedColumn(QObject* AEditor) const
{
    const QVariant col = AEditor->property("velmoraColumn");
    return col.isValid() ? col.toInt() : -1;
}

bool TWinTblDelegate::eventFilter(QObject* AEditor, QEvent* AEvent)
{
    auto* edit = qobject_cast<QLineEdit*>(AEditor);
    const int col = edit ? EditedColumn(edit) : -1;
    // Valid text, and editors without the property, get the default handling.
    if (col < 0 || FWinTbl->CellTextIsValue(col, edit->text())) return QStyledItemDelegate::eventFilter(AEditor, AEvent);
    if (AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        // These keys would commit the text; they are swallowed and the editor stays open with a
        // message.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            ShowExceptionLater(Format(QStringLiteral("Поле \"%s\" заполнено неверно: \"%s\" не является его "
                                                     "значением. Исправьте значение или нажмите Esc."),
                                      {FWinTbl->TblSql->SelectFldList.at(col)->TblTree->LongCapt, edit->text()}));
            return true;
        }
    }
    if (AEvent->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(AEvent)->reason();
        // Losing focus to another window or a popup keeps the editor open; any other focus loss
        // closes it with RevertModelCache, so setData is not called and the row keeps its value.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
        emit closeEditor(edit, QAbstractItemDelegate::RevertModelCache);
        return true;
    }
    return QStyledItemDelegate::eventFilter(AEditor, AEvent);
}

// ------------------------------------------------------------- TWinTblGrid

TWinTblGrid::TWinTblGrid(TWinTbl* AWinTbl, QWidget* AParent) : QTableView(AParent), FWinTbl(AWinTbl) {}

void TWinTblGrid::keyPressEvent(QKeyEvent* AEvent)
{
    bool handled = false;
    // GridKeyDown can destroy the grid; the QPointer catches that, so this is never used
    // afterwards.
    QPointer<TWinTblGrid> self = this;
    FWinTbl->GridKeyDown(AEvent, handled);
    if (!self) return;
    if (handled)
        AEvent->accept();
    else
        QTableView::keyPressEvent(AEvent);
}

void TWinTblGrid::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    QPointer<TWinTblGrid> self = this;
    QTableView::mouseDoubleClickEvent(AEvent);
    // The base handler runs first and can destroy the grid, hence the check on self before
    // OnDblClick.
    if (self && AEvent->button() == Qt::LeftButton && FWinTbl->OnDblClick) FWinTbl->OnDblClick();
}

void TWinTblGrid::paintEvent(QPaintEvent* AEvent)
{
    QTableView::paintEvent(AEvent);
    // A search that found nothing (or is still looking) says so.
    if (model() && model()->rowCount() == 0 && !FWinTbl->TblSql->Search().isEmpty() &&
        (FWinTbl->IBSQLSelect->Open() || FWinTbl->Searching())) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop,
                         FWinTbl->EmptyText());
    }
    // The last fetched row was painted: fetch what else fits, once the
    // painting is over.
    if (!FFetchQueued && FWinTbl->SelectActive() && !FWinTbl->FFetch->Running && FWinTbl->LastRowVisible()) {
        FFetchQueued = true;
        QTimer::singleShot(0, this, [this] {
            FFetchQueued = false;
            FWinTbl->FetchVisible();
        });
    }
}

// ------------------------------------------------------------- TFetchGate

TFetchGate::TFetchGate(bool* AStop) : FStop(AStop)
{
    // The filter is on the whole application, so input to every window is held back for as long as
    // the gate exists.
    qApp->installEventFilter(this);
}

bool TFetchGate::eventFilter(QObject*, QEvent* AEvent)
{
    switch (AEvent->type()) {
    case QEvent::KeyPress:
        // Every key press is swallowed; Esc also sets the flag the fetch reads.
        if (static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Escape) *FStop = true;
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    case QEvent::Close:
        // Only a close from the window system is refused; a close issued by code passes through.
        if (AEvent->spontaneous()) {
            AEvent->ignore();
            return true;
        }
        return false;
    default:
        return false;
    }
}
