#pragma once

#include "core/exchange/exchangesite.h"

#include <QByteArray>
#include <QString>

// OpenSearch descriptions (application/opensearchdescription+xml): a site's own account of how it
// is searched, as sites link it from their pages and as files.
//
// Read: the Url of type text/html (rel "results" or none) with its template, method (GET or POST)
// and Param entries, the first InputEncoding (the site's charset), ShortName (its name) and the
// first Image (its icon). The template is filled as fillSearchTemplate says, with token where the
// terms go. A document type declaration is refused, so no entity is ever expanded; so is a file
// over kMaxExchangeFileBytes.
//
// The site is refused, with the reason, when the description has no usable web page template; the
// returned file's error is set when the bytes are no description at all.
ExchangeFile readOpenSearch(const QByteArray &xml, const QString &token);

// The description of a site searched by GET whose address takes the terms of one search field
// (token) and of no other (otherTokens: every search field's token): ShortName, InputEncoding and
// the Url template with {searchTerms} in place of token. Empty when the site cannot be described so.
QByteArray writeOpenSearch(
    const QString &name, const SiteRecipe &recipe, const QString &token, const QStringList &otherTokens);
