/*
 * Runs searches across the sites of a project with fake browsers in place of a browser engine, and
 * checks which sites are searched, how each site's request is built (GET, POST, a term in the
 * path, form charsets and multipart bodies, logins with stored secrets, fresh form values, typing
 * into a page), how the toolbar and buttons follow the page on show, what each entry and the
 * summary say, retries, and the fallback ways tried when a learnt request fails. Each test calls
 * start to build a project and open the window with the load limits raised, then type and search,
 * which clicks Go and waits until no site is left waiting for a turn. The fake browsers record
 * every navigation and are moved along with finishLoad, commitLoad, endLoad and their signals.
 * liveBrowsers lists those still alive, in creation order. answer scripts how one way fares in the
 * fallback tests.
 */
#include "core/store/cataloguestore.h"
#include "core/store/siteextras.h"
#include "fakebrowser.h"
#include "fakesecretstore.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/project/projectlifecycle.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/selection/siteselection.h"
#include "mainwindowharness.h"
#include "projectfixture.h"
#include "scriptedprompter.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// Turns an HTTP status into a load outcome: 400 or higher is an HTTP error, anything below is a
// load. For example, 403 gives HttpError with status 403, and 200 gives Loaded with status 200.
LoadOutcome outcome(int status)
{
    LoadOutcome o;
    o.kind = status >= 400 ? LoadOutcome::Kind::HttpError : LoadOutcome::Kind::Loaded;
    o.httpStatus = status;
    return o;
}

} // namespace

class TestSearchRun : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets its own harness, and the prompter and browser pointers are set to point into
    // it.
    void init();
    void cleanup();
    void threeOfFiveTickedSitesAreSearched();
    void refusals_data();
    void refusals();
    void enterInAFieldStartsTheSearch();
    void toolbarFollowsTheSiteOnShow();
    void stopFollowsThePageOnShow();
    void newSearchThenSecondSearchDestroysOldPages();
    void badFlagsAndSchemesDoNotStopTheRun();
    void loginGoesFirstThenTheSearch();
    void everyRunLogsInBeforeItsSearch();
    void loginPasswordComesFromTheSecretStore();
    void toolbarFollowsTheCommitWithTheAddressAsSent();
    void launchPostsThePostOnShowAgain();
    void eachSiteIsSentInItsFormsCharsetAndEnctype();
    void freshSiteLoadsItsFormPageFirst_data();
    void freshSiteLoadsItsFormPageFirst();
    void freshSiteStoppedOnItsFormPageSendsNothing();
    void typingSiteTypesIntoItsPage_data();
    void typingSiteTypesIntoItsPage();
    void pageStatesAreShownBesideTheNames();
    void aFailedSiteCanBeRetried();
    void entriesAndSummaryTellEachOutcome();
    void aParsedPageCountsAsLoaded_data();
    void aParsedPageCountsAsLoaded();
    void aWayRefusedGivesWayToTheNext_data();
    void aWayRefusedGivesWayToTheNext();
    void newProjectWhileSearchIsOnShow();

private:
    void start(const QList<ProjectFixture::Site> &sites);
    void type(const QString &text, const QString &field = QStringLiteral("1"));
    // Search, and wait until every site of the run has had its turn.
    void search();
    QStringList searchedNames() const;
    QString browseStates() const;
    // A missing child stops the test run with the name it looked for, so callers can use the
    // result without a null check.
    template <typename T> T *child(const char *name) const
    {
        T *w = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no child %s", name);
        return w;
    }
    QList<FakeBrowser *> liveBrowsers() const;
    // Answers the search of the way whose page b loads: "ok" the learnt result page, "403" refused,
    // "login" a sign-in page at another place, "gone" the search field is gone (typing), "down" no
    // answer.
    void answer(FakeBrowser *b, const QString &how);

    // m_prompter, m_browsers and m_window all point into m_h; cleanup clears them before it resets
    // the harness.
    std::unique_ptr<MainWindowHarness> m_h;
    ScriptedPrompter *m_prompter = nullptr;
    FakeBrowserFactory *m_browsers = nullptr;
    TfrmMain *m_window = nullptr;
};

void TestSearchRun::init()
{
    m_h = std::make_unique<MainWindowHarness>();
    m_prompter = &m_h->prompter;
    m_browsers = &m_h->fakeBrowsers;
}

void TestSearchRun::cleanup()
{
    m_window = nullptr;
    m_browsers = nullptr;
    m_prompter = nullptr;
    m_h.reset();
}

void TestSearchRun::start(const QList<ProjectFixture::Site> &sites)
{
    const QString project = ProjectFixture::create(m_h->filePath(QStringLiteral("p.tdl")), {}, sites);
    m_window = &m_h->start(project, QSize(1400, 900));
    QVERIFY(m_prompter->shown.isEmpty());
    // These cases are about the pages, not about pacing them: every site gets its turn at once.
    m_window->searchRun().setLoadLimits(100, 100);
}

void TestSearchRun::search()
{
    m_window->resultsPane().bGoClick();
    // Sites may still be loading; this only waits until each has its browser or has been refused.
    QTRY_COMPARE(m_window->searchRun().waitingCount(), 0);
}

void TestSearchRun::type(const QString &text, const QString &field)
{
    // field names the search field; "1" is the first one.
    QLineEdit *box = m_window->searchFields().box(field);
    QVERIFY(box);
    box->setText(text);
}

QStringList TestSearchRun::searchedNames() const
{
    QStringList names;
    auto *list = child<QListWidget>("lstSelectSite");
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

QString TestSearchRun::browseStates() const
{
    QString s;
    // One character each for First, Prev, Next and Last, '1' when enabled. On the first of three
    // sites this reads "0011".
    for (const char *name : { "dxFirst", "dxPrev", "dxNext", "dxLast" })
        s += child<QAction>(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

QList<FakeBrowser *> TestSearchRun::liveBrowsers() const
{
    QList<FakeBrowser *> live;
    // Only browsers not yet destroyed, in the order they were made, so later browsers for logins,
    // retries and other ways come after the first ones.
    for (const auto &b : m_browsers->created) {
        if (b)
            live << b.data();
    }
    return live;
}

void TestSearchRun::threeOfFiveTickedSitesAreSearched()
{
    // A sends the term in its query, C posts it in a body, E puts it in the path; B and D are
    // unticked below.
    start({ { QStringLiteral("A get"), 1, QStringLiteral("http://a.test/s?q=[ZPQ-SEARCH-TERM]&n=1") },
        { QStringLiteral("B unticked"), 1 },
        { QStringLiteral("C post"), 1, QStringLiteral("http://c.test/find"),
            QStringLiteral("q=[ZPQ-SEARCH-TERM]&go=Go") },
        { QStringLiteral("D unticked"), 1 },
        { QStringLiteral("E path"), 1, QStringLiteral("http://e.test/search/[ZPQ-SEARCH-TERM]") } });
    auto *view = child<QListView>("lstSites");
    // Unticking rows 1 and 3 leaves A, C and E to search.
    for (int row : { 1, 3 })
        view->model()->setData(view->model()->index(row, 0), Qt::Unchecked, Qt::CheckStateRole);
    // An ampersand, a percent sign, spaces and Cyrillic, to check how each place in the request
    // escapes them.
    type(QStringLiteral("AT&T 50% книга"));
    search();

    QVERIFY(m_prompter->shown.isEmpty());
    QCOMPARE(searchedNames(), (QStringList { "A get", "C post", "E path" }));
    // Searched sites are named by their positions in the project's list: 0, 2 and 4.
    QCOMPARE(m_window->resultsPane().searchedSiteIndices(), (QVector<int> { 0, 2, 4 }));
    QCOMPARE(m_window->resultsPane().pageCount(), 3);
    const QList<FakeBrowser *> browsers = liveBrowsers();
    QCOMPARE(browsers.size(), 3);
    QCOMPARE(browsers.at(0)->navigations.size(), 1);
    // In the query, & becomes %26, % becomes %25, a space becomes +, and the Cyrillic letters are
    // sent as percent-escaped UTF-8.
    QCOMPARE(browsers.at(0)->navigations.first().address,
        QStringLiteral("http://a.test/s?q=AT%26T+50%25+%D0%BA%D0%BD%D0%B8%D0%B3%D0%B0&n=1"));
    QVERIFY(browsers.at(0)->navigations.first().body.isEmpty());
    QVERIFY(browsers.at(0)->navigations.first().headers.isEmpty());
    QCOMPARE(browsers.at(1)->navigations.first().address, QStringLiteral("http://c.test/find"));
    QCOMPARE(browsers.at(1)->navigations.first().body,
        QByteArray("q=AT%26T+50%25+%D0%BA%D0%BD%D0%B8%D0%B3%D0%B0&go=Go")); // exactly, no trailing zero
    QCOMPARE(browsers.at(1)->navigations.first().headers,
        QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n"));
    // In a path, a space becomes %20 instead of +, and & stays as it is.
    QCOMPARE(browsers.at(2)->navigations.first().address,
        QStringLiteral("http://e.test/search/AT&T%2050%25%20%D0%BA%D0%BD%D0%B8%D0%B3%D0%B0"));
    for (FakeBrowser *b : browsers) {
        // Every search browser is silent and allows popups.
        QVERIFY(b->isSilent());
        QVERIFY(b->popupsAllowed());
    }

    // Search mode, the first searched site on show.
    QVERIFY(m_window->resultsPane().inSearchMode());
    QVERIFY(child<QListWidget>("lstSelectSite")->isVisibleTo(m_window));
    QVERIFY(!child<QListView>("lstSites")->isVisibleTo(m_window));
    QVERIFY(!child<QListWidget>("chkCategories")->isEnabled());
    QVERIFY(child<QPushButton>("cxSearchAgain")->isVisibleTo(m_window));
    QVERIFY(!child<QPushButton>("bGo")->isVisibleTo(m_window));
    QVERIFY(!child<QAction>("dxImportBacklinks")->isEnabled());
    QVERIFY(!child<QCheckBox>("chkDisablePopups")->isEnabled());
    QCOMPARE(child<QWidget>("panTopSearch")->height(), 96);
    QCOMPARE(m_window->resultsPane().currentSiteIndex(), 0);
    QCOMPARE(m_window->resultsPane().currentBrowser(), browsers.at(0));
    QCOMPARE(child<QStackedWidget>("pcBrowsers")->currentWidget(), browsers.at(0)->parentWidget());
    // A default history state: no back or forward known yet.
    QCOMPARE(m_window->resultsPane().historyState(browsers.at(0)), ResultsPane::HistoryState {});
    QVERIFY(!child<QToolButton>("bBack1")->isEnabled());
    QVERIFY(!child<QToolButton>("bNext1")->isEnabled());
    QVERIFY(child<QToolButton>("bStop1")->isEnabled());
    QCOMPARE(browseStates(), QStringLiteral("0011"));

    // Site-browse commands walk the searched sites.
    auto *pages = child<QStackedWidget>("pcBrowsers");
    child<QAction>("dxNext")->trigger();
    // Next goes from site 0 to site 2, the second searched site, shown in the second browser.
    QCOMPARE(m_window->resultsPane().currentSiteIndex(), 2);
    QCOMPARE(pages->currentWidget(), browsers.at(1)->parentWidget());
    QCOMPARE(browseStates(), QStringLiteral("1111"));
    child<QAction>("dxLast")->trigger();
    QCOMPARE(m_window->resultsPane().currentSiteIndex(), 4);
    QCOMPARE(pages->currentWidget(), browsers.at(2)->parentWidget());
    QCOMPARE(browseStates(), QStringLiteral("1100"));
    // A step before the first (the command is disabled there, the handler is not) leaves no
    // searched site selected: the categories may change again.
    child<QAction>("dxFirst")->trigger();
    QCOMPARE(pages->currentWidget(), browsers.at(0)->parentWidget());
    // Called straight on the handler, because the command itself is disabled on the first site.
    m_window->selection().dxPrevClick();
    QCOMPARE(child<QListWidget>("lstSelectSite")->currentRow(), -1);
    QVERIFY(child<QListWidget>("chkCategories")->isEnabled());
    QVERIFY(m_window->resultsPane().inSearchMode());
    QCOMPARE(browseStates(), QStringLiteral("1111"));
}

void TestSearchRun::refusals_data()
{
    QTest::addColumn<bool>("withSite");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // A project with no sites is refused before anything is typed.
    QTest::newRow("no site in the project") << false << "x"
                                            << "No Sites Selected - Please Select one or more";
    QTest::newRow("nothing typed") << true << ""
                                   << "Please enter something to search for";
    // A lone space is a search term: no message, and the space is sent as "+".
    QTest::newRow("a single space counts") << true << " "
                                           << "";
}

void TestSearchRun::refusals()
{
    QFETCH(bool, withSite);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    start(withSite ? QList<ProjectFixture::Site> { { QStringLiteral("A"), 1 } }
                   : QList<ProjectFixture::Site> {});
    m_window->searchFields().cxButton1Click(m_window->database());
    type(typed);
    search();
    if (message.isEmpty()) {
        // An empty message means the search went ahead: one browser, sent to the default site
        // address.
        QVERIFY(m_prompter->shown.isEmpty());
        QCOMPARE(liveBrowsers().size(), 1);
        QCOMPARE(liveBrowsers().first()->navigations.first().address,
            QStringLiteral("http://127.0.0.1/search?q=+"));
    } else {
        QCOMPARE(m_prompter->shown, QStringList { message });
        QCOMPARE(m_prompter->kinds, QStringList { QStringLiteral("error") });
        QVERIFY(liveBrowsers().isEmpty());
        QVERIFY(!m_window->resultsPane().inSearchMode());
        // With a site in the project, the refusal gives focus back to the first search field.
        if (withSite)
            QCOMPARE(m_window->focusWidget(), m_window->searchFields().box(QStringLiteral("1")));
    }
}

void TestSearchRun::enterInAFieldStartsTheSearch()
{
    start({ { QStringLiteral("A"), 1 } });
    type(QStringLiteral("term"));
    QLineEdit *box = m_window->searchFields().box(QStringLiteral("1"));
    // Return in a field starts the search as Go does, and leaves the typed text in place.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->text(), QStringLiteral("term"));
    QCOMPARE(liveBrowsers().size(), 1);
    QVERIFY(m_window->resultsPane().inSearchMode());
}

void TestSearchRun::toolbarFollowsTheSiteOnShow()
{
    start({ { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 } });
    type(QStringLiteral("x"));
    search();
    const QList<FakeBrowser *> b = liveBrowsers();
    auto *pb = child<QProgressBar>("pb");
    auto *back = child<QToolButton>("bBack1");
    auto *forward = child<QToolButton>("bNext1");
    auto *link = child<QLineEdit>("edLink2");

    // Progress from a page not on show does not reach the progress bar.
    emit b.at(1)->progressChange(40, 100); // not on show
    QCOMPARE(pb->value(), 0);
    emit b.at(0)->progressChange(30, 100);
    QCOMPARE(pb->value(), 30);
    emit b.at(0)->canGoBackChanged(true);
    QVERIFY(back->isEnabled());
    QVERIFY(!forward->isEnabled());
    // B's forward state is stored for later while A is on show: back unknown, forward true.
    emit b.at(1)->canGoForwardChanged(true);
    QVERIFY(!forward->isEnabled());
    QCOMPARE(
        m_window->resultsPane().historyState(b.at(1)), (ResultsPane::HistoryState { std::nullopt, true }));
    b.at(0)->finishLoad(QUrl(QStringLiteral("http://a.test/result")), QStringLiteral("A results"));
    QCOMPARE(link->text(), QStringLiteral("http://a.test/result"));

    // Switching to B brings its stored state back: forward enabled, back not, progress reset, and
    // no address until B has one.
    child<QAction>("dxNext")->trigger();
    QCOMPARE(pb->value(), 0);
    QVERIFY(!back->isEnabled());
    QVERIFY(forward->isEnabled());
    QCOMPARE(link->text(), QString());
    // Refresh and Stop act on the browser on show (B), whatever the other buttons show.
    back->setEnabled(true);
    child<QToolButton>("bRefresh1")->click();
    child<QToolButton>("bStop1")->click();
    QCOMPARE(b.at(1)->refreshCalls, 1);
    QCOMPARE(b.at(1)->stopCalls, 1);
    QCOMPARE(b.at(0)->refreshCalls, 0);

    // The arrow keys move the selection like a click does.
    auto *searched = child<QListWidget>("lstSelectSite");
    searched->setFocus();
    // Up from B selects A, and A's address and browse states come back with it.
    QTest::keyClick(searched, Qt::Key_Up);
    QCOMPARE(m_window->resultsPane().currentSiteIndex(), 0);
    QCOMPARE(link->text(), QStringLiteral("http://a.test/result"));
    QCOMPARE(browseStates(), QStringLiteral("0011"));
}

void TestSearchRun::stopFollowsThePageOnShow()
{
    start({ { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 } });
    // Back, Forward and Stop as 1 (enabled) or 0.
    const auto buttons = [this] {
        QString s;
        for (const char *name : { "bBack1", "bNext1", "bStop1" })
            s += child<QToolButton>(name)->isEnabled() ? u'1' : u'0';
        return s;
    };
    type(QStringLiteral("x"));
    search();
    QList<FakeBrowser *> b = liveBrowsers();
    QCOMPARE(b.size(), 2);

    // A is on show, loading; B loads behind it, and can go back.
    QCOMPARE(buttons(), QStringLiteral("001"));
    emit b.at(1)->canGoBackChanged(true);
    b.at(1)->finishLoad(QUrl(QStringLiteral("http://b.test/r")), QStringLiteral("B"));
    QCOMPARE(buttons(), QStringLiteral("001"));

    // B on show, loaded: its state at once.
    child<QAction>("dxNext")->trigger();
    // B has finished and was told earlier it can go back, so it shows "100".
    QCOMPARE(buttons(), QStringLiteral("100"));
    // A, hidden now, goes on: none of its signals reaches B's buttons.
    emit b.at(0)->busyChanged(true);
    emit b.at(0)->canGoForwardChanged(true);
    QCOMPARE(buttons(), QStringLiteral("100"));
    b.at(0)->finishLoad(QUrl(QStringLiteral("http://a.test/r")), QStringLiteral("A"));
    b.at(0)->commitLoad(QUrl(QStringLiteral("http://a.test/again")));
    QCOMPARE(buttons(), QStringLiteral("100"));
    // B itself loads again (a link): Stop while it does.
    b.at(1)->commitLoad(QUrl(QStringLiteral("http://b.test/next")));
    // A commit makes B busy, so Stop is enabled until endLoad.
    QCOMPARE(buttons(), QStringLiteral("101"));
    b.at(1)->endLoad(QStringLiteral("B next"));
    QCOMPARE(buttons(), QStringLiteral("100"));

    // A again, while B loads behind it: what A told while hidden, busy as it is.
    b.at(1)->commitLoad(QUrl(QStringLiteral("http://b.test/third")));
    child<QAction>("dxFirst")->trigger();
    // A was told it can go forward, and its second commit left it busy, so it shows "011" even
    // though those signals came while it was hidden.
    QCOMPARE(buttons(), QStringLiteral("011"));
    b.at(0)->endLoad(QStringLiteral("A again"));
    QCOMPARE(buttons(), QStringLiteral("010"));
    b.at(1)->endLoad(QStringLiteral("B third"));
    QCOMPARE(buttons(), QStringLiteral("010"));

    // The first page of the next search, loaded before anything else happens: no Stop.
    child<QPushButton>("cxSearchAgain")->click();
    type(QStringLiteral("y"));
    search();
    b = liveBrowsers();
    QCOMPARE(b.size(), 2);
    // A new search starts with its first page loading, so Stop is enabled.
    QCOMPARE(buttons(), QStringLiteral("001"));
    b.at(0)->finishLoad(QUrl(QStringLiteral("http://a.test/y")), QStringLiteral("A"));
    QCOMPARE(buttons(), QStringLiteral("000"));
    emit b.at(1)->busyChanged(true);
    // Busy signals from a page not on show do not bring Stop back.
    QCOMPARE(buttons(), QStringLiteral("000"));
}

void TestSearchRun::newSearchThenSecondSearchDestroysOldPages()
{
    start({ { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 } });
    type(QStringLiteral("one"));
    search();
    // Guarded pointers, so the check after the second search can see that the old browsers were
    // destroyed.
    QList<QPointer<FakeBrowser>> first;
    for (FakeBrowser *b : liveBrowsers())
        first << b;
    QCOMPARE(first.size(), 2);

    child<QPushButton>("cxSearchAgain")->click();
    QVERIFY(!m_window->resultsPane().inSearchMode());
    QVERIFY(!child<QWidget>("panBrowsers")->isVisibleTo(m_window));
    QCOMPARE(browseStates(), QStringLiteral("0000"));
    // Leaving search mode hides the pages, disables the browse commands and puts the cursor in the
    // first field.
    QCOMPARE(m_window->focusWidget(), m_window->searchFields().box(QStringLiteral("1")));

    type(QStringLiteral("two"));
    search();
    for (const QPointer<FakeBrowser> &b : first)
        QVERIFY(b.isNull()); // gone with their pages at once
    QCOMPARE(liveBrowsers().size(), 2);
    QCOMPARE(m_window->resultsPane().pageCount(), 2);
    QCOMPARE(
        liveBrowsers().first()->navigations.first().address, QStringLiteral("http://127.0.0.1/search?q=two"));
}

void TestSearchRun::badFlagsAndSchemesDoNotStopTheRun()
{
    // A and C have schemes that are not web addresses; B's body makes it a posting site only if
    // its flag is an integer.
    start({ { QStringLiteral("A file"), 1, QStringLiteral("file:///etc/passwd?[ZPQ-SEARCH-TERM]") },
        { QStringLiteral("B flag"), 1, QStringLiteral("http://b.test/?q=[ZPQ-SEARCH-TERM]"),
            QStringLiteral("x=[ZPQ-SEARCH-TERM]") },
        { QStringLiteral("C script"), 1, QStringLiteral("javascript:alert('[ZPQ-SEARCH-TERM]')") },
        { QStringLiteral("D ok"), 1 } });
    // The flag is set straight in the database to a text that is no integer, and the filtered
    // records are shown again before the search.
    m_window->database().execute(
        QStringLiteral("UPDATE sites SET is_post = 'yes' WHERE site_name = 'B flag'"));
    m_window->selection().showFilteredRecords();
    type(QStringLiteral("t"));
    search();
    QVERIFY(m_prompter->shown.isEmpty());
    // Every searched site has a page, even the two that sent nothing.
    QCOMPARE(m_window->resultsPane().pageCount(), 4);
    const QList<FakeBrowser *> b = liveBrowsers();
    QCOMPARE(b.size(), 2); // two addresses were not sent
    // Only B and D got browsers: b.at(0) is B and b.at(1) is D.
    QCOMPARE(b.at(0)->navigations.first().address, QStringLiteral("http://b.test/?q=t"));
    QVERIFY(b.at(0)->navigations.first().body.isEmpty()); // a flag that is no integer is a GET
    QCOMPARE(b.at(1)->navigations.first().address, QStringLiteral("http://127.0.0.1/search?q=t"));

    // The first site is on show and says why nothing was sent.
    auto *stack = child<QStackedWidget>("pcBrowsers");
    // A site that sent nothing shows a label in its page instead of a browser.
    auto *note = stack->currentWidget()->findChild<QLabel *>(QStringLiteral("labNotSent"));
    QVERIFY(note);
    QVERIFY(note->text().contains(QStringLiteral("was not sent")));
    QVERIFY(note->text().contains(QStringLiteral("file:///etc/passwd")));
    // With no browser on show, Refresh has nothing to act on.
    QCOMPARE(m_window->resultsPane().currentBrowser(), nullptr);
    QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Failed);
    child<QToolButton>("bRefresh1")->click(); // nothing to act on, nothing happens
}

void TestSearchRun::eachSiteIsSentInItsFormsCharsetAndEnctype()
{
    start({ { QStringLiteral("A latin"), 1,
                QStringLiteral("http://a.test/s%7E/[ZPQ-SEARCH-TERM]?q=[ZPQ-SEARCH-TERM]") },
        { QStringLiteral("B multipart"), 1, QStringLiteral("http://b.test/up"),
            QStringLiteral("q=[ZPQ-SEARCH-TERM]&kind=a+%26+b") },
        { QStringLiteral("C plain"), 1, QStringLiteral("http://c.test/find"),
            QStringLiteral("q=[ZPQ-SEARCH-TERM]") } });
    // Extras are keyed by site id: 1 is A and 2 is B, as the addresses below show.
    SiteExtras extras(m_window->database());
    SiteRecipe latin;
    latin.charset = QStringLiteral("windows-1252");
    extras.write(1, latin);
    SiteRecipe multipart;
    multipart.charset = QStringLiteral("Shift_JIS");
    multipart.enctype = QStringLiteral("multipart/form-data");
    extras.write(2, multipart);
    // é and € are encoded differently in windows-1252 and in UTF-8, so each charset shows in the
    // bytes.
    type(QStringLiteral("café €"));
    search();
    QVERIFY(m_prompter->shown.isEmpty());
    const QList<FakeBrowser *> b = liveBrowsers();
    QCOMPARE(b.size(), 3);

    // The query in the form's charset, the path in UTF-8, the address's own escapes untouched.
    QCOMPARE(b.at(0)->navigations.first().address,
        QStringLiteral("http://a.test/s%7E/caf%C3%A9%20%E2%82%AC?q=caf%E9+%80"));
    QVERIFY(b.at(0)->navigations.first().body.isEmpty());

    const FakeBrowser::Navigation posted = b.at(1)->navigations.first();
    const QString prefix = QStringLiteral("Content-Type: multipart/form-data; boundary=");
    QVERIFY2(posted.headers.startsWith(prefix), qPrintable(posted.headers));
    // The boundary is whatever follows the prefix, trimmed; the body must use that same boundary.
    const QByteArray boundary = posted.headers.mid(prefix.size()).trimmed().toLatin1();
    QVERIFY(boundary.startsWith("----WebKitFormBoundary"));
    // The multipart values are sent raw: the stored "a+%26+b" is decoded to "a & b", and é and €
    // arrive as the references &#233; and &#8364;.
    QCOMPARE(posted.body,
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"q\"\r\n\r\ncaf&#233; &#8364;\r\n--"
            + boundary + "\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\na & b\r\n--" + boundary
            + "--\r\n");

    // Without extras, a site is sent as it always was.
    QCOMPARE(b.at(2)->navigations.first().body, QByteArray("q=caf%C3%A9+%E2%82%AC"));
    QCOMPARE(b.at(2)->navigations.first().headers,
        QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n"));
}

using FormFields = QMap<QString, QString>;

void TestSearchRun::freshSiteLoadsItsFormPageFirst_data()
{
    QTest::addColumn<bool>("formPageLoads");
    QTest::addColumn<FormFields>("onThePage"); // the form's fields on the fresh visit
    QTest::addColumn<QByteArray>("body"); // what the search sends

    // n/1 is posted as n%2F1, and café as caf%E9 in the form's windows-1252.
    QTest::newRow("fresh values replace the learnt ones")
        << true
        << FormFields { { QStringLiteral("csrf"), QStringLiteral("n/1") },
               { QStringLiteral("__VIEWSTATE"), QStringLiteral("caf\u00e9") } }
        << QByteArray("q=red+%26+blue&csrf=n%2F1&__VIEWSTATE=caf%E9");
    // Only csrf was on the page, so __VIEWSTATE keeps its learnt vs0.
    QTest::newRow("a field gone from the page keeps its learnt value")
        << true << FormFields { { QStringLiteral("csrf"), QStringLiteral("n2") } }
        << QByteArray("q=red+%26+blue&csrf=n2&__VIEWSTATE=vs0");
    // The form page fails, so the learnt values are sent and no form is read.
    QTest::newRow("a form page that fails sends the learnt request")
        << false << FormFields { { QStringLiteral("csrf"), QStringLiteral("n3") } }
        << QByteArray("q=red+%26+blue&csrf=old&__VIEWSTATE=vs0");
}

void TestSearchRun::freshSiteLoadsItsFormPageFirst()
{
    QFETCH(bool, formPageLoads);
    QFETCH(FormFields, onThePage);
    QFETCH(QByteArray, body);
    start({ { QStringLiteral("Fresh"), 1, QStringLiteral("http://f.test/find"),
                QStringLiteral("q=[ZPQ-SEARCH-TERM]&csrf=old&__VIEWSTATE=vs0") },
        { QStringLiteral("Plain"), 1, QStringLiteral("http://p.test/find?q=[ZPQ-SEARCH-TERM]&csrf=old") } });
    SiteRecipe fresh;
    fresh.charset = QStringLiteral("windows-1252");
    fresh.formPage = QStringLiteral("http://f.test/form");
    // A description of the form by its id; the fake browser records it in formReads when the form
    // is read.
    fresh.formLocator = QStringLiteral("{\"id\":\"search\"}");
    // Only these fields take their values from the fresh page; any other field on the page is
    // ignored.
    fresh.volatileFields = QStringList { QStringLiteral("csrf"), QStringLiteral("__VIEWSTATE") };
    fresh.way = SiteRecipe::Way::Fresh;
    SiteExtras(m_window->database()).write(1, fresh);
    // The same facts without the fresh mode: sent as learnt.
    fresh.way = SiteRecipe::Way::Request;
    SiteExtras(m_window->database()).write(2, fresh);
    // This becomes red+%26+blue in both requests.
    type(QStringLiteral("red & blue"));
    search();

    const QList<FakeBrowser *> b = liveBrowsers();
    QCOMPARE(b.size(), 2);
    QCOMPARE(b.at(1)->navigations.size(), 1);
    QCOMPARE(
        b.at(1)->navigations.first().address, QStringLiteral("http://p.test/find?q=red+%26+blue&csrf=old"));
    FakeBrowser *site = b.at(0);
    QCOMPARE(site->navigations.size(), 1);
    // The fresh site first loads its form page, by GET.
    QCOMPARE(site->navigations.first().address, QStringLiteral("http://f.test/form"));
    QVERIFY(site->navigations.first().body.isEmpty());
    site->formFields = onThePage;
    // A field that is on the page but not in volatileFields, which the expected bodies leave out.
    site->formFields.insert(QStringLiteral("other"), QStringLiteral("x"));
    // The third argument says whether the form page loaded; false ends it as a failure.
    site->finishLoad(QUrl(QStringLiteral("http://f.test/form")), QStringLiteral("Form"), formPageLoads);
    // The form page is a step on the way: it neither loads nor fails the site.
    QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Loading);
    // The search goes out only after an event-loop turn, hence the retrying compare.
    QTRY_COMPARE(site->navigations.size(), 2);
    QCOMPARE(site->formReads, formPageLoads ? QStringList { fresh.formLocator } : QStringList());
    QCOMPARE(site->navigations.at(1).address, QStringLiteral("http://f.test/find"));
    QCOMPARE(site->navigations.at(1).body, body);
    site->finishLoad(QUrl(QStringLiteral("http://f.test/find")), QStringLiteral("Results"));
    QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Loaded);
    // Once the results have loaded, no further navigation follows.
    QCOMPARE(site->navigations.size(), 2);
    QCOMPARE(liveBrowsers().size(), 2);
}

void TestSearchRun::freshSiteStoppedOnItsFormPageSendsNothing()
{
    start({ { QStringLiteral("Fresh"), 1, QStringLiteral("http://f.test/find?t=old&q=[ZPQ-SEARCH-TERM]") } });
    SiteRecipe fresh;
    fresh.formPage = QStringLiteral("http://f.test/form");
    fresh.volatileFields = QStringList { QStringLiteral("t") };
    fresh.way = SiteRecipe::Way::Fresh;
    SiteExtras(m_window->database()).write(1, fresh);
    type(QStringLiteral("gold"));
    search();
    FakeBrowser *site = liveBrowsers().first();
    LoadOutcome stopped;
    stopped.kind = LoadOutcome::Kind::Stopped;
    site->finishLoad(QUrl(QStringLiteral("http://f.test/form")), QString(), stopped);
    // A form page that was stopped fails the site.
    QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Failed);
    // Anything the event loop still holds must not send the search behind the user's back.
    QCoreApplication::processEvents();
    // Only the form page was ever loaded, and no form was read.
    QCOMPARE(site->navigations.size(), 1);
    QVERIFY(site->formReads.isEmpty());
}

void TestSearchRun::typingSiteTypesIntoItsPage_data()
{
    QTest::addColumn<bool>("pageLoads");
    // typeIntoPage's failure text; empty for success.
    QTest::addColumn<QString>("typingAnswer"); // typeIntoPage's failure; empty for success
    QTest::addColumn<bool>("navigates"); // the typed search loads a page, or changes it in place
    QTest::addColumn<SearchRun::PageState>("state");
    QTest::addColumn<QString>("entry");

    // A typed search that loads a page or changes it in place loads the site; a missing field or a
    // page that does not come fails it, with the reason in the entry.
    QTest::newRow("a search that loads a page")
        << true << QString() << true << SearchRun::PageState::Loaded << QStringLiteral("App");
    QTest::newRow("a script's search in place")
        << true << QString() << false << SearchRun::PageState::Loaded << QStringLiteral("App");
    QTest::newRow("the field is gone")
        << true << QStringLiteral("the search field is gone") << false << SearchRun::PageState::Failed
        << QStringLiteral("App \u2014 typing: the search field is gone");
    QTest::newRow("the page does not come") << false << QString() << false << SearchRun::PageState::Failed
                                            << QStringLiteral("App \u2014 search page: connection failed");
}

void TestSearchRun::typingSiteTypesIntoItsPage()
{
    QFETCH(bool, pageLoads);
    QFETCH(QString, typingAnswer);
    QFETCH(bool, navigates);
    QFETCH(SearchRun::PageState, state);
    QFETCH(QString, entry);
    // Two search fields; the record's second field holds text around its token.
    start({ { QStringLiteral("App"), 1, QStringLiteral("http://t.test/") },
        { QStringLiteral("Plain"), 1, QStringLiteral("http://p.test/find?q=[ZPQ-SEARCH-TERM]") } });
    SiteRecipe typing;
    typing.way = SiteRecipe::Way::Typing;
    // The first field's token is in lower case and the second wraps the token in text; the
    // expected values show both are filled with the term.
    typing.typing = TypingRecord::fromJson(QStringLiteral(
        "{\"page\":\"http://t.test/"
        "app\",\"fields\":[{\"value\":\"[zpq-search-term]\",\"locator\":{\"id\":\"q\"}},"
        "{\"value\":\"in: "
        "[ZPQ-SEARCH-TERM]\",\"locator\":{\"index\":1}}],\"submit\":{\"how\":\"enter\",\"field\":0}}"));
    SiteExtras(m_window->database()).write(1, typing);
    // The term itself holds the token; the expected values show it is put in once and not replaced
    // again.
    type(QStringLiteral("AT&T [ZPQ-SEARCH-TERM] caf\u00e9"));
    search();

    const QList<FakeBrowser *> b = liveBrowsers();
    QCOMPARE(b.size(), 2);
    FakeBrowser *site = b.at(0);
    // Set before the page finishes so the typing that follows reads it.
    site->typingAnswer = typingAnswer;
    QCOMPARE(site->navigations.size(), 1);
    // The typing record's page is loaded, not the site's own address.
    QCOMPARE(site->navigations.first().address, QStringLiteral("http://t.test/app"));
    QVERIFY(site->navigations.first().body.isEmpty());
    site->finishLoad(QUrl(QStringLiteral("http://t.test/app")), QStringLiteral("App"), pageLoads);
    if (pageLoads) {
        // The page to type into is a step on the way: it neither loads nor fails the site.
        QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Loading);
        QTRY_COMPARE(site->typings.size(), 1);
        QCOMPARE(site->typings.first().record, typing.typing.toJson());
        QCOMPARE(site->typings.first().values,
            (QStringList { QStringLiteral("AT&T [ZPQ-SEARCH-TERM] caf\u00e9"),
                QStringLiteral("in: AT&T [ZPQ-SEARCH-TERM] caf\u00e9") }));
        QVERIFY(!site->frozen);
        if (navigates && typingAnswer.isEmpty()) {
            // A typed search that navigates is loaded only when its page ends; the commit alone
            // leaves the site loading.
            site->commitLoad(QUrl(QStringLiteral("http://t.test/app/results")));
            QCoreApplication::processEvents();
            QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Loading);
            site->endLoad(QStringLiteral("Results"));
        } else if (typingAnswer.isEmpty()) {
            // A change of address with no load counts as the results shown in place.
            emit site->addressChanged(QUrl(QStringLiteral("http://t.test/app?q=x")));
        }
    }
    QTRY_COMPARE(m_window->resultsPane().pageState(0), state);
    QCOMPARE(searchedNames().first(), entry);
    // Nothing but the page itself is ever sent: the site's request is not used.
    QCOMPARE(site->navigations.size(), 1);
    QVERIFY(!pageLoads || site->typings.size() == 1);
    QCOMPARE(b.at(1)->navigations.size(), 1);
}

void TestSearchRun::loginGoesFirstThenTheSearch()
{
    start({ { QStringLiteral("Members"), 1, QStringLiteral("http://m.test/find?q=[ZPQ-SEARCH-TERM]") },
        { QStringLiteral("Open"), 1 } });
    // The login fields are set straight in the database, for Members only, and the records are
    // shown again before the search.
    m_window->database().execute(QStringLiteral(
        "UPDATE sites SET login_site_url = 'http://m.test/login', login_site_post = 'user=me&pw=secret' "
        "WHERE site_name = 'Members'"));
    m_window->selection().showFilteredRecords();
    type(QStringLiteral("gold"));
    search();

    QList<FakeBrowser *> b = liveBrowsers();
    QCOMPARE(b.size(), 2);
    // The login goes out first as a POST of its stored body; Open is searched at once.
    QCOMPARE(b.at(0)->navigations.first().address, QStringLiteral("http://m.test/login"));
    QCOMPARE(b.at(0)->navigations.first().body, QByteArray("user=me&pw=secret"));
    QCOMPARE(b.at(1)->navigations.first().address, QStringLiteral("http://127.0.0.1/search?q=gold"));

    // When the login page finishes, the search goes out in a new, third browser.
    b.at(0)->finishLoad(QUrl(QStringLiteral("http://m.test/welcome")), QStringLiteral("Welcome"));
    b = liveBrowsers();
    QCOMPARE(b.size(), 3);
    QCOMPARE(b.at(2)->navigations.first().address, QStringLiteral("http://m.test/find?q=gold"));
    // The search page of the site on show replaces its login page.
    QCOMPARE(m_window->resultsPane().currentBrowser(), b.at(2));
    // A later navigation of the login page does not search again.
    b.at(0)->finishLoad(QUrl(QStringLiteral("http://m.test/again")), QStringLiteral("Again"));
    QCOMPARE(liveBrowsers().size(), 3);

    // Every search logs in afresh: the last one's login may have expired.
    search();
    // A second search with no Search Again in between replaces both pages and posts the login
    // again.
    b = liveBrowsers();
    QCOMPARE(b.size(), 2);
    QCOMPARE(b.at(0)->navigations.first().address, QStringLiteral("http://m.test/login"));
}

void TestSearchRun::loginPasswordComesFromTheSecretStore()
{
    start({ { QStringLiteral("Members"), 1, QStringLiteral("http://m.test/find?q=[ZPQ-SEARCH-TERM]") } });
    // The password token is stored in escaped form inside the login body.
    m_window->database().execute(
        QStringLiteral("UPDATE sites SET login_site_url = 'http://m.test/login', "
                       "login_site_post = 'user=me&pw=%5BZPQ-PASSWORD%5D' WHERE site_name = 'Members'"));
    // The site is linked to the store entry "key-1"; the store below holds the password under that
    // key.
    SiteExtras(m_window->database()).writeLoginSecret(1, QStringLiteral("key-1"));
    FakeSecretStore store;
    store.secrets.insert(QStringLiteral("key-1"), QStringLiteral("s\u00e9cret&1"));
    // The store lives on this stack frame, which outlasts both searches.
    m_window->searchRun().setSecrets(&store);
    m_window->selection().showFilteredRecords();
    type(QStringLiteral("gold"));
    search();
    QTRY_COMPARE(liveBrowsers().size(), 1);
    QList<FakeBrowser *> b = liveBrowsers();
    // The secret replaces the token and is escaped: é as %C3%A9 and & as %26.
    QCOMPARE(b.at(0)->navigations.first().body, QByteArray("user=me&pw=s%C3%A9cret%261"));
    b.at(0)->finishLoad(QUrl(QStringLiteral("http://m.test/welcome")), QStringLiteral("Welcome"));
    b = liveBrowsers();
    // The second browser is the search that followed the login.
    b.at(1)->finishLoad(QUrl(QStringLiteral("http://m.test/find?q=gold")), QStringLiteral("Found"));
    QCOMPARE(searchedNames(), QStringList { QStringLiteral("Members") });

    // On a computer whose store lacks it, the site is searched without its login, and says so.
    store.secrets.clear();
    search();
    QTRY_COMPARE(liveBrowsers().size(), 1);
    b = liveBrowsers();
    // Without the secret, no login is sent and the search goes straight out.
    QCOMPARE(b.at(0)->navigations.first().address, QStringLiteral("http://m.test/find?q=gold"));
    b.at(0)->finishLoad(QUrl(QStringLiteral("http://m.test/find?q=gold")), QStringLiteral("Found"));
    QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Loaded);
    QCOMPARE(searchedNames(),
        QStringList {
            QStringLiteral("Members \u2014 login: the password is not in this computer's secret store") });
}

void TestSearchRun::pageStatesAreShownBesideTheNames()
{
    start({ { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 } });
    type(QStringLiteral("x"));
    search();
    const QList<FakeBrowser *> b = liveBrowsers();
    QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Loading);
    b.at(0)->finishLoad(QUrl(QStringLiteral("http://a/")), QStringLiteral("A"));
    // false ends B as a failed connection, which the entry shows.
    b.at(1)->finishLoad(QUrl(QStringLiteral("http://b/")), QStringLiteral("B"), false);
    QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Loaded);
    QCOMPARE(m_window->resultsPane().pageState(1), SearchRun::PageState::Failed);
    QCOMPARE(searchedNames(), (QStringList { "A", QStringLiteral("B \u2014 connection failed") }));
    // A state icon sits beside each entry.
    QVERIFY(!child<QListWidget>("lstSelectSite")->item(0)->icon().isNull());
}

void TestSearchRun::aFailedSiteCanBeRetried()
{
    start({ { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 } });
    type(QStringLiteral("x"));
    search();
    QList<FakeBrowser *> b = liveBrowsers();
    b.at(0)->finishLoad(QUrl(QStringLiteral("http://a/")), QStringLiteral("A"));
    b.at(1)->finishLoad(QUrl(QStringLiteral("http://b/")), QStringLiteral("B"), false);
    const QPointer<FakeBrowser> failed = b.at(1);
    // The address sent first, which the retry must send again.
    const QString sent = failed->navigations.first().address;

    // Only a failed site is searched again: in a page of its own, the old one gone.
    m_window->resultsPane().retryResult(0);
    QCOMPARE(liveBrowsers().size(), 2);
    m_window->resultsPane().retryResult(1);
    // The failed site's old browser is destroyed and a new one takes its place.
    QVERIFY(failed.isNull());
    b = liveBrowsers();
    QCOMPARE(b.size(), 2);
    QCOMPARE(b.at(1)->navigations.first().address, sent);
    QCOMPARE(m_window->resultsPane().pageState(1), SearchRun::PageState::Loading);
    // A retry adds no page; the site keeps its place.
    QCOMPARE(m_window->resultsPane().pageCount(), 2);
    b.at(1)->finishLoad(QUrl(sent), QStringLiteral("B"));
    QCOMPARE(m_window->resultsPane().pageState(1), SearchRun::PageState::Loaded);
    QCOMPARE(searchedNames(), (QStringList { "A", "B" }));
}

void TestSearchRun::everyRunLogsInBeforeItsSearch()
{
    start({ { QStringLiteral("Members"), 1, QStringLiteral("http://m.test/find?q=[ZPQ-SEARCH-TERM]") } });
    // No WHERE clause: the only site gets the login.
    m_window->database().execute(QStringLiteral(
        "UPDATE sites SET login_site_url = 'http://m.test/login', login_site_post = 'user=me&pw=secret'"));
    m_window->selection().showFilteredRecords();

    for (const QString &term : { QStringLiteral("gold"), QStringLiteral("silver") }) {
        // The second round leaves the previous search before typing.
        if (m_window->resultsPane().inSearchMode())
            child<QPushButton>("cxSearchAgain")->click();
        type(term);
        search();
        QList<FakeBrowser *> b = liveBrowsers();
        QCOMPARE(b.size(), 1);
        QCOMPARE(b.at(0)->navigations.size(), 1);
        QCOMPARE(b.at(0)->navigations.first().address, QStringLiteral("http://m.test/login"));
        QCOMPARE(b.at(0)->navigations.first().body, QByteArray("user=me&pw=secret"));
        // The login's answer has arrived (its cookies with it): the search goes out at once, in a
        // browser of the same factory, while the login page still loads.
        b.at(0)->commitLoad(QUrl(QStringLiteral("http://m.test/welcome")));
        b = liveBrowsers();
        QCOMPARE(b.size(), 2);
        QCOMPARE(b.at(1)->navigations.first().address, QStringLiteral("http://m.test/find?q=") + term);
        // The site is still loading after its login page ends; only the search's own page decides.
        QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Loading);
        b.at(0)->endLoad(QStringLiteral("Welcome"));
        QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Loading);
        b.at(1)->finishLoad(QUrl(QStringLiteral("http://m.test/find?q=") + term), QStringLiteral("Found"));
        QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Loaded);
    }
}

void TestSearchRun::toolbarFollowsTheCommitWithTheAddressAsSent()
{
    start({ { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 } });
    type(QStringLiteral("x"));
    search();
    const QList<FakeBrowser *> b = liveBrowsers();
    auto *link = child<QLineEdit>("edLink2");
    QCOMPARE(link->text(), QString());
    // Before any commit, Refresh is either disabled or has no address to show.
    QVERIFY(!child<QToolButton>("bRefresh1")->isEnabled() || link->text().isEmpty());

    // The page on show has committed; its document is still on the way.
    b.at(0)->commitLoad(
        QUrl(QStringLiteral("http://a.test/r?q=red shoes&w=\u043a\u043d\u0438\u0433\u0430#top")));
    // The committed address, escaped: a space as %20, the Cyrillic as UTF-8, and the fragment
    // kept.
    const QString sent = QStringLiteral("http://a.test/r?q=red%20shoes&w=%D0%BA%D0%BD%D0%B8%D0%B3%D0%B0#top");
    QCOMPARE(link->text(), sent);
    QVERIFY(child<QToolButton>("bStop1")->isEnabled());
    QVERIFY(child<QToolButton>("bRefresh1")->isEnabled());
    QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Loading);
    // A commit of a page not on show leaves the box alone.
    b.at(1)->commitLoad(QUrl(QStringLiteral("http://b.test/other")));
    QCOMPARE(link->text(), sent);

    child<QPushButton>("bCopy")->click();
    QCOMPARE(QApplication::clipboard()->text(), sent);
    child<QPushButton>("bLaunch")->click();
    // opened records each address the window asked to open outside itself.
    QCOMPARE(m_h->opened.size(), 1);
    QCOMPARE(m_h->opened.first().toString(QUrl::FullyEncoded), sent);

    b.at(0)->endLoad(QStringLiteral("A results"));
    QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Loaded);
    // Shown again later: the same form.
    child<QAction>("dxNext")->trigger();
    child<QAction>("dxFirst")->trigger();
    // Coming back to A shows the same escaped address.
    QCOMPARE(link->text(), sent);
}

void TestSearchRun::launchPostsThePostOnShowAgain()
{
    start({ { QStringLiteral("A posts"), 1, QStringLiteral("http://a.test/find"),
                QStringLiteral("q=[ZPQ-SEARCH-TERM]&sort=%7Enew") },
        { QStringLiteral("B gets"), 1 } });
    SiteRecipe latin;
    latin.charset = QStringLiteral("windows-1252");
    SiteExtras(m_window->database()).write(1, latin);
    type(QStringLiteral("café"));
    search();
    const QList<FakeBrowser *> b = liveBrowsers();
    // café is posted as caf%E9 in windows-1252, and the stored %7E is kept.
    QCOMPARE(b.at(0)->navigations.first().body, QByteArray("q=caf%E9&sort=%7Enew"));
    b.at(0)->finishLoad(QUrl(QStringLiteral("http://a.test/find")), QStringLiteral("A found"));
    b.at(1)->finishLoad(QUrl(b.at(1)->navigations.first().address), QStringLiteral("B found"));
    const QString bAddress = b.at(1)->navigations.first().address;

    // The page a POST answered opens as a page that posts the same body, in the site's charset.
    const auto pageOpened = [this](int i) {
        const QUrl opened = m_h->opened.at(i);
        if (!opened.isLocalFile())
            return QString();
        QFile file(opened.toLocalFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    child<QPushButton>("bLaunch")->click();
    QCOMPARE(m_h->opened.size(), 1);
    const QString page = pageOpened(0);
    QVERIFY2(page.contains(QStringLiteral("<form method=\"post\" action=\"http://a.test/find\" "
                                          "accept-charset=\"windows-1252\"")),
        qPrintable(page));
    // The page holds the decoded values: café as text, and %7E as ~.
    QVERIFY(page.contains(QStringLiteral("<input type=\"hidden\" name=\"q\" value=\"café\">")));
    QVERIFY(page.contains(QStringLiteral("<input type=\"hidden\" name=\"sort\" value=\"~new\">")));
    // Written for the user alone, in a folder of the user's alone.
    const QString path = m_h->opened.first().toLocalFile();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The page may be read and written by its owner only, and not executed; the folder allows
    // nothing to group or others.
    QCOMPARE(QFile::permissions(path) & (others | QFileDevice::ExeOwner), QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(QFileInfo(path).path()) & others, QFileDevice::Permissions());

    // Launch All: the POST as a page, the GET as its address.
    child<QPushButton>("bLaunchAll")->click();
    // Launch All opens one thing per site: A again as a page, B as its address.
    QCOMPARE(m_h->opened.size(), 3);
    QCOMPARE(pageOpened(1), page);
    QCOMPARE(m_h->opened.at(2).toString(QUrl::FullyEncoded), bAddress);

    // Once the user has moved on in that page, Launch opens what is on show.
    b.at(0)->commitLoad(QUrl(QStringLiteral("http://a.test/item?id=7")));
    b.at(0)->endLoad(QStringLiteral("Item"));
    child<QPushButton>("bLaunch")->click();
    QCOMPARE(m_h->opened.size(), 4);
    QCOMPARE(m_h->opened.at(3).toString(QUrl::FullyEncoded), QStringLiteral("http://a.test/item?id=7"));

    // The pages go when the program ends.
    m_h->destroyWindow();
    m_window = nullptr;
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(QFileInfo(path).path()));
}

void TestSearchRun::entriesAndSummaryTellEachOutcome()
{
    start({ { QStringLiteral("A Forbidden"), 1 }, { QStringLiteral("B Nowhere"), 1 },
        { QStringLiteral("C Local file"), 1, QStringLiteral("file:///tmp/[ZPQ-SEARCH-TERM]") },
        { QStringLiteral("D Slow"), 1 }, { QStringLiteral("E Fine"), 1 } });
    type(QStringLiteral("x"));
    search();
    auto *summary = child<QLabel>("labRunSummary");
    QVERIFY(summary->isVisibleTo(m_window));
    // C is refused at once for its file scheme; the other four are loading.
    QCOMPARE(summary->text(), QStringLiteral("0 of 5 loaded \u00b7 1 failed \u00b7 4 loading"));

    const QList<FakeBrowser *> b = liveBrowsers();
    // C has no browser, so b holds A, B, D and E: b.at(2) is D and b.at(3) is E.
    QCOMPARE(b.size(), 4);
    LoadOutcome forbidden;
    forbidden.kind = LoadOutcome::Kind::HttpError;
    forbidden.httpStatus = 403;
    b.at(0)->finishLoad(QUrl(QStringLiteral("http://127.0.0.1/search?q=x")), QStringLiteral("No"), forbidden);
    LoadOutcome nowhere;
    nowhere.kind = LoadOutcome::Kind::NetworkError;
    nowhere.errorCode = -105;
    nowhere.errorText = describeNetworkError(-105);
    b.at(1)->finishLoad(QUrl(QStringLiteral("http://nowhere.test/")), QString(), nowhere);
    b.at(3)->finishLoad(QUrl(QStringLiteral("http://127.0.0.1/search?q=x")), QStringLiteral("Fine"));
    b.at(2)->commitLoad(QUrl(QStringLiteral("http://127.0.0.1/search?q=x"))); // still loading

    const QString dash = QStringLiteral(" \u2014 ");
    QCOMPARE(searchedNames(),
        (QStringList { QStringLiteral("A Forbidden") + dash + QStringLiteral("HTTP 403"),
            QStringLiteral("B Nowhere") + dash + QStringLiteral("host not found"),
            QStringLiteral("C Local file") + dash + QStringLiteral("not sent: not a web address"),
            QStringLiteral("D Slow"), QStringLiteral("E Fine") }));
    const QVector<SearchRun::PageState> states { SearchRun::PageState::Failed, SearchRun::PageState::Failed,
        SearchRun::PageState::Failed, SearchRun::PageState::Loading, SearchRun::PageState::Loaded };
    for (int i = 0; i < states.size(); ++i)
        QCOMPARE(m_window->resultsPane().pageState(i), states.at(i));
    QCOMPARE(m_window->resultsPane().pageReason(0), QStringLiteral("HTTP 403"));
    QCOMPARE(m_window->resultsPane().pageReason(4), QString());
    auto *list = child<QListWidget>("lstSelectSite");
    // The tooltip of the refused site names the schemes it accepts.
    QVERIFY(list->item(2)->toolTip().contains(QStringLiteral("http:// or https://")));
    QVERIFY(list->item(1)->toolTip().contains(QStringLiteral("host not found")));
    // E loaded; A, B and C failed; D is still loading.
    QCOMPARE(summary->text(), QStringLiteral("1 of 5 loaded \u00b7 3 failed \u00b7 1 loading"));

    // Refresh on a failed page: it is loading again, and then tells its new outcome.
    list->setCurrentRow(0);
    // A failed page that turns busy counts as loading again, and its reason leaves the entry.
    emit b.at(0)->busyChanged(true);
    QCOMPARE(list->item(0)->text(), QStringLiteral("A Forbidden"));
    QCOMPARE(summary->text(), QStringLiteral("1 of 5 loaded \u00b7 2 failed \u00b7 2 loading"));
    b.at(0)->finishLoad(QUrl(QStringLiteral("http://127.0.0.1/search?q=x")), QStringLiteral("Yes"));
    QCOMPARE(list->item(0)->text(), QStringLiteral("A Forbidden"));
    // A loaded on the second try, which moves it from failed to loaded.
    QCOMPARE(summary->text(), QStringLiteral("2 of 5 loaded \u00b7 2 failed \u00b7 1 loading"));

    child<QPushButton>("cxSearchAgain")->click();
    // The summary is shown only in search mode.
    QVERIFY(!summary->isVisibleTo(m_window));
}

void TestSearchRun::aParsedPageCountsAsLoaded_data()
{
    QTest::addColumn<int>("endStatus"); // how the page's load ends, long after its document was parsed
    QTest::addColumn<SearchRun::PageState>("state");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("summary");
    // A clean end keeps the page loaded; an HTTP error at the end still fails the site.
    QTest::newRow("its last image comes") << 200 << SearchRun::PageState::Loaded << QStringLiteral("A")
                                          << QStringLiteral("2 of 2 loaded \u00b7 0 failed \u00b7 0 loading");
    // The engine tells the status only with the end of the load: it is still honoured.
    QTest::newRow("the status was an error")
        << 403 << SearchRun::PageState::Failed << QStringLiteral("A \u2014 HTTP 403")
        << QStringLiteral("1 of 2 loaded \u00b7 1 failed \u00b7 0 loading");
}

void TestSearchRun::aParsedPageCountsAsLoaded()
{
    QFETCH(int, endStatus);
    QFETCH(SearchRun::PageState, state);
    QFETCH(QString, entry);
    QFETCH(QString, summary);
    start({ { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 } });
    // Limits of one load in all and one per host, so B can start only when A gives up its place.
    m_window->searchRun().setLoadLimits(1, 1);
    type(QStringLiteral("x"));
    m_window->resultsPane().bGoClick();
    FakeBrowser *a = liveBrowsers().value(0);
    QVERIFY(a);
    a->commitLoad(QUrl(a->navigations.first().address));
    QCoreApplication::processEvents();
    QCOMPARE(liveBrowsers().size(), 1); // its one place is taken until its document is there
    QSignalSpy changes(&m_window->searchRun(), &SearchRun::stateChanged);
    // The document is parsed while an image is still on its way: the site counts as loaded, with
    // one state change.
    a->parseDocument(QStringLiteral("A results"));
    QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Loaded);
    QCOMPARE(searchedNames().first(), QStringLiteral("A"));
    QCOMPARE(changes.size(), 1);
    QVERIFY(a->isBusy()); // an image still on its way
    // Its place goes to the next site.
    QTRY_COMPARE(liveBrowsers().size(), 2);
    FakeBrowser *b = liveBrowsers().at(1);
    b->finishLoad(QUrl(b->navigations.first().address), QStringLiteral("B"));
    auto *line = child<QLabel>("labRunSummary");
    QCOMPARE(line->text(), QStringLiteral("2 of 2 loaded \u00b7 0 failed \u00b7 0 loading"));
    // A is still busy but no longer counted as loading.
    QCOMPARE(m_window->searchRun().loadingCount(), 0);

    changes.clear();
    // The load ends long after the document was parsed, with the row's status.
    a->endLoad(QStringLiteral("A results"), outcome(endStatus));
    QCOMPARE(m_window->resultsPane().pageState(0), state);
    QCOMPARE(searchedNames().first(), entry);
    QCOMPARE(line->text(), summary);
    // Counted once: a load that changes nothing tells nothing.
    QCOMPARE(changes.size(), state == SearchRun::PageState::Loaded ? 0 : 1);
    QCOMPARE(m_window->searchRun().loadingCount(), 0);
}

void TestSearchRun::answer(FakeBrowser *b, const QString &how)
{
    // The first navigation tells which way this browser tries: a form page for fresh values, an
    // /app page for typing, or else the learnt request.
    const QString first = b->navigations.first().address;
    if (first.endsWith(QLatin1String("/form"))) {
        // A fresh value for the volatile field t, which the search that follows must carry in
        // place of t=old.
        b->formFields.insert(QStringLiteral("t"), QStringLiteral("new"));
        b->finishLoad(QUrl(first), QStringLiteral("Search"));
        QTRY_COMPARE(b->navigations.size(), 2);
        QVERIFY(b->navigations.at(1).address.endsWith(QLatin1String("&t=new")));
    } else if (first.endsWith(QLatin1String("/app"))) {
        b->typingAnswer
            = how == QLatin1String("gone") ? QStringLiteral("the search field is gone") : QString();
        b->finishLoad(QUrl(first), QStringLiteral("App"));
        QCOMPARE(b->typings.size(), 1);
        if (how == QLatin1String("ok")) {
            // The page's script shows the results in place.
            QCoreApplication::processEvents();
            b->currentTitle = QStringLiteral("x results");
            // The recipe's result title turns into "x results" for the term x, so this title with
            // an address change in place counts as the result page.
            emit b->addressChanged(QUrl(QStringLiteral("http://a.test/app#q=x")));
        }
        return;
    }
    // The last navigation is the search itself: for a fresh visit, the request after the form
    // page.
    const QUrl asked(b->navigations.last().address);
    if (how == QLatin1String("ok")) {
        b->finishLoad(asked, QStringLiteral("x results"));
    } else if (how == QLatin1String("403")) {
        b->finishLoad(asked, QStringLiteral("Forbidden"), outcome(403));
    } else if (how == QLatin1String("login")) {
        // The load ends at another address with a title that does not match the result title, so
        // the learnt request gave another page.
        b->finishLoad(QUrl(QStringLiteral("http://a.test/login")), QStringLiteral("Sign in"));
    } else {
        // false ends the load with no answer at all.
        b->finishLoad(asked, QString(), false);
    }
}

void TestSearchRun::aWayRefusedGivesWayToTheNext_data()
{
    QTest::addColumn<QStringList>("answers"); // to each way tried, in order (see answer())
    QTest::addColumn<SearchRun::PageState>("state");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("tip"); // a part of the entry's tooltip
    QTest::addColumn<int>("kept"); // the way stored for the site afterwards, -1 for its own kept
    // The site on show tries the next way at once; another waits first in line for a turn.
    QTest::addColumn<bool>("onShow");

    const QString dash = QStringLiteral("A \u2014 ");
    // Each row lists the answers for each way in the order tried: the learnt request, then a fresh
    // visit of the form, then typing.
    QTest::newRow("refused, then fresh values")
        << QStringList { "403", "ok" } << SearchRun::PageState::Loaded
        << dash + "searched with fresh form values: the learnt request was refused (HTTP 403)"
        << "searched with fresh form values" << int(SiteRecipe::Way::Fresh) << true;
    QTest::newRow("another page, fresh values refused, then typing")
        << QStringList { "login", "403", "ok" } << SearchRun::PageState::Loaded
        << dash + "searched by typing: the learnt request gave another page: \u201cSign in\u201d"
        << "searched by typing" << int(SiteRecipe::Way::Typing) << false;
    // Every way failed: the site's own tells why, the others are in the tooltip.
    QTest::newRow("every way fails")
        << QStringList { "403", "403", "gone" } << SearchRun::PageState::Failed << dash + "HTTP 403"
        << "Also tried a fresh visit of the form: HTTP 403; typing into the page: the search field is gone"
        << -1 << true;
    // No answer at all: another way would fare no better.
    QTest::newRow("no answer") << QStringList { "down" } << SearchRun::PageState::Failed
                               << dash + "connection failed"
                               << "connection failed" << -1 << true;
}

void TestSearchRun::aWayRefusedGivesWayToTheNext()
{
    QFETCH(QStringList, answers);
    QFETCH(SearchRun::PageState, state);
    QFETCH(QString, entry);
    QFETCH(QString, tip);
    QFETCH(int, kept);
    QFETCH(bool, onShow);
    start({ { QStringLiteral("A"), 1, QStringLiteral("http://a.test/find?q=[ZPQ-SEARCH-TERM]&t=old") },
        { QStringLiteral("B"), 1 } });
    // The recipe gives the facts for every way but keeps the default way, Request, which the last
    // check expects when no other way worked.
    SiteRecipe facts;
    facts.formPage = QStringLiteral("http://a.test/form");
    facts.volatileFields = QStringList { QStringLiteral("t") };
    facts.typing = TypingRecord::fromJson(
        QStringLiteral("{\"page\":\"http://a.test/app\",\"fields\":[{\"value\":\"[ZPQ-SEARCH-TERM]\","
                       "\"locator\":{\"id\":\"q\"}}],\"submit\":{\"how\":\"enter\",\"field\":0}}"));
    facts.resultTitle = QStringLiteral("ZPQ-SEARCH-TERM results");
    SiteExtras(m_window->database()).write(1, facts);
    // Writing the extras does not mark the project modified, so the check below sees only what the
    // run did.
    QVERIFY(!m_window->lifecycle().isModified());
    QSignalSpy worked(&m_window->searchRun(), &SearchRun::anotherWayWorked);
    type(QStringLiteral("x"));
    search();
    // B finishes at once, so only A's ways are left in play.
    FakeBrowser *b = liveBrowsers().at(1);
    b->finishLoad(QUrl(b->navigations.first().address), QStringLiteral("B"));
    if (!onShow)
        child<QListWidget>("lstSelectSite")->setCurrentRow(1);

    QList<QPointer<FakeBrowser>> pages;
    for (int i = 0; i < answers.size(); ++i) {
        // The browser that now speaks for site position 0; each way tried replaces it.
        FakeBrowser *page = qobject_cast<FakeBrowser *>(m_window->searchRun().newestBrowser(0));
        QVERIFY(page);
        QVERIFY(!pages.contains(page)); // each way in a page of its own
        pages << page;
        // The same entry all along, loading again while another way is tried.
        QCOMPARE(searchedNames().size(), 2);
        QCOMPARE(m_window->resultsPane().pageState(0), SearchRun::PageState::Loading);
        answer(page, answers.at(i));
        if (i + 1 < answers.size())
            QTRY_VERIFY(m_window->searchRun().newestBrowser(0) != page);
    }
    QTRY_COMPARE(m_window->resultsPane().pageState(0), state);
    QCOMPARE(searchedNames().first(), entry);
    QVERIFY2(child<QListWidget>("lstSelectSite")->item(0)->toolTip().contains(tip),
        qPrintable(child<QListWidget>("lstSelectSite")->item(0)->toolTip()));
    QCOMPARE(searchedNames().at(1), QStringLiteral("B"));
    // The page that worked (or was tried last) speaks for the site.
    QCOMPARE(m_window->searchRun().newestBrowser(0), pages.last().data());
    QCOMPARE(m_window->resultsPane().currentBrowser(), onShow ? pages.last().data() : b);
    QCOMPARE(child<QLabel>("labRunSummary")->text(),
        state == SearchRun::PageState::Loaded
            ? QStringLiteral("2 of 2 loaded \u00b7 0 failed \u00b7 0 loading")
            : QStringLiteral("1 of 2 loaded \u00b7 1 failed \u00b7 0 loading"));

    // The window keeps the way that worked, and the project is modified.
    QCOMPARE(worked.size(), kept < 0 ? 0 : 1);
    if (kept >= 0) {
        // The signal's arguments: 0 is the site's id, 2 the way that worked, and 3 the entry text
        // after "A — ", which mid(4) gives by dropping those four characters.
        QCOMPARE(worked.first().at(0).toString(), QStringLiteral("1"));
        QCOMPARE(worked.first().at(2).value<SiteRecipe::Way>(), SiteRecipe::Way(kept));
        QCOMPARE(worked.first().at(3).toString(), entry.mid(4));
        // The project is marked modified only after the signal, hence the retrying check.
        QTRY_VERIFY(m_window->lifecycle().isModified());
    }
    QCoreApplication::processEvents();
    QCOMPARE(m_window->lifecycle().isModified(), kept >= 0);
    // The stored way is the one that worked, or Request when none did.
    QCOMPARE(CatalogueStore(m_window->database()).recipe(QStringLiteral("1")).way,
        kept < 0 ? SiteRecipe::Way::Request : SiteRecipe::Way(kept));
}

void TestSearchRun::newProjectWhileSearchIsOnShow()
{
    start({ { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 } });
    type(QStringLiteral("x"));
    search();
    const QList<FakeBrowser *> b = liveBrowsers();
    m_window->lifecycle().dxNewProjectClick();
    // The project was not modified, so no question is asked before it is replaced.
    QVERIFY(m_prompter->shown.isEmpty());
    QVERIFY(!m_window->resultsPane().inSearchMode());
    QVERIFY(child<QListWidget>("chkCategories")->isEnabled());
    QVERIFY(child<QListView>("lstSites")->isVisibleTo(m_window));
    // Late events of the old pages change nothing and raise nothing.
    emit b.at(1)->progressChange(50, 100);
    b.at(1)->finishLoad(QUrl(QStringLiteral("http://late/")), QStringLiteral("Late"));
    emit b.at(0)->canGoBackChanged(true);
    QVERIFY(m_prompter->shown.isEmpty());
}

QTEST_MAIN(TestSearchRun)
#include "tst_searchrun.moc"
