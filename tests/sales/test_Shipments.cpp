// Shipments: a new shipment of a deal with a quantity typed per product
// line, written with one row per line that ships something, under one commit.
#include "SalesTest.h"

#include "app/func.h"
#include "records/Atr.h"
#include "sales/WinCardShip.h"
#include "tables/WinTblModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>

namespace {

// ShipmentsTest reads quantities through the DEALPROD_SHPD field of the product grid and committed
// rows from PRODSHIP, per fixture line.
class ShipmentsTest : public SalesTest {
protected:
    TWinTbl* Shipments() { return DealTab(QStringLiteral("DealShip")); }
    std::unique_ptr<TWinCard> NewShipment() { return NewCardOf(Shipments()); }
    static TFld* Shpd(TWinTblProd* AGrid) { return AGrid->ProdFld(QStringLiteral("DEALPROD_SHPD")); }
    // The values are kept as the grid holds them, so tests see computed doubles and typed values
    // exactly as stored.
    static QList<Variant> Quantities(TWinTblProd* AGrid)
    {
        QList<Variant> q;
        for (int i = 0; i < AGrid->Count(); ++i) {
            Variant v;
            AGrid->GetDataByIndexFld(i, Shpd(AGrid), v);
            q << v;
        }
        return q;
    }
    // The committed shipment rows of the deal: line index and quantity.
    QList<QPair<int, double>> CommittedRows()
    {
        // Only lines with at least one row appear, each paired with its 0-based index and summed
        // quantity. The count is taken first so that a line without rows is left out rather than
        // shown as 0.
        QList<QPair<int, double>> rows;
        for (int i = 0; i < LineIds.size(); ++i) {
            const int n = CommittedValue(QStringLiteral("select count(*) from PRODSHIP where DEALPROD_ID = %1").arg(LineIds[i]));
            if (n > 0)
                rows << qMakePair(i, Committed(QStringLiteral("select sum(PRODSHIP_CNT) from PRODSHIP where DEALPROD_ID = %1")
                                                  .arg(LineIds[i])));
        }
        return rows;
    }
    int CommittedShipments()
    {
        return CommittedValue(QStringLiteral("select count(*) from DEALSHIP where DEAL_ID = %1").arg(DealId));
    }
    // Column of the shipped quantity in the product grid.
    static int ShpdColumn(TWinTblProd* AGrid)
    {
        // The quantity column is found by its header caption; -1 means it is absent.
        QAbstractItemModel* m = AGrid->Model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == QStringLiteral("К отгрузке")) return c;
        return -1;
    }
};

TEST_F(ShipmentsTest, CardOpensWithWhatEachLineStillHasToShipAndOkWritesTheNonZeroOnes)
{
    // Lines are given as {0, 0, to ship, shipped}. The card opens with 10 − 0 = 10, 10 − 4 = 6 and
    // 5 − 5 = 0.
    MakeDeal({{0, 0, 10, 0}, {0, 0, 10, 4}, {0, 0, 5, 5}});
    OpenDealCard();
    auto card = NewShipment();
    ASSERT_NE(dynamic_cast<TWinCardShip*>(card.get()), nullptr);
    TWinTblProd* grid = ProdGrid(card.get());
    // Shipments have no row checks; a quantity of 0 is what leaves a line out.
    EXPECT_FALSE(grid->CheckSupport());
    EXPECT_EQ(Quantities(grid), (QList<Variant>{Variant(10.0), Variant(6.0), Variant(0.0)}));
    // The quantity column is tinted and editable in place; the standard buttons are gone.
    const int col = ShpdColumn(grid);
    ASSERT_GE(col, 0);
    EXPECT_TRUE(grid->Model()->flags(grid->Model()->index(0, col)) & Qt::ItemIsEditable);
    EXPECT_EQ(grid->Model()->index(0, col).data(Qt::BackgroundRole).value<QColor>(), kEditableColor);
    QStringList visible;
    for (int i = 0; i < grid->WinToolBar->Count(); ++i)
        if (grid->WinToolBar->Items(i)->Visible()) visible << grid->WinToolBar->Items(i)->Caption();
    EXPECT_EQ(visible, (QStringList{"Установить остатки", "Сбросить все в ноль"}));

    card->OkClick(nullptr);
    EXPECT_EQ(static_cast<TCardForm*>(card->GetForm())->ModalResult(), mrOk);
    EXPECT_EQ(CommittedShipments(), 1);
    EXPECT_EQ(CommittedRows(), (QList<QPair<int, double>>{{0, 10}, {1, 6}}));
    // The shipped totals follow the rows.
    EXPECT_DOUBLE_EQ(Committed(QStringLiteral("select DEALPROD_SHPD from DEALPROD where DEALPROD_ID = %1").arg(LineIds[0])), 10);
    EXPECT_DOUBLE_EQ(Committed(QStringLiteral("select DEALPROD_SHPD from DEALPROD where DEALPROD_ID = %1").arg(LineIds[1])), 10);
    EXPECT_EQ(Shipments()->Count(), 1);
}

TEST_F(ShipmentsTest, TypedQuantitiesClearedZeroAndNegative)
{
    MakeDeal({{0, 0, 10, 0}, {0, 0, 10, 0}, {0, 0, 10, 0}, {0, 0, 10, 0}});
    OpenDealCard();
    auto card = NewShipment();
    TWinTblProd* grid = ProdGrid(card.get());
    const int col = ShpdColumn(grid);
    QAbstractItemModel* m = grid->Model();
    // As the grid's editor hands over typed texts.
    EXPECT_TRUE(m->setData(m->index(0, col), QStringLiteral("3,5"), Qt::EditRole));
    EXPECT_TRUE(m->setData(m->index(1, col), QString(), Qt::EditRole));
    EXPECT_TRUE(m->setData(m->index(2, col), QStringLiteral("0"), Qt::EditRole));
    EXPECT_TRUE(m->setData(m->index(3, col), QStringLiteral("-2"), Qt::EditRole));
    // Text that is no number is refused with a message; the value stays.
    QString message;
    // The refused text raises a message box, which the script closes while capturing its text.
    TModalScript script({CloseBox(&message)});
    EXPECT_FALSE(m->setData(m->index(3, col), QStringLiteral("два"), Qt::EditRole));
    ASSERT_TRUE(script.Wait());
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(Quantities(grid)[3].ToDouble(), -2);

    // Only 3.5 and -2 are written; the empty and zero quantities write no row.
    card->OkClick(nullptr);
    EXPECT_EQ(CommittedRows(), (QList<QPair<int, double>>{{0, 3.5}, {3, -2}}));
}

TEST_F(ShipmentsTest, EnterInTheQuantityEditorEndsTheEditNotTheCard)
{
    MakeDeal({{0, 0, 10, 0}});
    OpenDealCard();
    auto card = NewShipment();
    TWinTblProd* grid = ProdGrid(card.get());
    card->GetForm()->show();
    ProcessEvents();
    const QModelIndex cell = grid->Model()->index(0, ShpdColumn(grid));
    grid->Grid()->setFocus();
    grid->Grid()->setCurrentIndex(cell);
    // Editing is opened on the quantity cell so that Return goes to the in-place editor.
    grid->Grid()->edit(cell);
    ProcessEvents();
    QWidget* editor = QApplication::focusWidget();
    // Focus must have moved to an editor widget, not stayed on the grid.
    ASSERT_NE(editor, grid->Grid());
    qobject_cast<QLineEdit*>(editor)->setText(QStringLiteral("3"));
    // Return inside the editor only commits the typed 3; the card stays open and nothing is
    // written.
    SendKey(editor, Qt::Key_Return);
    ProcessEvents();
    EXPECT_EQ(static_cast<TCardForm*>(card->GetForm())->ModalResult(), 0);
    EXPECT_EQ(Quantities(grid), (QList<Variant>{Variant(3.0)}));
    EXPECT_EQ(CommittedShipments(), 0);
    // Enter outside the editor is the card's OK.
    SendKey(grid->Grid(), Qt::Key_Return);
    EXPECT_EQ(static_cast<TCardForm*>(card->GetForm())->ModalResult(), mrOk);
    EXPECT_EQ(CommittedRows(), (QList<QPair<int, double>>{{0, 3}}));
}

TEST_F(ShipmentsTest, ResetAndRemaindersButtonsAndTheMessagesBeforeAnythingIsWritten)
{
    MakeDeal({{0, 0, 8, 2}, {0, 0, 4, 0}});
    OpenDealCard();
    auto card = NewShipment();
    TWinTblProd* grid = ProdGrid(card.get());
    // ResetShip sets every quantity to 0, and OK then refuses with nothing to ship.
    grid->ResetShip();
    EXPECT_EQ(Quantities(grid), (QList<Variant>{Variant(0), Variant(0)}));
    EXPECT_EQ(ErrorOf([&] { card->OkClick(nullptr); }), "Укажите количество для отгрузки");
    EXPECT_EQ(static_cast<TCardForm*>(card->GetForm())->ModalResult(), 0);
    // The remainders come back from the quantities shipped when the card opened.
    grid->SetDataByIndexFld(0, Shpd(grid), Variant(1));
    // SetShip restores the remainders from the amounts shipped when the card opened, 8 − 2 = 6 and
    // 4 − 0 = 4, overriding the typed 1.
    grid->SetShip(nullptr);
    EXPECT_EQ(Quantities(grid), (QList<Variant>{Variant(6.0), Variant(4.0)}));
    EXPECT_EQ(CommittedShipments(), 0);

    // A deal without lines has nothing to ship.
    MakeDeal({});
    OpenDealCard();
    auto empty = NewShipment();
    EXPECT_EQ(ErrorOf([&] { empty->OkClick(nullptr); }), "Нет продуктов для отгрузки");
}

TEST_F(ShipmentsTest, FailedRowRollsBackEverythingKeepsTheQuantitiesAndTheNextOkWritesOnce)
{
    MakeDeal({{0, 0, 5, 0}, {0, 0, 7, 0}});
    // The exception is committed before the trigger that uses it. The trigger refuses only the
    // second line's row, so the shipment and the first row must roll back with it.
    S.Exec(QStringLiteral("create exception E_SHIP 'Склад закрыт'"));
    CommitRetaining();
    S.Exec(QStringLiteral("create trigger T_SHIP for PRODSHIP before insert as begin "
                          "if (new.DEALPROD_ID = %1) then exception E_SHIP; end")
               .arg(LineIds[1]));
    CommitRetaining();
    OpenDealCard();
    auto card = NewShipment();
    TWinTblProd* grid = ProdGrid(card.get());
    grid->SetDataByIndexFld(1, Shpd(grid), Variant(3));
    EXPECT_TRUE(ErrorOf([&] { card->OkClick(nullptr); }).contains(QStringLiteral("Склад закрыт")));
    EXPECT_EQ(CommittedShipments(), 0);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from PRODSHIP where DEALPROD_ID = %1").arg(LineIds[0])).ToInt(), 0);
    EXPECT_EQ(static_cast<TCardForm*>(card->GetForm())->ModalResult(), 0);
    // The quantities are kept as they were: the computed 5.0 and the typed 3.
    EXPECT_EQ(Quantities(grid), (QList<Variant>{Variant(5.0), Variant(3)}));
    EXPECT_TRUE(card->WinAtr->Atr->New);

    S.Exec(QStringLiteral("drop trigger T_SHIP"));
    CommitRetaining();
    // After the trigger is dropped, the same card writes one shipment with rows 5 and 3.
    card->OkClick(nullptr);
    EXPECT_EQ(CommittedShipments(), 1);
    EXPECT_EQ(CommittedRows(), (QList<QPair<int, double>>{{0, 5}, {1, 3}}));
}

}  // namespace

TEST_F(ShipmentsTest, QuantityColumnIsHeadedAsWhatShipsNowBesideWhatIsLeft)
{
    // The deal has the same lines as the opening test: still to ship 10, 6 and 0.
    MakeDeal({{0, 0, 10, 0}, {0, 0, 10, 4}, {0, 0, 5, 5}});
    OpenDealCard();
    auto card = NewShipment();
    TWinTblProd* grid = ProdGrid(card.get());
    QAbstractItemModel* m = grid->Model();
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c) headers << m->headerData(c, Qt::Horizontal).toString();
    // The shipped-so-far column is not shown; only one editable "К отгрузке" column sits beside
    // the read-only "Остаток".
    EXPECT_FALSE(headers.contains(QStringLiteral("Отгружено")));
    EXPECT_EQ(headers.count(QStringLiteral("К отгрузке")), 1);
    const int now = headers.indexOf(QStringLiteral("К отгрузке"));
    const int rest = headers.indexOf(QStringLiteral("Остаток"));
    ASSERT_GE(rest, 0);
    EXPECT_TRUE(m->flags(m->index(0, now)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(0, rest)) & Qt::ItemIsEditable);
    QStringList nows, rests;
    for (int r = 0; r < m->rowCount(); ++r) {
        nows << m->index(r, now).data().toString();
        rests << m->index(r, rest).data().toString();
    }
    // Quantities are shown with three decimals and a comma.
    EXPECT_EQ(nows, (QStringList{"10,000", "6,000", "0,000"}));
    EXPECT_EQ(rests, (QStringList{"10,000", "6,000", "0,000"}));
    // What is left does not follow what is typed: it is what the line had still to ship.
    EXPECT_TRUE(m->setData(m->index(1, now), QStringLiteral("2"), Qt::EditRole));
    EXPECT_EQ(m->index(1, now).data().toString(), QStringLiteral("2,000"));
    EXPECT_EQ(m->index(1, rest).data().toString(), QStringLiteral("6,000"));
}
