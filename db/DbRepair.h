// Repair of the totals of summing fields in a stored catalogue: the three
// triggers of every summing field made again from the catalogue where they
// differ from what the configurator generates (or are missing), every total
// that is not the sum of its rows recounted, and the mark of a field whose
// counting was cut short taken away. Everything in the caller's transaction.
#pragma once

#include <QStringList>

class TIBDatabase;
class TIBTransaction;

// Answers one line per change made; empty when there was nothing to repair.
// Runs in ATransaction, which must be active and may write; the caller
// commits (or rolls back on failure).
QStringList RepairSums(TIBDatabase* ADatabase, TIBTransaction* ATransaction);
