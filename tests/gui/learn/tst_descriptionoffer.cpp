// A page that describes its search: the add-website dialog offers to add the site from the
// description, learns the search it makes as the user's own, and the saved site searches, all with
// the real browser engine against a loopback server.
#include "gui/learn/addweb.h"
#include "gui/learn/searchdescriptionoffer.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/selection/siteselection.h"
#include "gui/web/webenginebrowser.h"
#include "httpserver.h"
#include "mainwindowharness.h"
#include "scriptedprompter.h"
#include "webwait.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEnginePage>
#include <QtTest>

class TestDescriptionOffer : public QObject
{
    Q_OBJECT

private slots:
    void addsTheSiteItDescribes();
};

void TestDescriptionOffer::addsTheSiteItDescribes()
{
    HttpServer server;
    QVERIFY(server.start());
    // The root page links its description through link rel="search" with the OpenSearch type; the
    // dialog is expected to find that link.
    server.setPage("/", R"(<html><head><title>Tea Archive</title>
<link rel="search" type="application/opensearchdescription+xml" title="Tea" href="/opensearch.xml">
</head><body><h1>Tea Archive</h1><p>Search with the box of your browser.</p></body></html>)");
    HttpServer::Response description;
    description.contentType = "application/opensearchdescription+xml";
    // The template points at /find on this same server, and arg fills in the address with the port
    // the server picked; {count?} is an optional parameter.
    description.body = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<OpenSearchDescription xmlns="http://a9.com/-/spec/opensearch/1.1/"><ShortName>Tea Archive</ShortName>
<InputEncoding>UTF-8</InputEncoding>
<Url type="text/html" template="%1?q={searchTerms}&amp;n={count?}&amp;from=osd"/></OpenSearchDescription>)")
                           .arg(server.url(QStringLiteral("/find")).toString())
                           .toUtf8();
    server.setPage("/opensearch.xml", description);
    server.setPage("/find", R"(<html><head><title>Tea results</title></head><body>Results</body></html>)");

    MainWindowHarness h;
    h.useRealBrowsers();
    TfrmMain &window = h.start(QString(), QSize(1400, 900));
    TfrmAddWebsite *dialog = h.openAddWebsite(server.url(QStringLiteral("/")));
    QVERIFY(dialog);
    auto *offer = dialog->findChild<QWidget *>(QStringLiteral("panSearchDescription"));
    QVERIFY(offer);
    // The offer only shows once the real browser has loaded the page, hence the long wait.
    QTRY_VERIFY_WITH_TIMEOUT(offer->isVisible(), 20000);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("labSearchDescription"))->text(),
        QStringLiteral("This site describes its search: add it now?"));
    QCOMPARE(dialog->searchDescriptionOffer()->description(), server.url(QStringLiteral("/opensearch.xml")));
    MainWindowHarness::shot(dialog, QStringLiteral("description-offer"));

    dialog->findChild<QPushButton *>(QStringLiteral("bAddFromDescription"))->click();
    // The description is fetched and read after the click, so the template is filled in later;
    // {searchTerms} becomes [ZPQ-SEARCH-TERM], &amp; is decoded, and the optional n is dropped.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->addressTemplate().isEmpty(), 20000);
    QCOMPARE(dialog->addressTemplate(),
        server.url(QStringLiteral("/find?q=[ZPQ-SEARCH-TERM]&from=osd")).toString());
    QVERIFY(!offer->isVisible());
    // After learning, the dialog probes the form and checks a replay; saving waits for both to
    // end, with up to a minute allowed.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->probingForm() && !dialog->checkingReplay(), 60000);
    MainWindowHarness::shot(dialog, QStringLiteral("description-learnt"));
    QVERIFY(h.saveLearntSite(dialog));
    QCOMPARE(window.selection().sites().count(), 1);

    // Requests made during learning are cleared, so the first /find request seen is the main
    // window's search.
    server.clearRequests();
    window.searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("green tea"));
    window.resultsPane().bGoClick();
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsFor("/find").isEmpty(), 20000);
    // "green tea" goes out form-encoded, the space as a plus, with from=osd kept and n still
    // absent.
    QCOMPARE(server.requestsFor("/find").first().query(), QByteArray("q=green+tea&from=osd"));
    QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(0), SearchRun::PageState::Loaded, 20000);
}

KORVALT_WEB_TEST_MAIN(TestDescriptionOffer)
#include "tst_descriptionoffer.moc"
