// Many sites through the real browser engine: every page loads, never more pages load their
// documents at once than the limits allow, overall and per host, and a page slow to settle or a
// host that does not answer holds up no other site.
#include "gui/mainwindow/searchmain.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "httpserver.h"
#include "mainwindowharness.h"
#include "projectfixture.h"
#include "scriptedprompter.h"
#include "webwait.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QtTest>

class TestFanOutWeb : public QObject
{
    Q_OBJECT

private slots:
    void twelveSitesOnThreeHostsLoadWithinTheLimits();
    void aPageWhoseImageNeverComesHoldsNoPlace();
    void twoSitesThatNeverAnswerTimeOutWhileTheOthersLoad();
};

namespace {

// A server on a loopback host of its own; where 127.0.0.N cannot be bound, a port of its own.
std::unique_ptr<HttpServer> startServer(int n)
{
    auto server = std::make_unique<HttpServer>();
    if (!server->start(QHostAddress(QStringLiteral("127.0.0.%1").arg(n))))
        server->start();
    return server;
}

bool allSettled(const ResultsPane &run, int count)
{
    for (int position = 0; position < count; ++position) {
        const SearchRun::PageState state = run.pageState(position);
        if (state == SearchRun::PageState::Loading || state == SearchRun::PageState::Waiting)
            return false;
    }
    return true;
}

} // namespace

void TestFanOutWeb::twelveSitesOnThreeHostsLoadWithinTheLimits()
{
    // A host of its own per server; where 127.0.0.2 cannot be bound, a port of its own.
    std::vector<std::unique_ptr<HttpServer>> servers;
    for (int i = 0; i < 3; ++i) {
        auto server = startServer(2 + i);
        QVERIFY(server->port() != 0);
        // Each page's picture comes a while after its document.
        server->setHandler([](const HttpServer::Request &request) {
            if (request.path() == "/picture")
                return HttpServer::Response::html("not really", 300);
            if (request.path() != "/s")
                return HttpServer::Response::html(QByteArray(), 0);
            return HttpServer::Response::html(
                "<html><head><title>Results</title></head><body>found<img src=/picture></body></html>", 200);
        });
        servers.push_back(std::move(server));
    }

    MainWindowHarness h;
    h.useRealBrowsers();
    QList<ProjectFixture::Site> sites;
    for (int i = 0; i < 12; ++i) {
        sites.append({ QStringLiteral("Site %1").arg(i, 2, 10, QLatin1Char('0')), 1,
            servers[i % 3]->url(QStringLiteral("/s?n=%1&q=[ZPQ-SEARCH-TERM]").arg(i)).toString() });
    }
    const QString project = ProjectFixture::create(h.filePath(QStringLiteral("p.tdl")), {}, sites);
    TfrmMain &window = h.start(project);
    ResultsPane &run = window.resultsPane();
    QCOMPARE(run.run().maxLoads(), SearchRun::kDefaultMaxLoads);
    QCOMPARE(run.run().maxLoadsPerHost(), SearchRun::kDefaultMaxLoadsPerHost);

    // How many sites' pages are still loading their documents, overall and per host.
    int mostAtOnce = 0;
    int mostOnAHost = 0;
    QTimer sample;
    sample.setInterval(5);
    QObject::connect(&sample, &QTimer::timeout, [&] {
        QHash<QString, int> perHost;
        int busy = 0;
        const QVector<int> searched = run.searchedSiteIndices();
        for (int position = 0; position < searched.size(); ++position) {
            if (run.pageState(position) != SearchRun::PageState::Loading)
                continue;
            ++busy;
            mostOnAHost = qMax(mostOnAHost, ++perHost[run.run().turnHost(searched.at(position))]);
        }
        mostAtOnce = qMax(mostAtOnce, busy);
    });
    sample.start();

    window.searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("tea"));
    run.bGoClick();
    QVERIFY(h.prompter.shown.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int position = 0; position < 12; ++position) {
                if (run.pageState(position) != SearchRun::PageState::Loaded)
                    return false;
            }
            return true;
        }(),
        90000);
    sample.stop();
    QVERIFY2(mostAtOnce <= SearchRun::kDefaultMaxLoads, qPrintable(QString::number(mostAtOnce)));
    QVERIFY2(mostOnAHost <= SearchRun::kDefaultMaxLoadsPerHost, qPrintable(QString::number(mostOnAHost)));
    QVERIFY(mostOnAHost >= 1);
    // Each site asked its own server, once.
    for (const auto &server : servers)
        QCOMPARE(server->requestsFor("/s").size(), 4);
    QCOMPARE(run.pageCount(), 12);
    for (auto &server : servers)
        server->close();
}

void TestFanOutWeb::aPageWhoseImageNeverComesHoldsNoPlace()
{
    auto server = startServer(2);
    QVERIFY(server->port() != 0);
    server->setHandler([](const HttpServer::Request &request) {
        if (request.path() == "/picture")
            return HttpServer::Response::html("never", 600000);
        if (request.query().contains("n=2"))
            return HttpServer::Response::html(
                "<html><head><title>Pictured</title></head><body>found<img src=/picture></body></html>");
        return HttpServer::Response::html(
            "<html><head><title>Results</title></head><body>found</body></html>");
    });

    MainWindowHarness h;
    h.useRealBrowsers();
    QList<ProjectFixture::Site> sites;
    for (int i = 0; i < 6; ++i) {
        sites.append({ QStringLiteral("Site %1").arg(i), 1,
            server->url(QStringLiteral("/s?n=%1&q=[ZPQ-SEARCH-TERM]").arg(i)).toString() });
    }
    const QString project = ProjectFixture::create(h.filePath(QStringLiteral("p.tdl")), {}, sites);
    TfrmMain &window = h.start(project);
    ResultsPane &run = window.resultsPane();
    // One page at a time: a place held until the picture came would hold every later site up to
    // the time limit.
    run.run().setLoadLimits(1, 1);
    QCOMPARE(run.run().timeoutMs(), SearchRun::kDefaultTimeoutMs);
    window.searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("tea"));
    QElapsedTimer clock;
    clock.start();
    run.bGoClick();
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(run, 6), 20000);
    QVERIFY2(clock.elapsed() < SearchRun::kDefaultTimeoutMs, qPrintable(QString::number(clock.elapsed())));
    for (int position = 0; position < 6; ++position)
        QCOMPARE(run.pageState(position), SearchRun::PageState::Loaded);
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("labRunSummary"))->text(),
        QStringLiteral("6 of 6 loaded \u00b7 0 failed \u00b7 0 loading"));
    QCOMPARE(window.findChild<QListWidget *>(QStringLiteral("lstSelectSite"))->item(2)->text(),
        QStringLiteral("Site 2"));
    // Its picture was asked for and is still on its way.
    QCOMPARE(server->requestsFor("/picture").size(), 1);
    Browser *pictured = run.run().newestBrowser(run.searchedSiteIndices().at(2));
    QVERIFY(pictured && pictured->isBusy());
    QCOMPARE(pictured->title(), QStringLiteral("Pictured"));
    for (int n = 0; n < 6; ++n)
        QCOMPARE(server->requestsFor("/s").at(n).query().left(3), QByteArray("n=") + QByteArray::number(n));
    server->close();
}

void TestFanOutWeb::twoSitesThatNeverAnswerTimeOutWhileTheOthersLoad()
{
    auto silent = startServer(2);
    silent->setHandler(
        [](const HttpServer::Request &) { return HttpServer::Response::html("late", 600000); });
    std::vector<std::unique_ptr<HttpServer>> servers;
    for (int i = 0; i < 2; ++i) {
        servers.push_back(startServer(3 + i));
        servers.back()->setPage("/s", "<html><head><title>Results</title></head><body>found</body></html>");
    }
    QVERIFY(silent->port() != 0 && servers[0]->port() != 0 && servers[1]->port() != 0);

    MainWindowHarness h;
    h.useRealBrowsers();
    QList<ProjectFixture::Site> sites;
    const QVector<int> silentAt { 1, 4 };
    for (int i = 0; i < 10; ++i) {
        HttpServer &server = silentAt.contains(i) ? *silent : *servers[i % 2];
        sites.append({ QStringLiteral("Site %1").arg(i), 1,
            server.url(QStringLiteral("/s?n=%1&q=[ZPQ-SEARCH-TERM]").arg(i)).toString() });
    }
    const QString project = ProjectFixture::create(h.filePath(QStringLiteral("p.tdl")), {}, sites);
    TfrmMain &window = h.start(project);
    ResultsPane &run = window.resultsPane();
    // The silent host takes its two places and keeps them to the time limit; one place is left
    // for the eight others.
    run.run().setLoadLimits(3, 2);
    run.run().setTimeoutMs(2000);
    window.searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("tea"));
    run.bGoClick();
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(run, 10), 30000);
    auto *list = window.findChild<QListWidget *>(QStringLiteral("lstSelectSite"));
    for (int position = 0; position < 10; ++position) {
        if (silentAt.contains(position)) {
            QCOMPARE(run.pageState(position), SearchRun::PageState::Failed);
            QCOMPARE(list->item(position)->text(),
                QStringLiteral("Site %1 \u2014 timed out: no answer in 2 s").arg(position));
        } else {
            QCOMPARE(run.pageState(position), SearchRun::PageState::Loaded);
        }
    }
    QCOMPARE(silent->requestsFor("/s").size(), 2);
    // Pages read by now tell their verdicts in the summary instead of "loaded".
    const QString summary = window.findChild<QLabel *>(QStringLiteral("labRunSummary"))->text();
    QVERIFY2(summary.contains(QStringLiteral("2 failed")), qPrintable(summary));
    QVERIFY2(summary == QStringLiteral("8 of 10 loaded \u00b7 2 failed \u00b7 0 loading")
            || !summary.contains(QStringLiteral("loading")),
        qPrintable(summary));
    list->setCurrentRow(1);
    MainWindowHarness::shot(&window, QStringLiteral("timed-out"));
    silent->close();
    for (auto &server : servers)
        server->close();
}

KORVALT_WEB_TEST_MAIN(TestFanOutWeb)
#include "tst_fanoutweb.moc"
