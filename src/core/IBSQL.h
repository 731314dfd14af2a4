// A statement with named (":NAME") and numbered (":0") parameters.
#pragma once

#include "IBDatabase.h"
#include "IBError.h"
#include "IBField.h"
#include "IBParam.h"
#include "IBTransaction.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

// A statement bound to a connection and a transaction. Its text is the list
// of lines SQL joined with CR LF; it is prepared again whenever that text
// changed since the last execution.
class TIBSQL {
public:
    TIBSQL(TIBDatabase* ADatabase, TIBTransaction* ATransaction);
    ~TIBSQL();
    TIBSQL(const TIBSQL&) = delete;
    TIBSQL& operator=(const TIBSQL&) = delete;

    TIBDatabase* Database = nullptr;
    TIBTransaction* Transaction = nullptr;
    QStringList SQL;
    // When false the text goes to the server unchanged (no ":NAME" parameters).
    // Statements that start with CREATE, ALTER or RECREATE are never scanned
    // for parameters: DDL takes none, and ":name" in a procedure or trigger
    // body is a local variable.
    bool ParamCheck = true;

    QString Text() const;  // SQL joined with "\r\n"
    void Prepare();        // parses the parameters and prepares; keeps set values by name
    // Parameter names in order of first occurrence (upper case), as parsed
    // from the current text (parsed again when the text changed; the server
    // is not asked, so parameters can be set before connecting).
    QStringList ParamNames();
    TIBParam& ParamByName(const QString& AName);  // case-insensitive; raises when absent
    int ParamCount();
    TIBParam& Params(int AIndex);  // by order of first occurrence

    void ExecQuery();  // executes; a select opens its cursor on the first row
    bool Eof() const;  // no current row
    void Next();       // fetches the next row
    void Close();      // closes the cursor; parameters keep their values
    bool Open() const;  // the cursor is open
    int RowsAffected() const;

    // Appends the current row to AOut as packed values (PackedRow.h), one per
    // column: exactly what Fields(i).AsVariant() reads, without building the
    // variants. The cheap way to keep many fetched rows. Raises like
    // AsVariant (no current row, a blob that cannot be read); AOut is then
    // left as it was.
    void PackRow(std::string& AOut) const;

    int FieldCount() const;
    // Values are converted when read; reading without a current row raises.
    const TIBField& Fields(int AIndex) const;
    const TIBField& FieldByName(const QString& AName) const;  // raises "Field \"%s\" not found"
    int FieldIndex(const QString& AName) const;  // -1 when absent

    // Called with the text of every statement executed through any TIBSQL
    // on the program's thread (a worker thread's statements, the totals of
    // lists, are not reported); tests use it to see which statements ran.
    static std::function<void(const QString&)> OnExecute;

private:
    friend class TIBField;
    friend class TIBDatabase;
    friend class TIBTransaction;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Closes a statement when the scope ends, also when an exception leaves it.
class TIBSQLCloser {
public:
    explicit TIBSQLCloser(TIBSQL& ASql) : FSql(ASql) {}
    ~TIBSQLCloser() { FSql.Close(); }
    TIBSQLCloser(const TIBSQLCloser&) = delete;
    TIBSQLCloser& operator=(const TIBSQLCloser&) = delete;

private:
    TIBSQL& FSql;
};
