/*
 * Creates, upgrades and empties the tables of a project database by running fixed SQL texts
 * through Database::execute. createFreshTables makes each absent table among admin, categories,
 * sites and keywords, with its indexes and seed row. upgradeProject runs only on a file without an
 * admin table. It runs upgradeStatements in order, skipping any ALTER that would add a sites
 * column the table already has. dropCatalogueTables drops the catalogue tables that exist and
 * leaves admin. Nothing here opens a transaction, so a failing statement leaves the earlier ones
 * applied.
 */
#include "core/store/schema.h"

#include "core/store/database.h"

namespace Schema {

// upgradeProject goes by whether the admin table exists, not by the version row that kSeedAdmin
// writes.
const char *const kCreateAdmin = "CREATE TABLE admin ([ID] INTEGER PRIMARY KEY,[version] INTEGER)";
const char *const kSeedAdmin = "INSERT INTO admin(version) VALUES (\"1\");";
const char *const kCreateCategories
    = "CREATE TABLE categories ([ID] INTEGER PRIMARY KEY,[Category] VARCHAR (255))";
const char *const kIndexCategories = "CREATE INDEX categoriesCategory ON [categories]([Category]);";
const char *const kSeedCategories = "INSERT INTO categories(Category) VALUES (\"General\");";
const char *const kCreateSites
    = "CREATE TABLE sites ([ID] INTEGER PRIMARY KEY,[Category] INTEGER, site_name VARCHAR (255), "
      "site_url VARCHAR(1024), site_post VARCHAR(5000), is_post TINYINT(1)"
      ", login_site_url VARCHAR(1024), login_site_post VARCHAR(5000), login_is_post TINYINT(1), "
      "login_username VARCHAR(255), login_password VARCHAR(255))";
const char *const kIndexSites = "CREATE INDEX sitesCategory ON [sites]([Category]);";
const char *const kCreateKeywords
    = "CREATE TABLE keywords ([ID] INTEGER PRIMARY KEY,[Keyword] VARCHAR (255), [Search_Text] VARCHAR(255), "
      "[Type] INTEGER DEFAULT 0, [Form_Order] INTEGER )";
const char *const kIndexKeywordsKeyword = "CREATE INDEX keywordsKeyword ON [keywords]([Keyword]);";
const char *const kIndexKeywordsFormOrder = "CREATE INDEX keywordsForm_Order ON [keywords]([Form_Order]);";
const char *const kSeedKeywords = "INSERT INTO keywords(Keyword, Search_Text, Type, Form_Order) VALUES "
                                  "(\"Search Term\", \"ZPQ-SEARCH-TERM\", 0, 100);";

namespace {

// Fresh creation and the upgrade share this list, so both make keywords the same way. The order is
// table, its two indexes, then the seed row, because the indexes and the insert need the table
// first.
QStringList keywordStatements()
{
    return { QString::fromLatin1(kCreateKeywords), QString::fromLatin1(kIndexKeywordsKeyword),
        QString::fromLatin1(kIndexKeywordsFormOrder), QString::fromLatin1(kSeedKeywords) };
}

// Statements run in list order. The first execute that throws DatabaseError stops the rest.
void runAll(Database &db, const QStringList &statements)
{
    for (const QString &sql : statements)
        db.execute(sql);
}

// The column an "ALTER TABLE sites ADD COLUMN" statement adds, empty for any other statement.
QString addedSitesColumn(const QString &sql)
{
    static const QString prefix = QStringLiteral("ALTER TABLE sites ADD COLUMN ");
    if (!sql.startsWith(prefix))
        return QString();
    // For example, "ALTER TABLE sites ADD COLUMN login_site_post VARCHAR(5000) " gives
    // "login_site_post VARCHAR(5000) " after the prefix. Its first space-separated section is
    // "login_site_post", so the trailing space does not matter.
    return sql.mid(prefix.size()).section(QLatin1Char(' '), 0, 0);
}

bool hasColumn(Database &db, const QString &table, const QString &column)
{
    return db.query(QStringLiteral("SELECT name FROM pragma_table_info(?1) WHERE lower(name) = lower(?2)"),
                 { table, column })
               .rowCount()
        > 0;
}

} // namespace

void createFreshTables(Database &db)
{
    // Each table is checked on its own, so a file that has some tables gets only the missing ones.
    // Seed rows are inserted only together with a new table, so existing rows are never doubled.
    if (!db.tableExists(QStringLiteral("admin")))
        runAll(db, { QString::fromLatin1(kCreateAdmin), QString::fromLatin1(kSeedAdmin) });
    if (!db.tableExists(QStringLiteral("categories")))
        runAll(db,
            { QString::fromLatin1(kCreateCategories), QString::fromLatin1(kIndexCategories),
                QString::fromLatin1(kSeedCategories) });
    if (!db.tableExists(QStringLiteral("sites")))
        runAll(db, { QString::fromLatin1(kCreateSites), QString::fromLatin1(kIndexSites) });
    if (!db.tableExists(QStringLiteral("keywords")))
        runAll(db, keywordStatements());
}

QStringList upgradeStatements(bool withKeywords)
{
    // The run order is admin with its version row, then keywords when asked, then the five login
    // columns of sites. Last come two UPDATEs that turn "[SEARCH]" into "[ZPQ-SEARCH-TERM]" in
    // site_url and site_post.
    QStringList statements { QString::fromLatin1(kCreateAdmin), QString::fromLatin1(kSeedAdmin) };
    // upgradeProject passes false when keywords exists, because its CREATE TABLE has no IF NOT
    // EXISTS and would fail on an existing table.
    if (withKeywords)
        statements << keywordStatements();
    statements
        << QStringLiteral("ALTER TABLE sites ADD COLUMN login_site_url VARCHAR(1024)")
        << QStringLiteral("ALTER TABLE sites ADD COLUMN login_site_post VARCHAR(5000) ")
        << QStringLiteral("ALTER TABLE sites ADD COLUMN login_is_post TINYINT(1)")
        << QStringLiteral("ALTER TABLE sites ADD COLUMN login_username VARCHAR(255)")
        << QStringLiteral("ALTER TABLE sites ADD COLUMN login_password VARCHAR(255)")
        << QStringLiteral(
               "UPDATE sites SET site_url = REPLACE(site_url, \"[SEARCH]\", \"[ZPQ-SEARCH-TERM]\") ")
        << QStringLiteral(
               "UPDATE sites SET site_post = REPLACE(site_post, \"[SEARCH]\", \"[ZPQ-SEARCH-TERM]\") ");
    return statements;
}

void dropCatalogueTables(Database &db)
{
    // site_extras is dropped with the rest because its rows are keyed by the IDs of the dropped
    // sites. Each table is dropped only when present, since a plain DROP TABLE fails on an absent
    // one.
    for (const char *table : { "categories", "sites", "keywords", "site_extras" }) {
        const QString name = QString::fromLatin1(table);
        if (db.tableExists(name))
            db.execute(QStringLiteral("DROP TABLE ") + name);
    }
}

void upgradeProject(Database &db)
{
    // A file with an admin table was made fresh or has been upgraded already.
    if (db.tableExists(QStringLiteral("admin")))
        return;
    // A file may have been given the login columns by hand or by a half-finished upgrade: only
    // what is missing is added, so such a file opens like any other.
    for (const QString &sql : upgradeStatements(!db.tableExists(QStringLiteral("keywords")))) {
        const QString column = addedSitesColumn(sql);
        // Only ALTER statements on sites are checked. The keyword, admin and UPDATE statements
        // always run.
        if (!column.isEmpty() && hasColumn(db, QStringLiteral("sites"), column))
            continue;
        db.execute(sql);
    }
}

} // namespace Schema
