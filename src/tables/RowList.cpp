/*
 * Keeps grid rows as packed byte entries, each a flag byte followed by the row's values, copied by
 * Store into large owned blocks. Pointers to the entries sit in runs, and FStarts holds each run's
 * first row number, so Locate finds a row by binary search. Put and Delete move pointers within
 * one run and then fix FStarts for later runs. Each run's Low and High bound the record ids it has
 * held, which lets FindKeys skip most runs. Append, Insert, Replace and SetValue first build a row
 * in the shared FBuffer and then hand it to Store.
 */
#include "RowList.h"

#include "core/PackedRow.h"
#include "core/SysUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
// Shared blocks are 64 KiB; Store gives a row longer than a quarter of this (16384 bytes) a block
// of its own.
constexpr size_t kBlockSize = 64 * 1024;
// Bit 0 of an entry's flag byte is the check mark; new rows get flag 0.
constexpr char kChecked = 1;
// Rows of a run: appending fills runs this long; a run grown longer by
// insertions is split in two.
constexpr size_t kRunRows = 4096;
}  // namespace

TRowList::TRowList() = default;

TRowList::~TRowList() = default;

void TRowList::CheckRow(int ARow, const char* AOperation) const
{
    if (ARow < 0 || ARow >= Count())
        throw Exception(Format(QStringLiteral("TRowList.%s: строки с номером %d нет (строк: %d)"),
                               {QString::fromLatin1(AOperation), ARow, Count()}));
}

void TRowList::CheckCol(int ACol, const char* AOperation) const
{
    if (ACol < 0 || ACol >= FColCount)
        throw Exception(Format(QStringLiteral("TRowList.%s: столбца с номером %d нет (столбцов: %d)"),
                               {QString::fromLatin1(AOperation), ACol, FColCount}));
}

void TRowList::CheckPlace(int ARow) const
{
    if (ARow < 0 || ARow > Count())
        throw Exception(Format(QStringLiteral("TRowList.Insert: строки с номером %d нет (строк: %d)"), {ARow, Count()}));
}

void TRowList::CheckWidth(const TIBSQL& ASql)
{
    // Only a list that is empty and has no width takes the statement's width. After Clear
    // FColCount is 0, but deleting every row keeps the old width.
    if (FCount == 0 && FColCount == 0) FColCount = ASql.FieldCount();
    if (ASql.FieldCount() != FColCount)
        throw Exception(Format(QStringLiteral("TRowList: в строке запроса %d значений, а в списке %d"),
                               {ASql.FieldCount(), FColCount}));
}

void TRowList::CheckWidth(const TRowList& AFrom)
{
    if (FCount == 0 && FColCount == 0) FColCount = AFrom.FColCount;
    if (AFrom.FColCount != FColCount)
        throw Exception(Format(QStringLiteral("TRowList: в строке %d значений, а в списке %d"), {AFrom.FColCount, FColCount}));
}

void TRowList::CopyRow(const TRowList& AFrom, int ARow, char AFlag)
{
    AFrom.CheckRow(ARow, "CopyRow");
    CheckWidth(AFrom);
    const char* row = AFrom.Entry(ARow);
    // ValuePos with ACol = FColCount points just past the last value, so the flag byte and every
    // packed value are copied and nothing more.
    FBuffer.assign(row, ValuePos(row, AFrom.FColCount));
    FBuffer[0] = AFlag;
}

char* TRowList::Store(const std::string& APacked)
{
    const size_t size = APacked.size();
    // A row that does not fit the free part either gets its own block or starts a new shared
    // block. In the second case the unused tail of the old block is never filled.
    if (size > FFreeSize) {
        // A long row gets a block of its own, and the free part of the
        // shared block stays usable.
        if (size > kBlockSize / 4) {
            FBlocks.push_back(std::make_unique_for_overwrite<char[]>(size));
            std::memcpy(FBlocks.back().get(), APacked.data(), size);
            return FBlocks.back().get();
        }
        FBlocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        FFree = FBlocks.back().get();
        FFreeSize = kBlockSize;
    }
    char* place = FFree;
    std::memcpy(place, APacked.data(), size);
    FFree += size;
    FFreeSize -= size;
    return place;
}

const char* TRowList::ValuePos(const char* ARow, int ACol)
{
    // Skips the flag byte, then ACol packed values one by one, so the cost grows with the column
    // index.
    const char* pos = ARow + 1;
    for (int i = 0; i < ACol; ++i) PackedSkip(pos);
    return pos;
}

int TRowList::KeyOf(const char* ARow)
{
    const char* pos = ARow + 1;
    const Variant v = PackedRead(pos);
    // Value 0 read as a record id; any non-integer, such as null or text, gives kNoKey.
    return v.Type() == VarType::Integer ? v.ToInt() : kNoKey;
}

std::pair<TRowList::TRun*, int> TRowList::Locate(int ARow) const
{
    // The last run starting at or before the row.
    const auto it = std::upper_bound(FStarts.begin(), FStarts.end(), ARow);
    // FStarts[0] is 0 and ARow is at least 0, so upper_bound never returns the first element. For
    // example, with starts {0, 4096, 8192} and ARow 5000, it stops at 8192, so run 1 is used at
    // place 904.
    const size_t run = static_cast<size_t>(it - FStarts.begin()) - 1;
    return {FRuns[run].get(), ARow - FStarts[run]};
}

char*& TRowList::Entry(int ARow)
{
    const auto [run, at] = Locate(ARow);
    return run->Rows[static_cast<size_t>(at)];
}

const char* TRowList::Entry(int ARow) const
{
    const auto [run, at] = Locate(ARow);
    return run->Rows[static_cast<size_t>(at)];
}

int TRowList::Key(int ARow) const
{
    const auto [run, at] = Locate(ARow);
    return run->Keys[static_cast<size_t>(at)];
}

void TRowList::Renumber(size_t AFromRun)
{
    // Needs FStarts[AFromRun - 1] to be correct already, because each start is built from the
    // previous run's start plus that run's size.
    FStarts.resize(FRuns.size());
    for (size_t r = AFromRun; r < FRuns.size(); ++r) {
        FRuns[r]->Index = static_cast<int>(r);
        FStarts[r] = r == 0 ? 0 : FStarts[r - 1] + static_cast<int>(FRuns[r - 1]->Rows.size());
    }
}

void TRowList::Put(int ARow, char* AEntry)
{
    const int key = KeyOf(AEntry);
    TRun* run = nullptr;
    size_t at = 0;
    // Appending goes into the last run until that run holds kRunRows rows. Only inserts in the
    // middle can grow a run beyond this.
    if (ARow == FCount && (FRuns.empty() || FRuns.back()->Rows.size() >= kRunRows)) {
        // Appending past a full run: a new one.
        FRuns.push_back(std::make_unique<TRun>());
        run = FRuns.back().get();
        run->Index = static_cast<int>(FRuns.size()) - 1;
        FStarts.push_back(FCount);
    } else if (ARow == FCount) {
        run = FRuns.back().get();
        at = run->Rows.size();
    } else {
        const auto [found, place] = Locate(ARow);
        run = found;
        at = static_cast<size_t>(place);
    }
    run->Rows.insert(run->Rows.begin() + static_cast<std::ptrdiff_t>(at), AEntry);
    run->Keys.insert(run->Keys.begin() + static_cast<std::ptrdiff_t>(at), key);
    ++FCount;
    run->Widen(key);
    // A run splits once it holds more than 8192 rows. For example, 8193 rows give 4096 rows that
    // stay and 4097 that move to the new run. Low and High are rebuilt from the keys, because each
    // half's id range may be narrower.
    if (run->Rows.size() > 2 * kRunRows) {
        // Split in two: the second half becomes a run of its own.
        auto second = std::make_unique<TRun>();
        const auto half = static_cast<std::ptrdiff_t>(run->Rows.size() / 2);
        second->Rows.assign(run->Rows.begin() + half, run->Rows.end());
        second->Keys.assign(run->Keys.begin() + half, run->Keys.end());
        run->Rows.resize(static_cast<size_t>(half));
        run->Keys.resize(static_cast<size_t>(half));
        run->Low = INT_MAX;
        run->High = INT_MIN;
        for (int k : run->Keys) run->Widen(k);
        for (int k : second->Keys) second->Widen(k);
        FRuns.insert(FRuns.begin() + run->Index + 1, std::move(second));
        // The split run keeps its start, but the new run and every later one get new indices and
        // starts.
        Renumber(static_cast<size_t>(run->Index));
    } else if (static_cast<size_t>(run->Index) + 1 < FRuns.size()) {
        // The new row pushes the first row of every later run down by one. A freshly appended run
        // has no later runs.
        for (size_t r = static_cast<size_t>(run->Index) + 1; r < FRuns.size(); ++r) ++FStarts[r];
    }
}

void TRowList::TRun::Widen(int AKey)
{
    if (AKey == kNoKey) return;
    Low = std::min(Low, AKey);
    High = std::max(High, AKey);
}

QHash<int, int> TRowList::FindKeys(const QSet<int>& AKeys) const
{
    QHash<int, int> found;
    if (AKeys.isEmpty()) return found;
    // Sorted so that lower_bound can test each run's id range against the keys sought.
    std::vector<int> sought(AKeys.begin(), AKeys.end());
    std::sort(sought.begin(), sought.end());
    // A bit per low 16 bits of the keys sought: nearly every row of a run
    // looked at is passed over by one look at it.
    std::vector<uint64_t> maybe(1024, 0);
    // Bits 6 to 15 of a key choose the word and bits 0 to 5 choose the bit. For example, key 70
    // sets bit 6 of word 1.
    for (int k : sought) maybe[(k >> 6) & 1023] |= uint64_t(1) << (k & 63);
    for (const auto& run : FRuns) {
        // Only runs whose ids may be among those sought.
        const auto first = std::lower_bound(sought.begin(), sought.end(), run->Low);
        // Runs whose ids all lie outside the keys sought are skipped. A run holding only kNoKey
        // keeps Low INT_MAX and is always skipped.
        if (first == sought.end() || *first > run->High) continue;
        const int* keys = run->Keys.data();
        const size_t n = run->Keys.size();
        const int start = FStarts[static_cast<size_t>(run->Index)];
        for (size_t r = 0; r < n; ++r) {
            const int k = keys[r];
            // The bitmap only rules keys out, and contains confirms them. If several rows hold the
            // same id, the last one found is kept.
            if ((maybe[(k >> 6) & 1023] >> (k & 63)) & 1 && AKeys.contains(k)) found.insert(k, start + static_cast<int>(r));
        }
    }
    return found;
}

Variant TRowList::Value(int ARow, int ACol) const
{
    CheckRow(ARow, "Value");
    CheckCol(ACol, "Value");
    const char* pos = ValuePos(Entry(ARow), ACol);
    return PackedRead(pos);
}

TRow TRowList::Row(int ARow) const
{
    CheckRow(ARow, "Row");
    TRow row;
    row.reserve(FColCount);
    const char* pos = Entry(ARow) + 1;
    for (int i = 0; i < FColCount; ++i) row.push_back(PackedRead(pos));
    return row;
}

void TRowList::SetValue(int ARow, int ACol, const Variant& AValue)
{
    CheckRow(ARow, "SetValue");
    CheckCol(ACol, "SetValue");
    // The whole row is unpacked and repacked, because packed values do not have a fixed size.
    TRow row = Row(ARow);
    row[ACol] = AValue;
    FBuffer.clear();
    // The row keeps its check mark.
    FBuffer.push_back(Entry(ARow)[0]);
    TPackedWriter w(FBuffer);
    for (const Variant& v : row) w.Value(v);
    // The old bytes stay in their block until Clear; changes are rare.
    Renew(ARow, Store(FBuffer));
}

void TRowList::Append(const TIBSQL& ASql)
{
    CheckWidth(ASql);
    FBuffer.clear();
    FBuffer.push_back(0);
    ASql.PackRow(FBuffer);
    Put(FCount, Store(FBuffer));
}

void TRowList::Insert(int ARow, const TRow& AValues)
{
    CheckPlace(ARow);
    // An Insert into an empty list with no width sets the width, in the same way that CheckWidth
    // does.
    if (FCount == 0 && FColCount == 0) FColCount = static_cast<int>(AValues.size());
    if (static_cast<int>(AValues.size()) != FColCount)
        throw Exception(Format(QStringLiteral("TRowList: в строке %d значений, а в списке %d"),
                               {static_cast<int>(AValues.size()), FColCount}));
    FBuffer.clear();
    FBuffer.push_back(0);
    TPackedWriter w(FBuffer);
    for (const Variant& v : AValues) w.Value(v);
    Put(ARow, Store(FBuffer));
}

void TRowList::Replace(int ARow, const TIBSQL& ASql)
{
    CheckRow(ARow, "Replace");
    CheckWidth(ASql);
    FBuffer.clear();
    // The new entry keeps the old flag byte, so the check mark survives.
    FBuffer.push_back(Entry(ARow)[0]);
    ASql.PackRow(FBuffer);
    Renew(ARow, Store(FBuffer));
}

void TRowList::Insert(int ARow, const TRowList& AFrom, int AFromRow)
{
    CheckPlace(ARow);
    // CheckPlace runs before CopyRow, so a bad place throws before FBuffer is touched.
    CopyRow(AFrom, AFromRow, 0);
    Put(ARow, Store(FBuffer));
}

void TRowList::Replace(int ARow, const TRowList& AFrom, int AFromRow)
{
    CheckRow(ARow, "Replace");
    // The flag is read from the current entry before CopyRow rebuilds FBuffer.
    CopyRow(AFrom, AFromRow, Entry(ARow)[0]);
    Renew(ARow, Store(FBuffer));
}

void TRowList::Renew(int ARow, char* AEntry)
{
    const auto [run, at] = Locate(ARow);
    const int key = KeyOf(AEntry);
    run->Rows[static_cast<size_t>(at)] = AEntry;
    run->Keys[static_cast<size_t>(at)] = key;
    // The old id may stay within the run's bounds: they only narrow the search.
    run->Widen(key);
}

void TRowList::Delete(int ARow)
{
    CheckRow(ARow, "Delete");
    const auto [run, at] = Locate(ARow);
    run->Rows.erase(run->Rows.begin() + at);
    run->Keys.erase(run->Keys.begin() + at);
    --FCount;
    const auto index = static_cast<size_t>(run->Index);
    // An emptied run is removed, so Locate never lands in an empty run and FindKeys never reads a
    // stale range.
    if (run->Rows.empty()) {
        FRuns.erase(FRuns.begin() + static_cast<std::ptrdiff_t>(index));
        Renumber(index);
    } else {
        for (size_t r = index + 1; r < FRuns.size(); ++r) --FStarts[r];
    }
}

void TRowList::Swap(TRowList& AOther)
{
    FRuns.swap(AOther.FRuns);
    FStarts.swap(AOther.FStarts);
    std::swap(FCount, AOther.FCount);
    FBlocks.swap(AOther.FBlocks);
    std::swap(FFree, AOther.FFree);
    std::swap(FFreeSize, AOther.FFreeSize);
    // FBuffer is not exchanged because it only holds one row during a single call.
    std::swap(FColCount, AOther.FColCount);
}

void TRowList::Clear()
{
    FRuns.clear();
    // shrink_to_fit gives back the pointer arrays as well as the blocks.
    FRuns.shrink_to_fit();
    FStarts.clear();
    FStarts.shrink_to_fit();
    FCount = 0;
    FBlocks.clear();
    FFree = nullptr;
    FFreeSize = 0;
    FColCount = 0;
}

bool TRowList::Checked(int ARow) const
{
    CheckRow(ARow, "Checked");
    return Entry(ARow)[0] & kChecked;
}

void TRowList::SetChecked(int ARow, bool AChecked)
{
    CheckRow(ARow, "SetChecked");
    // The flag is changed in place, because each entry points into a block owned by this list.
    char& flag = Entry(ARow)[0];
    if (AChecked)
        flag |= kChecked;
    else
        flag &= ~kChecked;
}
