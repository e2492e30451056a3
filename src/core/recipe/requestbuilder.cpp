/*
 * Turns a site's learnt templates into the request that is sent. FillPlaceholders puts each
 * field's value where its bracketed token stands and encodes it by where the token sits.
 * replaceFormValues swaps the values of named entries in a body or query that is already filled.
 * buildOutgoingRequest then shapes address and body into the browser's address, body bytes and
 * Content-Type header. Values are encoded in the site's charset while the request is still text,
 * and the body becomes bytes only at the end, through toUtf8.
 */
#include "core/recipe/requestbuilder.h"

#include "core/recipe/charsetencoding.h"
#include "core/recipe/formencoding.h"

namespace {

enum class Encoding
{
    Path,
    Form
};

// Only the form encoding uses charset; pathEncode is given none.
QString encode(const QString &value, Encoding encoding, const QString &charset)
{
    return encoding == Encoding::Form ? formEncodeIn(value, charset) : pathEncode(value);
}

// Replaces every occurrence of token in text, picking the encoding by where the occurrence stands.
QString replaceToken(
    const QString &text, const QString &token, const QString &value, bool isAddress, const QString &charset)
{
    QString result;
    int from = 0;
    // Only an address has a query, so for a body queryStart stays -1 and every token is
    // form-encoded. The first '?' of the template splits path from query, and the scan always runs
    // on the template, never on what was put in.
    int queryStart = isAddress ? text.indexOf(QLatin1Char('?')) : -1;
    // Each encoding is made at most once, on first use; a null string means it has not been made
    // yet.
    QString formValue;
    QString pathValue;
    for (;;) {
        // Each search starts after the previous token, so matches never overlap: "[q][q]" gives
        // two replacements.
        const int at = text.indexOf(token, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        result += QStringView(text).mid(from, at - from);
        // Example: in "/s/[q]?x=[q]" the '?' is at index 6, so the token at 3 gets the path
        // encoding and the one at 9 the form encoding.
        const bool inPath = isAddress && (queryStart < 0 || at < queryStart);
        if (inPath) {
            if (pathValue.isNull())
                pathValue = encode(value, Encoding::Path, charset);
            result += pathValue;
        } else {
            if (formValue.isNull())
                formValue = encode(value, Encoding::Form, charset);
            result += formValue;
        }
        from = at + token.size();
    }
    // No token was found, so the template comes back without a copy.
    if (from == 0)
        return text;
    result += QStringView(text).mid(from);
    return result;
}

// entries: "name=value" pieces joined by "&", each name in its sent (encoded) form.
QString replaceEntries(const QString &entries, const QMap<QString, QString> &encoded)
{
    // A piece without '=' counts as a bare name, and a match gives it a value: "q" becomes "q="
    // followed by the encoded value.
    QStringList pieces = entries.split(QLatin1Char('&'));
    bool changed = false;
    for (QString &piece : pieces) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? piece : piece.left(equals);
        // Names compare exactly as encoded text, so letter case counts.
        const auto found = encoded.constFind(name);
        if (found == encoded.constEnd())
            continue;
        piece = name + QLatin1Char('=') + *found;
        changed = true;
    }
    return changed ? pieces.join(QLatin1Char('&')) : entries;
}

} // namespace

FilledRequest replaceFormValues(
    const FilledRequest &request, const QMap<QString, QString> &values, const QString &charset)
{
    if (values.isEmpty())
        return request;
    // Keys are encoded as well, so they compare with the entry names as the form sent them.
    QMap<QString, QString> encoded;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        encoded.insert(formEncodeIn(it.key(), charset), formEncodeIn(it.value(), charset));
    FilledRequest result = request;
    // An empty body is left alone rather than split into one empty piece.
    if (!request.body.isEmpty())
        result.body = replaceEntries(request.body, encoded);
    // Only the part between the first '?' and the first '#' after it is rewritten. Example:
    // "a?q=x#top" passes "q=x" (mid(2, 3)) and keeps "a?" and "#top".
    const qsizetype question = request.address.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        qsizetype hash = request.address.indexOf(QLatin1Char('#'), question);
        if (hash < 0)
            hash = request.address.size();
        result.address = request.address.left(question + 1)
            + replaceEntries(request.address.mid(question + 1, hash - question - 1), encoded)
            + request.address.mid(hash);
    }
    return result;
}

FilledRequest FillPlaceholders(const QString &addressTemplate, const QString &bodyTemplate,
    const QVector<FieldValue> &fields, const QString &charset)
{
    FilledRequest request { addressTemplate, bodyTemplate };
    // Each field works on the output of the field before it, in the order given.
    for (const FieldValue &field : fields) {
        const QString token = QLatin1Char('[') + field.placeholder + QLatin1Char(']');
        request.address = replaceToken(request.address, token, field.value, true, charset);
        request.body = replaceToken(request.body, token, field.value, false, charset);
    }
    return request;
}

OutgoingRequest buildOutgoingRequest(
    const FilledRequest &filled, bool post, const QString &enctype, const QByteArray &boundary)
{
    OutgoingRequest request;
    request.address = filled.address;
    // A GET, or a POST with no body, carries only the address; body and headers stay empty.
    if (!post || filled.body.isEmpty())
        return request;
    // The boundary goes into both the body and the Content-Type, so the two always agree.
    if (enctype.compare(QLatin1String("multipart/form-data"), Qt::CaseInsensitive) == 0) {
        // The template keeps the entries urlencoded; their bytes are already in the form's charset.
        request.body = multipartFormBody(formDecodeEntries(filled.body.toUtf8()), boundary);
        request.headers = QStringLiteral("Content-Type: ")
            + QString::fromLatin1(multipartContentType(boundary)) + QStringLiteral("\r\n");
    } else {
        // Every other enctype sends the filled body as UTF-8 bytes under the urlencoded type.
        request.body = filled.body.toUtf8();
        request.headers = QStringLiteral("Content-Type: ") + QString::fromLatin1(kFormContentType)
            + QStringLiteral("\r\n");
    }
    return request;
}

bool isPostFlag(const QString &isPost, bool *ok)
{
    bool converted = false;
    // White space around the text is ignored. "1" gives true; "0" gives false with ok true; "yes"
    // or "" gives false with ok false.
    const qlonglong flag = isPost.trimmed().toLongLong(&converted);
    if (ok)
        *ok = converted;
    return converted && flag == 1;
}
