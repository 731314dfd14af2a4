// What the database schema and the in-memory catalogue hold, as comparable
// text, and failures injected into chosen statements: for tests that a failed
// catalogue change leaves nothing behind.
#pragma once

#include "app/func.h"
#include "core/IBX.h"
#include "meta/Formula.h"
#include "meta/Obj.h"

#include <QString>
#include <QStringList>
#include <functional>

// Names of what the database holds, read from Firebird's own system tables
// (user tables, columns with their domain, null flag and default, sequences,
// triggers, constraints, indices) and the catalogue rows of OBJ, FLD and DEP.
inline QStringList DatabaseState()
{
    const char* queries[] = {
        "select 'table ' || trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0",
        "select 'column ' || trim(RDB$RELATION_NAME) || '.' || trim(RDB$FIELD_NAME) || ' ' || trim(RDB$FIELD_SOURCE) "
        "|| ' ' || coalesce(RDB$NULL_FLAG, 0) || ' ' || iif(RDB$DEFAULT_SOURCE is null, '', 'default') "
        "from RDB$RELATION_FIELDS where coalesce(RDB$SYSTEM_FLAG, 0) = 0",
        "select 'sequence ' || trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0",
        "select 'trigger ' || trim(RDB$TRIGGER_NAME) from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0",
        "select 'constraint ' || trim(RDB$CONSTRAINT_NAME) from RDB$RELATION_CONSTRAINTS "
        "where RDB$RELATION_NAME not starting with 'RDB$' and RDB$RELATION_NAME not starting with 'MON$' "
        "and RDB$RELATION_NAME not starting with 'SEC$'",
        "select 'index ' || trim(RDB$INDEX_NAME) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0",
        "select 'OBJ ' || OBJ_ID || ' ' || OBJ_TABLE from OBJ",
        "select 'FLD ' || FLD_ID || ' ' || OBJ_ID || ' ' || FLD_FIELD from FLD",
        "select 'DEP ' || DEP_ID || ' ' || FLD_ID_PAR || ' ' || FLD_ID_CHI from DEP",
        "select 'FRMLTREE ' || FRMLTREE_ID from FRMLTREE",
    };
    QStringList result;
    for (const char* sql : queries) {
        auto q = NewIBSQL();
        q->SQL = QStringList{QString::fromUtf8(sql)};
        TIBSQLCloser closer{*q};
        q->ExecQuery();
        while (!q->Eof()) {
            result << q->Fields(0).AsString();
            q->Next();
        }
    }
    result.sort();
    return result;
}

// The in-memory catalogue: every object with its fields (type, references,
// sums) and the links in its child and parent lists.
inline QStringList CatalogueState()
{
    QStringList result;
    for (TObj* o : *ObjList) {
        QString s = QStringLiteral("obj %1 %2:").arg(o->Id).arg(o->Table);
        for (TFld* f : *o->FldList)
            s += QStringLiteral(" fld %1 %2 %3 fk=%4 agr=%5/%6 frml=%7;")
                     .arg(f->Id)
                     .arg(f->Field)
                     .arg(int(f->FldType))
                     .arg(f->FKObj ? f->FKObj->Id : 0)
                     .arg(f->AgrObjLink ? f->AgrObjLink->Id : 0)
                     .arg(f->AgrFld ? f->AgrFld->Id : 0)
                     .arg(f->FormulaHave ? f->Formula->Text() : QString());
        for (TObjLink* l : *o->ChildList) s += QStringLiteral(" child %1->%2;").arg(l->Id).arg(l->ChildFld->Id);
        for (TObjLink* l : *o->ParentList) s += QStringLiteral(" parent %1<-%2;").arg(l->Id).arg(l->ParentObj->Id);
        result << s;
    }
    return result;
}

// Runs AAction before every statement whose text contains AText, while it lives.
class TOnStatement {
public:
    TOnStatement(const QString& AText, std::function<void()> AAction)
        : FText(AText), FAction(std::move(AAction)), FPrevious(TIBSQL::OnExecute)
    {
        TIBSQL::OnExecute = [this](const QString& ASql) {
            if (FPrevious) FPrevious(ASql);
            if (!FText.isEmpty() && ASql.contains(FText)) FAction();
        };
    }
    ~TOnStatement() { TIBSQL::OnExecute = FPrevious; }
    TOnStatement(const TOnStatement&) = delete;
    TOnStatement& operator=(const TOnStatement&) = delete;

private:
    QString FText;
    std::function<void()> FAction;
    std::function<void(const QString&)> FPrevious;
};

// Makes the Nth statement (from 1) whose text contains AText fail before it
// reaches the server, while it lives.
class TFailAt {
public:
    TFailAt(const QString& AText, int ANth = 1)
        : FWatch(AText, [this, AText, ANth] {
              if (++FSeen == ANth) {
                  Hit = true;
                  throw Exception(QStringLiteral("сбой на шаге: ") + AText);
              }
          })
    {
    }

    bool Hit = false;

private:
    int FSeen = 0;
    TOnStatement FWatch;
};
