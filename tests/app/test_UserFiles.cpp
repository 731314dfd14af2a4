// The first start of an installed client: the demo database in the user's
// data folder and a client.ini naming it in the user's configuration folder,
// made once and then left alone; client.ini found there when the program's
// folder has none.
#include "app/Ini.h"
#include "app/UserFiles.h"
#include "app/func.h"
#include "core/IBX.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString ReadText(const QString& AFileName)
{
    QFile f(AFileName);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(FirstStart, MakesTheDemoDatabaseAndItsSettingsOnceThenLeavesThemAlone)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // An installed program's folder: the set-up program beside the client.
    const QString program = tmp.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-initdb"),
                            program + QStringLiteral("/velmora-initdb")));
    const QString config = tmp.filePath(QStringLiteral("config/velmora"));
    const QString data = tmp.filePath(QStringLiteral("data/velmora"));
    const QString base = data + QStringLiteral("/base.fdb");
    const QString ini = config + QStringLiteral("/client.ini");

    const QString status = PrepareFirstStart(program, config, data);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Создана демонстрационная база данных ") + base)) << status.toStdString();
    EXPECT_TRUE(status.contains(ini)) << status.toStdString();
    EXPECT_EQ(ReadText(ini), QStringLiteral("[DataBase]\nDataBaseName=%1\nuser_name=SYSDBA\npassword=plumvexor\n").arg(base));
    {
        // The client reads it and finds the demo company's user.
        TIBDatabase db;
        ReadClientIni(&db, ini, QStringLiteral("base.fdb"), QStringLiteral("UTF8"));
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL = QStringList{QStringLiteral("select count(*) from USR where USR_LOGIN = 'tormel'")};
        q.ExecQuery();
        EXPECT_EQ(q.Fields(0).AsInteger(), 1);
        q.Close();
    }

    // Configured: nothing more happens.
    EXPECT_EQ(PrepareFirstStart(program, config, data), QString());
    // The settings lost but the database still there: it is kept and named again.
    ASSERT_TRUE(QFile::remove(ini));
    const QDateTime made = QFileInfo(base).lastModified();
    const QString again = PrepareFirstStart(program, config, data);
    EXPECT_TRUE(again.startsWith(QStringLiteral("Подключена демонстрационная база данных ") + base)) << again.toStdString();
    EXPECT_EQ(QFileInfo(base).lastModified(), made);
    EXPECT_TRUE(QFileInfo::exists(ini));

    // A client.ini beside the program is the program's own: nothing is made.
    const QString other = tmp.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("2")));
    QFile beside(program + QStringLiteral("2/client.ini"));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    EXPECT_EQ(PrepareFirstStart(program + QStringLiteral("2"), other, other), QString());
    EXPECT_FALSE(QFileInfo::exists(other));
}

TEST(FirstStart, AFailedSetUpSaysWhyAndWritesNoSettings)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString program = tmp.filePath(QStringLiteral("bin"));  // no set-up program there
    ASSERT_TRUE(QDir().mkpath(program));
    const QString config = tmp.filePath(QStringLiteral("config"));
    QString message;
    try {
        PrepareFirstStart(program, config, tmp.filePath(QStringLiteral("data")));
    } catch (const Exception& e) {
        message = e.Message();
    }
    EXPECT_TRUE(message.startsWith(QStringLiteral("Не удалось создать демонстрационную базу данных "))) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(config + QStringLiteral("/client.ini")));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("data/base.fdb"))));
}

TEST(ClientIni, FoundInTheUserConfigurationFolderWhenTheProgramsHasNone)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const QString savedDir = ClientIniDir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.path()));
    ClientIniDir.clear();
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/client.ini");
    const QString user = tmp.path() + QStringLiteral("/velmora/client.ini");
    EXPECT_EQ(UserClientIniFileName(), user);
    EXPECT_EQ(ClientIniFileName(), beside) << "neither exists: the program's own, as always";
    ASSERT_TRUE(QDir().mkpath(tmp.path() + QStringLiteral("/velmora")));
    QFile f(user);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(ClientIniFileName(), QFileInfo::exists(beside) ? beside : user);
    ClientIniDir = savedDir;
    if (saved.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
