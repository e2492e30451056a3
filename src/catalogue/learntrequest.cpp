/*
 * Turns a learnt request into plain text for the user. The search request comes first, with its
 * method, address, body and the body's fields one to a line, and then the login step if there is
 * one. When a previewer is given, the exact request it would send for kPreviewTerm comes last.
 */
#include "learntrequest.h"

#include <QStringList>

namespace {

const QString kIndent = QStringLiteral("  ");

QString line(const QString &label, const QString &value)
{
    // The label and colon are padded to 10 characters so values line up: "Method:" gets three
    // spaces; leftJustified does not cut longer labels.
    return kIndent + (label + QLatin1Char(':')).leftJustified(10) + value + QLatin1Char('\n');
}

// The method, address and body of one request, with the body's fields one a line (not decoded:
// they are shown as they are sent).
QString requestLines(const QString &address, const QString &body)
{
    QString text = line(QStringLiteral("Method"),
        body.isEmpty() ? QStringLiteral("GET") : QStringLiteral("POST (application/x-www-form-urlencoded)"));
    text += line(QStringLiteral("Address"), address);
    if (body.isEmpty())
        return text;
    text += line(QStringLiteral("Body"), body);
    const QStringList fields = body.split(QLatin1Char('&'));
    // A body in one piece with no '=' is shown only whole, since it has no fields. Example:
    // "q={t}&n=10" is listed as "q = {t}" and "n = 10".
    if (fields.size() < 2 && !body.contains(QLatin1Char('=')))
        return text;
    text += line(QStringLiteral("Fields"), QString());
    for (const QString &field : fields) {
        const int equals = int(field.indexOf(QLatin1Char('=')));
        text += kIndent + kIndent
            + (equals < 0 ? field : field.left(equals) + QStringLiteral(" = ") + field.mid(equals + 1))
            + QLatin1Char('\n');
    }
    return text;
}

} // namespace

QString describeLearntRequest(const LearntRequest &request, const RequestPreviewer &preview)
{
    QString text = QStringLiteral("Search request\n");
    text += requestLines(request.addressTemplate, request.bodyTemplate);
    if (!request.charset.isEmpty())
        text += line(QStringLiteral("Charset"), request.charset);

    if (request.loginAddress.isEmpty()) {
        text += QStringLiteral("\nLogin step: none\n");
    } else {
        text += QStringLiteral("\nLogin step (sent before the search in every search run)\n");
        text += requestLines(request.loginAddress, request.loginBody);
    }

    // The previewer is optional; without it only the templates are described.
    if (preview) {
        const RequestPreview sent = preview(request.addressTemplate, request.bodyTemplate, request.charset);
        text += QStringLiteral("\nExact request for the term \"%1\"\n").arg(kPreviewTerm);
        text += kIndent + (sent.body.isEmpty() ? QStringLiteral("GET ") : QStringLiteral("POST "))
            + sent.address + QLatin1Char('\n');
        if (!sent.body.isEmpty()) {
            text += kIndent + QStringLiteral("Content-Type: application/x-www-form-urlencoded\n");
            text += kIndent + QLatin1Char('\n') + kIndent + sent.body + QLatin1Char('\n');
        }
    }
    return text;
}
