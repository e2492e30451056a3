// Test Sites: each ticked site's learnt search answers or is named with why; a few browsers at a
// time; cancelling; the ribbon command and its report.
#include "core/store/siteextras.h"
#include "core/store/sitelistmodel.h"
#include "fakebrowser.h"
#include "fakesecretstore.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/selection/siteselection.h"
#include "gui/sites/sitetester.h"
#include "mainwindowharness.h"
#include "projectfixture.h"
#include "scriptedprompter.h"

#include <QAction>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Problems = QList<SiteTester::Problem>;

// Runs a SiteTester over the sites of a project opened in a MainWindowHarness. FakeBrowser objects
// stand in for browsers, so each test decides when each load finishes and with what status.
class TestSiteTester : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void eachSiteAnswersOrIsNamed_data();
    void eachSiteAnswersOrIsNamed();
    void typingSitesAndLearntTitles_data();
    void typingSitesAndLearntTitles();
    void logsInBeforeItsSearch_data();
    void logsInBeforeItsSearch();
    void neverMoreThanFourBrowsers();
    void cancelDeletesTheBrowsers();
    void silentSiteTimesOut();
    void ribbonCommandReports_data();
    void ribbonCommandReports();

private:
    void open(const QList<ProjectFixture::Site> &sites);
    int alive() const;
    QList<FakeBrowser *> liveBrowsers() const;

    // Recreated by init for every test function, so each test starts with its own window and
    // files.
    std::unique_ptr<MainWindowHarness> m_h;
    // Owned by m_h and set by open.
    TfrmMain *m_window = nullptr;
    // The factory handed to m_tester; created keeps a QPointer to every browser it made, which
    // turns null once that browser is deleted.
    FakeBrowserFactory m_browsers;
    // Built by open over the window's database and site list.
    std::unique_ptr<SiteTester> m_tester;
};

void TestSiteTester::init()
{
    m_h = std::make_unique<MainWindowHarness>();
    // The factory lives across test functions, so its record of created browsers is cleared.
    m_browsers.created.clear();
}

void TestSiteTester::cleanup()
{
    // The tester goes first, because it was built over the database and site list of the window
    // that m_h started.
    m_tester.reset();
    m_window = nullptr;
    m_h.reset();
}

// Writes p.tdl with the given sites and no categories, starts the main window on it, and builds a
// fresh tester over that window.
void TestSiteTester::open(const QList<ProjectFixture::Site> &sites)
{
    const QString project = ProjectFixture::create(m_h->filePath(QStringLiteral("p.tdl")), {}, sites);
    m_window = &m_h->start(project);
    QCOMPARE(m_window->selection().sites().count(), sites.size());
    m_tester = std::make_unique<SiteTester>(
        m_window->database(), m_browsers.factory(), m_window->selection().sites());
}

// Browsers not yet deleted: each QPointer turns null on deletion, so finished or cancelled
// browsers drop out.
QList<FakeBrowser *> TestSiteTester::liveBrowsers() const
{
    QList<FakeBrowser *> live;
    for (const QPointer<FakeBrowser> &b : m_browsers.created) {
        if (b)
            live << b.data();
    }
    return live;
}

int TestSiteTester::alive() const
{
    return int(liveBrowsers().size());
}

namespace {

// A finished load with the given HTTP status; 400 or above is an HttpError, so 403 fails while 200
// loads.
LoadOutcome answer(int status)
{
    LoadOutcome outcome;
    outcome.kind = status >= 400 ? LoadOutcome::Kind::HttpError : LoadOutcome::Kind::Loaded;
    outcome.httpStatus = status;
    return outcome;
}

} // namespace

void TestSiteTester::eachSiteAnswersOrIsNamed_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<QStringList>("fieldsOnForm"); // a fresh site's form page, as read
    QTest::addColumn<int>("status"); // of the search's answer
    QTest::addColumn<QString>("problem"); // empty: the site passes

    // The csrf parameter in this URL is the field that a fresh site refreshes from its form page.
    const QString web = QStringLiteral("http://a.test/find?q=[ZPQ-SEARCH-TERM]&csrf=old");
    QTest::newRow("200 passes") << web << false << QStringList() << 200 << QString();
    QTest::newRow("403 fails") << web << false << QStringList() << 403 << QStringLiteral("HTTP 403");
    QTest::newRow("not a web address")
        << QStringLiteral("ftp://a.test/find?q=[ZPQ-SEARCH-TERM]") << false << QStringList() << 200
        << QStringLiteral("not sent: not a web address");
    QTest::newRow("fresh form still has its fields")
        << web << true << QStringList { QStringLiteral("csrf"), QStringLiteral("other") } << 200 << QString();
    QTest::newRow("fresh form lost its field")
        << web << true << QStringList { QStringLiteral("other") } << 200
        << QStringLiteral("the form page no longer has the field csrf");
}

// Starts the tester on one site and answers its browser. A fresh site first loads its form page,
// whose fields are read into the search. Every site then gets a search answer with the row's
// status, unless a problem has already ended the run.
void TestSiteTester::eachSiteAnswersOrIsNamed()
{
    QFETCH(QString, url);
    QFETCH(bool, fresh);
    QFETCH(QStringList, fieldsOnForm);
    QFETCH(int, status);
    QFETCH(QString, problem);

    open({ { QStringLiteral("Site A"), 1, url } });
    if (fresh) {
        SiteRecipe extras;
        extras.formPage = QStringLiteral("http://a.test/form");
        extras.formLocator = QStringLiteral("{\"id\":\"search\"}");
        extras.volatileFields = QStringList { QStringLiteral("csrf") };
        extras.way = SiteRecipe::Way::Fresh;
        SiteExtras(m_window->database()).write(1, extras);
    }
    QSignalSpy finished(m_tester.get(), &SiteTester::finished);
    m_tester->start();
    // latest() gives no browser when none was created; then only the finished signal is awaited.
    if (FakeBrowser *b = m_browsers.latest()) {
        QCOMPARE(b->navigations.size(), 1);
        if (fresh) {
            QCOMPARE(b->navigations.first().address, QStringLiteral("http://a.test/form"));
            for (const QString &name : fieldsOnForm)
                b->formFields.insert(name, QStringLiteral("v-") + name);
            b->finishLoad(QUrl(QStringLiteral("http://a.test/form")), QStringLiteral("Form"));
            // A missing field ends the run on the form page; otherwise the search follows as a
            // second navigation.
            if (!problem.isEmpty()) {
                QVERIFY(finished.wait(5000));
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(b->navigations.size(), 2, 5000);
                QVERIFY(b->navigations.at(1).address.contains(QStringLiteral("v-csrf")));
            }
        } else {
            // Filled with what was typed while learning: the placeholder's own text.
            QVERIFY(b->navigations.first().address.contains(QStringLiteral("ZPQ-SEARCH-TERM")));
        }
        // The search is answered only if the run has not already finished.
        if (finished.isEmpty())
            b->finishLoad(
                QUrl(QStringLiteral("http://a.test/find")), QStringLiteral("Results"), answer(status));
    }
    if (finished.isEmpty())
        QVERIFY(finished.wait(5000));
    QCOMPARE(finished.size(), 1);
    // finished carries a single argument, the list of problems.
    const auto problems = finished.first().first().value<Problems>();
    if (problem.isEmpty()) {
        QVERIFY(problems.isEmpty());
    } else {
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.first().siteName, QStringLiteral("Site A"));
        QCOMPARE(problems.first().reason, problem);
    }
    // Done sites keep no browser.
    QTRY_COMPARE(alive(), 0);
    QVERIFY(!m_tester->isRunning());
}

void TestSiteTester::typingSitesAndLearntTitles_data()
{
    QTest::addColumn<bool>("typing");
    QTest::addColumn<QString>("typingAnswer"); // typeIntoPage's failure; empty for success
    QTest::addColumn<QString>("title"); // of the page the search ends on
    QTest::addColumn<QString>("problem");

    QTest::newRow("typed, and the page learnt") << true << QString() << "Results" << QString();
    QTest::newRow("the typing field is gone") << true << QStringLiteral("the search field is gone")
                                              << "Results" << QStringLiteral("the search field is gone");
    QTest::newRow("a request that now gives another page")
        << false << QString() << "Please sign in"
        << QStringLiteral(
               "the result differs from the one learnt: the page is \u201cPlease sign in\u201d, not "
               "\u201cResults\u201d");
}

// With the typing way, the browser first loads the recorded page and types the term into it;
// without it, the stored request is sent. Either way, a result page whose title differs from the
// learnt Results is reported.
void TestSiteTester::typingSitesAndLearntTitles()
{
    QFETCH(bool, typing);
    QFETCH(QString, typingAnswer);
    QFETCH(QString, title);
    QFETCH(QString, problem);
    open({ { QStringLiteral("Site A"), 1, QStringLiteral("http://a.test/find?q=[ZPQ-SEARCH-TERM]") } });
    SiteRecipe extras;
    extras.resultTitle = QStringLiteral("Results");
    extras.typing = TypingRecord::fromJson(
        QStringLiteral("{\"page\":\"http://a.test/app\",\"fields\":[{\"value\":\"[ZPQ-SEARCH-TERM]\"}],"
                       "\"submit\":{\"how\":\"click\",\"locator\":{\"id\":\"go\"}}}"));
    if (typing)
        extras.way = SiteRecipe::Way::Typing;
    SiteExtras(m_window->database()).write(1, extras);
    QSignalSpy finished(m_tester.get(), &SiteTester::finished);
    m_tester->start();
    FakeBrowser *b = m_browsers.latest();
    QVERIFY(b);
    QCOMPARE(b->navigations.size(), 1);
    if (typing) {
        QCOMPARE(b->navigations.first().address, QStringLiteral("http://a.test/app"));
        // Set before the page finishes, so the typing call answers with this failure.
        b->typingAnswer = typingAnswer;
        b->finishLoad(QUrl(QStringLiteral("http://a.test/app")), QStringLiteral("App"));
        QTRY_COMPARE(b->typings.size(), 1);
        QCOMPARE(b->typings.first().values, QStringList { QStringLiteral("ZPQ-SEARCH-TERM") });
    }
    // After a failed typing no search page is loaded; the run ends on the failure.
    if (typingAnswer.isEmpty())
        b->finishLoad(QUrl(QStringLiteral("http://a.test/find")), title, answer(200));
    QTRY_COMPARE(finished.size(), 1);
    const auto problems = finished.first().first().value<Problems>();
    QCOMPARE(problems.isEmpty() ? QString() : problems.first().reason, problem);
}

// With the token stored, the store's p&w is sent percent-encoded as p%26w where the token stood.
void TestSiteTester::logsInBeforeItsSearch_data()
{
    QTest::addColumn<QString>("loginBody"); // as stored
    QTest::addColumn<bool>("inStore"); // the secret store holds the site's password
    QTest::addColumn<int>("loginStatus");
    QTest::addColumn<QByteArray>("sent"); // the login's body as sent; empty: no login
    QTest::addColumn<QString>("problem");
    const QString token = QStringLiteral("user=me&pass=%5BZPQ-PASSWORD%5D");
    QTest::newRow("logged in, then searched")
        << "user=me&pass=pw" << false << 200 << QByteArray("user=me&pass=pw") << QString();
    QTest::newRow("the login fails: no search")
        << "user=me&pass=pw" << false << 500 << QByteArray("user=me&pass=pw")
        << QStringLiteral("login: HTTP 500");
    QTest::newRow("the password from the secret store")
        << token << true << 200 << QByteArray("user=me&pass=p%26w") << QString();
    QTest::newRow("the password not in the store: searched without the login, and named")
        << token << false << 200 << QByteArray()
        << QStringLiteral("login: the password is not in this computer's secret store");
}

// A login, when sent, goes first in the same browser. A failing login stops the run before any
// search. A password missing from the store skips the login, but the site is still searched and
// the problem is named.
void TestSiteTester::logsInBeforeItsSearch()
{
    QFETCH(QString, loginBody);
    QFETCH(bool, inStore);
    QFETCH(int, loginStatus);
    QFETCH(QByteArray, sent);
    QFETCH(QString, problem);
    open({ { QStringLiteral("Members"), 1, QStringLiteral("http://m.test/find?q=[ZPQ-SEARCH-TERM]") } });
    m_window->database().execute(
        QStringLiteral("UPDATE sites SET login_site_url = ?1, login_site_post = ?2 WHERE ID = 1"),
        { QStringLiteral("http://m.test/login"), loginBody });
    // The site's secret key is key-1; the fake store holds a value for it only when inStore is
    // set.
    SiteExtras(m_window->database()).writeLoginSecret(1, QStringLiteral("key-1"));
    FakeSecretStore store;
    if (inStore)
        store.secrets.insert(QStringLiteral("key-1"), QStringLiteral("p&w"));
    m_tester->setSecrets(&store);
    m_window->selection().showFilteredRecords();
    QSignalSpy finished(m_tester.get(), &SiteTester::finished);
    m_tester->start();
    QTRY_VERIFY(m_browsers.latest() && !m_browsers.latest()->navigations.isEmpty());
    FakeBrowser *b = m_browsers.latest();
    QCOMPARE(b->navigations.size(), 1);
    if (!sent.isEmpty()) {
        QCOMPARE(b->navigations.first().address, QStringLiteral("http://m.test/login"));
        QCOMPARE(b->navigations.first().body, sent);
        b->finishLoad(
            QUrl(QStringLiteral("http://m.test/welcome")), QStringLiteral("Welcome"), answer(loginStatus));
    }
    if (loginStatus == 200) {
        // The search goes out from the same browser, so the login's cookies go with it.
        QCOMPARE(b->navigations.size(), sent.isEmpty() ? 1 : 2);
        QCOMPARE(b->navigations.last().address, QStringLiteral("http://m.test/find?q=ZPQ-SEARCH-TERM"));
        b->finishLoad(QUrl(QStringLiteral("http://m.test/find")), QStringLiteral("Results"), answer(200));
    }
    QTRY_COMPARE(finished.size(), 1);
    const auto problems = finished.first().first().value<Problems>();
    QCOMPARE(problems.isEmpty() ? QString() : problems.first().reason, problem);
    // Two navigations only after a successful login; one when the login failed or was skipped.
    QCOMPARE(b->navigations.size(), loginStatus == 200 && !sent.isEmpty() ? 2 : 1);
}

// Ten sites with at most kMaxBrowsers browsers alive at once: each answered browser must go before
// the next one starts. Answers 0, 3, 6 and 9 are 500s.
void TestSiteTester::neverMoreThanFourBrowsers()
{
    QList<ProjectFixture::Site> sites;
    for (int i = 0; i < 10; ++i)
        sites.append({ QStringLiteral("S%1").arg(i), 1,
            QStringLiteral("http://s%1.test/find?q=[ZPQ-SEARCH-TERM]").arg(i) });
    open(sites);
    QSignalSpy finished(m_tester.get(), &SiteTester::finished);
    QSignalSpy progress(m_tester.get(), &SiteTester::progress);
    m_tester->start();
    int answered = 0;
    int most = 0;
    while (answered < 10) {
        // A live browser still waiting for its load to finish.
        const auto waiting = [this]() -> FakeBrowser * {
            for (FakeBrowser *live : liveBrowsers()) {
                if (live->busy)
                    return live;
            }
            return nullptr;
        };
        // The next one starts once an answered one has gone.
        QTRY_VERIFY(waiting());
        // most records the peak, which must reach the limit and not merely stay under it.
        most = qMax(most, alive());
        QVERIFY2(alive() <= SiteTester::kMaxBrowsers, qPrintable(QString::number(alive())));
        FakeBrowser *b = waiting();
        QVERIFY(b);
        b->finishLoad(
            QUrl(QStringLiteral("http://x.test/")), QString(), answer(answered % 3 == 0 ? 500 : 200));
        ++answered;
        QVERIFY(alive() <= SiteTester::kMaxBrowsers);
    }
    // finished may already have fired during the last answer; wait then times out, but the spy
    // still holds the signal.
    QVERIFY(finished.wait(5000) || finished.size() == 1);
    QCOMPARE(most, SiteTester::kMaxBrowsers);
    // One browser per site, none reused.
    QCOMPARE(m_browsers.created.size(), 10);
    QCOMPARE(progress.last(), QVariantList({ 10, 10 }));
    const auto problems = finished.first().first().value<Problems>();
    QCOMPARE(problems.size(), 4); // the 1st, 4th, 7th and 10th answers
    QTRY_COMPARE(alive(), 0);
}

// Six sites fill the limit at once. cancel deletes those browsers straight away, and nothing
// queued starts more browsers or reports.
void TestSiteTester::cancelDeletesTheBrowsers()
{
    QList<ProjectFixture::Site> sites;
    for (int i = 0; i < 6; ++i)
        sites.append({ QStringLiteral("S%1").arg(i), 1,
            QStringLiteral("http://s%1.test/find?q=[ZPQ-SEARCH-TERM]").arg(i) });
    open(sites);
    QSignalSpy finished(m_tester.get(), &SiteTester::finished);
    m_tester->start();
    // start creates the first kMaxBrowsers browsers without waiting for the event loop.
    QCOMPARE(alive(), SiteTester::kMaxBrowsers);
    m_tester->cancel();
    QCOMPARE(alive(), 0);
    QVERIFY(!m_tester->isRunning());
    // Nothing starts or reports afterwards.
    QCoreApplication::processEvents();
    // Still only the first four browsers were ever created.
    QCOMPARE(m_browsers.created.size(), SiteTester::kMaxBrowsers);
    QVERIFY(finished.isEmpty());
}

// With a 1000 ms timeout and no load ever finishing, the site is reported as giving no answer in 1
// s.
void TestSiteTester::silentSiteTimesOut()
{
    open({ { QStringLiteral("Slow"), 1, QStringLiteral("http://slow.test/?q=[ZPQ-SEARCH-TERM]") } });
    m_tester->setTimeoutMs(1000);
    QSignalSpy finished(m_tester.get(), &SiteTester::finished);
    m_tester->start();
    QCOMPARE(alive(), 1);
    // The 10 s wait leaves ample room for the 1 s timeout.
    QVERIFY(finished.wait(10000));
    const auto problems = finished.first().first().value<Problems>();
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().reason, QStringLiteral("no answer in 1 s"));
    QTRY_COMPARE(alive(), 0);
}

// Site A always answers 200; the second site's status decides between an information report and a
// warning that names Site B.
void TestSiteTester::ribbonCommandReports_data()
{
    QTest::addColumn<int>("secondStatus");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("all answer") << 200 << QStringLiteral("information")
                                << QStringLiteral("All 2 ticked sites answered as when they were learnt.");
    QTest::newRow("one fails") << 404 << QStringLiteral("warning")
                               << QStringLiteral("1 of 2 sites need attention:\nSite B \u2014 HTTP 404");
}

// The dxTestSites action runs a test whose browsers come from the harness's own factory, not from
// m_browsers. While the test runs, the action is disabled and its text counts the answers.
void TestSiteTester::ribbonCommandReports()
{
    QFETCH(int, secondStatus);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    open({ { QStringLiteral("Site A"), 1, QStringLiteral("http://a.test/?q=[ZPQ-SEARCH-TERM]") },
        { QStringLiteral("Site B"), 1, QStringLiteral("http://b.test/?q=[ZPQ-SEARCH-TERM]") } });
    auto *action = m_window->findChild<QAction *>(QStringLiteral("dxTestSites"));
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    // Counting from here skips any browsers the harness made earlier.
    const int before = int(m_h->fakeBrowsers.created.size());
    action->trigger();
    QVERIFY(!action->isEnabled());
    QCOMPARE(action->text(), QStringLiteral("Testing sites: 0 of 2"));
    QCOMPARE(m_h->fakeBrowsers.created.size(), before + 2);
    FakeBrowser *a = m_h->fakeBrowsers.created.at(before);
    FakeBrowser *b = m_h->fakeBrowsers.created.at(before + 1);
    // The browsers are kept hidden from the user.
    QVERIFY(a && b && !a->isVisible());
    a->finishLoad(QUrl(QStringLiteral("http://a.test/")), QString(), answer(200));
    QCOMPARE(action->text(), QStringLiteral("Testing sites: 1 of 2"));
    b->finishLoad(QUrl(QStringLiteral("http://b.test/")), QString(), answer(secondStatus));
    QTRY_COMPARE(m_h->prompter.shown.size(), 1);
    QCOMPARE(m_h->prompter.kinds, QStringList { kind });
    QCOMPARE(m_h->prompter.shown.first(), text);
    QVERIFY(action->isEnabled());
    // Once the report is shown, the action is enabled again with its usual text.
    QCOMPARE(action->text(), QStringLiteral("&Test Sites"));
}

QTEST_MAIN(TestSiteTester)
#include "tst_sitetester.moc"
