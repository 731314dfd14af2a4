/*
 * Exports a list's rows to CSV or xlsx. ExportList checks the target and picks a writer. Each
 * writer reads rows through ReadList into a temporary file beside the target and reports progress
 * through TProgress. Only a complete, closed file is renamed onto the target by
 * TTemporaryName::Commit. On cancel or on any exception, TTemporaryName's destructor removes the
 * temporary file and the target is left as it was.
 */
#include "ListExport.h"

#include "app/func.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace {

// How often a running export reports its progress.
constexpr qint64 kProgressMs = 100;

// Longest text a worksheet cell holds.
constexpr int kMaxCellText = 32767;

QString FileMessage(const QString& APath, const QString& AReason)
{
    return QStringLiteral("Не удалось сохранить список в файл «%1»: %2").arg(QDir::toNativeSeparators(APath), AReason);
}

// The temporary file a list is written to before it takes its name: beside
// the target, so that the rename stays on one file system.
QString TemporaryPath(const QString& APath)
{
    const QFileInfo info(APath);
    // The name starts with a dot, keeps the target's name and adds the first 12 characters of a
    // fresh UUID, so two exports to the same target get different temporary files.
    return info.absoluteDir().filePath(QStringLiteral(".%1.%2.part")
                                           .arg(info.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12)));
}

// Removes the temporary file unless it was given its name.
class TTemporaryName {
public:
    explicit TTemporaryName(const QString& APath) : Path(TemporaryPath(APath)), FTarget(APath) {}
    ~TTemporaryName()
    {
        // Runs on cancel and when an exception unwinds, so an unfinished file never stays behind.
        if (!FDone) QFile::remove(Path);
    }
    // The complete file takes the target's name (replacing a file there).
    void Commit()
    {
        // The system error text goes into the message. FDone stays false on failure, so the
        // destructor still removes the temporary file.
        if (std::rename(QFile::encodeName(Path).constData(), QFile::encodeName(FTarget).constData()) != 0)
            throw Exception(FileMessage(FTarget, QString::fromLocal8Bit(std::strerror(errno))));
        FDone = true;
    }
    const QString Path;

private:
    QString FTarget;
    bool FDone = false;
};

// Calls AProgress every kProgressMs; answers false once it asked to stop.
class TProgress {
public:
    explicit TProgress(const std::function<bool(int)>& AProgress) : FProgress(AProgress) { FTimer.start(); }
    bool Row(int ARows)
    {
        // The clock is checked only on every 256th row (256, 512, …), and the callback is called
        // at most once per kProgressMs.
        if ((ARows & 255) != 0 || FTimer.elapsed() < FNext) return true;
        FNext = FTimer.elapsed() + kProgressMs;
        // Without a callback the export never cancels.
        return !FProgress || FProgress(ARows);
    }
    // Called once at the end so the callback always sees the final count, and it can still cancel
    // at that point.
    bool Done(int ARows) { return !FProgress || FProgress(ARows); }

private:
    // Holds a reference, so the function passed in has to outlive this object. Both writers pass
    // their own parameter.
    const std::function<bool(int)>& FProgress;
    QElapsedTimer FTimer;
    qint64 FNext = 0;
};

// ------------------------------------------------------------------- CSV

// A value as a Russian spreadsheet reads it from CSV: numbers with the
// decimal comma and no grouping, dates as dd.mm.yyyy, text as it is.
QString CsvValue(const TListSource& ASource, const TListColumn& ACol, const Variant& AValue)
{
    // Empty and Null values become an empty field.
    if (AValue.IsEmptyOrNull()) return {};
    switch (ACol.FldType) {
    case ftPK:
    case ftInt:
        // Each typed branch applies only when the value's variant type matches. Anything else
        // falls through to the generic text below.
        if (AValue.Type() == VarType::Integer) return QString::number(AValue.ToInt());
        break;
    case ftNum182:
    case ftNum183:
    case ftNum184:
        if (AValue.IsNumeric()) {
            const int digits = MoneyDecimals(ACol.FldType);
            // Example: 1234.5 in an ftNum182 column gives "1234,50", with the digits fixed by the
            // type and no grouping.
            return QString::number(AValue.ToDouble(), 'f', digits).replace(u'.', u',');
        }
        break;
    case ftDate:
        if (AValue.Type() == VarType::Date) return DateToStr(AValue.ToDate());
        break;
    case ftBoolean:
        // Booleans use the list's own shown text when the source provides one.
        return ASource.Text ? ASource.Text(ACol.ResultCol, AValue) : AValue.AsText();
    default:
        break;
    }
    // Fractional values in untyped columns also get the decimal comma.
    if (AValue.Type() == VarType::Double || AValue.Type() == VarType::Currency)
        return AValue.AsText().replace(u'.', u',');
    return AValue.AsText();
}

void AppendCsvField(QByteArray& ALine, const QString& AText)
{
    // Quotes a field that holds the separator, a quote or a line break, or that begins or ends
    // with a space, so its text is read back unchanged.
    const bool quote = AText.contains(u';') || AText.contains(u'"') || AText.contains(u'\n') || AText.contains(u'\r')
                       || AText.startsWith(u' ') || AText.endsWith(u' ');
    if (!quote) {
        ALine += AText.toUtf8();
        return;
    }
    QString text = AText;
    // Inner quotes are doubled, so a"b is written as "a""b".
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    ALine += '"';
    ALine += text.toUtf8();
    ALine += '"';
}

TExportResult WriteCsv(const TListSource& ASource, const QString& APath, const std::function<bool(int)>& AProgress)
{
    TTemporaryName temp(APath);
    QFile file(temp.Path);
    // NewOnly makes the open fail if a file already exists at that temporary path, rather than
    // writing over it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw Exception(FileMessage(APath, file.errorString()));
    TExportResult result;
    QByteArray line;
    auto writeLine = [&] {
        line += "\r\n";
        // A short write raises, and the destructor of temp then removes the partial file.
        if (file.write(line) != line.size()) throw Exception(FileMessage(APath, file.errorString()));
        line.clear();
    };
    // The UTF-8 byte order mark, so a spreadsheet reads the text as UTF-8.
    line += "\xEF\xBB\xBF";
    for (size_t i = 0; i < ASource.Columns.size(); ++i) {
        if (i) line += ';';
        AppendCsvField(line, ASource.Columns[i].Capt);
    }
    writeLine();
    TProgress progress(AProgress);
    ReadList(ASource, [&](const TIBSQL& ARow) {
        for (size_t i = 0; i < ASource.Columns.size(); ++i) {
            if (i) line += ';';
            const TListColumn& col = ASource.Columns[i];
            AppendCsvField(line, CsvValue(ASource, col, ARow.Fields(col.ResultCol).AsVariant()));
        }
        writeLine();
        ++result.Rows;
        // Returning false makes ReadList stop fetching rows.
        if (!progress.Row(result.Rows)) result.Cancelled = true;
        return !result.Cancelled;
    });
    if (!result.Cancelled && !progress.Done(result.Rows)) result.Cancelled = true;
    // A cancelled export returns without renaming, and Rows tells how many rows were written.
    if (result.Cancelled) return result;
    // Flush and close errors are checked before the rename, so a partly written file never takes
    // the target's name.
    if (!file.flush()) throw Exception(FileMessage(APath, file.errorString()));
    file.close();
    if (file.error() != QFileDevice::NoError) throw Exception(FileMessage(APath, file.errorString()));
    temp.Commit();
    return result;
}

// ------------------------------------------------------------------ xlsx

QString LxwMessage(lxw_error AError)
{
    return QString::fromUtf8(lxw_strerror(AError));
}

// A worksheet name: at most 31 characters, none of []:*?/\.
QString SheetName(const QString& ACapt)
{
    QString name;
    for (QChar c : ACapt)
        if (!QStringLiteral("[]:*?/\\").contains(c)) name += c;
    name = name.trimmed().left(31);
    return name.isEmpty() ? QStringLiteral("Список") : name;
}

class TWorkbook {
public:
    explicit TWorkbook(const QString& APath, const QString& ATarget) : FTarget(ATarget)
    {
        lxw_workbook_options options{};
        // Constant-memory mode lets libxlsxwriter write each row as it comes, which is why rows
        // are written strictly in order. Zip64 allows large files.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        FBook = workbook_new_opt(QFile::encodeName(APath).constData(), &options);
        if (!FBook) throw Exception(FileMessage(ATarget, QStringLiteral("файл не создаётся")));
    }
    ~TWorkbook()
    {
        // Closing writes the file; a workbook given up on is closed all the
        // same (the caller removes what it wrote).
        if (FBook) workbook_close(FBook);
    }
    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;

    lxw_workbook* Book() const { return FBook; }
    void Close()
    {
        const lxw_error error = workbook_close(FBook);
        // The pointer is cleared before the error is checked, so the destructor never closes the
        // workbook a second time.
        FBook = nullptr;
        if (error != LXW_NO_ERROR) throw Exception(FileMessage(FTarget, LxwMessage(error)));
    }
    void Check(lxw_error AError) const
    {
        if (AError != LXW_NO_ERROR) throw Exception(FileMessage(FTarget, LxwMessage(AError)));
    }

private:
    lxw_workbook* FBook = nullptr;
    QString FTarget;
};

// Column width in characters for a column of that type and caption.
double XlsxWidth(const TListColumn& ACol)
{
    double width = 12;
    switch (ACol.FldType) {
    case ftPK:
    case ftInt: width = 10; break;
    case ftBoolean: width = 8; break;
    case ftString:
    case ftFK:
    case ftFormula: width = 30; break;
    case ftNum182:
    case ftNum183:
    case ftNum184: width = 15; break;
    case ftDate: width = 11; break;
    }
    // The type sets the minimum width and the caption can widen it up to 60. Example: an ftInt
    // column with a 14-character caption gets max(10, 16) = 16, and an 80-character caption gets
    // 60.
    return qMax(width, qMin(60.0, ACol.Capt.size() + 2.0));
}

TExportResult WriteXlsx(const TListSource& ASource, const QString& APath, const std::function<bool(int)>& AProgress)
{
    TTemporaryName temp(APath);
    TExportResult result;
    {
        TWorkbook book(temp.Path, APath);
        lxw_worksheet* sheet = workbook_add_worksheet(book.Book(), SheetName(ASource.Capt).toUtf8().constData());
        if (!sheet) throw Exception(FileMessage(APath, QStringLiteral("лист не создаётся")));
        lxw_format* header = workbook_add_format(book.Book());
        format_set_bold(header);
        lxw_format* date = workbook_add_format(book.Book());
        format_set_num_format(date, "dd.mm.yyyy");
        lxw_format* whole = workbook_add_format(book.Book());
        format_set_num_format(whole, "0");
        lxw_format* money[3];
        // Indexed by decimals − 2: ftNum182 uses the first format, ftNum183 the second and
        // ftNum184 the third.
        const char* moneyFormats[3] = {"#,##0.00", "#,##0.000", "#,##0.0000"};
        for (int i = 0; i < 3; ++i) {
            money[i] = workbook_add_format(book.Book());
            format_set_num_format(money[i], moneyFormats[i]);
        }
        // Per shown column: the format of its numbers.
        std::vector<lxw_format*> numberFormat;
        for (size_t c = 0; c < ASource.Columns.size(); ++c) {
            const TListColumn& col = ASource.Columns[c];
            lxw_format* f = nullptr;
            // Columns of any other type keep a null format, which leaves their numbers in the
            // default format.
            if (col.FldType == ftPK || col.FldType == ftInt) f = whole;
            else if (col.FldType == ftDate) f = date;
            else if (MoneyDecimals(col.FldType) > 0) f = money[MoneyDecimals(col.FldType) - 2];
            numberFormat.push_back(f);
            book.Check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), XlsxWidth(col),
                                            nullptr));
        }
        // Keeps the caption row in view while scrolling.
        worksheet_freeze_panes(sheet, 1, 0);
        for (size_t c = 0; c < ASource.Columns.size(); ++c)
            book.Check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                                              ASource.Columns[c].Capt.left(kMaxCellText).toUtf8().constData(), header));
        TProgress progress(AProgress);
        QByteArray text;
        ReadList(ASource, [&](const TIBSQL& ARow) {
            // Checked before writing, so an over-long list raises instead of writing a truncated
            // sheet. The temporary file is then removed.
            if (result.Rows >= MaxXlsxRows)
                throw Exception(FileMessage(
                    APath, QStringLiteral("лист Excel вмещает не более %1 строк; сохраните такой список в CSV")
                               .arg(MaxXlsxRows)));
            // Row 0 holds the captions, so data row n goes to sheet row n+1.
            const lxw_row_t row = static_cast<lxw_row_t>(result.Rows + 1);
            for (size_t c = 0; c < ASource.Columns.size(); ++c) {
                const TListColumn& col = ASource.Columns[c];
                const Variant v = ARow.Fields(col.ResultCol).AsVariant();
                // Empty values leave the cell blank.
                if (v.IsEmptyOrNull()) continue;
                const lxw_col_t cell = static_cast<lxw_col_t>(c);
                lxw_error error = LXW_NO_ERROR;
                if (col.FldType == ftBoolean) {
                    const QString shown = ASource.Text ? ASource.Text(col.ResultCol, v) : v.AsText();
                    if (!shown.isEmpty()) error = worksheet_write_string(sheet, row, cell, shown.toUtf8().constData(), nullptr);
                } else if (v.Type() == VarType::Date) {
                    error = worksheet_write_number(sheet, row, cell, v.ToDate(), date);
                } else if (v.IsNumeric()) {
                    error = worksheet_write_number(sheet, row, cell, v.ToDouble(), numberFormat[c]);
                } else {
                    text = v.AsText().left(kMaxCellText).toUtf8();
                    error = worksheet_write_string(sheet, row, cell, text.constData(), nullptr);
                }
                book.Check(error);
            }
            ++result.Rows;
            if (!progress.Row(result.Rows)) result.Cancelled = true;
            return !result.Cancelled;
        });
        if (!result.Cancelled && !progress.Done(result.Rows)) result.Cancelled = true;
        // Returning here closes the workbook in its destructor, and then temp removes the file it
        // wrote.
        if (result.Cancelled) return result;
        // Closed inside the block so that write errors raise before Commit renames the file.
        book.Close();
    }
    temp.Commit();
    return result;
}

}  // namespace

// ------------------------------------------------------------- reading

void ReadList(const TListSource& ASource, const std::function<bool(const TIBSQL&)>& ARow)
{
    std::unique_ptr<TIBSQL> sql = NewIBSQL();
    sql->SQL = ASource.Select;
    for (const auto& [name, value] : ASource.Params) sql->ParamByName(name).SetAsVariant(value);
    TIBSQLCloser closer(*sql);
    sql->ExecQuery();
    // With OnlySelected, the first result column is taken as the row's id.
    if (ASource.OnlySelected) {
        std::unordered_set<int> wanted;
        for (int id : ASource.Selected) wanted.insert(id);
        // The list's own order: the selected rows are met as the select gives them.
        while (!sql->Eof() && !wanted.empty()) {
            const TIBField& key = sql->Fields(0);
            // Erasing the id makes each selected id match only once, so a later row with the same
            // id is skipped. Example: with selected {5, 9} and rows 3, 5, 9, 12, reading stops
            // after 9, and row 12 is never fetched.
            if (!key.IsNull() && wanted.erase(key.AsInteger()) > 0 && !ARow(*sql)) return;
            sql->Next();
        }
        return;
    }
    while (!sql->Eof()) {
        // A callback returning false stops reading, and the closer ends the query.
        if (!ARow(*sql)) return;
        sql->Next();
    }
}

QString ParentText(TObj* AObj, int AId)
{
    TFld* main = AObj->FldList->GetMainFld(false);
    TFld* pk = AObj->FldList->GetPKFld();
    // Falls back to the bare id when the object has no main or key field, or when no row is found.
    QString text = QString::number(AId);
    if (main && pk) {
        std::unique_ptr<TIBSQL> sql = NewIBSQL();
        // Names come from the catalogue, and the id goes in as a parameter.
        sql->SQL = QStringList{Format(QStringLiteral("select %s from %s where %s = :ID"), {main->Field, AObj->Table, pk->Field})};
        sql->ParamByName(QStringLiteral("ID")).SetAsInteger(AId);
        TIBSQLCloser closer(*sql);
        sql->ExecQuery();
        if (!sql->Eof()) text = sql->Fields(0).AsString();
    }
    // Example: an object captioned Deal with main text X gives "Deal: X".
    return QStringLiteral("%1: %2").arg(AObj->Capt, text);
}

bool IsSummedType(TFldType AFldType)
{
    return MoneyDecimals(AFldType) > 0;
}

int MoneyDecimals(TFldType AFldType)
{
    switch (AFldType) {
    case ftNum182: return 2;
    case ftNum183: return 3;
    case ftNum184: return 4;
    default: return 0;
    }
}

TExportFormat ExportFormatOfPath(const QString& APath)
{
    // Any path not ending in .csv, whatever its case, is written as xlsx, and that includes a path
    // with no extension.
    return APath.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? efCsv : efXlsx;
}

TExportResult ExportList(const TListSource& ASource, const QString& APath, TExportFormat AFormat,
                         const std::function<bool(int)>& AProgress)
{
    const QFileInfo target(APath);
    // Both checks run before anything is created, so a bad target leaves no temporary file behind.
    if (!target.absoluteDir().exists())
        throw Exception(FileMessage(APath, QStringLiteral("папка «%1» не найдена")
                                               .arg(QDir::toNativeSeparators(target.absolutePath()))));
    if (target.isDir()) throw Exception(FileMessage(APath, QStringLiteral("это папка")));
    return AFormat == efCsv ? WriteCsv(ASource, APath, AProgress) : WriteXlsx(ASource, APath, AProgress);
}
