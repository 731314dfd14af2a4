// Database failures in the user's words: real failures of a real database,
// each translated kind with its Russian sentence and the server's own text
// kept as details; every other failure keeps the server's text.
#include "CatalogFixture.h"
#include "meta/DbError.h"
#include "meta/Obj.h"

#include <QProcess>
#include <QStandardPaths>
#include "OtherUser.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

class DbErrorTest : public ::testing::Test {
protected:
    TTestSession S;
    // C is given S in its initialiser, and members are built in declaration order, so S has to
    // stay declared above C.
    TCatalogFixture C{S};

    // Parents with a unique name, children referring to them.
    void SetUp() override
    {
        // The unique constraint is named explicitly so that ValueTakenNamesTheField can find
        // UQ_XPAR_NAME in the details; XCHI references XPAR and only accepts a non-negative
        // XCHI_QTY.
        S.Exec(QStringLiteral("create table XPAR (XPAR_ID integer not null primary key, "
                              "XPAR_NAME varchar(40), constraint UQ_XPAR_NAME unique (XPAR_NAME))"));
        S.Exec(QStringLiteral("create table XCHI (XCHI_ID integer not null primary key, "
                              "XPAR_ID integer references XPAR, XCHI_QTY integer, check (XCHI_QTY >= 0))"));
        // The new tables are committed before the catalog entries and rows that refer to them are
        // added.
        CommitRetaining();
        const int par = C.AddObj(QStringLiteral("XPAR"), QStringLiteral("Родитель"));
        // Only XPAR_NAME gets a caption, and "Наименование" is the field name that the
        // unique-violation sentence quotes; XCHI needs no fields because the foreign-key sentences
        // name only its object, "Потомок".
        C.AddFld(par, QStringLiteral("XPAR_NAME"), QStringLiteral("string"), QStringLiteral("Наименование"), 40);
        C.AddObj(QStringLiteral("XCHI"), QStringLiteral("Потомок"));
        S.Exec(QStringLiteral("insert into XPAR values (1, 'Первый')"));
        // Child 10 refers to parent 1, so deleting parent 1 breaks the foreign key.
        S.Exec(QStringLiteral("insert into XCHI values (10, 1, 0)"));
        CommitRetaining();
        LoadObjList();
    }

    // Runs AAction, which must fail with a database error; answers what the
    // user is shown, and checks the details against the server's text.
    TErrorText Shown(const std::function<void()>& AAction)
    {
        // Only EIBError is caught here, so any other exception leaves the test. If the action
        // succeeds, the test is marked failed and an empty TErrorText is returned, so the caller's
        // expectations fail instead of reading garbage.
        try {
            AAction();
        } catch (const EIBError& E) {
            TErrorText text = ErrorText(std::current_exception());
            // The details are checked only when there are any. A failure that is not translated,
            // such as the CHECK violation below, keeps the server's text as the message with empty
            // details and skips both checks.
            if (!text.Details.isEmpty()) {
                EXPECT_TRUE(E.Message().endsWith(text.Details)) << "the server's text is the details";
                EXPECT_FALSE(text.Details.contains(text.Message)) << "the sentence is not repeated";
            }
            return text;
        }
        ADD_FAILURE() << "no database error";
        return {};
    }

};

TEST_F(DbErrorTest, RecordStillReferredToNamesTheObjectThatUsesIt)
{
    const TErrorText t = Shown([&] { S.Exec(QStringLiteral("delete from XPAR where XPAR_ID = 1")); });
    EXPECT_EQ(t.Message, "Запись нельзя удалить: её используют записи объекта \"Потомок\". "
                         "Сначала удалите или измените их.");
    EXPECT_TRUE(t.Details.contains(QStringLiteral("FOREIGN KEY"))) << t.Details.toStdString();

    // Parent 99 never existed, yet the sentence still says the referenced record is no longer
    // there, and only its start is compared.
    const TErrorText gone = Shown([&] { S.Exec(QStringLiteral("insert into XCHI values (11, 99, 0)")); });
    EXPECT_TRUE(gone.Message.startsWith(QStringLiteral("Запись объекта \"Потомок\" ссылается на запись, которой больше нет")))
        << gone.Message.toStdString();
    EXPECT_TRUE(gone.Details.contains(QStringLiteral("FOREIGN KEY")));
}

TEST_F(DbErrorTest, ValueTakenNamesTheField)
{
    const TErrorText t = Shown([&] { S.Exec(QStringLiteral("insert into XPAR values (2, 'Первый')")); });
    EXPECT_EQ(t.Message, "Значение поля \"Наименование\" уже есть у другой записи объекта \"Родитель\"; "
                         "значение должно быть уникальным.");
    EXPECT_TRUE(t.Details.contains(QStringLiteral("UQ_XPAR_NAME"))) << t.Details.toStdString();
}

TEST_F(DbErrorTest, RecordChangedByAnotherUser)
{
    TOtherUser other;
    // The other user's update stays uncommitted, so its hold on row 1 makes this session's update
    // of the same row fail with an update conflict.
    other.Exec(QStringLiteral("update XPAR set XPAR_NAME = 'Чужое' where XPAR_ID = 1"));
    const TErrorText t =
        Shown([&] { S.Exec(QStringLiteral("update XPAR set XPAR_NAME = 'Своё' where XPAR_ID = 1")); });
    EXPECT_TRUE(t.Message.startsWith(QStringLiteral("Запись изменена другим пользователем"))) << t.Message.toStdString();
    EXPECT_TRUE(t.Details.contains(QStringLiteral("conflict"))) << t.Details.toStdString();
    // Rolling back ends the other user's transaction, so its change to row 1 is undone.
    other.Tr->Rollback();
}

TEST_F(DbErrorTest, LostConnection)
{
    // The victim is a connection of its own; another one ends it as an
    // administrator would.
    TOtherUser victim;
    TIBSQL who(victim.Db.get(), victim.Tr.get());
    // current_connection is the victim's own attachment id, which is later used to pick its row in
    // MON$ATTACHMENTS.
    who.SQL = QStringList{QStringLiteral("select current_connection from RDB$DATABASE")};
    who.ExecQuery();
    const int id = who.Fields(0).AsInteger();
    who.Close();
    // The victim commits and starts a new transaction only inside the action, so the failure
    // surfaces there rather than here.
    victim.Tr->Commit();
    {
        TOtherUser admin;
        // A separate connection deletes the victim's MON$ATTACHMENTS row, the monitoring-table way
        // to end another attachment.
        admin.Exec(QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = %1").arg(id));
        admin.Tr->Commit();
    }
    const TErrorText t = Shown([&] {
        // The victim's next transaction and statement are what meet the ended connection; the user
        // sees LostConnectionText() and the server's text mentions "shutdown".
        victim.Tr->StartTransaction();
        victim.Exec(QStringLiteral("select 1 from RDB$DATABASE"));
    });
    EXPECT_EQ(t.Message, LostConnectionText());
    EXPECT_TRUE(t.Details.contains(QStringLiteral("shutdown"))) << t.Details.toStdString();
}

TEST_F(DbErrorTest, DatabaseFileOpenedByAnotherProgram)
{
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    // The test is skipped, not failed, when isql-fb is not on the search path.
    if (isql.isEmpty()) GTEST_SKIP() << "no isql-fb to hold the file";
    // A file this process has not opened, held by another program.
    const QString path = FreshDatabase();
    QProcess holder;
    // The other program runs the engine its own way, not with this program's settings.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing FIREBIRD keeps the child from inheriting this process's value for that variable.
    env.remove(QStringLiteral("FIREBIRD"));
    holder.setProcessEnvironment(env);
    holder.start(isql, {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-password"),
                        QStringLiteral("x"), path});
    ASSERT_TRUE(holder.waitForStarted());
    holder.write("select 'held' from rdb$database;\n");
    QByteArray out;
    while (!out.contains("held") && holder.waitForReadyRead(30000)) out += holder.readAllStandardOutput();
    ASSERT_TRUE(out.contains("held")) << out.toStdString();

    auto db = NewIBDatabase();
    db->DatabaseName = path;
    // The same parameters as the test's own database are used, so the file path and the other
    // program holding it are the only differences.
    db->Params = IBDatabase->Params;
    const TErrorText t = Shown([&] { db->Open(); });
    EXPECT_EQ(t.Message, "Файл базы данных открыт другой программой. Закройте её и повторите вход.");
    EXPECT_TRUE(t.Details.contains(path)) << t.Details.toStdString();

    // The quit command and closing stdin let isql exit, and the test waits up to 30 seconds for
    // it.
    holder.write("quit;\n");
    holder.closeWriteChannel();
    holder.waitForFinished(30000);
}

TEST_F(DbErrorTest, OtherFailuresKeepTheServersText)
{
    // A quantity of -1 breaks check XCHI_QTY >= 0. That kind is not translated, so the message is
    // the server's text containing CHECK and the details are empty.
    const TErrorText t = Shown([&] { S.Exec(QStringLiteral("insert into XCHI values (12, 1, -1)")); });
    EXPECT_TRUE(t.Message.contains(QStringLiteral("CHECK"))) << t.Message.toStdString();
    EXPECT_TRUE(t.Details.isEmpty());
    const TErrorText missing = Shown([&] {
        auto db = NewIBDatabase();
        // The ".missing" suffix names a file that does not exist. It must be reported as not
        // found, with "I/O error" in the details, and not as a file held by another program.
        db->DatabaseName = IBDatabase->DatabaseName + QStringLiteral(".missing");
        db->Params = IBDatabase->Params;
        db->Open();
    });
    EXPECT_TRUE(missing.Message.startsWith(QStringLiteral("Файл базы данных \"") + IBDatabase->DatabaseName +
                                           QStringLiteral(".missing\" не найден")))
        << "a missing file is not a busy one: " << missing.Message.toStdString();
    EXPECT_TRUE(missing.Details.contains(QStringLiteral("I/O error"))) << missing.Details.toStdString();
}

TEST_F(DbErrorTest, ATriggersExceptionIsTheMessageAndWhereItWasRaisedTheDetails)
{
    S.Exec(QStringLiteral("create exception E_QTY 'Количество превышает остаток на складе'"));
    CommitRetaining();
    // The trigger raises E_QTY only when the quantity is above 5, so inserting 6 sets it off.
    S.Exec(QStringLiteral("create trigger T_QTY for XCHI before insert as begin "
                          "if (new.XCHI_QTY > 5) then exception E_QTY; end"));
    CommitRetaining();
    // The error is caught directly, not through Shown. The user sees the exception's own text, and
    // the details must name both E_QTY and T_QTY without repeating that text.
    try {
        S.Exec(QStringLiteral("insert into XCHI values (13, 1, 6)"));
        ADD_FAILURE() << "no database error";
    } catch (const EIBError&) {
        const TErrorText t = ErrorText(std::current_exception());
        EXPECT_EQ(t.Message, QStringLiteral("Количество превышает остаток на складе"));
        EXPECT_TRUE(t.Details.contains(QStringLiteral("E_QTY"))) << t.Details.toStdString();
        EXPECT_TRUE(t.Details.contains(QStringLiteral("T_QTY"))) << t.Details.toStdString();
        EXPECT_FALSE(t.Details.contains(t.Message)) << t.Details.toStdString();
    }
}

// Two users change the schema at once: the second is told so, not that a
// record was changed.
TEST_F(DbErrorTest, ASchemaChangeMeetingAnotherUsersIsToldAsSuch)
{
    // The column is added and committed first, so both users then alter a column that already
    // exists.
    S.Exec(QStringLiteral("alter table XPAR add XPAR_NOTE varchar(10)"));
    CommitRetaining();
    TOtherUser other;
    // The other user's uncommitted change of the column type makes this session's change of the
    // same column fail.
    other.Exec(QStringLiteral("alter table XPAR alter XPAR_NOTE type varchar(60)"));
    const TErrorText t = Shown([&] { S.Exec(QStringLiteral("alter table XPAR alter XPAR_NOTE type varchar(70)")); });
    // This session's failed schema change is rolled back before the expectations run; the other
    // user's change is rolled back at the end.
    RollbackRetaining();
    EXPECT_TRUE(t.Message.startsWith(QStringLiteral("Изменение схемы базы данных не выполнено"))) << t.Message.toStdString();
    EXPECT_FALSE(t.Details.isEmpty());
    other.Tr->Rollback();
}

}  // namespace
