/*
 * Keeps the parts of a site's recipe that the sites table lacks, in site_extras with one row per
 * site_id. write and writeLoginSecret first call ensureTable, which makes the table and adds any
 * kColumns entry it lacks, then upsert with ON CONFLICT. read, readInto, remove and removeOrphans
 * do nothing when the table is absent. apply maps the current row of a SELECT * to SiteRecipe
 * fields and checks which later columns the row has. Empty texts are stored as NULL, and
 * ResultTable reads NULL back as empty text.
 */
#include "core/store/siteextras.h"

#include "core/store/database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QVariant textOrNull(const QString &text)
{
    // An empty value and a missing one are stored alike, so both read back as the recipe default.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Columns added after the table first shipped; a table without them gets them by ensureTable.
// Every column but the key: a table that lacks one (from before it was added, or made by hand) gets
// it.
const char *const kColumns[] = { "charset", "form_page", "replay_mode", "enctype", "form_locator",
    "volatile_fields", "typing", "result_title", "secret_ref", "result_list", "empty_page" };

QString namesToJson(const QStringList &names)
{
    // An empty list is stored as NULL through textOrNull rather than as "[]".
    if (names.isEmpty())
        return QString();
    // For example, names a and b give the compact text ["a","b"].
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
}

QStringList namesFromJson(const QString &json)
{
    QStringList names;
    // Text that is not a JSON array gives an empty array here, so the list is empty. Non-string
    // and empty entries are dropped.
    for (const QJsonValue &name : QJsonDocument::fromJson(json.toUtf8()).array()) {
        if (name.isString() && !name.toString().isEmpty())
            names << name.toString();
    }
    return names;
}

} // namespace

void SiteExtras::ensureTable()
{
    // IF NOT EXISTS leaves an existing table untouched, so the loop below brings an older table up
    // to the full column set.
    m_db.execute(QString::fromLatin1(kCreateTable));
    // Names are lowered because kColumns is all lower case and the contains check below is exact.
    const ResultTable columns
        = m_db.query(QStringLiteral("SELECT lower(name) AS name FROM pragma_table_info(?1)"),
            { QString::fromLatin1(kTable) });
    QStringList present;
    for (int row = 0; row < columns.rowCount(); ++row)
        present << columns.text(row, 0);
    for (const char *column : kColumns) {
        if (!present.contains(QLatin1String(column)))
            m_db.execute(
                QStringLiteral("ALTER TABLE site_extras ADD COLUMN %1 TEXT").arg(QLatin1String(column)));
    }
}

SiteRecipe SiteExtras::read(qint64 siteId)
{
    SiteRecipe recipe;
    read(siteId, recipe);
    return recipe;
}

void SiteExtras::read(qint64 siteId, SiteRecipe &extras)
{
    // read never creates the table. With no table the recipe keeps whatever it held.
    if (!m_db.tableExists(QString::fromLatin1(kTable)))
        return;
    // Every column there is: a table from before the later columns reads them as their defaults.
    const ResultTable row
        = m_db.query(QStringLiteral("SELECT * FROM site_extras WHERE site_id = ?1"), { siteId });
    // site_id is the primary key, so there is at most one row. Without one the recipe is left
    // unchanged.
    if (!row.eof())
        apply(row, extras);
}

void SiteExtras::readInto(QHash<QString, SiteRecipe> &recipes)
{
    // An empty hash needs no query at all.
    if (recipes.isEmpty() || !m_db.tableExists(QString::fromLatin1(kTable)))
        return;
    ResultTable rows = m_db.query(QStringLiteral("SELECT * FROM site_extras"));
    for (; !rows.eof(); rows.next()) {
        // Keys are site IDs as text, and ResultTable gives an integer as its decimal digits. So
        // site_id 42 finds the key "42". Rows whose site is not in the hash are skipped.
        const auto it = recipes.find(rows.text(QStringLiteral("site_id")));
        if (it != recipes.end())
            apply(rows, *it);
    }
}

void SiteExtras::apply(const ResultTable &row, SiteRecipe &extras)
{
    // charset and enctype replace the recipe's value only when stored non-empty. formPage and way
    // are always set from the row, even from NULL.
    if (!row.text(QStringLiteral("charset")).isEmpty())
        extras.charset = row.text(QStringLiteral("charset"));
    extras.formPage = row.text(QStringLiteral("form_page"));
    extras.way = SiteRecipe::wayFromMode(row.text(QStringLiteral("replay_mode")));
    if (!row.text(QStringLiteral("enctype")).isEmpty())
        extras.enctype = row.text(QStringLiteral("enctype"));
    // The first four columns are read without this check, and fieldIndex throws DatabaseError for
    // one that is missing. The later columns are read only when SELECT * returned them.
    const auto has = [&row](const char *column) {
        return row.columns().contains(QLatin1String(column), Qt::CaseInsensitive);
    };
    if (has("form_locator"))
        extras.formLocator = row.text(QStringLiteral("form_locator"));
    if (has("volatile_fields"))
        extras.volatileFields = namesFromJson(row.text(QStringLiteral("volatile_fields")));
    if (has("typing"))
        extras.typing = TypingRecord::fromJson(row.text(QStringLiteral("typing")));
    if (has("result_title"))
        extras.resultTitle = row.text(QStringLiteral("result_title"));
    if (has("secret_ref"))
        extras.loginSecret = row.text(QStringLiteral("secret_ref"));
    if (has("result_list"))
        extras.resultList = row.text(QStringLiteral("result_list"));
    if (has("empty_page"))
        extras.emptyPage = row.text(QStringLiteral("empty_page"));
}

void SiteExtras::write(qint64 siteId, const SiteRecipe &extras)
{
    // ensureTable runs first so that an older table has every column this INSERT names.
    ensureTable();
    // On an existing site_id every column is overwritten, with NULL for empty values, so the row
    // is replaced whole.
    m_db.execute(
        QStringLiteral("INSERT INTO site_extras (site_id, charset, form_page, replay_mode, enctype, "
                       "form_locator, volatile_fields, typing, result_title, secret_ref, result_list, "
                       "empty_page) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
                       "ON CONFLICT (site_id) DO UPDATE SET "
                       "charset = excluded.charset, form_page = excluded.form_page, "
                       "replay_mode = excluded.replay_mode, enctype = excluded.enctype, "
                       "form_locator = excluded.form_locator, volatile_fields = excluded.volatile_fields, "
                       "typing = excluded.typing, result_title = excluded.result_title, "
                       "secret_ref = excluded.secret_ref, result_list = excluded.result_list, "
                       "empty_page = excluded.empty_page"),
        { siteId, textOrNull(extras.charset), textOrNull(extras.formPage),
            textOrNull(SiteRecipe::modeText(extras.way)), textOrNull(extras.enctype),
            textOrNull(extras.formLocator), textOrNull(namesToJson(extras.volatileFields)),
            textOrNull(extras.typing.toJson()), textOrNull(extras.resultTitle),
            textOrNull(extras.loginSecret), textOrNull(extras.resultList), textOrNull(extras.emptyPage) });
}

void SiteExtras::writeLoginSecret(qint64 siteId, const QString &key)
{
    ensureTable();
    // Only secret_ref is in the update set, so an existing row keeps its other columns. A new row
    // gets NULL in them.
    m_db.execute(QStringLiteral("INSERT INTO site_extras (site_id, secret_ref) VALUES (?1, ?2) "
                                "ON CONFLICT (site_id) DO UPDATE SET secret_ref = excluded.secret_ref"),
        { siteId, textOrNull(key) });
}

void SiteExtras::remove(qint64 siteId)
{
    if (m_db.tableExists(QString::fromLatin1(kTable)))
        m_db.execute(QStringLiteral("DELETE FROM site_extras WHERE site_id = ?1"), { siteId });
}

void SiteExtras::removeOrphans()
{
    if (!m_db.tableExists(QString::fromLatin1(kTable)))
        return;
    // Without a sites table no site exists, so every row is an orphan.
    if (m_db.tableExists(QStringLiteral("sites")))
        m_db.execute(QStringLiteral("DELETE FROM site_extras WHERE site_id NOT IN (SELECT ID FROM sites)"));
    else
        m_db.execute(QStringLiteral("DELETE FROM site_extras"));
}
