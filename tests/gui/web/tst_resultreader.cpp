/*
 * Loads result pages from a local HTTP server into browsers made from one shared profile, then
 * checks what the result reader takes from them. open creates, sizes, shows and navigates a
 * browser and hands it to the caller, who wraps it in a unique_ptr. read asks the page for results
 * again and again until items appear or the settle time passes. initTestCase must run first: it
 * serves every fixture page and creates the profile, which cleanupTestCase destroys.
 */
#include "core/results/pagereading.h"
#include "core/results/verdict.h"
#include "gui/web/browserprofile.h"
#include "gui/web/webenginebrowser.h"
#include "httpserver.h"
#include "resultpages.h"
#include "webwait.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

// The result reader on pages of the kinds real sites serve, in the real engine: it finds the main
// list and nothing else, and the verdict follows.
class TestResultReader final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void findsTheMainList_data();
    void findsTheMainList();
    void readingChangesNothingAndShowingAnItemScrollsToIt();
    void aDiscardedPageLoadsAgainWhenWoken();
    void aPickedResultGeneralisesToItsSiblings_data();
    void aPickedResultGeneralisesToItsSiblings();

private:
    // Returns null, after deleting the browser, if the load does not finish within 20 s; otherwise
    // the caller owns the browser.
    Browser *open(const QByteArray &path);
    // Reads the page until it lists something or settleMs has passed, as a search run does.
    PageReading read(Browser *browser, int settleMs = 3000);

    // The profile keeps its data here, so cleanupTestCase resets the profile while the directory
    // still exists.
    QTemporaryDir m_dir;
    std::unique_ptr<BrowserProfile> m_profile;
    HttpServer m_server;
};

void TestResultReader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_profile = std::make_unique<BrowserProfile>(m_dir.path());
    QVERIFY(m_server.start());
    // Each fixture is served at its own path before any test opens a page.
    for (const ResultPageFixture &fixture : resultPageFixtures())
        m_server.setPage(fixture.path, fixture.html);
}

void TestResultReader::cleanupTestCase()
{
    m_profile.reset();
}

Browser *TestResultReader::open(const QByteArray &path)
{
    // Created with no parent, so it is deleted only by the caller or by the failure branch below.
    Browser *browser = m_profile->createBrowser(nullptr);
    // Sized and shown before loading, so the page is laid out at 1000 by 700 when it is read.
    browser->resize(1000, 700);
    browser->show();
    // The spy exists before navigate, so a quick loadFinished is not missed.
    QSignalSpy finished(browser, &Browser::loadFinished);
    browser->navigate(m_server.url(QString::fromLatin1(path)).toString());
    if (!finished.wait(20000)) {
        delete browser;
        return nullptr;
    }
    return browser;
}

// Each round asks the page for results with an empty pattern and waits up to 10 s for the JSON. It
// stops at the first non-empty list; a round with no answer returns an empty PageReading. With
// settleMs 0 the do-while still reads once.
PageReading TestResultReader::read(Browser *browser, int settleMs)
{
    QElapsedTimer clock;
    clock.start();
    PageReading reading;
    do {
        QByteArray answer;
        bool done = false;
        browser->readResults(QString(), [&](const QByteArray &json) {
            answer = json;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return PageReading();
        reading = PageReading::fromJson(answer);
        if (!reading.items.isEmpty())
            break;
        // A short pause between rounds gives late scripts time to fill the list.
        QTest::qWait(300);
    } while (clock.elapsed() < settleMs);
    return reading;
}

void TestResultReader::findsTheMainList_data()
{
    QTest::addColumn<int>("fixture");
    const QList<ResultPageFixture> fixtures = resultPageFixtures();
    for (int i = 0; i < fixtures.size(); ++i)
        QTest::newRow(fixtures.at(i).name) << i;
}

void TestResultReader::findsTheMainList()
{
    QFETCH(int, fixture);
    const ResultPageFixture page = resultPageFixtures().at(fixture);
    std::unique_ptr<Browser> browser(open(page.path));
    QVERIFY(browser);
    // Pages expected to give results may fill their lists late, so they get 5 s to settle; all
    // others are read once.
    PageReading reading = read(browser.get(), page.verdict == Verdict::Results ? 5000 : 0);
    QVERIFY(reading.read);
    const SiteVerdict verdict = judgePage(reading);
    QCOMPARE(verdictWord(verdict.verdict), verdictWord(page.verdict));
    QStringList titles;
    QStringList paths;
    for (const ResultItem &item : std::as_const(reading.items)) {
        titles << item.title;
        const QUrl url(item.url);
        // Item links come back absolute, on the test server's host.
        QCOMPARE(url.host(), m_server.url(QStringLiteral("/")).host()); // absolute
        paths << url.path();
    }
    QCOMPARE(titles, page.titles);
    QCOMPARE(paths, page.paths);
    // The count and the pattern are checked only when the verdict is Results.
    if (verdict.verdict == Verdict::Results) {
        QCOMPARE(verdict.count, int(page.titles.size()));
        QVERIFY(!reading.pattern.isEmpty());
    }
}

void TestResultReader::readingChangesNothingAndShowingAnItemScrollsToIt()
{
    std::unique_ptr<Browser> browser(open("/records"));
    QVERIFY(browser);
    // The static cast reaches the engine page, so the test can run scripts in it.
    auto *page = static_cast<WebEngineBrowser *>(browser.get())->page();
    const QString before
        = runJavaScript(page, QStringLiteral("document.documentElement.outerHTML")).toString();
    const PageReading reading = read(browser.get());
    // The /records fixture gives six items.
    QCOMPARE(reading.items.size(), 6);
    QCOMPARE(runJavaScript(page, QStringLiteral("document.documentElement.outerHTML")).toString(), before);
    // The page's own scripts never see the reader.
    QCOMPARE(runJavaScript(page, QStringLiteral("typeof window.__korvaltShownItem")).toString(),
        QStringLiteral("undefined"));

    // Read again with its pattern, the list is found the same way; shown, item 4 is outlined.
    browser->showResultItem(reading.pattern, 4);
    // Item 4 is checked at querySelectorAll index 3, the fourth body row.
    QTRY_VERIFY(runJavaScript(page, QStringLiteral("document.querySelectorAll('tbody tr')[3].style.outline"))
                    .toString()
                    .contains(QStringLiteral("solid")));
    // Showing item 2 takes the outline off the row shown before.
    browser->showResultItem(reading.pattern, 2);
    QTRY_VERIFY(runJavaScript(page, QStringLiteral("document.querySelectorAll('tbody tr')[3].style.outline"))
                    .toString()
                    .isEmpty());
}

void TestResultReader::aDiscardedPageLoadsAgainWhenWoken()
{
    std::unique_ptr<Browser> browser(open("/records"));
    QVERIFY(browser);
    browser->hide();
    browser->setDiscarded(); // an awake page keeps its document
    QVERIFY(!browser->isDiscarded());
    // Freezing may take a while to let the page be discarded, so on each retry the lambda freezes
    // and discards again until the page reports it.
    QTRY_VERIFY([&] {
        browser->setFrozen(true);
        browser->setDiscarded();
        return browser->isDiscarded();
    }());
    // Woken, it loads its address again and can be read as before.
    QSignalSpy loaded(browser.get(), &Browser::loadFinished);
    browser->show();
    browser->setFrozen(false);
    QVERIFY(loaded.wait(20000));
    QVERIFY(!browser->isDiscarded());
    QCOMPARE(read(browser.get()).items.size(), 6);
}

void TestResultReader::aPickedResultGeneralisesToItsSiblings_data()
{
    QTest::addColumn<QString>("clicked"); // the element, in the page's own world
    QTest::addColumn<QStringList>("titles");
    // A title's link in one card: the cards of its grid, the sponsored one left out.
    QTest::newRow("a card's title") << "document.querySelectorAll(\"a[href='/p/3']\")[1]"
                                    << QStringList { "Desk lamp model 1", "Desk lamp model 2",
                                           "Desk lamp model 3", "Desk lamp model 4", "Desk lamp model 5",
                                           "Desk lamp model 6", "Desk lamp model 7", "Desk lamp model 8" };
    // The strip the reader passes over, when that is what the user wants.
    QTest::newRow("the strip") << "document.querySelector(\"a[href='/also/2']\")"
                               << QStringList { "Matching shade 1", "Matching shade 2", "Matching shade 3",
                                      "Matching shade 4", "Matching shade 5", "Matching shade 6" };
}

void TestResultReader::aPickedResultGeneralisesToItsSiblings()
{
    QFETCH(QString, clicked);
    QFETCH(QStringList, titles);
    std::unique_ptr<Browser> browser(open("/shop"));
    QVERIFY(browser);
    auto *page = static_cast<WebEngineBrowser *>(browser.get())->page();
    std::optional<QString> picked;
    // The picker reports the pattern for the element clicked. The 300 ms wait gives it time to be
    // in place before the scripted click.
    browser->pickResultList([&](const QString &pattern) { picked = pattern; });
    QTest::qWait(300);
    // The click goes to the picker, not to the link.
    runJavaScript(page, clicked + QStringLiteral(".click()"));
    QTRY_VERIFY_WITH_TIMEOUT(picked.has_value(), 10000);
    QVERIFY(!picked->isEmpty());
    // The link was not followed: the page stays at /shop.
    QCOMPARE(browser->locationUrl().path(), QStringLiteral("/shop"));
    QByteArray answer;
    // Reading with the picked pattern must keep that pattern (patternKept) and list the picked
    // element's siblings.
    browser->readResults(*picked, [&](const QByteArray &json) { answer = json; });
    QTRY_VERIFY(!answer.isEmpty());
    const PageReading reading = PageReading::fromJson(answer);
    QVERIFY(reading.patternKept);
    QStringList found;
    for (const ResultItem &item : reading.items)
        found << item.title;
    QCOMPARE(found, titles);
}

KORVALT_WEB_TEST_MAIN(TestResultReader)
#include "tst_resultreader.moc"
