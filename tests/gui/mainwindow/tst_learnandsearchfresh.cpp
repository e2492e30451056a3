// Sites whose forms carry values that hold for one visit (a token spent on use, a token of the
// session, view state renewed on every load) are learnt in the main window's add-website dialog and
// searched with the real browser engine against a loopback server that refuses a stale value. A plain
// site beside them is still sent as learnt, without a visit of its form page.
#include "core/store/siteextras.h"
#include "gui/learn/addweb.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/web/webenginebrowser.h"
#include "httpserver.h"
#include "mainwindowharness.h"
#include "scriptedprompter.h"
#include "trickysites.h"
#include "webwait.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEnginePage>
#include <QtTest>

class TestLearnAndSearchFresh : public QObject
{
    Q_OBJECT

private slots:
    void learnThenSearch_data();
    void learnThenSearch();
};

void TestLearnAndSearchFresh::learnThenSearch_data()
{
    QTest::addColumn<TrickySites::Kind>("kind");
    QTest::addColumn<QStringList>("volatileFields");

    QTest::newRow("post form, token spent on use") << TrickySites::Kind::Once << QStringList { "csrf" };
    QTest::newRow("get form, token of the session")
        << TrickySites::Kind::Session << QStringList { "authenticity_token" };
    QTest::newRow("post form, view state of every load")
        << TrickySites::Kind::ViewState << QStringList { "__EVENTVALIDATION", "__VIEWSTATE" };
    QTest::newRow("plain get form") << TrickySites::Kind::Plain << QStringList();
}

void TestLearnAndSearchFresh::learnThenSearch()
{
    QFETCH(TrickySites::Kind, kind);
    QFETCH(QStringList, volatileFields);
    const QByteArray path = TrickySites::path(kind);

    HttpServer server;
    QVERIFY(server.start());
    TrickySites sites;
    server.setHandler([&sites](const HttpServer::Request &request) { return sites.answer(request); });

    MainWindowHarness h;
    h.useRealBrowsers();
    TfrmMain &window = h.start(QString(), QSize(1400, 900));
    TfrmAddWebsite *dialog = h.openAddWebsite(server.url(QString::fromLatin1(path)));
    QVERIFY(dialog);
    auto *learning = static_cast<WebEngineBrowser *>(dialog->browser())->page();
    QTRY_COMPARE_WITH_TIMEOUT(learning->title(), QStringLiteral("Search | Shop"), 20000);
    runJavaScript(learning,
        QStringLiteral("document.querySelector('[name=q]').value = 'ZPQ-SEARCH-TERM';"
                       "document.getElementById('go').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->addressTemplate().isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsFor(path + "/find").isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->probingForm(), 20000);
    QCOMPARE(dialog->volatileFields(), volatileFields);
    // The search repeated in the background picks the way: fresh values where the form has any.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->checkingReplay(), 60000);
    QCOMPARE(dialog->replayMessage(),
        volatileFields.isEmpty()
            ? QStringLiteral("Korvalt repeated this search in the background and got the same page: it will "
                             "send the learnt request.")
            : QStringLiteral("This site uses a one-time token; Korvalt will load the form first."));
    QVERIFY(h.saveLearntSite(dialog));
    const SiteRecipe extras = SiteExtras(window.database()).read(1);
    QCOMPARE(extras.formPage, server.url(QString::fromLatin1(path)).toString());
    QCOMPARE(extras.volatileFields, volatileFields);
    QCOMPARE(extras.chosenWay() == SiteRecipe::Way::Fresh, !volatileFields.isEmpty());
    // Tests that store a learnt site directly store what learning stores.
    const SiteRecipe stored = TrickySites::learnt(kind, server, QString()).site.recipe;
    QCOMPARE(extras.formLocator, stored.formLocator);
    QCOMPARE(extras.volatileFields, stored.volatileFields);
    QCOMPARE(extras.way, stored.way);

    // Every value handed out while learning goes stale, as it would by the next day.
    sites.forget();
    for (const QString &term : { QStringLiteral("red shoes"), QStringLiteral("salt & pepper"),
             QStringLiteral("caf\u00e9 cr\u00e8me") }) {
        server.clearRequests();
        sites.searchStatuses.clear();
        window.searchFields().box(QStringLiteral("1"))->clear();
        window.searchFields().box(QStringLiteral("1"))->setText(term);
        window.resultsPane().bGoClick();
        QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(0), SearchRun::PageState::Loaded, 20000);
        QCOMPARE(sites.searchStatuses, QList<int> { 200 });
        // A fresh site visits its form page once first; a plain one goes straight to its search.
        QCOMPARE(server.requestsFor(path).size(), volatileFields.isEmpty() ? 0 : 1);
        // The engine may ask for the site's icon at any moment; that is not a request of the search.
        int sent = 0;
        for (const HttpServer::Request &request : server.requests())
            sent += request.path() != "/favicon.ico" ? 1 : 0;
        QCOMPARE(sent, volatileFields.isEmpty() ? 1 : 2);
        auto *result = static_cast<WebEngineBrowser *>(window.resultsPane().currentBrowser())->page();
        QCOMPARE(
            runJavaScript(result, QStringLiteral("document.getElementById('term').textContent")).toString(),
            term);
    }
    QVERIFY(h.prompter.shown.isEmpty());
}

KORVALT_WEB_TEST_MAIN(TestLearnAndSearchFresh)
#include "tst_learnandsearchfresh.moc"
