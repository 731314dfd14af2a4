/*
 * Marks a new summing column with a column comment, finds such marked columns at login, and counts
 * their totals, removing the mark in the same commit. CountAgrFld recounts through the field's own
 * recalculation, then unmarks and commits retaining. Lock, update and deadlock conflicts roll back
 * and retry after a pause. CountNewAgrFld takes away a field that could not be counted, and
 * CountMarkedAgrFlds first gathers the marked catalogue fields and then counts each in turn.
 */
#include "AgrSum.h"

#include "app/func.h"
#include "core/IBX.h"
#include "core/SysUtils.h"

#include <QThread>
#include <vector>
#include <ibase.h>

int AgrCountAttempts = 20;
int AgrCountPauseMs = 250;

namespace {

QString S_(const char* AText)
{
    return QString::fromUtf8(AText);
}

QString F(const char* AFormat, const QList<Variant>& AArgs)
{
    return Format(QString::fromUtf8(AFormat), AArgs);
}

// The mark is plain ASCII so that it reads back the same through any
// connection character set.
const char* const kMark = "Velmora: totals not counted yet";

// The closer closes the statement even when execution raises.
void Exec(const QStringList& ASql)
{
    auto q = NewIBSQL();
    q->SQL = ASql;
    TIBSQLCloser closer{*q};
    q->ExecQuery();
}

// Rethrows the captured error only to look at its type; anything other than EIBError counts as no
// conflict, so the caller raises it again.
bool IsLockConflict(std::exception_ptr AError)
{
    try {
        std::rethrow_exception(AError);
    } catch (const EIBError& E) {
        return E.LockConflict() || E.HasCode(isc_lock_conflict) || E.HasCode(isc_update_conflict) ||
               E.HasCode(isc_deadlock);
    } catch (...) {
        return false;
    }
}

}  // namespace

QString AgrNotCountedMark()
{
    return QString::fromLatin1(kMark);
}

QStringList AgrMarkSql(const TAgrFldNames& A)
{
    // The mark contains no single quote, so it sits in the literal unescaped.
    return {F("comment on column %s.%s is '%s'", {A.ParentTable, A.Field, AgrNotCountedMark()})};
}

QStringList AgrUnmarkSql(const TAgrFldNames& A)
{
    return {F("comment on column %s.%s is null", {A.ParentTable, A.Field})};
}

QStringList AgrMarkedColumnsSql()
{
    return {QStringLiteral("select trim(RDB$RELATION_NAME) TBL, trim(RDB$FIELD_NAME) FLD, RDB$DESCRIPTION MARK"),
            QStringLiteral("from RDB$RELATION_FIELDS"),
            QStringLiteral("where RDB$DESCRIPTION is not null and coalesce(RDB$SYSTEM_FLAG, 0) = 0")};
}

QString AgrTriggerBody(const QStringList& AStatement)
{
    // Starts at the first line that is exactly "AS"; lines are joined with CRLF and trimmed for
    // comparison with the stored source.
    return AStatement.mid(AStatement.indexOf(QStringLiteral("AS"))).join(QStringLiteral("\r\n")).trimmed();
}

// Each parent's sum is taken through the index of the link's column: one
// probe per parent and one read of every child row. (A join with the child
// rows grouped is evaluated again for every parent.)
QStringList AgrDiffSql(const TAgrFldNames& A)
{
    // coalesce makes a parent without child rows compare with 0, and "is distinct from" counts a
    // null stored total as differing: stored null with no children gives ROWSUM 0, so that parent
    // is listed.
    return {
        S_("select D.ID, D.STORED, D.ROWSUM"),
        S_("from ("),
        F("  select T1.%s ID, T1.%s STORED, coalesce((", {A.ParentPK, A.Field}),
        F("    select sum(T2.%s)", {A.Summed}),
        F("    from %s T2", {A.ChildTable}),
        F("    where T2.%s = T1.%s), 0) ROWSUM", {A.ChildFK, A.ParentPK}),
        F("  from %s T1) D", {A.ParentTable}),
        S_("where D.STORED is distinct from D.ROWSUM"),
        S_("order by D.ID"),
    };
}

QStringList AgrRecountSql(const TAgrFldNames& A)
{
    QStringList diff = AgrDiffSql(A);
    // The last line is "order by D.ID", which a merge source does not need.
    diff.removeLast();  // no order needed
    QStringList sql{F("merge into %s T0", {A.ParentTable}), S_("using (")};
    for (const QString& line : diff) sql << QStringLiteral("  ") + line;
    // Only parents whose total differs are in the source, so only those rows are updated.
    sql << F(") S on T0.%s = S.ID", {A.ParentPK}) << F("when matched then update set T0.%s = S.ROWSUM", {A.Field});
    return sql;
}

bool CountAgrFld(TFld* AFld)
{
    const TAgrFldNames names = AgrFldNames(AFld);
    // With 20 attempts and 250 ms, the 20th conflict returns false before sleeping: 19 pauses,
    // about 4.75 s of waiting.
    for (int attempt = 1;; ++attempt) {
        try {
            AFld->ReCalcAgrFld();
            Exec(AgrUnmarkSql(names));
            CommitRetaining();
            return true;
        } catch (...) {
            // Taken before the rollback so that the decision rests on the original error, which
            // throw; then raises again.
            const std::exception_ptr error = std::current_exception();
            RollbackRetaining();
            if (!IsLockConflict(error)) throw;
            if (attempt >= AgrCountAttempts) return false;
        }
        QThread::msleep(static_cast<unsigned long>(AgrCountPauseMs));
    }
}

QString CountNewAgrFld(TFld* AFld)
{
    if (CountAgrFld(AFld)) return {};
    TObj* obj = AFld->Obj;
    // Captions are copied before the field is taken out of its list; AFld is not used after that.
    const QString capt = AFld->Capt;
    const QString childCapt = AFld->AgrFld && AFld->AgrFld->Obj ? AFld->AgrFld->Obj->Capt : QString();
    try {
        // If dropping fails, it is rolled back and the field stays marked and in the list, to be
        // counted at the next login.
        for (const QStringList& statement : DropFieldSql(AFld)) Exec(statement);
        CommitRetaining();
    } catch (...) {
        RollbackRetaining();
        throw Exception(Format(
            QStringLiteral("Суммирующее поле \"%s\" добавлено, но его итоги пока не подсчитаны: другие пользователи всё "
                           "это время сохраняли записи объекта \"%s\". Итоги будут подсчитаны при следующем входе в "
                           "программу; до тех пор не полагайтесь на значения этого поля."),
            {capt, childCapt}));
    }
    obj->FldList->Remove(AFld);
    return Format(QStringLiteral("Суммирующее поле \"%s\" не добавлено: пока подсчитывались его итоги, другие "
                                          "пользователи сохраняли записи объекта \"%s\". Изменение отменено; нажмите "
                                          "\"ОК\", чтобы добавить поле ещё раз."),
                  {capt, childCapt});
}

QStringList CountMarkedAgrFlds()
{
    QStringList left;
    // Without a loaded catalogue there is nothing to match the marks against.
    if (!ObjList) return left;
    std::vector<TFld*> marked;
    {
        auto q = NewIBSQL();
        q->SQL = AgrMarkedColumnsSql();
        TIBSQLCloser closer{*q};
        q->ExecQuery();
        while (!q->Eof()) {
            // Other column comments are ignored, as are columns whose field has no AgrObjLink.
            if (q->FieldByName(QStringLiteral("MARK")).AsString() == AgrNotCountedMark()) {
                TObj* obj = ObjList->GetObjByTable(q->FieldByName(QStringLiteral("TBL")).AsString());
                TFld* fld = obj ? obj->FldList->GetFldByFldName(q->FieldByName(QStringLiteral("FLD")).AsString())
                                : nullptr;
                if (fld && fld->AgrObjLink) marked.push_back(fld);
            }
            q->Next();
        }
    }
    for (TFld* fld : marked) {
        bool counted = false;
        try {
            counted = CountAgrFld(fld);
        } catch (const std::exception&) {
            // rolled back; the mark stays for the next chance
        }
        if (!counted) left << fld->Capt;
    }
    return left;
}
