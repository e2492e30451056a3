// Learning against real pages: Qt WebEngine, headless, talking to a loopback server of the test's
// own. What the server receives is the truth the captured requests are checked against.
#include "core/store/database.h"
#include "core/store/schema.h"
#include "gui/learn/addweb.h"
#include "gui/learn/addwebsitehost.h"
#include "gui/web/browserprofile.h"
#include "gui/web/webenginebrowser.h"
#include "httpserver.h"
#include "scriptedprompter.h"
#include "webwait.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWebEnginePage>
#include <QtTest>

#include <memory>

namespace {

// One beforeNavigate report as the browser raised it: the address, the body that went with it, and
// whether the main frame or a sub-frame sent it.
struct Observation
{
    QUrl url;
    QByteArray body;
    bool isMainFrame = true;
};

// Gives the dialog one category, "General" with id "1", records the index of each tickCategory
// call in order, counts siteAdded calls and ignores the other notifications.
class RecordingHost final : public AddWebsiteHost
{
public:
    QList<int> ticked;
    int sitesAdded = 0;
    QStringList categoryNames() const override { return { QStringLiteral("General") }; }
    QStringList categoryIds() const override { return { QStringLiteral("1") }; }
    void tickCategory(int index) override { ticked << index; }
    void SetDirty() override { }
    void siteAdded() override { ++sitesAdded; }
    void searchFieldsChanged() override { }
};

// The action carries its own query, a hidden field literally named "action" sits beside it, the
// token holds characters that must be escaped, the textarea has a line break, and two named submit
// buttons mean only the clicked one may appear in the body.
const QByteArray kSearchPost = R"(<html><head><title>Find - Example Books</title></head><body>
<form method="post" action="/results?src=form">
  <input type="hidden" name="token" value="a b&amp;c=d/&#233;*~!">
  <input type="hidden" name="action" value="search">
  <input name="q"> <textarea name="note">one
two</textarea>
  <input type="submit" name="go" value="Search now"> <input type="submit" name="other" value="Other">
</form></body></html>)";

// The submit is an unnamed button, so only q and the hidden lang field go into the query, in
// document order.
const QByteArray kSearchGet = R"(<html><head><title>Catalogue | Example Books</title></head><body>
<form method="get" action="/find"><input name="q"><input type="hidden" name="lang" value="en">
<button id="go" type="submit">Go</button></form></body></html>)";

// The form is sent by form.submit() from a link's click handler, so no submit button takes part
// and no button name is added to the body.
const QByteArray kScriptPost = R"(<html><head><title>Scripted</title></head><body>
<form id="f" method="post" action="/results"><input name="q"><input type="hidden" name="page" value="1"></form>
<a id="go" href="#" onclick="document.getElementById('f').submit(); return false;">Search</a></body></html>)";

// The frame loads /search-post from the same loopback origin, so scripts in the outer page can
// reach its document and its submission comes from a sub-frame.
const QByteArray kFramed = R"(<html><head><title>Framed</title></head><body>
<iframe id="inner" src="/search-post" width="600" height="300"></iframe></body></html>)";

// Served for both /results and /find; the title "Results" is what the tests wait for to know a
// submission's page has loaded.
const QByteArray kResults = "<html><head><title>Results</title></head><body>Results</body></html>";

} // namespace

// init gives every test a fresh temporary directory, a started server holding the fixed pages and
// a browser profile stored in that directory; cleanup tears them down in reverse.
class TestLearnWeb final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reportsSubmittedForms_data();
    void reportsSubmittedForms();
    void postsExactBytes();
    void learnsLoginThenSearch();
    void learnsGetSearchAfterUnreachableAddress();
    void popUps();

private:
    // Holds the profile's files, so it must outlive m_profile; cleanup resets the profile first
    // and removes this directory last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<BrowserProfile> m_profile;
};

void TestLearnWeb::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<HttpServer>();
    // If the server cannot start, QVERIFY returns from init at once and the test is reported as
    // failed.
    QVERIFY(m_server->start());
    m_server->setPage("/search-post", kSearchPost);
    m_server->setPage("/search-get", kSearchGet);
    m_server->setPage("/scripted", kScriptPost);
    m_server->setPage("/framed", kFramed);
    m_server->setPage("/results", kResults);
    m_server->setPage("/find", kResults);
    // Created last and on the fresh directory, so each test's profile begins with nothing stored
    // by an earlier one.
    m_profile = std::make_unique<BrowserProfile>(m_dir->path());
}

void TestLearnWeb::cleanup()
{
    // The profile goes before the directory it stores its files in, and the server goes before the
    // directory is removed.
    m_profile.reset();
    m_server.reset();
    // The engine lets go of the profile's files a little after the profile is gone.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(m_dir->path()).removeRecursively(), 5000);
    m_dir.reset();
}

// Each row names the page to load, a script that fills in the term and submits, the path and query
// the server must see, the method expected, and whether the report must come from the main frame.
void TestLearnWeb::reportsSubmittedForms_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("script"); // runs in the page (or its frame) and submits
    QTest::addColumn<QByteArray>("target"); // path and query the server must receive
    QTest::addColumn<bool>("post");
    QTest::addColumn<bool>("mainFrame");

    // Clicks the button named "go", so the posted body must end with go=Search+now and never carry
    // the "other" button.
    const QString fillAndClick
        = QStringLiteral("document.querySelector('[name=q]').value = 'ZPQ-SEARCH-TERM';"
                         "document.querySelector('[name=go]').click();");
    QTest::newRow("post form, hidden fields, named submit button")
        << "/search-post" << fillAndClick << QByteArray("/results?src=form") << true << true;
    // Clicking the link runs the page's own handler, which calls submit() on the form; the row
    // checks that such submissions are reported too.
    QTest::newRow("form posted by the page's own script")
        << "/scripted"
        << "document.querySelector('[name=q]').value = 'ZPQ SEARCH'; document.getElementById('go').click();"
        << QByteArray("/results") << true << true;
    // The typed value's space must reach the query as '+' and its '&' as %26, e.g. "my value&more"
    // becomes q=my+value%26more, followed by lang=en.
    QTest::newRow("get form") << "/search-get"
                              << "document.querySelector('[name=q]').value = 'my value&more';"
                                 "document.getElementById('go').click();"
                              << QByteArray("/find?q=my+value%26more&lang=en") << false << true;
    // Reaches into the frame through contentDocument and clicks its button; the report must say
    // the sub-frame sent it.
    QTest::newRow("post form in a frame")
        << "/framed"
        << "var d = document.getElementById('inner').contentDocument;"
           "d.querySelector('[name=q]').value = 'ZPQ-SEARCH-TERM'; d.querySelector('[name=go]').click();"
        << QByteArray("/results?src=form") << true << false;
}

void TestLearnWeb::reportsSubmittedForms()
{
    QFETCH(QString, page);
    QFETCH(QString, script);
    QFETCH(QByteArray, target);
    QFETCH(bool, post);
    QFETCH(bool, mainFrame);

    // The cast relies on this profile creating WebEngineBrowser objects; owner deletes the browser
    // through its Browser pointer when the test returns.
    auto *browser = static_cast<WebEngineBrowser *>(m_profile->createBrowser(nullptr));
    std::unique_ptr<Browser> owner(browser);
    browser->resize(900, 600);
    browser->show();
    QList<Observation> seen;
    // Every report is kept, not only the first, so the test can count how often the one submission
    // was reported.
    connect(browser, &Browser::beforeNavigate, this,
        [&](const QUrl &url, const QByteArray &body, bool isMainFrame) {
            seen.append({ url, body, isMainFrame });
        });
    QVERIFY(browser->navigate(m_server->url(page).toString()));
    QVERIFY(waitForLoad(browser->page()));
    // The outer page finishing its load does not mean the frame's form exists yet, so the test
    // polls until the frame's q field can be found.
    if (page == QLatin1String("/framed"))
        QTRY_VERIFY_WITH_TIMEOUT(runJavaScript(browser->page(),
                                     QStringLiteral("!!document.getElementById('inner')"
                                                    ".contentDocument.querySelector('[name=q]')"))
                                     .toBool(),
            10000);
    // The script's result is not used; whether it worked is judged by what the server receives.
    runJavaScript(browser->page(), script);
    // Cuts the expected target at its '?', e.g. "/results?src=form" gives "/results" and
    // "/find?q=…" gives "/find"; "/results" has no '?' and is kept whole.
    const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->requestsFor(path).isEmpty(), 10000);
    // Only the submission asks for this path in these pages, so the first request for it is the
    // one to check.
    const HttpServer::Request request = m_server->requestsFor(path).first();
    QCOMPARE(request.target, target);
    QCOMPARE(request.method, post ? QByteArray("POST") : QByteArray("GET"));

    // Exactly one report of the submission, with the body byte for byte as the server got it.
    const QUrl sent = m_server->url(QString::fromLatin1(target));
    // Waits for at least one report whose address equals the full target on this server; the exact
    // count is checked only after the result page has loaded.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(seen.cbegin(), seen.cend(), [&](const Observation &o) { return o.url == sent; }), 5000);
    // A second report of the same submission would come before the result page has loaded.
    QTRY_COMPARE_WITH_TIMEOUT(runJavaScript(browser->page(),
                                  QStringLiteral("(function() { var f = document.getElementById('inner');"
                                                 " var d = f ? f.contentDocument : document;"
                                                 " return d.readyState === 'complete' ? d.title : ''; })()"))
                                  .toString(),
        QStringLiteral("Results"), 10000);
    // The reports for the submitted address are counted only after the result page has finished
    // loading, so a late duplicate cannot slip past the count below.
    QList<Observation> reports;
    for (const Observation &o : std::as_const(seen)) {
        if (o.url == sent)
            reports << o;
    }
    QCOMPARE(reports.size(), 1);
    // For a GET both sides are empty, and the next check shows that only a POST carries a body.
    QCOMPARE(reports.first().body, request.body);
    QCOMPARE(reports.first().body.isEmpty(), !post);
    QCOMPARE(reports.first().isMainFrame, mainFrame);
    // The token's entities become '&' and 'é' before sending, so its space goes as '+', '&' as
    // %26, '=' as %3D, '/' as %2F, 'é' as UTF-8 %C3%A9, '~' and '!' escaped and '*' kept; the
    // textarea's line break goes as CRLF, %0D%0A.
    if (page == QLatin1String("/search-post")) {
        // The one submit button used is in the body; the "action" field did not hide the form's action.
        QCOMPARE(request.body,
            QByteArray("token=a+b%26c%3Dd%2F%C3%A9*%7E%21&action=search&q=ZPQ-SEARCH-TERM"
                       "&note=one%0D%0Atwo&go=Search+now"));
    }
}

// A body handed to navigate must reach the server untouched: the pre-escaped %C3%A9 and %20 stay
// as written and the bare space in "raw=a b" is not re-encoded.
void TestLearnWeb::postsExactBytes()
{
    auto *browser = static_cast<WebEngineBrowser *>(m_profile->createBrowser(nullptr));
    std::unique_ptr<Browser> owner(browser);
    // The spy's second argument, index 1, is the body given with each report.
    QSignalSpy seen(browser, &Browser::beforeNavigate);
    const QByteArray body("q=red+shoes&t=%C3%A9%20x&raw=a b");
    QVERIFY(browser->navigate(m_server->url(QStringLiteral("/results?via=post")).toString(), body,
        QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n")));
    QVERIFY(waitForLoad(browser->page()));
    const QList<HttpServer::Request> requests = m_server->requestsFor("/results");
    // Exactly one request for /results: the post is sent once and nothing else asks for that path.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("POST"));
    QCOMPARE(requests.first().target, QByteArray("/results?via=post"));
    QCOMPARE(requests.first().body, body);
    QCOMPARE(requests.first().headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.first().at(1).toByteArray(), body);
    QCOMPARE(browser->title(), QStringLiteral("Results"));
    // Once the load has finished, the browser no longer reports itself busy.
    QVERIFY(!browser->isBusy());

    // An address that cannot be loaded starts nothing.
    QVERIFY(!browser->navigate(QStringLiteral("   ")));
}

void TestLearnWeb::learnsLoginThenSearch()
{
    // The login form posts user and pass to /dologin, which only the handler below answers.
    m_server->setPage("/login", R"(<html><head><title>Sign in</title></head><body>
<form method="post" action="/dologin"><input name="user"><input type="password" name="pass">
<input type="submit" id="in" value="Sign in"></form></body></html>)");
    // A request for /dologin gets a redirect to /search-post with cookie sid=42 set for every
    // path; every other request gets the response with status 0.
    m_server->setHandler([](const HttpServer::Request &request) {
        HttpServer::Response response;
        response.status = 0;
        if (request.path() == "/dologin") {
            response = HttpServer::Response::redirect("/search-post");
            response.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("sid=42; Path=/")));
        }
        return response;
    });

    // The dialog saves into a fresh database with fresh tables in the test's temporary directory,
    // so the sites table starts empty.
    const QString dbPath = m_dir->filePath(QStringLiteral("temp1.db"));
    Database db;
    db.open(dbPath);
    Schema::createFreshTables(db);
    ScriptedPrompter prompter;
    RecordingHost host;
    TfrmAddWebsite dialog(db, prompter, m_profile->factory(), dbPath, host);
    // prepare must succeed before the dialog is shown and used.
    QVERIFY(dialog.prepare());
    dialog.show();
    auto *page = static_cast<WebEngineBrowser *>(dialog.browser())->page();
    // The tell-search panel and the bottom panel are looked up by object name; their visibility
    // marks how far learning has got.
    auto *panTellSearch = dialog.findChild<QWidget *>(QStringLiteral("panTellSearch"));
    auto *panBottom = dialog.findChild<QWidget *>(QStringLiteral("panBottom"));

    auto *address = dialog.findChild<QLineEdit *>(QStringLiteral("edAddress"));
    address->setText(m_server->url(QStringLiteral("/login")).toString());
    // Return in the address field loads the page; the first load in a new profile may be slow,
    // hence the longer wait.
    QTest::keyClick(address, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(panTellSearch->isVisible(), 20000);

    // The dialog's own user and password fields get the same values as the page's form, which is
    // then filled and submitted.
    dialog.findChild<QLineEdit *>(QStringLiteral("txtUser"))->setText(QStringLiteral("alice"));
    dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("s3cret"));
    runJavaScript(page,
        QStringLiteral("document.querySelector('[name=user]').value = 'alice';"
                       "document.querySelector('[name=pass]').value = 's3cret';"
                       "document.getElementById('in').click();"));
    // Exactly one message is shown, once the login form has been sent, asking for a search to be
    // performed next.
    QTRY_COMPARE_WITH_TIMEOUT(prompter.shown,
        QStringList { QStringLiteral("Got Login info - please now perform a search") }, 10000);
    // The redirect from /dologin lands on the search page, whose title is then known to have
    // loaded.
    QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("Find - Example Books"), 10000);

    runJavaScript(page,
        QStringLiteral("document.querySelector('[name=q]').value = 'ZPQ-SEARCH-TERM';"
                       "document.querySelector('[name=go]').click();"));
    // The bottom panel appears once the search has been learnt.
    QTRY_VERIFY_WITH_TIMEOUT(panBottom->isVisible(), 10000);
    // The address template is the form's action; the body template is the posted body with the
    // typed term in brackets, e.g. q=ZPQ-SEARCH-TERM becomes q=[ZPQ-SEARCH-TERM], every other
    // field as sent.
    QCOMPARE(dialog.addressTemplate(), m_server->url(QStringLiteral("/results?src=form")).toString());
    QCOMPARE(dialog.bodyTemplate(),
        QStringLiteral("token=a+b%26c%3Dd%2F%C3%A9*%7E%21&action=search&q=[ZPQ-SEARCH-TERM]"
                       "&note=one%0D%0Atwo&go=Search+now"));
    // The name is the part of the page title after its " - " separator.
    QCOMPARE(
        dialog.findChild<QLineEdit *>(QStringLiteral("edName"))->text(), QStringLiteral("Example Books"));
    // The login cookie reached the search: both run in the one profile.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->requestsFor("/results").isEmpty(), 10000);
    // The only cookie sent with the search is the session cookie from the login step.
    QCOMPARE(m_server->requestsFor("/results").first().headers.value("cookie"), QByteArray("sid=42"));

    dialog.findChild<QComboBox *>(QStringLiteral("lstCategories"))->setCurrentIndex(0);
    // With the first category chosen, OK closes the dialog and writes the learnt site to the
    // database.
    dialog.findChild<QPushButton *>(QStringLiteral("bOK"))->click();
    QVERIFY(!dialog.isVisible());
    ResultTable sites = db.query(QStringLiteral("SELECT * FROM sites"));
    QCOMPARE(sites.rowCount(), 1);
    // The login URL stored is the login form's action, /dologin, not the page the form was on, and
    // the login body is stored as it was posted.
    QCOMPARE(sites.text(QStringLiteral("is_post")), QStringLiteral("1"));
    QCOMPARE(
        sites.text(QStringLiteral("login_site_url")), m_server->url(QStringLiteral("/dologin")).toString());
    QCOMPARE(sites.text(QStringLiteral("login_site_post")), QStringLiteral("user=alice&pass=s3cret"));
    QCOMPARE(sites.text(QStringLiteral("login_is_post")), QStringLiteral("1"));
}

void TestLearnWeb::learnsGetSearchAfterUnreachableAddress()
{
    const QString dbPath = m_dir->filePath(QStringLiteral("temp1.db"));
    Database db;
    db.open(dbPath);
    Schema::createFreshTables(db);
    ScriptedPrompter prompter;
    RecordingHost host;
    // The dialog is built exactly as in the login test, but here no login step comes before the
    // search.
    TfrmAddWebsite dialog(db, prompter, m_profile->factory(), dbPath, host);
    QVERIFY(dialog.prepare());
    dialog.show();
    auto *page = static_cast<WebEngineBrowser *>(dialog.browser())->page();
    auto *panTellSearch = dialog.findChild<QWidget *>(QStringLiteral("panTellSearch"));
    auto *address = dialog.findChild<QLineEdit *>(QStringLiteral("edAddress"));

    // Nothing listens there: the dialog says so in plain words, offers no search fields, and
    // nothing is learnt.
    HttpServer closed;
    // Starting a second server and closing it at once leaves a loopback address that nothing
    // listens on.
    QVERIFY(closed.start());
    const QString unreachable = closed.url(QStringLiteral("/?q=ZPQ-SEARCH-TERM")).toString();
    closed.close();
    address->setText(unreachable);
    QTest::keyClick(address, Qt::Key_Return);
    auto *problem = dialog.findChild<QWidget *>(QStringLiteral("labAddressProblem"));
    QVERIFY(problem);
    // The problem label is looked up by name; its showing is what marks the failed load.
    QTRY_VERIFY_WITH_TIMEOUT(problem->isVisible(), 20000);
    QVERIFY(!panTellSearch->isVisible());
    // A page that never loaded teaches nothing, so the address template stays empty.
    QVERIFY(dialog.addressTemplate().isEmpty());

    // The same dialog then loads a reachable page, and the problem label must be gone once the
    // search fields are offered.
    address->setText(m_server->url(QStringLiteral("/search-get")).toString());
    QTest::keyClick(address, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("Catalogue | Example Books"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(panTellSearch->isVisible(), 10000);
    QVERIFY(!problem->isVisible());
    runJavaScript(page,
        QStringLiteral("document.querySelector('[name=q]').value = 'ZPQ-SEARCH-TERM';"
                       "document.getElementById('go').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.addressTemplate().isEmpty(), 10000);
    // For a GET search the term is bracketed inside the query, lang=en is kept after it, and the
    // body template is empty.
    QCOMPARE(dialog.addressTemplate(),
        m_server->url(QStringLiteral("/find?q=[ZPQ-SEARCH-TERM]&lang=en")).toString());
    QCOMPARE(dialog.bodyTemplate(), QString());
    QCOMPARE(
        dialog.findChild<QLineEdit *>(QStringLiteral("edName"))->text(), QStringLiteral("Example Books"));
    // No message is shown at any point, since no login form was submitted.
    QVERIFY(prompter.shown.isEmpty());
}

void TestLearnWeb::popUps()
{
    // The opener page calls window.open as soon as its script runs, with no click from the test.
    m_server->setPage("/opener", R"(<html><head><title>Opener</title></head><body>
<script>window.open('/popup', '_blank', 'width=400,height=300');</script></body></html>)");
    m_server->setPage("/popup", "<html><head><title>Pop-up</title></head><body>Pop-up</body></html>");

    // Runs once with pop-ups refused and once allowed, each pass with its own browser and a
    // cleared request log so counts start at zero.
    for (const bool allowed : { false, true }) {
        auto *browser = static_cast<WebEngineBrowser *>(m_profile->createBrowser(nullptr));
        std::unique_ptr<Browser> owner(browser);
        browser->setPopupsAllowed(allowed);
        browser->show();
        QSignalSpy asked(browser, &Browser::newWindow);
        m_server->clearRequests();
        QVERIFY(browser->navigate(m_server->url(QStringLiteral("/opener")).toString()));
        // newWindow is raised once in both passes, with the requested address and whether it was
        // allowed.
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 10000);
        QCOMPARE(asked.first().at(0).toUrl(), m_server->url(QStringLiteral("/popup")));
        QCOMPARE(asked.first().at(1).toBool(), allowed);
        // Visible top-level WebEngineBrowser windows other than the one under test count as
        // pop-ups.
        const auto popups = [&] {
            QList<WebEngineBrowser *> found;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget != browser && qobject_cast<WebEngineBrowser *>(widget) && widget->isVisible())
                    found << static_cast<WebEngineBrowser *>(widget);
            }
            return found;
        };
        if (allowed) {
            // An allowed pop-up must fetch /popup exactly once and show as one window whose title
            // comes from that page.
            QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsFor("/popup").size(), 1, 10000);
            QCOMPARE(popups().size(), 1);
            QTRY_COMPARE_WITH_TIMEOUT(popups().first()->windowTitle(), QStringLiteral("Pop-up"), 10000);
        } else {
            // The opener asks for one more page after the refused pop-up: once that request has
            // arrived, a pop-up's would have too.
            QVERIFY(runJavaScript(browser->page(), QStringLiteral("fetch('/results?after=popup'); true"))
                        .toBool());
            QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsFor("/results").size(), 1, 10000);
            // Nothing asked for /popup and no pop-up window appeared.
            QVERIFY(m_server->requestsFor("/popup").isEmpty());
            QVERIFY(popups().isEmpty());
        }
    }
}

KORVALT_WEB_TEST_MAIN(TestLearnWeb)
#include "tst_learnweb.moc"
