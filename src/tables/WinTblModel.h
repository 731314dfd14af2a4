// The parts of the grid window that the toolkit sees: the item model over
// the fetched rows, the view with the window's keys, double click and
// paint-driven fetching, and the gate that holds back user input while a
// long fetch lets events through.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

class TWinTbl;

// Background of columns made editable in place.
inline const QColor kEditableColor(0xDF, 0xDF, 0xFF);
// Background of rows another user added while the list was open.
inline const QColor kLiveAddedColor(0xE2, 0xF5, 0xE2);

// The rows of a grid window as a Qt model: one model row per fetched row,
// one model column per grid column. Fetching more rows is the window's.
class TWinTblModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TWinTblModel(TWinTbl* AWinTbl);

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
    bool canFetchMore(const QModelIndex& AParent) const override;
    void fetchMore(const QModelIndex& AParent) override;

private:
    friend class TWinTbl;
    // Announces the rows fetched since the last call.
    void ShowFetched();
    void InsertRow(int ARow);
    void RemoveRow(int ARow);
    void RowChanged(int ARow);
    // The same, leaving out column AColumn (a cell whose editor is open: the
    // view would put the row's value into the editor).
    void RowChangedExcept(int ARow, int AColumn);
    void ColumnChanged(int AColumn);
    void ChecksChanged();
    void Reset(const std::function<void()>& AChange);

    TWinTbl* FWinTbl;
    int FShown = 0;  // rows the views know of; fetched rows beyond are not announced yet
};

// In-place editing of a cell: an editor whose text is not a value of the
// column's field is tinted and says so in its tooltip; Enter and Tab do not
// take such a text (a message names the column), and leaving the editor
// otherwise drops it, so the row keeps its value.
class TWinTblDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TWinTblDelegate(TWinTbl* AWinTbl, QObject* AParent);
    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                          const QModelIndex& AIndex) const override;

protected:
    bool eventFilter(QObject* AEditor, QEvent* AEvent) override;

private:
    // Result column of the cell an editor edits; -1 when unknown.
    int EditedColumn(QObject* AEditor) const;
    TWinTbl* FWinTbl;
};

// The grid component: a flat table with the window's keys, double click and
// paint-driven fetching.
class TWinTblGrid : public QTableView {
    Q_OBJECT
public:
    TWinTblGrid(TWinTbl* AWinTbl, QWidget* AParent);
    // The cell whose editor is open; invalid when none is.
    QModelIndex EditedIndex() const { return state() == EditingState ? currentIndex() : QModelIndex(); }

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    TWinTbl* FWinTbl;
    bool FFetchQueued = false;
};

// While a long fetch runs it lets events through so the window repaints;
// user input is held back then (it could reopen, close or change the grid
// under the fetch), except Esc, which asks the fetch to stop. Closing a
// window from the window system waits as well.
class TFetchGate : public QObject {
public:
    explicit TFetchGate(bool* AStop);
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    bool* FStop;
};
