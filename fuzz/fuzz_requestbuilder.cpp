// Filling placeholders and the encoders (UTF-8 and the page charsets) on arbitrary templates and
// values.
#include "core/recipe/charsetencoding.h"
#include "core/recipe/formencoding.h"
#include "core/recipe/requestbuilder.h"
#include "core/recipe/typingrecord.h"
#include "core/recipe/webaddress.h"
#include "fuzzinput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstdlib>

namespace {

// Encoded text decodes back to the value whenever the value is valid UTF-16.
void checkRoundTrip(const QString &value, const QString &encoded, bool plusIsSpace)
{
    if (QString::fromUtf8(value.toUtf8()) != value)
        return;
    QByteArray bytes = encoded.toLatin1();
    if (plusIsSpace)
        bytes.replace('+', ' ');
    if (QString::fromUtf8(QByteArray::fromPercentEncoding(bytes)) != value)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QList<QString> f = fuzzFields(data, size, 8);
    QVector<FieldValue> fields;
    for (int i = 2; i + 1 < f.size(); i += 2)
        fields.append({ f.at(i), f.at(i + 1) });
    FillPlaceholders(f.at(0), f.at(1), fields);

    checkRoundTrip(f.at(3), formEncode(f.at(3)), true);
    const QString path = pathEncode(f.at(3));
    checkRoundTrip(f.at(3), path, false);
    if (path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('?')) || path.contains(QLatin1Char('#')))
        std::abort();
    // In any charset, named by any label, the result is printable ASCII that a form could carry.
    const QString charset = canonicalFormCharset(f.at(5));
    const QString encoded = formEncodeIn(f.at(3), f.at(5));
    for (QChar c : encoded) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            std::abort();
    }
    if (charset == QLatin1String("UTF-8") && encoded != formEncode(f.at(3)))
        std::abort();
    bool ok = false;
    isPostFlag(f.at(4), &ok);
    isSendableAddress(f.at(0));
    // A stored typing record from any project: the texts to type, one per field it holds.
    const TypingRecord record = TypingRecord::fromJson(f.at(1));
    const QStringList typed = record.texts(fields);
    const QJsonArray recorded
        = QJsonDocument::fromJson(f.at(1).toUtf8()).object().value(QStringLiteral("fields")).toArray();
    if (typed.size() != recorded.size())
        std::abort();
    record.page();
    return 0;
}
