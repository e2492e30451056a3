// The browser over the real engine: when it tells that a navigation committed, and how loads end.
#include "gui/web/browserprofile.h"
#include "gui/web/loadoutcome.h"
#include "gui/web/webenginebrowser.h"
#include "httpserver.h"
#include "webwait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

// Declared so the enum can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(LoadOutcome::Kind)

class TestWebEngineBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void networkErrorsInPlainWords_data();
    void networkErrorsInPlainWords();
    void commitComesWithTheAnswerBeforeTheDocument();
    void outcomeTellsStatusOrNetworkError_data();
    void outcomeTellsStatusOrNetworkError();
    void readsFormFields_data();
    void readsFormFields();
    void addressKeepsTheEscapesItWasSentWith_data();
    void addressKeepsTheEscapesItWasSentWith();

private:
    // Holds the profile's storage for the whole test run.
    QTemporaryDir m_dir;
    std::unique_ptr<BrowserProfile> m_profile;
    HttpServer m_server;
    // A port on which a server listened and then closed, so a load sent there is expected to be
    // refused.
    quint16 m_closedPort = 0;
};

void TestWebEngineBrowser::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_profile = std::make_unique<BrowserProfile>(m_dir.path());
    QVERIFY(m_server.start());
    // A second server is started only to obtain a port; it is closed at once, and its port is kept
    // for the refused-connection row.
    HttpServer closed;
    QVERIFY(closed.start());
    m_closedPort = closed.port();
    closed.close();
}

void TestWebEngineBrowser::cleanupTestCase()
{
    // Ends the profile here, before the test object and its temporary directory are destroyed.
    m_profile.reset();
}

void TestWebEngineBrowser::networkErrorsInPlainWords_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("words");
    // Several codes map to one phrase. -105 and -137 both read "host not found", -118 and -7
    // "timed out", and -202 and -299 "certificate error", whether or not the engine gave text.
    QTest::newRow("name not resolved") << -105 << "net::ERR_NAME_NOT_RESOLVED"
                                       << "host not found";
    QTest::newRow("resolution failed") << -137 << ""
                                       << "host not found";
    QTest::newRow("refused") << -102 << "net::ERR_CONNECTION_REFUSED"
                             << "connection refused";
    QTest::newRow("connection timed out") << -118 << ""
                                          << "timed out";
    QTest::newRow("timed out") << -7 << ""
                               << "timed out";
    QTest::newRow("offline") << -106 << ""
                             << "no network connection";
    QTest::newRow("certificate authority") << -202 << "net::ERR_CERT_AUTHORITY_INVALID"
                                           << "certificate error";
    QTest::newRow("certificate last") << -299 << ""
                                      << "certificate error";
    QTest::newRow("unsafe port") << -312 << "net::ERR_UNSAFE_PORT"
                                 << "port blocked by the browser";
    // For a code with no phrase, the engine's own text is shown. When that text is empty as well,
    // the code itself is shown, for example "network error -999".
    QTest::newRow("no words, engine text") << -999 << "net::ERR_SOMETHING"
                                           << "net::ERR_SOMETHING";
    QTest::newRow("no words, no text") << -999 << ""
                                       << "network error -999";
}

void TestWebEngineBrowser::networkErrorsInPlainWords()
{
    QFETCH(int, code);
    QFETCH(QString, fallback);
    QFETCH(QString, words);
    QCOMPARE(describeNetworkError(code, fallback), words);
}

void TestWebEngineBrowser::commitComesWithTheAnswerBeforeTheDocument()
{
    // The answer comes late, and the document then waits for a later picture.
    const int answerDelay = 800;
    // The /slow answer is held back 800 ms, so a commit reported earlier than that could not carry
    // the answer.
    m_server.setPage("/slow",
        HttpServer::Response::html(
            "<html><title>Slow</title><body><img src=/picture></body></html>", answerDelay));
    // The picture is held back longer still, so the document can be parsed while the load stays
    // busy.
    m_server.setPage("/picture", HttpServer::Response::html("not really", 1500));
    // Navigating to /moved is redirected, so the single commit must carry the redirect's target
    // and not the address that was asked for.
    m_server.setPage("/moved", HttpServer::Response::redirect("/slow?x=1"));
    QElapsedTimer sinceAsked;
    // The clock starts when /slow is requested, not at navigate, so the time taken by the redirect
    // is not counted.
    connect(&m_server, &HttpServer::requestReceived, this, [&](const HttpServer::Request &request) {
        if (request.path() == "/slow")
            sinceAsked.start();
    });

    Browser *browser = m_profile->createBrowser(nullptr);
    QSignalSpy committed(browser, &Browser::navigateComplete);
    QSignalSpy parsed(browser, &Browser::documentParsed);
    QSignalSpy finished(browser, &Browser::documentComplete);
    qint64 committedAfter = -1;
    int finishedAtCommit = -1;
    // Takes the time since /slow was asked and the number of finished loads at the moment of
    // commit.
    connect(browser, &Browser::navigateComplete, this, [&] {
        committedAfter = sinceAsked.isValid() ? sinceAsked.elapsed() : -1;
        finishedAtCommit = int(finished.size());
    });
    // The document is parsed while its picture is still on the way.
    int committedAtParse = -1;
    int finishedAtParse = -1;
    bool busyAtParse = false;
    QString titleAtParse;
    // Takes the commit and finish counts, the busy state and the title at the moment the document
    // is parsed.
    connect(browser, &Browser::documentParsed, this, [&] {
        committedAtParse = int(committed.size());
        finishedAtParse = int(finished.size());
        busyAtParse = browser->isBusy();
        titleAtParse = browser->title();
    });
    QVERIFY(browser->navigate(m_server.url(QStringLiteral("/moved")).toString()));
    QVERIFY(committed.wait(20000));
    QCOMPARE(committed.size(), 1);
    QCOMPARE(committed.first().first().toUrl(), m_server.url(QStringLiteral("/slow?x=1")));
    QCOMPARE(finishedAtCommit, 0);
    // With the 800 ms delay, the commit must come at least 750 ms after the request; the 50 ms is
    // slack for the clock.
    QVERIFY2(committedAfter >= answerDelay - 50, qPrintable(QString::number(committedAfter)));
    QVERIFY(browser->isBusy());

    QTRY_COMPARE_WITH_TIMEOUT(parsed.size(), 1, 20000);
    QCOMPARE(parsed.first().first().toUrl(), m_server.url(QStringLiteral("/slow?x=1")));
    QCOMPARE(committedAtParse, 1);
    QCOMPARE(finishedAtParse, 0);
    QVERIFY(busyAtParse);
    QCOMPARE(titleAtParse, QStringLiteral("Slow"));
    QCOMPARE(finished.size(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(committed.size(), 1); // once per load
    QCOMPARE(parsed.size(), 1);

    // A load that keeps its address still tells its commit, at the latest with its document.
    m_server.setPage("/slow", HttpServer::Response::html("<html><title>Again</title></html>"));
    // Reloads the same address, to check that a commit is still reported when the address does not
    // change.
    browser->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
    QCOMPARE(committed.size(), 2);
    // Its parsing may be told (the report may also come too late to count), never after its end.
    QCoreApplication::processEvents();
    QVERIFY(parsed.size() <= 2);
    // The lambdas keep the values from the last parse reported. If only the first load's parse
    // came, committedAtParse stays 1 and finishedAtParse 0; if the refresh's parse came too, they
    // are 2 and 1.
    QCOMPARE(committedAtParse, int(parsed.size()));
    QCOMPARE(finishedAtParse, int(parsed.size()) - 1);
    // The requestReceived lambda holds sinceAsked by reference, so it has to be cut off before
    // this method returns.
    disconnect(&m_server, nullptr, this, nullptr);
    delete browser;
}

void TestWebEngineBrowser::outcomeTellsStatusOrNetworkError_data()
{
    QTest::addColumn<QString>("address"); // a path on the test's server, or a whole address
    QTest::addColumn<LoadOutcome::Kind>("kind");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("reason");

    QTest::newRow("found") << "/found" << LoadOutcome::Kind::Loaded << 200 << "";
    QTest::newRow("forbidden") << "/forbidden" << LoadOutcome::Kind::HttpError << 403 << "HTTP 403";
    QTest::newRow("missing") << "/missing" << LoadOutcome::Kind::HttpError << 404 << "HTTP 404";
    QTest::newRow("server error") << "/broken" << LoadOutcome::Kind::HttpError << 500 << "HTTP 500";
    // The closed port gives a network error with no HTTP status, so httpStatus is 0.
    QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%1/x").arg(m_closedPort)
                             << LoadOutcome::Kind::NetworkError << 0 << "connection refused";
}

void TestWebEngineBrowser::outcomeTellsStatusOrNetworkError()
{
    QFETCH(QString, address);
    QFETCH(LoadOutcome::Kind, kind);
    QFETCH(int, httpStatus);
    QFETCH(QString, reason);
    m_server.setPage("/found", "<html><title>Found</title><body>yes</body></html>");
    // Each error page still has an HTML body; only the status marks it as a failure.
    for (const auto &[path, status] :
        { std::pair { "/forbidden", 403 }, { "/missing", 404 }, { "/broken", 500 } }) {
        HttpServer::Response answer
            = HttpServer::Response::html("<html><title>No</title><body>no</body></html>");
        answer.status = status;
        m_server.setPage(path, answer);
    }
    // A row's path is resolved against the test's server, and a whole address is used as it is.
    const QString url = address.startsWith(u'/') ? m_server.url(address).toString() : address;

    Browser *browser = m_profile->createBrowser(nullptr);
    QSignalSpy finished(browser, &Browser::loadFinished);
    QSignalSpy outcomes(browser, &Browser::loadOutcome);
    QVERIFY(browser->navigate(url));
    QVERIFY(outcomes.wait(20000));
    // loadFinished has already been emitted by the time loadOutcome arrives.
    QCOMPARE(finished.size(), 1); // before the outcome
    const auto outcome = outcomes.first().first().value<LoadOutcome>();
    QCOMPARE(outcome.kind, kind);
    QCOMPARE(outcome.httpStatus, httpStatus);
    QCOMPARE(outcome.reason(), reason);
    // The flag of loadFinished is the opposite of failed(), so it is true only for the row
    // answered with 200.
    QCOMPARE(finished.first().first().toBool(), !outcome.failed());
    QCOMPARE(outcome.url, QUrl(url));
    delete browser;
}

using FieldValues = QMap<QString, QString>;

void TestWebEngineBrowser::readsFormFields_data()
{
    QTest::addColumn<QString>("locator"); // %1 stands for the server's address
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<FieldValues>("expected");

    const FieldValues first { { QStringLiteral("t"), QStringLiteral("A1") } };
    const FieldValues second { { QStringLiteral("t"), QStringLiteral("B1") },
        { QStringLiteral("dup"), QStringLiteral("first") } };
    // The page has three forms, at places 0, 1 and 2. Form "a" posts to /x, and the form named
    // "second" and the unnamed one both post to /y.
    QTest::newRow("by id, hidden fields only") << R"({"id":"a"})" << QStringList() << first;
    // In "second", the disabled field "off" is left out. Of the two fields named "dup", only the
    // first value is kept.
    QTest::newRow("by name; disabled and later fields of a name left out")
        << R"({"name":"second"})" << QStringList() << second;
    // Place 2 is the unnamed /y form, so its value C1 is read.
    QTest::newRow("by action, the place decides among forms of one action")
        << R"({"action":"%1/y","index":2})" << QStringList()
        << FieldValues { { QStringLiteral("t"), QStringLiteral("C1") } };
    // Place 0 holds the /x form, so among the /y forms the first one, "second", is taken.
    QTest::newRow("by action, a stale place takes the first of them")
        << R"({"action":"%1/y","index":0})" << QStringList() << second;
    // No form has the id "gone", so place 0, form "a", is used.
    QTest::newRow("an id gone from the page falls back to the place")
        << R"({"id":"gone","index":0})" << QStringList() << first;
    // Named fields are read whatever their type, so the text input "q" comes back; "missing" has
    // no entry in the result.
    QTest::newRow("named fields of any kind, a missing one absent")
        << R"({"id":"a"})" << QStringList { "q", "t", "missing" }
        << FieldValues { { QStringLiteral("q"), QStringLiteral("typed") },
               { QStringLiteral("t"), QStringLiteral("A1") } };
    QTest::newRow("an unchecked box and a disabled field send nothing")
        << R"({"name":"second"})" << QStringList { "c", "off" } << FieldValues();
    QTest::newRow("no such form") << R"({"id":"gone"})" << QStringList() << FieldValues();
    QTest::newRow("no locator at all") << QString() << QStringList() << FieldValues();
}

void TestWebEngineBrowser::readsFormFields()
{
    QFETCH(QString, locator);
    QFETCH(QStringList, names);
    QFETCH(FieldValues, expected);
    // The page's own scripts break what a reader in their world would lean on.
    m_server.setPage("/forms", R"(<html><head><title>Forms</title></head><body>
<form id="a" name="first" action="/x"><input type="hidden" name="t" value="A1"><input name="q" value="typed"></form>
<form name="second" action="/y"><input type="hidden" name="t" value="B1"><input type="hidden" name="off" value="1" disabled>
<input type="checkbox" name="c" value="on"><input type="hidden" name="dup" value="first">
<input type="hidden" name="dup" value="second"><input name="action" value="shadow"><input name="elements"></form>
<form action="/y"><input type="hidden" name="t" value="C1"></form>
<script>Array.prototype.forEach = function () {}; JSON.stringify = null; document.getElementById = null;</script>
</body></html>)");
    Browser *browser = m_profile->createBrowser(nullptr);
    QSignalSpy finished(browser, &Browser::loadFinished);
    QVERIFY(browser->navigate(m_server.url(QStringLiteral("/forms")).toString()));
    QVERIFY(finished.wait(20000));
    std::optional<FieldValues> read;
    // Replaces %1 with the server's base address. The values arrive later through the callback,
    // hence the wait that follows.
    browser->readFormFields(
        locator.contains(QLatin1String("%1")) ? locator.arg(m_server.url(QString()).toString()) : locator,
        names, [&read](const FieldValues &values) { read = values; });
    QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 10000);
    QCOMPARE(*read, expected);
    delete browser;
}

void TestWebEngineBrowser::addressKeepsTheEscapesItWasSentWith_data()
{
    // Paths on a server of the test's own. The address shown is the page's request line as it
    // arrived: a QUrl would decode the escapes of its query.
    QTest::addColumn<QString>("navigated");
    QTest::addColumn<QByteArray>("body"); // a POST when not empty
    QTest::addColumn<QByteArray>("target"); // the page's path and query, as they arrived
    QTest::newRow("escapes QUrl decodes") << "/a%7Eb?q=%7E" << QByteArray() << QByteArray("/a~b?q=%7E");
    QTest::newRow("posted there") << "/p%7Eq?x=%7E" << QByteArray("q=%7E") << QByteArray("/p~q?x=%7E");
    // The escapes of the query come back exactly as sent, in whatever case they were written,
    // including a %41 that a decoder would turn into a letter.
    QTest::newRow("query escapes of any case")
        << "/s?q=%41%2F%7e" << QByteArray() << QByteArray("/s?q=%41%2F%7e");
    QTest::newRow("a form of the page sends them") << "/form" << QByteArray() << QByteArray("/f~g?t=%7Ex");
    QTest::newRow("redirected to another address") << "/r?q=%7E" << QByteArray() << QByteArray("/plain?x=1");
    QTest::newRow("nothing a QUrl changes")
        << "/plain?q=a+b%20c" << QByteArray() << QByteArray("/plain?q=a+b%20c");
}

void TestWebEngineBrowser::addressKeepsTheEscapesItWasSentWith()
{
    QFETCH(QString, navigated);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, target);
    HttpServer server;
    QVERIFY(server.start());
    // /form submits its form as soon as it loads. The target expected for that row has the
    // action's path with ~ and the value's ~ escaped as %7E in the query.
    server.setHandler([](const HttpServer::Request &request) {
        if (request.path() == "/r")
            return HttpServer::Response::redirect("/plain?x=1");
        if (request.path() == "/form")
            return HttpServer::Response::html(
                "<html><body><form action=\"/f%7Eg\"><input name=\"t\" value=\"~x\">"
                "</form><script>document.forms[0].submit();</script></body></html>");
        return HttpServer::Response::html("<html><title>Here</title><body>here</body></html>");
    });
    const QString base = server.url(QString()).toString();

    Browser *browser = m_profile->createBrowser(nullptr);
    // A non-empty body with a form content type makes this load a POST.
    QVERIFY(browser->navigate(base + navigated, body,
        body.isEmpty() ? QString() : QStringLiteral("Content-Type: application/x-www-form-urlencoded")));
    // The page's own request, not the engine's look for an icon after it.
    const auto sent = [&server, target] {
        for (const HttpServer::Request &request : server.requests()) {
            if (request.target == target)
                return request;
        }
        return HttpServer::Request();
    };
    // Waits both for the page's request and for the load to end, so that the address read below is
    // final.
    QTRY_VERIFY_WITH_TIMEOUT(!sent().method.isEmpty() && !browser->isBusy(), 20000);
    QCOMPARE(sent().method, body.isEmpty() ? QByteArray("GET") : QByteArray("POST"));
    // For "escapes QUrl decodes", navigating to /a%7Eb?q=%7E must show base + "/a~b?q=%7E", not a
    // query with the escape decoded.
    QCOMPARE(browser->locationAddress(), base + QString::fromLatin1(target));
    delete browser;
}

KORVALT_WEB_TEST_MAIN(TestWebEngineBrowser)
#include "tst_webenginebrowser.moc"
