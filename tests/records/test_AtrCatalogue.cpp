/*
 * Tests that the record kinds of the catalogue (object, field, link, summing field, view and card)
 * write the expected catalogue rows, DDL and in-memory catalogue entries when posted and committed
 * through the fixture's helpers. Each test fills a record, saves it with Save or with Post and
 * Commit, and watches the executed statements through TSqlTrace and the TOnStatement and TFailAt
 * hooks. It then compares DatabaseState and CatalogueState snapshots or queries the rows. The
 * tests share the global ObjList, DevMode, TIBSQL::OnExecute and the counting retry settings, and
 * several depend on order: totals are counted only at the commit, and a failure is followed by
 * RollbackRetaining and then UndoChanges.
 */
#include "CatalogueRecordsFixture.h"
#include "OtherUser.h"

#include "meta/AgrSum.h"
#include "meta/Ddl.h"
#include "meta/Formula.h"
#include "records/AtrCard.h"
#include "records/AtrTbl.h"

#include <functional>

namespace {

// The executed statements that change something (no reads, no key draws).
QStringList Writes(const TSqlTrace& ATrace)
{
    // Only the leading word decides: a statement is dropped when its text begins with "select" in
    // any case, so key draws done through a select go with the reads, and every other statement is
    // kept in execution order.
    QStringList result;
    for (const QString& s : ATrace.Statements)
        if (!s.startsWith(QLatin1String("select"), Qt::CaseInsensitive)) result << s;
    return result;
}

// The pieces are read as UTF-8 and joined with CR LF, the line break the generated multi-line
// statements use, so the expected text compares equal character for character.
QString Lines(std::initializer_list<const char*> ALines)
{
    QStringList l;
    for (const char* s : ALines) l << QString::fromUtf8(s);
    return l.join(QStringLiteral("\r\n"));
}

// The writes of a new link, in order: the field's row, its column, the
// link's row, the foreign key.
void ExpectLinkWrites(const TSqlTrace& ATrace, const QString& AColumn, const QString& AForeignKey)
{
    const QStringList w = Writes(ATrace);
    // An ASSERT inside a void helper only returns from the helper; the calling test goes on with
    // its later checks.
    ASSERT_EQ(w.size(), 4);
    EXPECT_TRUE(w[0].startsWith(QLatin1String("insert into FLD")));
    // The column statement is compared whole, so trailing spaces left by empty optional parts must
    // match.
    EXPECT_EQ(w[1], AColumn);
    EXPECT_TRUE(w[2].startsWith(QLatin1String("insert into DEP")));
    EXPECT_EQ(w[3], AForeignKey);
}

}  // namespace

// ------------------------------------------------------------- objects

TEST_F(CatalogueRecordsTest, NewObjectGetsItsTableKeyAndSequence)
{
    // The trace starts before the record is even made, so the default-value step is traced too;
    // Writes drops its reads.
    TSqlTrace trace;
    auto a = ObjRec({}, QStringLiteral("Заказ"));
    Save(*a);
    const int id = a->RecId().ToInt();
    // An object saved with no table name gets TBL followed by its own key, e.g. key 57 gives the
    // table TBL57.
    const QString table = QStringLiteral("TBL%1").arg(id);
    EXPECT_EQ(Get(*a, "OBJ_TABLE").ToString(), table);

    TObj* obj = Obj(id);
    // The new object holds exactly one field, its key, before any other field is added.
    ASSERT_EQ(obj->FldList->Count(), 1);
    TFld* pk = obj->FldList->Items(0);
    EXPECT_EQ(pk->FldType, ftPK);
    // The key column is named like an unnamed field: FLD followed by the field's own id.
    EXPECT_EQ(pk->Field, QStringLiteral("FLD%1").arg(pk->Id));
    // The key field's record writes only its row: no column, no link. The
    // table's change trigger comes with the table; then the default view and
    // card, each with the root of its tree.
    ASSERT_EQ(Writes(trace).size(), 10);
    // The ten writes are, in order: the OBJ row (0), create table, the primary key and the
    // sequence (1 to 3), the change trigger (4), the key's FLD row (5), and then the default view,
    // its tree root, the card and its tree root (6 to 9); so the FLD row follows the DDL.
    EXPECT_EQ(Writes(trace).mid(1, 3),
              (QStringList{QStringLiteral("create table %1 (%2 PK NOT NULL)").arg(table, pk->Field),
                           QStringLiteral("alter table %1 add constraint PK_%2 primary key (%2)").arg(table, pk->Field),
                           QStringLiteral("create sequence %1").arg(pk->Field)}));
    EXPECT_TRUE(Writes(trace).at(4).startsWith(QStringLiteral("CREATE trigger CHG$%1 for %1").arg(table)));
    EXPECT_TRUE(Writes(trace).first().startsWith(QLatin1String("insert into OBJ")));
    EXPECT_TRUE(Writes(trace)[5].startsWith(QLatin1String("insert into FLD")));
    QStringList defaults;
    // section keeps the first three space-separated words, e.g. "insert into TBLTREE" from a full
    // insert statement, so only the target tables and their order are compared.
    for (const QString& w : Writes(trace).mid(6)) defaults << w.section(u' ', 0, 2);
    EXPECT_EQ(defaults, (QStringList{"insert into TBL", "insert into TBLTREE", "insert into CARD", "insert into CTRLTREE"}));
    // The caption of the key field is followed by FLD_SYS and FLD_NOTNULL, both 1: the key is a
    // system field and not null.
    EXPECT_EQ(Value(QStringLiteral("select FLD_CAPT || FLD_SYS || FLD_NOTNULL from FLD where FLD_ID = %1").arg(pk->Id))
                  .ToString(),
              QStringLiteral("Код11"));
    // DatabaseState reads the server's metadata, so these checks show that the DDL really ran and
    // is not just in the trace.
    const QStringList db = DatabaseState();
    EXPECT_TRUE(db.contains(QStringLiteral("table ") + table));
    EXPECT_TRUE(db.contains(QStringLiteral("sequence ") + pk->Field));
    EXPECT_TRUE(db.contains(QStringLiteral("constraint PK_") + pk->Field));
    EXPECT_TRUE(db.contains(QStringLiteral("trigger CHG$") + table));
    // The new object's key is usable at once.
    EXPECT_GT(obj->GetNewId(), 0);
}

TEST_F(CatalogueRecordsTest, TypedTableNameIsUpperCasedAndNamesTheKeyInDeveloperMode)
{
    // TearDown sets DevMode back to false, so turning it on here does not leak into later tests.
    DevMode = true;
    const int id = AddObj(QStringLiteral("orders"), QStringLiteral("Заказ"));
    TObj* obj = Obj(id);
    // A name typed in lower case is stored upper-cased, and in developer mode the key is named
    // after the table: ORDERS gives ORDERS_ID and so the constraint PK_ORDERS_ID.
    EXPECT_EQ(obj->Table, QStringLiteral("ORDERS"));
    EXPECT_EQ(obj->FldList->GetPKFld()->Field, QStringLiteral("ORDERS_ID"));
    EXPECT_FALSE(obj->Ref);  // the flag the card did not show reads as "no"
    // The reference flag reads as 0 in the stored row as well as false in memory.
    EXPECT_EQ(Value(QStringLiteral("select OBJ_REF from OBJ where OBJ_ID = %1").arg(id)).ToInt(), 0);
    EXPECT_TRUE(DatabaseState().contains(QStringLiteral("constraint PK_ORDERS_ID")));
}

// ------------------------------------------------------------- columns

// Every column statement exactly as generated, executed by the server, which
// keeps the domain, the null flag and a column default accordingly.
TEST_F(CatalogueRecordsTest, ColumnStatementsByTypeAsTheServerKeepsThem)
{
    const int obj = AddObj(QStringLiteral("T"), QStringLiteral("Т"));
    // One case per column kind: Text is the exact generated statement, with double spaces where an
    // optional part is empty, and State is what the system-table query below gives back.
    const struct {
        const char* Field;
        TFldType Type;
        int Size;
        bool NotNull, Def0;
        const char* Text;
        // A string column shows no domain, so its state is only the null flag, e.g. "1" for S1.
        const char* State;  // domain, null flag, column default
    } cases[] = {
        {"S1", ftString, 50, true, false, "alter table T add S1 varchar(50) character set UTF8 not null collate UNICODE_CI", "1"},
        {"S2", ftString, 20, false, false, "alter table T add S2 varchar(20) character set UTF8  collate UNICODE_CI", "0"},
        {"I1", ftInt, 0, true, true, "alter table T add I1 INTEG DEFAULT 0 not null", "INTEG 1 default"},
        {"I2", ftInt, 0, false, false, "alter table T add I2 INTEG  ", "INTEG 0"},
        {"B1", ftBoolean, 0, false, true, "alter table T add B1 BOOL DEFAULT 0 ", "BOOL 0 default"},
        {"N2", ftNum182, 0, true, false, "alter table T add N2 NUM182  not null", "NUM182 1"},
        {"N3", ftNum183, 0, false, true, "alter table T add N3 NUM183 DEFAULT 0 ", "NUM183 0 default"},
        {"N4", ftNum184, 0, true, true, "alter table T add N4 NUM184 DEFAULT 0 not null", "NUM184 1 default"},
        {"D1", ftDate, 0, false, true, "alter table T add D1 DATEONLY ", "DATEONLY 0"},
        {"D2", ftDate, 0, true, false, "alter table T add D2 DATEONLY not null", "DATEONLY 1"},
    };
    // Each case is a separate field saved on its own, with its own trace, so the alter count
    // covers that field alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        auto a = FldRec(obj, QString::fromLatin1(c.Field), c.Type, c.Size);
        Set(*a, "FLD_NOTNULL", c.NotNull);
        Set(*a, "FLD_DEF0", c.Def0);
        TSqlTrace trace;
        // D1 asks for a zero default yet gets no DEFAULT clause and no column default: a date
        // column takes none.
        Save(*a);
        EXPECT_EQ(trace.Count(QStringLiteral("alter table")), 1);
        EXPECT_TRUE(trace.Statements.contains(QString::fromUtf8(c.Text)));
        // The query writes the domain only when it is not a system-generated one (name starting
        // with RDB$), then the null flag with 0 when absent, then "default" when a column default
        // exists; trim drops the trailing space, e.g. I2 gives "INTEG 0".
        const QString state =
            Value(QStringLiteral("select trim(iif(RDB$FIELD_SOURCE starting with 'RDB$', '', trim(RDB$FIELD_SOURCE) || ' ') "
                                 "|| coalesce(RDB$NULL_FLAG, 0) || ' ' || iif(RDB$DEFAULT_SOURCE is null, '', 'default')) "
                                 "from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'T' and RDB$FIELD_NAME = '%1'")
                      .arg(QString::fromLatin1(c.Field)))
                .ToString();
        EXPECT_EQ(state, QString::fromLatin1(c.State));
        // The field reached the catalogue in memory with the same not-null and zero-default flags
        // that were saved.
        TFld* f = Obj(obj)->FldList->GetFldByFldName(QString::fromLatin1(c.Field));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->NotNull, c.NotNull);
        EXPECT_EQ(f->Def0, c.Def0);
    }
}

TEST_F(CatalogueRecordsTest, FieldWithoutNameIsNamedAfterItsKeyAndVirtualFieldGetsNoColumn)
{
    const int obj = AddObj(QStringLiteral("T"), QStringLiteral("Т"));
    // FldRec sets no FLD_FIELD when the name is empty, so the post must name the field itself.
    auto a = FldRec(obj, {}, ftInt);
    Save(*a);
    // The name is derived after the key is known: a field with key 812 becomes FLD812.
    EXPECT_EQ(Get(*a, "FLD_FIELD").ToString(), QStringLiteral("FLD%1").arg(a->RecId().ToInt()));

    auto typed = FldRec(obj, QStringLiteral("qty"), ftInt);
    Save(*typed);
    // A typed name is upper-cased on save, so "qty" becomes QTY.
    EXPECT_EQ(Fld(typed->RecId().ToInt())->Field, QStringLiteral("QTY"));

    auto virt = FldRec(obj, QStringLiteral("V"), ftInt);
    // A virtual field keeps its catalogue row and memory entry but gets no column in the table.
    Set(*virt, "FLD_VIRT", true);
    TSqlTrace trace;
    Save(*virt);
    EXPECT_EQ(trace.Count(QStringLiteral("alter table")), 0);
    EXPECT_TRUE(Fld(virt->RecId().ToInt())->Virt);
    // The column would show in DatabaseState as a line of this form, so its absence proves no
    // column was added.
    EXPECT_FALSE(DatabaseState().contains(QStringLiteral("column T.V INTEG 0 ")));
}

// ------------------------------------------------------------ links

// From the field card: the FLD row, the column, the DEP row, the foreign key,
// the link in memory, and the field in memory last; one link only.
TEST_F(CatalogueRecordsTest, NewLinkFieldMakesOneLinkInItsOrder)
{
    // Developer mode lets the card propose names and rules while the type and reference are
    // filled.
    DevMode = true;
    // CLIENTS is made a reference object, which is what makes the proposed delete rule NO ACTION
    // below.
    const int clients = AddObj(QStringLiteral("CLIENTS"), QStringLiteral("Клиент"), true);
    const int orders = AddObj(QStringLiteral("ORDERS"), QStringLiteral("Заказ"));
    auto a = FldRec(orders, QStringLiteral("CLIENT_ID"), ftFK, 0, clients);
    // The rule was proposed while FldRec filled the record, before anything is saved.
    EXPECT_EQ(CodeToFKRule(Get(*a, "FKRULE_ID_V").ToInt()), fkNoAction);  // a reference object
    EXPECT_EQ(Get(*a, "FLD_CAPT").ToString(), QStringLiteral("CLIENT_ID"));

    // Both flags start true, so that if the hook never fires the later EXPECT_FALSE checks fail
    // instead of passing by default.
    bool fieldInMemoryAtDep = true, linkInMemoryAtDep = true;
    TSqlTrace trace;
    {
        // The hook runs when a statement starting the DEP insert executes, and looks at the memory
        // catalogue at that exact moment; the braces limit the hook to this save.
        TOnStatement atDep(QStringLiteral("insert into DEP"), [&] {
            fieldInMemoryAtDep = Obj(orders)->FldList->GetFldByFldName(QStringLiteral("CLIENT_ID")) != nullptr;
            linkInMemoryAtDep = Obj(clients)->ChildList->Count() > 0;
        });
        Save(*a);
    }

    // The column has a trailing space where no not-null clause is added; the foreign key is named
    // FK_ followed by table and column, and its update rule is CASCADE.
    ExpectLinkWrites(trace, QStringLiteral("alter table ORDERS add CLIENT_ID FK "),
                     Lines({"alter table ORDERS add constraint FK_ORDERS_CLIENT_ID",
                            "foreign key (CLIENT_ID) references CLIENTS(CLIENTS_ID)",
                            "on delete NO ACTION on update CASCADE"}));
    // On the field card neither the field nor the link is in memory when the DEP row is written:
    // both are added after every write.
    EXPECT_FALSE(fieldInMemoryAtDep);
    EXPECT_FALSE(linkInMemoryAtDep);

    TFld* f = Fld(a->RecId().ToInt());
    // Exactly one link shows that the field's save did not also make a second link.
    ASSERT_EQ(Obj(clients)->ChildList->Count(), 1);
    TObjLink* l = Obj(clients)->ChildList->Items(0);
    EXPECT_EQ(l->ChildFld, f);
    // The link is reachable from both ends: the parent's child list and the child's parent list by
    // field.
    EXPECT_EQ(Obj(orders)->ParentList->GetByFld(f), l);
    EXPECT_EQ(f->FKObj, Obj(clients));
    EXPECT_EQ(Value(QStringLiteral("select count(*) from DEP where FLD_ID_CHI = %1").arg(f->Id)).ToInt(), 1);
    // A link made by a user is not a system link.
    EXPECT_EQ(Value(QStringLiteral("select DEP_SYS from DEP where FLD_ID_CHI = %1").arg(f->Id)).ToInt(), 0);
    EXPECT_TRUE(DatabaseState().contains(QStringLiteral("constraint FK_ORDERS_CLIENT_ID")));

    // Loaded again, the field card shows the referenced object and the rule.
    auto loaded = std::make_unique<TAtrFld>();
    // The loaded record is built by hand rather than with NewRec, so no default values are set
    // before the row is read.
    loaded->Obj = ObjList->GetObjByTable(QStringLiteral("FLD"));
    loaded->SetRecId(f->Id);
    // OBJ_ID_V and FKRULE_ID_V are filled from the link on load, and loading them leaves nothing
    // modified.
    EXPECT_EQ(Get(*loaded, "OBJ_ID_V").ToInt(), clients);
    EXPECT_EQ(CodeToFKRule(Get(*loaded, "FKRULE_ID_V").ToInt()), fkNoAction);
    EXPECT_FALSE(loaded->Modified());
}

// From the link card: the FLD row, the column, the field in memory, the DEP
// row, the foreign key, the link in memory; one field only.
TEST_F(CatalogueRecordsTest, NewLinkFromTheLinkCardMakesOneFieldInItsOrder)
{
    DevMode = true;
    const int deals = AddObj(QStringLiteral("DEALS"), QStringLiteral("Сделка"));
    const int lines = AddObj(QStringLiteral("LINES"), QStringLiteral("Строка"));
    // DepRec takes the parent's key field and gives the child a column in lower case; it is
    // upper-cased on save.
    auto a = DepRec(deals, lines, QStringLiteral("deal_id"));
    // This flag of the new child column is what adds "not null" to its column statement below.
    Set(*a, "FLD_NOTNULL_V", true);

    bool fieldInMemoryAtDep = false;
    TSqlTrace trace;
    {
        TOnStatement atDep(QStringLiteral("insert into DEP"), [&] {
            fieldInMemoryAtDep = Obj(lines)->FldList->GetFldByFldName(QStringLiteral("DEAL_ID")) != nullptr;
        });
        Save(*a);
    }

    // The delete rule follows the CASCADE that DepRec chose.
    ExpectLinkWrites(trace, QStringLiteral("alter table LINES add DEAL_ID FK not null"),
                     Lines({"alter table LINES add constraint FK_LINES_DEAL_ID",
                            "foreign key (DEAL_ID) references DEALS(DEALS_ID)", "on delete CASCADE on update CASCADE"}));
    // On the link card the order differs from the field card: the field is already in memory when
    // the DEP row is written.
    EXPECT_TRUE(fieldInMemoryAtDep);

    TFld* f = Obj(lines)->FldList->GetFldByFldName(QStringLiteral("DEAL_ID"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->NotNull);
    EXPECT_EQ(f->FKObj, Obj(deals));
    EXPECT_EQ(f->FKRule, fkCascade);
    // The link's id is the DEP record's own key.
    TObjLink* l = Obj(deals)->ChildList->GetById(a->RecId().ToInt());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->ChildFld, f);
    EXPECT_TRUE(l->Det);
    EXPECT_EQ(Obj(lines)->ParentList->GetByFld(f), l);
    EXPECT_EQ(Value(QStringLiteral("select FLD_ID_CHI from DEP where DEP_ID = %1").arg(l->Id)).ToInt(), f->Id);
    // Two fields of LINES: its key and the one link field, so the link card made one field only.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from FLD where OBJ_ID = %1").arg(lines)).ToInt(), 2);
    // Flags no card showed hold "no", in the rows and in memory.
    EXPECT_EQ(Value(QStringLiteral("select FLD_MAIN || DEP_SYS from FLD join DEP on FLD_ID_CHI = FLD_ID "
                                   "where FLD_ID = %1").arg(f->Id)).ToString(),
              QStringLiteral("00"));
    // The flags are false in memory as well as 0 in the rows.
    EXPECT_FALSE(f->Main);
    EXPECT_FALSE(l->Sys);

    // Loaded again, the card shows the link field and the child object.
    auto loaded = std::make_unique<TAtrDep>();
    loaded->Obj = ObjList->GetObjByTable(QStringLiteral("DEP"));
    // Loading by the link's id fills the child-side items from the link's field.
    loaded->SetRecId(l->Id);
    EXPECT_EQ(Get(*loaded, "OBJ_ID_V").ToInt(), lines);
    EXPECT_EQ(Get(*loaded, "FLD_FIELD_V").ToString(), QStringLiteral("DEAL_ID"));
    EXPECT_TRUE(Get(*loaded, "FLD_NOTNULL_V").ToBool());
}

// ------------------------------------------------------------- sums

class SummingFieldTest : public CatalogueRecordsTest {
protected:
    // Ids of the shared setup, set by SetUp: the two objects, the summed AMOUNT field of ORDERS
    // and the link from CLIENTS to ORDERS.
    int Clients = 0, Orders = 0, Amount = 0, Link = 0;

    void SetUp() override
    {
        // The base SetUp loads the catalogue and must run first; developer mode then names the
        // keys CLIENTS_ID and ORDERS_ID, which the raw SQL of the helpers below relies on.
        CatalogueRecordsTest::SetUp();
        DevMode = true;
        Clients = AddObj(QStringLiteral("CLIENTS"), QStringLiteral("Клиент"));
        Orders = AddObj(QStringLiteral("ORDERS"), QStringLiteral("Заказ"));
        auto amount = FldRec(Orders, QStringLiteral("AMOUNT"), ftNum182);
        // AMOUNT is optional, so orders can carry a null amount for the tests of empty values.
        Set(*amount, "FLD_NOTNULL", false);
        Save(*amount);
        Amount = amount->RecId().ToInt();
        // The link gives ORDERS the column CLIENT_ID that references CLIENTS, with cascading
        // delete, as DepRec sets it.
        auto dep = DepRec(Clients, Orders, QStringLiteral("CLIENT_ID"));
        Save(*dep);
        Link = dep->RecId().ToInt();
    }

    // TOTAL on CLIENTS sums ORDERS.AMOUNT over the link; each call makes a new unsaved record.
    std::unique_ptr<TAtrFld> TotalRec() { return SumRec(Clients, Link, Amount, QStringLiteral("TOTAL")); }

    void Exec(const QString& ASql)
    {
        S.Exec(ASql);
        // Each change is committed retaining, so it stands committed before the next step runs.
        CommitRetaining();
    }
    void AddClient(int AId) { Exec(QStringLiteral("insert into CLIENTS (CLIENTS_ID) values (%1)").arg(AId)); }
    void AddOrder(int AId, int AClient, const QString& AAmount)
    {
        Exec(QStringLiteral("insert into ORDERS (ORDERS_ID, CLIENT_ID, AMOUNT) values (%1, %2, %3)")
                 .arg(AId)
                 .arg(AClient)
                 .arg(AAmount));
    }
    // Each client in key order becomes "id=total", joined by spaces, e.g. "1=10 2=7 3=0".
    QString Totals()
    {
        auto q = NewIBSQL();
        q->SQL = QStringList{QStringLiteral("select CLIENTS_ID, TOTAL from CLIENTS order by CLIENTS_ID")};
        TIBSQLCloser closer{*q};
        q->ExecQuery();
        QStringList r;
        while (!q->Eof()) {
            r << q->Fields(0).AsString() + QStringLiteral("=") + q->Fields(1).AsVariant().AsText();
            q->Next();
        }
        return r.join(u' ');
    }
};

TEST_F(SummingFieldTest, NewSummingFieldIsFilledAfterTheCommitAndFollowsTheChildRows)
{
    // Client 1 gets 5.25 + 4.75 = 10, client 2 gets 7 and a null amount, and client 3 gets no
    // orders.
    AddClient(1);
    AddClient(2);
    AddClient(3);
    AddOrder(10, 1, QStringLiteral("5.25"));
    AddOrder(11, 1, QStringLiteral("4.75"));
    AddOrder(12, 2, QStringLiteral("7"));
    AddOrder(13, 2, QStringLiteral("null"));

    auto a = TotalRec();
    // The caption was proposed from the summed field while the record was filled.
    EXPECT_EQ(Get(*a, "FLD_CAPT").ToString(), QStringLiteral("AMOUNT"));  // proposed from the summed field
    TSqlTrace trace;
    TDebugCapture debug;
    a->Post();
    // The column exists only after the commit: nothing is summed before it.
    EXPECT_EQ(trace.Count(QStringLiteral("update CLIENTS T1")), 0);
    a->Commit();
    ASSERT_EQ(trace.Count(QStringLiteral("update CLIENTS T1")), 1);
    // Every client with at least one order, or with a null total, is set to the sum of its orders
    // with null sums taken as 0; the rest keep the column default, e.g. client 3 stays 0.
    const QString recalc = Lines({"update CLIENTS T1", "set T1.TOTAL = coalesce((", "  select sum(T2.AMOUNT)",
                                  "  from ORDERS T2", "  where T2.CLIENT_ID = T1.CLIENTS_ID), 0)", "where",
                                  "T1.TOTAL is null or exists (", "  select *", "  from ORDERS T2",
                                  "  where T2.CLIENT_ID = T1.CLIENTS_ID)"});
    EXPECT_TRUE(trace.Statements.contains(recalc));
    EXPECT_TRUE(debug.Messages.contains(QStringLiteral("Запрос для обновления агрегатного поля:\r") + recalc));
    // Three triggers on ORDERS keep the totals: after insert, after delete and after update.
    EXPECT_EQ(trace.Count(QStringLiteral("CREATE trigger TOTAL_A")), 3);
    // at gives the index of the first traced statement starting with the text, or -1 when none
    // does.
    const auto at = [&](const char* AStart) {
        for (int i = 0; i < trace.Statements.size(); ++i)
            if (trace.Statements[i].startsWith(QLatin1String(AStart))) return i;
        return -1;
    };
    // The column comes before the triggers, and the triggers in the order insert, delete, update.
    EXPECT_LT(at("alter table CLIENTS add TOTAL NUM182 DEFAULT 0 not null"), at("CREATE trigger TOTAL_AI for ORDERS"));
    EXPECT_LT(at("CREATE trigger TOTAL_AI for ORDERS"), at("CREATE trigger TOTAL_AD for ORDERS"));
    EXPECT_LT(at("CREATE trigger TOTAL_AD for ORDERS"), at("CREATE trigger TOTAL_AU for ORDERS"));
    // A client without orders keeps the column's default.
    EXPECT_EQ(Totals(), QStringLiteral("1=10 2=7 3=0"));

    TFld* total = Obj(Clients)->FldList->GetFldByFldName(QStringLiteral("TOTAL"));
    ASSERT_NE(total, nullptr);
    // In memory the new field points at the link it sums over and at the summed field.
    EXPECT_EQ(total->AgrObjLink, Obj(Clients)->ChildList->GetById(Link));
    EXPECT_EQ(total->AgrFld, Fld(Amount));

    // The totals follow every change of the orders afterwards.
    const struct {
        // Each change is applied and committed in turn, and the totals are read after it.
        const char* Change;
        const char* Totals;
    } steps[] = {
        {"insert into ORDERS (ORDERS_ID, CLIENT_ID, AMOUNT) values (14, 3, 2.5)", "1=10 2=7 3=2.5"},
        {"update ORDERS set AMOUNT = 6.25 where ORDERS_ID = 10", "1=11 2=7 3=2.5"},
        {"update ORDERS set CLIENT_ID = 2 where ORDERS_ID = 11", "1=6.25 2=11.75 3=2.5"},
        {"update ORDERS set CLIENT_ID = 3, AMOUNT = 1 where ORDERS_ID = 12", "1=6.25 2=4.75 3=3.5"},
        {"update ORDERS set AMOUNT = 0 where ORDERS_ID = 14", "1=6.25 2=4.75 3=1"},
        {"update ORDERS set AMOUNT = 3 where ORDERS_ID = 14", "1=6.25 2=4.75 3=4"},
        {"delete from ORDERS where ORDERS_ID = 10", "1=0 2=4.75 3=4"},
        {"delete from ORDERS where ORDERS_ID = 13", "1=0 2=4.75 3=4"},  // a null amount counted for nothing
    };
    // For example, moving order 11 (4.75) from client 1 to client 2 gives 1 = 11 - 4.75 = 6.25 and
    // 2 = 7 + 4.75 = 11.75, so the update trigger corrects both the old and the new parent.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Change);
        Exec(QString::fromLatin1(step.Change));
        EXPECT_EQ(Totals(), QString::fromLatin1(step.Totals));
    }
}

// A summing field the user left optional (no default): every total is a
// number from the start, and a summed value moving between empty and a
// number reaches it.
TEST_F(SummingFieldTest, EmptySummedValuesCountAsZeroAndNoTotalIsEmpty)
{
    // Client 1 has a null amount and 2, client 2 has no orders.
    AddClient(1);
    AddClient(2);
    AddOrder(10, 1, QStringLiteral("null"));
    AddOrder(11, 1, QStringLiteral("2"));
    auto a = TotalRec();
    // With both flags cleared the column allows null and has no default, yet each total must still
    // come out as a number.
    Set(*a, "FLD_NOTNULL", false);
    Set(*a, "FLD_DEF0", false);
    Save(*a);
    // Client 2 has no orders but reads 0: its total started null, and the counting statement
    // covers null totals.
    EXPECT_EQ(Totals(), QStringLiteral("1=2 2=0"));
    // Moving order 10 to client 2 with a null amount leaves both clients at 0 rather than empty,
    // and a later amount of 4 reaches client 2.
    const struct {
        const char* Change;
        const char* Totals;
    } steps[] = {
        {"insert into CLIENTS (CLIENTS_ID) values (3)", "1=2 2=0 3=0"},
        {"update ORDERS set AMOUNT = 5 where ORDERS_ID = 10", "1=7 2=0 3=0"},
        {"update ORDERS set AMOUNT = null where ORDERS_ID = 11", "1=5 2=0 3=0"},
        {"update ORDERS set CLIENT_ID = 2, AMOUNT = null where ORDERS_ID = 10", "1=0 2=0 3=0"},
        {"update ORDERS set AMOUNT = 4 where ORDERS_ID = 10", "1=0 2=4 3=0"},
        {"insert into ORDERS (ORDERS_ID, CLIENT_ID, AMOUNT) values (12, 3, null)", "1=0 2=4 3=0"},
        {"update ORDERS set AMOUNT = 1.5 where ORDERS_ID = 12", "1=0 2=4 3=1.5"},
        {"delete from ORDERS where ORDERS_ID = 10", "1=0 2=0 3=1.5"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Change);
        Exec(QString::fromLatin1(step.Change));
        EXPECT_EQ(Totals(), QString::fromLatin1(step.Totals));
    }
}

namespace {

// Fewer and shorter tries while it lives.
struct TQuickTries {
    // The default member initializers run before the constructor body, so the settings in force
    // are kept before they are changed.
    int Attempts = AgrCountAttempts, Pause = AgrCountPauseMs;
    TQuickTries(int AAttempts)
    {
        AgrCountAttempts = AAttempts;
        // A 5 ms pause between tries keeps the test short.
        AgrCountPauseMs = 5;
    }
    // The destructor puts back the saved settings, also when the test fails midway.
    ~TQuickTries()
    {
        AgrCountAttempts = Attempts;
        AgrCountPauseMs = Pause;
    }
};
}  // namespace

// Another user holds a client while the new total is counted: the counting
// is tried again, and when the client stays held the field is taken back
// whole (column, triggers, catalogue row, memory) with a message saying so;
// the same record then adds it again once the client is free.
TEST_F(SummingFieldTest, ACountThatOtherUsersKeepFailingTakesTheFieldBackAndOkAddsItAgain)
{
    AddClient(1);
    AddClient(2);
    AddOrder(10, 1, QStringLiteral("5"));
    AddOrder(11, 2, QStringLiteral("7"));
    // Snapshots of the server's metadata and the memory catalogue, taken before the field is
    // tried; the failed add must return both exactly.
    const QStringList db = DatabaseState();
    const QStringList memory = CatalogueState();
    // The schema change itself has the database to itself; the other user
    // logs in once it is committed and holds a client before it is counted.
    std::unique_ptr<TOtherUser> other;

    auto a = TotalRec();
    // Three tries, so the counting statement is expected three times below.
    TQuickTries tries(3);
    TSqlTrace trace;
    // The current hook belongs to the trace made just above; the new hook wraps it, so the trace
    // still sees every statement.
    const auto traced = TIBSQL::OnExecute;
    TIBSQL::OnExecute = [&](const QString& AText) {
        // The other user starts only the first time a counting statement is seen, so the schema
        // change is committed with no other connection. Its no-op update of client 2 keeps that
        // row held through every try.
        if (!other && AText.contains(QStringLiteral("update CLIENTS T1"))) {
            other = std::make_unique<TOtherUser>();
            other->Exec(QStringLiteral("update CLIENTS set CLIENTS_ID = CLIENTS_ID where CLIENTS_ID = 2"));
        }
        traced(AText);
    };
    QString error;
    // The same handling as Save, but the message is kept instead of being thrown again.
    try {
        a->Post();
        a->Commit();
    } catch (const Exception& e) {
        error = e.Message();
        RollbackRetaining();
        a->UndoChanges();
    }
    EXPECT_TRUE(error.startsWith(QStringLiteral("Суммирующее поле \"AMOUNT\" не добавлено"))) << error.toStdString();
    // Every try ran the counting statement, and none of them succeeded.
    EXPECT_EQ(trace.Count(QStringLiteral("update CLIENTS T1")), 3);
    EXPECT_EQ(DatabaseState(), db);
    EXPECT_EQ(CatalogueState(), memory);
    // CommittedValue reads what is committed, so no committed catalogue row for the field is left.
    EXPECT_EQ(CommittedValue(QStringLiteral("select count(*) from FLD where FLD_FIELD = 'TOTAL'")), 0);
    // The record is new again, so the same record can be posted once more.
    EXPECT_TRUE(a->New);

    // The hook goes back to the trace's before the second try, so no other user is started again.
    TIBSQL::OnExecute = traced;
    ASSERT_NE(other, nullptr);
    // The other user's commit releases client 2.
    other->Tr->Commit();
    other.reset();
    a->Post();
    a->Commit();
    // The same record now adds the field, and the totals are 5 and 7.
    EXPECT_EQ(Totals(), QStringLiteral("1=5 2=7"));
    EXPECT_NE(Obj(Clients)->FldList->GetFldByFldName(QStringLiteral("TOTAL")), nullptr);
}

// The program stopped between the commit of a new summing field and the
// commit of its totals: the field is marked, and the next login counts it.
TEST_F(SummingFieldTest, AFieldWhoseCountingWasCutShortIsCountedAtTheNextLogin)
{
    AddClient(1);
    AddClient(2);
    AddOrder(10, 1, QStringLiteral("5"));
    AddOrder(11, 1, QStringLiteral("2.5"));
    auto a = TotalRec();
    // Post plus CommitRetaining commits the schema change without the record's Commit, so the
    // counting that Commit runs never happens.
    a->Post();
    CommitRetaining();  // the card's commit; the counting after it never ran
    // A field still to be counted is marked by a description on its column in the server's
    // metadata.
    const QString marked = QStringLiteral(
        "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'CLIENTS' and RDB$FIELD_NAME = 'TOTAL' "
        "and RDB$DESCRIPTION is not null");
    EXPECT_EQ(CommittedValue(marked), 1);
    // Both totals hold the column default 0, although client 1 has 7.5 in orders.
    EXPECT_EQ(Totals(), QStringLiteral("1=0 2=0"));

    // The record holds a pointer into the catalogue, so it is released before the catalogue is
    // freed.
    a.reset();
    FreeObjList();
    // Loading the catalogue counts the marked field, removes the mark and commits the totals.
    LoadObjList();
    EXPECT_EQ(Totals(), QStringLiteral("1=7.5 2=0"));
    EXPECT_EQ(CommittedValue(marked), 0);
    EXPECT_EQ(CommittedVariant(QStringLiteral("select sum(TOTAL) from CLIENTS")).ToDouble(), 7.5);  // committed
}

// ----------------------------------------------- failures leave nothing

namespace {
// These kinds fail only in the step that adds to the memory catalogue, which runs after every
// database write of the post.
class TFailingAtrObj : public TAtrObj {
protected:
    void AddObj(std::unique_ptr<TObj>) override { throw Exception(QStringLiteral("сбой в памяти")); }
};
class TFailingAtrFld : public TAtrFld {
protected:
    void AddFld(std::unique_ptr<TFld>&) override { throw Exception(QStringLiteral("сбой в памяти")); }
};
class TFailingAtrDep : public TAtrDep {
protected:
    void AddLink(std::unique_ptr<TObjLink>) override { throw Exception(QStringLiteral("сбой в памяти")); }
};
}  // namespace

// Each step of each kind of post fails in turn: after the rollback Firebird's
// system tables, the catalogue rows and the catalogue in memory are exactly
// as before, and the same record then posts without the failure.
TEST_F(SummingFieldTest, AFailedPostLeavesNothingBehind)
{
    enum TKind { kObj, kLinkFld, kLinkCard, kSum };
    const struct {
        TKind Kind;
        // FailAt is matched against executed statements; each case makes one step of its kind
        // fail.
        const char* FailAt;  // empty: the in-memory step fails
    } cases[] = {
        {kObj, "insert into OBJ"},   {kObj, "create table GOODS"}, {kObj, "primary key"},
        {kObj, "create sequence"},   {kObj, "insert into FLD"},    {kObj, "from FLD\r\nwhere OBJ_ID"},
        {kObj, ""},
        {kLinkFld, "insert into FLD"}, {kLinkFld, "add REF_ID FK"}, {kLinkFld, "insert into DEP"},
        {kLinkFld, "foreign key (REF_ID)"}, {kLinkFld, ""},
        {kLinkCard, "insert into FLD"}, {kLinkCard, "add REF_ID FK"}, {kLinkCard, "insert into DEP"},
        {kLinkCard, "foreign key (REF_ID)"}, {kLinkCard, ""},
        {kSum, "insert into FLD"}, {kSum, "add TOTAL NUM182"}, {kSum, "TOTAL_AI"}, {kSum, "TOTAL_AD"},
        {kSum, "TOTAL_AU"}, {kSum, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at \"%2\"").arg(int(c.Kind)).arg(QString::fromUtf8(c.FailAt)).toStdString());
        // An empty FailAt selects the failing kind, so the in-memory step is the one that fails.
        const bool inMemory = *c.FailAt == 0;
        std::unique_ptr<TAtr> a;
        switch (c.Kind) {
        case kObj: {
            // Both branches convert to a unique pointer to the base kind, so one code path fills
            // either.
            auto r = inMemory ? std::make_unique<TFailingAtrObj>() : std::make_unique<TAtrObj>();
            r->Obj = ObjList->GetObjByTable(QStringLiteral("OBJ"));
            r->SetDefaultValues(nullptr, Variant::Null());
            // The table name GOODS is what the "create table GOODS" case matches.
            Set(*r, "OBJ_TABLE", QStringLiteral("GOODS"));
            a = std::move(r);
            break;
        }
        case kLinkFld:
        case kSum: {
            auto r = inMemory ? std::make_unique<TFailingAtrFld>() : std::make_unique<TAtrFld>();
            r->Obj = ObjList->GetObjByTable(QStringLiteral("FLD"));
            r->SetDefaultValues(nullptr, Variant::Null());
            // The link field REF_ID on ORDERS references CLIENTS; the summing case fills the same
            // TOTAL as TotalRec.
            if (c.Kind == kLinkFld) {
                Set(*r, "OBJ_ID", Orders);
                Set(*r, "FLDTYPE_ID", FldTypeToCode(ftFK));
                Set(*r, "OBJ_ID_V", Clients);
                Set(*r, "FLD_FIELD", QStringLiteral("REF_ID"));
            } else {
                FillSum(*r, Clients, Link, Amount, QStringLiteral("TOTAL"));
            }
            a = std::move(r);
            break;
        }
        case kLinkCard: {
            auto r = inMemory ? std::make_unique<TFailingAtrDep>() : std::make_unique<TAtrDep>();
            r->Obj = ObjList->GetObjByTable(QStringLiteral("DEP"));
            r->SetDefaultValues(nullptr, Variant::Null());
            // From the link card, CLIENTS gets ORDERS as child through REF_ID, with the set-null
            // delete rule.
            Set(*r, "FLD_ID_PAR", Obj(Clients)->FldList->GetPKFld()->Id);
            Set(*r, "OBJ_ID_V", Orders);
            Set(*r, "FLD_FIELD_V", QStringLiteral("REF_ID"));
            Set(*r, "FKRULE_ID", FKRuleToCode(fkSetNull));
            a = std::move(r);
            break;
        }
        }
        // The snapshots are taken right before the save, after the record is filled.
        const QStringList db = DatabaseState();
        const QStringList memory = CatalogueState();
        {
            TFailAt fail(QString::fromUtf8(c.FailAt));
            // Save rolls back and undoes the in-memory changes before it rethrows.
            EXPECT_THROW(Save(*a), Exception);
            // Hit shows that the named statement was reached, so each case really fails at its own
            // step.
            EXPECT_TRUE(inMemory || fail.Hit);
        }
        // After the rollback the server's metadata and the catalogue in memory equal the
        // snapshots.
        EXPECT_EQ(DatabaseState(), db);
        EXPECT_EQ(CatalogueState(), memory);
    }
}

// The card posts again after a failed commit: the row is new again, and the
// catalogue in memory gets the object once.
TEST_F(CatalogueRecordsTest, PostingAgainAfterARollbackMakesTheObjectOnce)
{
    auto a = ObjRec(QStringLiteral("GOODS"), QStringLiteral("Товар"));
    {
        // The failure comes after the OBJ row, the table and its key are written, so Save rolls
        // them all back.
        TFailAt fail(QStringLiteral("create sequence"));
        EXPECT_THROW(Save(*a), Exception);
    }
    // NewForEvent still set means the failed post had already marked the record as not new, so it
    // is marked new again.
    if (a->NewForEvent) a->New = true;  // as the card does
    Save(*a);
    int n = 0;
    // Counting the objects with the table GOODS shows that the retry added the object to memory
    // once.
    for (TObj* o : *ObjList) n += o->Table == QStringLiteral("GOODS");
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(DatabaseState().contains(QStringLiteral("table GOODS")));
}

// ---------------------------------------------------- names are checked

TEST_F(SummingFieldTest, UnsoundNamesAreRefusedBeforeAnythingIsWritten)
{
    // 32 letters, one more than the 31 allowed.
    const QString longName = QStringLiteral("A").repeated(32);
    const struct {
        // What picks the kind of record and so the item the error must point at.
        const char* What;  // "obj", "fld", "fk", "sum", "card": where the name goes
        QString Name;
        const char* Message;
    } cases[] = {
        {"fld", QStringLiteral("A INTEG, add B"), "Имя \"A INTEG, ADD B\" недопустимо: оно должно начинаться с латинской буквы и состоять только из латинских букв, цифр и знака подчёркивания"},
        {"fld", QStringLiteral("A,B"), "Имя \"A,B\" недопустимо: оно должно начинаться с латинской буквы и состоять только из латинских букв, цифр и знака подчёркивания"},
        {"fld", QStringLiteral("A\"B"), "Имя \"A\"B\" недопустимо: оно должно начинаться с латинской буквы и состоять только из латинских букв, цифр и знака подчёркивания"},
        {"fld", QStringLiteral("1A"), "Имя \"1A\" недопустимо: оно должно начинаться с латинской буквы и состоять только из латинских букв, цифр и знака подчёркивания"},
        {"fld", QStringLiteral("цена"), "Имя \"ЦЕНА\" недопустимо: оно должно начинаться с латинской буквы и состоять только из латинских букв, цифр и знака подчёркивания"},
        {"fld", QStringLiteral("select"), "Имя \"SELECT\" недопустимо: это зарезервированное слово базы данных"},
        {"fld", QStringLiteral("localtime"), "Имя \"LOCALTIME\" недопустимо: это зарезервированное слово базы данных"},
        {"obj", QStringLiteral("localtimestamp"), "Имя \"LOCALTIMESTAMP\" недопустимо: это зарезервированное слово базы данных"},
        {"fld", QStringLiteral("ABC\n"), "Имя недопустимо: в нём есть перевод строки, табуляция или другой невидимый знак"},
        {"obj", QStringLiteral("AB\tC"), "Имя недопустимо: в нём есть перевод строки, табуляция или другой невидимый знак"},
        {"card", QStringLiteral("A\rB"), "Имя недопустимо: в нём есть перевод строки, табуляция или другой невидимый знак"},
        {"fld", QStringLiteral("amount"), "Имя \"AMOUNT\" уже занято: в таблице \"ORDERS\" есть поле с таким именем"},
        {"fld", longName, "Имя \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\" слишком длинное: допустимо не более 31 символов"},
        {"fk", QStringLiteral("A").repeated(22), "Имя \"AAAAAAAAAAAAAAAAAAAAAA\" слишком длинное: из него получается имя \"FK_ORDERS_AAAAAAAAAAAAAAAAAAAAAA\" длиннее 31 символов"},
        {"sum", QStringLiteral("B").repeated(29), "Имя \"BBBBBBBBBBBBBBBBBBBBBBBBBBBBB\" слишком длинное: из него получается имя \"BBBBBBBBBBBBBBBBBBBBBBBBBBBBB_AI\" длиннее 31 символов"},
        {"card", QStringLiteral("x y"), "Имя \"X Y\" недопустимо: оно должно начинаться с латинской буквы и состоять только из латинских букв, цифр и знака подчёркивания"},
        {"card", QStringLiteral("amount"), "Имя \"AMOUNT\" уже занято: в таблице \"ORDERS\" есть поле с таким именем"},
        {"obj", QStringLiteral("orders; drop table CLIENTS"), "Имя \"ORDERS; DROP TABLE CLIENTS\" недопустимо: оно должно начинаться с латинской буквы и состоять только из латинских букв, цифр и знака подчёркивания"},
        {"obj", QStringLiteral("fld"), "Имя \"FLD\" занято системной таблицей каталога \"Поле\""},
        {"obj", QStringLiteral("rdb$relations"), "Имя \"RDB$RELATIONS\" недопустимо: оно должно начинаться с латинской буквы и состоять только из латинских букв, цифр и знака подчёркивания"},
        {"obj", QStringLiteral("orders"), "Имя \"ORDERS\" уже занято: это таблица объекта \"Заказ\""},
        {"obj", QStringLiteral("order"), "Имя \"ORDER\" недопустимо: это зарезервированное слово базы данных"},
        {"obj", QStringLiteral("C").repeated(26), "Имя \"CCCCCCCCCCCCCCCCCCCCCCCCCC\" слишком длинное: из него получается имя \"PK_CCCCCCCCCCCCCCCCCCCCCCCCCC_ID\" длиннее 31 символов"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        const QString what = QString::fromLatin1(c.What);
        std::unique_ptr<TAtr> a;
        // The field, the foreign key field and the sum take their name in FLD_FIELD.
        const char* item = "FLD_FIELD";
        if (what == QLatin1String("obj")) {
            a = ObjRec(c.Name, QStringLiteral("Новый"));
            item = "OBJ_TABLE";
        } else if (what == QLatin1String("card")) {
            a = DepRec(Clients, Orders, c.Name);
            item = "FLD_FIELD_V";
        } else if (what == QLatin1String("sum")) {
            auto r = TotalRec();
            Set(*r, "FLD_FIELD", c.Name);
            a = std::move(r);
        } else {
            // The fk kind needs a reference object, so the foreign key name can be built and
            // checked.
            a = FldRec(Orders, c.Name, what == QLatin1String("fk") ? ftFK : ftInt, 0,
                       what == QLatin1String("fk") ? Clients : 0);
        }
        const QStringList db = DatabaseState();
        const QStringList memory = CatalogueState();
        TSqlTrace trace;
        try {
            a->Post();
            // ADD_FAILURE does not stop the test, so the remaining cases still run.
            ADD_FAILURE() << "posted";
        } catch (const ECheckFldException& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
            // The error points at the item holding the name, so the card can focus its editor.
            EXPECT_EQ(e.AtrItem, a->GetByFldName(QString::fromLatin1(item)));
        }
        // A refused name is caught before any statement that changes something.
        EXPECT_EQ(Writes(trace), QStringList{});
        // Whatever the refused post did in the transaction is rolled back before the snapshots are
        // compared.
        RollbackRetaining();
        EXPECT_EQ(DatabaseState(), db);
        EXPECT_EQ(CatalogueState(), memory);
    }
}

// --------------------------------------------------- the field card

TEST_F(CatalogueRecordsTest, FieldCardFollowsTheChosenType)
{
    // What choosing each type leaves on the card: only a string leaves the size empty for entry,
    // the others set it to 0; int, boolean and num184 propose not null with a zero default.
    const struct {
        TFldType Type;
        bool SizeNull, NotNull, Def0;
    } cases[] = {
        {ftString, true, false, false}, {ftInt, false, true, true},     {ftDate, false, false, false},
        {ftBoolean, false, true, true}, {ftNum184, false, true, true},  {ftFK, false, false, false},
    };
    // CURR is a table of the shipped catalogue; its key is read from the OBJ rows.
    const int obj = Value(QStringLiteral("select OBJ_ID from OBJ where OBJ_TABLE = 'CURR'")).ToInt();
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Type));
        auto a = NewRec<TAtrFld>("FLD");
        Set(*a, "OBJ_ID", obj);
        Set(*a, "FLDTYPE_ID", FldTypeToCode(c.Type));
        EXPECT_EQ(Get(*a, "FLD_SIZE").IsNull(), c.SizeNull);
        if (!c.SizeNull) EXPECT_EQ(Get(*a, "FLD_SIZE").ToInt(), 0);
        EXPECT_EQ(Get(*a, "FLD_NOTNULL").ToBool(), c.NotNull);
        EXPECT_EQ(Get(*a, "FLD_DEF0").ToBool(), c.Def0);
    }

    DevMode = true;
    auto a = NewRec<TAtrFld>("FLD");
    Set(*a, "OBJ_ID", obj);
    Set(*a, "FLDTYPE_ID", FldTypeToCode(ftFK));
    const int usr = Value(QStringLiteral("select OBJ_ID from OBJ where OBJ_TABLE = 'USR'")).ToInt();
    Set(*a, "OBJ_ID_V", usr);
    // Choosing the referenced object proposes the column name from its table, USR giving USR_ID.
    EXPECT_EQ(Get(*a, "FLD_FIELD").ToString(), QStringLiteral("USR_ID"));
    EXPECT_EQ(CodeToFKRule(Get(*a, "FKRULE_ID_V").ToInt()), fkNoAction);  // USR is a reference
    const int fld = Value(QStringLiteral("select OBJ_ID from OBJ where OBJ_TABLE = 'FLD'")).ToInt();
    Set(*a, "OBJ_ID_V", fld);
    // An object that is not a reference proposes SET NULL, and the caption is proposed from the
    // object's caption.
    EXPECT_EQ(CodeToFKRule(Get(*a, "FKRULE_ID_V").ToInt()), fkSetNull);
    EXPECT_EQ(Get(*a, "FLD_CAPT").ToString(), Obj(fld)->Capt);
    // Clearing the reference clears the rule and the column name proposed from it.
    Set(*a, "OBJ_ID_V", Variant::Null());
    EXPECT_TRUE(Get(*a, "FKRULE_ID_V").IsNull());
    EXPECT_TRUE(Get(*a, "FLD_FIELD").IsNull());
    // Any other type forgets the reference and proposes the column prefix.
    Set(*a, "OBJ_ID_V", usr);
    // The name is cleared before the type changes, so the table prefix CURR_ can be proposed.
    Set(*a, "FLD_FIELD", Variant::Null());
    Set(*a, "FLDTYPE_ID", FldTypeToCode(ftInt));
    EXPECT_TRUE(Get(*a, "OBJ_ID_V").IsNull());
    EXPECT_TRUE(Get(*a, "FKRULE_ID_V").IsNull());
    EXPECT_EQ(Get(*a, "FLD_FIELD").ToString(), QStringLiteral("CURR_"));

    // A formula goes with a type that cannot carry one, and with a summed link.
    TAtrItem* frml = a->GetByFldName(QStringLiteral("FLD_FRML_V"));
    // A bare root node is enough to make the formula non-empty, and setting the item's value sets
    // FLD_FRMLHAVE.
    frml->Formula->FormulaItemRoot = std::make_unique<TFormulaItem>();
    frml->SetValue(QStringLiteral("1"));
    EXPECT_TRUE(Get(*a, "FLD_FRMLHAVE").ToBool());
    // Choosing the formula type empties the formula and clears its flag.
    Set(*a, "FLDTYPE_ID", FldTypeToCode(ftFormula));
    EXPECT_TRUE(frml->Formula->IsEmpty());
    EXPECT_FALSE(Get(*a, "FLD_FRMLHAVE").ToBool());
    frml->Formula->FormulaItemRoot = std::make_unique<TFormulaItem>();
    Set(*a, "FLDTYPE_ID", FldTypeToCode(ftInt));
    // The summed field is cleared first, so only the choice of a summed link empties the formula.
    Set(*a, "FLD_ID_AGR", Variant::Null());
    const int anyLink = Obj(fld)->ChildList->Items(0)->Id;
    Set(*a, "DEP_ID_AGR", anyLink);
    EXPECT_TRUE(frml->Formula->IsEmpty());
    // A type that cannot be summed forgets the summed link (and so the summed field).
    Set(*a, "FLD_ID_AGR", Obj(fld)->FldList->GetPKFld()->Id);
    // A date cannot be summed, so choosing it clears the link and the field summed over it.
    Set(*a, "FLDTYPE_ID", FldTypeToCode(ftDate));
    EXPECT_TRUE(Get(*a, "DEP_ID_AGR").IsNull());
    EXPECT_TRUE(Get(*a, "FLD_ID_AGR").IsNull());
}

TEST_F(CatalogueRecordsTest, FieldCardChecksInItsOrderBeforeWriting)
{
    // Each case starts from a record with only the object set.
    const int obj = AddObj(QStringLiteral("T"), QStringLiteral("Т"));
    const int fldObj = Value(QStringLiteral("select OBJ_ID from OBJ where OBJ_TABLE = 'FLD'")).ToInt();
    // Fill brings the card to the state of one check; Message and Item are the expected error and
    // the item it points at.
    const struct {
        std::function<void(TAtr&)> Fill;
        const char* Message;
        const char* Item;
    } cases[] = {
        {[&](TAtr& a) { Set(a, "FLD_FIELD", QStringLiteral("F")); }, "Не указан тип поля", "FLDTYPE_ID"},
        {[&](TAtr& a) {
             // Choosing a summed link without a summed field must be refused.
             Set(a, "FLDTYPE_ID", FldTypeToCode(ftInt));
             Set(a, "DEP_ID_AGR", Obj(fldObj)->ChildList->Items(0)->Id);
         },
         "Суммирующее поле не указано", "FLD_ID_AGR"},
        {[&](TAtr& a) { Set(a, "FLDTYPE_ID", FldTypeToCode(ftFK)); }, "Внешний объект не указан", "OBJ_ID_V"},
        {[&](TAtr& a) { Set(a, "FLDTYPE_ID", FldTypeToCode(ftString)); }, "Размер поля не указан", "FLD_SIZE"},
    };
    // The cases come in the order of the checks: type, summed field, foreign object, size; each
    // case fills what the earlier checks need.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        auto a = NewRec<TAtrFld>("FLD");
        Set(*a, "OBJ_ID", obj);
        c.Fill(*a);
        TSqlTrace trace;
        try {
            a->Post();
            ADD_FAILURE() << "posted";
        } catch (const ECheckFldException& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
            EXPECT_EQ(e.AtrItem, a->GetByFldName(QString::fromLatin1(c.Item)));
        }
        // No check writes anything.
        EXPECT_EQ(Writes(trace), QStringList{});
    }
    // Clearing the type on the card empties what followed it, and the post says why.
    auto a = NewRec<TAtrFld>("FLD");
    Set(*a, "OBJ_ID", obj);
    Set(*a, "FLDTYPE_ID", FldTypeToCode(ftInt));
    // Clearing the type raises nothing and empties what the type opened.
    EXPECT_EQ(ErrorOf([&] { Set(*a, "FLDTYPE_ID", Variant::Null()); }), "<no error>");
    EXPECT_TRUE(Get(*a, "DEP_ID_AGR").IsNull());
    // The post still refuses with the type check.
    EXPECT_EQ(ErrorOf([&] { a->Post(); }), QStringLiteral("Не указан тип поля"));
}

// --------------------------------------------------------- formulas

TEST_F(CatalogueRecordsTest, FormulaIsSavedAsRowsAndInMemory)
{
    DevMode = true;
    const int obj = AddObj(QStringLiteral("T"), QStringLiteral("Т"));
    const int price = AddFld(obj, QStringLiteral("PRICE"), ftNum182);
    const int cur = AddObj(QStringLiteral("CUR"), QStringLiteral("Валюта"), true);
    const int rate = AddFld(cur, QStringLiteral("RATE"), ftNum184);
    const int curRef = AddFld(obj, QStringLiteral("CUR_ID"), ftFK, 0, cur);
    auto a = FldRec(obj, QStringLiteral("COST"), ftNum182);
    TAtrItem* frml = a->GetByFldName(QStringLiteral("FLD_FRML_V"));
    // Mul(PRICE, 2, CUR_ID>RATE)
    auto root = std::make_unique<TFormulaItem>();
    // Nested-set numbering: the root spans 1 to 8 and encloses its three children at 2-3, 4-5 and
    // 6-7.
    root->Func = ffMul;
    root->Lft = 1;
    root->Rgt = 8;
    auto ref = std::make_unique<TFormulaItem>();
    ref->Fld = Fld(price);
    ref->Lft = 2;
    ref->Rgt = 3;
    auto two = std::make_unique<TFormulaItem>();
    two->Value = Variant(2);
    two->Lft = 4;
    two->Rgt = 5;
    auto viaLink = std::make_unique<TFormulaItem>();
    viaLink->Fld = Fld(rate);
    // This node reaches RATE through the CUR_ID link, so its path holds that link field.
    viaLink->PathHave = true;
    viaLink->Path->Add(Fld(curRef));
    viaLink->Lft = 6;
    viaLink->Rgt = 7;
    root->Add(std::move(ref));
    root->Add(std::move(two));
    root->Add(std::move(viaLink));
    frml->Formula->FormulaItemRoot = std::move(root);
    // Setting the item's value to the formula's text marks it changed, so the save writes the
    // formula.
    frml->SetValue(frml->Formula->Text());
    Save(*a);
    const int cost = a->RecId().ToInt();
    EXPECT_TRUE(Fld(cost)->FormulaHave);
    EXPECT_EQ(Fld(cost)->Formula->Text(), frml->Formula->Text());
    EXPECT_EQ(Value(QStringLiteral("select FLD_FRMLHAVE from FLD where FLD_ID = %1").arg(cost)).ToInt(), 1);
    // One row per node in the order of Lft: the root has no field and no value, the constant is
    // stored as 2.0000, and the path node names RATE.
    EXPECT_EQ(Value(QStringLiteral("select list(FRMLTREE_LFT || '-' || FRMLTREE_RGT || ':' || coalesce(FLD_ID_VALUE, '') "
                                   "|| ':' || coalesce(FRMLTREE_VALUE, ''), ' ') "
                                   "from (select * from FRMLTREE where FLD_ID = %1 order by FRMLTREE_LFT)")
                      .arg(cost))
                  .ToString(),
              QStringLiteral("1-8:: 2-3:%1: 4-5::2.0000 6-7:%2:").arg(price).arg(rate));
    // The path of the third node is saved as one row for the CUR_ID field.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from FRMLTRPT where FLD_ID = %1").arg(curRef)).ToInt(), 1);
    // The stored formula loads back as it was written.
    const QString text = Fld(cost)->Formula->Text();
    FreeObjList();
    // A fresh load rebuilds the formula from the rows, including the path.
    LoadObjList();
    EXPECT_EQ(Fld(cost)->Formula->Text(), text);
    EXPECT_EQ(Fld(cost)->Formula->FormulaItemRoot->Items(2)->Path->Items(0), Fld(curRef));

    // Editing the formula of the existing field replaces its rows.
    auto edit = std::make_unique<TAtrFld>();
    edit->Obj = ObjList->GetObjByTable(QStringLiteral("FLD"));
    edit->SetRecId(cost);
    TAtrItem* f2 = edit->GetByFldName(QStringLiteral("FLD_FRML_V"));
    // The loaded item shows the stored formula text.
    EXPECT_EQ(f2->AsString(), Fld(cost)->Formula->Text());
    auto only = std::make_unique<TFormulaItem>();
    only->Fld = Fld(price);
    only->Lft = 1;
    only->Rgt = 2;
    // One node replaces the whole tree of three.
    f2->Formula->FormulaItemRoot = std::move(only);
    f2->SetValue(f2->Formula->Text());
    Save(*edit);
    // The old rows are replaced, not added to: one row is left.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from FRMLTREE where FLD_ID = %1").arg(cost)).ToInt(), 1);
    // The path rows of the old nodes went with them.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from FRMLTRPT where FLD_ID = %1").arg(curRef)).ToInt(), 0);
    // The catalogue in memory holds the new one-node formula.
    EXPECT_EQ(Fld(cost)->Formula->FormulaItemRoot->Fld, Fld(price));
    EXPECT_EQ(Fld(cost)->Formula->FormulaItemRoot->Count(), 0);
}

// --------------------------------------------------- views and cards

TEST_F(CatalogueRecordsTest, NewViewAndNewCardGetTheRootsOfTheirTrees)
{
    const int obj = AddObj(QStringLiteral("T"), QStringLiteral("Т"));
    auto tbl = NewRec<TAtrTbl>("TBL");
    Set(*tbl, "OBJ_ID", obj);
    Set(*tbl, "TBL_CAPT", QStringLiteral("Все"));
    Save(*tbl);
    // A new view gets one tree row for the key field, spanning 1 to 2.
    EXPECT_EQ(Value(QStringLiteral("select FLD_ID || ':' || TBLTREE_LFT || '-' || TBLTREE_RGT from TBLTREE where TBL_ID = %1")
                        .arg(tbl->RecId().ToInt()))
                  .ToString(),
              QStringLiteral("%1:1-2").arg(Obj(obj)->FldList->GetPKFld()->Id));

    auto card = NewRec<TAtrCard>("CARD");
    // The proposed width is checked only as a range and a multiple of 8: between 240 and 320.
    const int width = Get(*card, "CARD_WIDTH").ToInt();
    EXPECT_TRUE(width >= 240 && width <= 320 && width % 8 == 0) << width;
    Set(*card, "OBJ_ID", obj);
    Save(*card);
    const int id = card->RecId().ToInt();
    // The stored card keeps the proposed width and heights of 200 each.
    EXPECT_EQ(Value(QStringLiteral("select CARD_WIDTH || ' ' || CARD_HEIGHTATR || ' ' || CARD_HEIGHTDET from CARD "
                                   "where CARD_ID = %1")
                        .arg(id))
                  .ToString(),
              QStringLiteral("%1 200 200").arg(width));
    // A new card gets one control tree root spanning 1 to 2.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from CTRLTREE where CARD_ID = %1 and CTRLTREE_LFT = 1 and "
                                   "CTRLTREE_RGT = 2")
                        .arg(id))
                  .ToInt(),
              1);
}
