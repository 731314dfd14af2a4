// The change log and the change triggers of a database (see meta/Changes.h):
// made at the end of the set-up, after the rows are written (the set-up's own
// rows are nobody's news), and added to a database made before them.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TIBDatabase;
class TIBTransaction;

// Creates the change log when it is missing and a change trigger for every
// business table (objects not of the catalogue itself) that has none, one
// committed statement at a time. Answers the tables that got a trigger.
// ATransaction is not active on return.
QStringList AddChangeTracking(TIBDatabase* ADatabase, TIBTransaction* ATransaction,
                              const std::function<void(const QString&)>& ALog = {});

// The same on an existing database file (velmora-initdb --live).
QStringList AddChangeTrackingToFile(const QString& APath, const std::function<void(const QString&)>& ALog = {});
