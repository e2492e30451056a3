// A search with the real browser engine against a loopback server.
#include "core/store/cataloguestore.h"
#include "core/store/siteextras.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/project/projectlifecycle.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "httpserver.h"
#include "mainwindowharness.h"
#include "projectfixture.h"
#include "scriptedprompter.h"
#include "webwait.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QtTest>

#include <memory>
#include <vector>

// Each private slot is one test case, and each builds its own loopback server, harness and
// project, so no state passes from one case to the next.
class TestSearchWeb : public QObject
{
    Q_OBJECT

private slots:
    void getAndPostSitesSearchedAtOnce();
    void entriesTellForbiddenAndUnreachableSites();
    void aSiteThatRefusesItsRequestIsSearchedByTyping();
    void launchSendsThePageOnShowAsItWasSent();
};

// Three sites on one host are searched in a single run: one by GET, one by POST and one whose page
// is held back so it is still loading when the test ends the run.
void TestSearchWeb::getAndPostSitesSearchedAtOnce()
{
    HttpServer server;
    QVERIFY(server.start());
    server.setPage("/get", "<html><title>GET results</title><body>found</body></html>");
    server.setPage("/post", "<html><title>POST results</title><body>found</body></html>");
    // The held-back page is set up so that it is still loading while the test checks the other two
    // sites, stops the run and closes the server.
    server.setPage("/never", HttpServer::Response::html("<html><title>late</title></html>", 60000));

    MainWindowHarness h;
    h.useRealBrowsers();
    const QString base = server.url(QString()).toString();
    // The GET template has the term in its query in upper case, and the POST template has it in a
    // body string in lower case; the test expects both to be replaced by the same encoded term.
    const QString project = ProjectFixture::create(h.filePath(QStringLiteral("p.tdl")), {},
        { { QStringLiteral("Get site"), 1, base + QStringLiteral("/get?q=[ZPQ-SEARCH-TERM]&page=1") },
            { QStringLiteral("Post site"), 1, base + QStringLiteral("/post"),
                QStringLiteral("query=[zpq-search-term]&kind=all&submit=Search") },
            { QStringLiteral("Slow site"), 1, base + QStringLiteral("/never?q=[ZPQ-SEARCH-TERM]") } });

    ScriptedPrompter &prompter = h.prompter;
    {
        TfrmMain &window = h.start(project);
        QVERIFY(prompter.shown.isEmpty());

        // Each character here would break an unencoded request: "&" splits fields, "%" starts an
        // escape, spaces end the request line, and "é" is not ASCII.
        window.searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("AT&T red shoes 50% é"));
        window.resultsPane().bGoClick();
        QVERIFY(prompter.shown.isEmpty());

        // The real engine loads asynchronously, so the test polls for up to 30 seconds until both
        // sites' requests have reached the server.
        QTRY_VERIFY_WITH_TIMEOUT(
            !server.requestsFor("/get").isEmpty() && !server.requestsFor("/post").isEmpty(), 30000);
        const HttpServer::Request get = server.requestsFor("/get").first();
        QCOMPARE(get.method, QByteArray("GET"));
        // Traced: "&" becomes %26, each space becomes "+", "%" becomes %25, and "é" becomes its
        // two UTF-8 bytes %C3%A9, while "page=1" from the template is kept as written.
        QCOMPARE(get.query(), QByteArray("q=AT%26T+red+shoes+50%25+%C3%A9&page=1"));
        const HttpServer::Request post = server.requestsFor("/post").first();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.body, QByteArray("query=AT%26T+red+shoes+50%25+%C3%A9&kind=all&submit=Search"));
        // A POST body is only read as form fields with this content type, so the test checks the
        // header as well as the body.
        QCOMPARE(post.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));

        // The two answering sites load; the slow one keeps loading without holding them up.
        QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(0), SearchRun::PageState::Loaded, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(1), SearchRun::PageState::Loaded, 30000);
        // Its turn comes once one of the two on its host has loaded.
        QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(2), SearchRun::PageState::Loading, 10000);
        // The address box shows the page on show; here that is the GET site's results, so it
        // carries the encoded query.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QLineEdit *>(QStringLiteral("edLink2"))
                                     ->text()
                                     .contains(QStringLiteral("/get?q=")),
            10000);
        // The slow site is shown and the run stopped while its page is still loading, and only
        // then is the server closed.
        window.resultsPane().SetBrowserVisible(window.resultsPane().searchedSiteIndices().at(2), true);
        window.resultsPane().bStop1Click();
        server.close();
    }
}

// The site list must name why a site failed: an HTTP error status for one and a refused connection
// for another, while the one that loads is listed by its name alone.
void TestSearchWeb::entriesTellForbiddenAndUnreachableSites()
{
    HttpServer server;
    QVERIFY(server.start());
    HttpServer::Response forbidden
        = HttpServer::Response::html("<html><title>No</title><body>no</body></html>");
    forbidden.status = 403;
    server.setPage("/forbidden", forbidden);
    server.setPage("/found", "<html><title>Found</title><body>yes</body></html>");
    // A second server is started only to get a real port, then closed, so that requests to that
    // address find nothing listening.
    HttpServer gone;
    QVERIFY(gone.start());
    const QString goneBase = gone.url(QString()).toString();
    gone.close(); // nobody listens there any more: the connection is refused

    MainWindowHarness h;
    h.useRealBrowsers();
    const QString base = server.url(QString()).toString();
    const QString project = ProjectFixture::create(h.filePath(QStringLiteral("p.tdl")), {},
        { { QStringLiteral("A forbidden"), 1, base + QStringLiteral("/forbidden?q=[ZPQ-SEARCH-TERM]") },
            { QStringLiteral("B gone"), 1, goneBase + QStringLiteral("/s?q=[ZPQ-SEARCH-TERM]") },
            { QStringLiteral("C found"), 1, base + QStringLiteral("/found?q=[ZPQ-SEARCH-TERM]") } });
    {
        TfrmMain &window = h.start(project);
        window.searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("tea"));
        window.resultsPane().bGoClick();
        QVERIFY(h.prompter.shown.isEmpty());

        auto *list = window.findChild<QListWidget *>(QStringLiteral("lstSelectSite"));
        auto *summary = window.findChild<QLabel *>(QStringLiteral("labRunSummary"));
        QVERIFY(list && summary);
        // Entry texts join the site name and the reason with a spaced em dash.
        const QString dash = QStringLiteral(" \u2014 ");
        QTRY_COMPARE_WITH_TIMEOUT(
            list->item(0)->text(), QStringLiteral("A forbidden") + dash + QStringLiteral("HTTP 403"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(list->item(1)->text(),
            QStringLiteral("B gone") + dash + QStringLiteral("connection refused"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(2), SearchRun::PageState::Loaded, 30000);
        // The entry of a site that loaded is its bare name, with no dash or reason.
        QCOMPARE(list->item(2)->text(), QStringLiteral("C found"));
        QCOMPARE(window.resultsPane().pageState(0), SearchRun::PageState::Failed);
        QCOMPARE(window.resultsPane().pageState(1), SearchRun::PageState::Failed);
        // Traced: one page loaded (C), two failed (A with 403, B refused), none still loading, out
        // of three sites.
        QCOMPARE(summary->text(), QStringLiteral("1 of 3 loaded \u00b7 2 failed \u00b7 0 loading"));
        server.close();
    }
}

// When the site's stored request is refused, the run falls back to filling in and submitting the
// site's own form, then records that way on the site.
void TestSearchWeb::aSiteThatRefusesItsRequestIsSearchedByTyping()
{
    // The site has come to refuse its learnt request; its own form still searches.
    HttpServer server;
    QVERIFY(server.start());
    HttpServer::Response refused
        = HttpServer::Response::html("<html><title>Forbidden</title><body>no robots</body></html>");
    refused.status = 403;
    server.setPage("/search", refused);
    server.setPage("/app",
        "<html><title>Shop</title><body><form action=/results><input type=search name=q id=q>"
        "<input type=submit value=Go></form></body></html>");
    // Only "/results" is built here: its title is the decoded query after the two characters "q=",
    // so a request with the query "q=tea" gets the title "tea results".
    server.setHandler([](const HttpServer::Request &request) {
        HttpServer::Response response;
        response.status = 0;
        if (request.path() == "/results") {
            response = HttpServer::Response::html("<html><title>"
                + QByteArray::fromPercentEncoding(request.query().mid(2))
                + " results</title><body>found</body></html>");
        }
        return response;
    });

    MainWindowHarness h;
    h.useRealBrowsers();
    const QString base = server.url(QString()).toString();
    const QString project = ProjectFixture::create(h.filePath(QStringLiteral("p.tdl")), {},
        { { QStringLiteral("Shop"), 1, base + QStringLiteral("/search?q=[ZPQ-SEARCH-TERM]") } });
    TfrmMain &window = h.start(project);
    SiteRecipe facts;
    // The typing record opens "/app", finds the field by id, name, tag, type and index, fills it
    // with the search term, and submits by pressing Enter in field 0.
    facts.typing = TypingRecord::fromJson(QStringLiteral("{\"page\":\"%1/app\",\"fields\":[{\"value\":"
                                                         "\"[ZPQ-SEARCH-TERM]\",\"locator\":{\"id\":\"q\","
                                                         "\"name\":\"q\",\"tag\":\"input\",\"type\":"
                                                         "\"search\",\"index\":0}}],\"submit\":{\"how\":"
                                                         "\"enter\",\"field\":0}}")
                                              .arg(base));
    QVERIFY(!facts.typing.isEmpty());
    // The expected title keeps the term placeholder; for the search "tea" it matches the "tea
    // results" page built by the handler.
    facts.resultTitle = QStringLiteral("ZPQ-SEARCH-TERM results");
    SiteExtras(window.database()).write(1, facts);
    // Writing these site extras alone does not mark the project as modified; only the fallback
    // below is expected to do that.
    QVERIFY(!window.lifecycle().isModified());

    window.searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("tea"));
    window.resultsPane().bGoClick();
    QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(0), SearchRun::PageState::Loaded, 30000);
    // The entry says how it was searched, and why.
    auto *list = window.findChild<QListWidget *>(QStringLiteral("lstSelectSite"));
    QTRY_COMPARE_WITH_TIMEOUT(list->item(0)->text(),
        QStringLiteral("Shop \u2014 searched by typing: the learnt request was refused (HTTP 403)"), 10000);
    QVERIFY(list->item(0)->toolTip().contains(QStringLiteral("searched by typing")));
    // The stored request is tried once and refused, then exactly one typed search reaches
    // "/results" with the term as the form sent it.
    QCOMPARE(server.requestsFor("/search").size(), 1);
    QCOMPARE(server.requestsFor("/results").size(), 1);
    QCOMPARE(server.requestsFor("/results").first().query(), QByteArray("q=tea"));
    // The page that worked is on show.
    Browser *shown = window.resultsPane().currentBrowser();
    QVERIFY(shown);
    QCOMPARE(shown->locationUrl().path(), QStringLiteral("/results"));
    QCOMPARE(shown->title(), QStringLiteral("tea results"));

    // The window keeps the way, and the project is modified.
    QTRY_VERIFY_WITH_TIMEOUT(window.lifecycle().isModified(), 5000);
    QCOMPARE(CatalogueStore(window.database()).recipe(QStringLiteral("1")).way, SiteRecipe::Way::Typing);
    QVERIFY(h.prompter.shown.isEmpty());
    MainWindowHarness::shot(&window, QStringLiteral("self-healed"));
    server.close();
}

// The copied and launched address must be the request the engine actually sent, and a page that a
// POST answered must be launched as that same POST.
void TestSearchWeb::launchSendsThePageOnShowAsItWasSent()
{
    HttpServer server;
    QVERIFY(server.start());
    // Every path answers "Found" except a non-POST request to "/find", which gets 405, so a launch
    // that reopens it as a GET would not count as a POST below.
    server.setHandler([](const HttpServer::Request &request) {
        HttpServer::Response answer
            = HttpServer::Response::html("<html><title>Found</title><body>yes</body></html>");
        // The search posts; an address opened as a GET is refused, as such sites do.
        if (request.path() == "/find" && request.method != "POST")
            answer.status = 405;
        return answer;
    });
    MainWindowHarness h;
    h.useRealBrowsers();
    const QString base = server.url(QString()).toString();
    // Site A's template has an escaped "~" in its path and another in its query; site B has one in
    // its POST body, so the test can see how each kind of escape is sent.
    const QString project = ProjectFixture::create(h.filePath(QStringLiteral("p.tdl")), {},
        { { QStringLiteral("A escapes"), 1, base + QStringLiteral("/a%7Eb?q=[ZPQ-SEARCH-TERM]%7E") },
            { QStringLiteral("B posts"), 1, base + QStringLiteral("/find"),
                QStringLiteral("q=[zpq-search-term]&sort=%7Enew") } });
    // The desktop's web browser, which opens what Launch hands it.
    QWebEngineProfile desktopProfile;
    std::vector<std::unique_ptr<QWebEnginePage>> desktopPages; // they go before their profile
    const auto openInDesktopBrowser = [&](const QUrl &url) {
        desktopPages.push_back(std::make_unique<QWebEnginePage>(&desktopProfile));
        // As a desktop browser: the engine keeps local pages from the network unless told otherwise.
        desktopPages.back()->settings()->setAttribute(
            QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        desktopPages.back()->load(url);
    };
    // This matches the raw request target, path and query together, so "/a~b?q=x%7E" is told apart
    // from any other spelling of the same address.
    const auto requestsFor = [&server](const QByteArray &target) {
        QList<HttpServer::Request> found;
        for (const HttpServer::Request &request : server.requests()) {
            if (request.target == target)
                found << request;
        }
        return found;
    };
    {
        TfrmMain &window = h.start(project);
        window.searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("x"));
        window.resultsPane().bGoClick();
        QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(0), SearchRun::PageState::Loaded, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(1), SearchRun::PageState::Loaded, 30000);
        // The engine sends the path's escape as the character it stands for, the query's as written.
        const QByteArray getTarget = "/a~b?q=x%7E";
        QCOMPARE(requestsFor(getTarget).size(), 1);
        const QList<HttpServer::Request> posted = requestsFor("/find");
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.first().body, QByteArray("q=x&sort=%7Enew"));

        // The address box, Copy URL and Launch: the request line as it arrived.
        auto *link = window.findChild<QLineEdit *>(QStringLiteral("edLink2"));
        // Traced: the box shows the server base followed by "/a~b?q=x%7E", in the form the request
        // line arrived in, not the template's "/a%7Eb".
        QTRY_COMPARE_WITH_TIMEOUT(link->text(), base + QString::fromLatin1(getTarget), 10000);
        window.findChild<QPushButton *>(QStringLiteral("bCopy"))->click();
        QCOMPARE(QApplication::clipboard()->text(), link->text());
        window.findChild<QPushButton *>(QStringLiteral("bLaunch"))->click();
        // Each click on Launch adds one address to "h.opened"; the test then loads that address in
        // its own engine page as a desktop browser would.
        QCOMPARE(h.opened.size(), 1);
        openInDesktopBrowser(h.opened.last());
        // A second request with the identical target shows that the launched address reproduces
        // the search request exactly.
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(getTarget).size(), 2, 20000);

        // The page a POST answered: Launch posts the same body again, rather than a refused GET.
        window.resultsPane().selectSearchedSite(SiteSelection::BrowseStep::Next);
        QTRY_COMPARE_WITH_TIMEOUT(link->text(), base + QStringLiteral("/find"), 10000);
        window.findChild<QPushButton *>(QStringLiteral("bLaunch"))->click();
        QCOMPARE(h.opened.size(), 2);
        openInDesktopBrowser(h.opened.last());
        // The relaunch must reach "/find" as a POST with the same body as the first search; a GET
        // would have been answered with 405.
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor("/find").size(), 2, 20000);
        QCOMPARE(requestsFor("/find").last().method, QByteArray("POST"));
        QCOMPARE(requestsFor("/find").last().body, posted.first().body);
        server.close();
    }
}

KORVALT_WEB_TEST_MAIN(TestSearchWeb)
#include "tst_searchweb.moc"
