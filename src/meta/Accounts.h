// Accounts of a team database: the two roles and their rights, and the
// users' own Firebird accounts (Firebird authenticates them; the server
// enforces what each role may do).
//
// Users hold VELMORA_USER: they read every table and write the business
// tables (those of objects that are not part of the catalogue, and not USR)
// and draw keys from their sequences. Administrators hold VELMORA_ADMIN as
// well (every table and sequence, the schema changes of the configurator),
// and RDB$ADMIN in the database with the administrator flag in the server's
// security database: Firebird 3 manages accounts only under that role, and
// only under it may an administrator with a quoted login grant rights on a
// table they created, so an administrator's session works with it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TIBDatabase;
class TIBTransaction;
class TIBSQL;

extern const QString UserRole;   // "VELMORA_USER"
extern const QString AdminRole;  // "VELMORA_ADMIN"

// An identifier in double quotes, exactly as written (inner quotes doubled).
QString QuoteIdent(const QString& AName);
// A string literal (inner single quotes doubled).
QString QuoteLiteral(const QString& AText);

// Raise Exception with a message for the user when a login or a password
// cannot be an account's: empty, with a control character, a login that
// starts or ends with a space or is longer than Firebird keeps (31 bytes).
void CheckLogin(const QString& ALogin);
void CheckPassword(const QString& APassword);

// The connection parameters that attach as the account ALogin (its name
// quoted, so that case, spaces and quotes count) with ARole.
QStringList AccountParams(const QString& ALogin, const QString& APassword, const QString& ARole);

// The grants of a table and its sequence to both roles: a catalogue table
// is read by users and written by administrators, any other by both.
QList<QStringList> TableGrantsSql(const QString& ATable, const QString& ASequence, bool ACatalogue);

// Whether the database has the two roles (was set up for accounts).
bool AccountRolesExist(TIBSQL& ASql);

// Gives a newly created table and its sequence their grants when the
// database has the roles (a database without accounts gets none). Runs in
// ASql's transaction, so the grants commit or roll back with the table.
void GrantTableRights(TIBSQL& ASql, const QString& ATable, const QString& ASequence, bool ACatalogue);
// The change log (CHG) is written by the change triggers of every business
// table in the transaction of whoever changes a row, and cleared of old
// entries at login: both roles may add, read and remove its entries and take
// its keys.
QList<QStringList> ChangeLogGrantsSql();
// The same on a database whose roles exist already (nothing otherwise).
void GrantChangeLogRights(TIBSQL& ASql);

// Makes the roles (when missing) and grants every table and sequence of an
// existing database, and the schema rights of the administrators, through
// the owner's connection; commits. Running it again changes nothing.
void SetUpAccountRoles(TIBDatabase* ADb, TIBTransaction* ATr);
// The same through a connection of its own to ADatabaseName as the owner.
void SetUpAccountRoles(const QString& ADatabaseName, const QString& AOwner, const QString& APassword);

// One user as the accounts list shows it.
struct TAccountUser {
    int Id = 0;
    QString Login;
    QString Name;
    bool Admin = false;    // holds the administrator role
    bool Account = false;  // has a login role at all (an account made here)
};

// Account management through its own connection to the database, as a
// user who may manage accounts (an administrator with RDB$ADMIN, or the
// owner). Every operation is one transaction: the USR row, the account and
// its roles change together or not at all.
class TAccountAdmin {
public:
    // Attaches to ADatabaseName as ALogin. AOwner: ALogin is the owner
    // (SYSDBA), given as typed; otherwise an account attached with RDB$ADMIN.
    TAccountAdmin(const QString& ADatabaseName, const QString& ALogin, const QString& APassword, bool AOwner);
    ~TAccountAdmin();

    QList<TAccountUser> Users();
    // The USR row (made when missing; its name set when ANAme is not empty)
    // and the account with its first password.
    void AddUser(const QString& ALogin, const QString& AName, const QString& APassword, bool AAdmin);
    void SetPassword(const QString& ALogin, const QString& APassword);
    void SetAdmin(const QString& ALogin, bool AAdmin);
    // The account and the USR row go; a row that data refers to stays (the
    // data keeps its user), and AKeptRow says so.
    void RemoveUser(const QString& ALogin, bool* AKeptRow = nullptr);

private:
    void Run(const QStringList& AStatements);
    void ExecInTransaction(const std::function<void(TIBSQL&)>& AWork);
    bool AccountExists(TIBSQL& ASql, const QString& ALogin);
    std::unique_ptr<TIBDatabase> FDb;
    std::unique_ptr<TIBTransaction> FTr;
};

// ---------------------------------------------------------------- session

// The session attached as an account of its user (client.ini says
// "Accounts=1"); false for the login by name alone.
extern bool AccountSession;
// The session's user may use the configurator and the developer switches:
// an administrator, or anybody when the login is by name alone.
extern bool UserAdmin;

// Whether client.ini (read anew) says that accounts are in force.
bool ClientIniAccounts();

// Connects like ConnectDatabase (database named by client.ini, its
// user name and password ignored) as the account ALogin with APassword and
// the role its user holds (RDB$ADMIN for an administrator, VELMORA_ADMIN
// where the database does not grant that, else the user role). A refused login raises "Неверный логин или пароль" and
// nothing more telling; nothing stays connected after a failure.
void ConnectAccount(const QString& ALogin, const QString& APassword);
// Forgets the account of the session (at every connect and disconnect).
void ForgetAccount();

// The session's user manages accounts (an administrator): a connection of
// its own with RDB$ADMIN.
std::unique_ptr<TAccountAdmin> SessionAccountAdmin();

// The session's user changes their own password, which must be given
// right first; the new one holds from the next login.
void ChangeOwnPassword(const QString& AOldPassword, const QString& ANewPassword);
