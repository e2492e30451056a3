// A search with the real browser engine against a loopback server.
#include "gui/mainwindow/searchmain.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "httpserver.h"
#include "mainwindowharness.h"
#include "projectfixture.h"
#include "scriptedprompter.h"
#include "webwait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

class TestSearchWeb : public QObject
{
    Q_OBJECT

private slots:
    void getAndPostSitesSearchedAtOnce();
    void entriesTellForbiddenAndUnreachableSites();
};

void TestSearchWeb::getAndPostSitesSearchedAtOnce()
{
    HttpServer server;
    QVERIFY(server.start());
    server.setPage("/get", "<html><title>GET results</title><body>found</body></html>");
    server.setPage("/post", "<html><title>POST results</title><body>found</body></html>");
    server.setPage("/never", HttpServer::Response::html("<html><title>late</title></html>", 60000));

    MainWindowHarness h;
    h.useRealBrowsers();
    const QString base = server.url(QString()).toString();
    const QString project = ProjectFixture::create(h.filePath(QStringLiteral("p.tdl")), {},
        { { QStringLiteral("Get site"), 1, base + QStringLiteral("/get?q=[ZPQ-SEARCH-TERM]&page=1") },
            { QStringLiteral("Post site"), 1, base + QStringLiteral("/post"),
                QStringLiteral("query=[zpq-search-term]&kind=all&submit=Search") },
            { QStringLiteral("Slow site"), 1, base + QStringLiteral("/never?q=[ZPQ-SEARCH-TERM]") } });

    ScriptedPrompter &prompter = h.prompter;
    {
        TfrmMain &window = h.start(project);
        QVERIFY(prompter.shown.isEmpty());

        window.searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("AT&T red shoes 50% é"));
        window.resultsPane().bGoClick();
        QVERIFY(prompter.shown.isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(
            !server.requestsFor("/get").isEmpty() && !server.requestsFor("/post").isEmpty(), 30000);
        const HttpServer::Request get = server.requestsFor("/get").first();
        QCOMPARE(get.method, QByteArray("GET"));
        QCOMPARE(get.query(), QByteArray("q=AT%26T+red+shoes+50%25+%C3%A9&page=1"));
        const HttpServer::Request post = server.requestsFor("/post").first();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.body, QByteArray("query=AT%26T+red+shoes+50%25+%C3%A9&kind=all&submit=Search"));
        QCOMPARE(post.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));

        // The two answering sites load; the slow one keeps loading without holding them up.
        QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(0), SearchRun::PageState::Loaded, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(1), SearchRun::PageState::Loaded, 30000);
        // Its turn comes once one of the two on its host has loaded.
        QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(2), SearchRun::PageState::Loading, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QLineEdit *>(QStringLiteral("edLink2"))
                                     ->text()
                                     .contains(QStringLiteral("/get?q=")),
            10000);
        window.resultsPane().SetBrowserVisible(window.resultsPane().searchedSiteIndices().at(2), true);
        window.resultsPane().bStop1Click();
        server.close();
    }
}

void TestSearchWeb::entriesTellForbiddenAndUnreachableSites()
{
    HttpServer server;
    QVERIFY(server.start());
    HttpServer::Response forbidden
        = HttpServer::Response::html("<html><title>No</title><body>no</body></html>");
    forbidden.status = 403;
    server.setPage("/forbidden", forbidden);
    server.setPage("/found", "<html><title>Found</title><body>yes</body></html>");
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
        const QString dash = QStringLiteral(" \u2014 ");
        QTRY_COMPARE_WITH_TIMEOUT(
            list->item(0)->text(), QStringLiteral("A forbidden") + dash + QStringLiteral("HTTP 403"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(list->item(1)->text(),
            QStringLiteral("B gone") + dash + QStringLiteral("connection refused"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(2), SearchRun::PageState::Loaded, 30000);
        QCOMPARE(list->item(2)->text(), QStringLiteral("C found"));
        QCOMPARE(window.resultsPane().pageState(0), SearchRun::PageState::Failed);
        QCOMPARE(window.resultsPane().pageState(1), SearchRun::PageState::Failed);
        QCOMPARE(summary->text(), QStringLiteral("1 of 3 loaded \u00b7 2 failed \u00b7 0 loading"));
        server.close();
    }
}

KORVALT_WEB_TEST_MAIN(TestSearchWeb)
#include "tst_searchweb.moc"
