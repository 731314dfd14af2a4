/*
 * Builds the deal view over TSales's deal object and a key sequence for new deals. GridTest opens
 * a TWinTbl inside a sized host widget and reads back each row's primary key to locate records.
 */
#include "GridTest.h"


TDealGrid::TDealGrid(TCatalogFixture& C) : T(C)
{
    View = C.AddTbl(QStringLiteral("Сделки"), T.Deal, 0, true, QStringLiteral("Deals"));
    // The key's pair 1..14 encloses all the others, and the client name's 5..6 lies inside the
    // client's 4..7.
    C.AddTblTree(View, T.DealId, 1, 14);
    C.AddTblTree(View, T.DealNum, 2, 3);
    C.AddTblTree(View, T.DealClient, 4, 7);
    C.AddTblTree(View, T.ClientName, 5, 6);
    C.AddTblTree(View, T.DealSum, 8, 9);
    C.AddTblTree(View, T.DealDate, 10, 11);
    C.AddTblTree(View, T.DealDone, 12, 13);
    C.S.Exec(QStringLiteral("create sequence XDEAL_ID"));
    CommitRetaining();
    // The restart lifts new keys clear of the fixed deals 1..4.
    C.S.Exec(QStringLiteral("alter sequence XDEAL_ID restart with 100"));
    CommitRetaining();
}

GridTest::GridTest() = default;

GridTest::~GridTest()
{
    // The window goes before its host, and Settle delivers whatever the teardown posted before the
    // next test.
    W.reset();
    Host.reset();
    Settle();
}

TWinTbl* GridTest::OpenGrid(int AViewId, QSize AHostSize)
{
    Host = std::make_unique<QWidget>();
    Host->resize(AHostSize);
    W = std::make_unique<TWinTbl>(Host.get(), Host.get());
    W->InitById(AViewId);
    W->SetAlign(alClient);
    W->CreateSQL();
    W->Open();
    Host->show();
    Settle();
    return W.get();
}

int GridTest::RowOfId(int AId) const
{
    return Ids().indexOf(AId);
}

QList<int> GridTest::Ids() const
{
    QList<int> ids;
    // Reads each row's primary key value, in row order.
    TFld* pk = W->Tbl->GetObj()->FldList->GetPKFld();
    for (int i = 0; i < W->Count(); ++i) {
        Variant v;
        W->GetDataByIndexFld(i, pk, v);
        ids << v.ToInt();
    }
    return ids;
}
