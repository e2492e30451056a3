/*
 * Turns another program's search address template, with its {name} parameters and optional
 * name/value params, into a filled address and, for a POST, a form body; it also turns a plain
 * address back into a {searchTerms} template. fillSearchTemplate splits the template into path,
 * query entries and fragment and passes each piece through one Filling. That Filling shares across
 * all pieces the canonical charset, the first refusal reason and whether {searchTerms} was met.
 * The refusal, the address shape, the terms and the length are checked, in that order, only after
 * every piece is filled.
 */
#include "core/exchange/searchtemplate.h"

#include "core/exchange/exchangesite.h"
#include "core/recipe/charsetencoding.h"
#include "core/recipe/webaddress.h"

#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace {

// The extras browsers fill with nothing when a search is typed in the address bar: suggestion
// state, tracking and experiment parameters. An address is complete without them.
const QStringList kEmptyExtras = {
    QStringLiteral("google:RLZ"),
    QStringLiteral("google:acceptedSuggestion"),
    QStringLiteral("google:assistedQueryStats"),
    QStringLiteral("google:bookmarkBarPinned"),
    QStringLiteral("google:contextualSearchVersion"),
    QStringLiteral("google:currentPageUrl"),
    QStringLiteral("google:cursorPosition"),
    QStringLiteral("google:iOSSearchLanguage"),
    QStringLiteral("google:imageSearchSource"),
    QStringLiteral("google:inputType"),
    QStringLiteral("google:instantExtendedEnabledParameter"),
    QStringLiteral("google:omniboxFocusType"),
    QStringLiteral("google:omniboxStartMarginParameter"),
    QStringLiteral("google:originalQueryForSuggestion"),
    QStringLiteral("google:pageClassification"),
    QStringLiteral("google:pathWildcard"),
    QStringLiteral("google:prefetchQuery"),
    QStringLiteral("google:prefetchSource"),
    QStringLiteral("google:searchClient"),
    QStringLiteral("google:searchFieldtrialParameter"),
    QStringLiteral("google:searchVersion"),
    QStringLiteral("google:sessionToken"),
    QStringLiteral("google:sourceId"),
    QStringLiteral("google:suggestAPIKeyParameter"),
    QStringLiteral("google:suggestClient"),
    QStringLiteral("google:suggestRid"),
    QStringLiteral("google:zeroPrefixUrl"),
    QStringLiteral("moz:distributionID"),
};

// Returns the value for a parameter name, or nullopt when the name is unknown, which makes fill
// refuse the template. Names compare case-sensitively, so {SearchTerms} counts as unknown. The
// listed extras return a value that is empty but present, so they are filled rather than refused.
std::optional<QString> knownValue(const QString &name, const SearchTemplateValues &values)
{
    if (name == QLatin1String("searchTerms"))
        return values.token;
    if (name == QLatin1String("inputEncoding"))
        return values.inputEncoding;
    if (name == QLatin1String("outputEncoding"))
        return QStringLiteral("UTF-8");
    if (name == QLatin1String("language"))
        return QStringLiteral("*");
    if (name == QLatin1String("startIndex"))
        return values.indexOffset;
    if (name == QLatin1String("startPage"))
        return values.pageOffset;
    if (name == QLatin1String("google:baseURL"))
        return QStringLiteral("https://www.google.com/");
    if (name == QLatin1String("moz:locale"))
        return QStringLiteral("en-US");
    if (name == QLatin1String("moz:official"))
        return QStringLiteral("official");
    if (kEmptyExtras.contains(name))
        return QString();
    return std::nullopt;
}

// Matches {name} or {name?}: capture 1 is the name (a letter, then letters, digits and _.:-), and
// capture 2 is the question mark of an optional parameter. A brace not of this shape stays literal
// text. The pattern is built once and shared by fill and isOnlyOptional.
const QRegularExpression &parameterPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\{([A-Za-z][A-Za-z0-9_.:-]*)(\\?)?\\}"));
    return pattern;
}

// The whole text is one optional parameter.
bool isOnlyOptional(const QString &text)
{
    // match finds the first parameter anywhere, so the start and length tests are what make it the
    // whole text: "{a?}" passes, while "x{a?}" and "{a}" do not.
    const QRegularExpressionMatch m = parameterPattern().match(text);
    return m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == text.size()
        && !m.captured(2).isEmpty();
}

// State carried across every fill call of one template: the values, the canonical charset that
// literals and values are form-encoded in, the first refusal reason met, and whether {searchTerms}
// appeared in any piece.
struct Filling
{
    const SearchTemplateValues &values;
    QString charset;
    QString refused;
    bool tookTerms = false;

    // text with its parameters filled. encode: text is a parameter's name or value, which goes
    // into the request form-encoded (the token aside); otherwise it is part of an address as sent.
    QString fill(const QString &text, bool encode)
    {
        QString out;
        qsizetype from = 0;
        // Copies the text from the end of the previous parameter up to to, form-encoded when
        // encode is set; the loop moves from after each call.
        const auto literal = [&](qsizetype to) {
            const QString part = text.mid(from, to - from);
            out += encode ? formEncodeIn(part, charset) : part;
        };
        QRegularExpressionMatchIterator it = parameterPattern().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            literal(m.capturedStart());
            // Moving from past the match before any continue keeps the parameter's own text out of
            // the output, whether it is filled, left out or refused.
            from = m.capturedEnd();
            const QString name = m.captured(1);
            if (!m.captured(2).isEmpty())
                continue; // optional: left out
            const std::optional<QString> value = knownValue(name, values);
            if (!value) {
                // Only the first unknown name is kept as the reason; the walk goes on, and the
                // whole result is refused afterwards.
                if (refused.isEmpty())
                    refused = QStringLiteral("its address needs {%1}, which Korvalt cannot fill").arg(name);
                continue;
            }
            // The token is never encoded here, whatever encode says; every other value follows
            // encode.
            if (name == QLatin1String("searchTerms")) {
                tookTerms = true;
                out += *value;
            } else {
                out += encode ? formEncodeIn(*value, charset) : *value;
            }
        }
        literal(text.size());
        return out;
    }
};

} // namespace

// Example: "…/s?q={searchTerms}&{google:RLZ}&p={page?}#top" keeps the query entry "q=" plus the
// token. The extra fills to an empty entry and is dropped, p goes by the optional-only test, and
// "#top" follows the query unchanged.
FilledSearchTemplate fillSearchTemplate(
    const QString &addressTemplate, const SearchParams &params, bool post, const SearchTemplateValues &values)
{
    FilledSearchTemplate result;
    // Clears every field before setting the reason, so a refused result never carries a partial
    // address or body.
    const auto refuse = [&result](const QString &reason) {
        result = {};
        result.refused = reason;
        return result;
    };
    const QString address = addressTemplate.trimmed();
    if (address.isEmpty())
        return refuse(QStringLiteral("it gives no address"));
    for (const QChar c : address) {
        if (c.category() == QChar::Other_Control)
            return refuse(QStringLiteral("its address holds control characters"));
    }

    // The charset is made canonical here, so an unknown inputEncoding encodes as UTF-8, while
    // {inputEncoding} is still filled with the label as given.
    Filling filling { values, canonicalFormCharset(values.inputEncoding), {}, false };
    // The fragment stays as it is; the query's entries are filled one by one, so that an entry
    // left empty (an extra filled with nothing) goes away with its "&".
    const qsizetype hash = address.indexOf(QLatin1Char('#'));
    const QString beforeFragment = hash < 0 ? address : address.left(hash);
    const QString fragment = hash < 0 ? QString() : address.mid(hash);
    // The "?" is looked for only before the "#", so a "?" inside the fragment is not taken for a
    // query.
    const qsizetype question = beforeFragment.indexOf(QLatin1Char('?'));
    QString filled = filling.fill(question < 0 ? beforeFragment : beforeFragment.left(question), false);
    QStringList query;
    if (question >= 0) {
        for (const QString &entry : beforeFragment.mid(question + 1).split(QLatin1Char('&'))) {
            const qsizetype equals = entry.indexOf(QLatin1Char('='));
            // An entry whose value is only an optional parameter, such as "p={page?}", goes whole;
            // an entry without "=" is filled and kept unless it fills to nothing.
            if (equals >= 0 && isOnlyOptional(entry.mid(equals + 1)))
                continue;
            const QString done = filling.fill(entry, false);
            // This also drops the empty pieces of "a&&b".
            if (!done.isEmpty())
                query << done;
        }
    }
    QStringList entries;
    for (const auto &[name, value] : params) {
        if (isOnlyOptional(value))
            continue;
        entries << filling.fill(name, true) + QLatin1Char('=') + filling.fill(value, true);
    }
    // For a GET the params follow the template's own query entries; for a POST they become the
    // body instead.
    if (!post)
        query << entries;
    // A template that had a "?" keeps it even when every entry was dropped, so "s?{google:RLZ}"
    // ends as "s?".
    if (!query.isEmpty() || question >= 0)
        filled += QLatin1Char('?') + query.join(QLatin1Char('&'));
    // A {searchTerms} in the fragment also sets tookTerms.
    filled += filling.fill(fragment, false);

    if (!filling.refused.isEmpty())
        return refuse(filling.refused);
    const QUrl url(filled, QUrl::TolerantMode);
    // The scheme goes into the reason, cut to 20 characters, only when isSendableAddress rejected
    // the address; when there is no scheme, or only the host is missing, the reason names none.
    if (!isSendableAddress(filled) || url.host().isEmpty()) {
        const QString scheme = url.scheme();
        return refuse(scheme.isEmpty() || isSendableAddress(filled)
                ? QStringLiteral("its address is not a web address")
                : QStringLiteral("its address is not a web address (%1:)").arg(scheme.left(20)));
    }
    if (!filling.tookTerms)
        return refuse(QStringLiteral("its address has no place for the search terms"));
    // The length counts the filled address with the token in place of the terms and, for a GET,
    // the appended params.
    if (filled.size() > kMaxTemplateLength)
        return refuse(QStringLiteral("its address is longer than %1 characters").arg(kMaxTemplateLength));
    result.address = filled;
    if (post) {
        result.post = true;
        result.body = entries.join(QLatin1Char('&'));
    }
    return result;
}

// Any brace refuses, so the result's only parameter is the inserted {searchTerms}. The token
// matches case-insensitively and every occurrence is replaced; another token equal to it but for
// case is not counted. Example: "…?q=TOKEN&l=en" with token "token" gives
// "…?q={searchTerms}&l=en".
QString toSearchTermsTemplate(
    const QString &addressTemplate, const QString &token, const QStringList &otherTokens)
{
    if (token.isEmpty() || !addressTemplate.contains(token, Qt::CaseInsensitive)
        || addressTemplate.contains(QLatin1Char('{')) || addressTemplate.contains(QLatin1Char('}')))
        return {};
    for (const QString &other : otherTokens) {
        if (other.compare(token, Qt::CaseInsensitive) != 0
            && addressTemplate.contains(other, Qt::CaseInsensitive))
            return {};
    }
    return QString(addressTemplate).replace(token, QStringLiteral("{searchTerms}"), Qt::CaseInsensitive);
}
