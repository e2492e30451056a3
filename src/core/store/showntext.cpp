/*
 * Cuts text for display: shownText shortens one string with a trailing "…", and shownMessage
 * applies it to each line and caps the number of lines.
 */
#include "core/store/showntext.h"

#include <QStringList>

QString shownText(const QString &text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // For example, "abcdefg" with maxChars 5 gives cut 4 and then "abcd…", five characters.
    // Stepping back over a high surrogate keeps a surrogate pair whole.
    int cut = qMax(0, maxChars - 1);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QString shownMessage(const QString &text, int lineChars, int maxLines)
{
    if (text.size() <= lineChars && !text.contains(QLatin1Char('\n')))
        return text;
    QStringList lines;
    int start = 0;
    while (start <= text.size()) {
        if (lines.size() == maxLines) {
            lines << QString(QChar(0x2026));
            break;
        }
        int end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        // Passing at most lineChars + 1 characters lets shownText see that the line is too long
        // and add "…", without copying a huge line.
        lines << shownText(text.mid(start, qMin(end - start, lineChars + 1)), lineChars);
        start = end + 1;
    }
    return lines.join(QLatin1Char('\n'));
}
