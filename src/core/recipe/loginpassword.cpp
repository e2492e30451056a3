#include "core/recipe/loginpassword.h"

#include <QByteArray>
#include <QStringList>

namespace {

// The words of a name: runs of letters, split where a small letter meets a capital.
QStringList nameWords(const QString &name)
{
    QStringList words;
    QString word;
    QChar previous;
    for (const QChar c : name) {
        const bool startsWord = c.isUpper() && previous.isLower();
        if (!c.isLetter() || startsWord) {
            if (!word.isEmpty())
                words << word.toLower();
            word.clear();
        }
        if (c.isLetter())
            word += c;
        previous = c;
    }
    if (!word.isEmpty())
        words << word.toLower();
    return words;
}

QString formDecode(QStringView piece)
{
    QByteArray bytes = piece.toUtf8();
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// The query of an address as a range of it: after the first "?", up to a "#".
void queryRange(const QString &address, qsizetype *start, qsizetype *end)
{
    const qsizetype question = address.indexOf(QLatin1Char('?'));
    if (question < 0) {
        *start = *end = address.size();
        return;
    }
    *start = question + 1;
    const qsizetype hash = address.indexOf(QLatin1Char('#'), *start);
    *end = hash < 0 ? address.size() : hash;
}

QString replaceSpans(QString text, const QVector<PasswordSpan> &spans, qsizetype offset, const QString &with)
{
    for (qsizetype i = spans.size() - 1; i >= 0; --i)
        text.replace(offset + spans.at(i).start, spans.at(i).length, with);
    return text;
}

} // namespace

bool isPasswordFieldName(const QString &name)
{
    static const QStringList kWords = { QStringLiteral("pass"), QStringLiteral("passwd"),
        QStringLiteral("password"), QStringLiteral("pwd"), QStringLiteral("pw"), QStringLiteral("secret"),
        QStringLiteral("passcode"), QStringLiteral("passphrase"), QStringLiteral("pword"),
        QStringLiteral("passwort") };
    for (const QString &word : nameWords(name)) {
        if (kWords.contains(word) || word.contains(QLatin1String("password"))
            || word.contains(QLatin1String("passwd")))
            return true;
    }
    return false;
}

QVector<PasswordSpan> passwordValues(
    const QString &encoded, const QString &typedPassword, const QString &skipValue)
{
    QVector<PasswordSpan> spans;
    qsizetype start = 0;
    while (start <= encoded.size()) {
        qsizetype end = encoded.indexOf(QLatin1Char('&'), start);
        if (end < 0)
            end = encoded.size();
        const QStringView field = QStringView(encoded).mid(start, end - start);
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        if (equals >= 0 && equals + 1 < field.size()) {
            const QStringView value = field.mid(equals + 1);
            const bool isPassword = (!typedPassword.isEmpty() && formDecode(value) == typedPassword)
                || isPasswordFieldName(formDecode(field.left(equals)));
            if (isPassword && (skipValue.isEmpty() || value != skipValue))
                spans.append({ start + equals + 1, value.size() });
        }
        start = end + 1;
    }
    return spans;
}

LoginRequest replacePasswords(const LoginRequest &request, const QString &replacement,
    const QString &typedPassword, const QString &skipValue)
{
    qsizetype queryStart = 0;
    qsizetype queryEnd = 0;
    queryRange(request.address, &queryStart, &queryEnd);
    const QVector<PasswordSpan> inQuery
        = passwordValues(request.address.mid(queryStart, queryEnd - queryStart), typedPassword, skipValue);
    return { replaceSpans(request.address, inQuery, queryStart, replacement),
        replaceSpans(request.body, passwordValues(request.body, typedPassword, skipValue), 0, replacement) };
}
