// Twelve sites on three hosts through the real browser engine: every page loads, and never more
// pages load at once than the limits allow, overall and per host.
#include "gui/mainwindow/searchmain.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "httpserver.h"
#include "mainwindowharness.h"
#include "projectfixture.h"
#include "scriptedprompter.h"
#include "webwait.h"

#include <QHostAddress>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

class TestFanOutWeb : public QObject
{
    Q_OBJECT

private slots:
    void twelveSitesOnThreeHostsLoadWithinTheLimits();
};

void TestFanOutWeb::twelveSitesOnThreeHostsLoadWithinTheLimits()
{
    // A host of its own per server; where 127.0.0.2 cannot be bound, a port of its own.
    std::vector<std::unique_ptr<HttpServer>> servers;
    for (int i = 0; i < 3; ++i) {
        auto server = std::make_unique<HttpServer>();
        if (!server->start(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i))))
            QVERIFY(server->start());
        server->setHandler([](const HttpServer::Request &request) {
            if (request.path() != "/s")
                return HttpServer::Response::html(QByteArray(), 0);
            return HttpServer::Response::html(
                "<html><head><title>Results</title></head><body>found</body></html>", 200);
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

    // What the browsers themselves say: how many are busy with their first load, per host.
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

KORVALT_WEB_TEST_MAIN(TestFanOutWeb)
#include "tst_fanoutweb.moc"
