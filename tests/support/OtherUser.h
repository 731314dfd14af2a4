// Another user of the test database: a connection of its own with its own
// transaction, for tests where someone else holds or changes rows.
#pragma once

#include "app/func.h"
#include "core/IBX.h"

#include <memory>

struct TOtherUser {
    std::unique_ptr<TIBDatabase> Db = NewIBDatabase();
    std::unique_ptr<TIBTransaction> Tr;
    TOtherUser()
    {
        Db->DatabaseName = IBDatabase->DatabaseName;
        Db->Params = IBDatabase->Params;
        Db->Open();
        Tr = NewIBTransaction(Db.get());
        Tr->StartTransaction();
    }
    void Exec(const QString& ASql)
    {
        TIBSQL q(Db.get(), Tr.get());
        q.SQL = QStringList{ASql};
        q.ExecQuery();
        q.Close();
    }
};
