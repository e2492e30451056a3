/*
 * Builds the plain-text description of a learnt site that a user reads. describeLearntRequest
 * lists the search request, the login step with passwords masked when asked, and a sample request
 * filled with the preview term. describeReplayWay tells which way a search is replayed. Both build
 * their lines through line(), which puts every label in a fixed-width column under a two-space
 * indent.
 */
#include "core/recipe/recipedescription.h"

#include "core/recipe/loginpassword.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

const QString kIndent = QStringLiteral("  ");

QString line(const QString &label, const QString &value)
{
    // The label and its colon are padded to 10 characters but never cut: "Body:" becomes "Body:
    // ", while a longer label pushes its value to the right.
    return kIndent + (label + QLatin1Char(':')).leftJustified(10) + value + QLatin1Char('\n');
}

// The method, address and body of one request, with the body's fields one a line (not decoded:
// they are shown as they are sent).
QString requestLines(const QString &address, const QString &body)
{
    // Any body shows as a form-encoded POST; only an empty body means GET.
    QString text = line(QStringLiteral("Method"),
        body.isEmpty() ? QStringLiteral("GET") : QStringLiteral("POST (application/x-www-form-urlencoded)"));
    text += line(QStringLiteral("Address"), address);
    if (body.isEmpty())
        return text;
    text += line(QStringLiteral("Body"), body);
    const QStringList fields = body.split(QLatin1Char('&'));
    // A lone piece without "=" shows only on the Body line. Otherwise each piece gets its own
    // line, split at its first "=" so values holding "=" stay whole: "q=a&b" lists "q = a" and
    // "b".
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

QString describeLearntRequest(const SiteRecipe &request, bool charsetKnown,
    const QVector<FieldValue> &previewFields, PasswordDisplay passwords, const QString &typedPassword)
{
    QString text = QStringLiteral("Search request\n");
    text += requestLines(request.addressTemplate, request.bodyTemplate);
    // An unknown charset is neither shown nor used; the sample request is then encoded in UTF-8.
    const QString charset = charsetKnown ? request.charset : QString();
    if (!charset.isEmpty())
        text += line(QStringLiteral("Charset"), charset);

    if (request.loginAddress.isEmpty()) {
        text += QStringLiteral("\nLogin step: none\n");
    } else {
        text += QStringLiteral("\nLogin step (sent before the search in every search run)\n");
        LoginRequest login { request.loginAddress, request.loginBody };
        // Masking works on a copy for display; the recipe's own login fields are left as they are.
        if (passwords == PasswordDisplay::Masked)
            login = replacePasswords(login, kMaskedPassword, typedPassword);
        text += requestLines(login.address, login.body);
    }

    if (!previewFields.isEmpty()) {
        // Only each field's placeholder is used: every placeholder gets the same preview term,
        // whatever value the caller passed.
        QVector<FieldValue> values;
        for (const FieldValue &field : previewFields)
            values.append({ field.placeholder, kPreviewTerm });
        const FilledRequest sent = FillPlaceholders(request.addressTemplate, request.bodyTemplate, values,
            charset.isEmpty() ? QStringLiteral("UTF-8") : charset);
        text += QStringLiteral("\nExact request for the term \"%1\"\n").arg(kPreviewTerm);
        // GET or POST follows the filled body, as the search would send it.
        text += kIndent + (sent.body.isEmpty() ? QStringLiteral("GET ") : QStringLiteral("POST "))
            + sent.address + QLatin1Char('\n');
        if (!sent.body.isEmpty()) {
            text += kIndent + QStringLiteral("Content-Type: application/x-www-form-urlencoded\n");
            text += kIndent + QLatin1Char('\n') + kIndent + sent.body + QLatin1Char('\n');
        }
    }
    return text;
}

namespace {

// How a field or an element of a typing record is found again, in a few words.
QString describeLocator(const QJsonObject &locator)
{
    // Parts go in the order id, name, label, text, each only when non-empty. The index is used
    // only when none of them is, counted from 1: {"tag":"input","index":2} gives "input number 3
    // on the page".
    QStringList parts;
    if (!locator.value(QStringLiteral("id")).toString().isEmpty())
        parts << QStringLiteral("#") + locator.value(QStringLiteral("id")).toString();
    if (!locator.value(QStringLiteral("name")).toString().isEmpty())
        parts << QStringLiteral("name \"%1\"").arg(locator.value(QStringLiteral("name")).toString());
    if (!locator.value(QStringLiteral("label")).toString().isEmpty())
        parts << QStringLiteral("label \"%1\"").arg(locator.value(QStringLiteral("label")).toString());
    if (!locator.value(QStringLiteral("text")).toString().isEmpty())
        parts << QStringLiteral("\"%1\"").arg(locator.value(QStringLiteral("text")).toString());
    if (parts.isEmpty() && locator.contains(QStringLiteral("index")))
        parts << QStringLiteral("number %1 on the page")
                     .arg(locator.value(QStringLiteral("index")).toInt() + 1);
    const QString tag = locator.value(QStringLiteral("tag")).toString();
    return (tag.isEmpty() ? QString() : tag + QLatin1Char(' ')) + parts.join(QStringLiteral(", "));
}

} // namespace

QString describeReplayWay(const SiteRecipe &extras)
{
    // Each field line shows its locator and the stored value, tokens included.
    if (extras.chosenWay() == SiteRecipe::Way::Typing) {
        const TypingRecord &record = extras.typing;
        QString text = QStringLiteral("Way of searching: typing into the site's page\n");
        text += line(QStringLiteral("Page"), record.page());
        const QVector<TypingRecord::Field> fields = record.fields();
        for (qsizetype i = 0; i < fields.size(); ++i) {
            text += line(QStringLiteral("Field %1").arg(i + 1),
                QStringLiteral("%1 \u2190 %2")
                    .arg(describeLocator(fields.at(i).locator), fields.at(i).value));
        }
        text += line(QStringLiteral("Then"),
            record.submit() == TypingRecord::Submit::Click
                ? QStringLiteral("a click on %1").arg(describeLocator(record.submitLocator()))
                : QStringLiteral("Enter in field %1").arg(qMax(0, record.submitField()) + 1));
        return text;
    }
    // Names the form page and the fields read afresh from it, comma-separated.
    if (extras.chosenWay() == SiteRecipe::Way::Fresh) {
        QString text = QStringLiteral("Way of searching: loading the form first (one-time values)\n");
        text += line(QStringLiteral("Page"), extras.formPage);
        text += line(QStringLiteral("Fresh"), extras.volatileFields.join(QStringLiteral(", ")));
        return text;
    }
    // Every other way sends the learnt request as it is.
    return QStringLiteral("Way of searching: sending the learnt request\n");
}
