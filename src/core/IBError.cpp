/*
 * Turns a Firebird status vector into an EIBError holding every message, the SQL code, all error
 * codes and the string arguments. It also sorts codes into a lost connection or a lock conflict.
 * Check reaches RaiseStatus whenever a client call's status reports a failure.
 */
#include "IBError.h"

#include "IBInternal.h"

#include <algorithm>

using namespace IBXDetail;

// The connection to the server is gone (the server stopped, the network
// failed): nothing more can be done through it.
bool LostConnection(long AGdsCode)
{
    switch (AGdsCode) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_att_shutdown:
    case isc_shutdown:
        return true;
    default:
        return false;
    }
}

QString LostConnectionText()
{
    // Put first in the message of a failure whose first code means a lost connection.
    return QStringLiteral("Связь с сервером базы данных потеряна. Несохранённые изменения не записаны. "
                          "Когда сервер снова будет доступен, выполните «Авторизация».");
}

bool EIBError::LockConflict() const
{
    // Only the first error code of the vector is compared here, unlike HasCode.
    return IBErrorCode == isc_lock_conflict || IBErrorCode == isc_deadlock || IBErrorCode == isc_update_conflict ||
           IBErrorCode == isc_concurrent_transaction;
}

namespace IBXDetail {

[[noreturn]] void RaiseStatus(const ISC_STATUS* AStatus)
{
    const long SqlCode = isc_sqlcode(AStatus);
    // Only a vector that starts with an error code gives one; any other start gives 0.
    const long GdsCode = (AStatus[0] == isc_arg_gds) ? static_cast<long>(AStatus[1]) : 0;
    QStringList Messages;
    char Buf[1024];
    const ISC_STATUS* P = AStatus;
    // Each call explains one cluster, gives one message and moves P past it, until nothing is
    // left.
    while (fb_interpret(Buf, sizeof Buf, &P) > 0)
        Messages << QString::fromUtf8(Buf);
    if (Messages.isEmpty())
        Messages << QStringLiteral("Firebird error %1").arg(GdsCode);
    std::vector<long> Codes;
    QStringList Args;
    // Each cluster is a tag followed by its value; a counted string has a length and a pointer, so
    // it takes three slots.
    for (const ISC_STATUS* A = AStatus; *A != isc_arg_end;) {
        switch (*A) {
        case isc_arg_gds:
            Codes.push_back(static_cast<long>(A[1]));
            A += 2;
            break;
        case isc_arg_string:
        case isc_arg_interpreted:
            Args << QString::fromUtf8(reinterpret_cast<const char*>(A[1]));
            A += 2;
            break;
        case isc_arg_cstring:
            Args << QString::fromUtf8(reinterpret_cast<const char*>(A[2]), static_cast<int>(A[1]));
            A += 3;
            break;
        default:  // numbers, warnings, SQL state, OS codes: one value each
            A += 2;
            break;
        }
    }
    // A connection that was never made (the server cannot be reached) is not lost.
    if (LostConnection(GdsCode) && std::find(Codes.begin(), Codes.end(), isc_net_connect_err) == Codes.end())
        Messages.prepend(LostConnectionText());
    throw EIBError(Messages.join(QLatin1Char('\n')), SqlCode, GdsCode, std::move(Codes), std::move(Args));
}

void Check(const ISC_STATUS* AStatus)
{
    if (Failed(AStatus))
        RaiseStatus(AStatus);
}

[[noreturn]] void RaiseError(const QString& AMessage) { throw EIBError(AMessage, 0, 0); }

}  // namespace IBXDetail

bool EIBError::HasCode(long ACode) const
{
    // Looks through every code of the vector, not just the first.
    return std::find(GdsCodes.begin(), GdsCodes.end(), ACode) != GdsCodes.end();
}
