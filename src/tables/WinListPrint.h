// Printing of lists and cards: pages with a header (the caption, the search
// and filters in force, the user and the date), tables whose column headers
// repeat on every page, columns sized to their contents (landscape when a
// table is wider than the page), a totals line after each table and
// "Страница N из M" at the foot; a card's fields come first as label and
// value. Shown in Qt's print preview, from which it is printed or saved as PDF.
#pragma once

#include "ListExport.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;
class TWinTbl;

class TListPrint {
public:
    // ATitle heads every page; AInfo are the lines below it.
    TListPrint(const QString& ATitle, const QStringList& AInfo);
    ~TListPrint();
    TListPrint(const TListPrint&) = delete;
    TListPrint& operator=(const TListPrint&) = delete;

    // Label and value lines (a card's fields); a pair with an empty value
    // and ASection true is a section heading (a tab of the card).
    void AddFields(const std::vector<std::pair<QString, QString>>& AFields, const std::vector<bool>& ASection);
    // A table of a list's rows, headed by ATitle (may be empty).
    void AddTable(const QString& ATitle, const TListSource& ASource);

    // Reads the lists once (widths, rows, totals) and sets the printer's
    // orientation: landscape when a table is wider than a portrait page.
    void Prepare(QPrinter* APrinter);
    // Paints every page on APrinter (Prepare first).
    void Paint(QPrinter* APrinter);
    // Pages of the last Paint.
    int PageCount() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

// The page header of a list: its caption, then its search and filters.
std::unique_ptr<TListPrint> NewListPrint(const TListSource& ASource);

// Writes the pages to a PDF file (A4), replacing one that is there.
void PrintToPdf(TListPrint& APrint, const QString& APath);

// Shows the pages in the print preview window over AParent, from which
// they are printed or saved as PDF. AOnShown, when set, runs once the
// preview window is on screen (the window is its argument).
void ShowPrintPreview(TListPrint& APrint, QWidget* AParent, const std::function<void(QWidget*)>& AOnShown = {});

// "Печать…" of a grid window.
void PrintWinTbl(TWinTbl* AWinTbl);
