#pragma once

#include "core/exchange/exchangesite.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The search engine lists of web browsers, as their profiles keep them. Each engine becomes a site
// whose address template has token where the terms go (fillSearchTemplate); an engine Korvalt
// cannot search is listed as refused, with the reason. A list longer than kMaxExchangeEntries is
// cut, and the file's notice says so.

// Chromium-family browsers: the keywords table of a profile's "Web Data" SQLite file (short_name,
// keyword, url, favicon_url, input_encodings, search_url_post_params). The file is copied first,
// with its journal, and only the copy is opened: a running browser may hold the original, and
// nothing of it is ever written.
ExchangeFile readChromiumKeywords(const QString &path, const QString &token);

// Firefox's search.json.mozlz4: "mozLz40\0", the decompressed size (4 bytes, little-endian) and
// one LZ4 block holding the JSON list of engines; each engine's "_urls" entry of type text/html (or
// of no type) with its template, method and params.
ExchangeFile readFirefoxEngines(const QByteArray &bytes, const QString &token);

// The JSON inside a mozlz4 file; none, with the reason in error, when the bytes are not one or the
// content would be larger than kMaxExchangeFileBytes.
std::optional<QByteArray> decompressMozLz4(const QByteArray &bytes, QString *error = nullptr);
QByteArray compressMozLz4(const QByteArray &json);

// Whether bytes start the way such a file does.
bool looksLikeMozLz4(const QByteArray &bytes);
bool looksLikeSqlite(const QByteArray &bytes);
