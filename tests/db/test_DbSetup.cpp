/*
 * Checks how the database set-up builds a database. One database is made per suite and shared by
 * read-only checks of its tables, columns, keys, sequences, column types, domains, code tables and
 * user, each test opening its own connection. Standalone tests cover the configurator's DDL on the
 * provided domains, refusal and clean-up on bad input or options, and the step log. The Cascades
 * fixture loads a small labelled catalogue once, then runs delete statements case by case inside
 * transactions it rolls back, so each case starts from the same rows. The last group runs
 * velmora-initdb as a child process next to the test binary and checks its output, exit codes,
 * granted rights, --check and --repair.
 */
#include "DbData.h"
#include "DbSetup.h"
#include "DbTestConn.h"
#include "TestDb.h"

#include "core/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Every system table with exactly its columns.
struct TExpectedTable {
    // Table is the system table's name and Columns its complete column set, compared sorted so the
    // order here does not matter.
    const char* Table;
    QStringList Columns;
};

// The complete list of user tables a fresh database holds. The key and sequence checks derive each
// name from the table, e.g. USR gives USR_ID.
const TExpectedTable kSystemTables[] = {
    {"USR", {"USR_ID", "USR_LOGIN", "USR_NAME"}},
    {"OBJ", {"OBJ_ID", "OBJ_TABLE", "OBJ_CAPT", "OBJ_CAPT2", "OBJ_REF", "OBJ_META", "OBJ_SYS"}},
    {"FLD", {"FLD_ID", "OBJ_ID", "FLD_FIELD", "FLDTYPE_ID", "FLD_SIZE", "FLD_NOTNULL", "FLD_CAPT", "UNIQFLD_ID",
             "FLD_MAIN", "DEP_ID_AGR", "FLD_ID_AGR", "FLD_VIRT", "FLD_SYS", "FLD_FRMLHAVE", "FLD_DEF0"}},
    {"DEP", {"DEP_ID", "FLD_ID_PAR", "FLD_ID_CHI", "FKRULE_ID", "DEP_MAIN", "DEP_DET", "DEP_CAPT", "DEP_SYS",
             "DEP_NAME"}},
    {"UNIQFLD", {"UNIQFLD_ID"}},
    {"FLDTYPE", {"FLDTYPE_ID", "FLDTYPE_NAME"}},
    {"FKRULE", {"FKRULE_ID", "FKRULE_NAME"}},
    {"FRMLFUNC", {"FRMLFUNC_ID", "FRMLFUNC_NAME", "FRMLFUNC_CAPT"}},
    {"CTRLTRTP", {"CTRLTRTP_ID", "CTRLTRTP_NAME"}},
    {"FLTRTRTP", {"FLTRTRTP_ID", "FLTRTRTP_NAME"}},
    {"FRMLTREE", {"FRMLTREE_ID", "FLD_ID", "FRMLTREE_LFT", "FRMLTREE_RGT", "FRMLFUNC_ID", "FLD_ID_VALUE",
                  "FRMLTREE_PATHHAVE", "FRMLTREE_VALUE"}},
    {"FRMLTRPT", {"FRMLTRPT_ID", "FRMLTREE_ID", "FLD_ID"}},
    {"TBL", {"TBL_ID", "TBL_CAPT", "TBL_DEFAULT", "TBL_NAME", "OBJ_ID", "DEP_ID", "TBL_DEV"}},
    {"TBLTREE", {"TBLTREE_ID", "TBL_ID", "FLD_ID", "TBLTREE_LFT", "TBLTREE_RGT"}},
    {"USRTBL", {"USRTBL_ID", "USR_ID", "TBL_ID"}},
    {"CARD", {"CARD_ID", "CARD_CAPT", "CARD_DEFAULT", "CARD_NAME", "OBJ_ID", "CARD_WIDTH", "CARD_HEIGHTATR",
              "CARD_HEIGHTDET", "CARD_DEV"}},
    {"CTRLTREE", {"CTRLTREE_ID", "CARD_ID", "CTRLTREE_LFT", "CTRLTREE_RGT", "CTRLTRTP_ID", "FLD_ID",
                  "CTRLTREE_CLEFT", "CTRLTREE_CTOP", "CTRLTREE_CWIDTH", "CTRLTREE_CHEIGHT", "CTRLTREE_LLEFT",
                  "CTRLTREE_LTOP", "CTRLTREE_LWIDTH", "CTRLTREE_LHEIGHT", "CTRLTREE_CAPT", "CTRLTREE_ROADD",
                  "CTRLTREE_ROEDT"}},
    {"USRCARD", {"USRCARD_ID", "USR_ID", "CARD_ID"}},
    {"DETBOOK", {"DETBOOK_ID", "DETBOOK_CAPT", "DETBOOK_DEFAULT", "DETBOOK_NAME", "OBJ_ID", "DETBOOK_DEV"}},
    {"DETDEP", {"DETDEP_ID", "DETBOOK_ID", "DEP_ID"}},
    {"USRDET", {"USRDET_ID", "USR_ID", "DETBOOK_ID"}},
    {"FLTR", {"FLTR_ID", "FLTR_CAPT", "FLTR_NAME", "FLTR_ALWAYS", "FLTR_DEV", "TBL_ID", "DEP_ID", "OBJ_ID"}},
    {"FLTRTREE", {"FLTRTREE_ID", "FLTR_ID", "FLTRTREE_LFT", "FLTRTREE_RGT", "FLTRTRTP_ID", "FLTRTREE_NOT",
                  "FLTRTREE_VALUE", "FLD_ID", "DEP_ID", "FLTRTREE_NAME"}},
    {"FLTRTRPT", {"FLTRTRPT_ID", "FLTRTREE_ID", "FLD_ID"}},
    {"CURR", {"CURR_ID", "CURR_CODE", "CURR_NAME", "CURR_BASE"}},
    {"CURRATE", {"CURRATE_ID", "CURR_ID", "CURRATE_DATE", "CURRATE_VALUE"}},
    {"SCHEMALOCK", {"SCHEMALOCK_ID", "SCHEMALOCK_ATT", "SCHEMALOCK_USR", "SCHEMALOCK_SINCE"}},
};

// Flag columns (domain BOOL); every other non-text column is a plain
// integer except the few named in kNotInteger.
const QStringList kFlagColumns = {
    "OBJ.OBJ_REF", "OBJ.OBJ_META", "OBJ.OBJ_SYS", "FLD.FLD_NOTNULL", "FLD.FLD_MAIN", "FLD.FLD_VIRT",
    "FLD.FLD_SYS", "FLD.FLD_FRMLHAVE", "FLD.FLD_DEF0", "DEP.DEP_MAIN", "DEP.DEP_DET", "DEP.DEP_SYS",
    "FRMLTREE.FRMLTREE_PATHHAVE", "TBL.TBL_DEFAULT", "TBL.TBL_DEV", "CARD.CARD_DEFAULT", "CARD.CARD_DEV",
    "CTRLTREE.CTRLTREE_ROADD", "CTRLTREE.CTRLTREE_ROEDT", "DETBOOK.DETBOOK_DEFAULT", "DETBOOK.DETBOOK_DEV",
    "FLTR.FLTR_ALWAYS", "FLTR.FLTR_DEV", "FLTRTREE.FLTRTREE_NOT", "CURR.CURR_BASE"};
// Each entry is TABLE.COLUMN=domain in the form ColumnTypesFollowTheConventions builds. For a
// column on an automatically made RDB$ domain it is "type N" with the raw field type number.
const QStringList kNotInteger = {"FRMLTREE.FRMLTREE_VALUE=NUM184", "CURRATE.CURRATE_VALUE=NUM184",
                                 "CURRATE.CURRATE_DATE=DATEONLY", "SCHEMALOCK.SCHEMALOCK_SINCE=type 35"};

// Returns a sorted copy of the list, leaving the argument as it was.
QStringList Sorted(QStringList AList)
{
    std::sort(AList.begin(), AList.end());
    return AList;
}

// Returns an empty array when the file cannot be opened, so a missing file never equals the
// non-empty contents the tests expect.
QByteArray ReadAll(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT here returns from this helper only. The calling test goes on, and its later
// checks fail instead.
void WriteFile(const QString& APath, const QByteArray& AData)
{
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(AData);
}

// Counts across all tests in the process, so every NewPath call gives a new file name.
int g_fileNo = 0;
QString NewPath(const char* ASuffix)
{
    // E.g. the third call with ".fdb" gives "<tmp dir>/setup-3.fdb".
    return QStringLiteral("%1/setup-%2%3").arg(TestTmpDir()).arg(++g_fileNo).arg(QLatin1String(ASuffix));
}

// One database made by the set-up code, shared by the read-only checks.
class CreatedDatabase : public ::testing::Test {
protected:
    // Runs once before any test of the suite, so the file exists before the first fixture's
    // constructor opens it.
    static void SetUpTestSuite() { Path = new QString(FreshDatabase()); }
    // Frees only the path string; the database file itself stays.
    static void TearDownTestSuite()
    {
        delete Path;
        Path = nullptr;
    }
    // Each test gets a fresh connection to the shared file. The tests must not change the file,
    // because they share it in any order.
    CreatedDatabase() : Conn(*Path) {}

    static QString* Path;
    TDbTestConn Conn;
};
QString* CreatedDatabase::Path = nullptr;

}  // namespace

// Besides each table's columns, the last comparison proves there is no user table beyond
// kSystemTables.
TEST_F(CreatedDatabase, HasEverySystemTableWithExactlyItsColumns)
{
    QStringList expectedTables;
    for (const TExpectedTable& t : kSystemTables) {
        const QString table = QLatin1String(t.Table);
        expectedTables.append(table);
        // Failures name the table being checked.
        SCOPED_TRACE(t.Table);
        // Reads the column names of one table. trim removes the padding of the catalogue's
        // fixed-width names.
        EXPECT_EQ(Sorted(Conn.Column(QStringLiteral("select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS "
                                                    "where RDB$RELATION_NAME = '%1'")
                                         .arg(table))),
                  Sorted(t.Columns));
    }
    // RDB$SYSTEM_FLAG zero or null selects the tables the set-up made rather than the server's
    // own.
    EXPECT_EQ(Sorted(Conn.Column(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                                "where coalesce(RDB$SYSTEM_FLAG, 0) = 0"))),
              Sorted(expectedTables));
}

TEST_F(CreatedDatabase, EveryTableHasItsIntegerKeyConstraintAndSequence)
{
    QStringList keys;
    for (const TExpectedTable& t : kSystemTables) {
        const QString table = QLatin1String(t.Table);
        // Key column and sequence share a name: table plus "_ID", e.g. CARD gives CARD_ID.
        const QString key = table + QStringLiteral("_ID");
        keys.append(key);
        SCOPED_TRACE(t.Table);
        // Exactly one primary key segment is allowed, with the constraint named after its column,
        // e.g. "PK_CARD_ID:CARD_ID". A compound key would give two rows.
        EXPECT_EQ(Conn.Column(QStringLiteral("select trim(C.RDB$CONSTRAINT_NAME) || ':' || trim(S.RDB$FIELD_NAME) "
                                             "from RDB$RELATION_CONSTRAINTS C "
                                             "join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                                             "where C.RDB$RELATION_NAME = '%1' and C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'")
                                  .arg(table)),
                  QStringList{QStringLiteral("PK_%1:%1").arg(key)});
        // The key's type is read through its domain (RDB$FIELD_SOURCE), because a column on a
        // domain has no type of its own.
        EXPECT_EQ(Conn.Int(QStringLiteral("select F.RDB$FIELD_TYPE from RDB$RELATION_FIELDS R "
                                          "join RDB$FIELDS F on F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                                          "where R.RDB$RELATION_NAME = '%1' and R.RDB$FIELD_NAME = '%2'")
                               .arg(table, key)),
                  8);  // INTEGER
        // The sequence is at least at the highest key already used.
        EXPECT_GE(Conn.Int(QStringLiteral("select gen_id(%1, 0) - (select coalesce(max(%1), 0) from %2) "
                                          "from RDB$DATABASE")
                               .arg(key, table)),
                  0);
    }
    // The user sequences are exactly the key names, so there is one per table and no spare.
    EXPECT_EQ(Sorted(Conn.Column(QStringLiteral("select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS "
                                                "where coalesce(RDB$SYSTEM_FLAG, 0) = 0"))),
              Sorted(keys));
}

TEST_F(CreatedDatabase, ColumnTypesFollowTheConventions)
{
    // Text: UTF8 with the binary collation (logins and names match exactly).
    EXPECT_EQ(Conn.Column(QStringLiteral("select distinct F.RDB$CHARACTER_SET_ID || '/' || "
                                         "coalesce(R.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0) "
                                         "from RDB$RELATION_FIELDS R "
                                         "join RDB$RELATIONS T on T.RDB$RELATION_NAME = R.RDB$RELATION_NAME "
                                         "join RDB$FIELDS F on F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                                         "where coalesce(T.RDB$SYSTEM_FLAG, 0) = 0 and F.RDB$FIELD_TYPE = 37")),
              QStringList{QStringLiteral("4/0")});
    // This query has no system flag filter, so it covers every relation: a BOOL column anywhere
    // outside kFlagColumns fails.
    EXPECT_EQ(Sorted(Conn.Column(QStringLiteral("select trim(RDB$RELATION_NAME) || '.' || trim(RDB$FIELD_NAME) "
                                                "from RDB$RELATION_FIELDS where RDB$FIELD_SOURCE = 'BOOL'"))),
              Sorted(kFlagColumns));
    // Lists each user column that is neither integer (8) nor text (37). Flag columns are absent
    // because BOOL is an integer domain (type 8, see DomainsHaveTheirTypes), so only the four
    // kNotInteger entries remain.
    EXPECT_EQ(Sorted(Conn.Column(
                  QStringLiteral("select trim(R.RDB$RELATION_NAME) || '.' || trim(R.RDB$FIELD_NAME) || '=' || "
                                 "iif(R.RDB$FIELD_SOURCE starting with 'RDB$', 'type ' || F.RDB$FIELD_TYPE, "
                                 "trim(R.RDB$FIELD_SOURCE)) from RDB$RELATION_FIELDS R "
                                 "join RDB$RELATIONS T on T.RDB$RELATION_NAME = R.RDB$RELATION_NAME "
                                 "join RDB$FIELDS F on F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                                 "where coalesce(T.RDB$SYSTEM_FLAG, 0) = 0 and F.RDB$FIELD_TYPE not in (8, 37)"))),
              Sorted(kNotInteger));
}

TEST_F(CreatedDatabase, DomainsHaveTheirTypes)
{
    // name, field type, scale, precision (8 integer, 16 int64, 12 date)
    const char* expected[] = {"PK 8 0 0", "FK 8 0 0", "INTEG 8 0 0", "BOOL 8 0 0", "NUM182 16 -2 18",
                              "NUM183 16 -3 18", "NUM184 16 -4 18", "DATEONLY 12 0 0"};
    // Each expected line is also the query's output format, e.g. "NUM182 16 -2 18" means type 16,
    // scale -2, precision 18.
    for (const char* e : expected) {
        // The first word of the line is the domain name to look up.
        const QString name = QString::fromLatin1(e).section(u' ', 0, 0);
        SCOPED_TRACE(e);
        EXPECT_EQ(Conn.Column(QStringLiteral("select trim(RDB$FIELD_NAME) || ' ' || RDB$FIELD_TYPE || ' ' || "
                                             "coalesce(RDB$FIELD_SCALE, 0) || ' ' || coalesce(RDB$FIELD_PRECISION, 0) "
                                             "from RDB$FIELDS where RDB$FIELD_NAME = '%1'")
                                  .arg(name)),
                  QStringList{QString::fromLatin1(e)});
    }
}

TEST_F(CreatedDatabase, CodeTablesHoldExactlyTheNamesTheClientMaps)
{
    // Names are compared in key order, so both the names and their order by _ID are fixed.
    const struct {
        const char* Table;
        QStringList Names;
    } cases[] = {
        {"FLDTYPE", {"pk", "string", "fk", "int", "boolean", "num182", "num183", "num184", "date", "Formula"}},
        {"FKRULE", {"NoAction", "Cascade", "SetNull"}},
        {"FRMLFUNC", {"Add", "Ded", "Mul", "Div", "Rate", "CurD", "CurU", "ParId"}},
        {"CTRLTRTP", {"Root", "PageControl", "TabSheet", "EditStr", "EditInt", "EditNum182", "EditNum183",
                      "EditNum184", "EditObj", "DateEdit", "CheckBox", "Formula"}},
        {"FLTRTRTP", {"And", "Or", "Equal", "Greater", "Less", "Empty", "Containing", "Between", "In", "Exist"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Table);
        // The table name fills all three places, e.g. "select FRMLFUNC_NAME from FRMLFUNC order by
        // FRMLFUNC_ID".
        EXPECT_EQ(Conn.Column(QStringLiteral("select %1_NAME from %1 order by %1_ID").arg(QLatin1String(c.Table))),
                  c.Names);
    }
    // Every function has a caption of its own (shown in formula texts).
    const QStringList capts = Conn.Column(QStringLiteral("select coalesce(FRMLFUNC_CAPT, '') from FRMLFUNC"));
    // coalesce turns a null caption into '', which the next check rejects. Eight distinct values
    // for the eight functions mean no two share a caption.
    EXPECT_EQ(QSet<QString>(capts.begin(), capts.end()).size(), 8);
    EXPECT_FALSE(capts.contains(QString()));
}

TEST_F(CreatedDatabase, UserTormelLogsInByExactLogin)
{
    // USR_LOGIN uses the binary collation, so only the exact lower-case login matches and 'TORMEL'
    // finds no row.
    EXPECT_EQ(Conn.Column(QStringLiteral("select USR_NAME from USR where USR_LOGIN = 'tormel'")),
              QStringList{QStringLiteral("Тормель")});
    EXPECT_EQ(Conn.Int(QStringLiteral("select count(*) from USR where USR_LOGIN = 'TORMEL'")), 0);
}

// The statements the configurator generates for a new object and its fields
// work on the domains and the collation the database provides.
TEST(DbSetup, ConfiguratorDdlWorksOnTheDomainsAndUnicodeCi)
{
    const QString path = FreshDatabase();
    {
        TDbTestConn conn(path);
        // Each statement is committed on its own, so the next one sees the table and columns made
        // before it.
        const char* ddl[] = {
            "create table TBL12 (FLD40 PK NOT NULL)",
            "alter table TBL12 add constraint PK_FLD40 primary key (FLD40)",
            "create sequence FLD40",
            "alter table TBL12 add FLD41 varchar(50) character set UTF8 not null collate UNICODE_CI",
            "alter table TBL12 add FLD42 INTEG DEFAULT 0 not null",
            "alter table TBL12 add FLD43 BOOL DEFAULT 0 ",
            "alter table TBL12 add FLD44 NUM182 DEFAULT 0 not null",
            "alter table TBL12 add FLD45 NUM183 DEFAULT 0 ",
            "alter table TBL12 add FLD46 NUM184  ",
            "alter table TBL12 add FLD47 DATEONLY ",
            "alter table TBL12 add FLD48 FK ",
        };
        // The commit after each DDL statement lets the next one use what it made.
        for (const char* s : ddl) {
            conn.Exec(QString::fromLatin1(s));
            conn.Tr.Commit();
            conn.Tr.StartTransaction();
        }
        // FLD42 and FLD43 are omitted and take their default 0. The decimals are rounded to the
        // domain's scale: 1.239 gives 1.24, 2.0005 gives 2.001, 3.12345 gives 3.1235.
        conn.Exec(QStringLiteral("insert into TBL12 (FLD40, FLD41, FLD44, FLD45, FLD46, FLD47) "
                                 "values (1, 'Привет', 1.239, 2.0005, 3.12345, '2024-02-29')"));
        // An explicit null bypasses the default, and FLD43 allows it because it has no not null.
        conn.Exec(QStringLiteral("insert into TBL12 (FLD40, FLD41, FLD43) values (2, 'мир', null)"));
        conn.Tr.Commit();
        conn.Tr.StartTransaction();
        // Only row 1 is read: row 2's null FLD43 would make the whole concatenation null.
        EXPECT_EQ(conn.Column(QStringLiteral("select FLD42 || '|' || FLD43 || '|' || FLD44 || '|' || FLD45 || '|' || "
                                             "FLD46 || '|' || FLD47 from TBL12 where FLD40 = 1")),
                  QStringList{QStringLiteral("0|0|1.24|2.001|3.1235|2024-02-29")});
        EXPECT_EQ(conn.Int(QStringLiteral("select count(*) from TBL12 where FLD40 = 2 and FLD43 is null")), 1);
        // UNICODE_CI: Cyrillic compares without regard to case.
        EXPECT_EQ(conn.Int(QStringLiteral("select FLD40 from TBL12 where FLD41 = 'ПРИВЕТ'")), 1);
        // 'Мир' finds the row stored as 'мир'.
        EXPECT_EQ(conn.Int(QStringLiteral("select FLD40 from TBL12 where FLD41 = 'Мир'")), 2);
    }
    // A flag holds 0 or 1 only.
    TDbTestConn conn(path);
    // The BOOL domain rejects 2, and the server error comes back as Exception. It runs on a new
    // connection after the first one's scope has ended.
    EXPECT_THROW(conn.Exec(QStringLiteral("insert into TBL12 (FLD40, FLD41, FLD43) values (3, 'x', 2)")), Exception);
}

TEST(DbSetup, RefusesAnExistingFileWithoutTouchingIt)
{
    const QString path = NewPath(".fdb");
    const QByteArray content("not a database, keep me");
    // The file holds non-database bytes, so only the refusal keeps them intact.
    WriteFile(path, content);
    try {
        CreateVelmoraDatabase(path, TDbSetupOptions{});
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The message carries the absolute path, whatever form of path was passed in.
        EXPECT_EQ(e.Message(), QStringLiteral("Файл базы данных уже существует: %1").arg(QFileInfo(path).absoluteFilePath()));
    }
    // Byte-for-byte equal contents show the set-up neither wrote to the file nor removed it.
    EXPECT_EQ(ReadAll(path), content);
}

TEST(DbSetup, FailureRemovesTheHalfMadeFileAndReportsTheCause)
{
    const QString goodSql = NewPath(".sql");
    // The good script makes table A with X varchar(10) and its sequence A_ID, which the bad JSON
    // then fills.
    WriteFile(goodSql, "create table A (A_ID integer not null primary key, X varchar(10));\ncreate sequence A_ID;\n");
    const QString badSql = NewPath(".sql");
    WriteFile(badSql, "create table A (A_ID integer);\n\ncreate tabel B (Y integer);\n");
    const QString badJson = NewPath(".json");
    // A 13-character value for varchar(10): the server rejects the row, and the message names
    // file, table A, block 1 and row 1.
    WriteFile(badJson, R"({"tables": [{"table": "A", "columns": ["X"], "rows": [["0123456789abc"]]}]})");
    // This path is never written, so reading it fails.
    const QString missing = NewPath(".json");

    const struct {
        const char* Name;
        QStringList Files;
        QStringList MessageParts;
    } cases[] = {
        {"bad statement", {badSql}, {QStringLiteral("%1, строка 3: create tabel").arg(badSql), "tabel"}},
        {"server refuses a row", {goodSql, badJson},
         {QStringLiteral("%1: таблица A (блок 1), строка 1").arg(badJson), "truncation"}},
        {"missing set-up file", {goodSql, missing}, {QStringLiteral("Не удалось прочитать файл %1").arg(missing)}},
    };
    // Each case uses a new database path, so a file left behind by one case cannot be mistaken for
    // another's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = NewPath(".fdb");
        try {
            // The files run in the order listed, so goodSql creates A before badJson inserts into
            // it.
            CreateDatabaseFromFiles(path, c.Files);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            for (const QString& part : c.MessageParts)
                EXPECT_TRUE(e.Message().contains(part, Qt::CaseInsensitive)) << e.Message().toStdString();
        }
        // On any failure the half-made database file is removed.
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST(DbSetup, ImpossibleOptionsAreRefusedBeforeAnyFile)
{
    const struct {
        TDbSetupOptions Options;
        const char* Message;
    } cases[] = {
        {{.Large = -1}, "Число записей большого списка не может быть отрицательным: -1"},
        {{.Objects = 1}, "Число объектов широкого каталога должно быть от 2 до 5000: 1"},
        {{.Demo = true, .Catalogue = false},
         "Демонстрационная компания и большой список описываются в каталоге: база без каталога их не получает"},
    };
    // The options are checked before the file is made, so no case may leave a file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        const QString path = NewPath(".fdb");
        try {
            CreateVelmoraDatabase(path, c.Options);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
        }
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST(DbSetup, LogReportsEveryStep)
{
    const QString path = NewPath(".fdb");
    QStringList log;
    // The callback receives each log line in order as the set-up writes it.
    CreateVelmoraDatabase(path, TDbSetupOptions{}, [&](const QString& ALine) { log.append(ALine); });
    const QString abs = QFileInfo(path).absoluteFilePath();
    // Three lines at least: creation, the system.sql statement count, and the closing line.
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log.first(), QStringLiteral("Создан файл базы данных: %1").arg(abs));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("db/system.sql: выполнено операторов: "))) << log[1].toStdString();
    // Only a substring is fixed for the statement count, but the USR line must match exactly: one
    // row added.
    EXPECT_TRUE(log.contains(QStringLiteral("db/system.json: USR — добавлено строк: 1")));
    EXPECT_EQ(log.last(), QStringLiteral("База данных готова: %1").arg(abs));
}

// ----------------------------------------------------------------- cascades

namespace {

// A small catalogue: A (deals) <- B (lines) <- R (references to lines),
// A <- S (payments); a summing field of A over B, formulas (one through a
// path), views, cards, a detail set, filters, personal choices, currencies.
const char* kCatalogue = R"({"tables": [
  {"table": "OBJ", "columns": ["@", "OBJ_TABLE", "OBJ_CAPT"],
   "rows": [["A", "TA", "Сделки"], ["B", "TB", "Строки"], ["R", "TR", "Ссылки"], ["S", "TS", "Платежи"]]},
  {"table": "UNIQFLD", "columns": ["@"], "rows": [["u1"]]},
  {"table": "FLD", "columns": ["@", "OBJ_ID", "FLD_FIELD", "FLDTYPE_ID", "FLD_CAPT", "UNIQFLD_ID"],
   "rows": [
     ["a.id", "@A", "TA_ID", "#FLDTYPE.FLDTYPE_NAME=pk", "Код", null],
     ["a.name", "@A", "NAME", "#FLDTYPE.FLDTYPE_NAME=string", "Название", "@u1"],
     ["a.sum", "@A", "SUMMA", "#FLDTYPE.FLDTYPE_NAME=num182", "Сумма", null],
     ["b.id", "@B", "TB_ID", "#FLDTYPE.FLDTYPE_NAME=pk", "Код", null],
     ["b.a", "@B", "TA_ID", "#FLDTYPE.FLDTYPE_NAME=fk", "Сделка", null],
     ["b.amount", "@B", "AMOUNT", "#FLDTYPE.FLDTYPE_NAME=num182", "Количество", null],
     ["b.price", "@B", "PRICE", "#FLDTYPE.FLDTYPE_NAME=num182", "Цена", null],
     ["b.total", "@B", "TOTAL", "#FLDTYPE.FLDTYPE_NAME=num182", "Итого", null],
     ["b.note", "@B", "NOTE", "#FLDTYPE.FLDTYPE_NAME=string", "Примечание", null],
     ["b.capt", "@B", "CAPT", "#FLDTYPE.FLDTYPE_NAME=string", "Подпись", null],
     ["r.id", "@R", "TR_ID", "#FLDTYPE.FLDTYPE_NAME=pk", "Код", null],
     ["r.b", "@R", "TB_ID", "#FLDTYPE.FLDTYPE_NAME=fk", "Строка", null],
     ["r.val", "@R", "VAL", "#FLDTYPE.FLDTYPE_NAME=num182", "Цена строки", null],
     ["s.id", "@S", "TS_ID", "#FLDTYPE.FLDTYPE_NAME=pk", "Код", null],
     ["s.a", "@S", "TA_ID", "#FLDTYPE.FLDTYPE_NAME=fk", "Сделка", null]]},
  {"table": "DEP", "columns": ["@", "FLD_ID_PAR", "FLD_ID_CHI", "FKRULE_ID", "DEP_NAME"],
   "rows": [["l.ab", "@a.id", "@b.a", "#FKRULE.FKRULE_NAME=Cascade", "DealProd"],
            ["l.rb", "@b.id", "@r.b", "#FKRULE.FKRULE_NAME=NoAction", "RB"],
            ["l.as", "@a.id", "@s.a", "#FKRULE.FKRULE_NAME=Cascade", "DealPaym"]]},
  {"table": "FLD", "update": true, "columns": ["@", "DEP_ID_AGR", "FLD_ID_AGR"], "rows": [["a.sum", "@l.ab", "@b.amount"]]},
  {"table": "FRMLTREE", "columns": ["@", "FLD_ID", "FRMLTREE_LFT", "FRMLTREE_RGT", "FRMLFUNC_ID", "FLD_ID_VALUE",
                                    "FRMLTREE_PATHHAVE", "FRMLTREE_VALUE"],
   "rows": [["ft.mul", "@b.total", 1, 8, "#FRMLFUNC.FRMLFUNC_NAME=Mul", null, 0, null],
            ["ft.price", "@b.total", 2, 3, null, "@b.price", 0, null],
            ["ft.amount", "@b.total", 4, 5, null, "@b.amount", 0, null],
            ["ft.const", "@b.total", 6, 7, null, null, 0, 1.2],
            ["fr.val", "@r.val", 1, 2, null, "@b.price", 1, null]]},
  {"table": "FRMLTRPT", "columns": ["FRMLTREE_ID", "FLD_ID"], "rows": [["@fr.val", "@r.b"]]},
  {"table": "TBL", "columns": ["@", "TBL_NAME", "TBL_CAPT", "OBJ_ID", "DEP_ID"],
   "rows": [["t.a", "A", "Сделки", "@A", null], ["t.b", "B", "Строки", "@B", null],
            ["t.ab", "AB", "Строки сделки", null, "@l.ab"], ["t.rb", "RB", "Ссылки строки", null, "@l.rb"],
            ["t.s", "S", "Платежи", "@S", null]]},
  {"table": "TBLTREE", "columns": ["TBL_ID", "FLD_ID", "TBLTREE_LFT", "TBLTREE_RGT"],
   "rows": [["@t.a", "@a.id", 1, 4], ["@t.a", "@a.name", 2, 3],
            ["@t.b", "@b.id", 1, 8], ["@t.b", "@b.a", 2, 5], ["@t.b", "@a.name", 3, 4], ["@t.b", "@b.amount", 6, 7],
            ["@t.ab", "@b.id", 1, 4], ["@t.ab", "@b.amount", 2, 3],
            ["@t.rb", "@r.id", 1, 4], ["@t.rb", "@r.b", 2, 3],
            ["@t.s", "@s.id", 1, 4], ["@t.s", "@s.a", 2, 3]]},
  {"table": "USRTBL", "columns": ["USR_ID", "TBL_ID"],
   "rows": [["#USR.USR_LOGIN=tormel", "@t.a"], ["#USR.USR_LOGIN=tormel", "@t.ab"]]},
  {"table": "CARD", "columns": ["@", "CARD_NAME", "CARD_CAPT", "OBJ_ID"],
   "rows": [["c.a", "A", "Сделка", "@A"], ["c.b", "B", "Строка", "@B"]]},
  {"table": "CTRLTREE", "columns": ["CARD_ID", "CTRLTREE_LFT", "CTRLTREE_RGT", "CTRLTRTP_ID", "FLD_ID"],
   "rows": [["@c.a", 1, 4, "#CTRLTRTP.CTRLTRTP_NAME=Root", null],
            ["@c.a", 2, 3, "#CTRLTRTP.CTRLTRTP_NAME=EditStr", "@a.name"],
            ["@c.b", 1, 6, "#CTRLTRTP.CTRLTRTP_NAME=Root", null],
            ["@c.b", 2, 3, "#CTRLTRTP.CTRLTRTP_NAME=EditNum182", "@b.amount"],
            ["@c.b", 4, 5, "#CTRLTRTP.CTRLTRTP_NAME=EditStr", "@b.note"]]},
  {"table": "USRCARD", "columns": ["USR_ID", "CARD_ID"], "rows": [["#USR.USR_LOGIN=tormel", "@c.b"]]},
  {"table": "DETBOOK", "columns": ["@", "DETBOOK_NAME", "OBJ_ID"], "rows": [["d.a", "A", "@A"]]},
  {"table": "DETDEP", "columns": ["DETBOOK_ID", "DEP_ID"], "rows": [["@d.a", "@l.ab"], ["@d.a", "@l.as"]]},
  {"table": "USRDET", "columns": ["USR_ID", "DETBOOK_ID"], "rows": [["#USR.USR_LOGIN=tormel", "@d.a"]]},
  {"table": "FLTR", "columns": ["@", "FLTR_NAME", "FLTR_CAPT", "TBL_ID", "DEP_ID", "OBJ_ID"],
   "rows": [["f.b", "B", "Фильтр строк", "@t.b", null, null],
            ["f.lab", "AB", "Фильтр связи", null, "@l.ab", null],
            ["f.rb", "RB", "Фильтр ссылок", "@t.rb", null, null],
            ["f.s", "S", "Фильтр платежей", null, null, "@S"]]},
  {"table": "FLTRTREE", "columns": ["@", "FLTR_ID", "FLTRTREE_LFT", "FLTRTREE_RGT", "FLTRTRTP_ID", "FLD_ID", "DEP_ID",
                                    "FLTRTREE_VALUE"],
   "rows": [["n.b", "@f.b", 1, 6, "#FLTRTRTP.FLTRTRTP_NAME=And", null, null, null],
            ["n.b.amount", "@f.b", 2, 3, "#FLTRTRTP.FLTRTRTP_NAME=Equal", "@b.amount", null, "5"],
            ["n.b.name", "@f.b", 4, 5, "#FLTRTRTP.FLTRTRTP_NAME=Containing", "@a.name", null, "ООО"],
            ["n.lab", "@f.lab", 1, 2, "#FLTRTRTP.FLTRTRTP_NAME=Equal", "@b.capt", null, "x"],
            ["n.rb", "@f.rb", 1, 2, "#FLTRTRTP.FLTRTRTP_NAME=Exist", null, "@l.rb", null],
            ["n.s", "@f.s", 1, 2, "#FLTRTRTP.FLTRTRTP_NAME=Equal", "@s.a", "@l.as", "1"]]},
  {"table": "FLTRTRPT", "columns": ["FLTRTREE_ID", "FLD_ID"], "rows": [["@n.b.name", "@b.a"]]},
  {"table": "CURR", "columns": ["@", "CURR_BASE"], "rows": [["cur.rub", 1], ["cur.usd", 0]]},
  {"table": "CURRATE", "columns": ["CURR_ID", "CURRATE_DATE", "CURRATE_VALUE"],
   "rows": [["@cur.usd", "2024-01-01", 90.5], ["@cur.usd", "2024-02-01", 91.25]]}
]})";

// One scenario run within a single transaction, which the test rolls back afterwards.
struct TCascadeCase {
    const char* Name;
    QStringList Statements;  // "{label}" stands for the key of a catalogue row
    const char* Error;       // the last statement is refused with this text; nullptr: all succeed
    QList<QPair<const char*, int>> Counts;  // checked afterwards
};

// Loads kCatalogue once into a database holding only the schema and code tables, and keeps the
// loader for its labels. Every case rolls back, so the file keeps the catalogue as loaded.
class Cascades : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The schema and code tables only: the counts below are of the
        // fixture's own rows, without the catalogue describing itself.
        Path = new QString(NewPath(".fdb"));
        // VelmoraSetupFiles without any options, so the only catalogue rows are kCatalogue's.
        CreateDatabaseFromFiles(*Path, VelmoraSetupFiles());
        TDbTestConn conn(*Path);
        // The loader works through this connection's database and transaction. The connection ends
        // with this function.
        Loader = new TDbDataLoader(&conn.Db, &conn.Tr);
        // Rows named in the "@" column get labels such as b.total, which Resolve later turns into
        // keys.
        Loader->Load(QByteArray(kCatalogue), QStringLiteral("catalogue"));
        // Committed, so every test's own connection sees the catalogue.
        conn.Tr.Commit();
    }
    static void TearDownTestSuite()
    {
        delete Loader;
        delete Path;
    }

    // Replaces each {label} with the key IdOf gives for it. Each pass matches the first remaining
    // brace pair again from the start, because a replacement shifts later offsets. E.g. "in
    // ({t.b}, {t.ab})" takes two passes.
    static QString Resolve(QString ASql)
    {
        // [^}]+ stops at the first closing brace, so two labels in one statement match separately.
        static const QRegularExpression re(QStringLiteral("\\{([^}]+)\\}"));
        QRegularExpressionMatch m;
        while ((m = re.match(ASql)).hasMatch())
            ASql.replace(m.capturedStart(), m.capturedLength(), QString::number(Loader->IdOf(m.captured(1))));
        return ASql;
    }

    static QString* Path;
    static TDbDataLoader* Loader;  // keeps the labels; its connection is gone
};
QString* Cascades::Path = nullptr;
TDbDataLoader* Cascades::Loader = nullptr;

}  // namespace

TEST_F(Cascades, DeletesTakeTheirPartsAndRefuseWhileUsedElsewhere)
{
    // All cases share the one database and each is rolled back. E.g. the multi-statement case
    // removes R, which refers to B, and a.sum, which sums over B, before B itself can go. Alone,
    // deleting B is refused, and B's 7 fields and all 5 formula nodes remain.
    const TCascadeCase cases[] = {
        // Parts go with their whole.
        {"field takes its formula", {"delete from FLD where FLD_ID = {b.total}"}, nullptr,
         {{"select count(*) from FRMLTREE where FLD_ID = {b.total}", 0},
          {"select count(*) from FRMLTREE where FLD_ID = {r.val}", 1}}},
        {"formula node takes its path", {"delete from FRMLTREE where FRMLTREE_ID = {fr.val}"}, nullptr,
         {{"select count(*) from FRMLTRPT", 0}}},
        {"field takes its formula with the path", {"delete from FLD where FLD_ID = {r.val}"}, nullptr,
         {{"select count(*) from FRMLTREE where FLD_ID = {r.val}", 0}, {"select count(*) from FRMLTRPT", 0}}},
        {"view takes its columns and its filters", {"delete from TBL where TBL_ID = {t.b}"}, nullptr,
         {{"select count(*) from TBLTREE where TBL_ID = {t.b}", 0},
          {"select count(*) from FLTR where FLTR_ID = {f.b}", 0},
          {"select count(*) from FLTRTREE where FLTR_ID = {f.b}", 0},
          {"select count(*) from FLTRTRPT", 0},
          {"select count(*) from TBLTREE where TBL_ID = {t.a}", 2}}},
        {"view takes the personal choices", {"delete from TBL where TBL_ID = {t.a}"}, nullptr,
         {{"select count(*) from USRTBL where TBL_ID = {t.a}", 0}, {"select count(*) from USRTBL", 1}}},
        {"card takes its controls and personal choices", {"delete from CARD where CARD_ID = {c.b}"}, nullptr,
         {{"select count(*) from CTRLTREE where CARD_ID = {c.b}", 0},
          {"select count(*) from USRCARD", 0},
          {"select count(*) from CTRLTREE where CARD_ID = {c.a}", 2}}},
        {"detail set takes its composition and personal choices", {"delete from DETBOOK where DETBOOK_ID = {d.a}"},
         nullptr, {{"select count(*) from DETDEP", 0}, {"select count(*) from USRDET", 0}}},
        {"filter takes its nodes and their paths", {"delete from FLTR where FLTR_ID = {f.b}"}, nullptr,
         {{"select count(*) from FLTRTREE where FLTR_ID = {f.b}", 0},
          {"select count(*) from FLTRTRPT", 0},
          {"select count(*) from FLTRTREE", 3}}},
        {"filter node takes its path", {"delete from FLTRTREE where FLTRTREE_ID = {n.b.name}"}, nullptr,
         {{"select count(*) from FLTRTRPT", 0}}},
        {"user takes the personal choices", {"delete from USR where USR_LOGIN = 'tormel'"}, nullptr,
         {{"select count(*) from USRTBL", 0}, {"select count(*) from USRCARD", 0}, {"select count(*) from USRDET", 0}}},
        {"currency takes its rates", {"delete from CURR where CURR_ID = {cur.usd}"}, nullptr,
         {{"select count(*) from CURRATE", 0}}},
        {"unique set leaves its fields", {"delete from UNIQFLD where UNIQFLD_ID = {u1}"}, nullptr,
         {{"select count(*) from FLD where FLD_ID = {a.name} and UNIQFLD_ID is null", 1}}},
        {"link takes its views, their filters and its detail tabs", {"delete from DEP where DEP_ID = {l.rb}"}, nullptr,
         {{"select count(*) from TBL where TBL_ID = {t.rb}", 0},
          {"select count(*) from FLTR where FLTR_ID = {f.rb}", 0},
          {"select count(*) from FLD where FLD_ID = {r.b}", 1}}},
        {"object takes everything describing it", {"delete from OBJ where OBJ_ID = {S}"}, nullptr,
         {{"select count(*) from FLD where OBJ_ID = {S}", 0},
          {"select count(*) from DEP where DEP_ID = {l.as}", 0},
          {"select count(*) from TBL where TBL_ID = {t.s}", 0},
          {"select count(*) from FLTR where FLTR_ID = {f.s}", 0},
          {"select count(*) from DETDEP", 1},
          {"select count(*) from FLD where OBJ_ID = {A}", 3}}},
        {"object with a path formula", {"delete from OBJ where OBJ_ID = {R}"}, nullptr,
         {{"select count(*) from FLD where OBJ_ID = {R}", 0},
          {"select count(*) from FRMLTRPT", 0},
          {"select count(*) from DEP where DEP_ID = {l.rb}", 0},
          {"select count(*) from TBL where TBL_ID = {t.rb}", 0},
          {"select count(*) from FLTR where FLTR_ID = {f.rb}", 0}}},
        {"object with its own formulas, views, cards and filters once nothing uses it",
         {"delete from OBJ where OBJ_ID = {R}", "delete from FLD where FLD_ID = {a.sum}",
          "delete from OBJ where OBJ_ID = {B}"},
         nullptr,
         {{"select count(*) from FLD where OBJ_ID = {B}", 0},
          {"select count(*) from FRMLTREE", 0},
          {"select count(*) from TBL where TBL_ID in ({t.b}, {t.ab})", 0},
          {"select count(*) from CARD where CARD_ID = {c.b}", 0},
          {"select count(*) from FLTR where FLTR_ID in ({f.b}, {f.lab})", 0},
          {"select count(*) from DETDEP", 1},
          {"select count(*) from TBLTREE where TBL_ID = {t.a}", 2},
          {"select count(*) from FLD where OBJ_ID = {A}", 2}}},
        // Uses from elsewhere are refused, and nothing is half done.
        {"summed field", {"delete from FLD where FLD_ID = {b.amount}"},
         "Поле \"Количество\" нельзя удалить: его суммирует поле \"Сумма\"",
         {{"select count(*) from FLD where FLD_ID = {b.amount}", 1}}},
        {"field in another field's formula", {"delete from FLD where FLD_ID = {b.price}"},
         "Поле \"Цена\" нельзя удалить: оно используется в формуле поля \"Итого\"", {}},
        {"field in a view", {"delete from FLD where FLD_ID = {a.name}"},
         "Поле \"Название\" нельзя удалить: оно показано в представлении \"Сделки\"", {}},
        {"field on a card", {"delete from FLD where FLD_ID = {b.note}"},
         "Поле \"Примечание\" нельзя удалить: оно показано в карточке \"Строка\"", {}},
        {"field in a filter", {"delete from FLD where FLD_ID = {b.capt}"},
         "Поле \"Подпись\" нельзя удалить: оно используется в фильтре \"Фильтр связи\"", {}},
        {"link field on a formula path", {"delete from FLD where FLD_ID = {r.b}"},
         "Поле \"Строка\" нельзя удалить: оно используется в формуле поля \"Цена строки\"",
         {{"select count(*) from DEP where DEP_ID = {l.rb}", 1}, {"select count(*) from TBL where TBL_ID = {t.rb}", 1}}},
        {"link field of a summed link", {"delete from FLD where FLD_ID = {b.a}"},
         "нельзя удалить: по ней считается суммирующее поле \"Сумма\"",
         {{"select count(*) from DEP where DEP_ID = {l.ab}", 1}, {"select count(*) from TBL where TBL_ID = {t.ab}", 1}}},
        {"summed link", {"delete from DEP where DEP_ID = {l.ab}"},
         "Связь \"DealProd\" нельзя удалить: по ней считается суммирующее поле \"Сумма\"",
         {{"select count(*) from DETDEP", 2}, {"select count(*) from FLTR where FLTR_ID = {f.lab}", 1}}},
        {"link used by a filter of something else", {"delete from DEP where DEP_ID = {l.as}"},
         "Связь \"DealPaym\" нельзя удалить: она используется в фильтре \"Фильтр платежей\"", {}},
        {"object others refer to", {"delete from OBJ where OBJ_ID = {B}"},
         "Объект \"Строки\" нельзя удалить: на него ссылается объект \"Ссылки\"",
         {{"select count(*) from FLD where OBJ_ID = {B}", 7}, {"select count(*) from FRMLTREE", 5}}},
    };

    // One connection serves all cases; its transaction is rolled back and restarted between them.
    TDbTestConn conn(*Path);
    for (const TCascadeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        // Statements run in order. A refusal ends the case, and it must come from the last
        // statement.
        for (int i = 0; i < c.Statements.size(); ++i) {
            try {
                conn.Exec(Resolve(c.Statements[i]));
            } catch (const Exception& e) {
                error = e.Message();
                EXPECT_EQ(i, c.Statements.size() - 1) << "refused early: " << error.toStdString();
                break;
            }
        }
        // The expected error is a substring of the message. That is why "link field of a summed
        // link" can give only the message's tail.
        if (c.Error)
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.Error))) << "got: " << error.toStdString();
        else
            EXPECT_EQ(error, QString());
        // Counts are read in the same transaction after the refusal too, which shows a refused
        // delete removed nothing.
        for (const auto& [sql, count] : c.Counts)
            EXPECT_EQ(conn.Int(Resolve(QString::fromUtf8(sql))), count) << sql;
        // Undoes even the successful deletes, so the next case sees the full catalogue.
        conn.Tr.Rollback();
        conn.Tr.StartTransaction();
    }
}

// ---------------------------------------------------------------- the tool

namespace {

// Resolves the /proc/self/exe link to this test binary and looks for velmora-initdb in the same
// directory; this works only where /proc exists.
QString ToolPath()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() +
           QStringLiteral("/velmora-initdb");
}

// ExitCode stays -1 when the tool did not run to a normal end.
struct TToolRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Waits at most 120 s. A start failure, a timeout or a crash returns ExitCode -1 with empty
// output, so any expected exit code fails.
TToolRun RunTool(const QStringList& AArgs)
{
    QProcess p;
    p.start(ToolPath(), AArgs);
    TToolRun r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.ExitCode = p.exitCode();
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace

TEST(InitDbTool, CreatesTheDatabaseAndReportsTheSteps)
{
    ASSERT_TRUE(QFileInfo::exists(ToolPath())) << ToolPath().toStdString();
    const QString path = NewPath(".fdb");
    // The only argument is the path of a file that does not exist yet.
    const TToolRun r = RunTool({path});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.startsWith(QStringLiteral("Создан файл базы данных: %1\n").arg(path))) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.endsWith(QStringLiteral("База данных готова: %1\n").arg(path))) << r.Out.toStdString();
    TDbTestConn conn(path);
    // 10 is the number of names FLDTYPE holds in CodeTablesHoldExactlyTheNamesTheClientMaps.
    EXPECT_EQ(conn.Int(QStringLiteral("select count(*) from FLDTYPE")), 10);
}

TEST(InitDbTool, ExitCodesForFailureAndBadArguments)
{
    ASSERT_TRUE(QFileInfo::exists(ToolPath())) << ToolPath().toStdString();
    // Exit code 1 means the set-up refused; 2 means bad arguments.
    const QString existing = NewPath(".fdb");
    WriteFile(existing, "keep");
    // Never created: every case must fail before making it, which the end of the test checks.
    const QString fresh = NewPath(".fdb");
    const struct {
        const char* Name;
        QStringList Args;
        int ExitCode;
        QString ErrPart;
    } cases[] = {
        {"existing file", {existing}, 1, QStringLiteral("Файл базы данных уже существует: %1").arg(existing)},
        {"no path", {}, 2, QStringLiteral("Использование: velmora-initdb [--demo] [--large N] [--objects N] PATH")},
        {"two paths", {fresh, fresh}, 2, QStringLiteral("неверные аргументы")},
        {"unknown option", {QStringLiteral("--bogus"), fresh}, 2, QStringLiteral("неизвестный параметр: --bogus")},
        {"large without count", {fresh, QStringLiteral("--large")}, 2,
         QStringLiteral("после --large не указано число записей")},
        {"large zero", {QStringLiteral("--large"), QStringLiteral("0"), fresh}, 2,
         QStringLiteral("должно быть целым от 1 до 10000000: 0")},
        {"large not a number", {QStringLiteral("--large"), QStringLiteral("5x"), fresh}, 2,
         QStringLiteral("должно быть целым от 1 до 10000000: 5x")},
        {"demo twice", {QStringLiteral("--demo"), QStringLiteral("--demo"), fresh}, 2,
         QStringLiteral("параметр --demo указан дважды")},
        {"one object", {QStringLiteral("--objects"), QStringLiteral("1"), fresh}, 2,
         QStringLiteral("число объектов --objects должно быть целым от 2 до 5000: 1")},
        {"objects twice", {QStringLiteral("--objects"), QStringLiteral("3"), QStringLiteral("--objects"),
                           QStringLiteral("3"), fresh}, 2, QStringLiteral("параметр --objects указан дважды")},
    };
    // Each case must give its exit code and print its text on standard error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TToolRun r = RunTool(c.Args);
        EXPECT_EQ(r.ExitCode, c.ExitCode);
        EXPECT_TRUE(r.Err.contains(c.ErrPart)) << r.Err.toStdString();
    }
    // The existing file survives untouched.
    EXPECT_EQ(ReadAll(existing), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

TEST(InitDbTool, AccountsGiveTheTwoRolesTheirRightsOnEveryTable)
{
    const QString path = NewPath(".fdb");
    // --accounts together with --demo creates the database with the two roles and their grants.
    const TToolRun made = RunTool({QStringLiteral("--demo"), QStringLiteral("--accounts"), path});
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    // Opens a connection per call and joins the role's privilege letters on one object in sorted
    // order, e.g. four rows give "DISU". No rights give "".
    const auto rights = [&](const char* ARole, const char* AObject) {
        TDbTestConn c(path);
        return Sorted(c.Column(QStringLiteral("select trim(RDB$PRIVILEGE) from RDB$USER_PRIVILEGES "
                                              "where RDB$USER = '%1' and RDB$RELATION_NAME = '%2'")
                                   .arg(QLatin1String(ARole), QLatin1String(AObject))))
            .join(QString());
    };
    // Each row pairs an object with the sorted letters each role must hold on it, exactly.
    struct {
        const char* Object;
        const char* User;   // rights of VELMORA_USER
        const char* Admin;  // rights of VELMORA_ADMIN
    } cases[] = {
        {"DEAL", "DISU", "DIRSU"},      // a business table
        {"CURRATE", "DISU", "DIRSU"},   // rates are business data too
        {"OBJ", "S", "DIRSU"},          // the catalogue
        {"FLD", "S", "DIRSU"},
        {"USRTBL", "S", "DIRSU"},
        {"USR", "S", "DIRSU"},          // the users are the administrators'
        {"DEAL_ID", "G", "G"},          // the business table's sequence
        {"OBJ_ID", "", "G"},            // the catalogue's
        {"E_CATALOGUE", "G", "G"},      // the exception of the delete triggers
    };
    // Failures name the object.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Object);
        EXPECT_EQ(rights("VELMORA_USER", c.Object), QLatin1String(c.User));
        EXPECT_EQ(rights("VELMORA_ADMIN", c.Object), QLatin1String(c.Admin));
    }
    // The schema changes are the administrators' alone.
    TDbTestConn c(path);
    // The user role holds no right on any SQL$ relation.
    EXPECT_EQ(c.Int(QStringLiteral("select count(*) from RDB$USER_PRIVILEGES where RDB$USER = 'VELMORA_USER' "
                                   "and RDB$RELATION_NAME starting with 'SQL$'")),
              0);
    // The admin role holds at least two rights on SQL$ relations.
    EXPECT_GE(c.Int(QStringLiteral("select count(*) from RDB$USER_PRIVILEGES where RDB$USER = 'VELMORA_ADMIN' "
                                   "and RDB$RELATION_NAME starting with 'SQL$'")),
              2);
    // The total number of privileges, for comparison after a second run.
    const int all = c.Int(QStringLiteral("select count(*) from RDB$USER_PRIVILEGES"));

    // Run again on the existing file: nothing changes.
    const TToolRun again = RunTool({QStringLiteral("--accounts"), path});
    // A second --accounts run on an existing database succeeds instead of refusing the file.
    EXPECT_EQ(again.ExitCode, 0) << again.Err.toStdString();
    // The unchanged total shows the second run granted nothing twice.
    EXPECT_EQ(TDbTestConn(path).Int(QStringLiteral("select count(*) from RDB$USER_PRIVILEGES")), all);
}

TEST(InitDbTool, AccountCommandsRefuseWrongArguments)
{
    // No server need answer: every case must be refused on its arguments with exit code 2.
    const QString db = QStringLiteral("localhost/1:/nowhere.fdb");
    const struct {
        QStringList Args;
        QString ErrPart;
    } cases[] = {
        {{QStringLiteral("--add-user"), QStringLiteral("ann"), db}, QStringLiteral("--add-user требует --password")},
        {{QStringLiteral("--set-password"), QStringLiteral("ann"), db},
         QStringLiteral("--set-password требует --password")},
        {{QStringLiteral("--make-admin"), QStringLiteral("ann"), QStringLiteral("--password"), QStringLiteral("p"), db},
         QStringLiteral("--make-admin не принимает --password")},
        {{QStringLiteral("--remove-user"), QStringLiteral("ann")}, QStringLiteral("нужны логин и база данных")},
        {{QStringLiteral("--no-admin"), QStringLiteral("ann"), db, db}, QStringLiteral("неверные аргументы")},
        {{QStringLiteral("--no-admin"), QStringLiteral("ann"), QStringLiteral("--admin"), db},
         QStringLiteral("неверные аргументы")},
    };
    // The trace shows the argument list of the failing case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        const TToolRun r = RunTool(c.Args);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_TRUE(r.Err.contains(c.ErrPart)) << r.Err.toStdString();
    }
}

TEST(InitDbTool, CheckReportsASoundCatalogueAndEveryProblemOfAnExistingDatabase)
{
    ASSERT_TRUE(QFileInfo::exists(ToolPath())) << ToolPath().toStdString();
    const QString path = NewPath(".fdb");
    ASSERT_EQ(RunTool({path}).ExitCode, 0);
    // A freshly made database passes: exit code 0 and the agreement line on standard output.
    TToolRun r = RunTool({QStringLiteral("--check"), path});
    EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains(QStringLiteral("Каталог согласован"))) << r.Out.toStdString();

    // A view the configurator needs is gone: reported, and the exit code says so.
    {
        TDbTestConn conn(path);
        // Renaming the ParentLink view makes it look missing. The problem is listed on standard
        // output, and the overall verdict goes to standard error.
        conn.Exec(QStringLiteral("update TBL set TBL_NAME = 'Другое' where TBL_NAME = 'ParentLink'"));
        conn.Tr.Commit();
    }
    r = RunTool({QStringLiteral("--check"), path});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Out.contains(QStringLiteral("ParentLink"))) << r.Out.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("каталог не согласован"))) << r.Err.toStdString();

    // --check without a path is an argument error (2); a path with no database is a failure (1).
    EXPECT_EQ(RunTool({QStringLiteral("--check")}).ExitCode, 2);
    EXPECT_EQ(RunTool({QStringLiteral("--check"), NewPath(".fdb")}).ExitCode, 1);
}

// Totals broken on purpose with SQL, an old summing trigger, a system table
// without its mark and a caption with a line break: --check reports each;
// --repair makes the triggers again and recounts the totals, saying what it
// changed, and leaves the rest to the configurator.
TEST(InitDbTool, CheckFindsWrongTotalsAndRepairRecountsThem)
{
    ASSERT_TRUE(QFileInfo::exists(ToolPath())) << ToolPath().toStdString();
    // The demo database has the deals, lines and payments whose totals are broken below.
    const QString path = FreshDatabase(TDbSetupOptions{.Demo = true});
    TToolRun r = RunTool({QStringLiteral("--check"), path});
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    int deal = 0, line = 0;
    {
        TDbTestConn conn(path);
        // A deal with at least one payment, so its DEAL_PAID has payment rows to sum.
        deal = conn.Int(QStringLiteral("select min(DEAL_ID) from DEAL where exists (select * from DEALPAYM P "
                                       "where P.DEAL_ID = DEAL.DEAL_ID)"));
        line = conn.Int(QStringLiteral("select min(DEALPROD_ID) from DEALPROD"));
        ASSERT_GT(deal, 0);
        // Adding 100 makes the stored total differ from its payments. The message is matched up to
        // "хранится", because the stored value is not known here.
        conn.Exec(QStringLiteral("update DEAL set DEAL_PAID = DEAL_PAID + 100 where DEAL_ID = %1").arg(deal));
        // 99 is the stored value the check must quote.
        conn.Exec(QStringLiteral("update DEALPROD set DEALPROD_SHPD = 99 where DEALPROD_ID = %1").arg(line));
        // A trigger as an older version made it: an empty amount never reached the total.
        conn.Exec(QStringLiteral(
            "recreate trigger DEAL_SUM_AI for DEALPROD active after insert position 0 as begin "
            "if (NEW.DEALPROD_PAY <> 0) then update DEAL T set T.DEAL_SUM = T.DEAL_SUM + NEW.DEALPROD_PAY "
            "where T.DEAL_ID = NEW.DEAL_ID; end"));
        // Clears the system mark that --check expects on FLD and --repair leaves as it is.
        conn.Exec(QStringLiteral("update OBJ set OBJ_SYS = 0 where OBJ_TABLE = 'FLD'"));
        // ascii_char(10) puts a line feed into the caption. The check shows it as the two
        // characters \n.
        conn.Exec(QStringLiteral("update FLD set FLD_CAPT = 'Сумма' || ascii_char(10) || 'сделки' "
                                 "where FLD_FIELD = 'DEAL_SUM'"));
        conn.Tr.Commit();
    }
    r = RunTool({QStringLiteral("--check"), path});
    EXPECT_EQ(r.ExitCode, 1);
    // Splits the report into lines; has() then asks whether any line contains the given part.
    const QStringList found = r.Out.split(u'\n', Qt::SkipEmptyParts);
    const auto has = [&](const QString& APart) {
        return std::any_of(found.begin(), found.end(), [&](const QString& L) { return L.contains(APart); });
    };
    for (const QString& part : {
             QStringLiteral("Суммирующее поле DEAL.DEAL_PAID: итоги не равны суммам строк у записей: 1 (DEAL_ID = %1: "
                            "хранится ")
                 .arg(deal),
             QStringLiteral("Суммирующее поле DEALPROD.DEALPROD_SHPD: итоги не равны суммам строк у записей: 1 "
                            "(DEALPROD_ID = %1: хранится 99, сумма строк ")
                 .arg(line),
             QStringLiteral("текст триггера DEAL_SUM_AI отличается"),
             QStringLiteral("Системный объект FLD (\"Поле\") не отмечен как системный"),
             QStringLiteral("в FLD_CAPT \"Сумма\\nсделки\" управляющий символ"),
         })
        EXPECT_TRUE(has(part)) << part.toStdString() << "\n" << r.Out.toStdString();

    // The repair must succeed even though the system mark and the caption stay unchanged.
    r = RunTool({QStringLiteral("--repair"), path});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{
                  QStringLiteral("Суммирующее поле DEAL.DEAL_SUM: триггеры созданы заново по каталогу: DEAL_SUM_AI"),
                  r.Out.split(u'\n').value(1),
                  r.Out.split(u'\n').value(2),
                  QStringLiteral("Исправлено: %1, изменений: 3").arg(path),
              }))
        << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(QStringLiteral("Суммирующее поле DEAL.DEAL_PAID: пересчитано итогов: 1 (DEAL_ID = %1: было ")
                                   .arg(deal)))
        << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(QStringLiteral("Суммирующее поле DEALPROD.DEALPROD_SHPD: пересчитано итогов: 1 "
                                              "(DEALPROD_ID = %1: было 99, стало ")
                                   .arg(line)))
        << r.Out.toStdString();

    // What the repair does not touch is still reported; the totals are not.
    r = RunTool({QStringLiteral("--check"), path});
    // Still 1: the system mark and the control character remain, but no total is reported any
    // more.
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_FALSE(r.Out.contains(QStringLiteral("Суммирующее поле"))) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(QStringLiteral("Системный объект FLD"))) << r.Out.toStdString();
    {
        TDbTestConn conn(path);
        // Every deal's DEAL_PAID now equals the sum of its payments, with no payments counting as
        // 0.
        EXPECT_EQ(conn.Int(QStringLiteral("select count(*) from DEAL D where D.DEAL_PAID <> (select coalesce(sum("
                                          "P.DEALPAYM_SUM), 0) from DEALPAYM P where P.DEAL_ID = D.DEAL_ID)")),
                  0);
    }
    r = RunTool({QStringLiteral("--repair"), path});
    // A repair with nothing left to change prints only this line.
    EXPECT_EQ(r.Out, QStringLiteral("Исправлять нечего: %1\n").arg(path));
    // --repair without a path is an argument error.
    EXPECT_EQ(RunTool({QStringLiteral("--repair")}).ExitCode, 2);
}
