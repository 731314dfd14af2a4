// Files the program wrote, read back with tools that are not ours: Debian's
// Python (openpyxl for workbooks, its csv module) and poppler's pdftotext.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Runs AProgram with AArgs (and AInput on its standard input); answers its
// standard output, failing the test when it does not end well.
inline QString RunTool(const QString& AProgram, const QStringList& AArgs, const QByteArray& AInput = {})
{
    QProcess p;
    p.start(AProgram, AArgs);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << AProgram.toStdString() << " did not start";
        return {};
    }
    if (!AInput.isEmpty()) p.write(AInput);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        ADD_FAILURE() << AProgram.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A Python script run by the system's Python (whose packages the set-up installs).
inline QString RunPython(const QString& AScript, const QStringList& AArgs)
{
    return RunTool(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), AScript} + AArgs);
}

// The text of a PDF (of pages AFirst..ALast, all when 0), laid out as on the page.
inline QString PdfText(const QString& APath, int AFirst = 0, int ALast = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (AFirst) args << QStringLiteral("-f") << QString::number(AFirst);
    if (ALast) args << QStringLiteral("-l") << QString::number(ALast);
    return RunTool(QStringLiteral("pdftotext"), args << APath << QStringLiteral("-"));
}

// "Pages" and "Page size" of pdfinfo.
inline QString PdfInfo(const QString& APath)
{
    return RunTool(QStringLiteral("pdfinfo"), {APath});
}
