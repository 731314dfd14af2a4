// velmora-initdb: creates a new Velmora database file.
//   velmora-initdb [--demo] [--large N] [--objects N] PATH
// Prints one line per step done. Exit codes: 0 done, 1 failed (nothing is
// left behind; an existing file is never touched), 2 bad arguments.
//   velmora-initdb --check PATH
// Checks the catalogue of an existing database and prints one line per
// problem. Exit codes: 0 sound, 1 problems found or the file cannot be
// read, 2 bad arguments.
//   velmora-initdb --repair PATH
// Makes the summing triggers again from the catalogue and recounts every
// total in one transaction, printing one line per change. Exit codes: 0
// done (or nothing to repair), 1 failed (nothing changed), 2 bad arguments.

#include "DbSetup.h"
#include "DbWide.h"

#include "core/SysUtils.h"

#include <QCoreApplication>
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
    "               velmora-initdb --repair PATH\n"
    "Создаёт новую базу данных Velmora в файле PATH: системные таблицы, таблицы кодов,\n"
    "описывающий себя каталог и пользователя tormel. Существующий файл не перезаписывается.\n"
    "  --demo      добавить демонстрационную торговую компанию (клиенты, товары, сделки,\n"
    "              платежи, отгрузки, второй пользователь vesnina)\n"
    "  --large N   добавить объект \"Большой список\" с N записями (N от 1 до 10000000)\n"
    "  --objects N широкий каталог из N однотипных объектов для замеров (N от 2 до 5000)\n"
    "  --check     проверить каталог существующей базы PATH: файла или базы на сервере\n"
    "              (localhost/3051:/путь/base.fdb); ничего не меняет\n"
    "  --repair    создать заново триггеры суммирующих полей по каталогу и пересчитать все итоги\n"
    "              базы PATH (одной транзакцией)\n"
    "  --          конец параметров (для пути, начинающегося с \"-\")");

struct TArgs {
    TDbSetupOptions Options;
    QString Path;
    QString Error;  // empty: the arguments are fine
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
    const TArgs parsed = ParseArgs(args);
    if (!parsed.Error.isEmpty()) {
        Print(stderr, QStringLiteral("velmora-initdb: ") + parsed.Error);
        Print(stderr, kUsage);
        return 2;
    }

    return Run([&] {
        CreateVelmoraDatabase(parsed.Path, parsed.Options, [](const QString& ALine) { Print(stdout, ALine); });
        return 0;
    });
}
