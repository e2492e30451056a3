// A site learnt in the main window's add-website dialog is listed and searched with typed terms,
// all with the real browser engine against a loopback server.
#include "gui/learn/addweb.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/selection/siteselection.h"
#include "gui/web/webenginebrowser.h"
#include "httpserver.h"
#include "mainwindowharness.h"
#include "scriptedprompter.h"
#include "webwait.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEnginePage>
#include <QtTest>

class TestLearnAndSearch : public QObject
{
    Q_OBJECT

private slots:
    void learnThenSearch();
};

void TestLearnAndSearch::learnThenSearch()
{
    HttpServer server;
    QVERIFY(server.start());
    // The page title is "Find shoes | Shoe Shop"; the name learnt from it is the part after the
    // '|'.
    server.setPage("/", R"(<html><head><title>Find shoes | Shoe Shop</title></head><body>
<h1>Shoe Shop</h1><form action="/find" method="get"><input name="q"><input type="hidden" name="sort" value="new">
<input type="submit" id="go" value="Find"></form></body></html>)");
    server.setPage("/find", R"(<html><head><title>Results</title></head><body>Results</body></html>)");

    MainWindowHarness h;
    // Real browser engines are used, so pages load from the loopback server.
    h.useRealBrowsers();
    ScriptedPrompter &prompter = h.prompter;
    TfrmMain &window = h.start(QString(), QSize(1400, 900));
    QVERIFY(prompter.shown.isEmpty());

    // Opens the add-website dialog already pointed at the shop's front page.
    TfrmAddWebsite *dialog = h.openAddWebsite(server.url(QStringLiteral("/")));
    QVERIFY(dialog);
    auto *page = static_cast<WebEngineBrowser *>(dialog->browser())->page();
    QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("Find shoes | Shoe Shop"), 20000);
    runJavaScript(page,
        QStringLiteral("document.querySelector('[name=q]').value = 'ZPQ-SEARCH-TERM';"
                       "document.getElementById('go').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->addressTemplate().isEmpty(), 20000);
    // The template brackets the term in the query and keeps the hidden sort=new field after it.
    QCOMPARE(dialog->addressTemplate(),
        server.url(QStringLiteral("/find?q=[ZPQ-SEARCH-TERM]&sort=new")).toString());
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("edName"))->text(), QStringLiteral("Shoe Shop"));
    QTRY_VERIFY_WITH_TIMEOUT(page->title() == QStringLiteral("Results"), 10000);
    // The learnt search is repeated once in the background; its request must not be taken for the
    // search below.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->probingForm() && !dialog->checkingReplay(), 60000);
    MainWindowHarness::shot(dialog, QStringLiteral("learnt"));
    // Saving must succeed and leave exactly one site in the selection, with the learnt name, and
    // mark the main window as modified.
    QVERIFY(h.saveLearntSite(dialog));

    QCOMPARE(window.selection().sites().count(), 1);
    QCOMPARE(window.selection().sites().entry(0).name, QStringLiteral("Shoe Shop"));
    QCOMPARE(window.selection().siteTotal(), 1);
    QCOMPARE(window.findChild<QWidget *>(QStringLiteral("panModified"))->property("text").toString(),
        QStringLiteral("Modified"));

    // Requests from learning and its background repeat are cleared, so only the search below is
    // counted.
    server.clearRequests();
    window.searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("blue suede & co"));
    window.resultsPane().bGoClick();
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsFor("/find").isEmpty(), 20000);
    // The typed words fill the bracketed slot with form escaping: spaces become '+' and '&'
    // becomes %26, e.g. "blue suede & co" gives q=blue+suede+%26+co, and sort=new is kept.
    QCOMPARE(server.requestsFor("/find").first().query(), QByteArray("q=blue+suede+%26+co&sort=new"));
    // The first results page must finish loading, with no message shown along the way.
    QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(0), SearchRun::PageState::Loaded, 20000);
    MainWindowHarness::shot(&window, QStringLiteral("searched"));
    QVERIFY(prompter.shown.isEmpty());
}

KORVALT_WEB_TEST_MAIN(TestLearnAndSearch)
#include "tst_learnandsearch.moc"
