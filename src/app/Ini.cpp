/*
 * Reads an INI settings file into maps of section to key to value, with section and key names
 * lower-cased so that every lookup ignores case. The constructor does all the parsing, and
 * ReadString and ValueExists only look in the maps. A file that cannot be opened leaves the maps
 * empty, so every read returns its default. ReadClientIni uses these to fill a database
 * component's name and connection parameters from the DataBase section.
 */
#include "Ini.h"

#include "core/IBX.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {
// The file's text: UTF-8 (with or without a byte order mark) when the bytes
// are valid UTF-8, otherwise Windows-1251, in which settings files written
// by Windows editors come.
QString DecodeIniText(const QByteArray& ABytes)
{
    // UTF-8 is tried first because hasError reports any invalid sequence, which is how non-UTF-8
    // text is recognised.
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(ABytes);
    if (!utf8.hasError()) return text;
    QStringDecoder cp1251("windows-1251");
    if (cp1251.isValid()) return cp1251(ABytes);
    // Used only where this Qt build has no Windows-1251 codec; Latin-1 maps each byte to one
    // character, so it cannot fail.
    return QString::fromLatin1(ABytes);
}
}  // namespace

TIniFile::TIniFile(const QString& AFileName)
{
    QFile f(AFileName);
    // An unopenable file is not an error: the object stays empty and reads give their defaults.
    if (!f.open(QIODevice::ReadOnly)) return;
    // Lines end in CR LF, LF or a lone CR (old Mac editors).
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = DecodeIniText(f.readAll()).split(lineEnd);
    QString section;
    bool inSection = false;
    for (const QString& rawLine : lines) {
        QString line = rawLine.trimmed();
        // The line is trimmed first, so indented comments are skipped as well.
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            int close = line.indexOf(u']');
            // The name runs to the first ']', or to the end of the line when there is none; for
            // example "[ DataBase ]x" gives "database".
            section = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed().toLower();
            inSection = true;
            // Creates the section even when it has no keys, so an empty section still exists in
            // the maps.
            FSections[section];
            continue;
        }
        // Key lines before the first section header are dropped.
        if (!inSection) continue;
        int eq = line.indexOf(u'=');
        // Skips lines with no '=' (-1) and lines whose key would be empty ('=' at 0).
        if (eq <= 0) continue;
        QString key = line.left(eq).trimmed().toLower();
        // The first occurrence of a key wins, as with the Windows profile API.
        auto& keys = FSections[section];
        if (!keys.contains(key)) keys.insert(key, line.mid(eq + 1).trimmed());
    }
}

QString TIniFile::ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const
{
    auto s = FSections.constFind(ASection.toLower());
    if (s == FSections.constEnd()) return ADefault;
    auto k = s->constFind(AKey.toLower());
    return k == s->constEnd() ? ADefault : *k;
}

bool TIniFile::ValueExists(const QString& ASection, const QString& AKey) const
{
    auto s = FSections.constFind(ASection.toLower());
    return s != FSections.constEnd() && s->contains(AKey.toLower());
}

void ReadClientIni(TIBDatabase* ADatabase, const QString& AIniFileName, const QString& ADefaultDatabaseName,
                   const QString& ACharset)
{
    const QString section = QStringLiteral("DataBase");
    TIniFile ini(AIniFileName);
    ADatabase->DatabaseName = ini.ReadString(section, QStringLiteral("DataBaseName"), ADefaultDatabaseName);
    // The list is cleared so that repeated calls do not pile up parameters.
    ADatabase->Params.clear();
    // When the file has an encrypted user name, no plain user_name parameter is added here at all;
    // the same holds for the password below.
    if (!ini.ValueExists(section, QStringLiteral("crypt_user_name")))
        ADatabase->Params << QStringLiteral("user_name=") + ini.ReadString(section, QStringLiteral("user_name"),
                                                                          QStringLiteral("SYSDBA"));
    if (!ini.ValueExists(section, QStringLiteral("crypt_password")))
        ADatabase->Params << QStringLiteral("password=") + ini.ReadString(section, QStringLiteral("password"),
                                                                         QStringLiteral("plumvexor"));
    // The character set always comes from the caller, never from the file.
    ADatabase->Params << QStringLiteral("lc_ctype=") + ACharset;
}
