// The page Launch opens in the default web browser: opened in the browser engine, it must send the
// result page's request again as it was sent, whatever the body holds; and nothing in the request
// becomes markup or script of the page.
#include "core/recipe/formencoding.h"
#include "core/recipe/formentries.h"
#include "core/recipe/launchpage.h"
#include "httpserver.h"
#include "webwait.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QtTest>

#include <memory>

namespace {

// Header text in the form the launch request takes, one header per CRLF-ended line; rows with a
// urlencoded body pass it, and GET rows pass an empty string instead.
const QString kUrlencoded = QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n");

// Names and values a hostile result page or template could bring, each urlencoded as a browser
// sends it.
QByteArray hostileBody()
{
    // Each pair probes one way out of the page: a name that closes an attribute and opens a
    // script, a value that ends the form and opens another, an input named submit that shadows the
    // form's submit method, text that already looks like character references and must not be read
    // as such, a CRLF, and an empty value.
    const QList<QPair<QString, QString>> entries {
        { QStringLiteral("\"><script>document.title='owned'</script>"),
            QStringLiteral("</form><form action=\"http://127.0.0.2/\"><input name=x value=y>") },
        { QStringLiteral("submit"), QStringLiteral("the form's own submit() is hidden behind me") },
        { QStringLiteral("a&amp;b"), QStringLiteral("&lt;&#10;'\"") },
        { QStringLiteral("lines"), QStringLiteral("one\r\ntwo") },
        { QStringLiteral("empty"), QString() },
    };
    QStringList pairs;
    // Name and value are encoded apart, so an '=' or '&' inside either one is escaped and only the
    // joining characters split the pairs.
    for (const auto &entry : entries)
        pairs << formEncode(entry.first) + u'=' + formEncode(entry.second);
    return pairs.join(u'&').toLatin1();
}

} // namespace

// Every data row shares one server, one directory and one browser profile; each row writes its
// launch page to a file of its own and loads it in a fresh page.
class TestLaunchPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageSendsTheRequestAgain_data();
    void pageSendsTheRequestAgain();
    void requestStaysText_data();
    void requestStaysText();
    void onlyWebAddressesAndReadableBodies_data();
    void onlyWebAddressesAndReadableBodies();
    void plainAddressesNeedNoPage_data();
    void plainAddressesNeedNoPage();

private:
    // Its handler, set once in initTestCase, answers every request with the same small page; the
    // test also reads back the requests it recorded.
    HttpServer m_server;
    // Holds the launch pages as files, because the browser must open them from disk the way a
    // desktop browser would.
    QTemporaryDir m_dir;
    // Held by pointer so cleanupTestCase can destroy the profile explicitly, rather than leaving
    // it until the test object goes.
    std::unique_ptr<QWebEngineProfile> m_profile;
    // Numbers the files so that no row loads a page an earlier row wrote.
    int m_written = 0;
};

void TestLaunchPage::initTestCase()
{
    QVERIFY(m_server.start());
    QVERIFY(m_dir.isValid());
    // The fixed title "Answer" is what pageSendsTheRequestAgain waits for, to know the browser
    // followed the request to its end.
    m_server.setHandler([](const HttpServer::Request &) {
        return HttpServer::Response::html("<html><title>Answer</title><body>answer</body></html>");
    });
    m_profile = std::make_unique<QWebEngineProfile>(); // off the record
}

void TestLaunchPage::cleanupTestCase()
{
    m_profile.reset();
}

void TestLaunchPage::pageSendsTheRequestAgain_data()
{
    // The server's address comes before path; target is the request line's as it must arrive.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("headers");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("target");

    // Each body is already urlencoded in the charset its row names, so the page must pass the
    // bytes on without decoding them; the target stays "/find" because a POST body never reaches
    // the request line.
    QTest::newRow("UTF-8") << "/find" << QByteArray("q=caf%C3%A9+%E2%82%AC+%F0%9F%98%80&page=2")
                           << kUrlencoded << "UTF-8" << QByteArray("/find");
    QTest::newRow("windows-1252, with a reference the form made")
        << "/find" << QByteArray("q=caf%E9+%80+%26%23128512%3B&x=") << kUrlencoded << "windows-1252"
        << QByteArray("/find");
    QTest::newRow("Shift_JIS") << "/find" << QByteArray("q=%93%FA%96%7B+%83J%83i&kind=a%2Bb") << kUrlencoded
                               << "shift_jis" << QByteArray("/find");
    QTest::newRow("no charset: UTF-8")
        << "/find" << QByteArray("q=%C3%A9") << kUrlencoded << QString() << QByteArray("/find");
    QTest::newRow("hostile names and values")
        << "/find" << hostileBody() << kUrlencoded << "UTF-8" << QByteArray("/find");
    // The target shows what the request line must carry: the path's %7E arrives as "~", while the
    // query keeps %7E and the quote, angle brackets and apostrophe arrive escaped.
    QTest::newRow("escapes and quotes in the address")
        << "/p%7Eq?x=%7E&y=\"><b>'" << QByteArray("q=1") << kUrlencoded << "UTF-8"
        << QByteArray("/p~q?x=%7E&y=%22%3E%3Cb%3E%27");
    // A value with a byte outside ASCII, a name with a quote and a value with a CRLF, put into a
    // multipart body under the fixed boundary XyZ123.
    const FormEntries parts { { "q", "caf\xE9" }, { "n\"ame", "a\r\nb" } };
    QTest::newRow("multipart") << "/up" << multipartFormBody(parts, "XyZ123")
                               << QStringLiteral("Content-Type: multipart/form-data; boundary=XyZ123\r\n")
                               << "windows-1252" << QByteArray("/up");
    // GET rows have no body, headers or charset, so the page must send a GET and keep the query's
    // %41 as it stands.
    QTest::newRow("GET with escapes QUrl decodes")
        << "/a%7Eb?q=%7E&r=%41" << QByteArray() << QString() << QString() << QByteArray("/a~b?q=%7E&r=%41");
    QTest::newRow("GET with quotes and a script's end")
        << "/g?x=\"</script><script>document.title='owned'</script>" << QByteArray() << QString() << QString()
        << QByteArray("/g?x=%22%3C/script%3E%3Cscript%3Edocument.title=%27owned%27%3C/script%3E");
}

void TestLaunchPage::pageSendsTheRequestAgain()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, headers);
    QFETCH(QString, charset);
    QFETCH(QByteArray, target);
    // The address is the server's base URL followed by the row's path; the four fields go in the
    // order address, body, headers, charset.
    const QByteArray page = launchPage({ m_server.url(QString()).toString() + path, body, headers, charset });
    QVERIFY(!page.isEmpty());
    QFile file(m_dir.filePath(QStringLiteral("launch-%1.html").arg(++m_written)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(page);
    file.close();

    // Cleared first, so only the requests of this row's page are counted below.
    m_server.clearRequests();
    QWebEnginePage browser(m_profile.get());
    // As a desktop browser: the engine keeps local pages from the network unless told otherwise.
    browser.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    browser.load(QUrl::fromLocalFile(file.fileName()));
    // The page's request, not the engine's look for an icon of a page before.
    const auto requests = [this] {
        QList<HttpServer::Request> found = m_server.requests();
        found.removeIf([](const HttpServer::Request &r) { return r.path() == "/favicon.ico"; });
        return found;
    };
    // The page must send its request by itself; nothing here clicks or submits.
    QTRY_VERIFY_WITH_TIMEOUT(!requests().isEmpty(), 20000);
    const HttpServer::Request sent = requests().first();
    QCOMPARE(sent.target, target);
    // The method follows from the body alone: an empty body must give a GET, anything else a POST.
    QCOMPARE(sent.method, body.isEmpty() ? QByteArray("GET") : QByteArray("POST"));
    if (headers.contains(QLatin1String("multipart"))) {
        // The browser makes a boundary of its own; the entries must be the same bytes.
        const QByteArray type = sent.headers.value("content-type");
        QVERIFY2(type.startsWith("multipart/form-data; boundary="), type.constData());
        FormEntries expected, arrived;
        QVERIFY(multipartFormEntries(body, "XyZ123", &expected));
        // The boundary is what follows the first '=' of the header, so "multipart/form-data;
        // boundary=abc" yields "abc"; both bodies are parsed into entries and compared, not
        // compared as bytes.
        QVERIFY(multipartFormEntries(sent.body, type.mid(type.indexOf('=') + 1), &arrived));
        QCOMPARE(arrived, expected);
    } else {
        QCOMPARE(sent.body, body);
    }
    // A urlencoded POST must still name its own content type, whatever the charset.
    if (!body.isEmpty() && !headers.contains(QLatin1String("multipart")))
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // The page replaced itself: the answer is the one page of its history.
    QTRY_COMPARE_WITH_TIMEOUT(browser.title(), QStringLiteral("Answer"), 20000);
    QCOMPARE(browser.history()->count(), 1);
    // Exactly one request besides icon lookups: the page did not send the request twice.
    QCOMPARE(requests().size(), 1);
}

// The inputs column counts the hidden fields expected: five for the five entries of hostileBody,
// one for the POST body "q=1" whatever its address's query holds, none for a GET.
void TestLaunchPage::requestStaysText_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("inputs"); // hidden fields the page must have
    QTest::newRow("hostile body") << "http://h.test/find" << hostileBody() << 5;
    QTest::newRow("hostile address, POST")
        << "http://h.test/p?x=\"><script>alert(1)</script>&y='" << QByteArray("q=1") << 1;
    QTest::newRow("hostile address, GET")
        << "http://h.test/g?x=\"</script><script>alert(1)</script>" << QByteArray() << 0;
}

void TestLaunchPage::requestStaysText()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, body);
    QFETCH(int, inputs);
    const QByteArray page = launchPage({ address, body, kUrlencoded, QStringLiteral("UTF-8") });
    // Only the page's own elements: one script, and a form with a field per entry for a POST.
    QCOMPARE(page.count("<script"), 1);
    QCOMPARE(page.count("</script"), 1);
    QCOMPARE(page.count("<form"), body.isEmpty() ? 0 : 1);
    QCOMPARE(page.count("<input"), inputs);
    QVERIFY(!page.contains("alert(1)</"));
    QVERIFY(!page.contains("document.title='owned'</"));
    // Each element stands on a line of its own, every attribute value in quotes of the page's, and
    // none of them holds a quote or an angle bracket that would end it.
    const QRegularExpression element(QStringLiteral(
        R"(^(<input type="hidden" name="[^"<>]*" value="[^"<>]*">|<form method="post" action="[^"<>]*" )"
        R"(accept-charset="UTF-8" enctype="application/x-www-form-urlencoded">|<p><a href="[^"<>]*">[^"<>]*</a></p>)$)"));
    // Only lines opening with one of the page's own elements are checked; any other line is left
    // alone.
    int elements = 0;
    for (const QByteArray &line : page.split('\n')) {
        if (line.startsWith("<input") || line.startsWith("<form") || line.startsWith("<p><a")) {
            QVERIFY2(element.match(QString::fromUtf8(line)).hasMatch(), line.constData());
            ++elements;
        }
    }
    // A GET page has no form and no inputs, so its one element is the link paragraph; a POST page
    // with n inputs must show n+1, the form and its fields, so it carries no link line.
    QCOMPARE(elements, inputs + 1);
}

// The made column says whether launchPage returns a page at all: javascript:, file: and empty
// addresses are refused, as are multipart headers without a boundary and a body that is not in
// multipart shape.
void TestLaunchPage::onlyWebAddressesAndReadableBodies_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("headers");
    QTest::addColumn<bool>("made");
    QTest::newRow("http") << "http://h.test/" << QByteArray() << QString() << true;
    QTest::newRow("https POST") << "https://h.test/find" << QByteArray("q=1") << kUrlencoded << true;
    QTest::newRow("script") << "javascript:alert(1)" << QByteArray() << QString() << false;
    QTest::newRow("local file") << "file:///etc/passwd" << QByteArray("q=1") << kUrlencoded << false;
    QTest::newRow("empty") << QString() << QByteArray() << QString() << false;
    QTest::newRow("multipart without its boundary")
        << "http://h.test/up" << QByteArray("--a\r\n") << QStringLiteral("Content-Type: multipart/form-data")
        << false;
    QTest::newRow("multipart of another shape")
        << "http://h.test/up" << QByteArray("q=1")
        << QStringLiteral("Content-Type: multipart/form-data; boundary=XyZ") << false;
}

void TestLaunchPage::onlyWebAddressesAndReadableBodies()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, body);
    QFETCH(QString, headers);
    QFETCH(bool, made);
    // A non-empty result counts as made; the charset is left null in every row.
    QCOMPARE(!launchPage({ address, body, headers, QString() }).isEmpty(), made);
}

// asUrl says whether launchesAsUrl may hand the address to the browser directly: only a GET whose
// escapes survive QUrl unchanged; a %7E QUrl decodes, lower-case escapes and any POST need the
// page.
void TestLaunchPage::plainAddressesNeedNoPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("asUrl");
    QTest::newRow("plain GET") << "http://h.test/find?q=red+shoes&n=%C3%A9" << QByteArray() << true;
    QTest::newRow("escape QUrl decodes") << "http://h.test/find?q=%7E" << QByteArray() << false;
    QTest::newRow("lower-case escape") << "http://h.test/find?q=%c3%a9" << QByteArray() << false;
    QTest::newRow("POST") << "http://h.test/find" << QByteArray("q=1") << false;
}

void TestLaunchPage::plainAddressesNeedNoPage()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, body);
    QFETCH(bool, asUrl);
    // Urlencoded headers are given only when there is a body, matching what a GET carries.
    QCOMPARE(launchesAsUrl({ address, body, body.isEmpty() ? QString() : kUrlencoded, QString() }), asUrl);
}

KORVALT_WEB_TEST_MAIN(TestLaunchPage)
#include "tst_launchpage.moc"
