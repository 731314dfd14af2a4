// Totals of summing fields that can be trusted.
//
// A new summing field's column and triggers must be committed before its
// totals can be counted, so the two happen in two commits. The column is
// committed with a mark (a comment on it, see AgrNotCountedMark) that goes
// away only in the commit that counted its totals. Between the two the mark
// says "the totals are not yet the sums of the rows"; whoever meets it counts
// them: the configurator right after its commit, retrying while other users
// hold the rows, and every login, for a field whose counting was cut short.
//
// Statements for comparing and recounting every total of a summing field
// set-wide are here as well (velmora-initdb --check and --repair).
#pragma once

#include "Ddl.h"

#include <QList>
#include <QString>
#include <QStringList>

// The comment that marks a summing column whose totals are not counted yet.
QString AgrNotCountedMark();
// "comment on column" with the mark, and the statement that removes it.
QStringList AgrMarkSql(const TAgrFldNames& ANames);
QStringList AgrUnmarkSql(const TAgrFldNames& ANames);
// The marked columns: rows of (table, column, comment), to be compared with
// AgrNotCountedMark().
QStringList AgrMarkedColumnsSql();

// A summing trigger's text as the server keeps it (RDB$TRIGGER_SOURCE): the
// lines of the statement from "AS" on, for comparing stored triggers with
// the ones the catalogue generates.
QString AgrTriggerBody(const QStringList& AStatement);

// Parents whose total differs from the sum of their child rows (an empty
// value counting as 0), set-wide, ordered by key: columns ID, STORED, ROWSUM.
QStringList AgrDiffSql(const TAgrFldNames& ANames);
// Sets every such total to its sum, set-wide.
QStringList AgrRecountSql(const TAgrFldNames& ANames);

// How often the counting of a new summing field is tried while other users
// hold its rows, and the pause between tries.
extern int AgrCountAttempts;
extern int AgrCountPauseMs;

// Counts the totals of AFld, a summing field in the catalogue whose column is
// marked, and removes the mark in the same commit. Another user holding a
// parent row makes it roll back, wait and try again, AgrCountAttempts times
// in all. Answers false when every try met such a conflict (rolled back, the
// mark stays); any other failure is rolled back and raised.
bool CountAgrFld(TFld* AFld);

// After a new summing field AFld was committed: counts its totals and answers
// an empty string. When other users kept its rows busy all the while, the
// field is taken away again (its triggers, column and FLD row, committed, and
// from memory: AFld is freed) and the answer is the message that says so. If
// even that fails, the field stays marked (counted at the next login) and a
// message saying so is raised.
QString CountNewAgrFld(TFld* AFld);

// At login, after the catalogue is loaded: counts every summing field whose
// column is still marked. A field that cannot be counted now stays marked.
// Answers the captions of the fields that stay marked.
QStringList CountMarkedAgrFlds();
