#include "CatalogueRecordsFixture.h"

// Objects made through the configurator's records, then dropped, indexed and
// changed by the metadata classes' own schema methods.
class SchemaChangesTest : public CatalogueRecordsTest {
protected:
    int Clients = 0, Orders = 0, Amount = 0, Note = 0, Link = 0, Total = 0;

    void SetUp() override
    {
        CatalogueRecordsTest::SetUp();
        DevMode = true;
        Clients = AddObj(QStringLiteral("CLIENTS"), QStringLiteral("Клиент"));
        Orders = AddObj(QStringLiteral("ORDERS"), QStringLiteral("Заказ"));
        Amount = AddFld(Orders, QStringLiteral("AMOUNT"), ftNum182);
        Note = AddFld(Orders, QStringLiteral("NOTE"), ftString, 40);
        auto dep = DepRec(Clients, Orders, QStringLiteral("CLIENT_ID"));
        Save(*dep);
        Link = dep->RecId().ToInt();
        auto total = SumRec(Clients, Link, Amount, QStringLiteral("TOTAL"));
        Save(*total);
        Total = total->RecId().ToInt();
    }

    int Rows(const QString& ASql) { return Value(QStringLiteral("select count(*) from ") + ASql).ToInt(); }
};

// Dropping a table commits by itself; the catalogue's own rules take the
// object's fields and links with it, and memory follows.
TEST_F(SchemaChangesTest, DroppingAnObjectLeavesNothingPointingAtItsTable)
{
    // The summing field over the orders goes first (the catalogue refuses otherwise).
    TFld* total = Fld(Total);
    total->DropField();
    Obj(Clients)->FldList->Remove(total);
    CommitRetaining();

    TObj* orders = Obj(Orders);
    TSqlTrace trace;
    orders->DropTable();
    EXPECT_EQ(trace.Statements, (QStringList{QStringLiteral("drop table ORDERS"), QStringLiteral("drop sequence ORDERS_ID"),
                                             QStringLiteral("delete from OBJ where OBJ_ID = %1").arg(Orders)}));
    RollbackRetaining();  // nothing left to undo: it was committed
    ObjList->Remove(orders);

    const QStringList db = DatabaseState();
    for (const QString& gone : {QStringLiteral("table ORDERS"), QStringLiteral("sequence ORDERS_ID"),
                                QStringLiteral("constraint FK_ORDERS_CLIENT_ID")})
        EXPECT_FALSE(db.contains(gone)) << gone.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("OBJ where OBJ_ID = %1").arg(Orders)), 0);
    EXPECT_EQ(Rows(QStringLiteral("FLD where OBJ_ID = %1").arg(Orders)), 0);
    EXPECT_EQ(Rows(QStringLiteral("DEP where DEP_ID = %1").arg(Link)), 0);
    EXPECT_EQ(Obj(Clients)->ChildList->Count(), 0);
}

TEST_F(SchemaChangesTest, DroppingAnObjectOthersReferToIsRolledBack)
{
    const QStringList db = DatabaseState();
    const QStringList memory = CatalogueState();
    EXPECT_THROW(Obj(Clients)->DropTable(), Exception);
    EXPECT_EQ(DatabaseState(), db);
    EXPECT_EQ(CatalogueState(), memory);
    // A failure after the table and the sequence went: DropTable itself rolls them back.
    {
        TFailAt fail(QStringLiteral("delete from OBJ"));
        EXPECT_THROW(Obj(Orders)->DropTable(), Exception);
        EXPECT_TRUE(fail.Hit);
    }
    EXPECT_EQ(DatabaseState(), db);
    EXPECT_EQ(CommittedValue(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'ORDERS'")), 1);
}

TEST_F(SchemaChangesTest, DroppingASummingFieldTakesItsTriggersBeforeTheColumn)
{
    TFld* total = Fld(Total);
    TSqlTrace trace;
    total->DropField();
    EXPECT_EQ(trace.Statements,
              (QStringList{QStringLiteral("drop trigger TOTAL_AI"), QStringLiteral("drop trigger TOTAL_AD"),
                           QStringLiteral("drop trigger TOTAL_AU"), QStringLiteral("alter table CLIENTS drop TOTAL"),
                           QStringLiteral("delete from FLD where FLD_ID = %1").arg(Total)}));
    CommitRetaining();
    Obj(Clients)->FldList->Remove(total);
    const QStringList db = DatabaseState();
    EXPECT_FALSE(db.contains(QStringLiteral("trigger TOTAL_AI")));
    EXPECT_FALSE(db.filter(QStringLiteral("column CLIENTS.TOTAL")).size());
    EXPECT_EQ(Obj(Clients)->FldList->GetFldByFldName(QStringLiteral("TOTAL")), nullptr);

    // A key field goes only with its table: refused before any statement.
    trace.Clear();
    EXPECT_EQ(ErrorOf([&] { Obj(Orders)->FldList->GetPKFld()->DropField(); }), QStringLiteral("Неизвестный тип поля \"0\""));
    EXPECT_EQ(trace.Statements, QStringList{});
}

// Dropping a link drops its referencing column; the database removes the
// field's row and, with it, the link's row.
TEST_F(SchemaChangesTest, DroppingALinkDropsItsColumn)
{
    // A second link, not summed over.
    const int goods = AddObj(QStringLiteral("GOODS"), QStringLiteral("Товар"));
    const int ref = AddFld(Orders, QStringLiteral("GOODS_ID"), ftFK, 0, goods);
    TObjLink* link = Obj(goods)->ChildList->Items(0);
    const int linkId = link->Id;
    TSqlTrace trace;
    link->DropLink();
    CommitRetaining();
    EXPECT_EQ(trace.Statements, (QStringList{QStringLiteral("alter table ORDERS drop GOODS_ID"),
                                             QStringLiteral("delete from FLD where FLD_ID = %1").arg(ref)}));
    Obj(Orders)->FldList->Remove(Fld(ref));
    EXPECT_EQ(Obj(goods)->ChildList->Count(), 0);
    EXPECT_EQ(Obj(Orders)->ParentList->GetById(linkId), nullptr);
    EXPECT_EQ(Rows(QStringLiteral("DEP where DEP_ID = %1").arg(linkId)), 0);
    EXPECT_FALSE(DatabaseState().contains(QStringLiteral("constraint FK_ORDERS_GOODS_ID")));
}

TEST_F(SchemaChangesTest, UniqueConstraintOverFieldsCommitsAndMarksThem)
{
    TFld* amount = Fld(Amount);
    TFld* note = Fld(Note);
    {
        // A failure on the way takes everything back, in memory too.
        const QStringList db = DatabaseState();
        TFailAt fail(QStringLiteral("update FLD set UNIQFLD_ID"), 2);
        EXPECT_THROW(Obj(Orders)->CreateIndex({amount, note}), Exception);
        EXPECT_TRUE(fail.Hit);
        EXPECT_EQ(DatabaseState(), db);
        EXPECT_EQ(amount->UniqFld, 0);
    }
    TSqlTrace trace;
    Obj(Orders)->CreateIndex({amount, note});
    RollbackRetaining();  // it was committed
    EXPECT_TRUE(trace.Statements.contains(
        QStringLiteral("alter table ORDERS\r\nadd constraint UN_AMOUNT_NOTE\r\nunique (AMOUNT,NOTE)")));
    EXPECT_GT(amount->UniqFld, 0);
    EXPECT_EQ(note->UniqFld, amount->UniqFld);
    EXPECT_EQ(Rows(QStringLiteral("UNIQFLD where UNIQFLD_ID = %1").arg(amount->UniqFld)), 1);
    EXPECT_EQ(Rows(QStringLiteral("FLD where UNIQFLD_ID = %1").arg(amount->UniqFld)), 2);
    EXPECT_TRUE(DatabaseState().contains(QStringLiteral("constraint UN_AMOUNT_NOTE")));

    trace.Clear();
    EXPECT_EQ(ErrorOf([&] { Obj(Orders)->CreateIndex({note}); }),
              QStringLiteral("TObj.CreateIndex: field NOTE already use in unique index"));
    EXPECT_EQ(trace.Statements, QStringList{});
}

// Every field that can be made can be removed: a virtual formula field has
// only its row (and its formula's rows), which go with it.
TEST_F(SchemaChangesTest, AVirtualFormulaFieldIsRemovedWithItsRow)
{
    auto rec = FldRec(Orders, QStringLiteral("SHOWN"), ftFormula);
    Set(*rec, "FLD_VIRT", true);
    Save(*rec);
    const int id = rec->RecId().ToInt();
    TFld* shown = Obj(Orders)->FldList->GetFldById(id);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->Virt);
    TSqlTrace trace;
    EXPECT_EQ(ErrorOf([&] { shown->DropField(); }), "<no error>");
    CommitRetaining();
    EXPECT_EQ(trace.Statements, QStringList{QStringLiteral("delete from FLD where FLD_ID = %1").arg(id)});
    EXPECT_EQ(Rows(QStringLiteral("FLD where FLD_ID = %1").arg(id)), 0);
}
