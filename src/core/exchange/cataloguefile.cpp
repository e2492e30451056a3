/*
 * Writes the catalogue to a JSON exchange file and reads such a file back into ExchangeSite
 * entries. Writing collects the search fields, the categories in first-seen order and one object
 * per site, whose optional keys appear only when set and whose login passwords are replaced by a
 * token. Reading checks the size, JSON syntax, format name and version, then takes a bounded
 * number of search fields and sites. Each site is checked and either kept or marked refused with a
 * reason. catalogueFields and catalogueEntries gather from the database what writeCatalogueFile
 * takes.
 */
#include "core/exchange/cataloguefile.h"

#include "core/recipe/charsetencoding.h"
#include "core/recipe/loginpassword.h"
#include "core/recipe/webaddress.h"
#include "core/store/cataloguestore.h"
#include "core/store/database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// The only form encodings readSite accepts besides none.
const QString kUrlEncoded = QStringLiteral("application/x-www-form-urlencoded");
const QString kMultipart = QStringLiteral("multipart/form-data");

QJsonObject siteObject(const CatalogueEntry &entry)
{
    const SiteRecipe &r = entry.recipe;
    // These keys are written even when empty; the ones below only when set.
    QJsonObject site {
        { QStringLiteral("name"), entry.name },
        { QStringLiteral("category"), entry.category },
        { QStringLiteral("address"), r.addressTemplate },
        { QStringLiteral("body"), r.bodyTemplate },
        { QStringLiteral("charset"), r.charset },
        { QStringLiteral("enctype"), r.enctype },
        { QStringLiteral("way"), SiteRecipe::modeText(r.way) },
    };
    const auto optional = [&site](const char *key, const QString &value) {
        if (!value.isEmpty())
            site.insert(QLatin1String(key), value);
    };
    optional("formPage", r.formPage);
    optional("formLocator", r.formLocator);
    if (!r.volatileFields.isEmpty())
        site.insert(QStringLiteral("volatileFields"), QJsonArray::fromStringList(r.volatileFields));
    optional("typing", r.typing.toJson());
    optional("resultTitle", r.resultTitle);
    if (r.hasLogin()) {
        // The password never leaves: a clear one is replaced by the token, as the secret store's
        // logins already hold it.
        const LoginRequest safe = replacePasswords({ r.loginAddress, r.loginBody }, encodedPasswordToken());
        // passwordNeeded is true when a secret is stored for the login or the rewritten login text
        // holds the token.
        site.insert(QStringLiteral("login"),
            QJsonObject { { QStringLiteral("address"), safe.address }, { QStringLiteral("body"), safe.body },
                { QStringLiteral("passwordNeeded"), !r.loginSecret.isEmpty() || holdsPasswordToken(safe) } });
    }
    return site;
}

// The text of key; false in ok when the key is there and holds no text.
QString textOf(const QJsonObject &object, const char *key, bool &ok)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return {};
    // ok is only ever cleared here, never set, so one bad key marks the whole entry damaged.
    if (!value.isString())
        ok = false;
    return value.toString();
}

bool isWebAddressTemplate(const QString &address)
{
    // Leading and trailing whitespace is ignored when judging the address.
    return isSendableAddress(address.trimmed());
}

ExchangeSite readSite(const QJsonValue &value)
{
    ExchangeSite site;
    const QJsonObject object = value.toObject();
    // A value that is not an object starts out damaged, and its keys then read as empty.
    bool ok = value.isObject();
    site.name = cleanSiteName(textOf(object, "name", ok));
    if (site.name.isEmpty())
        site.name = QStringLiteral("(no name)");
    site.category = cleanSiteName(textOf(object, "category", ok));
    SiteRecipe &r = site.recipe;
    r.addressTemplate = textOf(object, "address", ok).trimmed();
    r.bodyTemplate = textOf(object, "body", ok);
    // The file carries no post flag; a body implies POST.
    r.post = !r.bodyTemplate.isEmpty();
    const QString charset = textOf(object, "charset", ok);
    const QString enctype = textOf(object, "enctype", ok);
    r.way = SiteRecipe::wayFromMode(textOf(object, "way", ok));
    r.formPage = textOf(object, "formPage", ok);
    r.formLocator = textOf(object, "formLocator", ok);
    for (const QJsonValue &field : object.value(QLatin1String("volatileFields")).toArray()) {
        if (!field.isString())
            ok = false;
        r.volatileFields << field.toString();
    }
    const QString typing = textOf(object, "typing", ok);
    if (!typing.isEmpty())
        r.typing = TypingRecord::fromJson(typing);
    r.resultTitle = textOf(object, "resultTitle", ok);
    const QJsonValue login = object.value(QLatin1String("login"));
    if (login.isObject()) {
        const QJsonObject l = login.toObject();
        r.loginAddress = textOf(l, "address", ok).trimmed();
        r.loginBody = textOf(l, "body", ok);
        // Whatever the file says, a password in clear is not taken in.
        const LoginRequest safe = replacePasswords({ r.loginAddress, r.loginBody }, encodedPasswordToken());
        r.loginAddress = safe.address;
        r.loginBody = safe.body;
        // Either the file's flag or a token in the rewritten login marks the site as needing a
        // password.
        site.passwordNeeded = l.value(QLatin1String("passwordNeeded")).toBool() || holdsPasswordToken(safe);
    } else if (!login.isUndefined() && !login.isNull()) {
        ok = false;
    }

    // The checks run in order and the first that fails gives the reason, so an entry damaged
    // anywhere is refused as damaged even if its address would fail too.
    if (!ok)
        site.refused = QStringLiteral("its entry in the file is damaged");
    else if (!isWebAddressTemplate(r.addressTemplate))
        site.refused = QStringLiteral("its address is not a web address");
    else if (r.hasLogin() && !isWebAddressTemplate(r.loginAddress))
        site.refused = QStringLiteral("its login address is not a web address");
    else if (!r.formPage.isEmpty() && !isWebAddressTemplate(r.formPage))
        site.refused = QStringLiteral("its form page is not a web address");
    else if (r.addressTemplate.size() > kMaxTemplateLength || r.bodyTemplate.size() > kMaxTemplateLength
        || r.loginAddress.size() > kMaxTemplateLength || r.loginBody.size() > kMaxTemplateLength)
        site.refused = QStringLiteral("its request is longer than %1 characters").arg(kMaxTemplateLength);
    else if (!charset.isEmpty() && !isKnownFormCharset(charset))
        site.refused = QStringLiteral("its encoding %1 is unknown").arg(charset.left(40));
    else if (!enctype.isEmpty() && enctype != kUrlEncoded && enctype != kMultipart)
        site.refused = QStringLiteral("its form encoding %1 is unknown").arg(enctype.left(40));
    // The canonical charset and the enctype are applied after the checks; for an entry that is not
    // usable the recipe is emptied below anyway.
    if (!charset.isEmpty())
        r.charset = canonicalFormCharset(charset);
    if (!enctype.isEmpty())
        r.enctype = enctype;
    // An unusable entry keeps its name and category but carries no request.
    if (!site.usable())
        site.recipe = SiteRecipe();
    return site;
}

} // namespace

// Categories are listed once each, in the order their first site appears; an empty category name
// is listed like any other.
QByteArray writeCatalogueFile(const QVector<ExchangeField> &fields, const QVector<CatalogueEntry> &sites)
{
    QJsonArray fieldArray;
    for (const ExchangeField &field : fields)
        fieldArray.append(QJsonObject { { QStringLiteral("keyword"), field.keyword },
            { QStringLiteral("searchText"), field.searchText }, { QStringLiteral("type"), field.type } });
    QJsonArray categoryArray;
    QSet<QString> seen;
    QJsonArray siteArray;
    for (const CatalogueEntry &entry : sites) {
        if (!seen.contains(entry.category)) {
            seen.insert(entry.category);
            categoryArray.append(entry.category);
        }
        siteArray.append(siteObject(entry));
    }
    const QJsonObject root { { QStringLiteral("format"), kCatalogueFormatName },
        { QStringLiteral("version"), kCatalogueFormatVersion },
        { QStringLiteral("searchFields"), fieldArray }, { QStringLiteral("categories"), categoryArray },
        { QStringLiteral("sites"), siteArray } };
    // Indented so people can read the file.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

ExchangeFile readCatalogueFile(const QByteArray &bytes)
{
    ExchangeFile file;
    file.format = QStringLiteral("catalogue file");
    if (bytes.size() > kMaxExchangeFileBytes) {
        file.error
            = QStringLiteral("The file is larger than %1 MB.").arg(kMaxExchangeFileBytes / (1024 * 1024));
        return file;
    }
    // Qt's parser refuses nesting deeper than it can read safely (DeepNesting).
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Told apart from other parse errors so the message names the cause.
    if (error.error == QJsonParseError::DeepNesting) {
        file.error = QStringLiteral("The file is nested too deeply to be a catalogue file.");
        return file;
    }
    if (error.error != QJsonParseError::NoError) {
        // The offset is the parser's character position of the error.
        file.error = QStringLiteral("The file is not a catalogue file, or it is damaged or cut short (%1 at "
                                    "character %2).")
                         .arg(error.errorString())
                         .arg(error.offset);
        return file;
    }
    const QJsonObject root = document.object();
    // The root must be an object whose format key equals kCatalogueFormatName exactly.
    if (!document.isObject() || root.value(QLatin1String("format")).toString() != kCatalogueFormatName) {
        file.error = QStringLiteral("The file is not a catalogue file.");
        return file;
    }
    // A missing or non-integer version reads as 0 and is refused; only versions from 1 to
    // kCatalogueFormatVersion are read.
    const int version = root.value(QLatin1String("version")).toInt(0);
    if (version < 1) {
        file.error = QStringLiteral("The catalogue file has no version.");
        return file;
    }
    if (version > kCatalogueFormatVersion) {
        file.error = QStringLiteral("The catalogue file was made by a newer Korvalt (format version %1).")
                         .arg(version);
        return file;
    }
    for (const QJsonValue &value : root.value(QLatin1String("searchFields")).toArray()) {
        const QJsonObject object = value.toObject();
        ExchangeField field;
        field.keyword = object.value(QLatin1String("keyword")).toString().left(kMaxSiteNameLength);
        field.searchText = object.value(QLatin1String("searchText")).toString().left(kMaxSiteNameLength);
        field.type = object.value(QLatin1String("type")).toInt(0);
        // Types outside 0 to 2 become 0; both texts are cut to kMaxSiteNameLength.
        if (field.type < 0 || field.type > 2)
            field.type = 0;
        // Fields with a blank search text are skipped, and at most 100 are kept.
        if (!field.searchText.trimmed().isEmpty() && file.fields.size() < 100)
            file.fields.append(field);
    }
    const QJsonArray sites = root.value(QLatin1String("sites")).toArray();
    if (sites.size() > kMaxExchangeEntries)
        file.notice = QStringLiteral("The file lists %1 sites; only the first %2 are shown.")
                          .arg(sites.size())
                          .arg(kMaxExchangeEntries);
    // Each site entry is read on its own, so a damaged entry is refused without stopping the rest.
    for (qsizetype i = 0; i < sites.size() && i < kMaxExchangeEntries; ++i)
        file.sites.append(readSite(sites.at(i)));
    return file;
}

QVector<ExchangeField> catalogueFields(Database &db)
{
    QVector<ExchangeField> fields;
    // Ordered by Form_Order with ties broken by ID, and written to the file in that order.
    const ResultTable rows = db.query(QStringLiteral("SELECT * FROM keywords ORDER BY Form_Order, ID"));
    for (int row = 0; row < rows.rowCount(); ++row) {
        fields.append({ rows.text(row, rows.fieldIndex(QStringLiteral("Keyword"))),
            rows.text(row, rows.fieldIndex(QStringLiteral("Search_Text"))),
            int(rows.integer(row, rows.fieldIndex(QStringLiteral("Type")))) });
    }
    return fields;
}

// An empty siteIds exports every site; ids not in the table are ignored.
QVector<CatalogueEntry> catalogueEntries(Database &db, const QStringList &siteIds)
{
    QHash<QString, QString> categoryNames;
    for (const CatalogueStore::Category &category : CatalogueStore(db).categories())
        categoryNames.insert(category.id, category.name);
    const ResultTable rows
        = db.query(QStringLiteral("SELECT ID, Category, site_name FROM sites ORDER BY ID"));
    const QSet<QString> wanted(siteIds.cbegin(), siteIds.cend());
    QStringList ids;
    QVector<CatalogueEntry> entries;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString id = rows.text(row, 0);
        if (!wanted.isEmpty() && !wanted.contains(id))
            continue;
        // ids stays parallel to entries so the recipes can be matched by position afterwards.
        ids << id;
        // An unknown category id gives an empty category name.
        entries.append({ rows.text(row, 2), categoryNames.value(rows.text(row, 1)), SiteRecipe() });
    }
    // All ids go in one recipes call; a site with no recipe gets a default SiteRecipe from
    // value().
    const QHash<QString, SiteRecipe> recipes = CatalogueStore(db).recipes(ids);
    for (int i = 0; i < entries.size(); ++i)
        entries[i].recipe = recipes.value(ids.at(i));
    return entries;
}
