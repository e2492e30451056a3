/*
 * Finds, masks, takes out and restores the password in a stored login request. passwordValues
 * scans a form-encoded text field by field and reports the spans of values that hold a password,
 * judged by the typed password or by the field's name. forEachPasswordValue runs it over the
 * address's query and then over the body, and replacePasswords, holdsClearPassword and
 * takePassword act on those spans. takePassword swaps the clear value for the encoded token, and
 * fillPassword puts a password back wherever the token sits, encoded or not.
 */
#include "core/recipe/loginpassword.h"

#include "core/recipe/charsetencoding.h"
#include "core/recipe/formencoding.h"

#include <QByteArray>
#include <QStringList>

namespace {

// The words of a name: runs of letters, split where a small letter meets a capital.
QStringList nameWords(const QString &name)
{
    // "loginPwd" gives "login", "pwd"; "j_password" gives "j", "password"; a run of capitals stays
    // one word, so "PWD" is "pwd". Digits and punctuation end a word and are dropped.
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

// Undoes form encoding down to raw bytes: "+" becomes a space before %XX is decoded, so an encoded
// "%2B" comes out as "+". The caller reads the bytes in a charset.
QByteArray formBytes(QStringView piece)
{
    QByteArray bytes = piece.toUtf8();
    bytes.replace('+', ' ');
    return QByteArray::fromPercentEncoding(bytes);
}

QString formDecode(QStringView piece)
{
    return QString::fromUtf8(formBytes(piece));
}

// The query of an address as a range of it: after the first "?", up to a "#".
void queryRange(const QString &address, qsizetype *start, qsizetype *end)
{
    // Without a "?" the range is empty at the end of the address, so the query holds no password
    // values.
    const qsizetype question = address.indexOf(QLatin1Char('?'));
    if (question < 0) {
        *start = *end = address.size();
        return;
    }
    *start = question + 1;
    const qsizetype hash = address.indexOf(QLatin1Char('#'), *start);
    *end = hash < 0 ? address.size() : hash;
}

// Calls found(text, offset, spans) for the address (its query from offset) and for the body, with
// the password values there.
template <typename Found>
void forEachPasswordValue(const LoginRequest &request, const QString &typedPassword, Found found)
{
    // Spans found in the query are relative to the query, hence queryStart as their offset. The
    // address always comes before the body, which replacePasswords relies on.
    qsizetype queryStart = 0;
    qsizetype queryEnd = 0;
    queryRange(request.address, &queryStart, &queryEnd);
    found(request.address, queryStart,
        passwordValues(request.address.mid(queryStart, queryEnd - queryStart), typedPassword));
    found(request.body, 0, passwordValues(request.body, typedPassword));
}

QString replaceSpans(QString text, const QVector<PasswordSpan> &spans, qsizetype offset, const QString &with)
{
    // Runs from the last span back, so a replacement of another length does not move the starts of
    // the spans still to be replaced.
    for (qsizetype i = spans.size() - 1; i >= 0; --i)
        text.replace(offset + spans.at(i).start, spans.at(i).length, with);
    return text;
}

} // namespace

bool isPasswordFieldName(const QString &name)
{
    // Whole words only, so a lowercase "bypass" or "passenger" stays one word that matches
    // nothing, while a word merely holding "password" or "passwd", like "userpassword", still
    // counts.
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

QString encodedPasswordToken()
{
    return formEncode(kPasswordToken);
}

QVector<PasswordSpan> passwordValues(const QString &encoded, const QString &typedPassword)
{
    QVector<PasswordSpan> spans;
    qsizetype start = 0;
    // The "<=" lets an empty text, or one ending in "&", end on an empty field, which has no "="
    // and yields nothing.
    while (start <= encoded.size()) {
        qsizetype end = encoded.indexOf(QLatin1Char('&'), start);
        if (end < 0)
            end = encoded.size();
        const QStringView field = QStringView(encoded).mid(start, end - start);
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        // A field without "=" or with an empty value gives no span, which keeps every span
        // non-empty.
        if (equals >= 0 && equals + 1 < field.size()) {
            const QStringView value = field.mid(equals + 1);
            const QString decoded = formDecode(value);
            // Compared after decoding, so the typed password matches however the browser encoded
            // it.
            const bool isPassword = (!typedPassword.isEmpty() && decoded == typedPassword)
                || isPasswordFieldName(formDecode(field.left(equals)));
            // The token is skipped so that a request already holding it does not count as holding
            // a clear password.
            if (isPassword && decoded != kPasswordToken)
                spans.append({ start + equals + 1, value.size() });
        }
        start = end + 1;
    }
    return spans;
}

LoginRequest replacePasswords(
    const LoginRequest &request, const QString &replacement, const QString &typedPassword)
{
    LoginRequest replaced;
    // The lambda runs for the address, then for the body; into moves to the body's output after
    // the first call.
    QString *into = &replaced.address;
    forEachPasswordValue(request, typedPassword,
        [&into, &replacement, &replaced](
            const QString &text, qsizetype offset, const QVector<PasswordSpan> &spans) {
            *into = replaceSpans(text, spans, offset, replacement);
            into = &replaced.body;
        });
    return replaced;
}

bool holdsClearPassword(const LoginRequest &request, const QString &typedPassword)
{
    bool holds = false;
    forEachPasswordValue(
        request, typedPassword, [&holds](const QString &, qsizetype, const QVector<PasswordSpan> &spans) {
            holds = holds || !spans.isEmpty();
        });
    return holds;
}

bool holdsPasswordToken(const LoginRequest &request)
{
    const QString encoded = encodedPasswordToken();
    return request.address.contains(encoded) || request.body.contains(encoded)
        || request.address.contains(kPasswordToken) || request.body.contains(kPasswordToken);
}

std::optional<TakenPassword> takePassword(
    const LoginRequest &request, const QString &charset, const QString &typedPassword)
{
    QStringList values;
    forEachPasswordValue(request, typedPassword,
        [&values](const QString &text, qsizetype offset, const QVector<PasswordSpan> &spans) {
            for (const PasswordSpan &span : spans)
                values << text.mid(offset + span.start, span.length);
        });
    // Values are compared as sent: the same value in several fields counts once, and anything but
    // exactly one distinct value gives none.
    values.removeDuplicates();
    if (values.size() != 1)
        return std::nullopt;
    // The login gets the encoded token, as a value is sent; the password is decoded to bytes and
    // then read in the form's charset.
    return TakenPassword { replacePasswords(request, encodedPasswordToken(), typedPassword),
        formDecodeIn(formBytes(values.first()), charset) };
}

LoginRequest fillPassword(const LoginRequest &request, const QString &password, const QString &charset)
{
    // Both the encoded and the plain token are replaced, as holdsPasswordToken accepts either; the
    // password is encoded once, in the form's charset.
    const QString encoded = formEncodeIn(password, charset);
    LoginRequest filled = request;
    for (QString *text : { &filled.address, &filled.body }) {
        text->replace(encodedPasswordToken(), encoded);
        text->replace(kPasswordToken, encoded);
    }
    return filled;
}
