/*
 * Turns a name from a read file into a list name: control and format characters become spaces,
 * then simplified() trims and collapses blanks, and the result is cut.
 */
#include "core/exchange/exchangesite.h"

QString cleanSiteName(const QString &name)
{
    QString clean;
    clean.reserve(qMin(name.size(), qsizetype(kMaxSiteNameLength)));
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            clean += QLatin1Char(' ');
        else
            clean += c;
    }
    return clean.simplified().left(kMaxSiteNameLength);
}
