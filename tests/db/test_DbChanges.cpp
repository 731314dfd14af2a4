// The change log and the change triggers: made by the set-up for every
// business table after its rows, writing one entry per committed row change,
// and added to a database that has none (velmora-initdb --live).
#include "DbChanges.h"
#include "DbTestConn.h"
#include "TestDb.h"

#include <gtest/gtest.h>

namespace {

// Returns a sorted copy. The list is taken by value, so the caller's list stays as it was, and two
// column reads can be compared whatever order the queries returned.
QStringList Sorted(QStringList AList)
{
    AList.sort();
    return AList;
}

// Lists the tables of OBJ rows whose OBJ_META is zero or null. trim drops the padding, so the
// names compare equal to those of kChangeTriggers.
const QString kBusinessTables =
    QStringLiteral("select trim(O.OBJ_TABLE) from OBJ O where coalesce(O.OBJ_META, 0) = 0");
// Lists the table of each trigger named CHG$..., once per trigger. A table with two such triggers
// would appear twice and break the list comparisons below.
const QString kChangeTriggers = QStringLiteral(
    "select trim(RDB$RELATION_NAME) from RDB$TRIGGERS where RDB$TRIGGER_NAME starting with 'CHG$'");

TEST(ChangeLog, TheSetUpGivesEveryBusinessTableItsTriggerAndLogsNoneOfItsOwnRows)
{
    TDbTestConn c(FreshDatabase({.Demo = true}));
    const QStringList business = Sorted(c.Column(kBusinessTables));
    ASSERT_TRUE(business.contains(QStringLiteral("DEAL")));
    EXPECT_FALSE(business.contains(QStringLiteral("FLD")));
    // Equal sorted lists mean each business table has one CHG$ trigger and no other table has one.
    EXPECT_EQ(Sorted(c.Column(kChangeTriggers)), business);
    // The set-up's own demo rows leave the log empty.
    EXPECT_EQ(c.Int(QStringLiteral("select count(*) from CHG")), 0);
}

TEST(ChangeLog, EachCommittedInsertUpdateAndDeleteIsLoggedWithItsUserAndConnection)
{
    TDbTestConn c(FreshDatabase({.Demo = true}));
    const int client = c.Int(QStringLiteral("select min(CLIENT_ID) from CLIENT"));
    // Sets VELMORA_USR in the session context. The expected entries below show it as CHG_USR 7.
    c.Exec(QStringLiteral("select rdb$set_context('USER_SESSION', 'VELMORA_USR', 7) from RDB$DATABASE"));
    // gen_id(CLIENT_ID, 1) advances the sequence of that name and takes the new key.
    c.Exec(QStringLiteral("insert into CLIENT (CLIENT_ID, CLIENT_NAME) values (gen_id(CLIENT_ID, 1), 'Новый')"));
    const int added = c.Int(QStringLiteral("select max(CLIENT_ID) from CLIENT"));
    c.Exec(QStringLiteral("update CLIENT set CLIENT_CITY = 'Тверь' where CLIENT_ID = %1").arg(client));
    c.Exec(QStringLiteral("delete from CLIENT where CLIENT_ID = %1").arg(added));
    c.Tr.Commit();
    c.Tr.StartTransaction();
    // Ordered by CHG_ID, the entries follow the order of the statements. The iif result is trimmed
    // because 'this' and 'other' differ in length.
    EXPECT_EQ(c.Column(QStringLiteral("select CHG_TABLE || ' ' || CHG_KEY || ' ' || CHG_KIND || ' ' || CHG_USR || ' ' || "
                                      "trim(iif(CHG_CONN = current_connection, 'this', 'other')) from CHG order by CHG_ID")),
              (QStringList{QStringLiteral("CLIENT %1 I 7 this").arg(added), QStringLiteral("CLIENT %1 U 7 this").arg(client),
                           QStringLiteral("CLIENT %1 D 7 this").arg(added)}));
    // What is rolled back leaves no entry.
    c.Exec(QStringLiteral("update CLIENT set CLIENT_CITY = 'Клин' where CLIENT_ID = %1").arg(client));
    // The rollback takes the update and its log entry with it, so the count stays at the three
    // committed changes.
    c.Tr.Rollback();
    c.Tr.StartTransaction();
    EXPECT_EQ(c.Int(QStringLiteral("select count(*) from CHG")), 3);
}

TEST(ChangeLog, ADatabaseWithoutTheLogGetsItAndTheMissingTriggersOnce)
{
    const QString path = FreshDatabase({.Demo = true});
    QStringList business;
    {
        TDbTestConn c(path);
        business = Sorted(c.Column(kBusinessTables));
        // As a database made before the change log: no log, no triggers but one.
        for (const QString& t : business)
            if (t != QLatin1String("DEAL")) {
                // Each drop is committed in its own transaction before the next one.
                c.Exec(QStringLiteral("drop trigger CHG$%1").arg(t));
                c.Tr.Commit();
                c.Tr.StartTransaction();
            }
        // An empty trigger replaces CHG$DEAL under the same name, so the name is taken while the
        // table gets no logging.
        c.Exec(QStringLiteral("drop trigger CHG$DEAL"));
        c.Tr.Commit();
        c.Tr.StartTransaction();
        c.Exec(QStringLiteral("CREATE trigger CHG$DEAL for DEAL active after insert position 32000 as begin end"));
        // The table is dropped and committed before its sequence and domain are dropped.
        c.Exec(QStringLiteral("drop table CHG"));
        c.Tr.Commit();
        c.Tr.StartTransaction();
        c.Exec(QStringLiteral("drop sequence CHG_ID"));
        c.Exec(QStringLiteral("drop domain CHGTIME"));
        c.Tr.Commit();
    }
    QStringList expected = business;
    expected.removeAll(QStringLiteral("DEAL"));  // a trigger of that name is there already
    // Returns the tables it gave a trigger: every business table except DEAL.
    EXPECT_EQ(Sorted(AddChangeTrackingToFile(path)), expected);
    // A second run finds everything in place and adds nothing.
    EXPECT_EQ(AddChangeTrackingToFile(path), QStringList());
    TDbTestConn c(path);
    EXPECT_EQ(Sorted(c.Column(kChangeTriggers)), business);
    // Touching every CLIENT row shows that the newly added triggers write update entries.
    c.Exec(QStringLiteral("update CLIENT set CLIENT_CITY = 'Тверь'"));
    c.Tr.Commit();
    c.Tr.StartTransaction();
    EXPECT_GT(c.Int(QStringLiteral("select count(*) from CHG where CHG_TABLE = 'CLIENT' and CHG_KIND = 'U'")), 0);
}

}  // namespace
