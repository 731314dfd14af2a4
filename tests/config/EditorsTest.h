// Shared set-up of the tests of the column tree editor, the card designer
// and the detail-set composition list: the demo company with its catalogue
// loaded, a window to place the editors in, and catalogue look-ups by name.
#pragma once

#include "ErrorOf.h"
#include "GuiTest.h"
#include "TestSession.h"
#include "app/func.h"
#include "cards/Ctrl.h"
#include "meta/Obj.h"

#include <QList>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

class EditorsTest : public ::testing::Test {
protected:
    EditorsTest()
    {
        ResetCtrlTypeTable();
        LoadObjList();
        ::UserId = S.Value(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'tormel'")).ToInt();
        Host = std::make_unique<QWidget>();
        Host->resize(900, 700);
        Host->show();
    }
    ~EditorsTest() override
    {
        Host.reset();
        ProcessEvents();
        ResetCtrlTypeTable();
    }

    TTestSession S{TDbSetupOptions{.Demo = true}};
    std::unique_ptr<QWidget> Host;

    TObj* Obj(const QString& ATable) { return ObjList->GetObjByTable(ATable); }
    TFld* Fld(const QString& ATable, const QString& AField)
    {
        TObj* obj = Obj(ATable);
        for (int i = 0; obj && i < obj->FldList->Count(); ++i)
            if (obj->FldList->Items(i)->Field == AField) return obj->FldList->Items(i);
        return nullptr;
    }
    int Id(const QString& ASql) { return S.Value(ASql).ToInt(); }
    // The integer column of every row of a select, in order.
    QList<int> Ints(const QString& ASql)
    {
        QList<int> result;
        auto q = NewIBSQL();
        q->SQL = QStringList{ASql};
        q->ExecQuery();
        for (; !q->Eof(); q->Next()) result << q->Fields(0).AsInteger();
        q->Close();
        return result;
    }
    // Every row of a select, its columns joined by blanks (Null as "-").
    QStringList Rows(const QString& ASql)
    {
        QStringList result;
        auto q = NewIBSQL();
        q->SQL = QStringList{ASql};
        q->ExecQuery();
        for (; !q->Eof(); q->Next()) {
            QStringList cols;
            for (int i = 0; i < q->FieldCount(); ++i)
                cols << (q->Fields(i).IsNull() ? QStringLiteral("-") : q->Fields(i).AsString());
            result << cols.join(' ');
        }
        q->Close();
        return result;
    }
    // A trigger that refuses every insert into ATable with the message AText.
    void RefuseInserts(const QString& ATable, const QString& AText)
    {
        S.Exec(QStringLiteral("create exception E_REFUSED '%1'").arg(AText));
        S.Exec(QStringLiteral("create trigger %1_REFUSE for %1 before insert as begin exception E_REFUSED; end")
                   .arg(ATable));
        CommitRetaining();
    }
};
