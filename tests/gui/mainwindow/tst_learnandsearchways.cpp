// Every kind of loopback site is learnt in the main window's add-website dialog by typing the
// placeholder into its page with real key events, as a user does; the background check picks the
// way it is searched (its request, fresh form values, or typing into its page), and three searches
// later, after every one-visit value has gone stale, each is accepted and shows its term.
#include "core/store/cataloguestore.h"
#include "core/store/siteextras.h"
#include "gui/learn/addweb.h"
#include "gui/learn/backgroundchecks.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/project/projectlifecycle.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEnginePage>
#include <QtTest>

Q_DECLARE_METATYPE(TrickySites::Kind)

namespace {

// The user's own typing: the placeholder into the field named q (the page's first field), then
// Enter or a click on #go, an input or a button.
QString userTyping(const QString &page, bool enter, const QString &buttonTag)
{
    const QString submit = enter
        ? QStringLiteral("{\"how\":\"enter\",\"field\":0}")
        : QStringLiteral("{\"how\":\"click\",\"locator\":{\"id\":\"go\",\"tag\":\"%1\"}}").arg(buttonTag);
    return QStringLiteral(
        "{\"page\":\"%1\",\"fields\":[{\"value\":\"\",\"locator\":{\"name\":\"q\",\"index\":0}}],"
        "\"submit\":%2}")
        .arg(page, submit);
}

} // namespace

class TestLearnAndSearchWays : public QObject
{
    Q_OBJECT

private slots:
    void learnTypedThenSearch_data();
    void learnTypedThenSearch();
    void aCookieBannerClickIsNotTheSearch();
    void aQuickSaveIsCheckedAfterwards_data();
    void aQuickSaveIsCheckedAfterwards();
};

void TestLearnAndSearchWays::learnTypedThenSearch_data()
{
    QTest::addColumn<TrickySites::Kind>("kind");
    QTest::addColumn<bool>("enter"); // the user sets the search off with Enter, else with a click
    QTest::addColumn<bool>("byTyping"); // no request carries the placeholder as typed
    QTest::addColumn<QString>("mode");

    QTest::newRow("plain get form: its request") << TrickySites::Kind::Plain << true << false << QString();
    QTest::newRow("post form, token spent on use: fresh values")
        << TrickySites::Kind::Once << false << false << QStringLiteral("fresh");
    QTest::newRow("get form, token of the session: fresh values")
        << TrickySites::Kind::Session << true << false << QStringLiteral("fresh");
    QTest::newRow("get form, session token under a plain name: fresh values")
        << TrickySites::Kind::SessionKey << false << false << QStringLiteral("fresh");
    QTest::newRow("view state of every load: fresh values")
        << TrickySites::Kind::ViewState << false << false << QStringLiteral("fresh");
    QTest::newRow("single-page search by fetch and pushState: typing")
        << TrickySites::Kind::Spa << true << true << QStringLiteral("typing");
    QTest::newRow("script posts JSON and changes neither address nor title: typing")
        << TrickySites::Kind::SpaPost << false << true << QStringLiteral("typing");
    QTest::newRow("submit handler lower-cases the term: typing")
        << TrickySites::Kind::Lower << true << true << QStringLiteral("typing");
    QTest::newRow("script adds a time stamp: the check picks typing")
        << TrickySites::Kind::Stamp << false << false << QStringLiteral("typing");
}

void TestLearnAndSearchWays::learnTypedThenSearch()
{
    QFETCH(TrickySites::Kind, kind);
    QFETCH(bool, enter);
    QFETCH(bool, byTyping);
    QFETCH(QString, mode);
    const QByteArray path = TrickySites::path(kind);

    HttpServer server;
    QVERIFY(server.start());
    TrickySites sites;
    server.setHandler([&sites](const HttpServer::Request &request) { return sites.answer(request); });

    MainWindowHarness h;
    h.useRealBrowsers();
    TfrmMain &window = h.start(QString(), QSize(1400, 900));
    const QString page = server.url(QString::fromLatin1(path)).toString();
    TfrmAddWebsite *dialog = h.openAddWebsite(QUrl(page));
    QVERIFY(dialog);
    Browser *learning = dialog->browser();
    QTRY_COMPARE_WITH_TIMEOUT(learning->title(), QStringLiteral("Search | Shop"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), TfrmAddWebsite::Step::PerformSearch, 20000);
    bool typed = false;
    const QString buttonTag
        = kind == TrickySites::Kind::SpaPost ? QStringLiteral("button") : QStringLiteral("input");
    learning->typeIntoPage(TypingRecord::fromJson(userTyping(page, enter, buttonTag)),
        { QStringLiteral("ZPQ-SEARCH-TERM") }, [&typed](bool ok, const QString &reason) {
            QVERIFY2(ok, qPrintable(reason));
            typed = true;
        });
    QTRY_VERIFY_WITH_TIMEOUT(typed, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), TfrmAddWebsite::Step::NameSite, 20000);
    QCOMPARE(dialog->learntByTyping(), byTyping);
    QVERIFY(!dialog->typingRecord().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->probingForm() && !dialog->checkingReplay(), 90000);
    QCOMPARE(dialog->replayMode(), mode);
    const QString said = dialog->findChild<QLabel *>(QStringLiteral("labReplayWay"))->text();
    if (byTyping)
        QVERIFY2(said.startsWith(QStringLiteral("Site learnt (by typing)")), qPrintable(said));
    else if (mode == QLatin1String("fresh"))
        QCOMPARE(said, QStringLiteral("This site uses a one-time token; Korvalt will load the form first."));
    QVERIFY(h.saveLearntSite(dialog));
    QCOMPARE(SiteRecipe::modeText(SiteExtras(window.database()).read(1).way), mode);

    // Every value handed out while learning goes stale, as it would by the next day.
    sites.forget();
    for (const QString &term : { QStringLiteral("red shoes"), QStringLiteral("salt & pepper"),
             QStringLiteral("caf\u00e9 cr\u00e8me \u65e5\u672c") }) {
        sites.searchStatuses.clear();
        sites.searchTerms.clear();
        sites.pageVisits.clear();
        window.searchFields().box(QStringLiteral("1"))->clear();
        window.searchFields().box(QStringLiteral("1"))->setText(term);
        window.resultsPane().bGoClick();
        QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(0), SearchRun::PageState::Loaded, 30000);
        QCOMPARE(sites.searchStatuses, QList<int> { 200 });
        // Plain sites stay on the one-request path; the others load their page first.
        QCOMPARE(sites.pageVisits.value(path), mode.isEmpty() ? 0 : 1);
        const QString shown = kind == TrickySites::Kind::Lower ? term.toLower() : term;
        QCOMPARE(sites.searchTerms, QStringList { shown });
        auto *result = static_cast<WebEngineBrowser *>(window.resultsPane().currentBrowser())->page();
        QTRY_COMPARE_WITH_TIMEOUT(runJavaScript(result,
                                      QStringLiteral("document.getElementById('term') && "
                                                     "document.getElementById('term').textContent"))
                                      .toString(),
            shown, 10000);
    }
    QVERIFY(h.prompter.shown.isEmpty());
}

void TestLearnAndSearchWays::aCookieBannerClickIsNotTheSearch()
{
    HttpServer server;
    QVERIFY(server.start());
    TrickySites sites;
    server.setHandler([&sites](const HttpServer::Request &request) { return sites.answer(request); });
    MainWindowHarness h;
    h.useRealBrowsers();
    h.start(QString(), QSize(1400, 900));
    const QString page = server.url(QStringLiteral("/spapost")).toString();
    TfrmAddWebsite *dialog = h.openAddWebsite(QUrl(page));
    QVERIFY(dialog);
    Browser *learning = dialog->browser();
    QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), TfrmAddWebsite::Step::PerformSearch, 20000);

    // The user types the placeholder, then accepts the cookies before searching.
    const auto typeThenClick = [&](const QString &button) {
        bool done = false;
        const QString record = QStringLiteral(
            "{\"page\":\"%1\",\"fields\":[{\"value\":\"\",\"locator\":{\"label\":\"Find\",\"index\":0}}],"
            "\"submit\":{\"how\":\"click\",\"locator\":{\"id\":\"%2\",\"tag\":\"button\"}}}")
                                   .arg(page, button);
        learning->typeIntoPage(TypingRecord::fromJson(record), { QStringLiteral("ZPQ-SEARCH-TERM") },
            [&done](bool ok, const QString &reason) {
                QVERIFY2(ok, qPrintable(reason));
                done = true;
            });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    };
    typeThenClick(QStringLiteral("accept"));
    QTRY_COMPARE_WITH_TIMEOUT(sites.consents, 1, 10000);
    // Well past the moment a search set off by the click would have been learnt.
    QTest::qWait(2500);
    QCOMPARE(dialog->step(), TfrmAddWebsite::Step::PerformSearch);

    // The search button's request carries the term in its body: that click is the search.
    typeThenClick(QStringLiteral("go"));
    QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), TfrmAddWebsite::Step::NameSite, 20000);
    QVERIFY(dialog->learntByTyping());
    const QString learnt = dialog->typingRecord().toJson();
    QVERIFY2(learnt.contains(QStringLiteral("\"go\"")) && !learnt.contains(QStringLiteral("accept")),
        qPrintable(learnt));
    QCOMPARE(sites.searchTerms, QStringList { QStringLiteral("ZPQ-SEARCH-TERM") });
}

void TestLearnAndSearchWays::aQuickSaveIsCheckedAfterwards_data()
{
    QTest::addColumn<TrickySites::Kind>("kind");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("notice");

    QTest::newRow("token spent on use: the form is loaded first")
        << TrickySites::Kind::Once << QStringLiteral("fresh")
        << QStringLiteral("Shop: will load the form first");
    QTest::newRow("time stamp signed by the page's script: typing")
        << TrickySites::Kind::Stamp << QStringLiteral("typing")
        << QStringLiteral(
               "Shop: will type the terms into its page (the learnt request was refused: HTTP 403)");
}

void TestLearnAndSearchWays::aQuickSaveIsCheckedAfterwards()
{
    QFETCH(TrickySites::Kind, kind);
    QFETCH(QString, mode);
    QFETCH(QString, notice);
    HttpServer server;
    QVERIFY(server.start());
    TrickySites sites;
    server.setHandler([&sites](const HttpServer::Request &request) { return sites.answer(request); });
    MainWindowHarness h;
    h.useRealBrowsers();
    TfrmMain &window = h.start(QString(), QSize(1400, 900));
    // A distant site: the second visit of its form is still out when Save is clicked.
    sites.answerDelayMs = 400;
    const QString page = server.url(QString::fromLatin1(TrickySites::path(kind))).toString();
    TfrmAddWebsite *dialog = h.openAddWebsite(QUrl(page));
    QVERIFY(dialog);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), TfrmAddWebsite::Step::PerformSearch, 20000);
    bool typed = false;
    dialog->browser()->typeIntoPage(TypingRecord::fromJson(userTyping(page, false, QStringLiteral("input"))),
        { QStringLiteral("ZPQ-SEARCH-TERM") }, [&typed](bool ok, const QString &) { typed = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(typed, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), TfrmAddWebsite::Step::NameSite, 20000);

    // Saved as soon as Save can be clicked, before any verdict: the site is there at once, with the
    // way known so far.
    dialog->findChild<QLineEdit *>(QStringLiteral("edName"))->setText(QStringLiteral("Shop"));
    QVERIFY(h.saveLearntSite(dialog));
    QCOMPARE(window.database().query(QStringLiteral("SELECT COUNT(*) FROM sites")).text(0, 0),
        QStringLiteral("1"));
    QCOMPARE(window.siteChecks().pending(), 1);
    // A search before the verdict still ends on a page that shows the term.
    window.searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("red shoes"));
    window.resultsPane().bGoClick();
    QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(0), SearchRun::PageState::Loaded, 60000);
    auto *result = static_cast<WebEngineBrowser *>(window.resultsPane().currentBrowser())->page();
    QTRY_COMPARE_WITH_TIMEOUT(
        runJavaScript(result,
            QStringLiteral("document.getElementById('term') && document.getElementById('term').textContent"))
            .toString(),
        QStringLiteral("red shoes"), 10000);

    // The check goes on after the dialog has closed, stores the way that works and says so.
    QTRY_VERIFY_WITH_TIMEOUT(window.siteChecks().pending() == 0, 90000);
    QCOMPARE(window.notice(), notice);
    MainWindowHarness::shot(&window,
        QStringLiteral("verdict-")
            + QString::fromLatin1(QTest::currentDataTag())
                  .section(QLatin1Char(':'), 0, 0)
                  .replace(QLatin1Char(' '), QLatin1Char('-')));
    QCOMPARE(SiteRecipe::modeText(SiteExtras(window.database()).read(1).way), mode);
    // What the way needs was stored with it: the check found the token itself.
    QCOMPARE(SiteRecipe::modeText(CatalogueStore(window.database()).recipe(QStringLiteral("1")).searchWay()),
        mode);
    QVERIFY(window.lifecycle().isModified());
    QVERIFY(h.prompter.shown.isEmpty());
}

KORVALT_WEB_TEST_MAIN(TestLearnAndSearchWays)
#include "tst_learnandsearchways.moc"
