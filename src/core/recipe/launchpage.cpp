#include "core/recipe/launchpage.h"

#include "core/recipe/charsetencoding.h"
#include "core/recipe/formentries.h"
#include "core/recipe/webaddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QUrl>

namespace {

// Text for a double-quoted attribute or for element content. Line breaks go as references: the
// parser would turn a CR LF written as it is into a lone LF.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped()
        .replace(QLatin1Char('\r'), QStringLiteral("&#13;"))
        .replace(QLatin1Char('\n'), QStringLiteral("&#10;"));
}

// A JavaScript string literal that may stand inside a script element: no "<" can end the element.
QString scriptString(const QString &text)
{
    const QByteArray json = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2))
        .replace(QLatin1Char('<'), QStringLiteral("\\u003c"));
}

// The value of the Content-Type line among headers ("Name: value" lines).
QString contentType(const QString &headers)
{
    const QStringList lines
        = QString(headers).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0
            && line.left(colon).trimmed().compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return QString();
}

QByteArray page(const QString &address, const QString &body)
{
    return QStringLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Korvalt: %1</title></head>\n"
        "<body>\n%2</body></html>\n")
        .arg(escaped(address), body)
        .toUtf8();
}

} // namespace

bool launchesAsUrl(const LaunchRequest &request)
{
    const QUrl url(request.address, QUrl::StrictMode);
    return !request.isPost() && url.isValid() && url.toString(QUrl::FullyEncoded) == request.address;
}

QByteArray launchPage(const LaunchRequest &request)
{
    if (!isSendableAddress(request.address))
        return QByteArray();
    if (!request.isPost()) {
        // A form that GETs would replace the address's query by its entries.
        return page(request.address,
            QStringLiteral("<p><a href=\"%1\">%1</a></p>\n<script>location.replace(%2);</script>\n")
                .arg(escaped(request.address), scriptString(request.address)));
    }

    const QString charset = canonicalFormCharset(request.charset);
    QString enctype = QStringLiteral("application/x-www-form-urlencoded");
    FormEntries entries;
    const QString type = contentType(request.headers);
    if (type.startsWith(QLatin1String("multipart/form-data"), Qt::CaseInsensitive)) {
        const QString key = QStringLiteral("boundary=");
        const qsizetype at = type.indexOf(key, 0, Qt::CaseInsensitive);
        if (at < 0
            || !multipartFormEntries(request.body, type.mid(at + key.size()).trimmed().toLatin1(), &entries))
            return QByteArray();
        enctype = QStringLiteral("multipart/form-data");
    } else {
        entries = formDecodeEntries(request.body);
    }

    QString form
        = QStringLiteral("<form method=\"post\" action=\"%1\" accept-charset=\"%2\" enctype=\"%3\">\n")
              .arg(escaped(request.address), escaped(charset), enctype);
    for (const auto &entry : std::as_const(entries)) {
        form += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">\n")
                    .arg(escaped(formDecodeIn(entry.first, charset)),
                        escaped(formDecodeIn(entry.second, charset)));
    }
    // The form's own submit() may be hidden behind a field named "submit".
    form += QStringLiteral(
        "<noscript><button type=\"submit\">Send the search to %1</button></noscript>\n</form>\n"
        "<script>HTMLFormElement.prototype.submit.call(document.forms[0]);</script>\n")
                .arg(escaped(request.address));
    return page(request.address, form);
}
