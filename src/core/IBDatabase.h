// A connection to a Firebird database through the client library (fbclient).
#pragma once

#include "IBError.h"

#include <QString>
#include <QStringList>
#include <memory>

class TIBTransaction;
class TIBSQL;
class TIBField;

// Points the client library at the engine configuration in the folder
// "fbroot" beside the running program (see fbroot/firebird.conf) by setting
// FIREBIRD, unless FIREBIRD is set already or there is no such folder. The
// library reads FIREBIRD when it is first used, so this runs once, before the
// first connection or database creation of the process.
void UseProgramEngineRoot();

class TIBDatabase {
public:
    TIBDatabase();
    ~TIBDatabase();  // closes the connection (the active transaction rolls back)
    TIBDatabase(const TIBDatabase&) = delete;
    TIBDatabase& operator=(const TIBDatabase&) = delete;

    QString DatabaseName;  // path (embedded engine) or "host:path"; passed unchanged
    QStringList Params;    // "user_name=..", "password=..", "lc_ctype=..", "sql_role_name=.."
    bool LoginPrompt = false;

    void Open();
    void Close();  // ends every transaction of this connection by its default action
    bool Connected() const;

    // Creates a new database file and leaves it closed; raises EIBError when
    // the file exists or cannot be made.
    static void CreateDatabase(const QString& AName, const QString& AUser, const QString& APassword,
                               const QString& ACharset = QStringLiteral("UTF8"), int APageSize = 16384);

    void* Handle();  // isc_db_handle*

private:
    friend class TIBTransaction;
    friend class TIBSQL;
    friend class TIBField;
    struct Impl;
    std::unique_ptr<Impl> d;
};
