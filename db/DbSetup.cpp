/*
 * Builds Velmora database files and opens existing ones for checking and repair. CreateDatabase is
 * the shared creation path: it refuses an existing target, reads every set-up file first, creates
 * the file, runs .sql files as scripts and loads .json files through one loader, and then runs an
 * optional extra step before closing. Any failure after creation removes the file.
 * CreateVelmoraDatabase reads and completes the catalogue before anything is made, and passes the
 * table writing, check, commit and change tracking as that extra step. Check and repair open an
 * existing database, by server name or by file, and each works in a single transaction.
 */
#include "DbSetup.h"

#include "DbCatalogue.h"
#include "DbChanges.h"
#include "DbCatalogueWriter.h"
#include "DbRepair.h"
#include "DbCheck.h"
#include "DbData.h"
#include "DbDemo.h"
#include "DbScript.h"
#include "DbWide.h"

#include "core/IBX.h"
#include "core/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace {

// The embedded engine does not check credentials; these are the ones the
// client connects with by default (client.ini), so the owner matches.
const QString kUser = QStringLiteral("SYSDBA");
const QString kPassword = QStringLiteral("plumvexor");

// Sends ALine to ALog when a logger was given; an empty std::function is skipped.
void Say(const std::function<void(const QString&)>& ALog, const QString& ALine)
{
    if (ALog)
        ALog(ALine);
}

// Reads the whole file, resource paths included, as UTF-8; a file that cannot be opened raises
// Exception with Qt's error text.
QString ReadSetupFile(const QString& AName)
{
    QFile f(AName);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось прочитать файл %1: %2").arg(AName, f.errorString()));
    return QString::fromUtf8(f.readAll());
}

// Name shown in messages: resource paths without the ":/" prefix.
QString ShortName(const QString& AName)
{
    // For example, ":/db/system.sql" becomes "db/system.sql"; any other path is unchanged.
    return AName.startsWith(QStringLiteral(":/")) ? AName.mid(2) : AName;
}

}  // namespace

QStringList VelmoraSetupFiles()
{
    // CreateDatabase applies files in list order, so the script that makes the tables precedes the
    // data loaded into them.
    return {QStringLiteral(":/db/system.sql"), QStringLiteral(":/db/system.json")};
}

namespace {

using TSetupStep = std::function<void(TIBDatabase*, TIBTransaction*)>;

// AThen, when given, runs on the open connection after all files are applied and before it closes,
// so its failures also remove the file.
void CreateDatabase(const QString& APath, const QStringList& AFiles, const std::function<void(const QString&)>& ALog,
                    const TSetupStep& AThen)
{
    const QFileInfo info(APath);
    // The absolute path is used for the creation, the messages and the removal alike.
    const QString path = info.absoluteFilePath();
    // isSymLink is checked as well because exists() follows links, so a dangling link would
    // otherwise pass.
    if (info.exists() || info.isSymLink())
        throw Exception(QStringLiteral("Файл базы данных уже существует: %1").arg(path));

    // Everything is read before the file is made, so a missing set-up file
    // leaves nothing behind.
    QList<QString> texts;
    for (const QString& name : AFiles) {
        // Only the extension decides later how a file is applied, so other kinds are refused
        // before anything is created.
        if (!name.endsWith(QStringLiteral(".sql")) && !name.endsWith(QStringLiteral(".json")))
            throw Exception(QStringLiteral("Неизвестный вид файла установки: %1 (ожидается .sql или .json)").arg(name));
        texts.append(ReadSetupFile(name));
    }

    try {
        // A failure here is rewrapped with the path; it is thrown outside the next try, so no
        // removal is attempted for it.
        TIBDatabase::CreateDatabase(path, kUser, kPassword, QStringLiteral("UTF8"));
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Не удалось создать базу данных %1:\n%2").arg(path, e.Message()));
    }
    Say(ALog, QStringLiteral("Создан файл базы данных: %1").arg(path));

    try {
        auto db = std::make_unique<TIBDatabase>();
        db->DatabaseName = path;
        db->Params = QStringList{QStringLiteral("user_name=") + kUser, QStringLiteral("password=") + kPassword,
                                 QStringLiteral("lc_ctype=UTF8")};
        db->Open();

        auto tr = std::make_unique<TIBTransaction>(db.get());
        // Reads see committed rows, and with nowait a lock conflict fails at once instead of
        // waiting.
        tr->Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                 QStringLiteral("nowait")};
        TDbDataLoader loader(db.get(), tr.get());
        for (int i = 0; i < AFiles.size(); ++i) {
            const QString source = ShortName(AFiles[i]);
            if (AFiles[i].endsWith(QStringLiteral(".sql"))) {
                // Scripts run on the connection rather than through tr, and answer how many
                // statements they executed.
                int count = RunSqlScript(db.get(), texts[i], source);
                Say(ALog, QStringLiteral("%1: выполнено операторов: %2").arg(source, QString::number(count)));
            } else {
                // Each data file gets its own transaction, committed before the next file is
                // applied.
                tr->StartTransaction();
                loader.Load(texts[i].toUtf8(), source, ALog);
                tr->Commit();
            }
        }
        // tr may be inactive here: committed after the last data file, or never started when there
        // was no .json file.
        if (AThen)
            AThen(db.get(), tr.get());
        // The transaction object is destroyed before the connection it was made for is closed.
        tr.reset();
        db->Close();
    } catch (const Exception& e) {
        // The connection objects are gone (closed) by now; the half-made file goes too.
        QFile::remove(path);
        throw Exception(QStringLiteral("Не удалось подготовить базу данных %1:\n%2").arg(path, e.Message()));
    } catch (...) {
        // Any other error also removes the file and is rethrown unchanged.
        QFile::remove(path);
        throw;
    }
    Say(ALog, QStringLiteral("База данных готова: %1").arg(path));
}

}  // namespace

void CreateDatabaseFromFiles(const QString& APath, const QStringList& AFiles,
                             const std::function<void(const QString&)>& ALog)
{
    CreateDatabase(APath, AFiles, ALog, {});
}

namespace {

// An existing database for the set-up's commands, as the owner: "host:/path"
// or "host/port:/path" goes to a server as it is; anything else is a file
// opened by the embedded engine.
std::unique_ptr<TIBDatabase> OpenExistingDatabase(const QString& APath)
{
    // For example, "localhost/3051:/data/base.fdb" and "server:/x" match the pattern and are
    // passed on as they are, while "/data/base.fdb" or "base.fdb" do not match and are made
    // absolute.
    auto db = std::make_unique<TIBDatabase>();
    static const QRegularExpression serverName(QStringLiteral("^[^/\\\\:]+(/[0-9]+)?:."));
    if (serverName.match(APath).hasMatch()) {
        db->DatabaseName = APath;
    } else {
        db->DatabaseName = QFileInfo(APath).absoluteFilePath();
        // Only local files are checked for existence here; a server path is left for Open to fail
        // on.
        if (!QFileInfo::exists(db->DatabaseName))
            throw Exception(QStringLiteral("Файл базы данных не найден: %1").arg(db->DatabaseName));
    }
    db->Params = QStringList{QStringLiteral("user_name=") + kUser, QStringLiteral("password=") + kPassword,
                             QStringLiteral("lc_ctype=UTF8")};
    db->Open();
    return db;
}

}  // namespace

QStringList CheckVelmoraDatabase(const QString& APath)
{
    auto db = OpenExistingDatabase(APath);
    auto tr = std::make_unique<TIBTransaction>(db.get());
    // The "read" parameter makes the transaction read-only, so the check cannot write.
    tr->Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait"),
                             QStringLiteral("read")};
    tr->StartTransaction();
    bool sales = false;
    {
        TIBSQL q(db.get(), tr.get());
        // The sales checks are switched on only when the catalogue has an object with table DEAL.
        q.SQL = QStringList{QStringLiteral("select count(*) from OBJ where OBJ_TABLE = 'DEAL'")};
        q.ExecQuery();
        sales = q.Fields(0).AsInteger() > 0;
        q.Close();
    }
    QStringList problems = CheckCatalogue(db.get(), tr.get(), TDbCheckOptions{.Sales = sales});
    tr.reset();
    db->Close();
    return problems;
}

QStringList RepairVelmoraDatabase(const QString& APath)
{
    auto db = OpenExistingDatabase(APath);
    auto tr = std::make_unique<TIBTransaction>(db.get());
    // This transaction may write, unlike the check's.
    tr->Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    tr->StartTransaction();
    QStringList changes;
    try {
        // The commit follows only when every field has been handled; any exception rolls back the
        // whole repair and is rethrown.
        changes = RepairSums(db.get(), tr.get());
        tr->Commit();
    } catch (...) {
        tr->Rollback();
        throw;
    }
    tr.reset();
    db->Close();
    return changes;
}

QStringList VelmoraCatalogueFiles(const TDbSetupOptions& AOptions)
{
    // The system catalogue is always read first, and the demo and large descriptions are read
    // after it.
    QStringList files{QStringLiteral(":/db/catalogue.json")};
    if (AOptions.Demo)
        files.append(QStringLiteral(":/db/demo.json"));
    if (AOptions.Large > 0)
        files.append(QStringLiteral(":/db/large.json"));
    return files;
}

void CreateVelmoraDatabase(const QString& APath, const TDbSetupOptions& AOptions,
                           const std::function<void(const QString&)>& ALog)
{
    // A negative count is refused, and 0 means no large list.
    if (AOptions.Large < 0)
        throw Exception(QStringLiteral("Число записей большого списка не может быть отрицательным: %1").arg(AOptions.Large));
    if (!AOptions.Catalogue) {
        // Without the catalogue only the plain set-up files are applied, so options that rely on
        // catalogue objects are refused.
        if (AOptions.Demo || AOptions.Large > 0 || AOptions.Objects > 0)
            throw Exception(QStringLiteral("Демонстрационная компания и большой список описываются в каталоге: "
                                           "база без каталога их не получает"));
        CreateDatabaseFromFiles(APath, VelmoraSetupFiles(), ALog);
        return;
    }

    // The descriptions are read and checked before the file is made, so a
    // mistake in them leaves nothing behind.
    TDbCatalogue cat;
    for (const QString& file : VelmoraCatalogueFiles(AOptions))
        cat.Read(ReadSetupFile(file).toUtf8(), ShortName(file));
    // The wide description is generated in memory and read under the name "wide";
    // WideCatalogueJson raises for counts outside 2..kWideObjectsMax.
    if (AOptions.Objects > 0)
        cat.Read(WideCatalogueJson(AOptions.Objects), QStringLiteral("wide"));
    // Complete runs after the last Read, so it sees every object read before it.
    cat.Complete();

    // The lambda captures cat and the options by reference, which is sound because CreateDatabase
    // calls it before returning.
    CreateDatabase(APath, VelmoraSetupFiles(), ALog, [&](TIBDatabase* ADb, TIBTransaction* ATr) {
        TDbCatalogueWriter writer(ADb, ATr);
        writer.CreateTables(cat, ALog);
        // The transaction is started again if CreateTables left none active, so the rows have one
        // to go into.
        if (!ATr->InTransaction())
            ATr->StartTransaction();
        writer.WriteRows(cat, ALog);
        if (AOptions.Demo)
            FillDemoRecords(writer, ALog);
        if (AOptions.Large > 0)
            FillLargeList(ADb, ATr, AOptions.Large, ALog);
        // The check runs before the commit: a problem throws, nothing is committed, and
        // CreateDatabase removes the file.
        const QStringList problems = CheckCatalogue(ADb, ATr, TDbCheckOptions{.Sales = AOptions.Demo});
        if (!problems.isEmpty())
            throw Exception(QStringLiteral("Каталог не согласован (%1):\n%2")
                                .arg(problems.size())
                                .arg(problems.join(u'\n')));
        ATr->Commit();
        // Change tracking is added after the catalogue commit, using the same transaction object.
        AddChangeTracking(ADb, ATr, ALog);
    });
}
