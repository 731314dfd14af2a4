// The statement text as the program writes it and as the server receives it.
#pragma once

#include <QString>
#include <QStringList>

// Splits a statement text into the text sent to the server (every parameter
// replaced by "?") and the parameter name of each "?" in order. Parameters are
// ":NAME" or ":0"; text inside quotes, double quotes and comments is kept as it is.
struct TParsedSql {
    QString Text;
    QStringList Names;  // upper case, one per "?", repeated names repeat
};
TParsedSql ParseSqlParams(const QString& AText);

// A text (a caption) made safe to stand inside a /* */ comment of a
// statement: "*/" would end the comment early and a NUL character would end
// the statement text, so neither can remain.
QString SqlCommentText(const QString& AText);
