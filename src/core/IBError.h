// Failures reported by the Firebird client library.
#pragma once

#include "SysUtils.h"

#include <QString>
#include <QStringList>
#include <vector>

// A failure reported by Firebird; the message is every message of the status
// vector, one per line. GdsCodes lists every error code of the vector in
// order (IBErrorCode is the first), Args its string arguments in order (the
// names of constraints, tables, files the messages speak of).
class EIBError : public Exception {
public:
    EIBError(const QString& AMessage, long ASQLCode, long AIBErrorCode, std::vector<long> AGdsCodes = {},
             QStringList AArgs = {})
        : Exception(AMessage),
          SQLCode(ASQLCode),
          IBErrorCode(AIBErrorCode),
          GdsCodes(std::move(AGdsCodes)),
          Args(std::move(AArgs))
    {
    }
    long SQLCode;
    long IBErrorCode;
    std::vector<long> GdsCodes;
    QStringList Args;
    bool HasCode(long ACode) const;
    // Another transaction holds the row (changed it and has not ended yet).
    bool LockConflict() const;
};

// The connection to the server is gone (the server stopped, the network
// failed): such a failure's message starts with LostConnectionText().
bool LostConnection(long AGdsCode);
QString LostConnectionText();
