/*
 * Finds the user's configuration and data folders through QStandardPaths and sets up the first
 * start of an installed client. FirstStartDue needs the installed layout and no client.ini either
 * beside the executable or in the user's configuration folder. The no-argument PrepareFirstStart
 * then passes the program folder, the folder of the user's client.ini and the data folder to the
 * three-argument one. That function reuses or builds base.fdb by running the set-up program, and
 * only then writes a client.ini naming it and returns a status line.
 */
#include "UserFiles.h"

#include "core/SysUtils.h"
#include "core/Variant.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
const char* const kFolder = "velmora";
const char* const kIni = "client.ini";

}  // namespace

QString UserClientIniFileName()
{
    // The path includes the subfolder, so its QFileInfo::path() is the configuration folder that
    // the no-argument PrepareFirstStart passes on as AConfigDir.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QLatin1String(kFolder) + QLatin1Char('/') + QLatin1String(kIni));
}

QString UserDataDir()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QLatin1String(kFolder));
}

bool ProgramInstalled()
{
    return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/velmora")).isDir();
}

QString PrepareFirstStart(const QString& AProgramDir, const QString& AConfigDir, const QString& ADataDir)
{
    const QString ini = QDir(AConfigDir).filePath(QLatin1String(kIni));
    // Checked again here so that direct callers with other folders also skip when either file
    // exists; the empty result means nothing was done.
    if (QFileInfo::exists(QDir(AProgramDir).filePath(QLatin1String(kIni))) || QFileInfo::exists(ini)) return {};

    if (!QDir().mkpath(ADataDir))
        throw Exception(Format(QStringLiteral("Не удалось создать папку \"%s\""), {ADataDir}));
    const QString base = QDir(ADataDir).filePath(QStringLiteral("base.fdb"));
    QString status;
    // A base.fdb left by an earlier start, for example one whose client.ini could not be written,
    // is reused rather than built again.
    if (QFileInfo::exists(base)) {
        status = Format(QStringLiteral("Подключена демонстрационная база данных %s"), {base});
    } else {
        QProcess initdb;
        initdb.setProcessChannelMode(QProcess::MergedChannels);
        initdb.start(QDir(AProgramDir).filePath(QStringLiteral("velmora-initdb")), {QStringLiteral("--demo"), base});
        // Waits at most 300000 ms, which is five minutes. On timeout the process is killed below.
        const bool finished = initdb.waitForFinished(300000);
        const QString output = QString::fromUtf8(initdb.readAll()).trimmed();
        // A failure is a timeout, a crash or a nonzero exit code. The message uses the merged
        // output, or QProcess's error string when there was none, as when the program could not
        // start at all.
        if (!finished || initdb.exitStatus() != QProcess::NormalExit || initdb.exitCode() != 0) {
            if (!finished) initdb.kill();
            // The partial file is removed so the next start runs the set-up program again instead
            // of reusing it through the exists check above.
            QFile::remove(base);
            throw Exception(Format(QStringLiteral("Не удалось создать демонстрационную базу данных %s: %s"),
                                   {base, output.isEmpty() ? initdb.errorString() : output}));
        }
        status = Format(QStringLiteral("Создана демонстрационная база данных %s"), {base});
    }

    // The configuration folder is created only once the database exists, so a failed build leaves
    // no client.ini that names a missing file.
    if (!QDir().mkpath(AConfigDir))
        throw Exception(Format(QStringLiteral("Не удалось создать папку \"%s\""), {AConfigDir}));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        throw Exception(Format(QStringLiteral("Не удалось записать файл \"%s\": %s"), {ini, file.errorString()}));
    file.write(QStringLiteral("[DataBase]\nDataBaseName=%1\nuser_name=SYSDBA\npassword=plumvexor\n")
                   .arg(base)
                   .toUtf8());
    // The result of write is not checked, so the flush result is what reports a failed write. The
    // file closes when the QFile goes out of scope.
    if (!file.flush())
        throw Exception(Format(QStringLiteral("Не удалось записать файл \"%s\": %s"), {ini, file.errorString()}));
    // The status sentence is followed by the ini path in parentheses.
    return status + QStringLiteral(" (настройки: ") + ini + QLatin1Char(')');
}

bool FirstStartDue()
{
    return ProgramInstalled() && !QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/client.ini")) &&
           !QFileInfo::exists(UserClientIniFileName());
}

QString PrepareFirstStart()
{
    if (!FirstStartDue()) return {};
    return PrepareFirstStart(QCoreApplication::applicationDirPath(), QFileInfo(UserClientIniFileName()).path(),
                             UserDataDir());
}
