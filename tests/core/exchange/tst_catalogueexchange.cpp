/*
 * Tests the catalogue exchange path end to end. catalogueFields and catalogueEntries read a
 * project, writeCatalogueFile turns them into bytes, and readCatalogueFile parses bytes into an
 * ExchangeFile of sites that are each usable or refused. CatalogueImport::apply writes the chosen
 * sites into another project and returns an ImportRecord, which CatalogueImport::undo takes back.
 * Each test builds fresh projects with Project and picks every site with everything. The cases
 * cover secrets staying out of the file, fields and categories matched by name, sites already
 * present being skipped or replaced, a failed import rolled back, broken or hostile files refused,
 * and lists cut past kMaxExchangeEntries.
 */
#include "core/exchange/cataloguefile.h"
#include "core/exchange/catalogueimport.h"
#include "core/recipe/loginpassword.h"
#include "core/store/cataloguestore.h"
#include "core/store/database.h"
#include "core/store/schema.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// A fresh project (category "General", the seed search field) in its own folder.
struct Project
{
    // Declaration order matters: dir must exist before db opens a file in it, and store is built
    // on db, so the members are built in this order and destroyed in reverse.
    QTemporaryDir dir;
    Database db;
    CatalogueStore store { db };

    // Schema::createFreshTables runs before any store call, so every Project starts from the same
    // fresh tables.
    Project()
    {
        db.open(dir.filePath(QStringLiteral("temp1.db")));
        Schema::createFreshTables(db);
    }

    // Returns the ID of the category whose name matches exactly, adding one when none does, so
    // calling it twice with one name makes one category.
    QString category(const QString &name)
    {
        for (const auto &c : store.categories()) {
            if (c.name == name)
                return c.id;
        }
        return store.addCategory(name);
    }

    // Every site as "category | name", with its recipe by address template, in ID order.
    QStringList sites()
    {
        QStringList lines;
        for (const CatalogueEntry &e : catalogueEntries(db, {}))
            lines << e.category + QStringLiteral(" | ") + e.name;
        return lines;
    }

    // Each search field as keyword=searchText in store order; the seed field reads "Search
    // Term=ZPQ-SEARCH-TERM".
    QStringList fieldTexts()
    {
        QStringList texts;
        for (const auto &f : store.searchFields())
            texts << f.keyword + QLatin1Char('=') + f.searchText;
        return texts;
    }
};

// Picks every site of file by index, keeps the categories the file names, sets "Imported" as the
// chosen category, and sets whether sites already present are replaced rather than skipped.
ImportChoice everything(const ExchangeFile &file, bool replace = false)
{
    ImportChoice choice;
    for (int i = 0; i < file.sites.size(); ++i)
        choice.sites << i;
    choice.useFileCategories = true;
    choice.category = QStringLiteral("Imported");
    choice.replace = replace;
    return choice;
}

} // namespace

class TestCatalogueExchange : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsRecipesAndNoSecret();
    void matchesFieldsAndCategoriesByName();
    void skipsOrReplacesSitesPresentAndUndoes();
    void importIsAllOrNothing();
    void refusesBrokenFiles_data();
    void refusesBrokenFiles();
    void refusesHostileSites();
    void cutsHugeCatalogues();
};

// Five sites go out through a file and into an empty project: a GET, a POST form with the Fresh
// way, a login with a clear password, a login whose password sits in the secret store, and a typed
// search.
void TestCatalogueExchange::roundTripKeepsRecipesAndNoSecret()
{
    Project from;
    // A field with placeholder AUTHOR-X makes [AUTHOR-X] in the GET address a known field, so it
    // travels with the site.
    const QString author = from.store.addSearchField(QStringLiteral("Author"), QStringLiteral("AUTHOR-X"));
    Q_UNUSED(author);
    // Markup in the category and site names must come through as plain text, since to.sites() is
    // compared with from.sites() as is.
    const QString books = from.category(QStringLiteral("Books <b>"));

    SiteRecipe get;
    get.addressTemplate = QStringLiteral("https://books.example/s?q=[ZPQ-SEARCH-TERM]&a=[AUTHOR-X]");
    get.resultTitle = QStringLiteral("Results \u2014 Books");

    SiteRecipe post;
    post.addressTemplate = QStringLiteral("https://archiv.example.de/suche");
    post.bodyTemplate = QStringLiteral("begriff=[ZPQ-SEARCH-TERM]&x=%E4");
    post.post = true;
    post.charset = QStringLiteral("windows-1252");
    post.enctype = QStringLiteral("multipart/form-data");
    post.way = SiteRecipe::Way::Fresh;
    post.formPage = QStringLiteral("https://archiv.example.de/");
    post.formLocator = QStringLiteral("{\"id\":\"f\",\"index\":0}");
    post.volatileFields = QStringList { QStringLiteral("csrf"), QStringLiteral("ts") };

    // A login whose password is still in clear (no secret store was at hand), and one whose
    // password is in the secret store.
    SiteRecipe clearLogin;
    clearLogin.addressTemplate = QStringLiteral("https://members.example/find?q=[ZPQ-SEARCH-TERM]");
    clearLogin.loginAddress = QStringLiteral("https://members.example/login");
    clearLogin.loginBody = QStringLiteral("user=alice&password=hunter2-secret");

    SiteRecipe storedLogin;
    storedLogin.addressTemplate = QStringLiteral("https://vault.example/q/[ZPQ-SEARCH-TERM]");
    // encodedPasswordToken() stands where the password goes, and the key to the stored password is
    // in loginSecret.
    storedLogin.loginAddress
        = QStringLiteral("https://vault.example/login?u=bob&pw=") + encodedPasswordToken();
    storedLogin.loginSecret = QStringLiteral("korvalt-login-key-0042");

    SiteRecipe typing;
    typing.addressTemplate = QStringLiteral("https://typed.example/?q=[ZPQ-SEARCH-TERM]");
    typing.way = SiteRecipe::Way::Typing;
    typing.typing = TypingRecord::fromJson(
        QStringLiteral("{\"page\":\"https://typed.example/"
                       "\",\"fields\":[{\"value\":\"[ZPQ-SEARCH-TERM]\",\"locator\":{\"id\":\"q\"}}],"
                       "\"submit\":{\"how\":\"enter\",\"field\":0}}"));

    from.store.addSite({ books, QStringLiteral("Books <script>alert(1)</script>"), get, true });
    // Sites given category ID "1" land in the seed category, which listings show as General.
    from.store.addSite({ QStringLiteral("1"), QStringLiteral("Archiv"), post, true });
    from.store.addSite({ QStringLiteral("1"), QStringLiteral("Members"), clearLogin, true });
    from.store.addSite({ books, QStringLiteral("Vault"), storedLogin, true });
    from.store.addSite({ books, QStringLiteral("Typed"), typing, true });

    // The file must carry neither the clear password nor the store key, and must state format
    // version 1.
    const QByteArray bytes = writeCatalogueFile(catalogueFields(from.db), catalogueEntries(from.db, {}));
    QVERIFY(!bytes.contains("hunter2"));
    QVERIFY(!bytes.contains("korvalt-login-key-0042"));
    QVERIFY(bytes.contains("\"version\": 1"));

    Project to;
    const ExchangeFile file = readCatalogueFile(bytes);
    QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
    QCOMPARE(file.sites.size(), 5);
    for (const ExchangeSite &site : file.sites)
        QVERIFY2(site.usable(), qPrintable(site.refused));
    // Indices follow the order of adding: 2 and 3 are the two logins and must ask for a password
    // on import, while 0 has no login.
    QCOMPARE(file.sites.at(2).passwordNeeded, true);
    QCOMPARE(file.sites.at(3).passwordNeeded, true);
    QCOMPARE(file.sites.at(0).passwordNeeded, false);

    // All five sites are imported, and the sites and field texts of both projects must then match.
    const ImportRecord record = CatalogueImport::apply(to.db, file, everything(file));
    QCOMPARE(record.count(), 5);
    QCOMPARE(to.sites(), from.sites());
    QCOMPARE(to.fieldTexts(), from.fieldTexts());

    const QVector<CatalogueEntry> before = catalogueEntries(from.db, {});
    const QVector<CatalogueEntry> after = catalogueEntries(to.db, {});
    // Both lists are in ID order, so index i pairs each source site with its imported copy.
    for (int i = 0; i < before.size(); ++i) {
        SiteRecipe expected = before.at(i).recipe;
        // What does not travel: the password (the token takes its place) and its key.
        expected.loginSecret.clear();
        const LoginRequest safe
            = replacePasswords({ expected.loginAddress, expected.loginBody }, encodedPasswordToken());
        expected.loginAddress = safe.address;
        expected.loginBody = safe.body;
        QCOMPARE(after.at(i).recipe, expected);
    }
    // The clear password in the body is swapped for the encoded token, and the field name before
    // it stays.
    QCOMPARE(after.at(2).recipe.loginBody, QStringLiteral("user=alice&password=") + encodedPasswordToken());

    // The same sites written again give the same file, but for the secrets already out.
    QCOMPARE(writeCatalogueFile(catalogueFields(to.db), catalogueEntries(to.db, {})), bytes);
}

// Fields match by caption regardless of letter case, and the site's placeholder is rewritten to
// the local field's, so [author-x] comes in as [WRITER]. Categories match the same way, so the
// site lands in MUSIC and no category is made.
void TestCatalogueExchange::matchesFieldsAndCategoriesByName()
{
    Project from;
    from.store.addSearchField(QStringLiteral("Author"), QStringLiteral("AUTHOR-X"));
    from.store.addSearchField(QStringLiteral("Year"), QStringLiteral("YEAR-X"));
    const QString music = from.category(QStringLiteral("Music"));
    SiteRecipe r;
    r.addressTemplate = QStringLiteral("https://m.example/?q=[ZPQ-SEARCH-TERM]&a=[author-x]");
    from.store.addSite({ music, QStringLiteral("M"), r, true });
    const ExchangeFile file
        = readCatalogueFile(writeCatalogueFile(catalogueFields(from.db), catalogueEntries(from.db, {})));

    Project to;
    // The same caption under another placeholder, and the category in another letter case.
    to.store.addSearchField(QStringLiteral("author"), QStringLiteral("WRITER"));
    const QString own = to.category(QStringLiteral("MUSIC"));
    const ImportRecord record = CatalogueImport::apply(to.db, file, everything(file));
    QCOMPARE(record.categoriesMade, QStringList());
    // Year is used by no site: it is not added.
    QCOMPARE(record.fieldsMade, QStringList());
    QCOMPARE(to.fieldTexts(), (QStringList { "Search Term=ZPQ-SEARCH-TERM", "author=WRITER" }));
    const QVector<CatalogueEntry> sites = catalogueEntries(to.db, {});
    QCOMPARE(sites.size(), 1);
    QCOMPARE(sites.first().category, QStringLiteral("MUSIC"));
    QCOMPARE(sites.first().recipe.addressTemplate,
        QStringLiteral("https://m.example/?q=[ZPQ-SEARCH-TERM]&a=[WRITER]"));
    Q_UNUSED(own);
}

// The file's "A (shared)" and the local "A (mine)" share an address template but differ in name,
// charset and login, and apply treats them as the same site; B is new to the target.
void TestCatalogueExchange::skipsOrReplacesSitesPresentAndUndoes()
{
    Project from;
    SiteRecipe r;
    r.addressTemplate = QStringLiteral("https://a.example/?q=[ZPQ-SEARCH-TERM]");
    r.charset = QStringLiteral("ISO-8859-2");
    from.store.addSite({ from.category(QStringLiteral("New one")), QStringLiteral("A (shared)"), r, true });
    SiteRecipe other;
    other.addressTemplate = QStringLiteral("https://b.example/?q=[ZPQ-SEARCH-TERM]");
    from.store.addSite({ from.category(QStringLiteral("New one")), QStringLiteral("B"), other, true });
    const ExchangeFile file
        = readCatalogueFile(writeCatalogueFile(catalogueFields(from.db), catalogueEntries(from.db, {})));

    Project to;
    SiteRecipe mine = r;
    mine.charset = QStringLiteral("UTF-8");
    mine.loginAddress = QStringLiteral("https://a.example/login?pw=") + encodedPasswordToken();
    mine.loginSecret = QStringLiteral("key-1");
    const QString mineId = to.store.addSite({ QStringLiteral("1"), QStringLiteral("A (mine)"), mine, true });
    const QStringList untouched = to.sites();
    // Taken now so the skip, the undo and the replace can each be checked against the stored login
    // and key.
    const SiteRecipe mineStored = to.store.recipe(mineId);

    // Without replace, A is skipped and left as it was, and B is added under the new category "New
    // one".
    const ImportRecord skipped = CatalogueImport::apply(to.db, file, everything(file));
    QCOMPARE(skipped.skipped, 1);
    QCOMPARE(skipped.added.size(), 1);
    QCOMPARE(to.store.recipe(mineId), mineStored);
    // Undo removes B, and with it "New one", which no longer has a site.
    CatalogueImport::undo(to.db, skipped);
    QCOMPARE(to.sites(), untouched);
    QCOMPARE(to.store.categories().size(), 1); // "New one" went with its last site

    // With replace, the local site takes the file's name and charset but stays in General; count()
    // is 2, one replaced and one added.
    const ImportRecord replaced = CatalogueImport::apply(to.db, file, everything(file, true));
    QCOMPARE(replaced.replaced.size(), 1);
    QCOMPARE(replaced.count(), 2);
    QCOMPARE(to.store.recipe(mineId).charset, QStringLiteral("ISO-8859-2"));
    QCOMPARE(to.sites(), (QStringList { "General | A (shared)", "New one | B" }));
    // Undo puts back the name and the whole recipe, including the login address and key.
    CatalogueImport::undo(to.db, replaced);
    QCOMPARE(to.sites(), untouched);
    QCOMPARE(to.store.recipe(mineId), mineStored);
}

// The three sites name no category, and useFileCategories is off, so they would go to "Imported".
// The trigger aborts the insert of S2 after S0 and S1 were written.
void TestCatalogueExchange::importIsAllOrNothing()
{
    Project to;
    ExchangeFile file;
    for (int i = 0; i < 3; ++i) {
        ExchangeSite site;
        site.name = QStringLiteral("S%1").arg(i);
        site.recipe.addressTemplate = QStringLiteral("https://s%1.example/?q=[ZPQ-SEARCH-TERM]").arg(i);
        file.sites.append(site);
    }
    // The third site's write fails.
    to.db.execute(QStringLiteral("CREATE TRIGGER failing BEFORE INSERT ON sites WHEN NEW.site_name = 'S2' "
                                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    ImportChoice choice = everything(file);
    choice.useFileCategories = false;
    // After the throw, no site and no new category remain, and no transaction is left open, so the
    // whole import is rolled back.
    QVERIFY_THROWS_EXCEPTION(std::exception, CatalogueImport::apply(to.db, file, choice));
    QCOMPARE(to.store.countSites(), 0);
    QCOMPARE(to.store.categories().size(), 1);
    QVERIFY(!to.db.inTransaction());
}

// good is a catalogue with no fields and no sites, the base that the rows damage.
void TestCatalogueExchange::refusesBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    const QByteArray good = writeCatalogueFile({}, {});
    QTest::newRow("empty") << QByteArray() << "not a catalogue file";
    // Half the bytes ends the JSON partway through.
    QTest::newRow("cut short") << good.left(good.size() / 2) << "cut short";
    QTest::newRow("other JSON") << QByteArray("{\"engines\": []}") << "not a catalogue file";
    QTest::newRow("JSON array") << QByteArray("[1, 2]") << "not a catalogue file";
    // A numeric version above 1 is named in the error; a version that is not a number reads as no
    // version.
    QTest::newRow("newer version") << QByteArray(good).replace("\"version\": 1", "\"version\": 7")
                                   << "newer Korvalt (format version 7)";
    QTest::newRow("no version") << QByteArray(good).replace("\"version\": 1", "\"version\": \"one\"")
                                << "no version";
    // 100000 nested arrays sit inside a valid header, and the read must refuse them for depth.
    QTest::newRow("deep nesting") << QByteArray("{\"format\": \"korvalt-catalogue\", \"version\": 1, \"x\": ")
            + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"
                                  << "nested too deeply";
    // One byte past kMaxExchangeFileBytes, all spaces, is refused for its size alone.
    QTest::newRow("too large") << QByteArray(kMaxExchangeFileBytes + 1, ' ') << "larger than 20 MB";
}

void TestCatalogueExchange::refusesBrokenFiles()
{
    QFETCH(QByteArray, bytes);
    const ExchangeFile file = readCatalogueFile(bytes);
    QFETCH(QString, error);
    QVERIFY2(file.error.contains(error), qPrintable(file.error));
    QVERIFY(file.sites.isEmpty());
}

// Each bad entry is refused on its own while the file as a whole reads without error. The bell
// character is dropped from the first name, and leading spaces or mixed case do not get a
// javascript: address past the check. An address given as an array and a bare string are both
// refused as damaged, the string showing as "(no name)".
void TestCatalogueExchange::refusesHostileSites()
{
    const QByteArray bytes = R"json({"format": "korvalt-catalogue", "version": 1, "sites": [
        {"name": "<img src=x onerror=alert(1)>\u0007", "address": "https://ok.example/?q=[ZPQ-SEARCH-TERM]"},
        {"name": "js", "address": "javascript:alert(document.cookie)//[ZPQ-SEARCH-TERM]"},
        {"name": "spaced js", "address": "  JavaScript:alert(1)"},
        {"name": "file", "address": "file:///etc/shadow"},
        {"name": "login", "address": "https://l.example/?q=[ZPQ-SEARCH-TERM]",
         "login": {"address": "data:text/html,x", "body": ""}},
        {"name": "form page", "address": "https://f.example/", "formPage": "file:///etc/passwd"},
        {"name": "wrong types", "address": ["https://x.example/"]},
        {"name": "charset", "address": "https://c.example/", "charset": "x-evil"},
        {"name": "clear password", "address": "https://p.example/?q=[ZPQ-SEARCH-TERM]",
         "login": {"address": "https://p.example/login", "body": "user=u&password=stolen", "passwordNeeded": false}},
        "not an object"
    ]})json";
    const ExchangeFile file = readCatalogueFile(bytes);
    QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
    QStringList verdicts;
    for (const ExchangeSite &site : file.sites)
        verdicts << site.name + QStringLiteral(": ") + (site.usable() ? QStringLiteral("ok") : site.refused);
    QCOMPARE(verdicts,
        (QStringList { "<img src=x onerror=alert(1)>: ok", "js: its address is not a web address",
            "spaced js: its address is not a web address", "file: its address is not a web address",
            "login: its login address is not a web address", "form page: its form page is not a web address",
            "wrong types: its entry in the file is damaged", "charset: its encoding x-evil is unknown",
            "clear password: ok", "(no name): its entry in the file is damaged" }));
    // A password a file carries in clear is not taken in.
    const ExchangeSite &clear = file.sites.at(8);
    // Index 8 is the "clear password" entry: its password is taken out and passwordNeeded is set,
    // although the file says false.
    QVERIFY(!clear.recipe.loginBody.contains(QStringLiteral("stolen")));
    QVERIFY(clear.passwordNeeded);
}

// 100000 entries, each after the first preceded by a comma. The reader keeps kMaxExchangeEntries
// and gives the full count in the notice.
void TestCatalogueExchange::cutsHugeCatalogues()
{
    QByteArray bytes = R"({"format": "korvalt-catalogue", "version": 1, "sites": [)";
    for (int i = 0; i < 100000; ++i) {
        bytes += QStringLiteral(R"(%1{"name": "S%2", "address": "https://s%2.example/?q=[ZPQ-SEARCH-TERM]"})")
                     .arg(i ? QStringLiteral(",") : QString())
                     .arg(i)
                     .toUtf8();
    }
    bytes += "]}";
    const ExchangeFile file = readCatalogueFile(bytes);
    QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
    QCOMPARE(file.sites.size(), kMaxExchangeEntries);
    QCOMPARE(file.notice, QStringLiteral("The file lists 100000 sites; only the first 10000 are shown."));

    Project to;
    QElapsedTimer timer;
    timer.start();
    // Writing 10000 sites and undoing them must finish within 30 seconds and leave no site behind.
    const ImportRecord record = CatalogueImport::apply(to.db, file, everything(file));
    QCOMPARE(record.count(), kMaxExchangeEntries);
    QCOMPARE(to.store.countSites(), kMaxExchangeEntries);
    CatalogueImport::undo(to.db, record);
    QCOMPARE(to.store.countSites(), 0);
    QVERIFY2(timer.elapsed() < 30000, "ten thousand sites are written and taken back in seconds");
}

QTEST_GUILESS_MAIN(TestCatalogueExchange)
#include "tst_catalogueexchange.moc"
