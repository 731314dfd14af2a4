// A list as it stands, taken out of the program: the rows of a grid's select
// (its filters, search, order and parent link in force) with the columns the
// grid shows, in its order, read in a stream through a statement of their
// own and written to an Excel workbook (.xlsx) or a CSV file. A file is
// written under a temporary name and takes its own name only when complete,
// so a cancel or a failure leaves no file, or the previous one untouched.
#pragma once

#include "core/IBX.h"
#include "core/Variant.h"
#include "meta/Obj.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

// One shown column of a list.
struct TListColumn {
    int ResultCol = 0;       // index of the select's result column
    QString Capt;            // the column's header
    TFldType FldType = ftString;
};

// Everything the export and the printing of a list take from its grid.
struct TListSource {
    QString Capt;                                     // the list's caption
    QStringList Select;                               // text of the select, as the grid ran it
    std::vector<std::pair<QString, Variant>> Params;  // its parameters, as the grid bound them
    std::vector<TListColumn> Columns;                 // shown columns in shown order
    QString Search;                                   // search text in force; empty when none
    QStringList Filters;                              // filters in force, in words
    Variant RowCount = Variant::Null();               // rows of the list when the grid knows them
    // The text a cell of result column ACol shows for AValue.
    std::function<QString(int ACol, const Variant& AValue)> Text;
    // Ids of the selected rows when several are selected, in grid order.
    std::vector<int> Selected;
    // Only the rows of Selected are taken.
    bool OnlySelected = false;
};

// Runs the list's select through a statement of its own and hands every row
// (only the selected ones with OnlySelected) to ARow, in the list's order,
// until ARow answers false. The statement is closed on every path.
void ReadList(const TListSource& ASource, const std::function<bool(const TIBSQL& ARow)>& ARow);

// The parent record of a detail list in words: the object's caption and the
// record's main field ("Сделка: D-1").
QString ParentText(TObj* AObj, int AId);

// Whether a column sums in a totals line: the 2-, 3- and 4-decimal types.
bool IsSummedType(TFldType AFldType);
// Digits after the point of a money type (2, 3, 4), 0 for the others.
int MoneyDecimals(TFldType AFldType);

enum TExportFormat { efXlsx, efCsv };

// The format a file name asks for: .csv gives CSV, anything else a workbook.
TExportFormat ExportFormatOfPath(const QString& APath);

struct TExportResult {
    bool Cancelled = false;
    int Rows = 0;  // rows written (not counting the header)
};

// Writes the list to APath. AProgress is called with the number of rows
// written now and then (and once at the end); when it answers false the
// export stops: no file is left and the result says Cancelled. A failure
// (the database, the disk, a name that cannot be written) raises a Russian
// message and leaves no file; a file that was there before stays as it was.
TExportResult ExportList(const TListSource& ASource, const QString& APath, TExportFormat AFormat,
                         const std::function<bool(int ARows)>& AProgress);

// The most rows a worksheet takes below its header.
constexpr int MaxXlsxRows = 1048575;
