/*
 * Imports sites from files the user picks into the project's catalogue, and takes an import back.
 * Reading goes through readWhole, which caps the size, then sniffs the format (SQLite profile,
 * mozlz4 engine list, OpenSearch XML or catalogue file). apply writes the sites picked from the
 * resulting ExchangeFile inside one Transaction: search fields first, so that tokens are rewritten
 * before any recipe is stored, then categories made on demand, then sites added or replaced by
 * address template. apply returns an ImportRecord that undo replays in reverse inside its own
 * transaction.
 */
#include "core/exchange/catalogueimport.h"

#include "core/exchange/browserengines.h"
#include "core/exchange/cataloguefile.h"
#include "core/exchange/opensearch.h"
#include "core/recipe/learner.h"
#include "core/store/database.h"
#include "core/store/transaction.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString tooLarge()
{
    // With the 20 MB cap this gives "larger than 20 MB"; the integer division drops any fraction
    // of a megabyte.
    return QStringLiteral("The file is larger than %1 MB.").arg(kMaxExchangeFileBytes / (1024 * 1024));
}

// The whole file, or the reason it cannot be had.
QByteArray readWhole(const QString &path, QString &error)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        error = QStringLiteral("The file cannot be read.");
        return {};
    }
    // The size check spares opening an oversized file; the read below checks again.
    if (info.size() > kMaxExchangeFileBytes) {
        error = tooLarge();
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The file cannot be read: %1.").arg(file.errorString());
        return {};
    }
    // Read no more than the cap, whatever the size said: the file may grow meanwhile.
    const QByteArray bytes = file.read(kMaxExchangeFileBytes + 1);
    // Reading cap + 1 bytes is what makes an oversized file detectable: a file of exactly the cap
    // reads as the cap and passes, one byte more fails.
    if (bytes.size() > kMaxExchangeFileBytes) {
        error = tooLarge();
        return {};
    }
    return bytes;
}

ExchangeFile readOneSearchFile(const QString &path, const QString &token)
{
    // Only the first 16 bytes are sniffed. When the file cannot be opened, head stays empty and
    // the path falls through to readWhole, which reports why.
    QFile probe(path);
    QByteArray head;
    if (probe.open(QIODevice::ReadOnly))
        head = probe.read(16);
    probe.close();
    // A SQLite profile goes to its reader by path, not by bytes, so it is not held to readWhole's
    // size cap.
    if (looksLikeSqlite(head))
        return readChromiumKeywords(path, token);
    ExchangeFile file;
    const QByteArray bytes = readWhole(path, file.error);
    if (!file.error.isEmpty())
        return file;
    // A mozlz4 engine list is checked before OpenSearch; anything else is handed to the XML
    // reader, which reports a non-description itself.
    if (looksLikeMozLz4(bytes))
        return readFirefoxEngines(bytes, token);
    return readOpenSearch(bytes, token);
}

QString token(const QString &searchText)
{
    // Every token in this file comes from here, so a field's token is always derived from its
    // search text the same way.
    return PlaceholderToken(searchText);
}

void retoken(SiteRecipe &recipe, const QString &from, const QString &to)
{
    // Tokens that differ only in case need no rewrite, because every use of tokens here is
    // case-insensitive.
    if (from.compare(to, Qt::CaseInsensitive) == 0)
        return;
    recipe.addressTemplate.replace(from, to, Qt::CaseInsensitive);
    recipe.bodyTemplate.replace(from, to, Qt::CaseInsensitive);
    // The typing record is rewritten by a round trip through its JSON text, and only when it has
    // any.
    if (!recipe.typing.toJson().isEmpty())
        recipe.typing
            = TypingRecord::fromJson(QString(recipe.typing.toJson()).replace(from, to, Qt::CaseInsensitive));
}

bool usesToken(const SiteRecipe &recipe, const QString &t)
{
    // A token counts as used when it appears, ignoring case, in the address, the body or the
    // typing record's JSON.
    return recipe.addressTemplate.contains(t, Qt::CaseInsensitive)
        || recipe.bodyTemplate.contains(t, Qt::CaseInsensitive)
        || recipe.typing.toJson().contains(t, Qt::CaseInsensitive);
}

} // namespace

QStringList ImportRecord::siteIds() const
{
    // The added IDs come first, then the IDs of replaced sites in the order they were replaced.
    QStringList ids = added;
    for (const auto &replacedSite : replaced)
        ids << replacedSite.first;
    return ids;
}

ExchangeFile readSearchFiles(const QStringList &paths, const QString &token)
{
    // A single file's result comes back as it is, including its own format, error and notice,
    // rather than as a list with one refused entry.
    if (paths.size() == 1)
        return readOneSearchFile(paths.first(), token);
    ExchangeFile all;
    all.format = QStringLiteral("search descriptions");
    for (const QString &path : paths) {
        // Checked before each file: once the list is full, later files are not read and the notice
        // says the list was cut.
        if (all.sites.size() >= kMaxExchangeEntries) {
            all.notice = QStringLiteral("Only the first %1 entries are shown.").arg(kMaxExchangeEntries);
            break;
        }
        const ExchangeFile one = readOneSearchFile(path, token);
        // A file that fails does not stop the others; it becomes a refused entry whose name is the
        // cleaned file name and whose reason is the file's error.
        if (!one.error.isEmpty()) {
            ExchangeSite failed;
            failed.name = cleanSiteName(QFileInfo(path).fileName());
            failed.refused = one.error;
            all.sites.append(failed);
            continue;
        }
        // When several files carry a notice, only the last one is kept.
        if (!one.notice.isEmpty())
            all.notice = one.notice;
        for (const ExchangeSite &site : one.sites) {
            if (all.sites.size() < kMaxExchangeEntries)
                all.sites.append(site);
        }
    }
    return all;
}

ExchangeFile readCatalogue(const QString &path)
{
    ExchangeFile file;
    const QByteArray bytes = readWhole(path, file.error);
    if (!file.error.isEmpty())
        return file;
    return readCatalogueFile(bytes);
}

namespace CatalogueImport {

QHash<QString, QString> sitesByAddress(Database &db)
{
    QHash<QString, QString> ids;
    const ResultTable rows = db.query(QStringLiteral("SELECT ID, site_url FROM sites ORDER BY ID"));
    for (int row = 0; row < rows.rowCount(); ++row) {
        // Rows come in ID order and an address is inserted only once, so when several sites share
        // an address template, the lowest ID stands for it. The match is exact, including case.
        if (!ids.contains(rows.text(row, 1)))
            ids.insert(rows.text(row, 1), rows.text(row, 0));
    }
    return ids;
}

QString firstFieldToken(Database &db)
{
    const QVector<ExchangeField> fields = catalogueFields(db);
    // When the project has no search field, a fixed placeholder text is used instead, so a token
    // always exists.
    return token(fields.isEmpty() ? QStringLiteral("ZPQ-SEARCH-TERM") : fields.first().searchText);
}

ImportRecord apply(Database &db, const ExchangeFile &file, const ImportChoice &choice)
{
    ImportRecord record;
    CatalogueStore store(db);
    Transaction transaction(db);

    QVector<ExchangeSite> chosen;
    for (const int index : choice.sites) {
        // Indexes out of range and refused sites are dropped silently. chosen holds copies, so
        // retokening below never changes the file.
        if (index >= 0 && index < file.sites.size() && file.sites.at(index).usable())
            chosen.append(file.sites.at(index));
    }

    // Search fields: the file's, matched to the project's.
    QVector<CatalogueStore::SearchField> fields = store.searchFields();
    for (const ExchangeField &field : file.fields) {
        const QString fileToken = token(field.searchText);
        bool used = false;
        // A file field that no chosen site uses is neither matched nor added.
        for (const ExchangeSite &site : chosen)
            used = used || usesToken(site.recipe, fileToken);
        if (!used)
            continue;
        // Placeholder text is matched first across all fields, and caption only when that finds
        // nothing; the guard keeps the first caption match.
        const CatalogueStore::SearchField *match = nullptr;
        for (const auto &own : fields) {
            if (own.searchText.compare(field.searchText, Qt::CaseInsensitive) == 0) {
                match = &own;
                break;
            }
        }
        for (const auto &own : fields) {
            if (!match && own.keyword.compare(field.keyword, Qt::CaseInsensitive) == 0)
                match = &own;
        }
        // Example: a file field with text "Words" matches a project field "words"; the tokens then
        // differ only in case, and retoken leaves the recipes alone.
        if (match) {
            for (ExchangeSite &site : chosen)
                retoken(site.recipe, fileToken, token(match->searchText));
            continue;
        }
        // A new field keeps the file's search text, so the chosen recipes already carry its token.
        // Appending it lets a later file field with the same text or caption match it instead of
        // adding a second one.
        const QString id = store.addSearchField(field.keyword, field.searchText, field.type);
        record.fieldsMade << id;
        fields.append({ id, field.keyword, field.searchText });
    }

    // Categories by name, made when missing.
    QHash<QString, QString> categoryIds;
    for (const CatalogueStore::Category &category : store.categories())
        categoryIds.insert(category.name.toLower(), category.id);
    // Categories are keyed by lower-cased name, and one is made only when a new site first needs
    // it, so replaced sites never create categories.
    const auto categoryFor = [&](const QString &name) {
        const QString key = name.toLower();
        if (!categoryIds.contains(key)) {
            const QString id = store.addCategory(name);
            categoryIds.insert(key, id);
            record.categoriesMade << id;
        }
        return categoryIds.value(key);
    };

    QHash<QString, QString> present = sitesByAddress(db);
    for (const ExchangeSite &site : chosen) {
        // Sites are matched only by exact address template. An address added earlier in this loop
        // is in present too, so a site listed twice is caught on its second pass.
        const QString existing = present.value(site.recipe.addressTemplate);
        if (!existing.isEmpty()) {
            if (!choice.replace) {
                ++record.skipped;
                continue;
            }
            // Replaced in place: it keeps its category, and the key of its password when the
            // login request stays the same.
            const ResultTable row
                = db.query(QStringLiteral("SELECT Category, site_name FROM sites WHERE ID = ?1"),
                    { existing.toLongLong() });
            // The old state is read before updateSite, because undo restores it from
            // record.replaced.
            CatalogueStore::Site before { row.text(0, 0), row.text(0, 1), store.recipe(existing), true };
            CatalogueStore::Site after { before.category, site.name, site.recipe, true };
            // The password key is carried over only when both the login address and body are
            // unchanged; otherwise the file's recipe, with its own secret key, stands.
            if (after.recipe.loginAddress == before.recipe.loginAddress
                && after.recipe.loginBody == before.recipe.loginBody)
                after.recipe.loginSecret = before.recipe.loginSecret;
            store.updateSite(existing, after);
            record.replaced.append({ existing, before });
            continue;
        }
        // The file's category wins only when useFileCategories is set and the site has one;
        // otherwise the chosen category is used, and "General" when that is empty too.
        const QString name
            = choice.useFileCategories && !site.category.isEmpty() ? site.category : choice.category;
        const QString id = store.addSite(
            { categoryFor(name.isEmpty() ? QStringLiteral("General") : name), site.name, site.recipe, true });
        record.added << id;
        present.insert(site.recipe.addressTemplate, id);
    }
    transaction.commit();
    return record;
}

void undo(Database &db, const ImportRecord &record)
{
    CatalogueStore store(db);
    Transaction transaction(db);
    // Sites are removed and restored first, so that the use counts below see the catalogue as it
    // was before the import.
    for (const QString &id : record.added)
        store.deleteSite(id);
    for (const auto &[id, before] : record.replaced)
        store.updateSite(id, before);
    for (const QString &id : record.categoriesMade) {
        // A made category that another site has since been put in stays.
        const ResultTable used
            = db.query(QStringLiteral("SELECT COUNT(*) FROM sites WHERE Category = ?1"), { id.toLongLong() });
        if (used.integer(0, 0) == 0)
            store.deleteCategory(id);
    }
    for (const QString &id : record.fieldsMade) {
        const ResultTable field
            = db.query(QStringLiteral("SELECT Search_Text FROM keywords WHERE ID = ?1"), { id.toLongLong() });
        // A field already deleted elsewhere is skipped.
        if (field.rowCount() == 0)
            continue;
        const QString t = token(field.text(0, 0));
        // A field goes only when no site's address or POST body contains its token, ignoring case;
        // typing records are not searched.
        const ResultTable used
            = db.query(QStringLiteral("SELECT COUNT(*) FROM sites WHERE instr(lower(site_url), "
                                      "lower(?1)) > 0 OR instr(lower(site_post), lower(?1)) > 0"),
                { t });
        if (used.integer(0, 0) == 0)
            store.deleteSearchField(id);
    }
    transaction.commit();
}

} // namespace CatalogueImport
