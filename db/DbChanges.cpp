/*
 * Adds change tracking to a database after the fact. AddChangeTracking works in one transaction
 * first: it checks whether the change log relation exists, reads the pk key column of each object
 * whose OBJ_META is not set, and notes the tables that exist but have no change trigger. It
 * commits those lookups and only then creates the log, its grants and the missing triggers,
 * committing each statement batch on its own. AddChangeTrackingToFile opens a database file with
 * fixed connection parameters, runs the same steps and closes the file again.
 */
#include "DbChanges.h"

#include "meta/Accounts.h"

#include "core/IBX.h"
#include "core/SysUtils.h"
#include "meta/Ddl.h"

#include <QFileInfo>

#include <memory>

namespace {

// Binds AName to the single :NAME parameter and answers the first column of the first row, a count
// in every caller here.
int Count(TIBDatabase* ADb, TIBTransaction* ATr, const QString& ASql, const QString& AName)
{
    TIBSQL q(ADb, ATr);
    q.SQL = QStringList{ASql};
    q.ParamByName(QStringLiteral("NAME")).SetAsString(AName);
    TIBSQLCloser closer{q};
    q.ExecQuery();
    return q.Fields(0).AsInteger();
}

// Runs one batch in a transaction of its own and commits it. On failure it rolls back and rethrows
// with the statement text attached, so earlier batches stay committed and later ones do not run.
void Run(TIBDatabase* ADb, TIBTransaction* ATr, const QStringList& ALines)
{
    if (!ATr->InTransaction()) ATr->StartTransaction();
    try {
        TIBSQL q(ADb, ATr);
        q.SQL = ALines;
        q.ExecQuery();
        q.Close();
        ATr->Commit();
    } catch (const Exception& e) {
        if (ATr->InTransaction()) ATr->Rollback();
        throw Exception(QStringLiteral("Не выполнен оператор:\n%1\n%2").arg(ALines.join(u'\n'), e.Message()));
    }
}

}  // namespace

QStringList AddChangeTracking(TIBDatabase* ADatabase, TIBTransaction* ATransaction,
                              const std::function<void(const QString&)>& ALog)
{
    // Anything pending on the caller's transaction is committed first, so the lookups start in a
    // fresh transaction.
    if (ATransaction->InTransaction()) ATransaction->Commit();
    ATransaction->StartTransaction();
    const QString relation = QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = :NAME");
    // The relation name CHG is looked up once; the answer decides below whether ChangeLogSql runs,
    // and it chooses the wording of the log line.
    const bool log = Count(ADatabase, ATransaction, relation, QStringLiteral("CHG")) > 0;
    // Business tables with their key columns.
    QList<QPair<QString, QString>> tables;
    {
        TIBSQL q(ADatabase, ATransaction);
        q.SQL = QStringList{QStringLiteral("select O.OBJ_TABLE, F.FLD_FIELD from OBJ O"),
                            QStringLiteral("join FLD F on F.OBJ_ID = O.OBJ_ID"),
                            QStringLiteral("join FLDTYPE T on T.FLDTYPE_ID = F.FLDTYPE_ID and T.FLDTYPE_NAME = 'pk'"),
                            QStringLiteral("where coalesce(O.OBJ_META, 0) = 0"),
                            QStringLiteral("order by O.OBJ_ID")};
        TIBSQLCloser closer{q};
        q.ExecQuery();
        while (!q.Eof()) {
            tables.append({q.Fields(0).AsString(), q.Fields(1).AsString()});
            q.Next();
        }
    }
    // A table is listed only when its trigger is missing and its relation exists, so objects
    // described without a table are skipped.
    QStringList missing;
    for (const auto& [table, pk] : tables)
        if (Count(ADatabase, ATransaction,
                  QStringLiteral("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME = :NAME"),
                  ChangeTriggerName(table)) == 0 &&
            Count(ADatabase, ATransaction, relation, table) > 0)
            missing.append(table);
    // The lookups are committed before any DDL, because Run starts and commits its own
    // transactions on the same transaction object.
    ATransaction->Commit();

    if (!log) {
        for (const QStringList& s : ChangeLogSql()) Run(ADatabase, ATransaction, s);
        // On a team database the users' change triggers write the new log.
        ATransaction->StartTransaction();
        TIBSQL q(ADatabase, ATransaction);
        GrantChangeLogRights(q);
        ATransaction->Commit();
    }
    // Iterates over tables rather than over missing, so triggers are created in OBJ_ID order and
    // each gets its own table's key column.
    for (const auto& [table, pk] : tables)
        if (missing.contains(table)) Run(ADatabase, ATransaction, ChangeTriggerSql(table, pk));
    if (ALog)
        ALog(QStringLiteral("Журнал изменений: %1; триггеров изменений создано: %2")
                 .arg(log ? QStringLiteral("уже был") : QStringLiteral("создан"))
                 .arg(missing.size()));
    // Answers only the tables that were given a trigger; an empty list means every table already
    // had one.
    return missing;
}

QStringList AddChangeTrackingToFile(const QString& APath, const std::function<void(const QString&)>& ALog)
{
    auto db = std::make_unique<TIBDatabase>();
    db->DatabaseName = QFileInfo(APath).absoluteFilePath();
    if (!QFileInfo::exists(db->DatabaseName))
        throw Exception(QStringLiteral("Файл базы данных не найден: %1").arg(db->DatabaseName));
    db->Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=plumvexor"),
                             QStringLiteral("lc_ctype=UTF8")};
    db->Open();
    auto tr = std::make_unique<TIBTransaction>(db.get());
    tr->Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    const QStringList added = AddChangeTracking(db.get(), tr.get(), ALog);
    // The transaction object is destroyed before the database is closed.
    tr.reset();
    db->Close();
    return added;
}
