/*
 * Fills an address template and a body template by replacing bracketed placeholder tokens with the
 * user's values, choosing path or form encoding for each occurrence by where it stands. It also
 * reads a stored post flag as an integer.
 */
#include "requestbuilder.h"

#include "store/formencoding.h"

namespace {

enum class Encoding
{
    Path,
    Form
};

QString encode(const QString &value, Encoding encoding)
{
    return encoding == Encoding::Form ? formEncode(value) : pathEncode(value);
}

// Replaces every occurrence of token in text, picking the encoding by where the occurrence stands.
QString replaceToken(const QString &text, const QString &token, const QString &value, bool isAddress)
{
    QString result;
    int from = 0;
    // Only the first '?' splits the address into path and query. The body passes isAddress false,
    // so queryStart stays -1 and every body occurrence is form-encoded.
    int queryStart = isAddress ? text.indexOf(QLatin1Char('?')) : -1;
    QString formValue;
    QString pathValue;
    for (;;) {
        const int at = text.indexOf(token, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        result += QStringView(text).mid(from, at - from);
        // For example, with "x/[t]?q=[t]", queryStart is 5: the first token at 2 gets the path
        // encoding, the second at 8 the form encoding.
        const bool inPath = isAddress && (queryStart < 0 || at < queryStart);
        if (inPath) {
            if (pathValue.isNull())
                pathValue = encode(value, Encoding::Path);
            result += pathValue;
        } else {
            if (formValue.isNull())
                formValue = encode(value, Encoding::Form);
            result += formValue;
        }
        from = at + token.size();
    }
    // Nothing matched, so the text is returned untouched rather than rebuilt.
    if (from == 0)
        return text;
    result += QStringView(text).mid(from);
    return result;
}

} // namespace

FilledRequest FillPlaceholders(
    const QString &addressTemplate, const QString &bodyTemplate, const QVector<FieldValue> &fields)
{
    FilledRequest request { addressTemplate, bodyTemplate };
    for (const FieldValue &field : fields) {
        // Each field rewrites the output of the fields before it, so a value containing another
        // field's token can itself be replaced later.
        const QString token = QLatin1Char('[') + field.placeholder + QLatin1Char(']');
        request.address = replaceToken(request.address, token, field.value, true);
        request.body = replaceToken(request.body, token, field.value, false);
    }
    return request;
}

bool isPostFlag(const QString &isPost, bool *ok)
{
    bool converted = false;
    // Surrounding spaces are ignored: " 1 " gives true, "2" gives false with ok true, and "yes"
    // gives false with ok false.
    const qlonglong flag = isPost.trimmed().toLongLong(&converted);
    if (ok)
        *ok = converted;
    return converted && flag == 1;
}
