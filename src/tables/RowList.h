// The rows a grid window has fetched: one entry per grid row, each the
// values of one result row in result-column order (value 0 is the record
// id), with the row's check mark. Rows are kept packed (PackedRow.h) in
// large shared blocks, so a grid over a very long select holds each fetched
// row in a few dozen bytes; values come back as variants.
//
// The entries are kept in runs of a few thousand rows, each knowing the
// lowest and highest record id it has held: a row is put in or taken out of
// a list of a million rows by moving the entries of one run, and the rows of
// a few records are looked for only in the runs whose ids may hold them
// (in a list in the table's own order or by the key, one or two runs each).
#pragma once

#include "core/IBX.h"
#include "core/Variant.h"

#include <QHash>
#include <QSet>

#include <climits>
#include <memory>
#include <string>
#include <vector>

// The values of one row in result-column order.
using TRow = std::vector<Variant>;

class TRowList {
public:
    TRowList();
    ~TRowList();
    TRowList(const TRowList&) = delete;
    TRowList& operator=(const TRowList&) = delete;

    int Count() const { return FCount; }
    // Number of values of every row; rows added later must have as many.
    int ColCount() const { return FColCount; }

    Variant Value(int ARow, int ACol) const;
    TRow Row(int ARow) const;
    // Replaces one value of a row.
    void SetValue(int ARow, int ACol, const Variant& AValue);

    // Appends the current row of an executed statement; the first row added
    // after Clear sets the column count to the statement's.
    void Append(const TIBSQL& ASql);
    // Inserts a row before ARow (ARow = Count appends), unchecked.
    void Insert(int ARow, const TRow& AValues);
    // Replaces a row by the current row of an executed statement; its check
    // mark stays.
    void Replace(int ARow, const TIBSQL& ASql);
    // The same with row AFromRow of another list (rows read elsewhere,
    // copied as they are kept).
    void Insert(int ARow, const TRowList& AFrom, int AFromRow);
    void Replace(int ARow, const TRowList& AFrom, int AFromRow);
    void Delete(int ARow);
    // Forgets every row and frees their memory.
    void Clear();
    // Exchanges the rows (and their memory) with AOther.
    void Swap(TRowList& AOther);

    // The record id of a row (value 0) as an integer; kNoKey when it is
    // not one (empty, a text).
    static constexpr int kNoKey = INT_MIN;
    int Key(int ARow) const;
    // The rows holding the records AKeys, by key.
    QHash<int, int> FindKeys(const QSet<int>& AKeys) const;

    bool Checked(int ARow) const;
    void SetChecked(int ARow, bool AChecked);

private:
    // A run of consecutive rows: their entries (flag byte, then the packed
    // values) and their record ids.
    struct TRun {
        std::vector<char*> Rows;
        std::vector<int> Keys;
        int Index = 0;  // its place in FRuns
        int Low = INT_MAX;   // no record id of the run is below
        int High = INT_MIN;  // nor above
        void Widen(int AKey);
    };
    std::vector<std::unique_ptr<TRun>> FRuns;
    std::vector<int> FStarts;  // the first row of each run
    int FCount = 0;

    // The run holding row ARow, and the row's place in it.
    std::pair<TRun*, int> Locate(int ARow) const;
    char*& Entry(int ARow);
    const char* Entry(int ARow) const;
    // Puts an entry before row ARow (ARow = Count appends).
    void Put(int ARow, char* AEntry);
    void Renumber(size_t AFromRun);
    // Points row ARow at a new entry.
    void Renew(int ARow, char* AEntry);

    // Copies a packed row (flag byte first) into the blocks; answers its place.
    char* Store(const std::string& APacked);
    void CheckRow(int ARow, const char* AOperation) const;
    void CheckCol(int ACol, const char* AOperation) const;
    // A place a row may be inserted at (0 to Count).
    void CheckPlace(int ARow) const;
    void CheckWidth(const TIBSQL& ASql);
    void CheckWidth(const TRowList& AFrom);
    // The bytes of row ARow of AFrom, its flag byte AFlag, in FBuffer.
    void CopyRow(const TRowList& AFrom, int ARow, char AFlag);
    // Position of value ACol in a stored row.
    static const char* ValuePos(const char* ARow, int ACol);
    static int KeyOf(const char* ARow);

    std::vector<std::unique_ptr<char[]>> FBlocks;  // storage the entries point into
    char* FFree = nullptr;                       // unused part of the last block
    size_t FFreeSize = 0;
    int FColCount = 0;
    std::string FBuffer;                         // scratch for packing one row
};
