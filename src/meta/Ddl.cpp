/*
 * Builds the DDL statements the schema editor runs and checks new names against the catalogue and
 * the database. Each builder returns statements as lists of lines; a QList of them holds several
 * statements to run one after another. The builders that take a TFld or TObjLink read the names
 * from the catalogue objects and pass them to the string overloads. The Check functions return an
 * empty string when a name is acceptable and a Russian reason otherwise; they check the name's
 * form first, then the catalogue, then the database's system tables. They also check every name
 * derived from the typed one, and those are the same names the builders here produce.
 */
#include "Ddl.h"

#include "app/func.h"
#include "core/SysUtils.h"

#include <QRegularExpression>

namespace {

// Short helpers so the many literal lines below read as SQL; F formats through the application's
// Format with its %s and %d specifiers.
QString S(const char* AText)
{
    return QString::fromUtf8(AText);
}

QString F(const char* AFormat, const QList<Variant>& AArgs)
{
    return Format(QString::fromUtf8(AFormat), AArgs);
}

// Splits a formatted text that holds several lines separated by '\r' into the line list a
// statement is made of.
QStringList Lines(const QString& AText)
{
    return AText.split(u'\r');
}

// The primary key field of AObj; throws when the object has none or has no field list, with an
// empty caption if AObj itself is null.
TFld* PKFldOf(const TObj* AObj)
{
    TFld* pk = AObj && AObj->FldList ? AObj->FldList->GetPKFld() : nullptr;
    if (!pk)
        throw Exception(Format(QStringLiteral("У объекта \"%s\" нет поля первичного ключа"),
                               {AObj ? AObj->Capt : QString()}));
    return pk;
}

}  // namespace

// The key column uses the PK domain. Its sequence is named after the key field, and DropTableSql
// drops that same sequence. The indexed %1:s reuses the key field argument, so for ORDERS/ORD_ID
// the constraint is PK_ORDERS primary key (ORD_ID).
QList<QStringList> CreateTableSql(const QString& ATable, const QString& APKField)
{
    return {
        {F("create table %s (%s PK NOT NULL)", {ATable, APKField})},
        {F("alter table %s add constraint PK_%s primary key (%1:s)", {ATable, APKField})},
        {F("create sequence %s", {APKField})},
    };
}

// The change log that the triggers from ChangeTriggerSql write into. CHG_USR is nullable because
// it is null when the session never set its user context. The index on CHG_TIME serves queries
// that select entries by time.
QList<QStringList> ChangeLogSql()
{
    return {
        {S("create domain CHGTIME as timestamp")},
        {S("create table CHG ("), S("  CHG_ID PK not null,"), S("  CHG_TABLE varchar(31) character set UTF8 not null,"),
         S("  CHG_KEY integer not null,"), S("  CHG_KIND varchar(1) character set UTF8 not null,"), S("  CHG_USR integer,"),
         S("  CHG_CONN integer not null,"), S("  CHG_TIME CHGTIME not null,"),
         S("  constraint PK_CHG_ID primary key (CHG_ID))")},
        {S("create sequence CHG_ID")},
        {S("create index CHG_TIME on CHG (CHG_TIME)")},
    };
}

// Names the change trigger of a table; CheckTableName checks this same derived name for length.
QString ChangeTriggerName(const QString& ATable)
{
    return S("CHG$") + ATable;
}

// The trigger fires after every kind of write. Triggers of the same phase run in order of
// position, so at 32000 it runs after those with lower positions. On delete only OLD has the key,
// so iif picks OLD.key there and NEW.key otherwise. The user comes from the VELMORA_USR session
// context and is null when unset. The event posted has the trigger's own name, for example
// CHG$ORDERS.
QStringList ChangeTriggerSql(const QString& ATable, const QString& APKField)
{
    return {
        F("CREATE trigger %s for %s", {ChangeTriggerName(ATable), ATable}),
        S("active after insert or update or delete position 32000"),
        S("AS"),
        S("begin"),
        S("  insert into CHG (CHG_ID, CHG_TABLE, CHG_KEY, CHG_KIND, CHG_USR, CHG_CONN, CHG_TIME)"),
        F("  values (next value for CHG_ID, '%s',", {ATable}),
        F("    iif(deleting, OLD.%s, NEW.%0:s),", {APKField}),
        S("    iif(inserting, 'I', iif(updating, 'U', 'D')),"),
        S("    rdb$get_context('USER_SESSION', 'VELMORA_USR'), current_connection, current_timestamp);"),
        F("  post_event '%s';", {ChangeTriggerName(ATable)}),
        S("end"),
    };
}

// The table goes first, then its key sequence, then its catalogue row in OBJ.
QList<QStringList> DropTableSql(const QString& ATable, const QString& APKField, int AObjId)
{
    return {
        {F("drop table %s", {ATable})},
        {F("drop sequence %s", {APKField})},
        {F("delete from OBJ where OBJ_ID = %d", {AObjId})},
    };
}

// Builds the constraint name and the column list together. For fields A and B this gives UN_A_B
// and unique (A,B), the same name that CheckIndexName checks.
QStringList CreateIndexSql(const QString& ATable, const QStringList& AFields)
{
    QString name = S("UN_");
    QString columns;
    for (int i = 0; i < AFields.size(); ++i) {
        if (i > 0) {
            name += u'_';
            columns += u',';
        }
        name += AFields[i];
        columns += AFields[i];
    }
    return {S("alter table ") + ATable, S("add constraint ") + name, F("unique (%s)", {columns})};
}

// Builds one alter statement per column type. The default, when asked for, comes before not null,
// for example DEFAULT 0 not null.
QList<QStringList> CreateFieldSql(const QString& ATable, const QString& AField, TFldType AFldType, int ASize,
                                  bool ANotNull, bool ADef0)
{
    const QString n = ANotNull ? S("not null") : QString();
    const QString d = ADef0 ? S("DEFAULT 0") : QString();
    switch (AFldType) {
    // The key column is made by CreateTableSql, so there is nothing to add here.
    case ftPK:
        return {};
    case ftString:
        // Strings are UTF8 with a case-insensitive collation, so values that differ only in case
        // count as equal, for uniqueness too.
        return {{F("alter table %s add %s varchar(%d) character set UTF8 %s collate UNICODE_CI",
                   {ATable, AField, ASize, n})}};
    case ftFK:
        return {{F("alter table %s add %s FK %s", {ATable, AField, n})}};
    case ftInt:
        return {{F("alter table %s add %s INTEG %s %s", {ATable, AField, d, n})}};
    case ftBoolean:
        return {{F("alter table %s add %s BOOL %s %s", {ATable, AField, d, n})}};
    case ftNum182:
        return {{F("alter table %s add %s NUM182 %s %s", {ATable, AField, d, n})}};
    case ftNum183:
        return {{F("alter table %s add %s NUM183 %s %s", {ATable, AField, d, n})}};
    case ftNum184:
        return {{F("alter table %s add %s NUM184 %s %s", {ATable, AField, d, n})}};
    case ftDate:
        return {{F("alter table %s add %s DATEONLY %s", {ATable, AField, n})}};
    default:
        // A type outside the cases above is refused before any SQL is run.
        throw Exception(F("Неизвестный тип поля %d", {int(AFldType)}));
    }
}

QList<QStringList> CreateFieldSql(const TFld* AFld)
{
    // A summing field's total is never empty: rows added later start at 0.
    return CreateFieldSql(AFld->Obj->Table, AFld->Field, AFld->FldType, AFld->Size, AFld->NotNull,
                          AFld->Def0 || AFld->AgrObjLink);
}

// An empty summed value counts as 0 and an empty total as 0: a value moving
// between empty and a number reaches the total, and a total never stays empty.
QList<QStringList> AgrTriggersSql(const TAgrFldNames& A)
{
    // The insert trigger adds the new row's value to its parent's total. It skips null and zero
    // values, since adding them would change nothing. Its CREATE header is 14 characters long,
    // which AgrTriggersReplaceSql relies on.
    const QStringList insert = {
        F("CREATE trigger %s_AI for %s", {A.Field, A.ChildTable}),
        S("active after insert position 0"),
        S("AS"),
        S("begin"),
        F("  if (coalesce(NEW.%s, 0) <> 0) then", {A.Summed}),
        F("    update %s T", {A.ParentTable}),
        F("    set T.%s = coalesce(T.%s, 0) + NEW.%s", {A.Field, A.Field, A.Summed}),
        F("    where T.%s = NEW.%s;", {A.ParentPK, A.ChildFK}),
        S("end"),
    };
    // The delete trigger subtracts the removed row's value from its parent's total.
    const QStringList remove = {
        F("CREATE trigger %s_AD for %s", {A.Field, A.ChildTable}),
        S("active after delete position 0"),
        S("AS"),
        S("begin"),
        F("  if (coalesce(OLD.%s, 0) <> 0) then", {A.Summed}),
        F("    update %s T", {A.ParentTable}),
        F("    set T.%s = coalesce(T.%s, 0) - OLD.%s", {A.Field, A.Field, A.Summed}),
        F("    where T.%s = OLD.%s;", {A.ParentPK, A.ChildFK}),
        S("end"),
    };
    // The update trigger has two cases. If the link to the parent is unchanged, only the
    // difference is applied: a value going from 3 to 5 adds 2. If the row moves to another parent,
    // or either link is null so that the equality test is not true, the old value is taken from
    // the old parent and the new value added to the new one. A null link matches no parent row, so
    // that half touches nothing.
    const QStringList update = {
        F("CREATE trigger %s_AU for %s", {A.Field, A.ChildTable}),
        S("active after update position 0"),
        S("AS"),
        S("begin"),
        F("  if (NEW.%s = OLD.%s) then", {A.ChildFK, A.ChildFK}),
        F("    if (NEW.%s is distinct from OLD.%s) then", {A.Summed, A.Summed}),
        F("      update %s T", {A.ParentTable}),
        F("      set T.%s = coalesce(T.%s, 0) + coalesce(NEW.%s, 0) - coalesce(OLD.%s, 0)",
          {A.Field, A.Field, A.Summed, A.Summed}),
        F("      where T.%s = NEW.%s;", {A.ParentPK, A.ChildFK}),
        S("    else"),
        S("    begin"),
        S("    end"),
        S("  else"),
        S("    begin"),
        F("      if (coalesce(OLD.%s, 0) <> 0) then", {A.Summed}),
        F("        update %s T", {A.ParentTable}),
        F("        set T.%s = coalesce(T.%s, 0) - OLD.%s", {A.Field, A.Field, A.Summed}),
        F("        where T.%s = OLD.%s;", {A.ParentPK, A.ChildFK}),
        F("      if (coalesce(NEW.%s, 0) <> 0) then", {A.Summed}),
        F("        update %s T", {A.ParentTable}),
        F("        set T.%s = coalesce(T.%s, 0) + NEW.%s", {A.Field, A.Field, A.Summed}),
        F("        where T.%s = NEW.%s;", {A.ParentPK, A.ChildFK}),
        S("    end"),
        S("end"),
    };
    return {insert, remove, update};
}

QList<QStringList> AgrTriggersReplaceSql(const TAgrFldNames& ANames)
{
    QList<QStringList> result = AgrTriggersSql(ANames);
    // Every header starts with "CREATE trigger", which is exactly 14 characters, so replacing the
    // first 14 turns each statement into RECREATE without touching the rest of the line.
    for (QStringList& lines : result) lines[0].replace(0, 14, S("RECREATE trigger"));
    return result;
}

// Parents with child rows get their sum; a parent without any gets 0 when
// its total is empty (a column added without a default leaves it empty).
QStringList ReCalcAgrFldSql(const TAgrFldNames& A)
{
    // Only rows with a null total or at least one child are updated. For example, a parent with
    // children worth 2 and 3 gets 5, a childless parent with a null total gets 0, and a childless
    // parent whose total is 7 keeps 7.
    return {
        F("update %s T1", {A.ParentTable}),
        F("set T1.%s = coalesce((", {A.Field}),
        F("  select sum(T2.%s)", {A.Summed}),
        F("  from %s T2", {A.ChildTable}),
        F("  where T2.%s = T1.%s), 0)", {A.ChildFK, A.ParentPK}),
        S("where"),
        F("T1.%s is null or exists (", {A.Field}),
        S("  select *"),
        F("  from %s T2", {A.ChildTable}),
        F("  where T2.%s = T1.%s)", {A.ChildFK, A.ParentPK}),
    };
}

// Collects the names the aggregate statements need: the total field and parent table, the child
// table and its link field, and the summed child field. It throws unless the field has a link, a
// summed field and the link's child field.
TAgrFldNames AgrFldNames(const TFld* AFld)
{
    if (!AFld->AgrObjLink || !AFld->AgrFld || !AFld->AgrObjLink->ChildFld)
        throw Exception(Format(QStringLiteral("Поле \"%s\" не является суммирующим"), {AFld->Capt}));
    TAgrFldNames n;
    n.Field = AFld->Field;
    n.ChildTable = AFld->AgrFld->Obj->Table;
    n.ParentTable = AFld->Obj->Table;
    n.ParentPK = PKFldOf(AFld->Obj)->Field;
    n.ChildFK = AFld->AgrObjLink->ChildFld->Field;
    n.Summed = AFld->AgrFld->Field;
    return n;
}

// A type outside the range ftString..ftDate is refused unless the field is virtual, because a
// virtual field has no column to drop.
QList<QStringList> DropFieldSql(const QString& ATable, const QString& AField, TFldType AFldType, bool AVirt,
                                bool AAgr, int AFldId)
{
    // A virtual field (a formula field among them) has only its FLD row; a
    // key field goes with its table.
    if (AFldType == ftPK || (!AVirt && (AFldType < ftString || AFldType > ftDate)))
        throw Exception(F("Неизвестный тип поля \"%d\"", {int(AFldType)}));
    QList<QStringList> result;
    // The aggregate triggers name the total column, so they are dropped before the column is.
    if (AAgr) {
        result.append({F("drop trigger %s_AI", {AField})});
        result.append({F("drop trigger %s_AD", {AField})});
        result.append({F("drop trigger %s_AU", {AField})});
    }
    if (!AVirt)
        result.append({F("alter table %s drop %s", {ATable, AField})});
    // The catalogue row is always removed last, after the database objects.
    result.append({F("delete from FLD where FLD_ID = %d", {AFldId})});
    return result;
}

QList<QStringList> DropFieldSql(const TFld* AFld)
{
    return DropFieldSql(AFld->Obj->Table, AFld->Field, AFld->FldType, AFld->Virt, AFld->AgrObjLink != nullptr,
                        AFld->Id);
}

// The constraint is named FK_<child table>_<child field>, matching the name CheckFieldName checks.
// Updates of the parent key cascade to the children; the delete rule is chosen by ADeleteRule.
QStringList CreateLinkSql(const QString& AChildTable, const QString& AParentTable, const QString& AChildField,
                          const QString& AParentPK, TFKRule ADeleteRule)
{
    return Lines(F("alter table %0:s add constraint FK_%0:s_%2:s\rforeign key (%2:s) references %1:s(%3:s)\r"
                   "on delete %s on update CASCADE",
                   {AChildTable, AParentTable, AChildField, AParentPK, FKRuleSql[ADeleteRule]}));
}

QStringList CreateLinkSql(const TObjLink* ALink)
{
    return CreateLinkSql(ALink->ChildFld->Obj->Table, ALink->ParentObj->Table, ALink->ChildFld->Field,
                         PKFldOf(ALink->ParentObj)->Field, ALink->DeleteRule);
}

// ------------------------------------------------------------ name checks

// Reserved words of Firebird 3 (with those added in its updates): not
// usable as plain identifiers.
const QSet<QString>& ReservedWords()
{
    // Built once, on first use, from the list below; lookups go through IsReservedWord, which
    // uppercases the name first.
    static const QSet<QString> words = [] {
        QSet<QString> w;
        const char* list[] = {
            "ADD", "ADMIN", "ALL", "ALTER", "AND", "ANY", "AS", "AT", "AVG", "BEGIN", "BETWEEN", "BIGINT",
            "BIT_LENGTH", "BLOB", "BOOLEAN", "BOTH", "BY", "CASE", "CAST", "CHAR", "CHAR_LENGTH", "CHARACTER",
            "CHARACTER_LENGTH", "CHECK", "CLOSE", "COLLATE", "COLUMN", "COMMIT", "CONNECT", "CONSTRAINT", "CORR",
            "COUNT", "COVAR_POP", "COVAR_SAMP", "CREATE", "CROSS", "CURRENT", "CURRENT_CONNECTION", "CURRENT_DATE",
            "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_TRANSACTION", "CURRENT_USER", "CURSOR",
            "DATE", "DAY", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DELETE", "DELETING", "DETERMINISTIC",
            "DISCONNECT", "DISTINCT", "DOUBLE", "DROP", "ELSE", "END", "ESCAPE", "EXECUTE", "EXISTS", "EXTERNAL",
            "EXTRACT", "FALSE", "FETCH", "FILTER", "FLOAT", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION", "GDSCODE",
            "GLOBAL", "GRANT", "GROUP", "HAVING", "HOUR", "IN", "INDEX", "INNER", "INSENSITIVE", "INSERT",
            "INSERTING", "INT", "INTEGER", "INTO", "IS", "JOIN", "LEADING", "LEFT", "LIKE", "LONG", "LOWER", "MAX",
            "MERGE", "MIN", "MINUTE", "MONTH", "NATIONAL", "NATURAL", "NCHAR", "NO", "NOT", "NULL", "NUMERIC",
            "OCTET_LENGTH", "OF", "OFFSET", "ON", "ONLY", "OPEN", "OR", "ORDER", "OUTER", "OVER", "PARAMETER",
            "PLAN", "POSITION", "POST_EVENT", "PRECISION", "PRIMARY", "PROCEDURE", "REAL", "RECORD_VERSION",
            "RECREATE", "RECURSIVE", "REFERENCES", "REGR_AVGX", "REGR_AVGY", "REGR_COUNT", "REGR_INTERCEPT",
            "REGR_R2", "REGR_SLOPE", "REGR_SXX", "REGR_SXY", "REGR_SYY", "RELEASE", "RETURN", "RETURNING_VALUES",
            "RETURNS", "REVOKE", "RIGHT", "ROLLBACK", "ROW", "ROW_COUNT", "ROWS", "SAVEPOINT", "SCROLL", "SECOND",
            "SELECT", "SENSITIVE", "SET", "SIMILAR", "SMALLINT", "SOME", "SQLCODE", "SQLSTATE", "START",
            "STDDEV_POP", "STDDEV_SAMP", "SUM", "TABLE", "THEN", "TIME", "TIMESTAMP", "TO", "TRAILING", "TRIGGER",
            "TRIM", "TRUE", "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPDATING", "UPPER", "USER", "USING", "VALUE",
            "VALUES", "VAR_POP", "VAR_SAMP", "VARCHAR", "VARIABLE", "VARYING", "VIEW", "WHEN", "WHERE", "WHILE",
            "WITH", "YEAR", "LOCALTIME", "LOCALTIMESTAMP",
        };
        for (const char* word : list) w.insert(QString::fromLatin1(word));
        return w;
    }();
    return words;
}

namespace {

// The kinds of database objects whose names DbNameTaken can look up.
enum class TDbName { Table, Column, Sequence, Trigger, Constraint };

// Whether the database already has an object of that kind and name (ATable:
// the table of a column).
bool DbNameTaken(TDbName AKind, const QString& AName, const QString& ATable = {})
{
    // For constraints the index catalogue is asked as well, so a constraint name cannot clash with
    // an existing index name.
    QStringList sql;
    switch (AKind) {
    case TDbName::Table:
        sql << S("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = :NAME");
        break;
    case TDbName::Column:
        sql << S("select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :TBL and RDB$FIELD_NAME = :NAME");
        break;
    case TDbName::Sequence:
        sql << S("select 1 from RDB$GENERATORS where RDB$GENERATOR_NAME = :NAME");
        break;
    case TDbName::Trigger:
        sql << S("select 1 from RDB$TRIGGERS where RDB$TRIGGER_NAME = :NAME");
        break;
    case TDbName::Constraint:
        sql << S("select 1 from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = :NAME")
            << S("union all") << S("select 1 from RDB$INDICES where RDB$INDEX_NAME = :NAME");
        break;
    }
    auto q = NewIBSQL();
    q->SQL = sql;
    q->ParamByName(S("NAME")).SetAsString(AName);
    if (AKind == TDbName::Column) q->ParamByName(S("TBL")).SetAsString(ATable);
    TIBSQLCloser closer{*q};
    q->ExecQuery();
    // The name counts as taken when the query returns any row.
    return !q->Eof();
}

// The engine itself is asked too, so that a word reserved by a later
// version of the server than the list above knows is refused here and not
// by the server: as a column name after "T." a reserved word is a syntax
// error (-104), any other name an unknown column (-206).
bool EngineReservesWord(const QString& AName)
{
    // Without an open connection and transaction the engine cannot be asked, so the word then
    // passes this test.
    if (!IBDatabase || !IBDatabase->Connected() || !IBTransaction || !IBTransaction->InTransaction()) return false;
    auto q = NewIBSQL();
    q->ParamCheck = false;
    // Only prepared, never run. ParamCheck is off so the text is sent as it stands.
    q->SQL = QStringList{S("select T.") + AName + S(" from RDB$DATABASE T")};
    try {
        q->Prepare();
    } catch (const EIBError& E) {
        // Any other prepare error, such as an unknown column, means the word is not reserved.
        return E.SQLCode == -104;
    }
    return false;
}

// The form of a name: characters, reserved words, length.
QString CheckForm(const QString& AName)
{
    // The whole name, not a line of it: "$" alone also matches before a
    // final line break.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(S("[A-Z][A-Z0-9_]*")));
    // Control, format and line or paragraph separator characters are refused first, so the later
    // messages can quote the name without breaking the text.
    for (const QChar c : AName)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return S("Имя недопустимо: в нём есть перевод строки, табуляция или другой невидимый знак");
    // Only uppercase Latin letters, digits and underscore are accepted, beginning with a letter,
    // so a lowercase name fails here.
    if (!plain.match(AName).hasMatch())
        return F("Имя \"%s\" недопустимо: оно должно начинаться с латинской буквы и состоять только из латинских "
                 "букв, цифр и знака подчёркивания",
                 {AName});
    if (IsReservedWord(AName))
        return F("Имя \"%s\" недопустимо: это зарезервированное слово базы данных", {AName});
    // Only ASCII passes the pattern above, so the byte count equals the character count shown in
    // the message.
    if (AName.toUtf8().size() > MaxIdentifierBytes)
        return F("Имя \"%s\" слишком длинное: допустимо не более %d символов", {AName, MaxIdentifierBytes});
    // Asked last, because asking the engine runs a query and the cheaper tests have already caught
    // most names.
    if (EngineReservesWord(AName))
        return F("Имя \"%s\" недопустимо: это зарезервированное слово базы данных", {AName});
    return {};
}

// A name made from the typed one (a constraint, a trigger) must fit as well.
QString CheckDerived(const QString& AName, const QString& ADerived)
{
    // Checks only the length of a derived name. Whether that name is already taken is checked by
    // the callers.
    if (ADerived.toUtf8().size() > MaxIdentifierBytes)
        return F("Имя \"%s\" слишком длинное: из него получается имя \"%s\" длиннее %d символов",
                 {AName, ADerived, MaxIdentifierBytes});
    return {};
}

QString Taken(const QString& AName, const QString& AWhat)
{
    return F("Имя \"%s\" уже занято: в базе данных есть %s \"%s\"", {AName, AWhat, AName});
}

}  // namespace

// Trims only spaces, not tabs or line breaks, so those reach CheckForm and are refused there. The
// result is uppercased to match the form CheckForm accepts.
QString NormalizeName(const QString& AName)
{
    int from = 0;
    int to = int(AName.size());
    while (from < to && AName[from] == u' ') ++from;
    while (to > from && AName[to - 1] == u' ') --to;
    return AName.mid(from, to - from).toUpper();
}

bool IsReservedWord(const QString& AName)
{
    return ReservedWords().contains(AName.toUpper());
}

// For table ORDERS with key ORD_ID the derived names checked are ORD_ID (the sequence), PK_ORD_ID
// and CHG$ORDERS.
QString CheckTableName(const QString& ATable, const QString& APKField)
{
    QString reason = CheckForm(ATable);
    if (!reason.isEmpty()) return reason;
    // The catalogue is asked before the database, so a system table of the catalogue gets a
    // message of its own.
    if (ObjList)
        for (TObj* o : *ObjList)
            if (o->Table == ATable)
                return o->Sys ? F("Имя \"%s\" занято системной таблицей каталога \"%s\"", {ATable, o->Capt})
                              : F("Имя \"%s\" уже занято: это таблица объекта \"%s\"", {ATable, o->Capt});
    if (DbNameTaken(TDbName::Table, ATable)) return Taken(ATable, S("таблица"));
    // With no key field given, the names derived from it are not checked.
    if (APKField.isEmpty()) return {};
    const QString constraint = S("PK_") + APKField;
    for (const QString& derived : {APKField, constraint, ChangeTriggerName(ATable)}) {
        reason = CheckDerived(ATable, derived);
        if (!reason.isEmpty()) return reason;
    }
    if (DbNameTaken(TDbName::Sequence, APKField))
        return F("Имя \"%s\" уже занято: в базе данных есть последовательность \"%s\"", {ATable, APKField});
    if (DbNameTaken(TDbName::Constraint, constraint))
        return F("Имя \"%s\" уже занято: в базе данных есть ограничение \"%s\"", {ATable, constraint});
    return {};
}

QString CheckFieldName(const TObj* AObj, const QString& AField, TFldType AFldType, bool AAgr)
{
    QString reason = CheckForm(AField);
    if (!reason.isEmpty()) return reason;
    // A name is refused if the catalogue already has it among the object's fields or the database
    // table already has a column of that name.
    if ((AObj->FldList && AObj->FldList->GetFldByFldName(AField)) ||
        DbNameTaken(TDbName::Column, AField, AObj->Table))
        return F("Имя \"%s\" уже занято: в таблице \"%s\" есть поле с таким именем", {AField, AObj->Table});
    // A link field brings a foreign key constraint named as in CreateLinkSql.
    if (AFldType == ftFK) {
        const QString constraint = F("FK_%s_%s", {AObj->Table, AField});
        reason = CheckDerived(AField, constraint);
        if (!reason.isEmpty()) return reason;
        if (DbNameTaken(TDbName::Constraint, constraint))
            return F("Имя \"%s\" уже занято: в базе данных есть ограничение \"%s\"", {AField, constraint});
    }
    // A summing field brings three triggers named after it, as in AgrTriggersSql.
    if (AAgr)
        for (const char* suffix : {"_AI", "_AD", "_AU"}) {
            const QString trigger = AField + S(suffix);
            reason = CheckDerived(AField, trigger);
            if (!reason.isEmpty()) return reason;
            if (DbNameTaken(TDbName::Trigger, trigger))
                return F("Имя \"%s\" уже занято: в базе данных есть триггер \"%s\"", {AField, trigger});
        }
    return {};
}

QString CheckIndexName(const QStringList& AFields)
{
    // The same name CreateIndexSql gives the constraint. The field names are not checked for form
    // here.
    const QString name = S("UN_") + AFields.join(u'_');
    if (name.toUtf8().size() > MaxIdentifierBytes)
        return F("Имя ограничения \"%s\" длиннее %d символов", {name, MaxIdentifierBytes});
    if (DbNameTaken(TDbName::Constraint, name))
        return F("Имя \"%s\" уже занято: в базе данных есть ограничение \"%s\"", {name, name});
    return {};
}
