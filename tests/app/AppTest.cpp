/*
 * SQL helpers for the app tests. Each opens a new query with NewIBSQL, runs one statement and
 * closes the query. Only DropUsr commits; the other helpers leave committing to the caller.
 * IntValue and StrValue read the first column of the first row, and return 0 or an empty string
 * when there is no row. AddObj and AddUser put their text arguments between quotes exactly as
 * given.
 */
#include "AppTest.h"

#include "TestSession.h"
#include "app/func.h"

void TAppFixture::Exec(const QString& ASql)
{
    auto q = NewIBSQL();
    q->SQL = QStringList{ASql};
    q->ExecQuery();
    q->Close();
}

int TAppFixture::IntValue(const QString& ASql)
{
    auto q = NewIBSQL();
    q->SQL = QStringList{ASql};
    q->ExecQuery();
    int value = q->Eof() ? 0 : q->Fields(0).AsInteger();
    q->Close();
    return value;
}

QString TAppFixture::StrValue(const QString& ASql)
{
    auto q = NewIBSQL();
    q->SQL = QStringList{ASql};
    q->ExecQuery();
    QString value = q->Eof() ? QString() : q->Fields(0).AsString();
    q->Close();
    return value;
}

void TAppFixture::AddObj(int AId, const QString& ATable, const QString& ACapt2, bool ARef, bool AMeta)
{
    // The two-argument arg() fills %2 with ATable and %3 with ACapt2, and %3 appears twice, so the
    // caption goes to both OBJ_CAPT and OBJ_CAPT2. The following arg() calls fill %4 and then %5.
    Exec(QStringLiteral("insert into OBJ (OBJ_ID, OBJ_TABLE, OBJ_CAPT, OBJ_CAPT2, OBJ_REF, OBJ_META, OBJ_SYS) "
                        "values (%1, '%2', '%3', '%3', %4, %5, 0)")
             .arg(AId)
             .arg(ATable, ACapt2)
             .arg(ARef ? 1 : 0)
             .arg(AMeta ? 1 : 0));
    // The key field uses AId as FLD_ID too, and takes its name from the table: AddObj(1001,
    // "XNOVIEW", ...) gives field 1001 named XNOVIEW_ID. Its type id is the one FldTypeId finds
    // for "pk".
    Exec(QStringLiteral("insert into FLD (FLD_ID, OBJ_ID, FLD_FIELD, FLDTYPE_ID, FLD_SIZE, FLD_NOTNULL, FLD_CAPT, "
                        "FLD_MAIN, FLD_VIRT, FLD_SYS, FLD_FRMLHAVE, FLD_DEF0) "
                        "values (%1, %2, '%3_ID', %4, 0, 0, 'Код', 0, 0, 0, 0, 0)")
             .arg(AId)
             .arg(AId)
             .arg(ATable)
             .arg(FldTypeId(QStringLiteral("pk"))));
}

void TAppFixture::AddUser(int AId, const QString& ALogin, const QString& AName)
{
    Exec(QStringLiteral("insert into USR (USR_ID, USR_LOGIN, USR_NAME) values (%1, '%2', '%3')")
             .arg(AId)
             .arg(ALogin, AName));
}

void TAppFixture::DropUsr()
{
    auto q = NewIBSQL();
    q->SQL = QStringList{QStringLiteral(
        "select trim(C.RDB$RELATION_NAME), trim(C.RDB$CONSTRAINT_NAME) from RDB$REF_CONSTRAINTS R "
        "join RDB$RELATION_CONSTRAINTS C on C.RDB$CONSTRAINT_NAME = R.RDB$CONSTRAINT_NAME "
        "join RDB$RELATION_CONSTRAINTS U on U.RDB$CONSTRAINT_NAME = R.RDB$CONST_NAME_UQ "
        "where U.RDB$RELATION_NAME = 'USR'")};
    QStringList drops;
    // All constraint names are read and the query is closed before any ALTER runs, so the
    // system-table query is finished before the metadata it lists changes.
    for (q->ExecQuery(); !q->Eof(); q->Next())
        drops << QStringLiteral("alter table %1 drop constraint %2").arg(q->Fields(0).AsString(), q->Fields(1).AsString());
    q->Close();
    for (const QString& sql : drops) {
        Exec(sql);
        // Each drop is committed before the next statement, so drop table USR runs after every
        // foreign key that referred to USR has been removed.
        CommitRetaining();
    }
    Exec(QStringLiteral("drop table USR"));
    CommitRetaining();
}
