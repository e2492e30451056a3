/*
 * Checks SiteExtras, which keeps a SiteRecipe per site in its own table beside the designed sites
 * table, keyed by site ID. init gives every test function and data row a new database file, named
 * after the function, with the designed tables created; cleanup closes and deletes that file. The
 * tests cover defaults for a project without that table or with empty texts, round trips through
 * the file, replacing on write, and removing rows for one site or for sites that are gone. They
 * also cover reading and extending a table of an older layout, while sites keeps its design.
 */
#include "core/store/database.h"
#include "core/store/schema.h"
#include "core/store/siteextras.h"

#include <QTemporaryDir>
#include <QtTest>

class TestSiteExtras : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void projectWithoutTheTableReadsDefaultsAndStaysUntouched();
    void roundTrip_data();
    void roundTrip();
    void emptyTextsReadAsDefaults();
    void writeReplacesTheRow();
    void ensureTableIsSafeOnEveryOpen();
    void freshReplayRoundTrip_data();
    void freshReplayRoundTrip();
    void olderTableReadsDefaultsAndGainsColumns();
    void removeAndOrphans();
    void designedStatementsOnSitesStillWork();

private:
    // Inserts a site in category 1 under a bound name and returns its ID. Because ID is INTEGER
    // PRIMARY KEY, the last insert row ID is that ID.
    qint64 addSite(const QString &name);
    // The extra part of a recipe; every other field keeps its default.
    static SiteRecipe extrasOf(const QString &charset, const QString &formPage = QString(),
        SiteRecipe::Way way = SiteRecipe::Way::Request, const QString &enctype = QString());
    // Lists every schema object name, indexes included, sorted, so two calls compare equal only if
    // nothing was created or dropped in between.
    QStringList tableNames();

    QTemporaryDir m_dir;
    // Reopened by init and closed by cleanup around every test function and data row.
    Database m_db;
};

void TestSiteExtras::init()
{
    // Data rows of one function reuse the same file name, which works only because cleanup deletes
    // the file after each row.
    m_db.open(m_dir.filePath(QStringLiteral("%1.db").arg(QString::fromLatin1(QTest::currentTestFunction()))));
    Schema::createFreshTables(m_db);
}

void TestSiteExtras::cleanup()
{
    m_db.close();
    QFile::remove(
        m_dir.filePath(QStringLiteral("%1.db").arg(QString::fromLatin1(QTest::currentTestFunction()))));
}

qint64 TestSiteExtras::addSite(const QString &name)
{
    m_db.execute(QStringLiteral("INSERT INTO sites (Category, site_name, site_url, site_post, is_post) "
                                "VALUES (1, ?1, 'http://example.test/?q=[ZPQ-SEARCH-TERM]', '', 0)"),
        { name });
    return m_db.lastInsertRowId();
}

SiteRecipe TestSiteExtras::extrasOf(
    const QString &charset, const QString &formPage, SiteRecipe::Way way, const QString &enctype)
{
    // Starts from the defaults of SiteRecipe, so any field not passed keeps its default.
    SiteRecipe recipe;
    recipe.charset = charset;
    recipe.formPage = formPage;
    recipe.way = way;
    recipe.enctype = enctype;
    return recipe;
}

QStringList TestSiteExtras::tableNames()
{
    ResultTable names = m_db.query(QStringLiteral("SELECT name FROM sqlite_master ORDER BY name"));
    QStringList result;
    for (; !names.eof(); names.next())
        result << names.text(QStringLiteral("name"));
    return result;
}

void TestSiteExtras::projectWithoutTheTableReadsDefaultsAndStaysUntouched()
{
    const qint64 site = addSite(QStringLiteral("Plain"));
    // Taken before any SiteExtras object exists, so this is the schema without the extras table.
    const QStringList before = tableNames();
    SiteExtras extras(m_db);
    const SiteRecipe read = extras.read(site);
    QCOMPARE(read.charset, QStringLiteral("UTF-8"));
    QCOMPARE(read.enctype, QStringLiteral("application/x-www-form-urlencoded"));
    QVERIFY(read.formPage.isEmpty());
    QCOMPARE(read.way, SiteRecipe::Way::Request);
    extras.remove(site);
    extras.removeOrphans();
    // Neither the constructor nor read, remove and removeOrphans may fail or create the table when
    // it is absent; the unchanged list of names proves it.
    QCOMPARE(tableNames(), before);
}

void TestSiteExtras::roundTrip_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("formPage");
    QTest::addColumn<SiteRecipe::Way>("way");
    QTest::addColumn<QString>("enctype");
    QTest::newRow("legacy charset") << QStringLiteral("Shift_JIS")
                                    << QStringLiteral("http://example.test/search") << SiteRecipe::Way::Fresh
                                    << QStringLiteral("application/x-www-form-urlencoded");
    QTest::newRow("multipart") << QStringLiteral("UTF-8") << QString() << SiteRecipe::Way::Request
                               << QStringLiteral("multipart/form-data");
    // Quotes of both kinds, and texts that name columns, must come back as typed: they travel as
    // bound parameters, never inside the statement.
    QTest::newRow("quotes") << QStringLiteral("it's \"x\"") << QStringLiteral("http://a.test/?q='1'--\"")
                            << SiteRecipe::Way::Typing << QStringLiteral("\"\"");
    QTest::newRow("column names") << QStringLiteral("charset") << QStringLiteral("site_id")
                                  << SiteRecipe::Way::Request << QStringLiteral("form_page");
    QTest::newRow("non-ASCII") << QStringLiteral("windows-1251") << QStringLiteral("http://пример.test/поиск")
                               << SiteRecipe::Way::Fresh << QStringLiteral("text/plain");
}

void TestSiteExtras::roundTrip()
{
    QFETCH(QString, charset);
    QFETCH(QString, formPage);
    QFETCH(SiteRecipe::Way, way);
    QFETCH(QString, enctype);
    const qint64 site = addSite(QStringLiteral("Shop"));
    // A second site shows that a write touches only its own row: the unwritten site reads as a
    // default recipe.
    const qint64 other = addSite(QStringLiteral("Other"));
    SiteExtras extras(m_db);
    const SiteRecipe written = extrasOf(charset, formPage, way, enctype);
    extras.write(site, written);
    QCOMPARE(extras.read(site), written);
    QCOMPARE(extras.read(other), SiteRecipe());
    // The values also survive a reopen: they are in the file, not in this object.
    m_db.close();
    // The name must match the one init built from the test function, so the same file is reopened.
    m_db.open(m_dir.filePath(QStringLiteral("roundTrip.db")));
    QCOMPARE(SiteExtras(m_db).read(site), written);
    QVERIFY(m_db.tableExists(QStringLiteral("sites")));
}

void TestSiteExtras::emptyTextsReadAsDefaults()
{
    const qint64 site = addSite(QStringLiteral("Shop"));
    SiteExtras extras(m_db);
    // Both charset and enctype are empty here, enctype through its default argument.
    extras.write(site, extrasOf(QString(), QStringLiteral("http://example.test/")));
    const SiteRecipe read = extras.read(site);
    QCOMPARE(read.charset, QStringLiteral("UTF-8"));
    QCOMPARE(read.enctype, QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(read.formPage, QStringLiteral("http://example.test/"));
    // Stored as NULL, so a later reader with other defaults is not held to ours.
    const ResultTable row = m_db.query(
        QStringLiteral(
            "SELECT charset IS NULL AS c, enctype IS NULL AS e FROM site_extras WHERE site_id = ?1"),
        { site });
    // Each IS NULL test yields 1 when true.
    QCOMPARE(row.integer(QStringLiteral("c")), 1);
    QCOMPARE(row.integer(QStringLiteral("e")), 1);
}

void TestSiteExtras::writeReplacesTheRow()
{
    const qint64 site = addSite(QStringLiteral("Shop"));
    SiteExtras extras(m_db);
    extras.write(site,
        extrasOf(QStringLiteral("EUC-KR"), QStringLiteral("http://a.test/"), SiteRecipe::Way::Fresh,
            QStringLiteral("text/plain")));
    // The second write sets only the charset. Read back, the form page, way and enctype are
    // defaults again, so a write replaces the whole row instead of merging with the first.
    extras.write(site, extrasOf(QStringLiteral("GBK")));
    QCOMPARE(extras.read(site),
        extrasOf(QStringLiteral("GBK"), QString(), SiteRecipe::Way::Request,
            QStringLiteral("application/x-www-form-urlencoded")));
    // There is still a single row for the site; the second write did not add another.
    QCOMPARE(m_db.query(QStringLiteral("SELECT * FROM site_extras")).rowCount(), 1);
}

void TestSiteExtras::freshReplayRoundTrip_data()
{
    QTest::addColumn<QString>("locator");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("fresh"); // replaysFresh() with the form page and mode "fresh"
    // In these rows, chosenWay() gives Fresh only where the volatile field list is not empty; an
    // empty or present locator does not decide it.
    QTest::newRow("token and view state")
        << QStringLiteral("{\"id\":\"f\",\"name\":\"\",\"action\":\"http://a.test/s\",\"index\":1}")
        << QStringList { QStringLiteral("__VIEWSTATE"), QStringLiteral("csrf") } << true;
    // Names holding a quote, a comma, brackets or accented letters must come back as the same
    // entries, so no separator inside a name may split it.
    QTest::newRow("names that need quoting in JSON")
        << QString()
        << QStringList { QStringLiteral("a\"b"), QStringLiteral("\u00e9t\u00e9[]"), QStringLiteral(",") }
        << true;
    QTest::newRow("nothing volatile") << QStringLiteral("{}") << QStringList() << false;
}

void TestSiteExtras::freshReplayRoundTrip()
{
    QFETCH(QString, locator);
    QFETCH(QStringList, fields);
    QFETCH(bool, fresh);
    const qint64 site = addSite(QStringLiteral("Shop"));
    SiteRecipe written;
    written.formPage = QStringLiteral("http://a.test/form");
    written.way = SiteRecipe::Way::Fresh;
    written.formLocator = locator;
    written.volatileFields = fields;
    // Separate SiteExtras objects write and read, so nothing can carry over in memory.
    SiteExtras(m_db).write(site, written);
    const SiteRecipe read = SiteExtras(m_db).read(site);
    QCOMPARE(read, written);
    QCOMPARE(read.chosenWay() == SiteRecipe::Way::Fresh, fresh);
}

void TestSiteExtras::olderTableReadsDefaultsAndGainsColumns()
{
    // The table as it first shipped, with a row in it.
    m_db.execute(QStringLiteral("CREATE TABLE site_extras (site_id INTEGER PRIMARY KEY, charset TEXT, "
                                "form_page TEXT, replay_mode TEXT, enctype TEXT)"));
    const qint64 site = addSite(QStringLiteral("Shop"));
    // The old row holds only a charset; its other columns, and every newer field, read as
    // defaults.
    m_db.execute(
        QStringLiteral("INSERT INTO site_extras (site_id, charset) VALUES (?1, 'windows-1252')"), { site });
    SiteExtras extras(m_db);
    SiteRecipe read = extras.read(site);
    QCOMPARE(read.charset, QStringLiteral("windows-1252"));
    QVERIFY(read.formLocator.isEmpty());
    QVERIFY(read.volatileFields.isEmpty());
    QVERIFY(read.chosenWay() != SiteRecipe::Way::Fresh);

    read.formPage = QStringLiteral("http://a.test/");
    read.way = SiteRecipe::Way::Fresh;
    read.volatileFields = QStringList { QStringLiteral("token") };
    // This recipe sets fields the old layout had no columns for, yet it reads back equal, so the
    // table gains them before or during this write.
    extras.write(site, read);
    QCOMPARE(extras.read(site), read);
    QVERIFY(extras.read(site).chosenWay() == SiteRecipe::Way::Fresh);
    // So do the typing record and the learnt result's title, added later still.
    read.way = SiteRecipe::Way::Typing;
    read.typing = TypingRecord::fromJson(QStringLiteral("{\"page\":\"http://a.test/\",\"fields\":[]}"));
    read.resultTitle = QStringLiteral("Results \u2014 \"[ZPQ]\"");
    // And the site's result list and empty page, later again.
    read.resultList = QStringLiteral("{\"container\":\"#results\",\"item\":\"LI.hit\"}");
    read.emptyPage = QStringLiteral("{\"links\":[\"https://a.test/popular\"]}");
    extras.write(site, read);
    QCOMPARE(extras.read(site), read);
    // With a typing record and way Typing, Typing is chosen even though volatile fields are still
    // set.
    QVERIFY(extras.read(site).chosenWay() == SiteRecipe::Way::Typing);
    QVERIFY(extras.read(site).chosenWay() != SiteRecipe::Way::Fresh);
    extras.ensureTable(); // the columns are there now: nothing to add twice
    QCOMPARE(extras.read(site), read);
}

void TestSiteExtras::ensureTableIsSafeOnEveryOpen()
{
    const qint64 site = addSite(QStringLiteral("Shop"));
    SiteExtras extras(m_db);
    // Creates the table when it is absent; calling it again must neither fail nor drop the stored
    // row.
    extras.ensureTable();
    QVERIFY(m_db.tableExists(QString::fromLatin1(SiteExtras::kTable)));
    extras.write(site, extrasOf(QStringLiteral("KOI8-R")));
    extras.ensureTable(); // keeps what is there
    QCOMPARE(extras.read(site).charset, QStringLiteral("KOI8-R"));
}

void TestSiteExtras::removeAndOrphans()
{
    const qint64 kept = addSite(QStringLiteral("Kept"));
    const qint64 removed = addSite(QStringLiteral("Removed"));
    const qint64 deletedSite = addSite(QStringLiteral("Deleted"));
    SiteExtras extras(m_db);
    for (qint64 site : { kept, removed, deletedSite })
        extras.write(site, extrasOf(QStringLiteral("windows-1252")));

    extras.remove(removed);
    // A removed site reads as the default recipe, while the others keep theirs.
    QCOMPARE(extras.read(removed), SiteRecipe());
    QCOMPARE(extras.read(kept).charset, QStringLiteral("windows-1252"));

    // Deleting the site directly leaves its extras row without a site.
    m_db.execute(QStringLiteral("DELETE FROM sites WHERE ID = ?1"), { deletedSite });
    // write does not check that the site exists, so 9999 gets a row too.
    extras.write(9999,
        extrasOf(QStringLiteral("Big5"))); // never a site
    // Both rows without a site go, the one for the deleted site and the one for 9999, leaving only
    // the kept site's row.
    extras.removeOrphans();
    const ResultTable left = m_db.query(QStringLiteral("SELECT site_id FROM site_extras ORDER BY site_id"));
    QCOMPARE(left.rowCount(), 1);
    QCOMPARE(left.integer(0, 0), kept);
}

void TestSiteExtras::designedStatementsOnSitesStillWork()
{
    const qint64 site = addSite(QStringLiteral("Shop"));
    // Taken before any extras write, so the column list can be compared after it.
    const QStringList sitesColumns = m_db.query(QStringLiteral("SELECT * FROM sites")).columns();
    SiteExtras extras(m_db);
    extras.write(site, extrasOf(QStringLiteral("Shift_JIS")));

    // The designed table keeps its columns and rows; the extras live beside it.
    const ResultTable all = m_db.query(QStringLiteral("SELECT * FROM sites"));
    // Writing extras must not add columns to sites or change its rows.
    QCOMPARE(all.columns(), sitesColumns);
    QCOMPARE(all.rowCount(), 1);
    QCOMPARE(all.text(QStringLiteral("site_name")), QStringLiteral("Shop"));
    // Updates and counts by category on sites keep working, and renaming the site leaves its
    // extras in place.
    m_db.execute(
        QStringLiteral("UPDATE sites SET site_name = ?1 WHERE ID = ?2"), { QStringLiteral("Renamed"), site });
    QCOMPARE(m_db.query(QStringLiteral("SELECT site_name FROM sites WHERE ID = ?1"), { site }).text(0, 0),
        QStringLiteral("Renamed"));
    QCOMPARE(m_db.query(QStringLiteral("SELECT COUNT(*) FROM sites WHERE Category = 1")).integer(0, 0), 1);
    QCOMPARE(extras.read(site).charset, QStringLiteral("Shift_JIS"));
}

QTEST_APPLESS_MAIN(TestSiteExtras)
#include "tst_siteextras.moc"
