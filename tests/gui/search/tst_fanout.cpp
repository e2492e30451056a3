// Many ticked sites: pages start a few at a time within the load limits (on pages still loading
// their documents), the site on show first; waiting sites, cancelling a run, frozen pages, closing
// one result and launching them all.
#include "core/run/fanoutsettings.h"
#include "core/store/database.h"
#include "core/store/textlines.h"
#include "fakebrowser.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/project/projectlifecycle.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/selection/siteselection.h"
#include "mainwindowharness.h"
#include "projectfixture.h"
#include "scriptedprompter.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

// Tests the fan-out search, in which many ticked sites each get a browser page, started a few at a
// time. MainWindowHarness builds the main window with fake browsers and a scripted prompter.
// start() writes a project of numbered sites through ProjectFixture, opens it, sets the load
// limits and types a search term. Each test then clicks Go and drives the fake pages' events
// (commitLoad, parseDocument, endLoad, finishLoad), calling settle() to let the run start whatever
// it may. Each page is matched to its list position by the site index in its first navigation.
// init and cleanup give every test function and data row a new harness, and m_window borrows the
// window from it.
class TestFanOut : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // m_window points into the harness's window, so it is cleared before the harness is destroyed.
    void cleanup();
    void siteOnShowFirstAndLimitsHold_data();
    void siteOnShowFirstAndLimitsHold();
    void waitingSitesAreShownAndChoosingOneStartsIt();
    void aLoginAndItsSearchAreOneTurn();
    void newSearchInTheMiddleCancelsTheRest_data();
    void newSearchInTheMiddleCancelsTheRest();
    void loadedPagesNotOnShowAreFrozen();
    void pagesBeyondTheLimitAreDiscardedShownLongestAgoFirst();
    void closeOneResult_data();
    void closeOneResult();
    void launchAllAsksAboveTen_data();
    void launchAllAsksAboveTen();
    void limitsComeFromTheConfigFolder_data();
    void limitsComeFromTheConfigFolder();

private:
    // count sites named S00, S01, ..., site i on host h(i % hosts).test.
    void start(int count, int hosts, int overall, int perHost);
    // Runs the event loop until nothing more starts.
    void settle();
    // Search; the page on show gets its answer, and the others start.
    void searchAndShowFirst();
    // Browsers already destroyed show up as null entries in the harness's created list and are
    // skipped; the rest stay in creation order.
    QList<FakeBrowser *> liveBrowsers() const;
    // The live browser whose first request went to the site of that list position.
    FakeBrowser *browserOf(int position) const;
    // The site list's entry texts, including any waiting suffix.
    QStringList entries() const;
    // Ends the whole run with qFatal instead of returning null, so callers can dereference the
    // result directly.
    template <typename T> T *child(const char *name) const
    {
        T *w = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no child %s", name);
        return w;
    }
    ResultsPane &run() const { return m_window->resultsPane(); }

    // Owns the window, the fake browsers, the prompter and the opened-address list for one test.
    std::unique_ptr<MainWindowHarness> m_h;
    TfrmMain *m_window = nullptr;
};

void TestFanOut::init()
{
    m_h = std::make_unique<MainWindowHarness>();
}

void TestFanOut::cleanup()
{
    m_window = nullptr;
    m_h.reset();
}

void TestFanOut::start(int count, int hosts, int overall, int perHost)
{
    QList<ProjectFixture::Site> sites;
    for (int i = 0; i < count; ++i) {
        // Names are zero-padded to two digits (site 3 is "S03"), and with hosts 3, site 4 goes to
        // h1.test. The site parameter carries the index that browserOf looks for.
        sites.append({ QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0')), 1,
            QStringLiteral("http://h%1.test/find?site=%2&q=[ZPQ-SEARCH-TERM]").arg(i % hosts).arg(i) });
    }
    const QString project = ProjectFixture::create(m_h->filePath(QStringLiteral("p.tdl")), {}, sites);
    m_window = &m_h->start(project, QSize(1400, 900));
    QVERIFY(m_h->prompter.shown.isEmpty());
    // Set after the window starts, so these limits replace any read at startup.
    run().run().setLoadLimits(overall, perHost);
    // Search box "1" gets a term, so Go has something to search for.
    m_window->searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("tea"));
}

void TestFanOut::settle()
{
    // Each turn of the event loop may start a few sites; two turns in a row without a new browser
    // and without a pending step mean the run waits for loads to end.
    int quiet = 0;
    int before = int(m_h->fakeBrowsers.created.size());
    // The loop stops after three passes in a row that create no browser, and any new browser
    // resets the count. Browser counts of 3, 3, 3, 3 after a start at 1 give quiet 0, 1, 2, 3,
    // then stop.
    while (quiet < 3) {
        QCoreApplication::processEvents();
        const int now = int(m_h->fakeBrowsers.created.size());
        quiet = now == before ? quiet + 1 : 0;
        before = now;
    }
}

void TestFanOut::searchAndShowFirst()
{
    run().bGoClick();
    FakeBrowser *first = browserOf(0);
    QVERIFY(first);
    // Committing the first page's own address gives the page on show its answer, which the other
    // sites wait for.
    first->commitLoad(QUrl(first->navigations.first().address));
    settle();
}

QList<FakeBrowser *> TestFanOut::liveBrowsers() const
{
    QList<FakeBrowser *> live;
    for (const auto &b : m_h->fakeBrowsers.created) {
        if (b)
            live << b.data();
    }
    return live;
}

FakeBrowser *TestFanOut::browserOf(int position) const
{
    // value(position, -1) turns an out-of-range position into "site=-1&", which matches no page,
    // so null is returned. The trailing "&" stops site=1 from matching site=10.
    const QString site = QStringLiteral("site=%1&").arg(run().searchedSiteIndices().value(position, -1));
    for (FakeBrowser *b : liveBrowsers()) {
        if (!b->navigations.isEmpty() && b->navigations.first().address.contains(site))
            return b;
    }
    return nullptr;
}

QStringList TestFanOut::entries() const
{
    QStringList names;
    auto *list = child<QListWidget>("lstSelectSite");
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

void TestFanOut::siteOnShowFirstAndLimitsHold_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("hosts");
    QTest::addColumn<int>("overall");
    QTest::addColumn<int>("perHost");
    // Per host binds: 12 sites on 3 hosts with 1 per host allow at most 3 loading, under the
    // overall 6. Overall binds: 3 hosts times 3 would allow 9, so the overall 4 caps it.
    QTest::newRow("defaults, many hosts")
        << 30 << 30 << SearchRun::kDefaultMaxLoads << SearchRun::kDefaultMaxLoadsPerHost;
    QTest::newRow("per host binds") << 12 << 3 << 6 << 1;
    QTest::newRow("overall binds") << 12 << 3 << 4 << 3;
    QTest::newRow("one host") << 5 << 1 << 6 << 2;
}

void TestFanOut::siteOnShowFirstAndLimitsHold()
{
    QFETCH(int, count);
    QFETCH(int, hosts);
    QFETCH(int, overall);
    QFETCH(int, perHost);
    start(count, hosts, overall, perHost);
    run().bGoClick();

    // At once: the site on show alone, on show, and every other site waiting.
    QCOMPARE(liveBrowsers().size(), 1);
    // The only page is the first site's, it is the current browser, and its parent widget is the
    // stacked widget's current page.
    QCOMPARE(browserOf(0), liveBrowsers().first());
    QCOMPARE(run().currentBrowser(), liveBrowsers().first());
    QCOMPARE(child<QStackedWidget>("pcBrowsers")->currentWidget(), liveBrowsers().first()->parentWidget());
    QCOMPARE(run().run().waitingCount(), count - 1);
    // The others wait until the page on show has its answer.
    settle();
    QCOMPARE(liveBrowsers().size(), 1);
    // Nothing else started during settle; only this commit lets the others start.
    browserOf(0)->commitLoad(QUrl(browserOf(0)->navigations.first().address));

    // The limits are on pages still loading their documents: every other page's document is parsed
    // while its last image never comes, and it holds no place.
    int loaded = 0;
    // Each pass counts the pages that are busy and not yet parsed as loading, checks the limits
    // against them, then ends one of those pages.
    while (loaded < count) {
        settle();
        QHash<QString, int> perHostLoading;
        QList<FakeBrowser *> loading;
        for (FakeBrowser *b : liveBrowsers()) {
            if (b->busy && !b->parsed) {
                loading << b;
                ++perHostLoading[QUrl(b->navigations.first().address).host()];
            }
        }
        QVERIFY2(loading.size() <= overall, qPrintable(QString::number(loading.size())));
        for (auto it = perHostLoading.cbegin(); it != perHostLoading.cend(); ++it)
            QVERIFY2(it.value() <= perHost, qPrintable(it.key()));
        // The run's own loading count must match what the fake pages report.
        QCOMPARE(loading.size(), run().run().loadingCount());
        // The run waits only for a free place: a waiting site whose host has room means none.
        if (run().run().waitingCount() > 0 && loading.size() < overall) {
            for (int position = 0; position < count; ++position) {
                if (run().pageState(position) == SearchRun::PageState::Waiting) {
                    const QString host = run().run().turnHost(run().searchedSiteIndices().at(position));
                    QVERIFY2(run().run().loadingCount(host) >= perHost, qPrintable(host));
                }
            }
        }
        // A page must be loading, or loading.first() would have nothing to end.
        QVERIFY(!loading.isEmpty());
        // The page on show keeps showing while the others start behind it.
        QCOMPARE(run().currentBrowser(), browserOf(0));
        FakeBrowser *next = loading.first();
        // Even passes finish the whole load; odd passes only commit and parse, so the page stays
        // busy without holding a place. With 5 sites, passes 1 and 3 leave two pages busy, which
        // is 5 / 2.
        if (loaded % 2 == 0) {
            next->finishLoad(QUrl(next->navigations.first().address), QStringLiteral("R"));
        } else {
            next->commitLoad(QUrl(next->navigations.first().address));
            next->parseDocument(QStringLiteral("R"));
        }
        ++loaded;
    }
    settle();
    QCOMPARE(run().run().waitingCount(), 0);
    QCOMPARE(run().run().loadingCount(), 0);
    QCOMPARE(liveBrowsers().size(), count);
    int stillBusy = 0;
    for (FakeBrowser *b : liveBrowsers())
        stillBusy += b->busy ? 1 : 0;
    QCOMPARE(stillBusy, count / 2);
    for (int position = 0; position < count; ++position)
        QCOMPARE(run().pageState(position), SearchRun::PageState::Loaded);
    // Every page counts as loaded, including those still busy after parsing.
    QCOMPARE(child<QLabel>("labRunSummary")->text(),
        QStringLiteral("%1 of %1 loaded \u00b7 0 failed \u00b7 0 loading").arg(count));
}

void TestFanOut::waitingSitesAreShownAndChoosingOneStartsIt()
{
    // One host with one place per host lets only one page load at a time.
    start(4, 1, 6, 1);
    searchAndShowFirst();
    const QString waiting = QStringLiteral(" \u2014 waiting");
    QCOMPARE(entries(), (QStringList { "S00", "S01" + waiting, "S02" + waiting, "S03" + waiting }));
    QCOMPARE(run().pageState(1), SearchRun::PageState::Waiting);
    auto *list = child<QListWidget>("lstSelectSite");
    // A waiting entry has an icon, and it differs from the loading entry's icon.
    QVERIFY(!list->item(1)->icon().isNull());
    QVERIFY(list->item(1)->icon().cacheKey() != list->item(0)->icon().cacheKey());
    auto *summary = child<QLabel>("labRunSummary");
    QCOMPARE(
        summary->text(), QStringLiteral("0 of 4 loaded \u00b7 0 failed \u00b7 1 loading \u00b7 3 waiting"));

    // Chosen: it starts at once, goes on show, and the queue goes on without it.
    list->setCurrentRow(2);
    QVERIFY(browserOf(2));
    QCOMPARE(run().currentBrowser(), browserOf(2));
    QCOMPARE(run().currentSiteIndex(), 2);
    QCOMPARE(entries().at(2), QStringLiteral("S02"));
    QCOMPARE(run().run().waitingCount(), 2);
    QCOMPARE(
        summary->text(), QStringLiteral("0 of 4 loaded \u00b7 0 failed \u00b7 2 loading \u00b7 2 waiting"));

    browserOf(0)->finishLoad(QUrl(QStringLiteral("http://h0.test/a")), QStringLiteral("A"));
    settle();
    QVERIFY(!browserOf(1)); // the chosen one still holds the host's place
    // When the chosen page finishes, the host frees its place and S01, next in the queue, starts;
    // S03 still waits.
    browserOf(2)->finishLoad(QUrl(QStringLiteral("http://h0.test/c")), QStringLiteral("C"));
    settle();
    QVERIFY(browserOf(1));
    QVERIFY(!browserOf(3));
    QCOMPARE(run().currentBrowser(), browserOf(2));
    QCOMPARE(
        summary->text(), QStringLiteral("2 of 4 loaded \u00b7 0 failed \u00b7 1 loading \u00b7 1 waiting"));
}

void TestFanOut::aLoginAndItsSearchAreOneTurn()
{
    // With an overall limit of 1, only the login turn of S00 may load at first.
    start(2, 2, 1, 1);
    m_window->database().execute(QStringLiteral(
        "UPDATE sites SET login_site_url = 'http://h0.test/login', login_site_post = 'user=me' "
        "WHERE site_name = 'S00'"));
    m_window->selection().showFilteredRecords();
    run().bGoClick();
    FakeBrowser *login = liveBrowsers().value(0);
    QVERIFY(login);
    QCOMPARE(login->navigations.first().address, QStringLiteral("http://h0.test/login"));
    // Committing the login starts S00's search page at once, although the login page still holds
    // the single place.
    login->commitLoad(QUrl(QStringLiteral("http://h0.test/welcome")));
    settle();
    QCOMPARE(liveBrowsers().size(), 2); // the login page and its search, nothing else
    FakeBrowser *found = liveBrowsers().at(1);
    QVERIFY(found->navigations.first().address.startsWith(QStringLiteral("http://h0.test/find?site=0")));
    // Ending the login does not free the turn: the search page still holds it, so S01 keeps
    // waiting.
    login->endLoad(QStringLiteral("Welcome"));
    settle();
    QCOMPARE(run().run().waitingCount(), 1);
    found->finishLoad(QUrl(found->navigations.first().address), QStringLiteral("Found"));
    settle();
    QCOMPARE(run().run().waitingCount(), 0);
    QVERIFY(browserOf(1));
}

void TestFanOut::newSearchInTheMiddleCancelsTheRest_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("New Search") << QStringLiteral("new search");
    QTest::newRow("searching again at once") << QStringLiteral("search");
    QTest::newRow("a new project") << QStringLiteral("new project");
}

void TestFanOut::newSearchInTheMiddleCancelsTheRest()
{
    QFETCH(QString, how);
    // After the first page answers, the overall limit of 3 lets two more start, giving three
    // pages.
    start(8, 2, 3, 2);
    searchAndShowFirst();
    QList<QPointer<FakeBrowser>> first;
    for (FakeBrowser *b : liveBrowsers())
        first << b;
    QCOMPARE(first.size(), 3);

    if (how == QLatin1String("new search")) {
        // The pages are destroyed along with the results.
        child<QPushButton>("cxSearchAgain")->click();
        // The pages went with the results.
        for (const auto &b : first)
            QVERIFY(b.isNull());
    } else if (how == QLatin1String("search")) {
        // Searching again destroys the old pages and queues all sites except the one on show.
        run().bGoClick();
        for (const auto &b : first)
            QVERIFY(b.isNull());
        settle();
        QCOMPARE(run().run().waitingCount(), 8 - 1);
        browserOf(0)->commitLoad(QUrl(browserOf(0)->navigations.first().address));
    } else {
        m_window->lifecycle().dxNewProjectClick();
        // Late events of the pages that had started change nothing and start nothing.
        for (const auto &b : first)
            b->finishLoad(QUrl(QStringLiteral("http://late.test/")), QStringLiteral("Late"));
    }
    // Browsers made so far, so that only those started after this point are counted.
    const int made = int(m_h->fakeBrowsers.created.size());
    settle();
    if (how == QLatin1String("search")) {
        // Only the new run's turns.
        QCOMPARE(int(m_h->fakeBrowsers.created.size()), made + 2);
        QCOMPARE(run().run().waitingCount(), 8 - 3);
        QCOMPARE(run().currentBrowser(), browserOf(0));
    } else {
        QCOMPARE(int(m_h->fakeBrowsers.created.size()), made);
        QCOMPARE(run().run().waitingCount(), 0);
        QCOMPARE(run().run().loadingCount(), 0);
        QVERIFY(!run().inSearchMode());
    }
    QVERIFY(m_h->prompter.shown.isEmpty());
}

void TestFanOut::loadedPagesNotOnShowAreFrozen()
{
    start(3, 3, 6, 2);
    searchAndShowFirst();
    FakeBrowser *a = browserOf(0);
    FakeBrowser *b = browserOf(1);
    QVERIFY(a && b);
    b->commitLoad(QUrl(QStringLiteral("http://h1.test/r")));
    // Only committed: a page still loading is never frozen.
    QCoreApplication::processEvents();
    QVERIFY(b->frozenCalls.isEmpty()); // still loading
    b->endLoad(QStringLiteral("B"));
    // The freeze is polled for, since it happens on a later turn of the event loop.
    QTRY_VERIFY(b->frozen);
    a->finishLoad(QUrl(QStringLiteral("http://h0.test/r")), QStringLiteral("A"));
    QCoreApplication::processEvents();
    QVERIFY(!a->frozen); // on show
    // A page is read before it may be frozen: until then it stays awake, also when left.
    QTRY_COMPARE(a->resultReads, 1);
    QCoreApplication::processEvents();

    // Switching to row 1 wakes b and puts it on show, and freezes a, which is no longer on show.
    child<QListWidget>("lstSelectSite")->setCurrentRow(1);
    QVERIFY(!b->frozen);
    QVERIFY(a->frozen);
    QCOMPARE(run().currentBrowser(), b);
}

void TestFanOut::pagesBeyondTheLimitAreDiscardedShownLongestAgoFirst()
{
    start(6, 6, 6, 6);
    // Only two pages may stay live, while all six sites may load at once.
    run().setLivePageLimit(2);
    searchAndShowFirst();
    auto *list = child<QListWidget>("lstSelectSite");
    for (int i = 0; i < 6; ++i) {
        FakeBrowser *b = browserOf(i);
        QVERIFY(b);
        b->finishLoad(QUrl(b->navigations.first().address), QStringLiteral("R"));
    }
    // Every page read, each shown once in turn: the first ones shown go first.
    for (int i = 0; i < 6; ++i)
        QTRY_VERIFY(!run().run().isReading(run().searchedSiteIndices().at(i)));
    // Rows 1 to 5 are shown in turn, so page 0 was on show longest ago and page 5 is on show now.
    for (int i = 1; i < 6; ++i) {
        list->setCurrentRow(i);
        settle();
    }
    QTRY_VERIFY(browserOf(0)->discarded);
    QStringList states;
    for (int i = 0; i < 6; ++i)
        states << (browserOf(i)->discarded ? QStringLiteral("discarded")
                : browserOf(i)->frozen     ? QStringLiteral("frozen")
                                           : QStringLiteral("awake"));
    // With a limit of 2, the two pages shown just before the current one stay frozen, the current
    // page stays awake and the three shown earlier are discarded.
    QCOMPARE(states, (QStringList { "discarded", "discarded", "discarded", "frozen", "frozen", "awake" }));
    // Shown again, a discarded page is woken, and loads again.
    list->setCurrentRow(0);
    QVERIFY(!browserOf(0)->discarded);
    QVERIFY(!browserOf(0)->frozen);
}

void TestFanOut::closeOneResult_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("closed");
    // Closing the shown middle page leaves position 1 to its successor; closing the shown last
    // page moves the view to position 2 of 3; closing position 0 shifts the shown site from 2 to
    // 1; closing the waiting fourth leaves position 0.
    QTest::addColumn<int>("shownAfter"); // the list position on show afterwards
    QTest::newRow("the one on show, in the middle") << 1 << 1 << 1;
    QTest::newRow("the last one, on show") << 3 << 3 << 2;
    QTest::newRow("one not on show") << 2 << 0 << 1;
    QTest::newRow("a waiting one") << 0 << 3 << 0;
}

void TestFanOut::closeOneResult()
{
    QFETCH(int, shown);
    QFETCH(int, closed);
    QFETCH(int, shownAfter);
    start(4, 4, 3, 2); // the fourth site waits
    searchAndShowFirst();
    QApplication::setActiveWindow(m_window); // for the window's shortcut
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    auto *list = child<QListWidget>("lstSelectSite");
    list->setCurrentRow(shown);
    settle();
    const QVector<int> before = run().searchedSiteIndices();
    const QPointer<FakeBrowser> gone = browserOf(closed);
    const int shownSite = before.at(shown);

    // The shown page is closed with Ctrl+W, any other through closeResult.
    if (closed == shown) {
        QTest::keyClick(m_window, Qt::Key_W, Qt::ControlModifier);
    } else {
        run().closeResult(closed);
    }
    settle();
    QVector<int> expected = before;
    expected.remove(closed);
    QCOMPARE(run().searchedSiteIndices(), expected);
    QCOMPARE(list->count(), 3);
    QVERIFY(gone.isNull());
    // A place freed by a closed page goes to the waiting site: each site left has its one page.
    QCOMPARE(run().pageCount(), 3);
    QCOMPARE(liveBrowsers().size(), 3);
    QCOMPARE(list->currentRow(), shownAfter);
    QCOMPARE(run().currentSiteIndex(), expected.at(shownAfter));
    if (closed != shown)
        QCOMPARE(run().currentSiteIndex(), shownSite);
    QVERIFY(run().currentBrowser());
    QCOMPARE(run().currentBrowser(), browserOf(shownAfter));
    QCOMPARE(child<QStackedWidget>("pcBrowsers")->currentWidget(), run().currentBrowser()->parentWidget());
    // dxFirst is disabled at the first of the three positions, dxLast at the last.
    QCOMPARE(child<QAction>("dxFirst")->isEnabled(), shownAfter != 0);
    QCOMPARE(child<QAction>("dxLast")->isEnabled(), shownAfter != 2);
    QCOMPARE(run().run().waitingCount(), 0);
    QVERIFY(!child<QLabel>("labRunSummary")->text().contains(QStringLiteral("waiting")));

    // Closing every result ends the search: its area comes back, no "0 of 0 loaded".
    while (list->count() > 0)
        run().closeResult(0);
    settle();
    QVERIFY(!run().inSearchMode());
    QVERIFY(!child<QLabel>("labRunSummary")->isVisible());
    QVERIFY(child<QPushButton>("bGo")->isVisible());
}

void TestFanOut::launchAllAsksAboveTen_data()
{
    QTest::addColumn<int>("loaded");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("opened");
    // Ten loaded pages open with no question; eleven ask once, and a no opens nothing.
    QTest::newRow("ten: no question") << 10 << QList<bool> {} << 10;
    QTest::newRow("eleven, yes") << 11 << QList<bool> { true } << 11;
    QTest::newRow("eleven, no") << 11 << QList<bool> { false } << 0;
}

void TestFanOut::launchAllAsksAboveTen()
{
    QFETCH(int, loaded);
    QFETCH(QList<bool>, answers);
    QFETCH(int, opened);
    // Each site has its own host, and the limits of 100 let every site start; the one extra site
    // is left loading.
    start(loaded + 1, loaded + 1, 100, 100);
    searchAndShowFirst();
    for (int i = 0; i < loaded; ++i) {
        FakeBrowser *b = browserOf(i);
        b->finishLoad(QUrl(b->navigations.first().address), QStringLiteral("R"));
    }
    // The last one is still loading: it is not launched.
    m_h->prompter.answers = answers;
    child<QPushButton>("bLaunchAll")->click();
    // One recorded prompt for each scripted answer, so none with ten.
    QCOMPARE(m_h->prompter.shown.size(), answers.size());
    if (!answers.isEmpty())
        QCOMPARE(m_h->prompter.kinds, QStringList { QStringLiteral("question") });
    // Launched addresses come in list order and equal each loaded page's first navigation.
    QCOMPARE(m_h->opened.size(), opened);
    for (int i = 0; i < opened; ++i)
        QCOMPARE(m_h->opened.at(i).toString(), browserOf(i)->navigations.first().address);
}

void TestFanOut::limitsComeFromTheConfigFolder_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("overall");
    QTest::addColumn<int>("perHost");
    QTest::addColumn<int>("renderers");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("notice"); // what the status bar says of the file
    // With no file, renderers read as 0 and the timeout as 30 seconds.
    QTest::newRow("no file: the defaults") << QStringList {} << SearchRun::kDefaultMaxLoads
                                           << SearchRun::kDefaultMaxLoadsPerHost << 0 << 30 << QString();
    QTest::newRow("all set") << QStringList { "max_loads=3", "max_loads_per_host=1", "renderer_processes=4",
        "timeout_seconds=90" }
                             << 3 << 1 << 4 << 90 << QString();
    QTest::newRow("mistyped lines keep the defaults")
        << QStringList { "max_loads=zero", "max_loads_per_host=", "other=4", "timeout_seconds=x" }
        << SearchRun::kDefaultMaxLoads << SearchRun::kDefaultMaxLoadsPerHost << 0 << 30 << QString();
    // Range ends: max_loads at most 100, max_loads_per_host at least 1, renderer_processes at
    // least 0, timeout_seconds at most 600; each clamped value is named in the notice.
    QTest::newRow("numbers out of range are clamped, and told")
        << QStringList { "max_loads=100000", "max_loads_per_host=0", "renderer_processes=-2",
               "timeout_seconds=99999999999" }
        << 100 << 1 << 0 << 600
        << "fanout.txt: max_loads=100000 is more than 100: 100 is used; max_loads_per_host=0 is less than 1: "
           "1 "
           "is used; renderer_processes=-2 is less than 0: 0 is used; timeout_seconds=99999999999 is more "
           "than "
           "600: 600 is used";
}

void TestFanOut::limitsComeFromTheConfigFolder()
{
    QFETCH(QStringList, lines);
    QFETCH(int, overall);
    QFETCH(int, perHost);
    QFETCH(int, renderers);
    QFETCH(int, timeout);
    QFETCH(QString, notice);
    const QString file = m_h->filePath(QStringLiteral("fanout.txt"));
    // The no-file row writes nothing, so startup finds no file.
    if (!lines.isEmpty())
        QVERIFY(TextLines::write(file, lines));
    TfrmMain &w = m_h->start();
    QCOMPARE(w.searchRun().maxLoads(), overall);
    QCOMPARE(w.searchRun().maxLoadsPerHost(), perHost);
    QCOMPARE(FanOutSettings::read(m_h->folder()).rendererProcesses, renderers);
    // The timeout is held in milliseconds: 90 seconds gives 90000.
    QCOMPARE(w.searchRun().timeoutMs(), timeout * 1000);
    QCOMPARE(w.notice(), notice);
    // Closing writes the file back with the values in use, in a fixed order and one line per
    // setting. A clamped max_loads=100000 comes back as max_loads=100, and the unknown other=4
    // line is not written.
    w.close();
    QStringList written;
    QVERIFY(TextLines::read(file, written));
    QCOMPARE(written,
        (QStringList { QStringLiteral("max_loads=%1").arg(overall),
            QStringLiteral("max_loads_per_host=%1").arg(perHost),
            QStringLiteral("timeout_seconds=%1").arg(timeout),
            QStringLiteral("renderer_processes=%1").arg(renderers) }));
}

QTEST_MAIN(TestFanOut)
#include "tst_fanout.moc"
