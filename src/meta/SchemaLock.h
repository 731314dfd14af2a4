// Exclusive access to the database for schema changes.
//
// The engine must not change a table's structure while other connections
// work with it (a column added while others insert corrupts the table), so
// every statement that changes the schema first takes the database for
// itself (RequireExclusiveAccess) and gives it back when the change is
// committed or rolled back (CommitRetaining / RollbackRetaining call
// ReleaseExclusiveAccess).
//
// How it works:
// - The one row of the table SCHEMALOCK names the connection (its attachment
//   id), login and time of the administrator who changes the schema. It is
//   written and committed in a short transaction of its own, so every other
//   connection sees it at once.
// - A login (ConnectDatabase) reads the row and refuses to go on while the
//   named connection is alive (CheckSchemaNotLocked). The row never has to
//   be cleared for others to get in: a connection that is gone (a crashed
//   configurator, a killed process) no longer holds anything, because only a
//   connection listed in the engine's MON$ATTACHMENTS counts.
// - After the row is committed, the engine's monitoring tables list every
//   other connection (MON$ATTACHMENTS, with the login each client announces
//   at login as the session variable VELMORA_LOGIN, MON$CONTEXT_VARIABLES).
//   A connection that attached before the row was committed is in that list;
//   one that attaches afterwards reads the row and leaves.
// - While others are still connected, the event "VELMORA_SCHEMA_WAIT" tells
//   their clients that an administrator waits for them (StartSchemaWaitEvents),
//   and the wait handler set by the user interface shows who works and waits
//   or cancels; without a handler the change is refused at once.
#pragma once

class TIBSQL;

#include "core/SysUtils.h"

#include <QList>
#include <QString>
#include <functional>

class TObj;

// Another connection of the database.
struct TDbSession {
    qint64 Attachment = 0;
    QString Login;    // the application login it announced; empty when none
    QString DbUser;   // the database user it connected as
    QString Program;  // the program (or its process id) when the engine knows it
    TDateTime Since = 0;  // when it connected
};
// "tormel (velmora, с 13.12.2026 10:15)": one line for a message.
QString SessionText(const TDbSession& ASession);

// Every other connection of the database (not this one, not the engine's own).
QList<TDbSession> OtherSessions();

// Shown while others work: AFirst lists them; ARefresh lists them again.
// Answers true when they have all gone (the change goes on), false when the
// administrator cancels.
using TSchemaWaitHandler =
    std::function<bool(const QList<TDbSession>& AFirst, const std::function<QList<TDbSession>()>& ARefresh)>;
void SetSchemaWaitHandler(TSchemaWaitHandler AHandler);

// Captions of this client's own documents that keep the table of AObj open
// (set by the user interface); a table in use by them cannot be dropped.
using TOwnTableUsers = std::function<QStringList(const TObj* AObj)>;
void SetOwnTableUsers(TOwnTableUsers AUsers);

// Called before any statement that changes the schema. AObjs: the objects
// whose tables are dropped or lose a column (this client's documents on
// them must be closed first). Raises a Russian message and changes nothing
// when the database cannot be had for this connection alone.
void RequireExclusiveAccess(const QList<const TObj*>& ADroppedFrom = {});
// Gives the database back (nothing when it is not held).
void ReleaseExclusiveAccess();
bool HoldsExclusiveAccess();

// Raises the Russian message of a login refused while an administrator
// changes the schema (a live connection holds SCHEMALOCK).
void CheckSchemaNotLocked();
// The login of this connection, readable by others through the monitoring tables.
void AnnounceSession(const QString& ALogin);
// Marks a connection that the session opened beside its own (the change
// feed's, the totals') with the session connection's attachment AOwner, so that a schema
// change of that session does not wait for it as for another user's.
void AnnounceHelperConnection(TIBSQL& ASql, qint64 AOwner);
// The attachment id of the session's connection (asked once a connection).
qint64 SessionAttachment();

// Listening to "VELMORA_SCHEMA_WAIT" on the current connection: AOnWait gets
// the login of the administrator who waits (never for this connection's own
// change). Stopped before the connection closes (DisconnectDatabase).
void StartSchemaWaitEvents(std::function<void(const QString& AAdmin)> AOnWait);
void StopSchemaWaitEvents();
