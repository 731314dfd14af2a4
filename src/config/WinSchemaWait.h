// The configurator's question when others work with the database while a
// schema change waits: who works (login, program, since when), and the
// choice to wait for them or to cancel the change. While it waits the list
// is read again every second; the dialog closes by itself when everybody
// has left and the change goes on.
#pragma once

#include "meta/SchemaLock.h"

// The wait handler of the schema lock (SetSchemaWaitHandler): true when
// everybody has left, false when the administrator cancels.
bool WaitForOtherSessions(const QList<TDbSession>& AFirst, const std::function<QList<TDbSession>()>& ARefresh);
