// A transaction of one connection, with retaining commit and rollback.
#pragma once

#include "IBError.h"

#include <QStringList>
#include <memory>

class TIBDatabase;
class TIBSQL;
class TIBField;

enum class TTransactionAction { taRollback, taCommit };

class TIBTransaction {
public:
    explicit TIBTransaction(TIBDatabase* ADefaultDatabase = nullptr);
    ~TIBTransaction();  // ends an active transaction by its default action
    TIBTransaction(const TIBTransaction&) = delete;
    TIBTransaction& operator=(const TIBTransaction&) = delete;

    TIBDatabase* DefaultDatabase = nullptr;
    // "read_committed", "rec_version", "no_rec_version", "nowait", "wait",
    // "concurrency", "consistency", "read", "write"; an unknown entry raises.
    QStringList Params;
    TTransactionAction DefaultAction = TTransactionAction::taRollback;

    void StartTransaction();
    void Commit();
    void Rollback();
    void CommitRetaining();    // the transaction stays active, open cursors stay usable
    void RollbackRetaining();  // the transaction stays active
    bool InTransaction() const;
    // Ends the transaction by DefaultAction (used when the connection closes).
    void EndByDefaultAction();

    void* Handle();  // isc_tr_handle*

private:
    friend class TIBDatabase;
    friend class TIBSQL;
    friend class TIBField;
    struct Impl;
    std::unique_ptr<Impl> d;
};
