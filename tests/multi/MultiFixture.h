// Support of the tests of several users on one database: the database in
// either engine mode, the private Firebird server of this test program, and
// a second user in its own process (velmora-peer).
#pragma once

#include "core/Variant.h"

#include <QProcess>
#include <memory>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

enum class TEngineMode { Embedded, Server };

// Test names for parameterised suites: "Embedded", "Server".
std::string EngineModeName(const ::testing::TestParamInfo<TEngineMode>& AInfo);

// Runs a program to its end (with the build's Firebird configuration);
// answers its standard output and error. AProgram without a folder is one
// of the build's programs (velmora-initdb) or else found on the PATH.
QString RunProgram(const QString& AProgram, const QStringList& AArgs, int* AExitCode = nullptr);

// "localhost/PORT:" of the server this test program started on first use
// (stopped by its process id when the program ends); empty when the server
// package is not installed.
QString ServerPrefix();
// Stop and start that server again (same folder and port); false on failure.
bool StopServer();
bool StartServer();

// A fresh demo database and a client.ini that reaches it in AMode.
struct TMultiDb {
    QString Path;        // the file
    QString Connection;  // what client.ini names: the file or localhost/PORT:file
    QString IniDir;      // the folder of client.ini
};
TMultiDb MultiDatabase(TEngineMode AMode);

// This process as a logged-in user ("tormel") of the database, and back.
void Login(const TMultiDb& ADb);
void Logout();

// First column of the first row in the session transaction (Null when no row).
Variant Value(const QString& ASql);

// The figures of a consistency check of the demo company's totals.
struct TTotals {
    int Deals = 0, Lines = 0, Payments = 0, Shares = 0;
    QStringList Errors;  // one line per total that differs from its rows
};
// Every summing field against the sum of its child rows, as committed.
TTotals CheckTotals();

// Firebird's full validation of the database (gfix -v -full); its output,
// empty when it found nothing.
QString Validate(const TMultiDb& ADb);

class TWinCard;
class QLineEdit;

// The user's card of deal ADeal as a grid's Edit opens it, with ANote typed
// into its "Примечание" editor (answered through ANoteEdit).
std::unique_ptr<TWinCard> DealCardWithNote(int ADeal, const QString& ANote, QLineEdit** ANoteEdit);
// The card's OK; the message of the error it raised, empty when it saved.
QString OkMessage(TWinCard& ACard);

// A second user: velmora-peer in its own process, logged in through the same
// client.ini. Ask sends one command line (fields joined by tabs) and answers
// the reply line ("ok..." or "error\t...").
class TPeer {
public:
    explicit TPeer(const TMultiDb& ADb, const QStringList& AExtraArgs = {});
    ~TPeer();
    TPeer(const TPeer&) = delete;
    TPeer& operator=(const TPeer&) = delete;

    QString Ask(const QStringList& AFields);
    // The next line of output; empty at the end of the output or after ATimeoutMs.
    QString ReadLine(int ATimeoutMs = 60000);
    bool Finished(int ATimeoutMs);
    QProcess Process;
};

// A test of this user and a second one (velmora-peer) on a fresh demo
// database, run in either engine mode (skipped on the server when the
// server package is missing).
class TPeerTest : public ::testing::TestWithParam<TEngineMode> {
protected:
    void SetUp() override;
    void TearDown() override;
    TMultiDb Db;
    std::unique_ptr<TPeer> Peer;
};
