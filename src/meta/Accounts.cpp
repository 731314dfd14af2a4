/*
 * Manages the application's Firebird accounts and the two roles, VELMORA_USER and VELMORA_ADMIN,
 * that carry its table rights. SetUpAccountRoles creates the roles and grants them rights on every
 * table, sequence and exception, while GrantTableRights and GrantChangeLogRights extend those
 * grants to objects added later. TAccountAdmin holds its own connection and runs each account
 * change in a transaction of its own. ConnectAccount logs a user in through the shared IBDatabase
 * and keeps the login and password in file-level state. SessionAccountAdmin and ChangeOwnPassword
 * rely on that state, so they work only after a successful ConnectAccount.
 */
#include "Accounts.h"

#include "app/Ini.h"
#include "app/func.h"
#include "core/IBX.h"
#include "core/SysUtils.h"

#include <QSet>

// The role names go into SQL unquoted, so they must stay plain upper-case identifiers.
const QString UserRole = QStringLiteral("VELMORA_USER");
const QString AdminRole = QStringLiteral("VELMORA_ADMIN");

namespace {

// Firebird's codes of a refused login and of a missing right.
constexpr long kLoginRefused = 335544472;  // isc_login
constexpr long kNoPrivilege = 335544352;   // isc_no_priv
// Foreign key violation; RemoveUser treats it as the sign that other records still refer to the
// user's row.
constexpr long kForeignKey = 335544466;    // isc_foreign_key

// Firebird keeps user names of up to 31 bytes.
constexpr int kLoginBytes = 31;
// A connection parameter holds up to 255 bytes.
constexpr int kPasswordBytes = 255;

// Every kind of login failure shows this same message, including text that could never be a valid
// login.
const QString kWrongLogin = QStringLiteral("Неверный логин или пароль");

// Firebird's own role of a database's administrators.
const QString kDbAdminRole = QStringLiteral("RDB$ADMIN");

// Counts codes below 0x20 and 0x7f (DEL) as control characters, so a tab or a newline in the text
// gives true.
bool HasControlChar(const QString& AText)
{
    for (QChar c : AText)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

// Replaces whatever statement ASql held before, so callers must finish reading any result of ASql
// before calling this.
void Exec(TIBSQL& ASql, const QStringList& ALines)
{
    ASql.SQL = ALines;
    TIBSQLCloser closer{ASql};
    ASql.ExecQuery();
}

// DDL and account statements go to the server as they are: the login and
// the password are quoted into them, never parsed for parameters.
void ExecText(TIBSQL& ASql, const QString& AText)
{
    // ParamCheck is restored on the success path and on the error path, so a TIBSQL that is shared
    // with other code keeps its earlier setting.
    const bool check = ASql.ParamCheck;
    ASql.ParamCheck = false;
    try {
        Exec(ASql, {AText});
    } catch (...) {
        ASql.ParamCheck = check;
        throw;
    }
    ASql.ParamCheck = check;
}

// The rights that a refused statement lacked, in words for the user.
[[noreturn]] void RaiseRefused(const EIBError& AError, const QString& AWhat)
{
    // Must be called from inside a catch handler: the bare throw rethrows the exception being
    // handled, so any error other than a missing right passes through unchanged.
    if (AError.HasCode(kNoPrivilege))
        throw Exception(Format(QStringLiteral("%s: нет прав (%s)"), {AWhat, AError.Message()}));
    throw;
}

}  // namespace

// Doubles each embedded double quote, so ab"c becomes "ab""c"; the name keeps its case and
// characters as an identifier.
QString QuoteIdent(const QString& AName)
{
    QString s = AName;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

// Doubles each embedded single quote, so O'Brien becomes 'O''Brien', a string literal that can be
// pasted into DDL.
QString QuoteLiteral(const QString& AText)
{
    QString s = AText;
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

// Checks in order: empty, then leading or trailing spaces, then control characters, then length.
// The length limit counts UTF-8 bytes, so 15 Cyrillic letters (30 bytes) pass and 16 (32 bytes)
// fail.
void CheckLogin(const QString& ALogin)
{
    if (ALogin.isEmpty()) throw Exception(QStringLiteral("Логин не указан"));
    if (ALogin.trimmed() != ALogin)
        throw Exception(QStringLiteral("Логин не может начинаться или заканчиваться пробелом"));
    if (HasControlChar(ALogin)) throw Exception(QStringLiteral("Логин не может содержать управляющие символы"));
    if (ALogin.toUtf8().size() > kLoginBytes)
        throw Exception(Format(QStringLiteral("Логин \"%s\" слишком длинный: не больше %d латинских букв "
                                              "или цифр (русская буква считается за две)"),
                               {ALogin, kLoginBytes}));
}

// Unlike a login, a password may begin or end with spaces; its limit is also counted in UTF-8
// bytes.
void CheckPassword(const QString& APassword)
{
    if (APassword.isEmpty()) throw Exception(QStringLiteral("Пароль не может быть пустым"));
    if (HasControlChar(APassword)) throw Exception(QStringLiteral("Пароль не может содержать управляющие символы"));
    if (APassword.toUtf8().size() > kPasswordBytes)
        throw Exception(Format(QStringLiteral("Пароль слишком длинный: не больше %d латинских букв или цифр "
                                              "(русская буква считается за две)"),
                               {kPasswordBytes}));
}

QStringList AccountParams(const QString& ALogin, const QString& APassword, const QString& ARole)
{
    // The login is quoted as an identifier and the password goes in unquoted; the role is added
    // only when it is not empty, and lc_ctype=UTF8 always comes last.
    QStringList params{QStringLiteral("user_name=") + QuoteIdent(ALogin), QStringLiteral("password=") + APassword};
    if (!ARole.isEmpty()) params << QStringLiteral("sql_role_name=") + ARole;
    params << QStringLiteral("lc_ctype=UTF8");
    return params;
}

QList<QStringList> TableGrantsSql(const QString& ATable, const QString& ASequence, bool ACatalogue)
{
    // Catalogue tables are read-only for users, while administrators get every right on every
    // table. For example, ("DEAL", "DEAL_ID", false) gives four statements: users'
    // select/insert/update/delete, admins' all, and sequence usage for both roles. With ACatalogue
    // true it gives three, and with an empty sequence it gives two.
    const QString user = ACatalogue ? QStringLiteral("select") : QStringLiteral("select, insert, update, delete");
    QList<QStringList> r{
        {Format(QStringLiteral("grant %s on %s to role %s"), {user, ATable, UserRole})},
        {Format(QStringLiteral("grant all on %s to role %s"), {ATable, AdminRole})},
    };
    if (!ASequence.isEmpty()) {
        if (!ACatalogue)
            r.append(QStringList{Format(QStringLiteral("grant usage on sequence %s to role %s"), {ASequence, UserRole})});
        r.append(QStringList{Format(QStringLiteral("grant usage on sequence %s to role %s"), {ASequence, AdminRole})});
    }
    return r;
}

bool AccountRolesExist(TIBSQL& ASql)
{
    // RDB$ROLES holds each role name once, so a count of 2 means both application roles exist.
    ASql.SQL = QStringList{QStringLiteral("select count(*) from RDB$ROLES where RDB$ROLE_NAME in (:R1, :R2)")};
    ASql.ParamByName(QStringLiteral("R1")).SetAsString(UserRole);
    ASql.ParamByName(QStringLiteral("R2")).SetAsString(AdminRole);
    TIBSQLCloser closer{ASql};
    ASql.ExecQuery();
    return ASql.Fields(0).AsInteger() == 2;
}

void GrantTableRights(TIBSQL& ASql, const QString& ATable, const QString& ASequence, bool ACatalogue)
{
    // A database that has never been set up for accounts is left without grants.
    if (!AccountRolesExist(ASql)) return;
    for (const QStringList& s : TableGrantsSql(ATable, ASequence, ACatalogue)) Exec(ASql, s);
}

QList<QStringList> ChangeLogGrantsSql()
{
    QList<QStringList> r;
    // Both roles get the same rights on the change log: they may read it, add to it and delete
    // from it, but not update it.
    for (const QString& role : {UserRole, AdminRole}) {
        r.append(QStringList{Format(QStringLiteral("grant select, insert, delete on CHG to role %s"), {role})});
        r.append(QStringList{Format(QStringLiteral("grant usage on sequence CHG_ID to role %s"), {role})});
    }
    return r;
}

void GrantChangeLogRights(TIBSQL& ASql)
{
    if (!AccountRolesExist(ASql)) return;
    for (const QStringList& s : ChangeLogGrantsSql()) Exec(ASql, s);
}

void SetUpAccountRoles(TIBDatabase* ADb, TIBTransaction* ATr)
{
    TIBSQL q(ADb, ATr);
    // Reuses a transaction the caller already has open; otherwise starts one.
    if (!ATr->InTransaction()) ATr->StartTransaction();
    try {
        QSet<QString> roles;
        // Role names are trimmed here so that they compare with UserRole and AdminRole without
        // trailing padding.
        q.SQL = QStringList{QStringLiteral("select trim(RDB$ROLE_NAME) from RDB$ROLES")};
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) roles.insert(q.Fields(0).AsString());
        q.Close();
        for (const QString& role : {UserRole, AdminRole})
            if (!roles.contains(role)) Exec(q, {QStringLiteral("create role ") + role});
        // The new roles are committed first, and the grants that name them run in a fresh
        // transaction.
        ATr->Commit();
        ATr->StartTransaction();

        // Every object's table and its key's sequence; the catalogue is
        // what the meta objects describe, and the users themselves.
        QList<QStringList> grants;
        // These remember what the metadata describes, so the passes over the system tables below
        // can tell the remaining objects apart.
        QSet<QString> tables, sequences;
        q.SQL = QStringList{QStringLiteral("select O.OBJ_TABLE, O.OBJ_META, F.FLD_FIELD"),
                            QStringLiteral("from OBJ O"),
                            QStringLiteral("join FLD F on F.OBJ_ID = O.OBJ_ID"),
                            QStringLiteral("join FLDTYPE T on T.FLDTYPE_ID = F.FLDTYPE_ID and T.FLDTYPE_NAME = 'pk'")};
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            const QString table = q.Fields(0).AsString();
            const QString seq = q.Fields(2).AsString();
            // A table counts as a catalogue when its object is marked as meta (OBJ_META not zero)
            // or when it is USR. Its primary key field's name is used as the sequence name.
            grants += TableGrantsSql(table, seq, q.Fields(1).AsInteger() != 0 || table == QLatin1String("USR"));
            tables.insert(table);
            sequences.insert(seq);
        }
        q.Close();
        // Tables and sequences no object describes are read by users and
        // kept by administrators.
        q.SQL = QStringList{QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS"),
                            QStringLiteral("where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null")};
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            const QString table = q.Fields(0).AsString();
            // CHG is matched first, so it always gets the change-log rights rather than the
            // catalogue rights.
            if (table == QLatin1String("CHG"))
                grants += ChangeLogGrantsSql();
            else if (!tables.contains(table))
                grants += TableGrantsSql(table, {}, true);
        }
        q.Close();
        q.SQL = QStringList{QStringLiteral("select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS"),
                            QStringLiteral("where coalesce(RDB$SYSTEM_FLAG, 0) = 0")};
        q.ExecQuery();
        // Sequences that no primary key uses are granted to administrators only.
        for (; !q.Eof(); q.Next())
            if (!sequences.contains(q.Fields(0).AsString()))
                grants.append(QStringList{Format(QStringLiteral("grant usage on sequence %s to role %s"),
                                      {q.Fields(0).AsString(), AdminRole})});
        q.Close();
        q.SQL = QStringList{QStringLiteral("select trim(RDB$EXCEPTION_NAME) from RDB$EXCEPTIONS"),
                            QStringLiteral("where coalesce(RDB$SYSTEM_FLAG, 0) = 0")};
        q.ExecQuery();
        for (; !q.Eof(); q.Next())
            for (const QString& role : {UserRole, AdminRole})
                grants.append(QStringList{Format(QStringLiteral("grant usage on exception %s to role %s"),
                                      {q.Fields(0).AsString(), role})});
        q.Close();
        // The configurator's schema changes.
        for (const char* right : {"create table", "alter any table", "drop any table", "create sequence",
                                  "alter any sequence", "drop any sequence"})
            grants.append(QStringList{Format(QStringLiteral("grant %s to role %s"), {QString::fromLatin1(right), AdminRole})});
        // The grants are collected first and run only now, because Exec replaces q's statement and
        // would end the read loops above.
        for (const QStringList& g : grants) Exec(q, g);
        ATr->Commit();
    } catch (...) {
        // Roles that were created and committed before a failure stay in place; only the grants
        // are undone.
        if (ATr->InTransaction()) ATr->Rollback();
        throw;
    }
}

void SetUpAccountRoles(const QString& ADatabaseName, const QString& AOwner, const QString& APassword)
{
    TIBDatabase db;
    db.DatabaseName = ADatabaseName;
    // The owner's login goes in unquoted and without a role, unlike AccountParams.
    db.Params = QStringList{QStringLiteral("user_name=") + AOwner, QStringLiteral("password=") + APassword,
                            QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    {
        // The transaction lives in an inner block so that it is destroyed before the database is
        // closed.
        TIBTransaction tr(&db);
        tr.Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                QStringLiteral("nowait")};
        SetUpAccountRoles(&db, &tr);
    }
    db.Close();
}

// ------------------------------------------------------------ TAccountAdmin

TAccountAdmin::TAccountAdmin(const QString& ADatabaseName, const QString& ALogin, const QString& APassword,
                             bool AOwner)
    : FDb(std::make_unique<TIBDatabase>())
{
    FDb->DatabaseName = ADatabaseName;
    // An owner attaches with plain credentials. Any other login must attach with RDB$ADMIN, which
    // the check below verifies.
    FDb->Params = AOwner ? QStringList{QStringLiteral("user_name=") + ALogin, QStringLiteral("password=") + APassword,
                                       QStringLiteral("lc_ctype=UTF8")}
                         : AccountParams(ALogin, APassword, QStringLiteral("RDB$ADMIN"));
    FDb->Open();
    FTr = std::make_unique<TIBTransaction>(FDb.get());
    FTr->Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    if (AOwner) return;
    // Without RDB$ADMIN the server would refuse every change; say so at once.
    bool dbAdmin = false;
    ExecInTransaction([&](TIBSQL& q) {
        // current_role is trimmed before it is compared with kDbAdminRole. If the role was not in
        // effect for this attachment, the comparison fails and the constructor throws.
        q.SQL = QStringList{QStringLiteral("select trim(current_role) from RDB$DATABASE")};
        TIBSQLCloser closer{q};
        q.ExecQuery();
        dbAdmin = q.Fields(0).AsString() == kDbAdminRole;
    });
    if (!dbAdmin)
        throw Exception(QStringLiteral("Нет прав на управление учётными записями: нужен администратор"));
}

TAccountAdmin::~TAccountAdmin()
{
    // The transaction is released before the connection closes. Errors are swallowed because a
    // destructor must not throw.
    try {
        FTr.reset();
        FDb->Close();
    } catch (...) {
        // the connection goes anyway
    }
}

// Each call runs in its own transaction and commits only if AWork returns normally. Any exception,
// including the messages AWork raises itself, rolls back the transaction. A missing-privilege
// error is reworded for the user with the server's text appended.
void TAccountAdmin::ExecInTransaction(const std::function<void(TIBSQL&)>& AWork)
{
    FTr->StartTransaction();
    try {
        TIBSQL q(FDb.get(), FTr.get());
        AWork(q);
        FTr->Commit();
    } catch (const EIBError& e) {
        FTr->Rollback();
        if (e.HasCode(kNoPrivilege))
            throw Exception(QStringLiteral("Нет прав на управление учётными записями: нужен администратор\n") +
                            e.Message());
        throw;
    } catch (...) {
        FTr->Rollback();
        throw;
    }
}

bool TAccountAdmin::AccountExists(TIBSQL& ASql, const QString& ALogin)
{
    // The login is compared exactly against SEC$USERS, so case and spaces must match the stored
    // name.
    ASql.SQL = QStringList{QStringLiteral("select count(*) from SEC$USERS where SEC$USER_NAME = :LOGIN")};
    ASql.ParamByName(QStringLiteral("LOGIN")).SetAsString(ALogin);
    TIBSQLCloser closer{ASql};
    ASql.ExecQuery();
    return ASql.Fields(0).AsInteger() > 0;
}

QList<TAccountUser> TAccountAdmin::Users()
{
    QList<TAccountUser> r;
    ExecInTransaction([&](TIBSQL& q) {
        // Privilege 'M' marks role membership. Each USR row gets two counts: whether the login
        // holds AdminRole and whether it holds UserRole. A USR row whose login has no account gets
        // Account false.
        q.SQL = QStringList{
            QStringLiteral("select U.USR_ID, U.USR_LOGIN, U.USR_NAME,"),
            QStringLiteral("  (select count(*) from RDB$USER_PRIVILEGES P where P.RDB$USER = U.USR_LOGIN"),
            QStringLiteral("   and P.RDB$PRIVILEGE = 'M' and P.RDB$RELATION_NAME = :ADMIN_ROLE),"),
            QStringLiteral("  (select count(*) from RDB$USER_PRIVILEGES P where P.RDB$USER = U.USR_LOGIN"),
            QStringLiteral("   and P.RDB$PRIVILEGE = 'M' and P.RDB$RELATION_NAME = :USER_ROLE)"),
            QStringLiteral("from USR U order by U.USR_LOGIN")};
        q.ParamByName(QStringLiteral("ADMIN_ROLE")).SetAsString(AdminRole);
        q.ParamByName(QStringLiteral("USER_ROLE")).SetAsString(UserRole);
        TIBSQLCloser closer{q};
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            TAccountUser u;
            u.Id = q.Fields(0).AsInteger();
            u.Login = q.Fields(1).AsString();
            u.Name = q.Fields(2).AsString();
            u.Admin = q.Fields(3).AsInteger() > 0;
            u.Account = q.Fields(4).AsInteger() > 0;
            r.append(u);
        }
    });
    return r;
}

namespace {
// Makes three statements: the application's admin role, RDB$ADMIN in the database, and the admin
// role in the user manager. The login is quoted in every one of them.
QStringList AdminGrants(const QString& ALogin)
{
    const QString who = QuoteIdent(ALogin);
    return {Format(QStringLiteral("grant %s to %s"), {AdminRole, who}),
            Format(QStringLiteral("grant %s to %s"), {kDbAdminRole, who}),
            Format(QStringLiteral("alter user %s grant admin role"), {who})};
}

// Taking the rights back: a role is revoked as granted by whoever granted
// it (another administrator may have), which RDB$ADMIN may name.
QStringList AdminRevokes(TIBSQL& ASql, const QString& ALogin)
{
    const QString who = QuoteIdent(ALogin);
    QStringList r;
    // RDB$USER is matched against the raw login while the revoke statements use the quoted form.
    // Only memberships in AdminRole and RDB$ADMIN are revoked.
    ASql.SQL = QStringList{QStringLiteral("select trim(RDB$RELATION_NAME), trim(RDB$GRANTOR) from RDB$USER_PRIVILEGES"),
                           QStringLiteral("where RDB$USER = :LOGIN and RDB$PRIVILEGE = 'M'"),
                           QStringLiteral("and RDB$RELATION_NAME in (:ADMIN_ROLE, :DB_ADMIN_ROLE)")};
    ASql.ParamByName(QStringLiteral("LOGIN")).SetAsString(ALogin);
    ASql.ParamByName(QStringLiteral("ADMIN_ROLE")).SetAsString(AdminRole);
    ASql.ParamByName(QStringLiteral("DB_ADMIN_ROLE")).SetAsString(kDbAdminRole);
    TIBSQLCloser closer{ASql};
    ASql.ExecQuery();
    // One revoke is made per grant row. For example, VELMORA_ADMIN granted to IVAN by BOSS gives
    // revoke VELMORA_ADMIN from "IVAN" granted by "BOSS".
    for (; !ASql.Eof(); ASql.Next())
        r << Format(QStringLiteral("revoke %s from %s granted by %s"),
                    {ASql.Fields(0).AsString(), who, QuoteIdent(ASql.Fields(1).AsString())});
    // This statement is added even when no grant row was found.
    r << Format(QStringLiteral("alter user %s revoke admin role"), {who});
    return r;
}
}  // namespace

void TAccountAdmin::AddUser(const QString& ALogin, const QString& AName, const QString& APassword, bool AAdmin)
{
    // Both checks run before any transaction is started, so bad input never reaches the server.
    CheckLogin(ALogin);
    CheckPassword(APassword);
    ExecInTransaction([&](TIBSQL& q) {
        if (AccountExists(q, ALogin))
            throw Exception(Format(QStringLiteral("Учётная запись \"%s\" уже есть"), {ALogin}));
        // The account first: whatever fails after it takes it back with
        // the transaction.
        ExecText(q, Format(QStringLiteral("create user %s password %s using plugin Srp"),
                           {QuoteIdent(ALogin), QuoteLiteral(APassword)}));
        // Every new account gets the user role; an administrator also gets the three grants from
        // AdminGrants.
        ExecText(q, Format(QStringLiteral("grant %s to %s"), {UserRole, QuoteIdent(ALogin)}));
        if (AAdmin)
            for (const QString& s : AdminGrants(ALogin)) ExecText(q, s);
        // A USR row may already exist, for example one RemoveUser had to keep. In that case the
        // row is reused instead of inserted.
        q.SQL = QStringList{QStringLiteral("select USR_ID from USR where USR_LOGIN = :LOGIN")};
        q.ParamByName(QStringLiteral("LOGIN")).SetAsString(ALogin);
        q.ExecQuery();
        const bool hasRow = !q.Eof();
        q.Close();
        if (!hasRow) {
            q.SQL = QStringList{QStringLiteral("insert into USR (USR_ID, USR_LOGIN, USR_NAME)"),
                                QStringLiteral("values (gen_id(USR_ID, 1), :LOGIN, :NAME)")};
            q.ParamByName(QStringLiteral("LOGIN")).SetAsString(ALogin);
            // An empty display name falls back to the login.
            q.ParamByName(QStringLiteral("NAME")).SetAsString(AName.isEmpty() ? ALogin : AName);
            TIBSQLCloser closer{q};
            q.ExecQuery();
        } else if (!AName.isEmpty()) {
            q.SQL = QStringList{QStringLiteral("update USR set USR_NAME = :NAME where USR_LOGIN = :LOGIN")};
            q.ParamByName(QStringLiteral("LOGIN")).SetAsString(ALogin);
            q.ParamByName(QStringLiteral("NAME")).SetAsString(AName);
            TIBSQLCloser closer{q};
            q.ExecQuery();
        }
    });
}

void TAccountAdmin::SetPassword(const QString& ALogin, const QString& APassword)
{
    // The login is not checked by CheckLogin here; AccountExists refuses any login that has no
    // account.
    CheckPassword(APassword);
    ExecInTransaction([&](TIBSQL& q) {
        if (!AccountExists(q, ALogin))
            throw Exception(Format(QStringLiteral("Учётной записи \"%s\" нет"), {ALogin}));
        ExecText(q, Format(QStringLiteral("alter user %s password %s using plugin Srp"),
                           {QuoteIdent(ALogin), QuoteLiteral(APassword)}));
    });
}

void TAccountAdmin::SetAdmin(const QString& ALogin, bool AAdmin)
{
    ExecInTransaction([&](TIBSQL& q) {
        if (!AccountExists(q, ALogin))
            throw Exception(Format(QStringLiteral("Учётной записи \"%s\" нет"), {ALogin}));
        // AdminRevokes finishes its read before any ExecText runs, so replacing q's statement is
        // harmless.
        for (const QString& s : AAdmin ? AdminGrants(ALogin) : AdminRevokes(q, ALogin)) ExecText(q, s);
    });
}

void TAccountAdmin::RemoveUser(const QString& ALogin, bool* AKeptRow)
{
    bool kept = false;
    ExecInTransaction([&](TIBSQL& q) {
        // The USR row is deleted first, and the account is dropped after it in the same
        // transaction.
        q.SQL = QStringList{QStringLiteral("delete from USR where USR_LOGIN = :LOGIN")};
        q.ParamByName(QStringLiteral("LOGIN")).SetAsString(ALogin);
        try {
            TIBSQLCloser closer{q};
            q.ExecQuery();
        } catch (const EIBError& e) {
            // Records refer to the user (a deal's manager): the row stays
            // with them, only the way in goes.
            if (!e.HasCode(kForeignKey)) throw;
            kept = true;
        }
        // revoke all runs whether or not the account exists, but drop user runs only when
        // SEC$USERS has the login.
        const bool account = AccountExists(q, ALogin);
        ExecText(q, Format(QStringLiteral("revoke all on all from %s"), {QuoteIdent(ALogin)}));
        if (account) ExecText(q, Format(QStringLiteral("drop user %s using plugin Srp"), {QuoteIdent(ALogin)}));
    });
    // AKeptRow may be null. It is written only after the transaction has committed.
    if (AKeptRow) *AKeptRow = kept;
}

// ------------------------------------------------------------------ session

bool AccountSession = false;
// Without an account session, every user is treated as an administrator; ForgetAccount restores
// this default.
bool UserAdmin = true;

namespace {
// The session's credentials, used by SessionAccountAdmin and by ChangeOwnPassword's check of the
// old password.
QString GLogin;
QString GPassword;
}  // namespace

bool ClientIniAccounts()
{
    const QString v = TIniFile(ClientIniFileName())
                          .ReadString(QStringLiteral("DataBase"), QStringLiteral("Accounts"), QString())
                          .toLower();
    // The value is compared in lower case, so "Yes" and "TRUE" enable accounts, while "on" or a
    // missing key does not.
    return v == QLatin1String("1") || v == QLatin1String("yes") || v == QLatin1String("true");
}

void ForgetAccount()
{
    AccountSession = false;
    UserAdmin = true;
    GLogin.clear();
    GPassword.clear();
}

void ConnectAccount(const QString& ALogin, const QString& APassword)
{
    // Clears any earlier session first, so a failed call leaves no stale login behind.
    ForgetAccount();
    // What cannot be an account's login or password is simply refused.
    try {
        CheckLogin(ALogin);
        CheckPassword(APassword);
    } catch (const Exception&) {
        throw Exception(kWrongLogin);
    }
    ReadClientIni(IBDatabase, ClientIniFileName(), QStringLiteral("base.fdb"), QStringLiteral("UTF8"));
    // The embedded engine takes any password: accounts mean a server.
    const QString name = IBDatabase->DatabaseName;
    // A name that starts with '/' or has no ':' is a local file. For example, /data/base.fdb is
    // refused, while localhost/3051:/path/base.fdb passes.
    if (name.startsWith(u'/') || !name.contains(u':'))
        throw Exception(Format(QStringLiteral("Вход по паролю (Accounts=1 в client.ini) возможен только через сервер: "
                                              "DataBaseName должен называть сервер (localhost/3051:/путь/base.fdb), "
                                              "а не файл \"%s\""),
                               {name}));
    // Each attempt replaces the connection parameters. A refused login becomes the shared
    // wrong-login message, and any other error passes through unchanged.
    const auto attach = [&](const QString& ARole) {
        IBDatabase->Params = AccountParams(ALogin, APassword, ARole);
        try {
            IBDatabase->Open();
        } catch (const EIBError& e) {
            if (e.HasCode(kLoginRefused)) throw Exception(kWrongLogin);
            throw;
        }
    };
    // Most users are not administrators: their role is tried first, and an
    // administrator attaches once more with the role that lets them
    // configure.
    attach(UserRole);
    bool admin = false;
    try {
        bool userRole = false, dbAdmin = false;
        {
            TIBTransaction tr(IBDatabase);
            tr.Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                    QStringLiteral("nowait"), QStringLiteral("read")};
            tr.StartTransaction();
            TIBSQL q(IBDatabase, &tr);
            // current_role shows whether UserRole was in effect for this attachment. The two
            // counts show membership in AdminRole and in RDB$ADMIN.
            q.SQL = QStringList{
                QStringLiteral("select current_role,"),
                QStringLiteral("  (select count(*) from RDB$USER_PRIVILEGES P where P.RDB$USER = current_user"),
                QStringLiteral("   and P.RDB$PRIVILEGE = 'M' and P.RDB$RELATION_NAME = :ADMIN_ROLE),"),
                QStringLiteral("  (select count(*) from RDB$USER_PRIVILEGES P where P.RDB$USER = current_user"),
                QStringLiteral("   and P.RDB$PRIVILEGE = 'M' and P.RDB$RELATION_NAME = :DB_ADMIN_ROLE)"),
                QStringLiteral("from RDB$DATABASE")};
            q.ParamByName(QStringLiteral("ADMIN_ROLE")).SetAsString(AdminRole);
            q.ParamByName(QStringLiteral("DB_ADMIN_ROLE")).SetAsString(kDbAdminRole);
            q.ExecQuery();
            userRole = q.Fields(0).AsString().trimmed() == UserRole;
            admin = q.Fields(1).AsInteger() > 0;
            dbAdmin = q.Fields(2).AsInteger() > 0;
            q.Close();
            // The read transaction ends here, before the connection may be closed for the second
            // attach.
            tr.Commit();
        }
        // An account without a role of this database has no way in.
        if (!userRole && !admin) throw Exception(kWrongLogin);
        // An administrator works with RDB$ADMIN when the database grants it
        // (Firebird 3 lets only that role grant rights on the tables an
        // administrator with a quoted login creates, and manage accounts).
        if (admin) {
            IBDatabase->Close();
            attach(dbAdmin ? kDbAdminRole : AdminRole);
        }
        // The shared transaction is started only on the connection that will be kept.
        IBTransaction->StartTransaction();
    } catch (...) {
        // Any failure leaves the database closed and the session flags cleared, as ForgetAccount
        // left them.
        if (IBDatabase->Connected()) IBDatabase->Close();
        throw;
    }
    // The session state is set only after every step above has succeeded.
    Connected = true;
    AccountSession = true;
    UserAdmin = admin;
    GLogin = ALogin;
    GPassword = APassword;
    DisconnectIfSchemaLocked();
}

std::unique_ptr<TAccountAdmin> SessionAccountAdmin()
{
    if (!AccountSession)
        throw Exception(QStringLiteral("Учётные записи ведутся только на сервере с входом по паролю "
                                       "(client.ini: Accounts=1)"));
    if (!UserAdmin) throw Exception(QStringLiteral("Управлять пользователями может только администратор"));
    // Opens a second connection with the stored credentials, not as owner, so the constructor
    // again requires RDB$ADMIN.
    return std::make_unique<TAccountAdmin>(IBDatabase->DatabaseName, GLogin, GPassword, false);
}

void ChangeOwnPassword(const QString& AOldPassword, const QString& ANewPassword)
{
    if (!AccountSession)
        throw Exception(QStringLiteral("Пароль меняется только на сервере с входом по паролю (client.ini: Accounts=1)"));
    // The old password is checked against the copy kept in memory, with no request to the server.
    if (AOldPassword != GPassword) throw Exception(QStringLiteral("Текущий пароль указан неверно"));
    CheckPassword(ANewPassword);
    auto q = NewIBSQL();
    try {
        ExecText(*q, QStringLiteral("alter current user set password ") + QuoteLiteral(ANewPassword) +
                         QStringLiteral(" using plugin Srp"));
        // CommitRetaining keeps the session's transaction open. On a server error,
        // RollbackRetaining undoes the change and RaiseRefused rewords a missing right.
        CommitRetaining();
    } catch (const EIBError& e) {
        RollbackRetaining();
        RaiseRefused(e, QStringLiteral("Смена пароля"));
    }
    // The stored password changes only after success, so later SessionAccountAdmin connections use
    // the new one.
    GPassword = ANewPassword;
}
