/*
 * Manages one Firebird transaction: StartTransaction builds a parameter block from Params and
 * opens the transaction on DefaultDatabase, Commit and Rollback end it, and the retaining variants
 * keep it open. The handle is the one record of whether it is active; it is zeroed when the
 * transaction ends, and Impl::Ended then tells every registered statement that its cursor is gone.
 * The destructor ends an open transaction by DefaultAction, falls back to a rollback and detaches
 * every statement still registered.
 */
#include "IBTransaction.h"

#include "IBInternal.h"

using namespace IBXDetail;

namespace {

// Turns entries such as "read_committed" or "isc_tpb_wait" into a version-3 block with one code
// byte each, in list order. Blank entries are skipped; an unknown name, or a value on a flag,
// raises.
QByteArray BuildTpb(const QStringList& AParams)
{
    static const struct {
        const char* Name;
        char Code;
    } kItems[] = {
        {"concurrency", isc_tpb_concurrency},
        {"consistency", isc_tpb_consistency},
        {"read_committed", isc_tpb_read_committed},
        {"rec_version", isc_tpb_rec_version},
        {"no_rec_version", isc_tpb_no_rec_version},
        {"wait", isc_tpb_wait},
        {"nowait", isc_tpb_nowait},
        {"read", isc_tpb_read},
        {"write", isc_tpb_write},
        {"ignore_limbo", isc_tpb_ignore_limbo},
        {"autocommit", isc_tpb_autocommit},
        {"no_auto_undo", isc_tpb_no_auto_undo},
    };
    QByteArray Tpb;
    Tpb.append(static_cast<char>(isc_tpb_version3));
    for (const QString& Entry : AParams) {
        if (Entry.trimmed().isEmpty())
            continue;
        QString Name, Value;
        bool HasValue = false;
        SplitParam(Entry, QStringLiteral("isc_tpb_"), Name, Value, HasValue);
        // lock_timeout is the only entry taking a value: its code, a length byte of 4, then the
        // seconds low byte first, so 300 gives 44, 1, 0, 0.
        if (Name == QLatin1String("lock_timeout") && HasValue) {
            bool Ok = false;
            const int Seconds = Value.trimmed().toInt(&Ok);
            if (!Ok || Seconds < 0)
                RaiseError(QStringLiteral("Invalid transaction parameter \"%1\"").arg(Entry));
            Tpb.append(static_cast<char>(isc_tpb_lock_timeout));
            Tpb.append(static_cast<char>(4));
            for (int I = 0; I < 4; ++I)
                Tpb.append(static_cast<char>((Seconds >> (8 * I)) & 0xFF));
            continue;
        }
        char Code = 0;
        for (const auto& Item : kItems)
            if (Name == QLatin1String(Item.Name))
                Code = Item.Code;
        if (!Code || HasValue)
            RaiseError(QStringLiteral("Unknown transaction parameter \"%1\"").arg(Entry));
        Tpb.append(Code);
    }
    return Tpb;
}

}  // namespace

// Cursors are only forgotten, not closed through the server, because the transaction's end has
// already closed them there.
void TIBTransaction::Impl::Ended()
{
    for (TIBSQL* S : Statements)
        S->d->CursorEnded();
}

TIBTransaction::TIBTransaction(TIBDatabase* ADefaultDatabase)
    : DefaultDatabase(ADefaultDatabase), d(std::make_unique<Impl>())
{
    d->Bind(this, ADefaultDatabase);
}

TIBTransaction::~TIBTransaction()
{
    if (d->Handle) {
        try {
            // A destructor must not throw, so errors of the default action are dropped.
            EndByDefaultAction();
        } catch (...) {
        }
        // If the default action failed, a rollback is tried with its status ignored and the handle
        // is cleared regardless.
        if (d->Handle) {
            ISC_STATUS_ARRAY St;
            isc_rollback_transaction(St, &d->Handle);
            d->Handle = 0;
            d->Ended();
        }
    }
    // Statements can outlive their transaction: each loses its cursor and both links to this
    // object, so it later raises "no transaction" instead of using a freed pointer.
    for (TIBSQL* S : d->Statements) {
        S->d->CursorEnded();
        S->d->BoundTr = nullptr;
        if (S->Transaction == this)
            S->Transaction = nullptr;
    }
    d->Bind(this, nullptr);
}

void TIBTransaction::StartTransaction()
{
    if (d->Handle)
        RaiseError(QStringLiteral("Transaction is already active"));
    if (!DefaultDatabase)
        RaiseError(QStringLiteral("Transaction has no database"));
    if (!DefaultDatabase->Connected())
        RaiseError(QStringLiteral("Database is not connected"));
    // The block is built before anything changes, so a bad parameter raises before the
    // registration moves.
    const QByteArray Tpb = BuildTpb(Params);
    d->Bind(this, DefaultDatabase);
    ISC_STATUS_ARRAY St;
    isc_start_transaction(St, &d->Handle, static_cast<short>(1), &DefaultDatabase->d->Handle,
                          static_cast<unsigned short>(Tpb.size()), Tpb.constData());
    if (Failed(St)) {
        // The handle is zeroed on failure so InTransaction stays false.
        d->Handle = 0;
        RaiseStatus(St);
    }
}

static void RequireActive(isc_tr_handle AHandle)
{
    if (!AHandle)
        RaiseError(QStringLiteral("Transaction is not active"));
}

void TIBTransaction::Commit()
{
    RequireActive(d->Handle);
    ISC_STATUS_ARRAY St;
    isc_commit_transaction(St, &d->Handle);
    Check(St);
    // The handle is cleared only after Check succeeds, so a failed commit leaves the transaction
    // active and open to a rollback.
    d->Handle = 0;
    d->Ended();
}

void TIBTransaction::Rollback()
{
    RequireActive(d->Handle);
    ISC_STATUS_ARRAY St;
    isc_rollback_transaction(St, &d->Handle);
    Check(St);
    d->Handle = 0;
    d->Ended();
}

void TIBTransaction::CommitRetaining()
{
    RequireActive(d->Handle);
    ISC_STATUS_ARRAY St;
    // The retaining calls keep the same handle, so Ended is not called and open cursors stay
    // marked open.
    isc_commit_retaining(St, &d->Handle);
    Check(St);
}

void TIBTransaction::RollbackRetaining()
{
    RequireActive(d->Handle);
    ISC_STATUS_ARRAY St;
    isc_rollback_retaining(St, &d->Handle);
    Check(St);
}

bool TIBTransaction::InTransaction() const { return d->Handle != 0; }

// Does nothing when inactive; commits for taCommit and rolls back for any other action.
void TIBTransaction::EndByDefaultAction()
{
    if (!d->Handle)
        return;
    if (DefaultAction == TTransactionAction::taCommit)
        Commit();
    else
        Rollback();
}

// The handle's address is returned because client calls take a transaction handle by pointer.
void* TIBTransaction::Handle() { return &d->Handle; }
