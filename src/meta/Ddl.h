// Statement texts of the schema changes that follow the catalogue: tables
// with their key and sequence, columns by field type, foreign keys of links,
// unique constraints, and the three triggers that keep a summing field equal
// to the sum of its child rows. Every statement is a list of lines, sent as
// the lines of one statement (TIBSQL::SQL). The metadata classes execute
// these texts; the database set-up uses the same texts for the tables it
// creates, so there is one source for every generated statement.
#pragma once

#include "Obj.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Names that the statements of a summing field are made of.
struct TAgrFldNames {
    QString Field;        // the summing field's column (trigger names are derived from it)
    QString ChildTable;   // table of the summed child rows
    QString ParentTable;  // table of the summing field
    QString ParentPK;     // key column of the parent table
    QString ChildFK;      // referencing column of the link, in the child table
    QString Summed;       // summed column of the child table
};

// TObj.CreateTable: "create table", the key constraint and the sequence
// (named like the key column), in this order.
QList<QStringList> CreateTableSql(const QString& ATable, const QString& APKField);

// The change log every client reads to follow other users' changes: the
// table CHG, its sequence and the index on its time (Changes.h).
QList<QStringList> ChangeLogSql();
// The change trigger of a business table (named like its event,
// "CHG$<table>"): after every insert, update and delete of a row it notes
// the row in the change log with the user and the connection that wrote it,
// and posts the table's event, delivered when the transaction commits.
QStringList ChangeTriggerSql(const QString& ATable, const QString& APKField);
QString ChangeTriggerName(const QString& ATable);

// TObj.DropTable: "drop table", "drop sequence" and the deletion of the OBJ row.
QList<QStringList> DropTableSql(const QString& ATable, const QString& APKField, int AObjId);

// TObj.CreateIndex: the three-line unique constraint over AFields (in order).
QStringList CreateIndexSql(const QString& ATable, const QStringList& AFields);

// TFld.CreateField, the column: one statement, or none for a key field (its
// column comes with the table). A formula field has no column: raises
// "Неизвестный тип поля %d" with the type's ordinal.
QList<QStringList> CreateFieldSql(const QString& ATable, const QString& AField, TFldType AFldType, int ASize,
                                  bool ANotNull, bool ADef0);
QList<QStringList> CreateFieldSql(const TFld* AFld);

// The insert, delete and update triggers of a summing field, in this order.
// An empty summed value counts as 0, and so does an empty total.
QList<QStringList> AgrTriggersSql(const TAgrFldNames& ANames);
// The same triggers as "RECREATE": they replace triggers of those names.
QList<QStringList> AgrTriggersReplaceSql(const TAgrFldNames& ANames);
// TFld.ReCalcAgrFld: the update that fills a summing field from existing child
// rows; a parent without child rows whose total is empty gets 0.
QStringList ReCalcAgrFldSql(const TAgrFldNames& ANames);
// The names of an in-memory summing field (its AgrObjLink and AgrFld must be
// set); raises for a field that does not sum anything.
TAgrFldNames AgrFldNames(const TFld* AFld);

// TFld.DropField: for a summing field the three "drop trigger" statements,
// for a stored field "alter table ... drop", then the deletion of the FLD row.
// A key or formula field raises "Неизвестный тип поля \"%d\"" before anything.
QList<QStringList> DropFieldSql(const QString& ATable, const QString& AField, TFldType AFldType, bool AVirt,
                                bool AAgr, int AFldId);
QList<QStringList> DropFieldSql(const TFld* AFld);

// TObjLink.CreateLink: the three-line foreign key of a link.
QStringList CreateLinkSql(const QString& AChildTable, const QString& AParentTable, const QString& AChildField,
                          const QString& AParentPK, TFKRule ADeleteRule);
QStringList CreateLinkSql(const TObjLink* ALink);

// Names typed by a person reach the statements above as they are, so they
// are checked first. Each check answers an empty string for a sound name and
// otherwise the reason, to be shown on the offending field. A sound name is
// a plain identifier [A-Z][A-Z0-9_]* (after upper-casing), not a reserved
// word, not taken in the database or the catalogue, and short enough that
// every name derived from it fits the server's 31-byte limit.
constexpr int MaxIdentifierBytes = 31;
// A typed name as it is checked and used: surrounding spaces dropped, upper
// case. Anything else (a line break, a tab) stays and is refused by the checks.
QString NormalizeName(const QString& AName);
// The reserved words of the server, upper case.
const QSet<QString>& ReservedWords();
bool IsReservedWord(const QString& AName);
// The table of a new object; APKField is the key column derived from it, or
// empty when the key's name does not come from the table.
QString CheckTableName(const QString& ATable, const QString& APKField);
// A new stored column of AObj: its foreign key when AFldType is ftFK, its
// triggers when AAgr.
QString CheckFieldName(const TObj* AObj, const QString& AField, TFldType AFldType, bool AAgr);
// The unique constraint over these columns.
QString CheckIndexName(const QStringList& AFields);
