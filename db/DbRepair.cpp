/*
 * Walks every stored summing field of the catalogue and brings it back in line with what the
 * catalogue generates. For each field, its three after-insert, after-delete and after-update
 * triggers on the child table are compared with AgrTriggerBody of the AgrTriggersSql statements
 * and replaced where they differ. Then the totals AgrDiffSql reports as differing from their row
 * sums are recounted, and a field carrying the not-counted mark is unmarked. The marks are read
 * once into a set of "TABLE.COLUMN" names before the loop. Everything runs in the caller's
 * transaction, and nothing here commits.
 */
#include "DbRepair.h"

#include "core/IBX.h"
#include "core/SysUtils.h"
#include "meta/AgrSum.h"

#include <QSet>

namespace {

// At most this many differing totals are quoted in a field's change line; the rest show only in
// the count and a trailing ellipsis.
constexpr int kShownChanges = 3;

// One summing field: Name is the key for messages and for the lookup in the not-counted marks, and
// Names carries the table and column names that the Agr statement builders take.
struct TStoredSum {
    QString Name;  // "TABLE.COLUMN"
    TAgrFldNames Names;
};

// Runs ASql as one statement in ATr and closes the query; no rows are read.
void Exec(TIBDatabase* ADb, TIBTransaction* ATr, const QStringList& ASql)
{
    TIBSQL q(ADb, ATr);
    q.SQL = ASql;
    q.ExecQuery();
    q.Close();
}

// Field AName of the current row as trimmed text, so trailing padding of fixed-length char values
// does not spoil comparisons.
QString Text(const TIBSQL& AQ, const char* AName)
{
    return AQ.FieldByName(QLatin1String(AName)).AsString().trimmed();
}

// Text for a change line: a null or empty value is shown as the word for empty instead of a blank.
QString Shown(const Variant& AValue)
{
    return AValue.IsEmptyOrNull() ? QStringLiteral("пусто") : AValue.AsText();
}

// Every summing field of the catalogue with the names its statements use.
QList<TStoredSum> StoredSums(TIBDatabase* ADb, TIBTransaction* ATr)
{
    // Each row joins a stored (non-virtual) summing field F of parent object O to its dependency
    // D, the child's link column L and child table CO, the summed child column A, and the parent's
    // key column K, whose field type is named 'pk'.
    QList<TStoredSum> sums;
    TIBSQL q(ADb, ATr);
    q.SQL = QStringList{
        QStringLiteral("select O.OBJ_TABLE PT, F.FLD_FIELD FIELD, K.FLD_FIELD PK, CO.OBJ_TABLE CT, L.FLD_FIELD FK, "
                       "A.FLD_FIELD SUMMED"),
        QStringLiteral("from FLD F"),
        QStringLiteral("join OBJ O on O.OBJ_ID = F.OBJ_ID"),
        QStringLiteral("join DEP D on D.DEP_ID = F.DEP_ID_AGR"),
        QStringLiteral("join FLD L on L.FLD_ID = D.FLD_ID_CHI"),
        QStringLiteral("join OBJ CO on CO.OBJ_ID = L.OBJ_ID"),
        QStringLiteral("join FLD A on A.FLD_ID = F.FLD_ID_AGR"),
        QStringLiteral("join FLD K on K.OBJ_ID = O.OBJ_ID"),
        QStringLiteral("join FLDTYPE T on T.FLDTYPE_ID = K.FLDTYPE_ID and T.FLDTYPE_NAME = 'pk'"),
        QStringLiteral("where coalesce(F.FLD_VIRT, 0) = 0"),
        QStringLiteral("order by F.FLD_ID"),
    };
    q.ExecQuery();
    for (; !q.Eof(); q.Next()) {
        TStoredSum s;
        // Aggregate initialisation: the values must follow the member order of TAgrFldNames.
        s.Names = {Text(q, "FIELD"), Text(q, "CT"), Text(q, "PT"), Text(q, "PK"), Text(q, "FK"), Text(q, "SUMMED")};
        // For example, parent WIDE0001 and field WIDE0001_TOTAL give "WIDE0001.WIDE0001_TOTAL",
        // the same form the marked-columns query is turned into.
        s.Name = s.Names.ParentTable + u'.' + s.Names.Field;
        sums << s;
    }
    q.Close();
    return sums;
}

// Whether the trigger ATrigger is exactly the one the catalogue generates.
bool TriggerCurrent(TIBDatabase* ADb, TIBTransaction* ATr, const QString& ATrigger, const QString& ATable, int AType,
                    const QStringList& AStatement)
{
    // A trigger counts as current only when it exists, sits on ATable, has type AType and sequence
    // 0, is active, and its trimmed stored source equals AgrTriggerBody of AStatement; any
    // mismatch, a missing row included, answers false.
    TIBSQL q(ADb, ATr);
    q.SQL = QStringList{QStringLiteral("select trim(RDB$RELATION_NAME) T, RDB$TRIGGER_TYPE TP, RDB$TRIGGER_SEQUENCE SQ, "
                                       "coalesce(RDB$TRIGGER_INACTIVE, 0) INA, RDB$TRIGGER_SOURCE SRC "
                                       "from RDB$TRIGGERS where RDB$TRIGGER_NAME = :NAME")};
    q.ParamByName(QStringLiteral("NAME")).SetAsString(ATrigger);
    q.ExecQuery();
    const bool current = !q.Eof() && Text(q, "T") == ATable && q.FieldByName(QStringLiteral("TP")).AsInteger() == AType &&
                         q.FieldByName(QStringLiteral("SQ")).AsInteger() == 0 &&
                         q.FieldByName(QStringLiteral("INA")).AsInteger() == 0 &&
                         q.FieldByName(QStringLiteral("SRC")).AsString().trimmed() == AgrTriggerBody(AStatement);
    q.Close();
    return current;
}

}  // namespace

QStringList RepairSums(TIBDatabase* ADatabase, TIBTransaction* ATransaction)
{
    QStringList changes;
    QSet<QString> marked;
    {
        // The marks are read once up front, so each field costs a set lookup rather than a query.
        TIBSQL q(ADatabase, ATransaction);
        q.SQL = AgrMarkedColumnsSql();
        q.ExecQuery();
        for (; !q.Eof(); q.Next())
            if (q.FieldByName(QStringLiteral("MARK")).AsString() == AgrNotCountedMark())
                marked << Text(q, "TBL") + u'.' + Text(q, "FLD");
        q.Close();
    }
    // Fields come in catalogue order (by FLD_ID), and each is handled in three steps: triggers,
    // recount, unmark.
    for (const TStoredSum& sum : StoredSums(ADatabase, ATransaction)) {
        // The triggers first, so that the totals are counted under the ones that keep them.
        const QList<QStringList> wanted = AgrTriggersSql(sum.Names);
        // Both lists are indexed in the order of suffix and types: wanted[k] is what trigger k's
        // source is compared against, and replacing[k] is run to recreate it.
        const QList<QStringList> replacing = AgrTriggersReplaceSql(sum.Names);
        const char* suffix[] = {"_AI", "_AD", "_AU"};
        const int types[] = {2, 6, 4};  // after insert, after delete, after update
        QStringList remade;
        for (int k = 0; k < 3; ++k) {
            // Trigger names are the summing column's name plus the suffix, e.g. WIDE0001_TOTAL_AI;
            // the trigger is expected on the child table.
            const QString trigger = sum.Names.Field + QLatin1String(suffix[k]);
            if (TriggerCurrent(ADatabase, ATransaction, trigger, sum.Names.ChildTable, types[k], wanted[k]))
                continue;
            Exec(ADatabase, ATransaction, replacing[k]);
            remade << trigger;
        }
        // Only fields whose triggers were recreated get a trigger line.
        if (!remade.isEmpty())
            changes << QStringLiteral("Суммирующее поле %1: триггеры созданы заново по каталогу: %2")
                           .arg(sum.Name, remade.join(QStringLiteral(", ")));

        // first keeps the text of the first kShownChanges differences, while count counts every
        // differing row.
        QStringList first;
        int count = 0;
        {
            TIBSQL q(ADatabase, ATransaction);
            q.SQL = AgrDiffSql(sum.Names);
            q.ExecQuery();
            // count grows in the loop step, so it reaches the full number of rows even though only
            // the first three are formatted.
            for (; !q.Eof(); q.Next(), ++count)
                if (count < kShownChanges)
                    first << QStringLiteral("%1 = %2: было %3, стало %4")
                                 .arg(sum.Names.ParentPK, q.FieldByName(QStringLiteral("ID")).AsString(),
                                      Shown(q.FieldByName(QStringLiteral("STORED")).AsVariant()),
                                      Shown(q.FieldByName(QStringLiteral("ROWSUM")).AsVariant()));
            q.Close();
        }
        // The recount runs only when some total differs; for example, five differences give three
        // quoted ones followed by "; …", while three or fewer get no ellipsis.
        if (count > 0) {
            Exec(ADatabase, ATransaction, AgrRecountSql(sum.Names));
            changes << QStringLiteral("Суммирующее поле %1: пересчитано итогов: %2 (%3%4)")
                           .arg(sum.Name)
                           .arg(count)
                           .arg(first.join(QStringLiteral("; ")), count > first.size() ? QStringLiteral("; …") : QString());
        }
        // Unmarking comes last, after the triggers and the totals have been put right.
        if (marked.contains(sum.Name)) {
            Exec(ADatabase, ATransaction, AgrUnmarkSql(sum.Names));
            changes << QStringLiteral("Суммирующее поле %1: итоги отмечены как подсчитанные").arg(sum.Name);
        }
    }
    return changes;
}
