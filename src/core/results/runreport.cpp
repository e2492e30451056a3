/*
 * Turns a RunReport into the bytes of an export file in one of three formats. formatOf() maps a
 * file name's extension to a Format, and to() picks the writer for it. Each writer walks terms and
 * sites in their stored order, so the output follows the order the caller filled them in. The
 * helpers in the unnamed namespace do all the escaping: csvCell for CSV cells, html for page text
 * and link for anchors in the page.
 */
#include "core/results/runreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Returns text as one CSV cell in two steps. First a leading formula character (=, +, -, @, tab or
// carriage return) gets an apostrophe before it. Then the cell is quoted if it holds a quote,
// comma or line break, or if it now starts with an apostrophe. For example, -5 becomes '-5, which
// is then quoted, giving "'-5".
QString csvCell(QString text)
{
    // A leading =, +, - or @ starts a formula in a spreadsheet: a quote mark keeps it text.
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()))
        text.prepend(QLatin1Char('\''));
    // Quoting follows RFC 4180: each quote inside is doubled, so say "x" is written as "say
    // ""x""".
    if (text.contains(QLatin1Char('"')) || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r')) || text.startsWith(QLatin1Char('\'')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

QString html(const QString &text)
{
    return text.toHtmlEscaped();
}

// Only web addresses become links in the report.
QString link(const QString &url, const QString &text)
{
    // The address is trimmed and lower-cased only for the test; the href keeps it as given. A
    // relative path or any other scheme is shown as plain escaped text.
    const QString lower = url.trimmed().toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        return html(text);
    // Both the address and the text are escaped, so a quote in the address cannot close the href
    // attribute.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(html(url), html(text));
}

} // namespace

// Sets format and returns true for a known extension; on false, format is left untouched. The test
// runs on the lower-cased name, so REPORT.HTM gives Html.
bool RunReport::formatOf(const QString &fileName, Format *format)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".json")))
        *format = Format::Json;
    else if (lower.endsWith(QLatin1String(".csv")))
        *format = Format::Csv;
    else if (lower.endsWith(QLatin1String(".html")) || lower.endsWith(QLatin1String(".htm")))
        *format = Format::Html;
    else
        return false;
    return true;
}

QByteArray RunReport::to(Format format) const
{
    switch (format) {
    case Format::Csv:
        return toCsv();
    case Format::Html:
        return toHtml();
    case Format::Json:
        break;
    }
    // Json is written for Format::Json and also for any value outside the three cases, because
    // both reach this line.
    return toJson();
}

// Terms become one object keyed by field name, so of two terms with the same field name only the
// later value stays. count is the number of items written.
QByteArray RunReport::toJson() const
{
    QJsonObject termsObject;
    for (const auto &[field, value] : terms)
        termsObject.insert(field, value);
    QJsonArray sitesArray;
    for (const Site &site : sites) {
        QJsonArray items;
        for (const ResultItem &item : site.items)
            items.append(QJsonObject { { QStringLiteral("position"), item.position },
                { QStringLiteral("title"), item.title }, { QStringLiteral("url"), item.url },
                { QStringLiteral("snippet"), item.snippet } });
        sitesArray.append(
            QJsonObject { { QStringLiteral("name"), site.name }, { QStringLiteral("address"), site.address },
                { QStringLiteral("verdict"), verdictWord(site.verdict) },
                { QStringLiteral("reason"), site.reason },
                { QStringLiteral("count"), int(site.items.size()) }, { QStringLiteral("items"), items } });
    }
    QJsonObject root { { QStringLiteral("terms"), termsObject }, { QStringLiteral("sites"), sitesArray } };
    // The date is added only when when is valid, so a report without a time has no date key.
    if (when.isValid())
        root.insert(QStringLiteral("date"), when.toString(Qt::ISODate));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray RunReport::toCsv() const
{
    // This is the header line. Every data row below has the same seven columns in this order.
    QStringList lines { QStringLiteral("site,verdict,position,title,url,snippet,address") };
    for (const Site &site : sites) {
        const QString head = csvCell(site.name) + QLatin1Char(',') + csvCell(verdictWord(site.verdict));
        // A site with no items still gets one row. The five commas leave position, title, url and
        // snippet empty before the address, which keeps the seven columns.
        if (site.items.isEmpty()) {
            lines << head + QStringLiteral(",,,,,") + csvCell(site.address);
            continue;
        }
        // The position is a number and goes in without csvCell. The site's name, verdict and
        // address repeat on each of its rows.
        for (const ResultItem &item : site.items)
            lines << head + QLatin1Char(',') + QString::number(item.position) + QLatin1Char(',')
                    + csvCell(item.title) + QLatin1Char(',') + csvCell(item.url) + QLatin1Char(',')
                    + csvCell(item.snippet) + QLatin1Char(',') + csvCell(site.address);
    }
    // The byte-order mark comes first. Lines are joined with CRLF, as RFC 4180 uses, and the last
    // line also ends with CRLF.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// Builds the page as one string and encodes it as UTF-8 at the end. Every text taken from the
// report passes through html() or link(). The only unescaped inserts are numbers and the class
// name made from the fixed verdict word.
QByteArray RunReport::toHtml() const
{
    QStringList termTexts;
    for (const auto &[field, value] : terms)
        termTexts << QStringLiteral("<b>%1</b>: %2").arg(html(field), html(value));
    // Only Results verdicts count here, so blocked and failed sites count as without results in
    // the summary line.
    int withResults = 0;
    for (const Site &site : sites)
        withResults += site.verdict == Verdict::Results ? 1 : 0;
    QString out;
    // The Content-Security-Policy meta allows only the inline style block, so no script or outside
    // resource may load.
    out += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                          "style-src 'unsafe-inline'\">"
                          "<title>Korvalt results</title><style>"
                          "body{font-family:sans-serif;margin:2em;color:#222;max-width:60em}"
                          "h2{font-size:1.1em;margin:1.4em 0 .2em}.verdict{font-weight:normal;color:#666}"
                          ".results .verdict{color:#1b7a3a}.failed .verdict,.blocked .verdict{color:#b3261e}"
                          ".address{font-size:.85em;color:#666;word-break:break-all}"
                          "ol{padding-left:1.6em}li{margin:.3em 0}.snippet{color:#555;font-size:.9em}"
                          "</style></head><body>\n");
    // Terms are joined with a middle dot; an empty terms list gives an empty paragraph.
    out += QStringLiteral("<h1>Korvalt results</h1>\n<p>%1</p>\n")
               .arg(termTexts.join(QStringLiteral(" \u00b7 ")));
    if (when.isValid())
        out += QStringLiteral("<p>%1</p>\n").arg(html(when.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    out += QStringLiteral("<p>%1 of %2 sites with results</p>\n").arg(withResults).arg(sites.size());
    for (const Site &site : sites) {
        const QString word = verdictWord(site.verdict);
        // For Results, the heading shows the item count with a plural s unless it is exactly one
        // (3 results, 1 result). Other verdicts show their word, followed by the reason when there
        // is one.
        QString verdict = site.verdict == Verdict::Results
            ? QStringLiteral("%1 result%2").arg(site.items.size()).arg(site.items.size() == 1 ? "" : "s")
            : word;
        if (!site.reason.isEmpty())
            verdict += QStringLiteral(": ") + site.reason;
        // The section's class is the verdict word with spaces turned into hyphens (no results
        // becomes no-results). The style rules above select on it for the verdict's colour.
        out += QStringLiteral("<section class=\"%1\"><h2>%2 <span class=\"verdict\">\u2014 %3</span></h2>\n")
                   .arg(QString(word).replace(QLatin1Char(' '), QLatin1Char('-')), html(site.name),
                       html(verdict));
        if (!site.address.isEmpty())
            out += QStringLiteral("<div class=\"address\">%1</div>\n").arg(link(site.address, site.address));
        if (!site.items.isEmpty()) {
            out += QStringLiteral("<ol>\n");
            for (const ResultItem &item : site.items) {
                // value sets the list number to the item's own position. Numbering therefore
                // follows the site's positions, not the order in the list.
                out += QStringLiteral("<li value=\"%1\">%2")
                           .arg(item.position)
                           .arg(link(item.url, item.title));
                if (!item.snippet.isEmpty())
                    out += QStringLiteral("<div class=\"snippet\">%1</div>").arg(html(item.snippet));
                out += QStringLiteral("</li>\n");
            }
            out += QStringLiteral("</ol>\n");
        }
        out += QStringLiteral("</section>\n");
    }
    out += QStringLiteral("</body></html>\n");
    return out.toUtf8();
}
