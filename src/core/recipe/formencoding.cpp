#include "core/recipe/formencoding.h"

#include <QByteArray>

namespace {

// An empty value encodes to an empty, not a null, string: callers keep a null string to mean
// "not encoded yet".
QString toText(const QByteArray &encoded)
{
    return encoded.isEmpty() ? QStringLiteral("") : QString::fromLatin1(encoded);
}

} // namespace

QString formEncodeBytes(const QByteArray &bytes)
{
    // "~" is unreserved in an address, yet a form escapes it; "*" is the other way round.
    QByteArray encoded = bytes.toPercentEncoding(" *", "~");
    encoded.replace(' ', '+');
    return toText(encoded);
}

QString formEncode(const QString &value)
{
    return formEncodeBytes(value.toUtf8());
}

QString pathEncode(const QString &value)
{
    return toText(value.toUtf8().toPercentEncoding("!$&'()*+,;=:@"));
}
