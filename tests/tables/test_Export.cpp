// The export and printing of a list as it stands: the workbook and the CSV
// file read back by Debian's Python against the database rows, a cancelled
// or failed export that leaves no file, and the pages of a list in a PDF
// read back by pdftotext.
#include "GridTest.h"
#include "PreviewStep.h"
#include "ReadBack.h"
#include "tables/ListExport.h"
#include "tables/WinListExport.h"
#include "tables/WinListPrint.h"
#include "tables/WinTblModel.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>

#include <map>

namespace {

// Every cell of the first sheet: [type name, value (dates as yyyy-mm-dd), number format].
const char* kReadXlsx = R"(
import sys, json, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
def cell(c):
    v = c.value
    if isinstance(v, datetime.datetime): v = v.strftime('%Y-%m-%d')
    return [type(c.value).__name__, v, c.number_format]
print(json.dumps({'title': ws.title, 'rows': [[cell(c) for c in row] for row in ws.iter_rows()]}, ensure_ascii=False))
)";

// Every row of a CSV file as Python's csv module reads it (";" between values).
const char* kReadCsv = R"(
import sys, json, csv
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    print(json.dumps(list(csv.reader(f, delimiter=';')), ensure_ascii=False))
)";

// Reads a Variant date as a day count from 1899-12-30, so 45672 becomes 2025-01-15; the cast drops
// any fractional time of day.
QDate DateOf(const Variant& AValue)
{
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(AValue.ToDate()));
}

// Gives an empty array when the file cannot be opened, so a missing file never equals "the
// previous export" in the comparisons below.
QByteArray FileBytes(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT ends only this helper on failure and the caller goes on, so a later check on the
// file's bytes reports it as well. The file is flushed and closed when f goes out of scope.
void WriteFile(const QString& APath, const QByteArray& ABytes)
{
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ABytes);
}

// The deal view over a list with a filter and a path column (the client's
// name), and a few deals that test the types: "007" and a text that looks
// like a formula stay texts, money and dates stay numbers and dates.
class ExportTest : public GridTest {
protected:
    // The members are built before this body runs, so d.View already exists when the filter is
    // added to it.
    ExportTest()
    {
        // Deals with a sum: deal 3 (no sum) is filtered out.
        const int f = C.AddFltr(QStringLiteral("С суммой"), QStringLiteral("HasSum"), true, 0, d.View);
        C.AddFltrNode(f, 1, 2, QStringLiteral("Empty"), d.T.DealSum, {}, true);
        // Deal 5 belongs to client 2 and has a sum, a date and the closed flag, so it fills every
        // column of the list.
        S.Exec(QStringLiteral("insert into XDEAL values (5, '007', 2, null, 1699.5, '2025-01-15', 1)"));
        // Deal 6 has no client and no date, which gives the empty-cell branches below. Its number
        // starts with "=" and holds the CSV delimiter ";" and quotes, so both formats must bring
        // it back as that exact text.
        S.Exec(QStringLiteral("insert into XDEAL values (6, '=1+2;\"x\"', null, null, 0.25, null, 0)"));
        // Commits before the object list is reloaded, so the filter and the two deals are in place
        // when it and the grid read them.
        CommitRetaining();
        LoadObjList();
        // Dir is created as a member; if it failed, every Path() below would point nowhere.
        EXPECT_TRUE(Dir.isValid());
    }

    // The shown rows as the database holds them, in the grid's order:
    // number, client's name, sum, date, closed flag.
    std::vector<std::vector<Variant>> DbRows()
    {
        // Moves to the end so the lazily fetched grid holds every row and Ids() returns the whole
        // list, not only its first screen.
        W->GotoEnd();
        // Rows are keyed by id because the query has no order clause; the last loop puts them in
        // the grid's order.
        std::map<int, std::vector<Variant>> byId;
        auto q = NewIBSQL();
        // "Sum is not null" stands in for the fixture's filter, so the same five deals come back.
        q->SQL = QStringList{QStringLiteral(
            "select d.XDEAL_ID, d.XDEAL_NUM, c.XCLIENT_NAME, d.XDEAL_SUM, d.XDEAL_DATE, d.XDEAL_DONE from XDEAL d "
            "left join XCLIENT c on c.XCLIENT_ID = d.XCLIENT_ID where d.XDEAL_SUM is not null")};
        // Closes the query on any exit from the method.
        TIBSQLCloser closer(*q);
        for (q->ExecQuery(); !q->Eof(); q->Next()) {
            std::vector<Variant> row;
            // Fields 1 to 5 skip the id, leaving number, client name, sum, date and flag in the
            // grid's column order.
            for (int i = 1; i < 6; ++i) row.push_back(q->Fields(i).AsVariant());
            byId[q->Fields(0).AsInteger()] = row;
        }
        std::vector<std::vector<Variant>> rows;
        // at() throws if the grid shows an id the query did not return, so such a row fails the
        // test instead of being compared against an empty one.
        for (int id : Ids()) rows.push_back(byId.at(id));
        // Five rows: deals 1, 2 and 4 of the fixture plus deals 5 and 6.
        EXPECT_EQ(rows.size(), 5u) << "deal 3 has no sum";
        return rows;
    }

    // Captions in the model's logical column order; no test in this file moves a column, so this
    // is also the order the header shows.
    QStringList Captions() const
    {
        QStringList captions;
        for (int c = 0; c < W->Model()->columnCount(); ++c)
            captions << W->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return captions;
    }

    // 2 000 more deals, enough for several pages and progress reports.
    void ManyDeals()
    {
        // Inserts deals 1000 to 2999 in one server-side block, numbered "M-0" to "M-1999", all for
        // client 1, dated and open. Each sum is the counter, so deal 1000 has sum 0, not null, and
        // passes the sum filter: 2005 rows in all.
        auto q = NewIBSQL();
        q->ParamCheck = false;  // ":i" is the block's own variable
        q->SQL = QStringList{QStringLiteral(
            "execute block as declare i integer = 0; begin while (i < 2000) do begin "
            "insert into XDEAL values (1000 + :i, 'M-' || :i, 1, null, :i, '2024-05-01', 0); i = i + 1; end end")};
        // The block returns no rows; Close ends the statement before the commit.
        q->ExecQuery();
        q->Close();
        // Commits so the grid opened afterwards sees the new deals.
        CommitRetaining();
    }

    // Every file lives in the temporary folder, which is removed with the fixture.
    QString Path(const QString& AName) const { return Dir.filePath(AName); }
    // Files in the folder: nothing half-written may stay behind.
    QStringList Files() const { return QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // Declared before Dir, so it is built first; the constructor body uses both.
    TDealGrid d{C};
    QTemporaryDir Dir;
};

// A step that answers the save dialog with a file name.
TModalScript::TStep SaveAs(const QString& APath)
{
    // Captures the path by value, since the step runs after SaveAs has returned. Any modal that is
    // not a file dialog gets false; a file dialog gets the name selected and is accepted, as if
    // the user had typed it and pressed Save.
    return [APath](QWidget* AModal) {
        auto* dialog = qobject_cast<QFileDialog*>(AModal);
        if (!dialog) return false;
        dialog->selectFile(APath);
        static_cast<QDialog*>(dialog)->accept();
        return true;
    };
}

}  // namespace

// ------------------------------------------------------------------ xlsx

TEST_F(ExportTest, WorkbookHoldsTheShownRowsWithTheirTypesAndCaptions)
{
    OpenGrid(d.View);
    // Read before the export, with the list fully fetched, so the expected rows are the ones the
    // export must write.
    const auto rows = DbRows();
    const QString path = Path(QStringLiteral("deals.xlsx"));
    // Armed before the click so it is waiting when the modal save dialog opens.
    TModalScript script({SaveAs(path)});
    W->WinToolBar->GetByBtnType(btExport)->Click();
    ASSERT_TRUE(script.Wait());
    // A single file, under the chosen name: nothing temporary is left beside it.
    ASSERT_EQ(Files(), QStringList{"deals.xlsx"});

    // The script prints JSON holding the sheet's title and one [type, value, format] triple per
    // cell.
    const QJsonObject book = QJsonDocument::fromJson(RunPython(kReadXlsx, {path}).toUtf8()).object();
    EXPECT_EQ(book["title"].toString(), "Сделки");
    const QJsonArray sheet = book["rows"].toArray();
    // One header row plus one per database row.
    ASSERT_EQ(sheet.size(), 1 + static_cast<int>(rows.size()));
    QStringList header;
    // Element 1 of each triple is the cell's value.
    for (const QJsonValue& cell : sheet[0].toArray()) header << cell.toArray().at(1).toString();
    EXPECT_EQ(header, Captions());
    EXPECT_EQ(header.size(), 5);

    for (size_t r = 0; r < rows.size(); ++r) {
        // Failures inside the loop name the deal number of the row.
        SCOPED_TRACE(rows[r][0].AsText().toStdString());
        const QJsonArray cells = sheet[static_cast<int>(r) + 1].toArray();
        ASSERT_EQ(cells.size(), 5);
        // The type is the Python type name openpyxl gave the value, such as "str", "float", "int",
        // "datetime" or "NoneType" for an empty cell.
        auto type = [&](int c) { return cells[c].toArray().at(0).toString(); };
        auto value = [&](int c) -> QJsonValue { return cells[c].toArray().at(1); };
        // Texts stay texts, the number-like and the formula-like too.
        EXPECT_EQ(type(0), "str");
        EXPECT_EQ(value(0).toString(), rows[r][0].AsText());
        // Deal 6 has no client, so its name cell must be empty.
        if (rows[r][1].IsNull()) {
            EXPECT_EQ(type(1), "NoneType");
        } else {
            EXPECT_EQ(value(1).toString(), rows[r][1].AsText());
        }
        // Money: a number with two decimals as its format.
        EXPECT_TRUE(type(2) == "float" || type(2) == "int") << type(2).toStdString();
        EXPECT_DOUBLE_EQ(value(2).toDouble(), rows[r][2].ToDouble());
        // Element 2 of the triple is the cell's number format.
        EXPECT_EQ(cells[2].toArray().at(2).toString(), "#,##0.00");
        // Dates: dates.
        if (rows[r][3].IsNull()) {
            EXPECT_EQ(type(3), "NoneType");
        } else {
            // The script writes datetime values as yyyy-mm-dd, which matches the ISO form of the
            // database date.
            EXPECT_EQ(type(3), "datetime");
            EXPECT_EQ(value(3).toString(), DateOf(rows[r][3]).toString(Qt::ISODate));
        }
        // The flag as the grid shows it.
        if (rows[r][4].ToInt() == 1) {
            EXPECT_EQ(value(4).toString(), "да");
        } else {
            EXPECT_EQ(type(4), "NoneType");
        }
    }
    // The two texts that a spreadsheet could take for something else.
    EXPECT_EQ(sheet[4].toArray().at(0).toArray().at(1).toString(), "007");
    EXPECT_EQ(sheet[5].toArray().at(0).toArray().at(1).toString(), "=1+2;\"x\"");
}

// ------------------------------------------------------------------- CSV

TEST_F(ExportTest, CsvHoldsTheShownRowsAsARussianSpreadsheetReadsThem)
{
    OpenGrid(d.View);
    const auto rows = DbRows();
    const QString path = Path(QStringLiteral("deals.csv"));
    // Exports without the window's dialogs: ExportFormatOfPath picks the format from the ".csv"
    // name, and no progress callback is passed.
    const TExportResult result = ExportList(W->ListSource(), path, ExportFormatOfPath(path), nullptr);
    EXPECT_FALSE(result.Cancelled);
    // Rows counts the data rows only, not the header.
    EXPECT_EQ(result.Rows, 5);
    // The reader opens the file as utf-8-sig, which drops the mark, so the mark is checked on the
    // raw bytes.
    EXPECT_TRUE(FileBytes(path).startsWith("\xEF\xBB\xBF")) << "UTF-8 with a byte-order mark";

    const QJsonArray table = QJsonDocument::fromJson(RunPython(kReadCsv, {path}).toUtf8()).array();
    // The header plus five rows.
    ASSERT_EQ(table.size(), 6);
    QStringList header;
    for (const QJsonValue& v : table[0].toArray()) header << v.toString();
    EXPECT_EQ(header, Captions());
    for (size_t r = 0; r < rows.size(); ++r) {
        QStringList got;
        for (const QJsonValue& v : table[static_cast<int>(r) + 1].toArray()) got << v.toString();
        const auto& row = rows[r];
        // Money with two decimals and a comma, ungrouped: 1699.5 becomes "1699,50" and 0.25
        // "0,25". Dates are dd.MM.yyyy, so 2025-01-15 is "15.01.2025"; the flag is "да" or empty.
        const QStringList expected{
            row[0].AsText(), row[1].AsText(), QString::number(row[2].ToDouble(), 'f', 2).replace(u'.', u','),
            row[3].IsNull() ? QString() : DateOf(row[3]).toString(QStringLiteral("dd.MM.yyyy")),
            row[4].ToInt() == 1 ? QStringLiteral("да") : QString()};
        EXPECT_EQ(got, expected);
    }
}

// ------------------------------------------------------- selected rows only

TEST_F(ExportTest, OnlySelectedRowsAreTakenInTheListsOrderWhenTheUserSaysSo)
{
    OpenGrid(d.View);
    // Ids in the grid's order.
    const QList<int> ids = Ids();
    TListSource source = W->ListSource();
    // The fourth and the first row, picked in reverse order, so the export must put them back in
    // the list's order.
    source.Selected = {ids[3], ids[0]};
    const struct {
        QString Button;
        bool Only;
        int Rows;
    } cases[] = {{QStringLiteral("только выделенные"), true, 2}, {QStringLiteral("весь список"), false, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button.toStdString());
        QString question;
        // Records the question and posts a click on the button whose text matches the case.
        TModalScript script({[&](QWidget* AModal) {
            auto* box = qobject_cast<QMessageBox*>(AModal);
            if (!box) return false;
            question = box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == c.Button) PostClick(b);
            return true;
        }});
        // The verb passed in ends up in the question, and the answer is written into
        // source.OnlySelected.
        ASSERT_TRUE(AskOnlySelected(W->Grid(), source, QStringLiteral("выгрузить")));
        ASSERT_TRUE(script.Wait());
        // The count in the question is that of the two selected rows.
        EXPECT_EQ(question, "Выделено строк: 2. Что выгрузить?");
        EXPECT_EQ(source.OnlySelected, c.Only);
        const QString path = Path(QStringLiteral("part.csv"));
        // Both cases write the same file, the second replacing the first.
        EXPECT_EQ(ExportList(source, path, efCsv, nullptr).Rows, c.Rows);
        const QJsonArray table = QJsonDocument::fromJson(RunPython(kReadCsv, {path}).toUtf8()).array();
        ASSERT_EQ(table.size(), c.Rows + 1);
        // The list's order, whatever the order of selecting.
        EXPECT_EQ(table[1].toArray().at(0).toString(), W->CellText(0, 1));
        if (c.Only) {
            EXPECT_EQ(table[2].toArray().at(0).toString(), W->CellText(3, 1));
        }
    }
}

// --------------------------------------------------- cancel and failure

TEST_F(ExportTest, ACancelledExportLeavesNoFileOrThePreviousOneUntouched)
{
    // 2005 rows, so the exports report progress before they reach the end.
    ManyDeals();
    OpenGrid(d.View);
    // Each format, both into a new file and over an older one.
    for (TExportFormat format : {efXlsx, efCsv})
        for (bool previous : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(format == efXlsx ? "xlsx" : "csv", previous ? "previous file" : "new file").toStdString());
            const QString path = Path(format == efXlsx ? QStringLiteral("list.xlsx") : QStringLiteral("list.csv"));
            // Clears what the previous pass left, so each pass starts from a known folder.
            QFile::remove(path);
            // The older file whose bytes must survive the cancel.
            if (previous) WriteFile(path, "the previous export");
            int reports = 0;
            // "Отмена" at the first report, a few hundred rows on.
            const TExportResult result = ExportList(W->ListSource(), path, format, [&](int) {
                ++reports;
                return false;
            });
            EXPECT_TRUE(result.Cancelled);
            EXPECT_GE(reports, 1);
            // Fewer than the 2005 rows shows the export stopped part way.
            EXPECT_LT(result.Rows, 2005) << "stopped on the way";
            // No file at all for a new path; with an older file, that file alone, with no
            // temporary file beside it.
            EXPECT_EQ(Files(), previous ? QStringList{QFileInfo(path).fileName()} : QStringList());
            if (previous) {
                EXPECT_EQ(FileBytes(path), "the previous export");
            }
            QFile::remove(path);
        }
}

TEST_F(ExportTest, AFailedExportSaysWhyInRussianAndLeavesNoFile)
{
    OpenGrid(d.View);
    // The database refuses the statement: a parameter it cannot convert.
    TListSource refused = W->ListSource();
    // Appends a condition comparing the integer key with a text parameter; "не число" cannot be
    // converted, so the server refuses the statement when it runs.
    refused.Select.append(QStringLiteral("and T0.XDEAL_ID = :BAD"));
    refused.Params.emplace_back(QStringLiteral("BAD"), Variant(QStringLiteral("не число")));
    for (const QString& name : {QStringLiteral("list.xlsx"), QStringLiteral("list.csv")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = Path(name);
        WriteFile(path, "the previous export");
        // ExportWithProgress is the window's own export path with its progress display; ErrorOf
        // yields the error text the call ends with.
        const QString message = ErrorOf([&] { ExportWithProgress(W->Grid(), refused, path); });
        EXPECT_TRUE(message.startsWith("Список не выгружен.")) << message.toStdString();
        // The message names the old file with native separators, so on Windows the path shows
        // backslashes.
        EXPECT_TRUE(message.contains(QStringLiteral("Прежний файл «%1» остался без изменений.").arg(QDir::toNativeSeparators(path))))
            << message.toStdString();
        // Only the older file remains, with its bytes unchanged.
        EXPECT_EQ(Files(), QStringList{name});
        EXPECT_EQ(FileBytes(path), "the previous export");
        QFile::remove(path);
    }
    // The folder is gone before the workbook is complete.
    QTemporaryDir gone;
    const QString path = QDir(gone.path()).filePath(QStringLiteral("list.xlsx"));
    const QString message = ErrorOf([&] {
        // Returning true lets the export go on, so it fails only when it writes the workbook into
        // the vanished folder.
        ExportList(W->ListSource(), path, efXlsx, [&](int) {
            QDir(gone.path()).removeRecursively();
            return true;
        });
    });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Не удалось сохранить список в файл «%1»").arg(QDir::toNativeSeparators(path))))
        << message.toStdString();
    // No partial workbook is left behind either.
    EXPECT_FALSE(QFileInfo::exists(path));
    // A folder that is not there at all.
    const QString nowhere = Path(QStringLiteral("нет такой папки/list.csv"));
    EXPECT_EQ(ErrorOf([&] { ExportList(W->ListSource(), nowhere, efCsv, nullptr); }),
              QStringLiteral("Не удалось сохранить список в файл «%1»: папка «%2» не найдена")
                  .arg(QDir::toNativeSeparators(nowhere), QDir::toNativeSeparators(Path(QStringLiteral("нет такой папки")))));
    // None of the three failures created anything in the fixture's folder.
    EXPECT_EQ(Files(), QStringList());
}

// ------------------------------------------------------------------ print

TEST_F(ExportTest, PdfOfAListHoldsItsRowsTotalsAndPageNumbers)
{
    OpenGrid(d.View);
    // Fetches every row, so W->Count() below covers all five.
    W->GotoEnd();
    const QString path = Path(QStringLiteral("deals.pdf"));
    // The page header names the current user; a fixed name makes it checkable, and the old one is
    // put back after printing.
    const QString user = UserName;
    UserName = QStringLiteral("Иванова");
    PrintToPdf(*NewListPrint(W->ListSource()), path);
    UserName = user;
    const QString text = PdfText(path);
    EXPECT_TRUE(text.contains("Сделки")) << text.toStdString();
    EXPECT_TRUE(text.contains("Фильтр: С суммой"));
    // The header line holds the user and today's date in dd.MM.yyyy.
    EXPECT_TRUE(text.contains(QStringLiteral("Пользователь: Иванова, %1").arg(QDate::currentDate().toString("dd.MM.yyyy"))));
    for (const QString& caption : Captions()) EXPECT_TRUE(text.contains(caption)) << caption.toStdString();
    // Columns 1 to 3 of every row; empty cells are skipped, since any text contains an empty
    // string.
    for (int r = 0; r < W->Count(); ++r)
        for (int col = 1; col <= 3; ++col) {
            const QString cell = W->CellText(r, col);
            if (!cell.isEmpty()) {
                EXPECT_TRUE(text.contains(cell)) << cell.toStdString();
            }
        }
    // The totals: the rows and the sum of the money column, as the grid writes money.
    const Currency sum = Currency::FromString(QStringLiteral("1827,25").replace(u',', DecimalSeparator()));
    EXPECT_TRUE(text.contains("Итого, строк: 5"));
    // ValueText with the two-decimal money type gives the grouping and separators the grid uses.
    EXPECT_TRUE(text.contains(TWinTbl::ValueText(Variant(sum), ftNum182))) << TWinTbl::ValueText(Variant(sum), ftNum182).toStdString();
    // The five rows fit on one page.
    EXPECT_TRUE(text.contains("Страница 1 из 1"));
}

TEST_F(ExportTest, ALongListRepeatsItsHeadersOnEveryPageAndAWideOneTurnsToLandscape)
{
    // 2005 rows, enough for more than ten pages.
    ManyDeals();
    OpenGrid(d.View);
    const QString path = Path(QStringLiteral("many.pdf"));
    PrintToPdf(*NewListPrint(W->ListSource()), path);
    const QString info = PdfInfo(path);
    // Takes the page count from pdfinfo's "Pages:" line; a missing line gives 0 and fails the next
    // check.
    const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    ASSERT_GT(pages, 10);
    // 595 x 842 points is an upright A4 page.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595 x 842")))) << info.toStdString();
    // The first, the second and the last page each carry their number out of the total and every
    // column caption.
    for (int page : {1, 2, pages}) {
        const QString text = PdfText(path, page, page);
        EXPECT_TRUE(text.contains(QStringLiteral("Страница %1 из %2").arg(page).arg(pages))) << page;
        for (const QString& caption : Captions()) EXPECT_TRUE(text.contains(caption)) << page;
    }
    // The last page carries the totals line for all 2005 rows.
    EXPECT_TRUE(PdfText(path, pages, pages).contains("Итого, строк: 2005"));

    // A client with a long name makes the list wider than a portrait page.
    S.Exec(QStringLiteral("update XCLIENT set XCLIENT_NAME = '%1' where XCLIENT_ID = 2")
               .arg(QString(u'Ш').repeated(40) + QStringLiteral(" и партнёры, общество с ограниченной ответственностью")
                        .left(80 - 40)));
    CommitRetaining();
    // Reopened so the grid reads the new name before printing again.
    W->Reopen();
    PrintToPdf(*NewListPrint(W->ListSource()), path);
    // 842 x 595 is the same A4 page turned to landscape.
    EXPECT_TRUE(PdfInfo(path).contains(QRegularExpression(QStringLiteral("Page size:\\s+842 x 595"))))
        << PdfInfo(path).toStdString();
}

TEST_F(ExportTest, PrintOpensThePreviewOfTheList)
{
    OpenGrid(d.View);
    int pages = 0;
    QString title;
    // The preview step fills pages and title from the preview it closes.
    TModalScript script({ClosePreview(&pages, &title)});
    W->WinToolBar->GetByBtnType(btPrint)->Click();
    ASSERT_TRUE(script.Wait());
    // The fixture's five deals make one page.
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(title, "Предварительный просмотр");
}
