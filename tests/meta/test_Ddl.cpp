/*
 * Checks the SQL text that the builders in meta/Ddl.h produce for tables, columns, foreign keys,
 * unique constraints, summing triggers and drops, comparing it with expected strings. Most
 * builders return one list of lines per statement, so Texts joins each statement into a single
 * string before comparing. One test builds TObj, TFld and TObjLink in memory to show that the
 * overloads taking metadata objects give the same text as the overloads taking plain names. The
 * last test runs each reserved word against a live TTestSession to show the server refuses it.
 */
#include "ErrorOf.h"
#include "QtPrint.h"
#include "TestSession.h"
#include "meta/Ddl.h"

#include "core/SysUtils.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Joins each statement's lines with '\n' and keeps statement order: {{"a","b"},{"c"}} becomes
// {"a\nb","c"}. An empty input gives an empty list.
QStringList Texts(const QList<QStringList>& AStatements)
{
    QStringList result;
    for (const QStringList& s : AStatements)
        result.append(s.join(u'\n'));
    return result;
}

}  // namespace

TEST(Ddl, TableKeyAndSequenceAreNamedAfterTheKeyColumn)
{
    // The constraint and the sequence take the key column's name (PK_FLD40, FLD40), not the
    // table's name.
    EXPECT_EQ(Texts(CreateTableSql(QStringLiteral("TBL12"), QStringLiteral("FLD40"))),
              (QStringList{"create table TBL12 (FLD40 PK NOT NULL)",
                           "alter table TBL12 add constraint PK_FLD40 primary key (FLD40)", "create sequence FLD40"}));
    // Statements come in this order: the table, then its sequence, then the OBJ catalogue row
    // whose id is the third argument.
    EXPECT_EQ(Texts(DropTableSql(QStringLiteral("TBL12"), QStringLiteral("FLD40"), 12)),
              (QStringList{"drop table TBL12", "drop sequence FLD40", "delete from OBJ where OBJ_ID = 12"}));
}

TEST(Ddl, ColumnsByFieldType)
{
    // Each row gives type, size, not-null flag, default-0 flag and the one statement expected.
    // Where an optional clause is off, its surrounding spaces stay, which is why some texts
    // contain double or trailing spaces. Strings and FK columns ignore Def0, and the size appears
    // only in varchar.
    const struct {
        TFldType Type;
        int Size;
        bool NotNull, Def0;
        const char* Text;
    } cases[] = {
        {ftString, 50, true, false, "alter table T add F varchar(50) character set UTF8 not null collate UNICODE_CI"},
        {ftString, 20, false, true, "alter table T add F varchar(20) character set UTF8  collate UNICODE_CI"},
        {ftInt, 0, true, true, "alter table T add F INTEG DEFAULT 0 not null"},
        {ftBoolean, 0, false, true, "alter table T add F BOOL DEFAULT 0 "},
        {ftNum182, 0, false, true, "alter table T add F NUM182 DEFAULT 0 "},
        {ftNum183, 0, true, false, "alter table T add F NUM183  not null"},
        {ftNum184, 0, false, false, "alter table T add F NUM184  "},
        {ftDate, 0, false, true, "alter table T add F DATEONLY "},  // no DEFAULT 0 for dates
        {ftFK, 0, true, true, "alter table T add F FK not null"},
    };
    for (const auto& c : cases) {
        // All cases share one assertion, so the trace labels a failure with the expected text.
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Texts(CreateFieldSql(QStringLiteral("T"), QStringLiteral("F"), c.Type, c.Size, c.NotNull, c.Def0)),
                  QStringList{QString::fromUtf8(c.Text)});
    }
    // The key's column comes with the table; a formula field has none.
    EXPECT_TRUE(CreateFieldSql(QStringLiteral("T"), QStringLiteral("F"), ftPK, 0, true, false).isEmpty());
    // The message carries the enum's number unquoted here. DropFieldSql quotes the same number
    // (see the formula case below).
    EXPECT_EQ(ErrorOf([] { CreateFieldSql(QStringLiteral("T"), QStringLiteral("F"), ftFormula, 0, false, false); }),
              QStringLiteral("Неизвестный тип поля 9"));
}

TEST(Ddl, ForeignKeyOfALinkIsThreeLines)
{
    // The result is three plain lines, not a list of statements. The name is FK_<child
    // table>_<child column>. The delete rule follows the argument, while the update rule is
    // CASCADE in both calls here.
    EXPECT_EQ(CreateLinkSql(QStringLiteral("DEALPROD"), QStringLiteral("DEAL"), QStringLiteral("DEAL_ID"),
                            QStringLiteral("DEAL_ID"), fkCascade),
              (QStringList{"alter table DEALPROD add constraint FK_DEALPROD_DEAL_ID",
                           "foreign key (DEAL_ID) references DEAL(DEAL_ID)", "on delete CASCADE on update CASCADE"}));
    EXPECT_EQ(CreateLinkSql(QStringLiteral("C"), QStringLiteral("P"), QStringLiteral("P_ID"), QStringLiteral("P_ID"),
                            fkNoAction)
                  .last(),
              QStringLiteral("on delete NO ACTION on update CASCADE"));
}

TEST(Ddl, UniqueConstraintOverSeveralColumns)
{
    // The constraint name is UN_ followed by the column names joined with '_', without the table
    // name. The column list is joined with ',' and no spaces.
    EXPECT_EQ(CreateIndexSql(QStringLiteral("T"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}),
              (QStringList{"alter table T", "add constraint UN_A_B_C", "unique (A,B,C)"}));
}

TEST(Ddl, SummingTriggersAndRecalculation)
{
    // From the expected text, the slots are: summing field, child table, parent table, the two key
    // column names, and the summed child column.
    const TAgrFldNames n{QStringLiteral("DEALPROD_PAID"), QStringLiteral("PRODPAYM"), QStringLiteral("DEALPROD"),
                         QStringLiteral("DEALPROD_ID"), QStringLiteral("DEALPROD_ID"), QStringLiteral("PRODPAYM_SUM")};
    const QList<QStringList> t = AgrTriggersSql(n);
    // Triggers come in the order insert, delete, update. The ASSERT stops the test before t[2] can
    // be read out of range.
    ASSERT_EQ(t.size(), 3);
    // A null or zero amount changes nothing. Inserting 5 against a null total gives coalesce(null,
    // 0) + 5 = 5.
    EXPECT_EQ(t[0], (QStringList{"CREATE trigger DEALPROD_PAID_AI for PRODPAYM", "active after insert position 0", "AS",
                                 "begin", "  if (coalesce(NEW.PRODPAYM_SUM, 0) <> 0) then", "    update DEALPROD T",
                                 "    set T.DEALPROD_PAID = coalesce(T.DEALPROD_PAID, 0) + NEW.PRODPAYM_SUM",
                                 "    where T.DEALPROD_ID = NEW.DEALPROD_ID;", "end"}));
    EXPECT_EQ(t[1], (QStringList{"CREATE trigger DEALPROD_PAID_AD for PRODPAYM", "active after delete position 0", "AS",
                                 "begin", "  if (coalesce(OLD.PRODPAYM_SUM, 0) <> 0) then", "    update DEALPROD T",
                                 "    set T.DEALPROD_PAID = coalesce(T.DEALPROD_PAID, 0) - OLD.PRODPAYM_SUM",
                                 "    where T.DEALPROD_ID = OLD.DEALPROD_ID;", "end"}));
    // If the parent key is unchanged, the difference is applied once, so 10 changed to 15 adds 15
    // - 10 = 5. If the key is unchanged and the amount is not distinct, an empty begin/end runs.
    // If the row moved to another parent, the old amount leaves the old parent and the new amount
    // goes to the new one.
    EXPECT_EQ(t[2], (QStringList{"CREATE trigger DEALPROD_PAID_AU for PRODPAYM",
                                 "active after update position 0",
                                 "AS",
                                 "begin",
                                 "  if (NEW.DEALPROD_ID = OLD.DEALPROD_ID) then",
                                 "    if (NEW.PRODPAYM_SUM is distinct from OLD.PRODPAYM_SUM) then",
                                 "      update DEALPROD T",
                                 "      set T.DEALPROD_PAID = coalesce(T.DEALPROD_PAID, 0) + coalesce(NEW.PRODPAYM_SUM, 0) - "
                                 "coalesce(OLD.PRODPAYM_SUM, 0)",
                                 "      where T.DEALPROD_ID = NEW.DEALPROD_ID;",
                                 "    else",
                                 "    begin",
                                 "    end",
                                 "  else",
                                 "    begin",
                                 "      if (coalesce(OLD.PRODPAYM_SUM, 0) <> 0) then",
                                 "        update DEALPROD T",
                                 "        set T.DEALPROD_PAID = coalesce(T.DEALPROD_PAID, 0) - OLD.PRODPAYM_SUM",
                                 "        where T.DEALPROD_ID = OLD.DEALPROD_ID;",
                                 "      if (coalesce(NEW.PRODPAYM_SUM, 0) <> 0) then",
                                 "        update DEALPROD T",
                                 "        set T.DEALPROD_PAID = coalesce(T.DEALPROD_PAID, 0) + NEW.PRODPAYM_SUM",
                                 "        where T.DEALPROD_ID = NEW.DEALPROD_ID;",
                                 "    end",
                                 "end"}));
    // Each parent's total is set to the sum of its child rows, or 0 when there are none. Only
    // parents whose total is null or that have at least one child row are touched.
    EXPECT_EQ(ReCalcAgrFldSql(n),
              (QStringList{"update DEALPROD T1", "set T1.DEALPROD_PAID = coalesce((", "  select sum(T2.PRODPAYM_SUM)",
                           "  from PRODPAYM T2", "  where T2.DEALPROD_ID = T1.DEALPROD_ID), 0)", "where",
                           "T1.DEALPROD_PAID is null or exists (", "  select *", "  from PRODPAYM T2",
                           "  where T2.DEALPROD_ID = T1.DEALPROD_ID)"}));
    // The replacing form differs in its first word only.
    const QList<QStringList> r = AgrTriggersReplaceSql(n);
    // The first line becomes "RECREATE trigger ..."; every other line matches the creating form.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r[k].mid(1), t[k].mid(1));
        EXPECT_EQ(r[k][0], QStringLiteral("RE") + t[k][0]);
    }
}

TEST(Ddl, DroppingAFieldTakesTriggersBeforeTheColumn)
{
    // The fifth argument true makes the three <field>_AI/_AD/_AU triggers go before the column.
    // The FLD row with the id from the last argument goes last.
    EXPECT_EQ(Texts(DropFieldSql(QStringLiteral("DEAL"), QStringLiteral("DEAL_SUM"), ftNum182, false, true, 7)),
              (QStringList{"drop trigger DEAL_SUM_AI", "drop trigger DEAL_SUM_AD", "drop trigger DEAL_SUM_AU",
                           "alter table DEAL drop DEAL_SUM", "delete from FLD where FLD_ID = 7"}));
    // A virtual field has no column: only its row goes.
    EXPECT_EQ(Texts(DropFieldSql(QStringLiteral("FLD"), QStringLiteral("OBJ_ID_V"), ftFK, true, false, 9)),
              QStringList{"delete from FLD where FLD_ID = 9"});
    // Every field that can be made can be removed: a formula field is virtual.
    EXPECT_EQ(Texts(DropFieldSql(QStringLiteral("T"), QStringLiteral("F"), ftFormula, true, false, 1)),
              QStringList{"delete from FLD where FLD_ID = 1"});
    // A formula field with the virtual flag false has no column to drop, so type 9 throws.
    EXPECT_EQ(ErrorOf([] { DropFieldSql(QStringLiteral("T"), QStringLiteral("F"), ftFormula, false, false, 1); }),
              QStringLiteral("Неизвестный тип поля \"9\""));
    // A key field throws as well (type 0), since its column goes only with the table.
    EXPECT_EQ(ErrorOf([] { DropFieldSql(QStringLiteral("T"), QStringLiteral("T_ID"), ftPK, false, false, 1); }),
              QStringLiteral("Неизвестный тип поля \"0\""));
}

// The metadata classes give the builders the same names as plain values do:
// a deal summing its lines, built in memory.
TEST(Ddl, MetadataObjectsGiveTheSameTexts)
{
    // CreateObjLists runs on each object before its FldList, ChildList or ParentList is touched
    // below.
    auto deal = std::make_unique<TObj>();
    deal->Table = QStringLiteral("DEAL");
    deal->CreateObjLists();
    auto line = std::make_unique<TObj>();
    line->Table = QStringLiteral("DEALPROD");
    line->CreateObjLists();
    // The object's FldList takes ownership of the new field; the lambda returns the raw pointer
    // that Add gives back.
    auto field = [](TObj* AObj, const char* AName, TFldType AType) {
        auto f = std::make_unique<TFld>();
        f->Obj = AObj;
        f->Field = QString::fromLatin1(AName);
        f->FldType = AType;
        return AObj->FldList->Add(std::move(f));
    };
    field(deal.get(), "DEAL_ID", ftPK);
    TFld* total = field(deal.get(), "DEAL_SUM", ftNum182);
    total->Def0 = true;
    total->NotNull = true;
    field(line.get(), "DEALPROD_ID", ftPK);
    TFld* ref = field(line.get(), "DEAL_ID", ftFK);
    TFld* pay = field(line.get(), "DEALPROD_PAY", ftNum182);
    auto link = std::make_unique<TObjLink>();
    link->ParentObj = deal.get();
    link->ChildFld = ref;
    link->DeleteRule = fkCascade;
    // The parent's ChildList owns the link, while the child's ParentList only refers to it. The
    // ParentList is cleared at the end of the test, before the objects go out of scope.
    TObjLink* l = deal->ChildList->AddOwned(std::move(link));
    line->ParentList->Add(l);
    // Setting AgrObjLink and AgrFld is what makes total a summing field that sums pay across the
    // link.
    total->AgrObjLink = l;
    total->AgrFld = pay;

    EXPECT_EQ(Texts(CreateFieldSql(total)), QStringList{"alter table DEAL add DEAL_SUM NUM182 DEFAULT 0 not null"});
    // A summing field's total starts at 0 even when the field asks for no default.
    total->Def0 = false;
    total->NotNull = false;
    EXPECT_EQ(Texts(CreateFieldSql(total)), QStringList{"alter table DEAL add DEAL_SUM NUM182 DEFAULT 0 "});
    // The metadata overload takes the child table from ChildFld->Obj, the parent table from
    // ParentObj, and the rule from DeleteRule.
    EXPECT_EQ(CreateLinkSql(l), CreateLinkSql(QStringLiteral("DEALPROD"), QStringLiteral("DEAL"), QStringLiteral("DEAL_ID"),
                                              QStringLiteral("DEAL_ID"), fkCascade));
    // Taken from total: DEAL_SUM, child DEALPROD, parent DEAL, keys DEAL_ID, and the summed
    // DEALPROD_PAY.
    const TAgrFldNames n = AgrFldNames(total);
    EXPECT_EQ(AgrTriggersSql(n), AgrTriggersSql({QStringLiteral("DEAL_SUM"), QStringLiteral("DEALPROD"),
                                                 QStringLiteral("DEAL"), QStringLiteral("DEAL_ID"),
                                                 QStringLiteral("DEAL_ID"), QStringLiteral("DEALPROD_PAY")}));
    // Because total is a summing field, its drop starts with the triggers.
    EXPECT_EQ(Texts(DropFieldSql(total)).first(), QStringLiteral("drop trigger DEAL_SUM_AI"));
    // pay has no AgrObjLink, so it throws. The quoted name is empty, so it is not the column name
    // DEALPROD_PAY.
    EXPECT_EQ(ErrorOf([&] { AgrFldNames(pay); }), QStringLiteral("Поле \"\" не является суммирующим"));
    line->ParentList->Clear();
}

// Every word refused as a reserved word is refused by the server too, as a
// table and as a column name; ordinary words pass.
TEST(Ddl, ReservedWordsAreThoseTheServerRefuses)
{
    // Each word is tried twice, as a table name and as a column name. An accepted statement is
    // recorded and rolled back so the next one starts clean. A refused one throws Exception, which
    // is swallowed.
    TTestSession S;
    QStringList accepted;
    for (const QString& word : ReservedWords()) {
        for (const QString& sql : {QStringLiteral("create table %1 (A integer)"), QStringLiteral("create table X (%1 integer)")}) {
            try {
                S.Exec(sql.arg(word));
                accepted << sql.arg(word);
                RollbackRetaining();
            } catch (const Exception&) {
            }
        }
    }
    EXPECT_EQ(accepted, QStringList{});
    // The same statements with an ordinary word are accepted.
    S.Exec(QStringLiteral("create table AMOUNT (A integer)"));
    S.Exec(QStringLiteral("create table X (AMOUNT integer)"));
    RollbackRetaining();
    // Lower-case input is matched.
    EXPECT_TRUE(IsReservedWord(QStringLiteral("select")));
    EXPECT_TRUE(IsReservedWord(QStringLiteral("localtimestamp")));
    EXPECT_FALSE(IsReservedWord(QStringLiteral("AMOUNT")));
    // A typed name loses its surrounding spaces, and nothing else.
    EXPECT_EQ(NormalizeName(QStringLiteral("  amount ")), QStringLiteral("AMOUNT"));
    EXPECT_EQ(NormalizeName(QStringLiteral("amount\n")), QStringLiteral("AMOUNT\n"));
    // "UN_" + 14 + "_" + 14 gives 32 characters, one over the 31 allowed. The result is a returned
    // message, not a thrown error.
    EXPECT_EQ(CheckIndexName({QStringLiteral("A").repeated(14), QStringLiteral("B").repeated(14)}),
              QStringLiteral("Имя ограничения \"UN_AAAAAAAAAAAAAA_BBBBBBBBBBBBBB\" длиннее 31 символов"));
}
