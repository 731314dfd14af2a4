/*
 * Rewrites statement text for the server in a single left-to-right pass. SkipLiteral finds the end
 * of quoted text, double-quoted names, line and block comments and q-strings. ParseSqlParams
 * copies each of these unchanged and turns every ":NAME" outside them into "?". IsDdlText uses the
 * same skipping to reach the first keyword, and SqlCommentText makes text safe to embed inside a
 * block comment.
 */
#include "SqlParser.h"

#include "IBInternal.h"

namespace {

// A letter right before q' marks it as part of an identifier rather than a q-string opener, so
// this set also guards SkipLiteral.
bool IsNameChar(QChar AChar) { return AChar.isLetterOrNumber() || AChar == QLatin1Char('_') || AChar == QLatin1Char('$'); }

// End (exclusive) of the quoted text, comment or q-string starting at APos,
// or -1 when APos starts none of them.
qsizetype SkipLiteral(const QString& AText, qsizetype APos)
{
    const qsizetype N = AText.size();
    const QChar C = AText.at(APos);
    const QChar Next = APos + 1 < N ? AText.at(APos + 1) : QChar();
    if (C == QLatin1Char('\'') || C == QLatin1Char('"')) {
        qsizetype J = APos + 1;
        while (J < N) {
            // A doubled quote stays inside the literal, so 'it''s' ends only after the final
            // quote; an unterminated quote runs to the end of the text.
            if (AText.at(J) == C) {
                if (J + 1 < N && AText.at(J + 1) == C) {
                    J += 2;
                    continue;
                }
                return J + 1;
            }
            ++J;
        }
        return N;
    }
    if (C == QLatin1Char('-') && Next == QLatin1Char('-')) {
        // The server ends a line comment at a carriage return as well.
        qsizetype J = APos + 2;
        while (J < N && AText.at(J) != QLatin1Char('\n') && AText.at(J) != QLatin1Char('\r'))
            ++J;
        return J;
    }
    if (C == QLatin1Char('/') && Next == QLatin1Char('*')) {
        // An unclosed block comment swallows the rest of the text.
        const qsizetype J = AText.indexOf(QLatin1String("*/"), APos + 2);
        return J < 0 ? N : J + 2;
    }
    // q'<delimiter>...<closing delimiter>' strings.
    if ((C == QLatin1Char('q') || C == QLatin1Char('Q')) && Next == QLatin1Char('\'') && APos + 2 < N
        && (APos == 0 || !IsNameChar(AText.at(APos - 1)))) {
        const QChar Open = AText.at(APos + 2);
        QChar Close = Open;
        if (Open == QLatin1Char('('))
            Close = QLatin1Char(')');
        else if (Open == QLatin1Char('{'))
            Close = QLatin1Char('}');
        else if (Open == QLatin1Char('['))
            Close = QLatin1Char(']');
        else if (Open == QLatin1Char('<'))
            Close = QLatin1Char('>');
        // Any other delimiter closes with itself, so q'!a!' ends at "!'". The search starts after
        // the opening delimiter, so that delimiter cannot close the string.
        for (qsizetype J = APos + 3; J + 1 < N; ++J)
            if (AText.at(J) == Close && AText.at(J + 1) == QLatin1Char('\''))
                return J + 2;
        return N;
    }
    return -1;
}

}  // namespace

namespace IBXDetail {

bool IsDdlText(const QString& AText)
{
    qsizetype I = 0;
    const qsizetype N = AText.size();
    while (I < N) {
        if (AText.at(I).isSpace()) {
            ++I;
            continue;
        }
        const QChar C = AText.at(I);
        // Only '-' and '/' can start a comment here; a leading quote stops the skip, so quoted
        // text yields no keyword and the result is false.
        if ((C == QLatin1Char('-') || C == QLatin1Char('/')) && I + 1 < N) {
            const qsizetype J = SkipLiteral(AText, I);
            if (J > 0) {
                I = J;
                continue;
            }
        }
        break;
    }
    qsizetype J = I;
    while (J < N && IsNameChar(AText.at(J)))
        ++J;
    // For "  -- note\n create table T" the word is CREATE. Text starting with a symbol gives an
    // empty word and false.
    const QString Word = AText.mid(I, J - I).toUpper();
    return Word == QLatin1String("CREATE") || Word == QLatin1String("ALTER") || Word == QLatin1String("RECREATE");
}


}  // namespace IBXDetail

QString SqlCommentText(const QString& AText)
{
    QString S = AText;
    S.replace(QChar(u'\0'), QLatin1Char(' '));
    return S.replace(QStringLiteral("*/"), QStringLiteral("* /"));
}

TParsedSql ParseSqlParams(const QString& AText)
{
    TParsedSql R;
    R.Text.reserve(AText.size());
    const qsizetype N = AText.size();
    qsizetype I = 0;
    while (I < N) {
        const QChar C = AText.at(I);
        const qsizetype End = SkipLiteral(AText, I);
        // Copying literals whole keeps a ":x" inside 'a:x' or a comment from becoming a parameter.
        if (End > 0) {
            R.Text += QStringView(AText).mid(I, End - I);
            I = End;
            continue;
        }
        // A bare ":" or "::" is kept as is. ":0" records the name "0". Upper-casing lets ":id" and
        // ":ID" name the same parameter.
        if (C == QLatin1Char(':') && I + 1 < N && IsNameChar(AText.at(I + 1))) {
            qsizetype J = I + 1;
            while (J < N && IsNameChar(AText.at(J)))
                ++J;
            R.Names << AText.mid(I + 1, J - I - 1).toUpper();
            R.Text += QLatin1Char('?');
            I = J;
            continue;
        }
        R.Text += C;
        ++I;
    }
    return R;
}
