// When a page a search gave is plainly not the learnt result page: conservative, so that a site
// whose title changes from search to search is not taken for a broken one.
#include "core/recipe/resultcheck.h"

#include <QtTest>

// Each pair of slots is a Qt data-driven test: the _data slot builds a table of named rows, and
// QtTest runs the matching slot once per row, fetching the columns by name.
class TestResultCheck final : public QObject
{
    Q_OBJECT

private slots:
    void titleFitsLearnt_data();
    void titleFitsLearnt();
    void plainlyAnotherPage_data();
    void plainlyAnotherPage();
};

namespace {

// Both tests use these placeholder-and-value pairs in every row. A learnt title written with the
// placeholders must therefore fit a title carrying the filled-in values, such as "ZPQ-SEARCH-TERM
// - Shop" against "red shoes - Shop".
const QVector<FieldValue> kValues { { QStringLiteral("ZPQ-SEARCH-TERM"), QStringLiteral("red shoes") },
    { QStringLiteral("ZPQ-CITY"), QStringLiteral("Lyon") } };

} // namespace

void TestResultCheck::titleFitsLearnt_data()
{
    QTest::addColumn<QString>("learnt");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("fits");
    QTest::newRow("the same") << "Search results - Shop"
                              << "Search results - Shop" << true;
    QTest::newRow("letter case and spaces aside") << "Search results - Shop"
                                                  << "  SEARCH results  -\tShop " << true;
    QTest::newRow("the terms in place of the placeholder") << "ZPQ-SEARCH-TERM - Shop"
                                                           << "red shoes - Shop" << true;
    // The site percent-encodes and capitalises the term and writes the city in capitals, yet the
    // title must still fit. The trailing "(12 found)" is allowed only because ZPQ-CITY closes the
    // learnt title.
    QTest::newRow("the terms as the site writes them; a placeholder at the end takes the rest")
        << "Results for \"ZPQ-SEARCH-TERM\" in ZPQ-CITY"
        << "Results for \"Red%20Shoes\" in LYON (12 found)" << true;
    QTest::newRow("a placeholder in another letter case") << "zpq-search-term | Shop"
                                                          << "red shoes | Shop" << true;
    // Parentheses, brackets and asterisks around the placeholder have to be matched as plain text.
    // A matcher that builds a pattern from the learnt title must escape them.
    QTest::newRow("characters that mean something to a pattern") << "Shop (beta) [ZPQ-SEARCH-TERM] *new*"
                                                                 << "Shop (beta) [red shoes] *new*" << true;
    QTest::newRow("another page") << "ZPQ-SEARCH-TERM - Shop"
                                  << "Sign in" << false;
    // The same words in another order must not fit, so the match depends on the order of the
    // learnt text and not only on which words appear.
    QTest::newRow("the learnt words out of order") << "Shop - ZPQ-SEARCH-TERM - results"
                                                   << "results - red shoes - Shop" << false;
    QTest::newRow("an empty title against a learnt one") << "Search results"
                                                         << "" << false;
    // An empty learnt title fits any title, because there is nothing learnt that the page could
    // contradict.
    QTest::newRow("nothing learnt") << ""
                                    << "Anything" << true;
}

void TestResultCheck::titleFitsLearnt()
{
    QFETCH(QString, learnt);
    QFETCH(QString, title);
    QFETCH(bool, fits);
    // The leading :: picks the free function titleFitsLearnt rather than this test slot of the
    // same name.
    QCOMPARE(::titleFitsLearnt(learnt, title, kValues), fits);
}

void TestResultCheck::plainlyAnotherPage_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("another");
    // Asked: http://s.test/find?q=..., learnt title "ZPQ-SEARCH-TERM - Shop".
    QTest::newRow("the learnt page") << "red shoes - Shop"
                                     << "http://s.test/find?q=red+shoes" << false;
    // The path /find is the asked one, and the extra page=1 parameter does not make it another
    // place. So a title unlike the learnt one is still not enough.
    QTest::newRow("another title at the same place: a changing title")
        << "12 results"
        << "http://s.test/find?q=red+shoes&page=1" << false;
    // Another scheme, a host in capitals and a trailing slash still count as the asked place. Even
    // a "Sign in" title is not flagged here.
    QTest::newRow("the same place, https and a trailing slash") << "Sign in"
                                                                << "https://S.TEST/find/" << false;
    QTest::newRow("the learnt title at another place: results of their own")
        << "red shoes - Shop"
        << "http://s.test/results/4711" << false;
    // Here both the title misses and the path differs (/login against /find), so the page is
    // another. The /find inside the query does not make it the asked place.
    QTest::newRow("another title at another place") << "Sign in"
                                                    << "http://s.test/login?next=/find" << true;
    // Another host is another place, so a title that misses is enough.
    QTest::newRow("another host") << "Blocked"
                                  << "http://shield.test/find" << true;
}

void TestResultCheck::plainlyAnotherPage()
{
    QFETCH(QString, title);
    QFETCH(QString, url);
    QFETCH(bool, another);
    // Every row is judged against the same asked address and learnt title; only the landed title
    // and address vary.
    const QUrl asked(QStringLiteral("http://s.test/find?q=red+shoes"));
    QCOMPARE(isPlainlyAnotherPage(QStringLiteral("ZPQ-SEARCH-TERM - Shop"), kValues, asked, title, QUrl(url)),
        another);
}

QTEST_APPLESS_MAIN(TestResultCheck)
#include "tst_resultcheck.moc"
