/*
 * Turns one real search, seen as the request it sent, into a reusable template. learnRequest finds
 * where each search field's placeholder text was carried and puts its bracketed token there, and
 * keeps a request verbatim as the login when it carried both typed credentials. volatileFormFields
 * compares the learnt request's entries with a second visit's hidden fields to pick those a search
 * must read afresh. learnTypingRecord and carriesPlaceholder do the same placeholder work for
 * typed replays and for addresses a script built. The bracketed token is what marks a learnt value
 * as a placeholder.
 */
#include "core/recipe/learner.h"

#include "core/recipe/charsetencoding.h"
#include "core/recipe/formencoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Space and every C0 control character (code units up to 0x20); DEL and Unicode blanks above 0x20
// are kept.
bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

// Strips every code unit up to 0x20 from both ends, so control characters go as well as spaces; an
// all-blank text becomes empty.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text.at(begin)))
        ++begin;
    while (end > begin && isBlankOrControl(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The forms in which a request may carry a typed value.
QStringList carriedForms(const QString &value, const QString &charset)
{
    // An empty value would be found in any text, so it gets no forms and is never counted as
    // carried.
    if (value.isEmpty())
        return {};
    QStringList forms { SpacesToPlus(value) };
    // For a value of letters, digits, "-", "_", "." and spaces both forms are the same.
    const QString encoded = formEncodeIn(value, charset);
    if (encoded != forms.first())
        forms << encoded;
    return forms;
}

// A case-sensitive search of both address and body, true on the first form found.
bool carries(const QStringList &forms, const QString &address, const QString &body)
{
    for (const QString &form : forms) {
        if (address.contains(form) || body.contains(form))
            return true;
    }
    return false;
}

} // namespace

QString SpacesToPlus(const QString &text)
{
    return QString(text).replace(u' ', u'+');
}

bool IsMatching(const QString &value, const QString &text)
{
    return !value.isEmpty() && text.contains(SpacesToPlus(value));
}

QString PostDataToText(const QByteArray &postData)
{
    // Bytes after the first zero byte are dropped; with no zero byte the whole body is read.
    const qsizetype zero = postData.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? postData : postData.left(zero));
}

QString PlaceholderToken(const QString &searchText)
{
    return u'[' + searchText + u']';
}

QString CutSearchPageTitle(const QString &title)
{
    // Applied in this order, each to what the cut before left, so a repeated entry cuts again at
    // the next occurrence: "Shop - Books - Search" becomes "Books - Search" after the first "-",
    // then "Search"; the third "-" finds none.
    static const QChar separators[] = { u'-', u'-', u'-', u'|', u'|', u'|', u':', u':', u':' };
    QString name = title;
    for (const QChar separator : separators) {
        const qsizetype at = name.indexOf(separator);
        if (at < 0)
            continue;
        // At most 100 code units after the separator, taken before trimming, so leading blanks
        // count toward the limit.
        QString rest = name.mid(at + 1, 100);
        // Never keep half of a character that takes two UTF-16 units.
        if (rest.size() == 100 && rest.at(99).isHighSurrogate())
            rest.chop(1);
        name = trimBlanks(rest);
    }
    return name;
}

LearnerResult learnRequest(const LearnerInput &input)
{
    LearnerResult result;
    // Gates both the login capture and every search match: nothing is learnt once a search was
    // learnt or while the dialog is not armed.
    const bool mayLearn = !input.learnt && input.armed;

    if (!input.userName.isEmpty() || !input.password.isEmpty()) {
        // carriedForms gives no forms for an empty value, so a login is captured only when both
        // user name and password were typed and both appear.
        const bool userPresent
            = carries(carriedForms(input.userName, input.charset), input.address, input.body);
        const bool passwordPresent
            = carries(carriedForms(input.password, input.charset), input.address, input.body);
        if (userPresent && passwordPresent && mayLearn) {
            result.loginCaptured = true;
            result.loginAddress = input.address;
            result.loginBody = input.body;
        }
    }

    QString address = input.address;
    QString body = input.body;
    for (const QString &searchText : input.searchTexts) {
        const QStringList forms = carriedForms(searchText, input.charset);
        if (!mayLearn || !carries(forms, address, body))
            continue;
        ++result.matchCount;
        const QString token = PlaceholderToken(searchText);
        for (const QString &form : forms) {
            address.replace(form, token, Qt::CaseInsensitive);
            body.replace(form, token, Qt::CaseInsensitive);
        }
    }
    // Templates stay empty unless at least one field matched, so they hold a value only when
    // learnt() is true.
    if (result.learnt()) {
        result.addressTemplate = address;
        result.bodyTemplate = body;
    }
    return result;
}

QStringList volatileFormFields(const QString &addressTemplate, const QString &bodyTemplate,
    const QMap<QString, QString> &freshHidden, const QString &charset)
{
    static const QRegularExpression tokenName(
        QStringLiteral("csrf|xsrf|token|nonce|viewstate|eventvalidation"),
        QRegularExpression::CaseInsensitiveOption);
    // A body template supplies the entries; without one, the query between the first "?" and any
    // "#" does. Neither gives no fields.
    QString entries = bodyTemplate;
    if (entries.isEmpty()) {
        const qsizetype question = addressTemplate.indexOf(u'?');
        if (question < 0)
            return {};
        entries = addressTemplate.mid(question + 1);
        const qsizetype hash = entries.indexOf(u'#');
        if (hash >= 0)
            entries.truncate(hash);
    }
    // The learnt entries by their sent name; a placeholder token keeps its brackets, which the form
    // encoding never leaves in a value.
    QMap<QString, QString> learnt;
    // Names stay in their sent, encoded form; the first occurrence of a repeated name wins, and a
    // piece without "=" maps to an empty value.
    for (const QString &piece : entries.split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        const QString name = equals < 0 ? piece : piece.left(equals);
        if (!learnt.contains(name))
            learnt.insert(name, equals < 0 ? QString() : piece.mid(equals + 1));
    }
    QStringList found;
    for (auto it = freshHidden.constBegin(); it != freshHidden.constEnd(); ++it) {
        // The fresh field's name is encoded in the form's charset so it matches the learnt names
        // as sent.
        const auto sent = learnt.constFind(formEncodeIn(it.key(), charset));
        if (sent == learnt.constEnd() || sent->contains(u'[') || found.contains(it.key()))
            continue;
        // Empty on a fresh visit but not in the learnt request: the page's script filled it as the
        // form was sent (a postback's target, a computed value). A fresh read would empty it.
        if (it.value().isEmpty())
            continue;
        // The name pattern matches anywhere in the name, so "authenticity_token" counts even when
        // both visits gave the same value. Iterating the QMap keeps the result sorted by name.
        if (*sent != formEncodeIn(it.value(), charset) || tokenName.match(it.key()).hasMatch())
            found << it.key();
    }
    return found;
}

TypingRecord learnTypingRecord(const TypingRecord &recorded, const QStringList &searchTexts)
{
    // A record with no known way to submit cannot be replayed, so it is dropped whole.
    if (recorded.submit() == TypingRecord::Submit::Unknown)
        return TypingRecord();
    QStringList values;
    bool carried = false;
    for (const TypingRecord::Field &field : recorded.fields()) {
        QString value = field.value;
        for (const QString &searchText : searchTexts) {
            // Empty placeholders are skipped: every value contains the empty text.
            if (searchText.isEmpty() || !value.contains(searchText, Qt::CaseInsensitive))
                continue;
            value.replace(searchText, PlaceholderToken(searchText), Qt::CaseInsensitive);
            carried = true;
        }
        values << value;
    }
    // Only a record where at least one field took a token is kept; withValues gets one value per
    // field, in the record's order.
    if (!carried)
        return TypingRecord();
    return recorded.withValues(values);
}

bool carriesPlaceholder(const QString &address, const QStringList &searchTexts)
{
    // Decoded twice: a script may encode a value that is encoded again on its way into a query.
    QString decoded = address;
    // Each round turns "+" into a space before decoding %XX over UTF-8, so "new%2Byork" becomes
    // "new+york" in the first round and "new york" in the second.
    for (int round = 0; round < 2; ++round)
        decoded = QUrl::fromPercentEncoding(decoded.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
    for (const QString &searchText : searchTexts) {
        if (!searchText.isEmpty() && decoded.contains(searchText, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
