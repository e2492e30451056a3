/*
 * Checks the project database schema code against real SQLite files. A fresh project must hold
 * exactly the designed table and index texts and seed rows. An older project is upgraded by adding
 * the admin and keywords tables and the five login columns of sites, and by renaming the search
 * placeholder. The upgrade is also checked as a verbatim statement list, for stopping with
 * DatabaseError at the first failing statement, and for skipping login columns that already exist.
 * Each test that uses a database opens its own file under m_dir, so no test sees another's tables.
 */
#include "core/store/database.h"
#include "core/store/databaseerror.h"
#include "core/store/schema.h"

#include <QTemporaryDir>
#include <QtTest>

class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void freshProjectHasExactlyTheDesignedSchemaAndSeeds();
    void upgrade_data();
    void upgrade();
    void upgradeStatements_data();
    void upgradeStatements();
    void upgradeStopsAtAFailingStatement();
    void upgradeAddsOnlyMissingLoginColumns_data();
    void upgradeAddsOnlyMissingLoginColumns();
    void userValuesAreBoundNotSpliced();
    void escapeString_data();
    void escapeString();

private:
    // One temporary directory for every test of this object, removed with it; file names differ
    // per test and per data tag, so each database starts empty.
    QTemporaryDir m_dir;
};

void TestSchema::freshProjectHasExactlyTheDesignedSchemaAndSeeds()
{
    Database db;
    db.open(m_dir.filePath(QStringLiteral("fresh.db")));
    Schema::createFreshTables(db);
    Schema::createFreshTables(db); // a second run creates nothing more

    // Ordering by rowid keeps the list in creation order, so the comparison checks the order of
    // tables and indexes and that the second createFreshTables call added no entry.
    ResultTable master = db.query(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY rowid"));
    QStringList sql;
    for (; !master.eof(); master.next())
        sql << master.text(QStringLiteral("sql"));
    // SQLite keeps each statement as written, without its closing semicolon.
    const QStringList expected {
        QStringLiteral("CREATE TABLE admin ([ID] INTEGER PRIMARY KEY,[version] INTEGER)"),
        QStringLiteral("CREATE TABLE categories ([ID] INTEGER PRIMARY KEY,[Category] VARCHAR (255))"),
        QStringLiteral("CREATE INDEX categoriesCategory ON [categories]([Category])"),
        QStringLiteral(
            "CREATE TABLE sites ([ID] INTEGER PRIMARY KEY,[Category] INTEGER, site_name VARCHAR (255), "
            "site_url VARCHAR(1024), site_post VARCHAR(5000), is_post TINYINT(1), "
            "login_site_url VARCHAR(1024), login_site_post VARCHAR(5000), login_is_post TINYINT(1), "
            "login_username VARCHAR(255), login_password VARCHAR(255))"),
        QStringLiteral("CREATE INDEX sitesCategory ON [sites]([Category])"),
        QStringLiteral("CREATE TABLE keywords ([ID] INTEGER PRIMARY KEY,[Keyword] VARCHAR (255), "
                       "[Search_Text] VARCHAR(255), [Type] INTEGER DEFAULT 0, [Form_Order] INTEGER )"),
        QStringLiteral("CREATE INDEX keywordsKeyword ON [keywords]([Keyword])"),
        QStringLiteral("CREATE INDEX keywordsForm_Order ON [keywords]([Form_Order])"),
    };
    // The comparison is on exact text, so any change of spacing or bracketing fails here,
    // including the space before the keywords table's closing parenthesis.
    QCOMPARE(sql, expected);

    // Flattens a result into one string per row with cells joined by '|', so the admin row (ID 1,
    // version 1) reads as "1|1".
    auto rows = [&db](const QString &q) {
        ResultTable t = db.query(q);
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < t.columnCount(); ++c)
                cells << t.text(r, c);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    };
    // Each seeded table holds exactly one row even after two createFreshTables calls, so seeding
    // is not repeated; sites starts empty.
    QCOMPARE(rows(QStringLiteral("SELECT * FROM admin")), QStringList { QStringLiteral("1|1") });
    QCOMPARE(rows(QStringLiteral("SELECT * FROM categories")), QStringList { QStringLiteral("1|General") });
    QCOMPARE(rows(QStringLiteral("SELECT * FROM sites")), QStringList {});
    QCOMPARE(rows(QStringLiteral("SELECT * FROM keywords")),
        QStringList { QStringLiteral("1|Search Term|ZPQ-SEARCH-TERM|0|100") });
    // text() reads 1 and '1' alike, so typeof is what proves the version is stored as an integer.
    QCOMPARE(db.query(QStringLiteral("SELECT typeof(version) AS t FROM admin")).text(0, 0),
        QStringLiteral("integer"));
}

void TestSchema::upgrade_data()
{
    // Each row gives the statements that build the old project, the keywords expected afterwards
    // as "Keyword|Search_Text", the site URL after the upgrade, typeof(site_post), and whether the
    // login columns were added.
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("expectedKeywords");
    QTest::addColumn<QString>("expectedUrl");
    QTest::addColumn<QString>("expectedPostType");
    QTest::addColumn<bool>("expectLoginColumns");

    const QString oldSites = QStringLiteral(
        "CREATE TABLE sites ([ID] INTEGER PRIMARY KEY,[Category] INTEGER, site_name VARCHAR (255), "
        "site_url VARCHAR(1024), site_post VARCHAR(5000), is_post TINYINT(1))");
    // The URL has [SEARCH] twice and [search] once: the replacement is case-sensitive, so both
    // upper-case placeholders change and the lower-case one stays. site_post is NULL, and REPLACE
    // on NULL yields NULL, so the rows expect typeof "null".
    const QString oldSite = QStringLiteral(
        "INSERT INTO sites VALUES (1, 1, 'a', 'http://x/?q=[SEARCH]&r=[SEARCH]&s=[search]', NULL, 0)");

    QTest::newRow("no admin, no keywords: seed field added")
        << QStringList { oldSites, oldSite } << QStringList { QStringLiteral("Search Term|ZPQ-SEARCH-TERM") }
        << QStringLiteral("http://x/?q=[ZPQ-SEARCH-TERM]&r=[ZPQ-SEARCH-TERM]&s=[search]")
        << QStringLiteral("null") << true;
    // A keywords table that already exists is neither recreated nor seeded, so only the user's own
    // row is there.
    QTest::newRow("no admin, own keywords kept, no seed row")
        << QStringList { oldSites, oldSite,
               QStringLiteral("CREATE TABLE keywords ([ID] INTEGER PRIMARY KEY,[Keyword] VARCHAR (255), "
                              "[Search_Text] VARCHAR(255), [Type] INTEGER DEFAULT 0, [Form_Order] INTEGER )"),
               QStringLiteral("INSERT INTO keywords VALUES (5, 'Author', 'ZZAUTHOR', 0, 1)") }
        << QStringList { QStringLiteral("Author|ZZAUTHOR") }
        << QStringLiteral("http://x/?q=[ZPQ-SEARCH-TERM]&r=[ZPQ-SEARCH-TERM]&s=[search]")
        << QStringLiteral("null") << true;
    // An admin table alone, even with no rows, marks the project as upgraded: no keywords table,
    // no login columns, and the URL stays as it was.
    QTest::newRow("empty admin table: nothing changes")
        << QStringList { oldSites, oldSite,
               QStringLiteral("CREATE TABLE admin ([ID] INTEGER PRIMARY KEY,[version] INTEGER)") }
        << QStringList {} << QStringLiteral("http://x/?q=[SEARCH]&r=[SEARCH]&s=[search]")
        << QStringLiteral("null") << false;
    // Table names are matched without regard to letter case, both by the upgrade and by
    // tableExists("admin") below.
    QTest::newRow("admin named in other letter case counts")
        << QStringList { oldSites, oldSite,
               QStringLiteral("CREATE TABLE ADMIN (ID INTEGER, version INTEGER)"),
               QStringLiteral("INSERT INTO ADMIN VALUES (1, 7)") }
        << QStringList {} << QStringLiteral("http://x/?q=[SEARCH]&r=[SEARCH]&s=[search]")
        << QStringLiteral("null") << false;
}

void TestSchema::upgrade()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, expectedKeywords);
    QFETCH(QString, expectedUrl);
    QFETCH(QString, expectedPostType);
    QFETCH(bool, expectLoginColumns);

    // The data tag, with spaces made underscores, names the file, so each row upgrades its own
    // database.
    const QString path
        = m_dir.filePath(QStringLiteral("up_%1.db").arg(QTest::currentDataTag()).replace(' ', '_'));
    Database db;
    db.open(path);
    for (const QString &s : setup)
        db.execute(s);
    Schema::upgradeProject(db);

    QVERIFY(db.tableExists(QStringLiteral("admin")));
    // Where the upgrade was skipped, no keywords table exists, and then no keywords may be
    // expected.
    if (db.tableExists(QStringLiteral("keywords"))) {
        ResultTable k = db.query(QStringLiteral("SELECT Keyword || '|' || Search_Text AS k FROM keywords"));
        QStringList got;
        for (; !k.eof(); k.next())
            got << k.text(QStringLiteral("k"));
        QCOMPARE(got, expectedKeywords);
    } else {
        QVERIFY(expectedKeywords.isEmpty());
    }
    ResultTable site = db.query(QStringLiteral("SELECT site_url, typeof(site_post) AS pt FROM sites"));
    QCOMPARE(site.text(QStringLiteral("site_url")), expectedUrl);
    QCOMPARE(site.text(QStringLiteral("pt")), expectedPostType);
    // login_password is the last of the five added columns; its presence in SELECT * stands for
    // all of them.
    const bool hasLogin = db.query(QStringLiteral("SELECT * FROM sites"))
                              .columns()
                              .contains(QStringLiteral("login_password"));
    QCOMPARE(hasLogin, expectLoginColumns);
}

void TestSchema::upgradeStatements_data()
{
    // withKeywords is true when the keywords table must be created, which is the case the first
    // row's tag calls missing.
    QTest::addColumn<bool>("withKeywords");
    QTest::addColumn<QStringList>("expected");

    // These texts differ from the fresh-table ones in trailing semicolons and spaces and in
    // double-quoted values. upgradeStatements is compared character for character, so those
    // details are part of what is checked.
    const QStringList admin { QStringLiteral(
                                  "CREATE TABLE admin ([ID] INTEGER PRIMARY KEY,[version] INTEGER)"),
        QStringLiteral("INSERT INTO admin(version) VALUES (\"1\");") };
    const QStringList keywords {
        QStringLiteral("CREATE TABLE keywords ([ID] INTEGER PRIMARY KEY,[Keyword] VARCHAR (255), "
                       "[Search_Text] VARCHAR(255), [Type] INTEGER DEFAULT 0, [Form_Order] INTEGER )"),
        QStringLiteral("CREATE INDEX keywordsKeyword ON [keywords]([Keyword]);"),
        QStringLiteral("CREATE INDEX keywordsForm_Order ON [keywords]([Form_Order]);"),
        QStringLiteral("INSERT INTO keywords(Keyword, Search_Text, Type, Form_Order) VALUES "
                       "(\"Search Term\", \"ZPQ-SEARCH-TERM\", 0, 100);"),
    };
    const QStringList sites {
        QStringLiteral("ALTER TABLE sites ADD COLUMN login_site_url VARCHAR(1024)"),
        QStringLiteral("ALTER TABLE sites ADD COLUMN login_site_post VARCHAR(5000) "),
        QStringLiteral("ALTER TABLE sites ADD COLUMN login_is_post TINYINT(1)"),
        QStringLiteral("ALTER TABLE sites ADD COLUMN login_username VARCHAR(255)"),
        QStringLiteral("ALTER TABLE sites ADD COLUMN login_password VARCHAR(255)"),
        QStringLiteral("UPDATE sites SET site_url = REPLACE(site_url, \"[SEARCH]\", \"[ZPQ-SEARCH-TERM]\") "),
        QStringLiteral(
            "UPDATE sites SET site_post = REPLACE(site_post, \"[SEARCH]\", \"[ZPQ-SEARCH-TERM]\") "),
    };
    // Order matters: admin first, then the keywords statements when wanted, then the sites
    // changes.
    QTest::newRow("keywords table missing") << true << admin + keywords + sites;
    QTest::newRow("keywords table there") << false << admin + sites;
}

void TestSchema::upgradeStatements()
{
    QFETCH(bool, withKeywords);
    QFETCH(QStringList, expected);
    QCOMPARE(Schema::upgradeStatements(withKeywords), expected);
}

void TestSchema::upgradeStopsAtAFailingStatement()
{
    Database db;
    db.open(m_dir.filePath(QStringLiteral("fail.db")));
    // No sites table: the first ALTER fails and the sequence stops after the tables it created.
    db.execute(QString::fromLatin1(Schema::kCreateCategories));
    // The throw comes from the first ALTER TABLE sites; the checks after it show that statements
    // run before the failure stay applied.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Schema::upgradeProject(db));
    QVERIFY(db.tableExists(QStringLiteral("admin")));
    QVERIFY(db.tableExists(QStringLiteral("keywords")));
    QVERIFY(!db.tableExists(QStringLiteral("sites")));
}

void TestSchema::upgradeAddsOnlyMissingLoginColumns_data()
{
    QTest::addColumn<QStringList>("present"); // login columns the old sites table already has
    QTest::newRow("all five") << QStringList { "login_site_url", "login_site_post", "login_is_post",
        "login_username", "login_password" };
    // Names that differ only in letter case count as present, because SQLite rejects adding a
    // column whose name matches an existing one in any case.
    QTest::newRow("the first two, other letter case") << QStringList { "LOGIN_SITE_URL", "Login_Site_Post" };
    QTest::newRow("only the last") << QStringList { "login_password" };
}

void TestSchema::upgradeAddsOnlyMissingLoginColumns()
{
    QFETCH(QStringList, present);
    Database db;
    db.open(m_dir.filePath(QStringLiteral("partial_%1.db").arg(QTest::currentDataTag()).replace(' ', '_')));
    QString create = QStringLiteral(
        "CREATE TABLE sites ([ID] INTEGER PRIMARY KEY,[Category] INTEGER, site_name VARCHAR (255), "
        "site_url VARCHAR(1024), site_post VARCHAR(5000), is_post TINYINT(1)");
    // Each present login column is declared VARCHAR(10), unlike the upgrade's own types, so only
    // its name can tell the upgrade that it is there.
    for (const QString &column : present)
        create += QStringLiteral(", ") + column + QStringLiteral(" VARCHAR(10)");
    db.execute(create + QLatin1Char(')'));
    db.execute(QStringLiteral("INSERT INTO sites (site_url, site_post) VALUES ('[SEARCH]', 'q=[SEARCH]')"));

    // There is no admin table, so the full upgrade runs. An ALTER for a column already present
    // would be rejected as a duplicate and throw.
    Schema::upgradeProject(db);

    ResultTable site = db.query(QStringLiteral("SELECT * FROM sites"));
    // The result is six old columns plus five login columns, whatever was there before: for "the
    // first two" that is 6 + 2 present + 3 added = 11.
    QCOMPARE(site.columnCount(), 11);
    QCOMPARE(site.text(QStringLiteral("site_url")), QStringLiteral("[ZPQ-SEARCH-TERM]"));
    QCOMPARE(site.text(QStringLiteral("site_post")), QStringLiteral("q=[ZPQ-SEARCH-TERM]"));
    QVERIFY(db.tableExists(QStringLiteral("keywords")));
}

void TestSchema::userValuesAreBoundNotSpliced()
{
    Database db;
    db.open(m_dir.filePath(QStringLiteral("bind.db")));
    Schema::createFreshTables(db);
    // Values that look like a column name, carry quotes of either kind, or hold markup must come
    // back unchanged. Bound to ?1, they never become part of the statement, so "ID" stays text and
    // does not name the column.
    for (const QString &name :
        { QStringLiteral("ID"), QStringLiteral("Category"), QStringLiteral("a \"quoted\" name"),
            QStringLiteral("O'Brien"), QStringLiteral("<b>&amp;</b>") }) {
        db.execute(QStringLiteral("UPDATE categories SET Category = ?1 WHERE ID = 1"), { name });
        QCOMPARE(db.query(QStringLiteral("SELECT Category FROM categories WHERE ID = 1")).text(0, 0), name);
    }
    // Errors surface as DatabaseError both when a statement names an unknown column and when
    // text() asks a result for a column it lacks.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, db.query(QStringLiteral("SELECT nosuchcolumn FROM categories")));
    QVERIFY_THROWS_EXCEPTION(
        DatabaseError, db.query(QStringLiteral("SELECT ID FROM categories")).text(QStringLiteral("nope")));
}

void TestSchema::escapeString_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // EscapeString doubles each double quote and nothing else: single quotes, percent signs,
    // backslashes and tabs pass through.
    QTest::newRow("two quotes") << QStringLiteral("a\"b\"c") << QStringLiteral("a\"\"b\"\"c");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("nothing to escape")
        << QStringLiteral("it's 50% \\ done\t") << QStringLiteral("it's 50% \\ done\t");
    // Input that is already doubled is doubled again, two quotes becoming four, so a text must be
    // escaped only once.
    QTest::newRow("doubled stays doubled once") << QStringLiteral("\"\"") << QStringLiteral("\"\"\"\"");
}

void TestSchema::escapeString()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(EscapeString(in), out);
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
