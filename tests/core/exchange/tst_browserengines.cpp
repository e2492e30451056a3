/*
 * Tests readChromiumKeywords and readFirefoxEngines, which turn a browser's list of search engines
 * into an ExchangeFile whose sites carry recipes with kToken where the search term goes.
 * makeWebData builds the Chromium inputs as real SQLite files through Database, in the shared
 * temporary folder. The Firefox inputs are JSON objects built by firefoxEngine, firefoxUrl and
 * param, wrapped by searchJson and packed by compressMozLz4. Each case checks one of two things:
 * the recipe's address, body and charset, or the refusal text naming why a site cannot be used. A
 * failure of the whole file shows up in ExchangeFile::error with no sites, and further tests check
 * that a locked profile file is left byte for byte as it was and that long lists are cut with a
 * notice.
 */
#include "core/exchange/browserengines.h"
#include "core/store/database.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The placeholder both readers put in place of the search term, so every expected address and body
// below holds it.
const QString kToken = QStringLiteral("[ZPQ-SEARCH-TERM]");

// The keywords table as Chromium-family browsers create it in a profile's "Web Data".
const char *const kKeywordsSchema
    = "CREATE TABLE keywords (id INTEGER PRIMARY KEY,short_name VARCHAR NOT NULL,keyword VARCHAR NOT NULL,"
      "favicon_url VARCHAR NOT NULL,url VARCHAR NOT NULL,safe_for_autoreplace INTEGER,originating_url "
      "VARCHAR,"
      "date_created INTEGER DEFAULT 0,usage_count INTEGER DEFAULT 0,input_encodings VARCHAR,suggest_url "
      "VARCHAR,"
      "prepopulate_id INTEGER DEFAULT 0,created_by_policy INTEGER DEFAULT 0,last_modified INTEGER DEFAULT 0,"
      "sync_guid VARCHAR,alternate_urls VARCHAR,image_url VARCHAR,search_url_post_params VARCHAR,"
      "suggest_url_post_params VARCHAR,image_url_post_params VARCHAR,new_tab_url VARCHAR,"
      "last_visited INTEGER DEFAULT 0,created_from_play_api INTEGER DEFAULT 0,is_active INTEGER DEFAULT 0,"
      "starter_pack_id INTEGER DEFAULT 0,enforced_by_policy INTEGER DEFAULT 0,featured_by_policy INTEGER "
      "DEFAULT 0)";

// One engine row for makeWebData: encodings is a semicolon list whose first entry the reader takes
// as charset, and postParams is a comma list of name=value pairs that becomes a POST body.
struct Keyword
{
    QString shortName;
    QString url;
    QString encodings;
    QString postParams;
};

} // namespace

// Registers Keyword so QTest::addColumn and QFETCH can carry it; the macro must sit at global
// scope, which is why the anonymous namespace is closed around it.
Q_DECLARE_METATYPE(Keyword)

namespace {

// Writes a profile-like file at path: a meta table with a version row, the keywords table, an
// autofill table, then one keywords row per entry. The keyword column is the lower-cased short
// name, and every row gets the same icon address and sync_guid. Returning path lets the call sit
// inside readChromiumKeywords(...).
QString makeWebData(const QString &path, const QVector<Keyword> &rows)
{
    Database db;
    db.open(path);
    db.execute(
        QStringLiteral("CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR)"));
    db.execute(QStringLiteral("INSERT INTO meta VALUES ('version', '112')"));
    db.execute(QString::fromLatin1(kKeywordsSchema));
    // No keyword lives here; leavesTheProfileFileAlone writes to this table to hold the write lock
    // while the reader runs.
    db.execute(QStringLiteral("CREATE TABLE autofill (name VARCHAR, value VARCHAR)"));
    // Without BEGIN each insert would commit on its own, and cutsLongLists inserts 100000 rows
    // under a time limit.
    db.execute(QStringLiteral("BEGIN"));
    for (const Keyword &k : rows)
        db.execute(
            QStringLiteral("INSERT INTO keywords (short_name, keyword, favicon_url, url, input_encodings, "
                           "search_url_post_params, sync_guid) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
            { k.shortName, k.shortName.toLower(), QStringLiteral("https://icons.example/x.ico"), k.url,
                k.encodings, k.postParams, QStringLiteral("guid") });
    db.execute(QStringLiteral("COMMIT"));
    return path;
}

// A user-added engine object with _loadPath "[user]" and the given _urls; its id is the
// lower-cased name.
QJsonObject firefoxEngine(const QString &name, const QJsonArray &urls)
{
    return QJsonObject { { QStringLiteral("id"), name.toLower() }, { QStringLiteral("_name"), name },
        { QStringLiteral("_loadPath"), QStringLiteral("[user]") },
        { QStringLiteral("_metaData"), QJsonObject() }, { QStringLiteral("_urls"), urls } };
}

// One _urls entry. The type key is left out when type is empty, so the reader meets an entry with
// no type at all, as in the second url of "template with params".
QJsonObject firefoxUrl(const QString &templateText, const QJsonArray &params = {},
    const QString &method = "GET", const QString &type = QString())
{
    QJsonObject url { { QStringLiteral("template"), templateText }, { QStringLiteral("rels"), QJsonArray() },
        { QStringLiteral("method"), method }, { QStringLiteral("params"), params } };
    if (!type.isEmpty())
        url.insert(QStringLiteral("type"), type);
    return url;
}

QJsonObject param(const QString &name, const QString &value)
{
    return { { QStringLiteral("name"), name }, { QStringLiteral("value"), value } };
}

// The top-level object the reader looks in for "engines"; an object without that key is the "no
// engines" case.
QByteArray searchJson(const QJsonArray &engines)
{
    return QJsonDocument(
        QJsonObject { { QStringLiteral("version"), 9 }, { QStringLiteral("engines"), engines },
            { QStringLiteral("metaData"), QJsonObject() } })
        .toJson(QJsonDocument::Compact);
}

// SHA-256 of the whole file, compared before and after a read to show that reading changed no
// byte.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestBrowserEngines : public QObject
{
    Q_OBJECT

private slots:
    void readsChromiumKeywords_data();
    void readsChromiumKeywords();
    void leavesTheProfileFileAlone();
    void refusesWhatIsNoEngineList();
    void cutsLongLists();
    void readsFirefoxEngines_data();
    void readsFirefoxEngines();
    void refusesDamagedMozLz4_data();
    void refusesDamagedMozLz4();

private:
    // One temporary folder shared by every test function of the object; readsChromiumKeywords
    // names each file by its data tag so the rows do not reuse one another's file.
    QTemporaryDir m_dir;
};

// address, body and charset are expected only for a usable site; refused is a text the refusal
// must contain, empty when the site is usable.
void TestBrowserEngines::readsChromiumKeywords_data()
{
    QTest::addColumn<Keyword>("keyword");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("refused");

    // The browser's base-address placeholder becomes a full address and the extras that expand to
    // nothing drop out, leaving "&sourceid"; {inputEncoding} becomes the row's one encoding.
    QTest::newRow("base address and empty extras") << Keyword { "Big Engine",
        "{google:baseURL}search?q={searchTerms}&{google:RLZ}{google:originalQueryForSuggestion}"
        "{google:assistedQueryStats}{google:searchFieldtrialParameter}sourceid=chrome&ie={inputEncoding}",
        "UTF-8", "" } << "https://www.google.com/search?q=[ZPQ-SEARCH-TERM]&sourceid=chrome&ie=UTF-8"
                                                   << ""
                                                   << "UTF-8"
                                                   << "";
    // With no encodings given, the charset falls back to UTF-8.
    QTest::newRow("user's own engine")
        << Keyword { "Wiki", "https://en.wikipedia.org/w/index.php?search={searchTerms}", "", "" }
        << "https://en.wikipedia.org/w/index.php?search=[ZPQ-SEARCH-TERM]"
        << ""
        << "UTF-8"
        << "";
    // The post params are joined by "&" into the body while the address stays bare; both the
    // charset and {inputEncoding} take Shift_JIS, the first of "Shift_JIS;UTF-8".
    QTest::newRow("post params and the first of its encodings") << Keyword { "Posted",
        "https://post.example/search", "Shift_JIS;UTF-8", "q={searchTerms},ie={inputEncoding}" }
                                                                << "https://post.example/search"
                                                                << "q=[ZPQ-SEARCH-TERM]&ie=Shift_JIS"
                                                                << "Shift_JIS"
                                                                << "";
    // This row and the next two are refused: a javascript: address, a placeholder the reader does
    // not know (named in the refusal text), and a file: address.
    QTest::newRow("bookmarklet") << Keyword { "Bookmarklet",
        "javascript:location='https://x.example/?q={searchTerms}'", "", "" }
                                 << ""
                                 << ""
                                 << ""
                                 << "(javascript:)";
    QTest::newRow("unknown extra") << Keyword { "Odd",
        "https://odd.example/?q={searchTerms}&{google:somethingNew}", "", "" }
                                   << ""
                                   << ""
                                   << ""
                                   << "{google:somethingNew}";
    QTest::newRow("local file") << Keyword { "Local", "file:///home/u/find.html?q={searchTerms}", "", "" }
                                << ""
                                << ""
                                << ""
                                << "not a web address";
}

// A refused engine still comes back as one site with its name, so the name is checked before the
// refusal. A usable site must be POST exactly when it has a body, and must keep the row's icon
// address.
void TestBrowserEngines::readsChromiumKeywords()
{
    QFETCH(Keyword, keyword);
    const QString path
        = makeWebData(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag())), { keyword });
    const ExchangeFile file = readChromiumKeywords(path, kToken);
    QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
    QCOMPARE(file.sites.size(), 1);
    const ExchangeSite &site = file.sites.first();
    QCOMPARE(site.name, keyword.shortName);
    QFETCH(QString, refused);
    if (!refused.isEmpty()) {
        QVERIFY2(site.refused.contains(refused), qPrintable(site.refused));
        return;
    }
    QVERIFY2(site.usable(), qPrintable(site.refused));
    QTEST(site.recipe.addressTemplate, "address");
    QTEST(site.recipe.bodyTemplate, "body");
    QCOMPARE(site.recipe.post, !site.recipe.bodyTemplate.isEmpty());
    QTEST(site.recipe.charset, "charset");
    QCOMPARE(site.icon, QStringLiteral("https://icons.example/x.ico"));
}

// Two rows, so the size check shows the whole table is read while another connection holds the
// lock.
void TestBrowserEngines::leavesTheProfileFileAlone()
{
    const QString path = makeWebData(m_dir.filePath(QStringLiteral("Web Data")),
        { { "A", "https://a.example/?q={searchTerms}", "", "" },
            { "B", "https://b.example/?q={searchTerms}", "", "" } });
    // A running browser holds a write lock on its file: the reader still gets the list.
    Database browser;
    browser.open(path);
    // BEGIN IMMEDIATE takes the write lock at once and the insert leaves an uncommitted change, so
    // the reader has to cope with a file another writer holds.
    browser.execute(QStringLiteral("BEGIN IMMEDIATE"));
    browser.execute(QStringLiteral("INSERT INTO autofill VALUES ('x', 'y')"));
    // The hash is taken after the insert, so any later change to the file could only come from
    // readChromiumKeywords.
    const QByteArray before = fileHash(path);
    const ExchangeFile file = readChromiumKeywords(path, kToken);
    QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
    QCOMPARE(file.sites.size(), 2);
    QCOMPARE(fileHash(path), before);
    // ROLLBACK lifts the lock and drops the autofill row.
    browser.execute(QStringLiteral("ROLLBACK"));
}

// Four inputs must each give an error rather than sites: a database with no keywords table, a
// keywords table without the needed columns, a SQLite header followed by junk, and a path that
// does not exist.
void TestBrowserEngines::refusesWhatIsNoEngineList()
{
    const QString project = m_dir.filePath(QStringLiteral("other.db"));
    {
        Database db;
        db.open(project);
        db.execute(QStringLiteral("CREATE TABLE notes (t TEXT)"));
    }
    QVERIFY(readChromiumKeywords(project, kToken).error.contains(QStringLiteral("no keywords table")));
    const QString odd = m_dir.filePath(QStringLiteral("odd.db"));
    {
        Database db;
        db.open(odd);
        db.execute(QStringLiteral("CREATE TABLE keywords (id INTEGER, name TEXT)"));
    }
    QVERIFY(readChromiumKeywords(odd, kToken).error.contains(QStringLiteral("lacks")));
    QFile broken(m_dir.filePath(QStringLiteral("broken.db")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // The 16-byte SQLite header makes the file look like a database, and the 500 bytes after it
    // are junk.
    broken.write(QByteArray("SQLite format 3\0", 16) + QByteArray(500, '\x7f'));
    broken.close();
    QVERIFY(!readChromiumKeywords(broken.fileName(), kToken).error.isEmpty());
    QVERIFY(!readChromiumKeywords(m_dir.filePath(QStringLiteral("missing")), kToken).error.isEmpty());
}

// The same 100000 engines go through both readers. Each reader keeps kMaxExchangeEntries, 10000 by
// the notice, and says how many the file listed. The last kept engine being E9999 shows the first
// 10000 are kept in file order. The 20-second limit covers building the database, packing the JSON
// and both reads.
void TestBrowserEngines::cutsLongLists()
{
    QVector<Keyword> many;
    QJsonArray engines;
    for (int i = 0; i < 100000; ++i) {
        const QString name = QStringLiteral("E%1").arg(i);
        const QString url = QStringLiteral("https://e%1.example/?q={searchTerms}").arg(i);
        many.append({ name, url, "", "" });
        engines.append(firefoxEngine(name, { firefoxUrl(url) }));
    }
    QElapsedTimer timer;
    timer.start();
    const ExchangeFile chromium
        = readChromiumKeywords(makeWebData(m_dir.filePath(QStringLiteral("many")), many), kToken);
    QCOMPARE(chromium.sites.size(), kMaxExchangeEntries);
    QCOMPARE(chromium.notice,
        QStringLiteral("The file lists 100000 search engines; only the first 10000 are shown."));
    const ExchangeFile firefox = readFirefoxEngines(compressMozLz4(searchJson(engines)), kToken);
    QCOMPARE(firefox.sites.size(), kMaxExchangeEntries);
    QVERIFY(firefox.notice.contains(QStringLiteral("100000")));
    QCOMPARE(firefox.sites.last().recipe.addressTemplate,
        QStringLiteral("https://e9999.example/?q=[ZPQ-SEARCH-TERM]"));
    QVERIFY2(timer.elapsed() < 20000, "long lists are read in seconds");
}

// address and body are expected for a usable site; refused is a text the refusal must contain.
void TestBrowserEngines::readsFirefoxEngines_data()
{
    QTest::addColumn<QJsonObject>("engine");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("refused");

    // The suggestions entry comes first and is passed over for the untyped one. Its params are
    // appended as a query with values percent-encoded, so ":" in "Special:Search" becomes %3A.
    QTest::newRow("template with params")
        << firefoxEngine("Wiki",
               { firefoxUrl("https://wiki.example/api?action=x", {}, "GET", "application/x-suggestions+json"),
                   firefoxUrl("https://wiki.example/w/index.php",
                       { param("search", "{searchTerms}"), param("title", "Special:Search") }) })
        << "https://wiki.example/w/index.php?search=[ZPQ-SEARCH-TERM]&title=Special%3ASearch"
        << ""
        << "";
    // An entry typed text/html is used, and {moz:locale} is filled with en-US.
    QTest::newRow("typed text/html") << firefoxEngine(
        "Typed", { firefoxUrl("https://t.example/s?q={searchTerms}&l={moz:locale}", {}, "GET", "text/html") })
                                     << "https://t.example/s?q=[ZPQ-SEARCH-TERM]&l=en-US"
                                     << ""
                                     << "";
    // With method POST the params form the body and the address stays as the template.
    QTest::newRow("post") << firefoxEngine("Post",
        { firefoxUrl("https://p.example/find", { param("q", "{searchTerms}"), param("src", "fx") }, "POST") })
                          << "https://p.example/find"
                          << "q=[ZPQ-SEARCH-TERM]&src=fx"
                          << "";
    // An app-provided engine with no _urls to read is refused as built in.
    QTest::newRow("built in, no address")
        << QJsonObject { { "id", "builtin" }, { "_name", "Builtin" }, { "_isAppProvided", true } } << ""
        << ""
        << "built-in engine";
    // An engine whose only url is typed for suggestions is refused with a text naming text/html.
    QTest::newRow("suggestions only") << firefoxEngine("Sugg",
        { firefoxUrl("https://s.example/?q={searchTerms}", {}, "GET", "application/x-suggestions+json") })
                                      << ""
                                      << ""
                                      << "text/html";
    // A data: address is refused like the javascript: address of the Chromium rows.
    QTest::newRow("data address") << firefoxEngine("Data", { firefoxUrl("data:text/html,{searchTerms}") })
                                  << ""
                                  << ""
                                  << "(data:)";
}

// As with Chromium keywords, a refused engine is still one named site, so the name is checked
// first.
void TestBrowserEngines::readsFirefoxEngines()
{
    QFETCH(QJsonObject, engine);
    const ExchangeFile file = readFirefoxEngines(compressMozLz4(searchJson({ engine })), kToken);
    QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
    QCOMPARE(file.sites.size(), 1);
    const ExchangeSite &site = file.sites.first();
    QCOMPARE(site.name, engine.value(QStringLiteral("_name")).toString());
    QFETCH(QString, refused);
    if (!refused.isEmpty()) {
        QVERIFY2(site.refused.contains(refused), qPrintable(site.refused));
        return;
    }
    QVERIFY2(site.usable(), qPrintable(site.refused));
    QTEST(site.recipe.addressTemplate, "address");
    QTEST(site.recipe.bodyTemplate, "body");
}

// good is a valid packed list, and each row alters its header, length or content. The header is an
// 8-byte magic followed by the 4-byte little-endian size of the unpacked data, so bytes 8 to 11
// hold that size.
void TestBrowserEngines::refusesDamagedMozLz4_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    const QByteArray good = compressMozLz4(
        searchJson({ firefoxEngine("A", { firefoxUrl("https://a.example/?q={searchTerms}") }) }));
    // Only the magic differs, so the size and the data behind it are still intact.
    QTest::newRow("wrong magic") << QByteArray("mozLz4a\0", 8) + good.mid(8)
                                 << "not a compressed engine list";
    // Ten bytes end inside the size field, before any data.
    QTest::newRow("header only") << good.left(10) << "not a compressed engine list";
    // Dropping the last 7 bytes leaves a block that cannot unpack to the size the header states.
    QTest::newRow("cut short") << good.left(good.size() - 7) << "damaged or cut short";
    QByteArray lying = good;
    lying[8] = char(lying[8] + 1); // one byte more than the block holds
    QTest::newRow("size does not match") << lying << "damaged or cut short";
    QByteArray huge = good;
    // Byte 11 is the high byte of the size, so 0x7f there claims at least 0x7F000000 bytes, about
    // 2.1 GB, past the 20 MB limit.
    huge[11] = char(0x7f);
    QTest::newRow("claims 2 GB") << huge << "larger than 20 MB";
    // These rows pack well but hold JSON that is broken, 5000 arrays deep, or without an "engines"
    // key.
    QTest::newRow("not JSON") << compressMozLz4("{\"engines\": [") << "cannot be read";
    QTest::newRow("deep JSON") << compressMozLz4(QByteArray(5000, '[') + QByteArray(5000, ']'))
                               << "cannot be read";
    QTest::newRow("no engines") << compressMozLz4("{\"version\": 9}") << "no list of engines";
}

// Each damaged input must give its error and no sites at all.
void TestBrowserEngines::refusesDamagedMozLz4()
{
    QFETCH(QByteArray, bytes);
    const ExchangeFile file = readFirefoxEngines(bytes, kToken);
    QFETCH(QString, error);
    QVERIFY2(file.error.contains(error), qPrintable(file.error));
    QVERIFY(file.sites.isEmpty());
}

QTEST_GUILESS_MAIN(TestBrowserEngines)
#include "tst_browserengines.moc"
