/*
 * Turns the page reader's JSON answer into a PageReading: it tidies titles and snippets and drops
 * items whose address is not http or https. read is set only once the answer parses as an object.
 * That lets a caller tell a page with no results from one that could not be read.
 */
#include "core/results/pagereading.h"

#include "core/recipe/webaddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QString tidy(const QString &text, int maxLength)
{
    // Each run of white space becomes one space. Text longer than maxLength is cut to maxLength -
    // 1 characters plus an ellipsis: 400 characters at 300 give at most 299 and "…".
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString tidied = text;
    tidied.replace(spaces, QStringLiteral(" "));
    tidied = tidied.trimmed();
    if (tidied.size() > maxLength)
        tidied = tidied.left(maxLength - 1).trimmed() + QChar(0x2026);
    return tidied;
}

} // namespace

PageReading PageReading::fromJson(const QByteArray &json, int maxItems)
{
    PageReading reading;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return reading;
    const QJsonObject root = doc.object();
    reading.read = true;
    reading.title = tidy(root.value(QStringLiteral("title")).toString(), kMaxTitle);
    // The visible text is cut but not tidied, so its line breaks stay.
    reading.text = root.value(QStringLiteral("text")).toString().left(kMaxText);
    const QJsonValue pattern = root.value(QStringLiteral("pattern"));
    if (pattern.isObject())
        reading.pattern = QString::fromUtf8(QJsonDocument(pattern.toObject()).toJson(QJsonDocument::Compact));
    reading.patternKept = root.value(QStringLiteral("patternKept")).toBool();
    const QJsonArray items = root.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &value : items) {
        // The limit counts kept items, so skipped addresses do not use it up.
        if (reading.items.size() >= maxItems)
            break;
        const QJsonObject item = value.toObject();
        const QString url = item.value(QStringLiteral("url")).toString();
        if (!isSendableAddress(url))
            continue;
        ResultItem found;
        // Positions count kept items from 1, closing the gaps left by skipped ones.
        found.position = int(reading.items.size()) + 1;
        found.url = url;
        found.title = tidy(item.value(QStringLiteral("title")).toString(), kMaxTitle);
        // An item without a title shows its address, cut to kMaxTitle.
        if (found.title.isEmpty())
            found.title = url.left(kMaxTitle);
        found.snippet = tidy(item.value(QStringLiteral("snippet")).toString(), kMaxSnippet);
        reading.items.append(found);
    }
    return reading;
}
