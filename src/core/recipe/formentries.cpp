/*
 * Converts between a form's raw entry list and its body encodings: it reads urlencoded bodies into
 * entries, writes multipart/form-data bodies with a random boundary, and reads such bodies back.
 * The name escaping and the fixed Content-Disposition prefix are shared by writer and reader.
 * multipartFormEntries therefore accepts only the exact layout that multipartFormBody writes, with
 * the same boundary.
 */
#include "core/recipe/formentries.h"

#include <QRandomGenerator>

namespace {

const QByteArray kDisposition = QByteArrayLiteral("Content-Disposition: form-data; name=\"");

QByteArray escapeName(QByteArray name)
{
    // Keeps the name on one line inside its quotes: a '"' would end the quoted value, and CR or LF
    // would end the header line.
    return name.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
}

QByteArray unescapeName(QByteArray name)
{
    return name.replace("%22", "\"").replace("%0D", "\r").replace("%0A", "\n");
}

QByteArray formDecode(QByteArray piece)
{
    // "+" becomes a space before percent-decoding, so "%2B" stays a plus: "a+b%2B" reads as "a
    // b+".
    return QByteArray::fromPercentEncoding(piece.replace('+', ' '));
}

} // namespace

FormEntries formDecodeEntries(const QByteArray &urlencoded)
{
    FormEntries entries;
    for (const QByteArray &piece : urlencoded.split('&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype equals = piece.indexOf('=');
        // Only the first "=" splits, so "a=b=c" gives name "a" and value "b=c".
        if (equals < 0)
            entries.append({ formDecode(piece), QByteArray() });
        else
            entries.append({ formDecode(piece.left(equals)), formDecode(piece.mid(equals + 1)) });
    }
    return entries;
}

QByteArray newMultipartBoundary()
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray boundary = QByteArrayLiteral("----WebKitFormBoundary");
    // sizeof counts the trailing NUL, so the minus one keeps the draw within the 62 letters and
    // digits.
    for (int i = 0; i < 16; ++i)
        boundary += kAlphabet[QRandomGenerator::global()->bounded(int(sizeof kAlphabet) - 1)];
    return boundary;
}

QByteArray multipartFormBody(const FormEntries &entries, const QByteArray &boundary)
{
    QByteArray body;
    for (const auto &entry : entries) {
        body += "--" + boundary + "\r\n";
        body += kDisposition + escapeName(entry.first) + "\"\r\n\r\n";
        body += entry.second + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

QByteArray multipartContentType(const QByteArray &boundary)
{
    return QByteArrayLiteral("multipart/form-data; boundary=") + boundary;
}

bool multipartFormEntries(const QByteArray &body, const QByteArray &boundary, FormEntries *entries)
{
    const QByteArray delimiter = "--" + boundary;
    const QByteArray end = delimiter + "--\r\n";
    // last is where the closing delimiter starts; each pass consumes one part, from its delimiter
    // line up to the CR LF before the next delimiter. A body of only "--" boundary "--\r\n" gives
    // last 0 and no entries.
    if (boundary.isEmpty() || !body.endsWith(end))
        return false;
    FormEntries found;
    qsizetype at = 0;
    const qsizetype last = body.size() - end.size();
    while (at < last) {
        if (body.mid(at, delimiter.size() + 2) != delimiter + "\r\n")
            return false;
        at += delimiter.size() + 2;
        if (body.mid(at, kDisposition.size()) != kDisposition)
            return false;
        at += kDisposition.size();
        // Escaping turned every quote and CR LF inside a name into %XX, so the first quote
        // followed by a blank line ends the name.
        const qsizetype nameEnd = body.indexOf("\"\r\n\r\n", at);
        if (nameEnd < 0)
            return false;
        const QByteArray name = unescapeName(body.mid(at, nameEnd - at));
        at = nameEnd + 5;
        // A value may hold CR LF itself: it ends where the next delimiter line starts.
        const qsizetype valueEnd = body.indexOf("\r\n" + delimiter, at);
        if (valueEnd < 0)
            return false;
        found.append({ name, body.mid(at, valueEnd - at) });
        // Skipping only the CR LF leaves at on the next delimiter line, which the next pass
        // checks.
        at = valueEnd + 2;
    }
    // Passes only when the last value ended right where the closing delimiter begins; entries is
    // written only then.
    if (at != last)
        return false;
    *entries = found;
    return true;
}
