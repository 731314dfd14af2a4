// Support for the window tests of the table views: a deal catalogue with a
// view whose grid can be opened in a shown host window.
#pragma once

#include "GuiTest.h"
#include "TablesFixture.h"
#include "tables/WinTbl.h"

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

// XDEAL of TSales with its view: key (not shown), number, client name
// (through XCLIENT_ID), sum, date, closed flag; a sequence for new keys.
struct TDealGrid {
    TSales T;
    int View;
    explicit TDealGrid(TCatalogFixture& C);
};

// A grid window over the deal view in a shown host window.
class GridTest : public TablesTest {
protected:
    GridTest();
    ~GridTest() override;

    // Creates, initialises by id, writes the statements and opens the grid
    // in a host of the given size; waits until it has painted.
    TWinTbl* OpenGrid(int AViewId, QSize AHostSize = QSize(600, 400));
    // Row of the grid showing the record, -1 when none.
    int RowOfId(int AId) const;
    QList<int> Ids() const;  // record ids of the grid rows in order

    std::unique_ptr<QWidget> Host;
    std::unique_ptr<TWinTbl> W;
};
