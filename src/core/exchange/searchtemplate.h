#pragma once

#include <QPair>
#include <QString>
#include <QVector>

// The search templates of other programs: an address with "{name}" parameters, "{searchTerms}"
// standing for what the user types, and maybe name/value parameters to add to it. They become a
// recipe's templates, with the placeholder token of a search field where the terms go.
//
// What each parameter is filled with:
// - {searchTerms}: the token, as it is (request building encodes the typed value into it);
// - an optional one ({name?}): nothing, and an address's query parameter holding only it is dropped;
// - {inputEncoding}: the encoding the site takes; {outputEncoding}: UTF-8; {language}: "*";
//   {startIndex}, {startPage}: the first result or page (indexOffset, pageOffset; 1 by default);
// - the parameters browsers fill with nothing when no suggestion or tracking is at hand (their
//   {google:...} and {moz:...} extras), and the base address some browsers put in front
//   ({google:baseURL});
// - any other: the template is refused, with its name in the reason.
struct SearchTemplateValues
{
    QString token; // "[ZPQ-SEARCH-TERM]"
    QString inputEncoding = QStringLiteral("UTF-8");
    QString indexOffset = QStringLiteral("1");
    QString pageOffset = QStringLiteral("1");
};

struct FilledSearchTemplate
{
    QString address;
    QString body; // name=value entries, form-encoded; empty for a GET
    bool post = false;
    QString refused; // why it cannot be used; the rest is then empty
};

using SearchParams = QVector<QPair<QString, QString>>;

// The template with its parameters filled, params appended to its query (GET) or made its body
// (post). Refused when nothing takes the terms, a parameter is unknown, the address is no web
// address (javascript:, data:, file:, ...) or is longer than the catalogue takes.
FilledSearchTemplate fillSearchTemplate(const QString &addressTemplate, const SearchParams &params, bool post,
    const SearchTemplateValues &values);

// The other way round, for a description of a site searched by GET: the address template with
// {searchTerms} in place of token; empty when the template does not hold token, holds another
// token as well, or holds a brace of its own.
QString toSearchTermsTemplate(
    const QString &addressTemplate, const QString &token, const QStringList &otherTokens);
