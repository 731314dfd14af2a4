// velmora-initdb: creates a new Velmora database file.
//   velmora-initdb [--demo] [--large N] [--objects N] PATH
// Prints one line per step done. Exit codes: 0 done, 1 failed (nothing is
// left behind; an existing file is never touched), 2 bad arguments.
//   velmora-initdb --check PATH
// Checks the catalogue of an existing database and prints one line per
// problem. Exit codes: 0 sound, 1 problems found or the file cannot be
// read, 2 bad arguments.
//   velmora-initdb --live PATH
// Adds the change log and the change triggers that let clients follow
// other users' changes to a database made before them (does nothing when
// they are there). Exit codes as above.
//   velmora-initdb --repair PATH
// Makes the summing triggers again from the catalogue and recounts every
// total in one transaction, printing one line per change. Exit codes: 0
// done (or nothing to repair), 1 failed (nothing changed), 2 bad arguments.
//   velmora-initdb --accounts [--demo ...] PATH     a new database with the roles
//   velmora-initdb --accounts DATABASE              the roles on an existing one
//   velmora-initdb --add-user LOGIN --password P [--name NAME] [--admin] DATABASE
//   velmora-initdb --set-password LOGIN --password P DATABASE
//   velmora-initdb --make-admin LOGIN | --no-admin LOGIN | --remove-user LOGIN DATABASE
// Accounts live in the server's security database, so the account commands
// name the database through the server (localhost/PORT:/path). They connect
// as the owner: ISC_USER and ISC_PASSWORD, SYSDBA and plumvexor by default.

#include "DbChanges.h"
#include "DbSetup.h"
#include "DbWide.h"

#include "core/IBX.h"
#include "meta/Accounts.h"

#include "core/SysUtils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <functional>

namespace {

void Print(FILE* AStream, const QString& AText)
{
    const QByteArray bytes = (AText + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), AStream);
    std::fflush(AStream);
}

const QString kUsage = QStringLiteral(
    "Использование: velmora-initdb [--demo] [--large N] [--objects N] PATH\n"
    "               velmora-initdb --check PATH\n"
    "               velmora-initdb --live PATH\n"
    "               velmora-initdb --repair PATH\n"
    "Создаёт новую базу данных Velmora в файле PATH: системные таблицы, таблицы кодов,\n"
    "описывающий себя каталог и пользователя tormel. Существующий файл не перезаписывается.\n"
    "  --demo      добавить демонстрационную торговую компанию (клиенты, товары, сделки,\n"
    "              платежи, отгрузки, второй пользователь vesnina)\n"
    "  --large N   добавить объект \"Большой список\" с N записями (N от 1 до 10000000)\n"
    "  --objects N широкий каталог из N однотипных объектов для замеров (N от 2 до 5000)\n"
    "  --check     проверить каталог существующей базы PATH: файла или базы на сервере\n"
    "              (localhost/3051:/путь/base.fdb); ничего не меняет\n"
    "  --live      добавить в существующую базу PATH журнал изменений и триггеры, по которым\n"
    "              списки и карточки видят изменения других пользователей\n"
    "  --repair    создать заново триггеры суммирующих полей по каталогу и пересчитать все итоги\n"
    "              базы PATH (одной транзакцией)\n"
    "  --accounts  роли пользователя и администратора с правами на таблицы (новая база PATH\n"
    "              или существующая база DATABASE)\n"
    "Учётные записи (DATABASE через сервер: localhost/ПОРТ:/путь; владелец базы из ISC_USER\n"
    "и ISC_PASSWORD, по умолчанию SYSDBA и plumvexor):\n"
    "  velmora-initdb --add-user LOGIN --password P [--name ИМЯ] [--admin] DATABASE\n"
    "  velmora-initdb --set-password LOGIN --password P DATABASE\n"
    "  velmora-initdb --make-admin LOGIN | --no-admin LOGIN | --remove-user LOGIN DATABASE\n"
    "  --          конец параметров (для пути, начинающегося с \"-\")");

struct TArgs {
    TDbSetupOptions Options;
    QString Path;
    QString Error;  // empty: the arguments are fine
    bool Accounts = false;  // --accounts: the roles on the new database
};

TArgs ParseArgs(const QStringList& AArgs)
{
    TArgs r;
    bool options = true;
    bool large = false;
    for (int i = 0; i < AArgs.size(); ++i) {
        const QString& a = AArgs[i];
        if (options && a == QStringLiteral("--")) {
            options = false;
        } else if (options && a == QStringLiteral("--accounts")) {
            r.Accounts = true;
        } else if (options && a == QStringLiteral("--demo")) {
            if (r.Options.Demo)
                return {{}, {}, QStringLiteral("параметр --demo указан дважды")};
            r.Options.Demo = true;
        } else if (options && a == QStringLiteral("--large")) {
            if (large)
                return {{}, {}, QStringLiteral("параметр --large указан дважды")};
            if (i + 1 >= AArgs.size())
                return {{}, {}, QStringLiteral("после --large не указано число записей")};
            bool ok = false;
            const qlonglong n = AArgs[++i].toLongLong(&ok);
            if (!ok || n < 1 || n > 10000000)
                return {{}, {}, QStringLiteral("число записей --large должно быть целым от 1 до 10000000: %1").arg(AArgs[i])};
            r.Options.Large = static_cast<int>(n);
            large = true;
        } else if (options && a == QStringLiteral("--objects")) {
            if (r.Options.Objects > 0)
                return {{}, {}, QStringLiteral("параметр --objects указан дважды")};
            if (i + 1 >= AArgs.size())
                return {{}, {}, QStringLiteral("после --objects не указано число объектов")};
            bool ok = false;
            const int n = AArgs[++i].toInt(&ok);
            if (!ok || n < 2 || n > kWideObjectsMax)
                return {{}, {}, QStringLiteral("число объектов --objects должно быть целым от 2 до %1: %2")
                                    .arg(kWideObjectsMax)
                                    .arg(AArgs[i])};
            r.Options.Objects = n;
        } else if (options && a.startsWith(u'-')) {
            return {{}, {}, QStringLiteral("неизвестный параметр: %1").arg(a)};
        } else if (!r.Path.isEmpty()) {
            return {{}, {}, QStringLiteral("неверные аргументы: %1").arg(AArgs.join(u' '))};
        } else if (a.isEmpty()) {
            return {{}, {}, QStringLiteral("путь к файлу базы данных пуст")};
        } else {
            r.Path = a;
        }
    }
    if (r.Path.isEmpty())
        r.Error = QStringLiteral("не указан файл базы данных");
    return r;
}

// Runs one command of the tool: a failure is printed and gives exit code 1.
int Run(const std::function<int()>& ACommand)
{
    try {
        return ACommand();
    } catch (const Exception& e) {
        Print(stderr, QStringLiteral("velmora-initdb: ") + e.Message());
    } catch (const std::exception& e) {
        Print(stderr, QStringLiteral("velmora-initdb: ") + QString::fromUtf8(e.what()));
    }
    return 1;
}

}  // namespace

// The owner's connection parameters (ISC_USER, ISC_PASSWORD).
QString OwnerUser()
{
    return qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
}
QString OwnerPassword()
{
    return qEnvironmentVariable("ISC_PASSWORD", QStringLiteral("plumvexor"));
}

void SetUpRoles(const QString& ADatabase)
{
    SetUpAccountRoles(ADatabase, OwnerUser(), OwnerPassword());
}

// The account commands: their first argument names the command; answers
// -1 when AArgs is not one of them.
int AccountCommand(const QStringList& AArgs)
{
    static const QStringList kCommands{QStringLiteral("--add-user"), QStringLiteral("--set-password"),
                                       QStringLiteral("--make-admin"), QStringLiteral("--no-admin"),
                                       QStringLiteral("--remove-user")};
    const bool roles = AArgs.size() == 2 && AArgs[0] == QStringLiteral("--accounts");
    if (!roles && (AArgs.isEmpty() || !kCommands.contains(AArgs[0]))) return -1;
    const auto bad = [](const QString& AText) {
        Print(stderr, QStringLiteral("velmora-initdb: ") + AText);
        Print(stderr, kUsage);
        return 2;
    };
    if (roles)
        return Run([&] {
            SetUpRoles(AArgs[1]);
            Print(stdout, QStringLiteral("Роли %1 и %2 с правами на таблицы: %3").arg(UserRole, AdminRole, AArgs[1]));
            return 0;
        });
    const QString command = AArgs[0];
    if (AArgs.size() < 3) return bad(QStringLiteral("после %1 нужны логин и база данных").arg(command));
    const QString login = AArgs[1];
    QString name, password, database;
    bool admin = false, hasPassword = false;
    for (int i = 2; i < AArgs.size(); ++i) {
        const QString& a = AArgs[i];
        if ((a == QStringLiteral("--name") || a == QStringLiteral("--password")) && i + 1 < AArgs.size()) {
            (a == QStringLiteral("--name") ? name : password) = AArgs[++i];
            hasPassword = hasPassword || a == QStringLiteral("--password");
        } else if (a == QStringLiteral("--admin") && command == QStringLiteral("--add-user")) {
            admin = true;
        } else if (a.startsWith(QStringLiteral("--")) || !database.isEmpty()) {
            return bad(QStringLiteral("неверные аргументы: %1").arg(AArgs.join(u' ')));
        } else {
            database = a;
        }
    }
    if (database.isEmpty()) return bad(QStringLiteral("не указана база данных"));
    const bool needsPassword = command == QStringLiteral("--add-user") || command == QStringLiteral("--set-password");
    if (needsPassword != hasPassword)
        return bad(needsPassword ? QStringLiteral("%1 требует --password").arg(command)
                                 : QStringLiteral("%1 не принимает --password").arg(command));
    return Run([&] {
        TAccountAdmin accounts(database, OwnerUser(), OwnerPassword(), true);
        if (command == QStringLiteral("--add-user")) {
            accounts.AddUser(login, name, password, admin);
            Print(stdout, QStringLiteral("Пользователь %1 добавлен%2").arg(login, admin ? QStringLiteral(" (администратор)") : QString()));
        } else if (command == QStringLiteral("--set-password")) {
            accounts.SetPassword(login, password);
            Print(stdout, QStringLiteral("Пароль пользователя %1 изменён").arg(login));
        } else if (command == QStringLiteral("--remove-user")) {
            bool kept = false;
            accounts.RemoveUser(login, &kept);
            Print(stdout, kept ? QStringLiteral("Учётная запись %1 удалена; запись в USR осталась: на неё ссылаются данные").arg(login)
                               : QStringLiteral("Пользователь %1 удалён").arg(login));
        } else {
            const bool makeAdmin = command == QStringLiteral("--make-admin");
            accounts.SetAdmin(login, makeAdmin);
            Print(stdout, makeAdmin ? QStringLiteral("%1 теперь администратор").arg(login)
                                    : QStringLiteral("%1 больше не администратор").arg(login));
        }
        return 0;
    });
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    if (args.size() == 1 && (args[0] == QStringLiteral("-h") || args[0] == QStringLiteral("--help"))) {
        Print(stdout, kUsage);
        return 0;
    }
    if (!args.isEmpty() && args[0] == QStringLiteral("--check")) {
        if (args.size() != 2 || args[1].isEmpty()) {
            Print(stderr, QStringLiteral("velmora-initdb: после --check нужен один файл базы данных"));
            Print(stderr, kUsage);
            return 2;
        }
        return Run([&] {
            const QStringList problems = CheckVelmoraDatabase(args[1]);
            for (const QString& p : problems) Print(stdout, p);
            if (!problems.isEmpty()) {
                Print(stderr, QStringLiteral("velmora-initdb: каталог не согласован, проблем: %1").arg(problems.size()));
                return 1;
            }
            Print(stdout, QStringLiteral("Каталог согласован: %1").arg(args[1]));
            return 0;
        });
    }
    if (!args.isEmpty() && args[0] == QStringLiteral("--live")) {
        if (args.size() != 2 || args[1].isEmpty()) {
            Print(stderr, QStringLiteral("velmora-initdb: после --live нужен один файл базы данных"));
            Print(stderr, kUsage);
            return 2;
        }
        return Run([&] {
            AddChangeTrackingToFile(args[1], [](const QString& ALine) { Print(stdout, ALine); });
            return 0;
        });
    }
    if (!args.isEmpty() && args[0] == QStringLiteral("--repair")) {
        if (args.size() != 2 || args[1].isEmpty()) {
            Print(stderr, QStringLiteral("velmora-initdb: после --repair нужен один файл базы данных"));
            Print(stderr, kUsage);
            return 2;
        }
        return Run([&] {
            const QStringList changes = RepairVelmoraDatabase(args[1]);
            for (const QString& c : changes) Print(stdout, c);
            Print(stdout, changes.isEmpty() ? QStringLiteral("Исправлять нечего: %1").arg(args[1])
                                            : QStringLiteral("Исправлено: %1, изменений: %2").arg(args[1]).arg(changes.size()));
            return 0;
        });
    }
    const int account = AccountCommand(args);
    if (account >= 0) return account;
    const TArgs parsed = ParseArgs(args);
    if (!parsed.Error.isEmpty()) {
        Print(stderr, QStringLiteral("velmora-initdb: ") + parsed.Error);
        Print(stderr, kUsage);
        return 2;
    }

    return Run([&] {
        CreateVelmoraDatabase(parsed.Path, parsed.Options, [](const QString& ALine) { Print(stdout, ALine); });
        if (parsed.Accounts) {
            SetUpRoles(QFileInfo(parsed.Path).absoluteFilePath());
            Print(stdout, QStringLiteral("Роли %1 и %2 с правами на таблицы созданы").arg(UserRole, AdminRole));
        }
        return 0;
    });
}
