#include "formencoding.h"

#include <QByteArray>

namespace {

// An empty value encodes to an empty, not a null, string: callers keep a null string to mean
// "not encoded yet".
QString toText(const QByteArray &encoded)
{
    return encoded.isEmpty() ? QStringLiteral("") : QString::fromLatin1(encoded);
}

} // namespace

QString formEncode(const QString &value)
{
    // "~" is unreserved in an address, yet a form escapes it; "*" is the other way round.
    QByteArray encoded = value.toUtf8().toPercentEncoding(" *", "~");
    encoded.replace(' ', '+');
    return toText(encoded);
}

QString pathEncode(const QString &value)
{
    return toText(value.toUtf8().toPercentEncoding("!$&'()*+,;=:@"));
}
