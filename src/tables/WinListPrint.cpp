/*
 * Lays out label-and-value blocks and list tables on printer pages, and paints them. AddFields and
 * AddTable queue blocks. Prepare must run before Paint: it reads each table's rows once to measure
 * column widths, count rows and sum the summed columns, and then picks portrait or landscape.
 * Paint walks the blocks twice through the same layout code, first without a painter to count the
 * pages and then with one, so that every page foot can give the total. TImpl holds the state of
 * one pass (fonts, cursor Y, Bottom, Page, RepeatHeader), which StartPage, Need, PlaceFields and
 * PlaceTable share. PrintToPdf and ShowPrintPreview supply the printer.
 */
#include "WinListPrint.h"

#include "WinListExport.h"
#include "WinTbl.h"

#include "app/Application.h"
#include "app/FuncWin.h"
#include "app/func.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <numeric>

namespace {

// Rows whose texts are measured for the column widths; further rows are
// counted and summed only.
constexpr int kMeasuredRows = 20000;

// The widest share of the page one column takes when there are several.
constexpr double kMaxColumnShare = 0.4;

// Keys, integers, money columns and dates are right aligned, but only in unshaded rows: Row
// left-aligns every cell of the shaded header.
bool RightAligned(TFldType AFldType)
{
    return AFldType == ftPK || AFldType == ftInt || MoneyDecimals(AFldType) > 0 || AFldType == ftDate;
}

// Prepare fills Rows, Sums and NaturalPt, and Paint only reads them. NaturalPt is in points, and
// Widths turns it into device pixels with the Pt of the pass.
struct TTable {
    QString Title;
    TListSource Source;
    std::vector<double> NaturalPt;  // width each column wants, in points
    std::vector<Variant> Sums;      // per column; unassigned for columns that do not sum
    int Rows = 0;
};

// Lines and Section are parallel: AddFields pads Section with false to the size of Lines.
struct TFields {
    std::vector<std::pair<QString, QString>> Lines;
    std::vector<bool> Section;
};

// The columns before the first summed one, across which the totals line
// says how many rows there are (0: the first column is summed).
int TotalsLabelSpan(const TTable& ATable)
{
    // If column 2 is the first summed one, this returns 2 and the label covers columns 0 and 1.
    // With no summed column it returns the column count, so the label covers them all.
    for (size_t c = 0; c < ATable.Source.Columns.size(); ++c)
        if (IsSummedType(ATable.Source.Columns[c].FldType)) return static_cast<int>(c);
    return static_cast<int>(ATable.Source.Columns.size());
}

QString TotalsLabel(const TTable& ATable)
{
    return QStringLiteral("Итого, строк: %1").arg(ATable.Rows);
}

// AddFields sets only Fields and AddTable sets only Table. Walk would place Fields first if a
// block held both.
struct TBlock {
    std::unique_ptr<TFields> Fields;
    std::unique_ptr<TTable> Table;
};

}  // namespace

struct TListPrint::TImpl {
    QString Title;
    QStringList Info;
    std::vector<TBlock> Blocks;
    int Pages = 0;

    // ---- one pass over the pages: counting them (no painter) or painting
    QPrinter* Printer = nullptr;
    // Null on the counting pass. Every drawing step checks it, so that pass makes the same page
    // breaks while drawing nothing.
    QPainter* P = nullptr;
    QRectF Area;        // the printable area, in device pixels
    double Pt = 1;      // device pixels per point
    QFont Body, Bold, Heading, Small;
    double LineH = 0;   // height of a table row or a field line
    double Pad = 0;     // space left and right of a cell's text
    double Y = 0;       // where the next line goes
    double Bottom = 0;  // the lowest a line may end
    int Page = 0;
    int Total = 0;      // pages of the whole document (known when painting)
    std::function<void()> RepeatHeader;  // draws the column headers after a page break

    void Fonts(QPrinter* APrinter)
    {
        Printer = APrinter;
        // At 1200 dpi, Pt is 1200/72 ≈ 16.67 device pixels per point.
        Pt = APrinter->resolution() / 72.0;
        Body = QFont(QApplication::font().family());
        Body.setPointSizeF(8);
        Bold = Body;
        Bold.setBold(true);
        Heading = Body;
        Heading.setPointSizeF(12);
        Heading.setBold(true);
        Small = Body;
        Small.setPointSizeF(7);
        // The metrics are made on the printer, so all widths come out in printer device pixels,
        // not in screen pixels.
        BodyFm = std::make_unique<QFontMetricsF>(Body, APrinter);
        BoldFm = std::make_unique<QFontMetricsF>(Bold, APrinter);
        HeadingFm = std::make_unique<QFontMetricsF>(Heading, APrinter);
        SmallFm = std::make_unique<QFontMetricsF>(Small, APrinter);
        // A value of -1 marks a character not yet measured. The cache is refilled lazily by
        // FastWidth and reset on each Fonts call, because the printer may differ.
        BodyAdvances.assign(0x500, -1.0);  // Latin and Cyrillic
        const QFontMetricsF& fm = *BodyFm;
        // A row is 1.4 times the Body font height; this spacing fixes the height of every table
        // row and field line.
        LineH = fm.height() * 1.4;
        Pad = 3 * Pt;
    }

    // The width of a text as the sum of its characters' advances: what the
    // column widths are measured with (kerning left aside, which the cell's
    // padding covers), far cheaper than laying the text out.
    std::vector<double> BodyAdvances;
    // Characters outside the cache are measured again on every call.
    double FastWidth(const QString& AText)
    {
        double width = 0;
        for (QChar c : AText) {
            const ushort u = c.unicode();
            if (u < BodyAdvances.size()) {
                if (BodyAdvances[u] < 0) BodyAdvances[u] = BodyFm->horizontalAdvance(c);
                width += BodyAdvances[u];
            } else {
                width += BodyFm->horizontalAdvance(c);
            }
        }
        return width;
    }

    double TextWidth(const QFont& AFont, const QString& AText) const
    {
        return QFontMetricsF(AFont, Printer).horizontalAdvance(AText);
    }

    // Metrics of the four fonts on the printer, made once per pass.
    std::unique_ptr<QFontMetricsF> BodyFm, BoldFm, HeadingFm, SmallFm;
    // Matches by address, so only the member fonts count: any other QFont object gets Body's
    // metrics.
    const QFontMetricsF& Metrics(const QFont& AFont) const
    {
        if (&AFont == &Bold) return *BoldFm;
        if (&AFont == &Heading) return *HeadingFm;
        if (&AFont == &Small) return *SmallFm;
        return *BodyFm;
    }

    void Text(const QFont& AFont, const QRectF& ARect, int AFlags, const QString& AText)
    {
        // On the counting pass nothing is measured or drawn, so Text costs nothing there.
        if (!P || AText.isEmpty()) return;
        if (P->font() != AFont) P->setFont(AFont);
        // Only a text that does not fit is cut short (measuring is cheaper than eliding).
        const QFontMetricsF& fm = Metrics(AFont);
        double width = &AFont == &Body ? FastWidth(AText) : fm.horizontalAdvance(AText);
        QString shown = AText;
        if (width > ARect.width()) {
            shown = fm.elidedText(AText, Qt::ElideRight, ARect.width());
            width = fm.horizontalAdvance(shown);
        }
        // The pen is changed only when it differs, because a printer painter records every state
        // change.
        if (P->pen().color() != Qt::black || P->pen().widthF() != 0) P->setPen(QPen(Qt::black, 0));
        // Placed by hand on its baseline: far cheaper than laying out in a rectangle.
        double x = ARect.left();
        if (AFlags & Qt::AlignRight) x = ARect.right() - width;
        else if (AFlags & Qt::AlignHCenter) x = ARect.left() + (ARect.width() - width) / 2;
        // Centres the line box in the rectangle. With height 20, font height 14 and ascent 11, the
        // baseline is top + 3 + 11 = top + 14. AlignBottom instead sets the descent just above the
        // bottom.
        double y = ARect.top() + (ARect.height() - fm.height()) / 2 + fm.ascent();
        if (AFlags & Qt::AlignBottom) y = ARect.bottom() - fm.descent();
        P->drawText(QPointF(x, y), shown);
    }

    void StartPage()
    {
        // Only the painting pass asks the printer for a new page. The counting pass just counts.
        if (P && Page > 0) Printer->newPage();
        ++Page;
        const QFontMetricsF heading(Heading, Printer), small(Small, Printer);
        double y = 0;
        const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        const QString who =
            UserName.isEmpty() ? today : QStringLiteral("Пользователь: %1, %2").arg(UserName, today);
        const double whoW = small.horizontalAdvance(who) + Pad;
        // The title gets the width left of the user-and-date text, and Text cuts it short if it is
        // longer.
        Text(Heading, QRectF(0, y, Area.width() - whoW, heading.height()), Qt::AlignLeft | Qt::AlignVCenter, Title);
        Text(Small, QRectF(Area.width() - whoW, y, whoW, heading.height()), Qt::AlignRight | Qt::AlignVCenter, who);
        y += heading.height() * 1.2;
        for (const QString& line : Info) {
            Text(Small, QRectF(0, y, Area.width(), small.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += small.height() * 1.2;
        }
        y += 2 * Pt;
        if (P) {
            P->setPen(QPen(Qt::black, 0.5 * Pt));
            P->drawLine(QPointF(0, y), QPointF(Area.width(), y));
        }
        // Body lines start 4 pt below the rule.
        Y = y + 4 * Pt;
        // The foot: the page number.
        const double footH = small.height() * 1.5;
        Bottom = Area.height() - footH;
        // On the counting pass Total is still 0, but Text draws nothing without a painter, so no
        // wrong foot appears.
        Text(Small, QRectF(0, Bottom, Area.width(), footH), Qt::AlignHCenter | Qt::AlignBottom,
             QStringLiteral("Страница %1 из %2").arg(Page).arg(Total));
        // Set by PlaceTable while its rows are placed, so a table that breaks across pages starts
        // each new page with its column headers. It calls Row, which moves Y down one line.
        if (RepeatHeader) RepeatHeader();
    }

    // Room for AHeight more below Y, on a new page when it is not there.
    void Need(double AHeight)
    {
        // Walk's Need(0) opens page 1. StartPage never calls Need, so a break happens at most once
        // per call.
        if (Page == 0 || (Y + AHeight > Bottom && Y > 0)) StartPage();
    }

    void PlaceFields(const TFields& AFields)
    {
        double labelW = 0;
        // The label column is as wide as the widest non-section label plus padding, capped at 40%
        // of the page.
        for (size_t i = 0; i < AFields.Lines.size(); ++i)
            if (!AFields.Section[i]) labelW = qMax(labelW, TextWidth(Bold, AFields.Lines[i].first));
        labelW = qMin(labelW + 2 * Pad, Area.width() * kMaxColumnShare);
        const QFontMetricsF fm(Body, Printer);
        for (size_t i = 0; i < AFields.Lines.size(); ++i) {
            const auto& [label, value] = AFields.Lines[i];
            if (AFields.Section[i]) {
                // Two lines are reserved so that a section heading is never left alone at the foot
                // of a page.
                Need(LineH * 2);
                Y += LineH * 0.4;
                Text(Bold, QRectF(0, Y, Area.width(), LineH), Qt::AlignLeft | Qt::AlignVCenter, label);
                Y += LineH;
                continue;
            }
            // A long value wraps below its label.
            const QRectF valueRect(labelW, 0, Area.width() - labelW, 1e6);
            // Measured in a rectangle of unbounded height, so the value wraps to as many lines as
            // it needs. The same top margin a single line gets is added, and the result is at
            // least one line.
            const double h =
                qMax(LineH, fm.boundingRect(valueRect, Qt::TextWordWrap, value).height() + (LineH - fm.height()));
            Need(h);
            Text(Bold, QRectF(0, Y, labelW - Pad, LineH), Qt::AlignLeft | Qt::AlignVCenter, label);
            if (P) {
                P->setFont(Body);
                P->setPen(QPen(Qt::black, 0));
                // Drawn with Qt's wrapping layout instead of Text, because a value may run over
                // several lines; it is wrapped, not elided.
                P->drawText(QRectF(labelW, Y + (LineH - fm.height()) / 2, Area.width() - labelW, h), Qt::TextWordWrap,
                            value);
            }
            Y += h;
        }
        Y += LineH * 0.5;
    }

    // Widths of the table's columns on this page: as wanted, none wider
    // than its share, all narrowed alike when together wider than the page.
    std::vector<double> Widths(const TTable& ATable) const
    {
        // Example with a page 1000 px wide and Pt 1. Natural widths 100, 600, 500 are capped to
        // 100, 400, 400 (sum 900, which fits). Natural widths 500, 500, 500 become 400 each (sum
        // 1200), then are scaled by 1000/1200 to 333.3 each. A lone column is never capped.
        std::vector<double> widths;
        const size_t n = ATable.NaturalPt.size();
        double sum = 0;
        for (double w : ATable.NaturalPt) {
            double px = w * Pt;
            if (n > 1) px = qMin(px, Area.width() * kMaxColumnShare);
            widths.push_back(px);
            sum += px;
        }
        if (sum > Area.width())
            for (double& w : widths) w *= Area.width() / sum;
        return widths;
    }

    void Row(const TTable& ATable, const std::vector<double>& AWidths, const QStringList& ATexts, const QFont& AFont,
             bool AShade, bool ALine)
    {
        // The shading spans the table's width, not the page's.
        if (P && AShade) P->fillRect(QRectF(0, Y, std::accumulate(AWidths.begin(), AWidths.end(), 0.0), LineH),
                                     QColor(0xE8, 0xE8, 0xE8));
        double x = 0;
        for (size_t c = 0; c < AWidths.size(); ++c) {
            const int align =
                (RightAligned(ATable.Source.Columns[c].FldType) && !AShade ? Qt::AlignRight : Qt::AlignLeft)
                | Qt::AlignVCenter;
            // value() gives an empty text for a missing index. The empty lists of the counting
            // pass therefore draw nothing but still advance Y.
            Text(AFont, QRectF(x + Pad, Y, AWidths[c] - 2 * Pad, LineH), align, ATexts.value(static_cast<int>(c)));
            x += AWidths[c];
        }
        if (P && ALine) {
            const QPen line(QColor(0xB0, 0xB0, 0xB0), 0.3 * Pt);
            if (P->pen() != line) P->setPen(line);
            P->drawLine(QPointF(0, Y + LineH), QPointF(x, Y + LineH));
        }
        Y += LineH;
    }

    void PlaceTable(const TTable& ATable)
    {
        const std::vector<double> widths = Widths(ATable);
        QStringList captions;
        for (const TListColumn& col : ATable.Source.Columns) captions << col.Capt;
        // The lambda refers to the local widths and captions. RepeatHeader keeps it only until it
        // is cleared below, while those locals still live.
        auto header = [&] { Row(ATable, widths, captions, Bold, true, true); };
        // Room is reserved for the title, the header and one row, so a header never ends a page
        // without rows under it.
        Need((ATable.Title.isEmpty() ? 0 : LineH * 1.4) + LineH * 2);
        if (!ATable.Title.isEmpty()) {
            Y += LineH * 0.4;
            Text(Bold, QRectF(0, Y, Area.width(), LineH), Qt::AlignLeft | Qt::AlignVCenter, ATable.Title);
            Y += LineH;
        }
        header();
        RepeatHeader = header;
        auto place = [&](const QStringList& ATexts) {
            Need(LineH);
            Row(ATable, widths, ATexts, Body, false, true);
        };
        // Only the painting pass reads the list again. The counting pass places Rows empty rows,
        // which gives the same pages because a row's height never depends on its text. The counts
        // agree as long as the list returns as many rows as it did in Prepare.
        if (P) {
            const TListSource& src = ATable.Source;
            QStringList texts;
            ReadList(src, [&](const TIBSQL& ARow) {
                texts.clear();
                for (const TListColumn& col : src.Columns) texts << src.Text(col.ResultCol, ARow.Fields(col.ResultCol).AsVariant());
                place(texts);
                return true;
            });
        } else {
            for (int i = 0; i < ATable.Rows; ++i) place({});
        }
        // Cleared before the totals line, so a page break just before it does not repeat the
        // headers.
        RepeatHeader = nullptr;
        // The totals line.
        Need(LineH);
        QStringList totals;
        for (size_t c = 0; c < ATable.Source.Columns.size(); ++c) {
            const TListColumn& col = ATable.Source.Columns[c];
            const Variant& sum = ATable.Sums[c];
            // Only summed columns that got a numeric value show a total; other cells stay empty.
            totals << (IsSummedType(col.FldType) && !sum.IsEmpty() ? ATable.Source.Text(col.ResultCol, sum) : QString());
        }
        const int span = TotalsLabelSpan(ATable);
        const QString rows = TotalsLabel(ATable);
        // The first column is summed, so the label gets a line of its own above the totals row,
        // and room for that row is checked again.
        if (span == 0) {
            Text(Bold, QRectF(0, Y, Area.width(), LineH), Qt::AlignLeft | Qt::AlignVCenter, rows);
            Y += LineH;
            Need(LineH);
        } else {
            // The label covers the columns before the first summed one. Their totals texts are
            // empty, so Row draws nothing over it, and Prepare widened them so it fits.
            const double spanWidth = std::accumulate(widths.begin(), widths.begin() + span, 0.0);
            Text(Bold, QRectF(Pad, Y, spanWidth - 2 * Pad, LineH), Qt::AlignLeft | Qt::AlignVCenter, rows);
        }
        Row(ATable, widths, totals, Bold, false, false);
        Y += LineH * 0.5;
    }

    void Walk(QPrinter* APrinter, QPainter* APainter)
    {
        Fonts(APrinter);
        P = APainter;
        // A painter on a printer has its origin at the top left of the printable area, so Area
        // starts at 0,0.
        const QRectF paint = APrinter->pageLayout().paintRectPixels(APrinter->resolution());
        Area = QRectF(0, 0, paint.width(), paint.height());
        Page = 0;
        Y = 0;
        RepeatHeader = nullptr;
        Need(0);
        for (const TBlock& block : Blocks) {
            if (block.Fields) PlaceFields(*block.Fields);
            if (block.Table) PlaceTable(*block.Table);
        }
        // Cleared so that no later call can reach a painter that has ended.
        P = nullptr;
    }
};

TListPrint::TListPrint(const QString& ATitle, const QStringList& AInfo) : d(std::make_unique<TImpl>())
{
    d->Title = ATitle;
    d->Info = AInfo;
}

TListPrint::~TListPrint() = default;

void TListPrint::AddFields(const std::vector<std::pair<QString, QString>>& AFields, const std::vector<bool>& ASection)
{
    TBlock block;
    block.Fields = std::make_unique<TFields>();
    block.Fields->Lines = AFields;
    block.Fields->Section = ASection;
    block.Fields->Section.resize(AFields.size(), false);
    d->Blocks.push_back(std::move(block));
}

void TListPrint::AddTable(const QString& ATitle, const TListSource& ASource)
{
    TBlock block;
    block.Table = std::make_unique<TTable>();
    block.Table->Title = ATitle;
    block.Table->Source = ASource;
    d->Blocks.push_back(std::move(block));
}

// Sums and Rows are reset for each table, so calling Prepare again recounts rather than adding to
// old results.
void TListPrint::Prepare(QPrinter* APrinter)
{
    d->Fonts(APrinter);
    double widest = 0;
    for (TBlock& block : d->Blocks) {
        if (!block.Table) continue;
        TTable& t = *block.Table;
        const TListSource& src = t.Source;
        const size_t n = src.Columns.size();
        const QFontMetricsF& bold = *d->BoldFm;
        std::vector<double> widths(n);
        for (size_t c = 0; c < n; ++c) widths[c] = bold.horizontalAdvance(src.Columns[c].Capt);
        t.Sums.assign(n, Variant());
        t.Rows = 0;
        ReadList(src, [&](const TIBSQL& ARow) {
            // Only the first 20000 rows are measured for width. Every row is still counted and
            // summed.
            const bool measure = t.Rows < kMeasuredRows;
            for (size_t c = 0; c < n; ++c) {
                const TListColumn& col = src.Columns[c];
                const Variant v = ARow.Fields(col.ResultCol).AsVariant();
                if (measure) widths[c] = qMax(widths[c], d->FastWidth(src.Text(col.ResultCol, v)));
                // The first numeric value is assigned and later ones are added. A column that
                // never sees a number keeps an empty Variant, which leaves its total blank.
                if (IsSummedType(col.FldType) && v.IsNumeric()) t.Sums[c] = t.Sums[c].IsEmpty() ? v : t.Sums[c] + v;
            }
            ++t.Rows;
            return true;
        });
        // The totals are as wide as they show.
        for (size_t c = 0; c < n; ++c)
            if (!t.Sums[c].IsEmpty())
                widths[c] = qMax(widths[c], bold.horizontalAdvance(src.Text(src.Columns[c].ResultCol, t.Sums[c])));
        // The columns the totals label spans are together as wide as it.
        const int span = TotalsLabelSpan(t);
        if (span > 0) {
            double spanWidth = 0;
            // Example: widths 50 and 60 with Pad 3 give spanWidth 122. A label needing 150 widens
            // column 1 by 28.
            for (int c = 0; c < span; ++c) spanWidth += widths[c] + 2 * d->Pad;
            const double label = bold.horizontalAdvance(TotalsLabel(t)) + 2 * d->Pad;
            if (label > spanWidth) widths[span - 1] += label - spanWidth;
        }
        t.NaturalPt.clear();
        double total = 0;
        for (double w : widths) {
            // Each column gets its padding on both sides and is stored in points. The total stays
            // in pixels to compare with the page.
            t.NaturalPt.push_back((w + 2 * d->Pad) / d->Pt);
            total += w + 2 * d->Pad;
        }
        widest = qMax(widest, total);
    }
    // Portrait is set first, so repeated calls measure against a portrait page. Landscape is
    // chosen only when the widest table is wider than that.
    APrinter->setPageOrientation(QPageLayout::Portrait);
    const double portrait = APrinter->pageLayout().paintRectPixels(APrinter->resolution()).width();
    if (widest > portrait) APrinter->setPageOrientation(QPageLayout::Landscape);
}

void TListPrint::Paint(QPrinter* APrinter)
{
    // The pages are counted first, so that every foot says how many there are.
    d->Total = 0;
    // The counting pass; Page ends as the page count, which the painting pass shows in every foot.
    d->Walk(APrinter, nullptr);
    d->Total = d->Page;
    QPainter painter;
    // If printing cannot start, the exception leaves the page count of the counting pass in Total
    // but leaves Pages unchanged.
    if (!painter.begin(APrinter)) throw Exception(QStringLiteral("Не удалось начать печать"));
    d->Walk(APrinter, &painter);
    painter.end();
    d->Pages = d->Page;
}

int TListPrint::PageCount() const
{
    return d->Pages;
}

// An info line is added only for a search, for filters, or for an only-selected list; otherwise
// only the caption heads the pages.
std::unique_ptr<TListPrint> NewListPrint(const TListSource& ASource)
{
    QStringList info;
    if (!ASource.Search.isEmpty()) info << QStringLiteral("Поиск: «%1»").arg(ASource.Search);
    if (!ASource.Filters.isEmpty()) info << QStringLiteral("Фильтр: %1").arg(ASource.Filters.join(QStringLiteral("; ")));
    if (ASource.OnlySelected) info << QStringLiteral("Только выделенные строки: %1").arg(ASource.Selected.size());
    auto print = std::make_unique<TListPrint>(ASource.Capt, info);
    print->AddTable(QString(), ASource);
    return print;
}

namespace {

// The caller owns the printer: A4 paper, 12 mm margins, high resolution.
QPrinter* NewPrinter()
{
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    return printer;
}

}  // namespace

void PrintToPdf(TListPrint& APrint, const QString& APath)
{
    const QString name = QDir::toNativeSeparators(APath);
    const QFileInfo target(APath);
    // Example: "/docs/list.pdf" is written first as "/docs/.list.pdf.part" in the same folder.
    const QString temp = target.absoluteDir().filePath(QStringLiteral(".%1.part").arg(target.fileName()));
    std::unique_ptr<QPrinter> printer(NewPrinter());
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(temp);
    printer->setDocName(target.completeBaseName());
    try {
        APrint.Prepare(printer.get());
        APrint.Paint(printer.get());
    } catch (...) {
        // The printer is destroyed before the file is removed, so the output file is closed first.
        printer.reset();
        QFile::remove(temp);
        throw;
    }
    printer.reset();  // the file is complete once the printer is gone
    if (!QFileInfo::exists(temp))
        throw Exception(QStringLiteral("Не удалось сохранить PDF в файл «%1»").arg(name));
    // The PDF appears under APath only once it is complete. If renaming fails, the part file is
    // removed and the error names the target.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(APath).constData()) != 0) {
        QFile::remove(temp);
        throw Exception(QStringLiteral("Не удалось сохранить PDF в файл «%1»").arg(name));
    }
}

void ShowPrintPreview(TListPrint& APrint, QWidget* AParent, const std::function<void(QWidget*)>& AOnShown)
{
    std::unique_ptr<QPrinter> printer(NewPrinter());
    // Prepared before the dialog exists, so the preview lays out its pages in the orientation
    // Prepare chose.
    APrint.Prepare(printer.get());
    QPrintPreviewDialog dialog(printer.get(), AParent);
    dialog.setObjectName(QStringLiteral("PrintPreview"));
    dialog.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    // The preview asks for pages whenever it renders them again, and each request runs Paint with
    // both passes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&APrint](QPrinter* APrinter) { RunUserAction([&] { APrint.Paint(APrinter); }); });
    // The save action is added only if the preview has a toolbar, and then to the first toolbar
    // found.
    if (auto* bar = dialog.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* pdf = bar->addAction(QStringLiteral("Сохранить в PDF…"));
        pdf->setObjectName(QStringLiteral("SavePdf"));
        QObject::connect(pdf, &QAction::triggered, &dialog, [&APrint, &dialog] {
            RunUserAction([&] {
                QFileDialog ask(&dialog, QStringLiteral("Сохранить в PDF"));
                ask.setObjectName(QStringLiteral("PdfDialog"));
                ask.setOption(QFileDialog::DontUseNativeDialog);
                ask.setAcceptMode(QFileDialog::AcceptSave);
                ask.setNameFilters({QStringLiteral("Документ PDF (*.pdf)")});
                ask.setDefaultSuffix(QStringLiteral("pdf"));
                if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) return;
                // Writes with a printer of its own, so the preview's printer and orientation stay
                // as they are.
                PrintToPdf(APrint, ask.selectedFiles().first());
            });
        });
    }
    dialog.resize(900, 700);
    // A zero-delay timer fires only once exec has started its event loop, when the window is on
    // screen.
    if (AOnShown) QTimer::singleShot(0, &dialog, [&dialog, AOnShown] { AOnShown(&dialog); });
    dialog.exec();
}

void PrintWinTbl(TWinTbl* AWinTbl)
{
    // The grid is the parent when there is one, otherwise the window's panel.
    QWidget* parent = AWinTbl->Grid() ? static_cast<QWidget*>(AWinTbl->Grid()) : AWinTbl->GetPanel();
    TListSource source = AWinTbl->ListSource();
    // The user may narrow the list to the selected rows here, or cancel, in which case nothing is
    // printed.
    if (!AskOnlySelected(parent, source, QStringLiteral("напечатать"))) return;
    std::unique_ptr<TListPrint> print = NewListPrint(source);
    ShowPrintPreview(*print, parent);
}
