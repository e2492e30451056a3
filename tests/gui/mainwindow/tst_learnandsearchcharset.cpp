// A site whose form is sent in another charset, or as multipart/form-data, is learnt in the main
// window's add-website dialog and searched: the search sends the entries as the site's form would,
// with the real browser engine against a loopback server.
#include "core/recipe/charsetencoding.h"
#include "core/store/siteextras.h"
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

class TestLearnAndSearchCharset : public QObject
{
    Q_OBJECT

private slots:
    void learnThenSearch_data();
    void learnThenSearch();
};

void TestLearnAndSearchCharset::learnThenSearch_data()
{
    // Each row gives the form's HTML, the content type the page is served with, the term searched
    // for, the charset and enctype the site must be saved with, and the target and body the search
    // must send.
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("charset"); // stored with the site
    QTest::addColumn<QString>("enctype");
    QTest::addColumn<QByteArray>("target"); // what the search sends
    QTest::addColumn<QByteArray>("body"); // its boundary, if any, as BOUNDARY

    // The action's %7E must reach the server as written; the multipart body carries q then kind in
    // document order, the term's é and € each as a single windows-1252 byte, and the kind value
    // with its entity turned into a bare '&', unescaped.
    QTest::newRow("windows-1252 multipart, action with an escape QUrl decodes")
        << QByteArray(R"(<form action="/find?from=%7Ehome" method="post" enctype="multipart/form-data">
<input name="q"><input type="hidden" name="kind" value="a &amp; b"><input type="submit" id="go"></form>)")
        << QByteArray("text/html; charset=windows-1252") << QStringLiteral("café ~ €5") << "windows-1252"
        << "multipart/form-data" << QByteArray("/find?from=%7Ehome")
        << QByteArray("--BOUNDARY\r\nContent-Disposition: form-data; name=\"q\"\r\n\r\ncaf\xe9 ~ \x80"
                      "5\r\n--BOUNDARY\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\na & b\r\n"
                      "--BOUNDARY--\r\n");
    // The expected query is built with formEncodeIn from the same term and charset; a GET sends no
    // body, so the expected body is empty.
    QTest::newRow("Shift_JIS get") << QByteArray(
        R"(<form action="/find" method="get"><input name="q"><input type="submit" id="go"></form>)")
                                   << QByteArray("text/html; charset=Shift_JIS")
                                   << QStringLiteral("Ёжик ~50%") << "Shift_JIS"
                                   << "application/x-www-form-urlencoded"
                                   << "/find?q="
            + formEncodeIn(QStringLiteral("Ёжик ~50%"), QStringLiteral("Shift_JIS")).toLatin1()
                                   << QByteArray();
}

void TestLearnAndSearchCharset::learnThenSearch()
{
    QFETCH(QByteArray, form);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, term);
    QFETCH(QString, charset);
    QFETCH(QString, enctype);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);

    HttpServer server;
    QVERIFY(server.start());
    HttpServer::Response page = HttpServer::Response::html(
        "<html><head><title>Find | Shop</title></head><body>" + form + "</body></html>");
    // Only the content type changes from the html() default, so the page declares its charset in
    // the header.
    page.contentType = contentType;
    server.setPage("/", page);
    server.setPage("/find", R"(<html><head><title>Results</title></head><body>Results</body></html>)");

    MainWindowHarness h;
    h.useRealBrowsers();
    TfrmMain &window = h.start(QString(), QSize(1400, 900));
    TfrmAddWebsite *dialog = h.openAddWebsite(server.url(QStringLiteral("/")));
    QVERIFY(dialog);
    auto *learning = static_cast<WebEngineBrowser *>(dialog->browser())->page();
    QTRY_COMPARE_WITH_TIMEOUT(learning->title(), QStringLiteral("Find | Shop"), 20000);
    runJavaScript(learning,
        QStringLiteral("document.querySelector('[name=q]').value = 'ZPQ-SEARCH-TERM';"
                       "document.getElementById('go').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->addressTemplate().isEmpty(), 20000);
    // Learning happens as the form is sent; the request itself reaches the server a little later and
    // must not be taken for the search below.
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsFor("/find").isEmpty(), 20000);
    // The charset learnt from the form equals the one the page was served with.
    QCOMPARE(dialog->learntForm().charset, charset);
    // So is the learnt search's repeat in the background.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->probingForm() && !dialog->checkingReplay(), 60000);
    QVERIFY(h.saveLearntSite(dialog));
    // Reads back the extras stored under id 1 and checks that charset and enctype were saved with
    // the site.
    const SiteRecipe extras = SiteExtras(window.database()).read(1);
    QCOMPARE(extras.charset, charset);
    QCOMPARE(extras.enctype, enctype);

    // Learning's requests are cleared, so the first /find request after this is the search.
    server.clearRequests();
    window.searchFields().box(QStringLiteral("1"))->setText(term);
    window.resultsPane().bGoClick();
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsFor("/find").isEmpty(), 20000);
    const HttpServer::Request sent = server.requestsFor("/find").first();
    QCOMPARE(sent.target, target);
    QByteArray received = sent.body;
    const QByteArray type = sent.headers.value("content-type");
    // The multipart boundary changes from one request to the next, so it is read from the header
    // after '=' and replaced in the body, e.g. boundary=XYZ turns "--XYZ--" into "--BOUNDARY--";
    // the GET row skips this and compares an empty body.
    if (!body.isEmpty() && enctype == QLatin1String("multipart/form-data")) {
        QVERIFY2(type.startsWith("multipart/form-data; boundary="), type.constData());
        received.replace(type.mid(type.indexOf('=') + 1), "BOUNDARY");
    }
    QCOMPARE(received, body);
    // The results page must load, and no message may be shown during learning or searching.
    QTRY_COMPARE_WITH_TIMEOUT(window.resultsPane().pageState(0), SearchRun::PageState::Loaded, 20000);
    QVERIFY(h.prompter.shown.isEmpty());
}

KORVALT_WEB_TEST_MAIN(TestLearnAndSearchCharset)
#include "tst_learnandsearchcharset.moc"
