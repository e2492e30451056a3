// The loopback sites that the search tests and benchmarks rely on to tell a replayed request from
// typing into the page: the stamp server's rule, and the pages' own scripts in the real engine. A
// fault here would pass for a fault of the program under test.
#include "httpserver.h"
#include "trickysites.h"
#include "webwait.h"

#include <QApplication>
#include <QDateTime>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>

class TestTrickySites : public QObject
{
    Q_OBJECT

private slots:
    void stampAcceptedOnceAndOnlyNow_data();
    void stampAcceptedOnceAndOnlyNow();
    void pageScriptsSearch_data();
    void pageScriptsSearch();
};

namespace {

HttpServer::Request stampSearch(const QByteArray &body)
{
    HttpServer::Request request;
    request.method = "POST";
    request.target = "/stamp/find";
    request.headers.insert("content-type", "application/x-www-form-urlencoded");
    request.body = body;
    return request;
}

} // namespace

void TestTrickySites::stampAcceptedOnceAndOnlyNow_data()
{
    QTest::addColumn<QByteArray>("stamp"); // "now" for the server's clock
    QTest::addColumn<qint64>("clockOffsetMs");
    QTest::addColumn<int>("status");

    QTest::newRow("stamped now") << QByteArray("now") << qint64(0) << 200;
    QTest::newRow("stamped just within the window")
        << QByteArray("now") << -(TrickySites::kStampWindowMs - 5000) << 200;
    QTest::newRow("stamped too long ago") << QByteArray("now") << TrickySites::kStampWindowMs + 5000 << 403;
    QTest::newRow("stamped ahead of the clock")
        << QByteArray("now") << -(TrickySites::kStampWindowMs + 5000) << 403;
    QTest::newRow("the learnt stamp") << QByteArray("learnt") << qint64(0) << 403;
    QTest::newRow("no stamp") << QByteArray() << qint64(0) << 403;
    QTest::newRow("not a number") << QByteArray("soon") << qint64(0) << 403;
}

void TestTrickySites::stampAcceptedOnceAndOnlyNow()
{
    QFETCH(QByteArray, stamp);
    QFETCH(qint64, clockOffsetMs);
    QFETCH(int, status);

    TrickySites sites;
    HttpServer server;
    QByteArray body;
    if (stamp == "learnt") {
        body = TrickySites::learnt(TrickySites::Kind::Stamp, server, QString())
                   .site.recipe.bodyTemplate.replace(TrickySites::kTermToken, QStringLiteral("red"))
                   .toUtf8();
    } else {
        if (stamp == "now")
            stamp = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        body = "q=red&ts=" + stamp;
    }
    sites.clockOffsetMs = clockOffsetMs;
    QCOMPARE(sites.answer(stampSearch(body)).status, status);
    // A stamp is never taken twice, whatever became of it the first time.
    QCOMPARE(sites.answer(stampSearch(body)).status, 403);
    QCOMPARE(sites.searchStatuses, (QList<int> { status, 403 }));
    QCOMPARE(sites.searchTerms, (QStringList { QStringLiteral("red"), QStringLiteral("red") }));
}

void TestTrickySites::pageScriptsSearch_data()
{
    QTest::addColumn<TrickySites::Kind>("kind");
    QTest::addColumn<QString>("submit");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("resultPath");

    const QString enter = QStringLiteral(
        "q.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', code: 'Enter', bubbles: true}));");
    const QString click = QStringLiteral("document.getElementById('go').click();");
    QTest::newRow("search without a form, Enter")
        << TrickySites::Kind::Spa << enter << QStringLiteral("Red & <Shoes>") << QByteArray("/spa");
    QTest::newRow("search without a form, click")
        << TrickySites::Kind::Spa << click << QStringLiteral("Red & <Shoes>") << QByteArray("/spa");
    QTest::newRow("form that lower-cases its term")
        << TrickySites::Kind::Lower << click << QStringLiteral("red & <shoes>") << QByteArray("/lower/find");
    QTest::newRow("form that stamps its submission")
        << TrickySites::Kind::Stamp << click << QStringLiteral("Red & <Shoes>") << QByteArray("/stamp/find");
}

void TestTrickySites::pageScriptsSearch()
{
    QFETCH(TrickySites::Kind, kind);
    QFETCH(QString, submit);
    QFETCH(QString, shown);
    QFETCH(QByteArray, resultPath);

    HttpServer server;
    QVERIFY(server.start());
    TrickySites sites;
    server.setHandler([&sites](const HttpServer::Request &request) { return sites.answer(request); });
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    page.load(server.url(QString::fromLatin1(TrickySites::path(kind))));
    QVERIFY(waitForLoad(&page));
    QCOMPARE(page.title(), QStringLiteral("Search | Shop"));
    runJavaScript(&page,
        QStringLiteral("(() => { const q = document.getElementById('q'); q.value = 'Red & <Shoes>';") + submit
            + QStringLiteral(" })();"));
    QTRY_COMPARE_WITH_TIMEOUT(page.title(), QStringLiteral("Results"), 10000);
    QCOMPARE(runJavaScript(&page, QStringLiteral("document.getElementById('term').textContent")).toString(),
        shown);
    QCOMPARE(sites.searchStatuses, QList<int> { 200 });
    QCOMPARE(sites.searchTerms, QStringList { shown });
    QCOMPARE(page.url().path().toLatin1(), resultPath);
    if (kind == TrickySites::Kind::Spa) {
        // Shown in place: the page was loaded once, and only its address changed.
        QCOMPARE(sites.pageVisits.value("/spa"), 1);
        QCOMPARE(page.url().query(QUrl::FullyEncoded), QStringLiteral("q=Red%20%26%20%3CShoes%3E"));
        QCOMPARE(server.requestsFor("/spa/api").size(), 1);
    }
}

KORVALT_WEB_TEST_MAIN(TestTrickySites)
#include "tst_trickysites.moc"
