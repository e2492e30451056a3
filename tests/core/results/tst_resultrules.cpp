/*
 * Tests the rules that classify a read result page and the outputs built from it, without any
 * browser engine. Wording checks decide whether text says "no results" or shows a verification
 * wall. judgePage turns a PageReading, optionally minus the links of a learnt EmptyPage, into a
 * SiteVerdict, and it edits the reading's items in place. Links are normalised so that
 * MergedResults can join the same item found on several sites. RunReport renders a run as CSV,
 * JSON and HTML, and hostile text must come out inert in each.
 */
#include "core/results/pagereading.h"
#include "core/results/resultlinks.h"
#include "core/results/runreport.h"
#include "core/results/verdict.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// The rules that turn a read result page into a verdict, a merged table and an export; no engine.
class TestResultRules final : public QObject
{
    Q_OBJECT

private slots:
    void emptyPageWordings_data();
    void emptyPageWordings();
    void verificationPages_data();
    void verificationPages();
    void verdicts();
    void readingsAreCutAndChecked();
    void normalisedLinks_data();
    void normalisedLinks();
    void sameLinksMergeAcrossSites();
    void exportsAreExact();
    void exportsKeepHostileTextInert();
};

void TestResultRules::emptyPageWordings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("empty");
    // Each case is one page's visible text and names its own row. The true cases span several
    // languages. The false cases check that a count above zero, or "no-results" inside a product
    // name, is not read as an empty page.
    const QList<std::pair<const char *, bool>> cases {
        { "Home | Books\nNo results found for \"zqx\".\nPopular items", true },
        { "NO RECORDS FOUND", true },
        { "Your search returned no matches.", true },
        { "0 results for zqx", true },
        { "Showing 0 items", true },
        { "Showing 10 items", false },
        { "100 results", false },
        { "Sorry, we couldn't find any products matching zqx", true },
        { "Your search - zqx - did not match any documents.", true },
        { "Nothing found", true },
        { "Keine Treffer gefunden", true },
        { "Aucun résultat pour votre recherche", true },
        { "No se encontraron resultados", true },
        { "Nessun risultato", true },
        { "Geen resultaten", true },
        { "10 results for lamp", false },
        { "120 results · sorted by relevance", false },
        { "Results 1-20 of 340", false },
        { "Lamps with no-results warranty", false },
    };
    // Structured bindings unpack each pair. The raw text names the row, while the column gets it
    // decoded from UTF-8 so the accented French case compares as text.
    for (const auto &[text, empty] : cases)
        QTest::newRow(text) << QString::fromUtf8(text) << empty;
}

void TestResultRules::emptyPageWordings()
{
    QFETCH(QString, text);
    QFETCH(bool, empty);
    QCOMPARE(saysNoResults(text), empty);
}

void TestResultRules::verificationPages_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blocked");
    // looksBlocked receives title and text separately. Rows put the sign in either one: "Just a
    // moment..." sits in the title, "CAPTCHA" in the text.
    QTest::newRow("bot wall") << "Just a moment..."
                              << "Checking your browser before accessing the site." << true;
    QTest::newRow("captcha") << "Search"
                             << "Please complete the CAPTCHA to continue" << true;
    QTest::newRow("human") << "Security check"
                           << "Verify you are human" << true;
    QTest::newRow("unusual traffic") << "Sorry"
                                     << "Our systems have detected unusual traffic from your network" << true;
    QTest::newRow("denied") << "Access Denied"
                            << "You don't have permission" << true;
    QTest::newRow("hold") << "Shop"
                          << "Press & Hold to confirm you are a human" << true;
    // A plain results page with no wall wording anywhere must not be blocked.
    QTest::newRow("results") << "Lamps - Shop"
                             << "120 results for lamp" << false;
    // Deep in a long page (a footer's link) is no wall.
    QTest::newRow("footer") << "Lamps" << QString(QStringLiteral("lamp ")).repeated(400) + "captcha policy"
                            << false;
}

void TestResultRules::verificationPages()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, blocked);
    QCOMPARE(looksBlocked(title, text), blocked);
}

void TestResultRules::verdicts()
{
    const auto items = [](QStringList urls) {
        QVector<ResultItem> list;
        for (const QString &url : urls)
            list.append({ int(list.size()) + 1, url.section(QLatin1Char('/'), -1), url, QString() });
        return list;
    };
    const QStringList chrome { QStringLiteral("https://shop.test/popular/1"),
        QStringLiteral("https://shop.test/popular/2"), QStringLiteral("https://shop.test/popular/3") };
    // The learnt chrome links are stored normalised, so they can match items whatever their case
    // or trailing slash.
    EmptyPage empty;
    for (const QString &link : chrome)
        empty.links.insert(normalisedLink(link));

    // Items and no wording: results, counted.
    PageReading page { true,
        items({ QStringLiteral("https://shop.test/p/1"), QStringLiteral("https://shop.test/p/2") }), {},
        false, QStringLiteral("Lamps"), QStringLiteral("2 results") };
    // No EmptyPage is passed here. Two items and text without a no-results wording give Results,
    // counted from the items.
    SiteVerdict verdict = judgePage(page);
    QCOMPARE(verdict.verdict, Verdict::Results);
    QCOMPARE(verdict.count, 2);
    QCOMPARE(verdict.shortText(), QStringLiteral("2 results"));

    // The empty page's chrome is dropped: what is left is counted, from 1.
    page = { true, items(chrome + QStringList { QStringLiteral("https://shop.test/p/9/") }), {}, false, {},
        {} };
    // Three chrome links and "p/9/" are read, and only "p/9/" is not chrome. It survives as the
    // single result, and judgePage renumbers it from 4 to 1 inside page.items.
    verdict = judgePage(page, empty);
    QCOMPARE(verdict.count, 1);
    QCOMPARE(page.items.first().position, 1);
    QCOMPARE(verdict.shortText(), QStringLiteral("1 result"));

    // Nothing but chrome: no results, even without a wording.
    page = { true, items(chrome), {}, false, {}, QStringLiteral("Popular items") };
    // "Popular items" is no no-results wording, yet all three items are learnt chrome. The verdict
    // is NoResults, and judgePage empties page.items.
    QCOMPARE(judgePage(page, empty).verdict, Verdict::NoResults);
    QVERIFY(page.items.isEmpty());

    // A wording beats a list the empty page was never learnt for; its items are chrome.
    page = { true, items(chrome), {}, false, {}, QStringLiteral("No results found. You may also like") };
    // Without an EmptyPage the chrome links are unknown, so the wording decides; the three items
    // are cleared as well.
    QCOMPARE(judgePage(page).verdict, Verdict::NoResults);
    QVERIFY(page.items.isEmpty());

    // A wall with a couple of links is blocked; a page with a real list is not, whatever its footer.
    page = { true, items({ QStringLiteral("https://shop.test/help") }), {}, false,
        QStringLiteral("Attention Required!"), QStringLiteral("Please verify you are a human") };
    // A single link and verification wording make a wall.
    QCOMPARE(judgePage(page).verdict, Verdict::Blocked);
    page = { true,
        items({ QStringLiteral("https://a.test/1"), QStringLiteral("https://a.test/2"),
            QStringLiteral("https://a.test/3") }),
        {}, false, QStringLiteral("Captcha solvers - results"), {} };
    // Three items outweigh "Captcha" in the title, so this list is taken for results.
    QCOMPARE(judgePage(page).verdict, Verdict::Results);

    // Kept with the site and read back; anything else is not learnt.
    QCOMPARE(EmptyPage::fromJson(empty.toJson()).links, empty.links);
    // A top-level array and links that are not strings both read back as nothing learnt.
    QVERIFY(EmptyPage::fromJson(QStringLiteral("[1,2]")).isEmpty());
    QVERIFY(EmptyPage::fromJson(QStringLiteral("{\"links\": [3, null]}")).isEmpty());
}

void TestResultRules::readingsAreCutAndChecked()
{
    // Text that is not JSON, or a top-level array, leaves read false.
    QVERIFY(!PageReading::fromJson("not json").read);
    QVERIFY(!PageReading::fromJson("[]").read);
    QJsonArray items;
    // The title's runs of spaces and newlines collapse to single spaces and are trimmed, giving "A
    // lamp".
    items.append(
        QJsonObject { { "title", "  A\n\n lamp  " }, { "url", "https://shop.test/a" }, { "snippet", "x" } });
    items.append(QJsonObject { { "title", "Script" }, { "url", "javascript:alert(1)" } });
    // The script item is dropped, so this item is renumbered to position 2.
    items.append(QJsonObject { { "title", "" }, { "url", "https://shop.test/b" } });
    // A 1000-character title is cut to PageReading::kMaxTitle.
    items.append(
        QJsonObject { { "title", QString(1000, QLatin1Char('t')) }, { "url", "http://shop.test/c" } });
    // The pattern object is kept as compact JSON text, as the check at the end of this block
    // shows.
    const QByteArray json = QJsonDocument(QJsonObject { { "items", items }, { "title", "Lamps" },
                                              { "pattern", QJsonObject { { "container", "#r" } } } })
                                .toJson();
    const PageReading reading = PageReading::fromJson(json);
    QVERIFY(reading.read);
    QCOMPARE(reading.items.size(), 3); // not the script
    QCOMPARE(reading.items.at(0).title, QStringLiteral("A lamp"));
    QCOMPARE(reading.items.at(1).title, QStringLiteral("https://shop.test/b")); // no text: its address
    QCOMPARE(reading.items.at(1).position, 2);
    QCOMPARE(reading.items.at(2).title.size(), PageReading::kMaxTitle);
    QCOMPARE(reading.pattern, QStringLiteral("{\"container\":\"#r\"}"));
    // The second argument caps how many items are kept; with 1, only the first survives.
    QCOMPARE(PageReading::fromJson(json, 1).items.size(), 1);
}

void TestResultRules::normalisedLinks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("normal");
    // Scheme and host are lowercased, and default ports and fragments are dropped. utm_ parameters
    // in any case, gclid and fbclid are removed along with an emptied "?". A non-default port,
    // parameter order and path case are kept. A bare trailing slash goes, and a non-web address is
    // left as it is.
    const QList<std::pair<const char *, const char *>> cases {
        { "HTTPS://Shop.Test:443/p/1/", "https://shop.test/p/1" },
        { "http://shop.test:80/p/1#reviews", "http://shop.test/p/1" },
        { "http://shop.test:8080/p/1", "http://shop.test:8080/p/1" },
        { "https://shop.test/p?id=4&utm_source=x&UTM_Medium=y&gclid=z&fbclid=w", "https://shop.test/p?id=4" },
        { "https://shop.test/p?utm_source=x", "https://shop.test/p" },
        { "https://shop.test/p?b=2&a=1", "https://shop.test/p?b=2&a=1" }, // order kept
        { "https://shop.test/P/Case", "https://shop.test/P/Case" }, // the path's case is the site's
        { "https://shop.test/", "https://shop.test" },
        { "mailto:a@b.test", "mailto:a@b.test" },
    };
    for (const auto &[url, normal] : cases)
        QTest::newRow(url) << QString::fromLatin1(url) << QString::fromLatin1(normal);
}

void TestResultRules::normalisedLinks()
{
    QFETCH(QString, url);
    QFETCH(QString, normal);
    QCOMPARE(normalisedLink(url), normal);
}

void TestResultRules::sameLinksMergeAcrossSites()
{
    MergedResults merged;
    // setSite takes a site index, a display name and its items; calling it again for the same
    // index replaces them.
    merged.setSite(0, QStringLiteral("Library"),
        { { 1, QStringLiteral("Dune"), QStringLiteral("https://books.test/dune?utm_source=lib"),
              QStringLiteral("short") },
            { 2, QStringLiteral("Emma"), QStringLiteral("https://books.test/emma"), {} } });
    merged.setSite(1, QStringLiteral("Shop"),
        { { 1, QStringLiteral("Emma (paperback)"), QStringLiteral("HTTPS://BOOKS.test/emma/"),
              QStringLiteral("longer text") },
            { 2, QStringLiteral("Dune"), QStringLiteral("https://books.test/dune#top"),
                QStringLiteral("a longer snippet") } });
    // Four items merge into two rows. The Dune addresses differ only by a tracking parameter and a
    // fragment, and the Emma ones only by case and a trailing slash.
    QCOMPARE(merged.rows().size(), 2);
    QCOMPARE(merged.itemCount(), 4);
    const MergedResults::Row &dune = merged.rows().at(0);
    // The first title given is kept, while the snippet is the longer one, taken from Shop.
    QCOMPARE(dune.title, QStringLiteral("Dune"));
    QCOMPARE(dune.url, QStringLiteral("https://books.test/dune?utm_source=lib")); // as first given
    QCOMPARE(dune.siteNames(), (QStringList { QStringLiteral("Library"), QStringLiteral("Shop") }));
    QCOMPARE(dune.snippet, QStringLiteral("a longer snippet"));
    // position() is the lowest across sites. Dune is 1 at Library and 2 at Shop, Emma 2 at Library
    // and 1 at Shop, so both report 1.
    QCOMPARE(dune.position(), 1);
    QCOMPARE(merged.rows().at(1).position(), 1);
    // A site read again replaces its items; a closed site leaves.
    merged.setSite(0, QStringLiteral("Library"), {});
    // Both rows remain because Shop still has both items; only Library's name leaves them.
    QCOMPARE(merged.rows().size(), 2);
    QCOMPARE(merged.rows().at(0).siteNames(), QStringList { QStringLiteral("Shop") });
    merged.removeSite(1);
    // With the last site removed, no row is left.
    QVERIFY(merged.rows().isEmpty());
}

namespace {

// One site has a result whose title holds a comma and quotes; the other failed with a reason and
// no items. The Author term is empty, to check that empty terms are kept.
RunReport sampleReport()
{
    RunReport report;
    report.terms
        = { { QStringLiteral("Title"), QStringLiteral("dune") }, { QStringLiteral("Author"), QString() } };
    report.when = QDateTime(QDate(2026, 12, 13), QTime(10, 30), Qt::UTC);
    RunReport::Site library { QStringLiteral("Library"), QStringLiteral("https://lib.test/s?q=dune"),
        Verdict::Results, {},
        { { 1, QStringLiteral("Dune, \"deluxe\""), QStringLiteral("https://lib.test/1"),
            QStringLiteral("1965") } } };
    RunReport::Site shop { QStringLiteral("Shop"), QStringLiteral("https://shop.test/s"), Verdict::Failed,
        QStringLiteral("HTTP 503"), {} };
    report.sites = { library, shop };
    return report;
}

} // namespace

void TestResultRules::exportsAreExact()
{
    const RunReport report = sampleReport();
    // The CSV has a header, CRLF line ends and one line per item. A failed site gets one line with
    // empty item cells. The title is quoted, and its inner quotes are doubled.
    QCOMPARE(report.toCsv(),
        QByteArray(
            "\xEF\xBB\xBF"
            "site,verdict,position,title,url,snippet,address\r\n"
            "Library,results,1,\"Dune, \"\"deluxe\"\"\",https://lib.test/1,1965,https://lib.test/s?q=dune\r\n"
            "Shop,failed,,,,,https://shop.test/s\r\n"));

    const QJsonObject json = QJsonDocument::fromJson(report.toJson()).object();
    // The empty Author term is written as "" rather than left out.
    QCOMPARE(json.value("terms").toObject(), (QJsonObject { { "Title", "dune" }, { "Author", "" } }));
    QCOMPARE(json.value("date").toString(), QStringLiteral("2026-12-13T10:30:00Z"));
    const QJsonArray sites = json.value("sites").toArray();
    QCOMPARE(sites.size(), 2);
    // A results site carries an empty reason and a count equal to its items.
    QCOMPARE(sites.at(0).toObject(),
        (QJsonObject { { "name", "Library" }, { "address", "https://lib.test/s?q=dune" },
            { "verdict", "results" }, { "reason", "" }, { "count", 1 },
            { "items",
                QJsonArray { QJsonObject { { "position", 1 }, { "title", "Dune, \"deluxe\"" },
                    { "url", "https://lib.test/1" }, { "snippet", "1965" } } } } }));
    QCOMPARE(sites.at(1).toObject().value("verdict").toString(), QStringLiteral("failed"));
    QCOMPARE(sites.at(1).toObject().value("reason").toString(), QStringLiteral("HTTP 503"));

    const QString page = QString::fromUtf8(report.toHtml());
    // The title's quotes are escaped inside the link text.
    QVERIFY(page.contains(QStringLiteral("<a href=\"https://lib.test/1\">Dune, &quot;deluxe&quot;</a>")));
    QVERIFY(page.contains(QStringLiteral("failed: HTTP 503")));
    // The summary counts sites whose verdict is Results: 1 of the 2.
    QVERIFY(page.contains(QStringLiteral("1 of 2 sites with results")));

    RunReport::Format format;
    // The extension is matched without regard to case, and .htm counts as HTML; an unknown
    // extension makes formatOf return false.
    QVERIFY(RunReport::formatOf(QStringLiteral("a.CSV"), &format) && format == RunReport::Format::Csv);
    QVERIFY(RunReport::formatOf(QStringLiteral("a.htm"), &format) && format == RunReport::Format::Html);
    QVERIFY(!RunReport::formatOf(QStringLiteral("a.txt"), &format));
}

void TestResultRules::exportsKeepHostileTextInert()
{
    RunReport report;
    // Markup, javascript: addresses and a spreadsheet formula all appear in one site, in the name,
    // address, title and snippet.
    report.sites = { { QStringLiteral("<script>alert(1)</script>"), QStringLiteral("javascript:alert(2)"),
        Verdict::Results, {},
        { { 1, QStringLiteral("=HYPERLINK(\"http://evil.test\")"), QStringLiteral("javascript:alert(3)"),
            QStringLiteral("<img src=x onerror=alert(4)>") } } } };
    const QString page = QString::fromUtf8(report.toHtml());
    QVERIFY(!page.contains(QStringLiteral("<script>")));
    QVERIFY(!page.contains(QStringLiteral("<img")));
    QVERIFY(!page.contains(QStringLiteral("href=\"javascript:")));
    const QString csv = QString::fromUtf8(report.toCsv());
    // The formula cell gets a leading apostrophe inside the quotes, and its own quotes are
    // doubled.
    QVERIFY(csv.contains(QStringLiteral("\"'=HYPERLINK(\"\"http://evil.test\"\")\"")));
}

QTEST_GUILESS_MAIN(TestResultRules)
#include "tst_resultrules.moc"
