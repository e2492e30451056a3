/*
 * Tests CatalogueStore on a fresh database per test, covering categories, sites with their recipe
 * extras, search fields and the errors raised when tables are broken. Each test builds a Project,
 * which opens a database in its own temporary folder, creates the fresh schema and wraps it in a
 * store. Its helpers read a site's row straight through SQL, with typeof() beside the typed
 * columns, and run the site listing through generateFilterSQL and kSiteListOrder. Data rows feed
 * in names and sites built by site(), including texts equal to column names or holding SQL, and
 * expect them back unchanged. The error rows first damage the schema through the raw Database and
 * expect every store call to throw DatabaseError with a message.
 */
#include "core/store/cataloguestore.h"
#include "core/store/database.h"
#include "core/store/databaseerror.h"
#include "core/store/schema.h"
#include "core/store/siteextras.h"
#include "core/store/sitefilter.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using Operation = std::function<void(CatalogueStore &)>;
// Both types are carried in QTest data columns, and QFETCH needs them known to the meta-type
// system.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(CatalogueStore::Site)

namespace {

// A fresh project (one category "General", one search field) in its own folder.
struct Project
{
    // Declared first because members are built in declaration order and destroyed in reverse: the
    // folder exists before the database file is made in it, and it is removed only after the
    // database is gone.
    QTemporaryDir dir;
    Database db;
    // Holds on to db, which is declared above it and so is already constructed.
    CatalogueStore store { db };

    Project()
    {
        db.open(dir.filePath(QStringLiteral("temp1.db")));
        // The tests rely on what this seeds: category ID 1 named General, and search field 1 named
        // Search Term.
        Schema::createFreshTables(db);
    }

    // Every column of the site's row as "name=value (type)", so a value stored as another type
    // than the one the program reads back shows up.
    QStringList siteRow(const QString &id)
    {
        // Eleven columns in this fixed order; index 5 is is_post and index 9 is login_is_post,
        // which sitesRoundTrip reads by position. The ID is bound as an integer so that it matches
        // the integer key.
        const ResultTable row = db.query(
            QStringLiteral("SELECT Category, typeof(Category), site_name, site_url, site_post, is_post, "
                           "typeof(is_post), login_site_url, login_site_post, login_is_post, "
                           "typeof(login_is_post) FROM sites WHERE ID = ?1"),
            { id.toLongLong() });
        QStringList cells;
        // Testing rowCount() in the loop condition gives an empty list for an unknown ID, rather
        // than reading row 0 of an empty result.
        for (int c = 0; row.rowCount() && c < row.columnCount(); ++c)
            cells << row.text(0, c);
        return cells;
    }

    QString onlySiteId()
    {
        const ResultTable ids = db.query(QStringLiteral("SELECT ID FROM sites"));
        // Empty for no sites or for several, so comparing the result with an added ID also shows
        // that nothing else was written.
        return ids.rowCount() == 1 ? ids.text(0, 0) : QString();
    }

    // The listing as the main window runs it, for the given categories ticked.
    QStringList listedNames(const QStringList &tickedIds)
    {
        QVector<CategoryTick> ticks;
        // Every existing category gets an entry, ticked only if it is listed. An ID that is no
        // longer a category gets no entry at all, which deletingACategoryKeepsItsSites depends on.
        for (const CatalogueStore::Category &category : store.categories())
            ticks.append({ category.id, tickedIds.contains(category.id) });
        const ResultTable rows = store.listSites(generateFilterSQL(ticks) + QLatin1String(kSiteListOrder));
        QStringList names;
        for (int r = 0; r < rows.rowCount(); ++r)
            names << rows.text(r, rows.fieldIndex(QStringLiteral("site_name")));
        return names;
    }
};

// A site as the dialogs write it: its row's texts, no extras.
CatalogueStore::Site site(const QString &category, const QString &name, const QString &url = QString(),
    const QString &post = QString(), const QString &loginUrl = QString(),
    const QString &loginPost = QString())
{
    // withExtras is false, so a site built here carries only its row's texts, and an update made
    // with it leaves any stored extras alone.
    CatalogueStore::Site s { category, name, SiteRecipe(), false };
    s.recipe.addressTemplate = url;
    s.recipe.bodyTemplate = post;
    // Only the body sets the POST flag. The login flag is not set here, yet the expected rows have
    // login_is_post 1 whenever a login body is given.
    s.recipe.post = !post.isEmpty();
    s.recipe.loginAddress = loginUrl;
    s.recipe.loginBody = loginPost;
    return s;
}

// Names in the order categories() returns them, which the ordering test compares as a whole list.
QStringList names(const QVector<CatalogueStore::Category> &categories)
{
    QStringList out;
    for (const CatalogueStore::Category &category : categories)
        out << category.name;
    return out;
}

} // namespace

class TestCatalogueStore final : public QObject
{
    Q_OBJECT

private slots:
    void categoryNamesAreStoredAsTyped_data();
    void categoryNamesAreStoredAsTyped();
    void categoriesAreListedByNameIgnoringCase();
    void sitesRoundTrip_data();
    void sitesRoundTrip();
    void aSiteIsWrittenWithItsRecipeOrNotAtAll();
    void aWayDecidedLaterIsStoredOnlyOnTheRecipeItWasDecidedFor();
    void deletingACategoryKeepsItsSites();
    void deletingASiteRemovesOnlyThatSite();
    void searchFieldsInTableOrder();
    void errorsSurfaceAsDatabaseError_data();
    void errorsSurfaceAsDatabaseError();
};

void TestCatalogueStore::categoryNamesAreStoredAsTyped_data()
{
    QTest::addColumn<QString>("name");
    // With double-quoted literals allowed, a spliced name equal to a column would store the column.
    QTest::newRow("plain") << QStringLiteral("Books");
    // ID and Category are column names of the categories table; each must land in the row as plain
    // text.
    QTest::newRow("column name") << QStringLiteral("ID");
    QTest::newRow("other column") << QStringLiteral("Category");
    QTest::newRow("double-quoted") << QStringLiteral("\"x\"");
    // Closes a double-quoted literal and appends a statement. Had it run, the seeded General row
    // would be gone and the count of two below would fail.
    QTest::newRow("statement") << QStringLiteral("x\"); DELETE FROM categories; --");
    // A single quote would end a single-quoted literal.
    QTest::newRow("single quote") << QStringLiteral("O'Reilly");
    // The blanks and the accented letter must come back as typed, so no trimming or re-encoding
    // may happen on the way.
    QTest::newRow("blanks and accents") << QStringLiteral("  Économie  ");
}

void TestCatalogueStore::categoryNamesAreStoredAsTyped()
{
    QFETCH(QString, name);
    Project p;
    const QString added = p.store.addCategory(name);
    // The new ID differs from the seeded 1, and exactly two categories remain: the seed and the
    // new one.
    QVERIFY(added != QStringLiteral("1"));
    QVERIFY(names(p.store.categories()).contains(name));
    QCOMPARE(names(p.store.categories()).size(), 2);

    // Renaming the seed category to the same text: the new name lands on that row only.
    p.store.renameCategory(QStringLiteral("1"), name);
    const QVector<CatalogueStore::Category> after = p.store.categories();
    QCOMPARE(after.size(), 2);
    // Both rows now carry the same text, so names need not be unique, and a rename touches only
    // the row with the given ID.
    for (const CatalogueStore::Category &category : after) {
        QVERIFY2(category.id == QStringLiteral("1") || category.id == added, qPrintable(category.id));
        QCOMPARE(category.name, name);
    }
}

void TestCatalogueStore::categoriesAreListedByNameIgnoringCase()
{
    Project p;
    const QString beta = p.store.addCategory(QStringLiteral("beta"));
    p.store.addCategory(QStringLiteral("Alpha"));
    p.store.addCategory(QStringLiteral("gamma"));
    // Case-insensitive order gives alpha, beta, gamma, general, with gamma ahead of General
    // because 'ga' sorts before 'ge'. A plain byte order would put Alpha and General first, since
    // capitals sort before lower case.
    QCOMPARE(names(p.store.categories()),
        (QStringList { QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
            QStringLiteral("General") }));
    // beta becomes Zeta and moves to the end, keeping its ID.
    p.store.renameCategory(beta, QStringLiteral("Zeta"));
    QCOMPARE(names(p.store.categories()).last(), QStringLiteral("Zeta"));
    QCOMPARE(p.store.categories().last().id, beta);
}

void TestCatalogueStore::sitesRoundTrip_data()
{
    QTest::addColumn<CatalogueStore::Site>("written");
    QTest::addColumn<QStringList>("row");

    // Each expected row is siteRow's eleven cells. An empty text comes back as an empty string,
    // the flags as integer 0 or 1, and Category as an integer although it is passed in as the text
    // "1".
    QTest::newRow("address only") << site(QStringLiteral("1"), QStringLiteral("Books"),
        QStringLiteral("http://shop.example/find?q=[ZPQ-SEARCH-TERM]"))
                                  << QStringList { "1", "integer", "Books",
                                         "http://shop.example/find?q=[ZPQ-SEARCH-TERM]", "", "0", "integer",
                                         "", "", "0", "integer" };
    // A non-empty body and a non-empty login body give 1 in both flags.
    QTest::newRow("body and login") << site(QStringLiteral("1"), QStringLiteral("Shop"),
        QStringLiteral("http://s.example/"), QStringLiteral("q=[ZPQ-SEARCH-TERM]&x=1"),
        QStringLiteral("http://s.example/login"), QStringLiteral("u=alice&p=s3cret"))
                                    << QStringList { "1", "integer", "Shop", "http://s.example/",
                                           "q=[ZPQ-SEARCH-TERM]&x=1", "1", "integer",
                                           "http://s.example/login", "u=alice&p=s3cret", "1", "integer" };
    // Every value is a column name, one of them double-quoted, and each must be stored as the text
    // itself.
    QTest::newRow("values that are column names")
        << site(QStringLiteral("1"), QStringLiteral("site_name"), QStringLiteral("site_url"),
               QStringLiteral("ID"), QStringLiteral("\"login_site_url\""), QStringLiteral("Category"))
        << QStringList { "1", "integer", "site_name", "site_url", "ID", "1", "integer", "\"login_site_url\"",
               "Category", "1", "integer" };
    // Holds a single quote followed by a statement; spliced into SQL, it would end the literal.
    QTest::newRow("statement in a value")
        << site(QStringLiteral("1"), QStringLiteral("x'); DELETE FROM sites; --"))
        << QStringList { "1", "integer", "x'); DELETE FROM sites; --", "", "", "0", "integer", "", "", "0",
               "integer" };
}

void TestCatalogueStore::sitesRoundTrip()
{
    QFETCH(CatalogueStore::Site, written);
    QFETCH(QStringList, row);
    Project p;
    // addSite returns the new row's ID, and onlySiteId confirms it is the only row.
    const QString id = p.store.addSite(written);
    QCOMPARE(p.onlySiteId(), id);
    QCOMPARE(p.siteRow(id), row);
    // With category 1 ticked, the listing holds exactly this site.
    QCOMPARE(p.listedNames({ QStringLiteral("1") }), QStringList { written.name });
    // Read back as a recipe: the row's part of it as written, the rest defaults.
    QCOMPARE(p.store.recipe(id), written.recipe);

    // The update writes every column from the same values into the other category, and only there.
    const QString other = p.store.addCategory(QStringLiteral("News"));
    CatalogueStore::Site moved = written;
    moved.category = other;
    // A second site in category 1, added before the update, shows that only the updated row
    // changes category.
    p.store.addSite(site(QStringLiteral("1"), QStringLiteral("Untouched")));
    p.store.updateSite(id, moved);
    // Index 0 is the Category cell; every other cell is expected unchanged.
    row[0] = other;
    QCOMPARE(p.siteRow(id), row);
    QCOMPARE(p.listedNames({ other }), QStringList { written.name });
    QCOMPARE(p.listedNames({ QStringLiteral("1") }), QStringList { QStringLiteral("Untouched") });

    // Clearing the bodies clears their flags.
    moved.recipe.bodyTemplate.clear();
    moved.recipe.loginBody.clear();
    p.store.updateSite(id, moved);
    // Index 5 is is_post and index 9 is login_is_post. Both read 0 even in rows where
    // moved.recipe.post is still true, so the flags follow the bodies that are stored.
    QCOMPARE(p.siteRow(id).at(5), QStringLiteral("0"));
    QCOMPARE(p.siteRow(id).at(9), QStringLiteral("0"));
}

void TestCatalogueStore::aSiteIsWrittenWithItsRecipeOrNotAtAll()
{
    Project p;
    CatalogueStore::Site typed
        = site(QStringLiteral("1"), QStringLiteral("Spa"), QStringLiteral("http://spa.test/"));
    // Beyond the address, the recipe gets a charset, form page, volatile fields, a typing record,
    // a result title and a way, none of which siteRow's columns hold.
    typed.recipe.charset = QStringLiteral("windows-1252");
    typed.recipe.formPage = QStringLiteral("http://spa.test/");
    typed.recipe.volatileFields = QStringList { QStringLiteral("csrf") };
    // A typing record parsed from JSON: one field, submitted with Enter on field 0.
    typed.recipe.typing = TypingRecord::fromJson(QStringLiteral(
        "{\"page\":\"http://spa.test/\",\"fields\":[{\"value\":\"[ZPQ-SEARCH-TERM]\",\"locator\":{}}],"
        "\"submit\":{\"how\":\"enter\",\"field\":0}}"));
    typed.recipe.resultTitle = QStringLiteral("Results");
    typed.recipe.way = SiteRecipe::Way::Typing;
    typed.withExtras = true;
    const QString id = p.store.addSite(typed);
    QCOMPARE(p.store.recipe(id), typed.recipe);
    // The way read back is the one written, Typing.
    QCOMPARE(p.store.recipe(id).searchWay(), SiteRecipe::Way::Typing);
    // An update without extras leaves them; one with them writes the recipe's.
    typed.recipe.addressTemplate = QStringLiteral("http://spa.test/?q=[ZPQ-SEARCH-TERM]");
    typed.withExtras = false;
    typed.recipe.way = SiteRecipe::Way::Fresh;
    p.store.updateSite(id, typed);
    // The way stays Typing because no extras were written, while the address, a row column, did
    // change.
    QCOMPARE(p.store.recipe(id).way, SiteRecipe::Way::Typing);
    QCOMPARE(p.store.recipe(id).addressTemplate, typed.recipe.addressTemplate);
    typed.withExtras = true;
    p.store.updateSite(id, typed);
    QCOMPARE(p.store.recipe(id), typed.recipe);
    // An ID with no row reads as a default recipe.
    QCOMPARE(p.store.recipe(QStringLiteral("999")), SiteRecipe());
    // Read many at once, each as it reads alone; a site without extras has the defaults.
    const QString plain = p.store.addSite(
        site(QStringLiteral("1"), QStringLiteral("Plain"), QStringLiteral("http://p.test/")));
    const QHash<QString, SiteRecipe> both = p.store.recipes({ id, plain, QStringLiteral("999") });
    // Two entries for three IDs: the unknown 999 is left out rather than given defaults.
    QCOMPARE(both.size(), 2);
    QCOMPARE(both.value(id), p.store.recipe(id));
    QCOMPARE(both.value(plain), p.store.recipe(plain));
    QCOMPARE(both.value(plain).addressTemplate, QStringLiteral("http://p.test/"));

    // When the extras cannot be written, neither the new row nor a change of the old one stays.
    p.db.execute(QStringLiteral("DROP TABLE site_extras"));
    // SQLite cannot write to a plain view, so every write to site_extras now fails while the name
    // still resolves.
    p.db.execute(QStringLiteral("CREATE VIEW site_extras AS SELECT 1 AS site_id"));
    const ResultTable before = p.db.query(QStringLiteral("SELECT * FROM sites"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, p.store.addSite(typed));
    CatalogueStore::Site renamed = typed;
    renamed.name = QStringLiteral("Renamed");
    QVERIFY_THROWS_EXCEPTION(DatabaseError, p.store.updateSite(id, renamed));
    const ResultTable after = p.db.query(QStringLiteral("SELECT * FROM sites"));
    QCOMPARE(after.rowCount(), before.rowCount());
    // The failing update left the row's name as Spa, so the row write and the extras write stand
    // or fall together.
    QCOMPARE(after.text(0, after.fieldIndex(QStringLiteral("site_name"))), QStringLiteral("Spa"));
    // The connection is usable again: nothing was left open.
    p.store.addSite(site(QStringLiteral("1"), QStringLiteral("Another")));
    // Three rows: Spa, Plain and Another. Another has no extras, so its write does not touch the
    // view.
    QCOMPARE(p.store.countSites(), 3);
}

void TestCatalogueStore::aWayDecidedLaterIsStoredOnlyOnTheRecipeItWasDecidedFor()
{
    Project p;
    // A site without extras gets a row holding the way; the rest of its recipe stays as read.
    const QString plain = p.store.addSite(site(
        QStringLiteral("1"), QStringLiteral("Plain"), QStringLiteral("http://p.test/?q=[ZPQ-SEARCH-TERM]")));
    // The recipe as it was read when the way was decided; changeWay writes only while the stored
    // recipe still matches it.
    const SiteRecipe decided = p.store.recipe(plain);
    // Returns true because the stored recipe matches decided, so only the way changes.
    QVERIFY(p.store.changeWay(plain, decided, SiteRecipe::Way::Fresh));
    SiteRecipe expected = decided;
    expected.way = SiteRecipe::Way::Fresh;
    QCOMPARE(p.store.recipe(plain), expected);
    // The same verdict again writes nothing new and still counts.
    QVERIFY(p.store.changeWay(plain, decided, SiteRecipe::Way::Fresh));
    QCOMPARE(p.store.recipe(plain), expected);

    // A check that also found the form's volatile fields stores them with its way.
    SiteRecipe checked = expected;
    checked.volatileFields = QStringList { QStringLiteral("csrf") };
    checked.way = SiteRecipe::Way::Typing;
    // changeRecipe takes the whole checked recipe, so the volatile fields are stored together with
    // the way.
    QVERIFY(p.store.changeRecipe(plain, decided, checked));
    QCOMPARE(p.store.recipe(plain), checked);

    // Edited meanwhile (another address): the verdict was for a recipe the site no longer has.
    CatalogueStore::Site edited
        = site(QStringLiteral("1"), QStringLiteral("Plain"), QStringLiteral("http://p.test/new"));
    edited.withExtras = true;
    // The update writes extras from edited, whose recipe has a new address and the default way.
    p.store.updateSite(plain, edited);
    // The address no longer matches decided, so the verdict is refused and nothing is written.
    QVERIFY(!p.store.changeWay(plain, decided, SiteRecipe::Way::Typing));
    // Request is how the default way written by the update reads back.
    QCOMPARE(p.store.recipe(plain).way, SiteRecipe::Way::Request);
    // Gone: nothing is written, no row of extras appears.
    p.store.deleteSite(plain);
    QVERIFY(!p.store.changeWay(plain, decided, SiteRecipe::Way::Typing));
    // No extras row may be made for a site that no longer exists.
    QCOMPARE(p.db.query(QStringLiteral("SELECT COUNT(*) FROM site_extras")).text(0, 0), QStringLiteral("0"));
}

void TestCatalogueStore::deletingACategoryKeepsItsSites()
{
    Project p;
    const QString news = p.store.addCategory(QStringLiteral("News"));
    p.store.addSite(site(news, QStringLiteral("Daily")));
    p.store.addSite(site(news, QStringLiteral("Weekly")));
    p.store.addSite(site(QStringLiteral("1"), QStringLiteral("Books")));
    // Sorted by name across both ticked categories.
    QCOMPARE(p.listedNames({ news, QStringLiteral("1") }),
        (QStringList { QStringLiteral("Books"), QStringLiteral("Daily"), QStringLiteral("Weekly") }));

    p.store.deleteCategory(news);
    QCOMPARE(names(p.store.categories()), QStringList { QStringLiteral("General") });
    // The rows stay and count, but no listing shows them any more.
    QCOMPARE(p.store.countSites(), 3);
    // The deleted ID no longer gets an entry in listedNames, so its sites drop out of every
    // listing.
    QCOMPARE(p.listedNames({ news, QStringLiteral("1") }), QStringList { QStringLiteral("Books") });
    // Both rows still carry the deleted category's ID.
    QCOMPARE(p.db.query(QStringLiteral("SELECT ID FROM sites WHERE Category = ?1"), { news.toLongLong() })
                 .rowCount(),
        2);
}

void TestCatalogueStore::deletingASiteRemovesOnlyThatSite()
{
    Project p;
    // A fresh project has no sites.
    QCOMPARE(p.store.countSites(), 0);
    p.store.addSite(site(QStringLiteral("1"), QStringLiteral("Books")));
    const QString books = p.onlySiteId();
    p.store.addSite(site(QStringLiteral("1"), QStringLiteral("Music")));
    QCOMPARE(p.store.countSites(), 2);
    // Each site's extras go with it and only with it.
    SiteExtras extras(p.db);
    SiteRecipe latin;
    latin.charset = QStringLiteral("windows-1252");
    extras.write(books.toLongLong(), latin);
    // integer() reads the ID column of the result's first row.
    const qint64 music = p.db.query(QStringLiteral("SELECT ID FROM sites WHERE site_name = 'Music'"))
                             .integer(QStringLiteral("ID"));
    extras.write(music, latin);
    p.store.deleteSite(books);
    QCOMPARE(p.store.countSites(), 1);
    QCOMPARE(p.listedNames({ QStringLiteral("1") }), QStringList { QStringLiteral("Music") });
    // Reading a missing row gives the default recipe, so Books' extras went with it.
    QCOMPARE(extras.read(books.toLongLong()), SiteRecipe());
    QCOMPARE(extras.read(music), latin);
    p.store.deleteSite(books); // gone already: nothing happens
    QCOMPARE(p.store.countSites(), 1);
}

void TestCatalogueStore::searchFieldsInTableOrder()
{
    Project p;
    // Inserted after the seeded field, so the two new fields get IDs 2 and 3.
    p.db.execute(QStringLiteral("INSERT INTO keywords(Keyword, Search_Text) VALUES (?1, ?2)"),
        { QStringLiteral("Author"), QStringLiteral("ZPQ-AUTHOR") });
    // Search_Text is left NULL here and reads back as an empty string.
    p.db.execute(QStringLiteral("INSERT INTO keywords(Keyword) VALUES (?1)"), { QStringLiteral("Year") });
    const QVector<CatalogueStore::SearchField> fields = p.store.searchFields();
    // Three fields: the seeded Search Term plus the two inserted.
    QCOMPARE(fields.size(), 3);
    QStringList seen;
    for (const CatalogueStore::SearchField &field : fields)
        seen << field.id + QLatin1Char('|') + field.keyword + QLatin1Char('|') + field.searchText;
    QCOMPARE(seen,
        (QStringList { QStringLiteral("1|Search Term|ZPQ-SEARCH-TERM"), QStringLiteral("2|Author|ZPQ-AUTHOR"),
            QStringLiteral("3|Year|") }));
}

void TestCatalogueStore::errorsSurfaceAsDatabaseError_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<Operation>("operation");

    // Renaming a table makes every query that names it fail with no such table, while the file
    // stays open.
    const QString noKeywords = QStringLiteral("ALTER TABLE keywords RENAME TO k_old");
    const QString noCategories = QStringLiteral("ALTER TABLE categories RENAME TO c_old");
    const QString noSites = QStringLiteral("ALTER TABLE sites RENAME TO s_old");
    QTest::newRow("search fields") << noKeywords << Operation([](CatalogueStore &s) { s.searchFields(); });
    // Dropping one column keeps the table, but the query that names that column fails.
    QTest::newRow("search fields, column missing")
        << QStringLiteral("ALTER TABLE keywords DROP COLUMN Search_Text")
        << Operation([](CatalogueStore &s) { s.searchFields(); });
    QTest::newRow("categories") << noCategories << Operation([](CatalogueStore &s) { s.categories(); });
    QTest::newRow("add category") << noCategories
                                  << Operation([](CatalogueStore &s) { s.addCategory(QStringLiteral("x")); });
    QTest::newRow("rename category") << noCategories << Operation([](CatalogueStore &s) {
        s.renameCategory(QStringLiteral("1"), QStringLiteral("x"));
    });
    QTest::newRow("delete category") << noCategories << Operation([](CatalogueStore &s) {
        s.deleteCategory(QStringLiteral("1"));
    });
    QTest::newRow("add site") << noSites << Operation([](CatalogueStore &s) {
        s.addSite(site(QStringLiteral("1"), QStringLiteral("x")));
    });
    QTest::newRow("update site") << noSites << Operation([](CatalogueStore &s) {
        s.updateSite(QStringLiteral("1"), site(QStringLiteral("1"), QStringLiteral("x")));
    });
    QTest::newRow("delete site") << noSites
                                 << Operation([](CatalogueStore &s) { s.deleteSite(QStringLiteral("1")); });
    QTest::newRow("listing") << noSites << Operation([](CatalogueStore &s) {
        // The listing with category 1 ticked.
        s.listSites(generateFilterSQL({ { QStringLiteral("1"), true } }));
    });
    QTest::newRow("count") << noSites << Operation([](CatalogueStore &s) { s.countSites(); });
}

void TestCatalogueStore::errorsSurfaceAsDatabaseError()
{
    QFETCH(QString, breakage);
    QFETCH(Operation, operation);
    Project p;
    // The damage is done through the raw Database, outside the store.
    p.db.execute(breakage);
    try {
        operation(p.store);
        // Reached only when the operation returned normally.
        QFAIL("no DatabaseError");
    } catch (const DatabaseError &e) {
        QVERIFY2(!e.message().isEmpty(), "the error carries a message");
    }
}

QTEST_GUILESS_MAIN(TestCatalogueStore)
#include "tst_cataloguestore.moc"
