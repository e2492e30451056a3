/*
 * Reads the search-engine lists of two browser families into an ExchangeFile of sites, and packs
 * and unpacks the mozlz4 container Firefox keeps its list in. Firefox bytes are size-checked,
 * decompressed, parsed as JSON and walked engine by engine. A Chromium profile file is copied to a
 * temporary folder and queried as SQLite. Both readers hand each engine's name, icon, address,
 * parameters, method and encoding to engineSite, which fills the template through
 * fillSearchTemplate and records either a recipe or a refusal reason. Failures of the whole file
 * go into the file's error, and a cut list into its notice.
 */
#include "core/exchange/browserengines.h"

#include "core/exchange/searchtemplate.h"
#include "core/recipe/charsetencoding.h"
#include "core/store/database.h"
#include "core/store/databaseerror.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <lz4.h>

namespace {

// Compared byte for byte by looksLikeMozLz4; its size fixes where the size field and the
// compressed block start.
const QByteArray kMozLz4Magic = QByteArrayLiteral("mozLz40\0");

// Used by both readers when a list is longer than kMaxExchangeEntries; found is the full count
// before the cut.
QString cutNotice(qint64 found, const QString &what)
{
    return QStringLiteral("The file lists %1 %2; only the first %3 are shown.")
        .arg(found)
        .arg(what)
        .arg(kMaxExchangeEntries);
}

// An engine's site from its template and parameters, or refused with the reason.
ExchangeSite engineSite(const QString &name, const QString &icon, const QString &address,
    const SearchParams &params, bool post, const QString &inputEncoding, const QString &token)
{
    ExchangeSite site;
    // An empty cleaned name becomes "(no name)".
    site.name = cleanSiteName(name);
    if (site.name.isEmpty())
        site.name = QStringLiteral("(no name)");
    site.icon = icon;
    // An unknown encoding is refused before any template work, with the encoding cut to 40
    // characters in the reason.
    if (!inputEncoding.isEmpty() && !isKnownFormCharset(inputEncoding)) {
        site.refused = QStringLiteral("its input encoding %1 is unknown").arg(inputEncoding.left(40));
        return site;
    }
    SearchTemplateValues values;
    values.token = token;
    // The same canonical encoding goes to the template filler and into the recipe's charset.
    values.inputEncoding = canonicalFormCharset(inputEncoding);
    const FilledSearchTemplate filled = fillSearchTemplate(address, params, post, values);
    if (!filled.refused.isEmpty()) {
        site.refused = filled.refused;
        return site;
    }
    site.recipe.addressTemplate = filled.address;
    site.recipe.bodyTemplate = filled.body;
    // POST is decided by whether the filled body is non-empty, not by the post flag passed in.
    site.recipe.post = !filled.body.isEmpty();
    site.recipe.charset = values.inputEncoding;
    return site;
}

// The column's index, -1 when the table has none of that name.
int columnOf(const ResultTable &rows, const QString &name)
{
    // Case-insensitive, so "URL" matches "url".
    for (int i = 0; i < rows.columnCount(); ++i) {
        if (rows.columns().at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

bool looksLikeMozLz4(const QByteArray &bytes)
{
    return bytes.startsWith(kMozLz4Magic);
}

bool looksLikeSqlite(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArrayLiteral("SQLite format 3\0"));
}

std::optional<QByteArray> decompressMozLz4(const QByteArray &bytes, QString *error)
{
    const auto fail = [error](const QString &text) -> std::optional<QByteArray> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    // Both the prefix and the 4 size bytes must be there; shorter input is refused before the size
    // is read.
    if (!looksLikeMozLz4(bytes) || bytes.size() < kMozLz4Magic.size() + 4)
        return fail(QStringLiteral("The file is not a compressed engine list (mozlz4)."));
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + kMozLz4Magic.size());
    // Checked against the declared size before allocating, so a header claiming a huge size is
    // refused without allocating it.
    if (size > quint32(kMaxExchangeFileBytes))
        return fail(QStringLiteral("The engine list would be larger than %1 MB.")
                        .arg(kMaxExchangeFileBytes / (1024 * 1024)));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    const int headerSize = int(kMozLz4Magic.size()) + 4;
    // The safe decoder writes at most size bytes and returns a negative count for a malformed
    // block; a count short of the declared size is refused as well.
    const int got = LZ4_decompress_safe(
        bytes.constData() + headerSize, out.data(), int(bytes.size() - headerSize), int(size));
    if (got < 0 || quint32(got) != size)
        return fail(QStringLiteral("The engine list is damaged or cut short."));
    return out;
}

QByteArray compressMozLz4(const QByteArray &json)
{
    // The output is sized for the worst case and then cut to what was written; a failed
    // compression (0 written) leaves only the header.
    const int bound = LZ4_compressBound(int(json.size()));
    QByteArray out(kMozLz4Magic.size() + 4 + bound, Qt::Uninitialized);
    std::memcpy(out.data(), kMozLz4Magic.constData(), size_t(kMozLz4Magic.size()));
    qToLittleEndian<quint32>(quint32(json.size()), out.data() + kMozLz4Magic.size());
    const int written = LZ4_compress_default(
        json.constData(), out.data() + kMozLz4Magic.size() + 4, int(json.size()), bound);
    out.truncate(kMozLz4Magic.size() + 4 + qMax(written, 0));
    return out;
}

// Each engine becomes one site, usable or refused; a failure of the whole file returns an empty
// list with error set.
ExchangeFile readFirefoxEngines(const QByteArray &bytes, const QString &token)
{
    ExchangeFile file;
    file.format = QStringLiteral("Firefox engine list");
    // The raw size is checked here; decompressMozLz4 then checks the unpacked size.
    if (bytes.size() > kMaxExchangeFileBytes) {
        file.error
            = QStringLiteral("The file is larger than %1 MB.").arg(kMaxExchangeFileBytes / (1024 * 1024));
        return file;
    }
    QString error;
    const std::optional<QByteArray> json = decompressMozLz4(bytes, &error);
    if (!json) {
        file.error = error;
        return file;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*json, &parseError);
    // A top-level object holding an engines array is required; the reason given is the parser's
    // message, or "no list of engines" when the JSON parsed.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()
        || !document.object().value(QLatin1String("engines")).isArray()) {
        file.error
            = QStringLiteral("The engine list cannot be read: %1.")
                  .arg(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                    : QStringLiteral("no list of engines"));
        return file;
    }
    const QJsonArray engines = document.object().value(QLatin1String("engines")).toArray();
    if (engines.size() > kMaxExchangeEntries)
        file.notice = cutNotice(engines.size(), QStringLiteral("engines"));
    for (qsizetype i = 0; i < engines.size() && i < kMaxExchangeEntries; ++i) {
        const QJsonObject engine = engines.at(i).toObject();
        const QString name = engine.value(QLatin1String("_name")).toString();
        QString icon = engine.value(QLatin1String("_iconURL")).toString();
        // queryCharset wins; toString's default gives _queryCharset when the first key is missing
        // or not a string.
        const QString charset = engine.value(QLatin1String("queryCharset"))
                                    .toString(engine.value(QLatin1String("_queryCharset")).toString());
        const QJsonObject *chosen = nullptr;
        QJsonObject url;
        // The first entry whose type is text/html (in any case) or empty is taken; url holds that
        // copy after the loop, and chosen points at it.
        for (const QJsonValue &value : engine.value(QLatin1String("_urls")).toArray()) {
            url = value.toObject();
            const QString type = url.value(QLatin1String("type")).toString();
            if (type.isEmpty() || type.compare(QLatin1String("text/html"), Qt::CaseInsensitive) == 0) {
                chosen = &url;
                break;
            }
        }
        if (!chosen) {
            ExchangeSite site;
            site.name = cleanSiteName(name).isEmpty() ? QStringLiteral("(no name)") : cleanSiteName(name);
            // An engine with no _urls at all is reported as built-in; one with _urls but no usable
            // entry is reported as having no results page.
            site.refused = engine.value(QLatin1String("_urls")).toArray().isEmpty()
                ? QStringLiteral("the browser keeps its address elsewhere (a built-in engine)")
                : QStringLiteral("it gives no address for a page of results (text/html)");
            file.sites.append(site);
            continue;
        }
        SearchParams params;
        for (const QJsonValue &value : chosen->value(QLatin1String("params")).toArray()) {
            const QJsonObject param = value.toObject();
            params.append({ param.value(QLatin1String("name")).toString(),
                param.value(QLatin1String("value")).toString() });
        }
        // A missing method means GET; any method other than GET or POST is refused, cut to 20
        // characters in the reason.
        const QString method = chosen->value(QLatin1String("method")).toString(QStringLiteral("GET"));
        if (method.compare(QLatin1String("GET"), Qt::CaseInsensitive) != 0
            && method.compare(QLatin1String("POST"), Qt::CaseInsensitive) != 0) {
            ExchangeSite site;
            site.name = cleanSiteName(name);
            site.refused = QStringLiteral("it is searched by %1, not by GET or POST").arg(method.left(20));
            file.sites.append(site);
            continue;
        }
        // Here the method decides the post flag: POST in any case.
        file.sites.append(engineSite(name, icon, chosen->value(QLatin1String("template")).toString(), params,
            method.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0, charset, token));
    }
    return file;
}

ExchangeFile readChromiumKeywords(const QString &path, const QString &token)
{
    ExchangeFile file;
    file.format = QStringLiteral("Chromium engine list");
    const QFileInfo info(path);
    if (!info.isFile()) {
        file.error = QStringLiteral("The file cannot be read.");
        return file;
    }
    // The profile's file may be far larger than an engine list (it holds form data as well).
    if (info.size() > 16 * kMaxExchangeFileBytes) {
        file.error = QStringLiteral("The file is larger than %1 MB.")
                         .arg(16 * kMaxExchangeFileBytes / (1024 * 1024));
        return file;
    }
    // The temporary folder and the copy are removed when dir goes out of scope on return.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("webdata.db"));
    if (!dir.isValid() || !QFile::copy(path, copy)) {
        file.error = QStringLiteral("The file cannot be copied to be read.");
        return file;
    }
    // The write-ahead log and rollback journal are copied under matching names beside the copy so
    // SQLite sees the data still held in them; these copies are optional.
    for (const char *companion : { "-wal", "-journal" }) {
        const QString beside = path + QLatin1String(companion);
        if (QFileInfo(beside).isFile())
            QFile::copy(beside, copy + QLatin1String(companion));
    }
    try {
        Database db;
        db.open(copy);
        db.disableTriggersAndViews();
        if (!db.tableExists(QStringLiteral("keywords"))) {
            file.error = QStringLiteral("The file holds no list of search engines (no keywords table).");
            return file;
        }
        // The full count feeds the notice, then only the first rows by rowid are fetched.
        const ResultTable count = db.query(QStringLiteral("SELECT COUNT(*) AS n FROM keywords"));
        const qint64 found = count.rowCount() ? count.integer(0, 0) : 0;
        if (found > kMaxExchangeEntries)
            file.notice = cutNotice(found, QStringLiteral("search engines"));
        const ResultTable rows = db.query(QStringLiteral("SELECT * FROM keywords ORDER BY rowid LIMIT ?1"),
            { QVariant(kMaxExchangeEntries) });
        // short_name and url are required; favicon, encodings and post parameters are optional and
        // give -1 when the column is absent.
        const int shortName = columnOf(rows, QStringLiteral("short_name"));
        const int url = columnOf(rows, QStringLiteral("url"));
        if (shortName < 0 || url < 0) {
            file.error = QStringLiteral("The keywords table lacks its name or address column.");
            return file;
        }
        const int favicon = columnOf(rows, QStringLiteral("favicon_url"));
        const int encodings = columnOf(rows, QStringLiteral("input_encodings"));
        const int postParams = columnOf(rows, QStringLiteral("search_url_post_params"));
        for (int row = 0; row < rows.rowCount(); ++row) {
            // Parameters of a POST: "name=value" entries separated by commas.
            SearchParams params;
            const QString post = postParams < 0 ? QString() : rows.text(row, postParams);
            for (const QString &entry : post.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const qsizetype equals = entry.indexOf(QLatin1Char('='));
                // An entry without '=' becomes a name with an empty value, since left(-1) returns
                // the whole entry. Example: "q={searchTerms},ie=UTF-8" gives q → {searchTerms} and
                // ie → UTF-8.
                params.append({ entry.left(equals), equals < 0 ? QString() : entry.mid(equals + 1) });
            }
            // The first of the encodings, separated by semicolons.
            const QString encoding = encodings < 0
                ? QString()
                : rows.text(row, encodings).section(QLatin1Char(';'), 0, 0).trimmed();
            file.sites.append(
                engineSite(rows.text(row, shortName), favicon < 0 ? QString() : rows.text(row, favicon),
                    rows.text(row, url), params, !params.isEmpty(), encoding, token));
        }
    } catch (const DatabaseError &e) {
        // Sites read before the failure are dropped, so the file carries only the error.
        file.sites.clear();
        file.error
            = QStringLiteral("The file cannot be read as a browser's engine list: %1").arg(e.message());
    }
    return file;
}
