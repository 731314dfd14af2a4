/*
 * Opens the process connection on a fresh database copy for one test. The constructor writes
 * client.ini for the copy, which sets ClientIniDir, and only then connects; the destructor frees
 * the catalogue, disconnects and resets the code tables. Exec, Value and the code-id helpers run
 * in the session transaction. CommittedVariant opens a separate connection and transaction, so it
 * sees only committed data.
 */
#include "TestSession.h"

#include "meta/Obj.h"

TTestSession::TTestSession(const TDbSetupOptions& AOptions)
{
    InitProcess();
    ResetCodeTables();
    DatabasePath = FreshDatabase(AOptions);
    WriteClientIni(DatabasePath);
    ConnectDatabase();
}

TTestSession::~TTestSession()
{
    // Frees the catalogue when it was loaded or a list exists, and disconnects only a live
    // connection.
    if (ObjListLoaded || ObjList) FreeObjList();
    if (Connected) DisconnectDatabase();
    ResetCodeTables();
}

void TTestSession::Exec(const QString& ASql)
{
    auto q = NewIBSQL();
    q->SQL = QStringList{ASql};
    q->ExecQuery();
    q->Close();
}

Variant TTestSession::Value(const QString& ASql)
{
    auto q = NewIBSQL();
    q->SQL = QStringList{ASql};
    q->ExecQuery();
    Variant v = q->Eof() ? Variant::Null() : q->Fields(0).AsVariant();
    q->Close();
    return v;
}

namespace {
int CodeId(const QString& ATable, const QString& AName)
{
    auto q = NewIBSQL();
    // The table name builds the column names, e.g. "FLDTYPE" selects FLDTYPE_ID where FLDTYPE_NAME
    // matches; a name with no row gives 0.
    q->SQL = QStringList{QStringLiteral("select %1_ID from %1 where %1_NAME = :N").arg(ATable)};
    q->ParamByName(QStringLiteral("N")).SetAsString(AName);
    q->ExecQuery();
    int id = q->Eof() ? 0 : q->Fields(0).AsInteger();
    q->Close();
    return id;
}
}  // namespace

int FldTypeId(const QString& AName) { return CodeId(QStringLiteral("FLDTYPE"), AName); }
int FKRuleId(const QString& AName) { return CodeId(QStringLiteral("FKRULE"), AName); }
int FrmlFuncId(const QString& AName) { return CodeId(QStringLiteral("FRMLFUNC"), AName); }

Variant CommittedVariant(const QString& ASql)
{
    // Copies the name and parameters of the process connection into a new one, independent of the
    // session transaction.
    auto db = NewIBDatabase();
    db->DatabaseName = IBDatabase->DatabaseName;
    db->Params = IBDatabase->Params;
    db->Open();
    auto tr = NewIBTransaction(db.get());
    tr->StartTransaction();
    Variant value = Variant::Null();
    {
        TIBSQL q(db.get(), tr.get());
        q.SQL = QStringList{ASql};
        q.ExecQuery();
        if (!q.Eof()) value = q.Fields(0).AsVariant();
        q.Close();
    }
    tr->Commit();
    db->Close();
    return value;
}

int CommittedValue(const QString& ASql)
{
    const Variant value = CommittedVariant(ASql);
    // A NULL column value also gives 0, so it cannot be told apart from a missing row.
    return value.IsNull() ? 0 : value.ToInt();
}
