// A learnt site is searched with exactly the request its own form sends. For each kind of form, the
// test learns the form on a page of a loopback server (the way the add-website dialog does), then for
// each term submits the same form in the engine with that term, which is the truth, and sends
// Korvalt's filled request: the server must receive the same target and the same body, byte for byte.
#include "core/recipe/learner.h"
#include "core/recipe/requestbuilder.h"
#include "gui/web/browserprofile.h"
#include "gui/web/webenginebrowser.h"
#include "httpserver.h"
#include "webwait.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QtTest>

#include <memory>

namespace {

const QStringList kTerms
    = { QStringLiteral("red shoes"), QStringLiteral("AT&T"), QStringLiteral("50% off #1"),
          QStringLiteral("café crème"), QStringLiteral("Ёжик"), QStringLiteral("a+b=c"),
          QStringLiteral("\"quoted\""), QStringLiteral("it's ~50*(x)!"), QStringLiteral("😀 €5") };

const QString kPlaceholder = QStringLiteral("ZPQ-SEARCH-TERM");

// Every page the server gives is the form page, numbered, so that the test knows when the page a
// submission led to has arrived and its form can be submitted again.
QByteArray formPage(const QByteArray &form, int number)
{
    return "<html><head><title>Search</title></head><body data-n=\"" + QByteArray::number(number) + "\">"
        + form + "</body></html>";
}

QString jsString(const QString &text)
{
    const QByteArray json = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// A multipart body with its boundary, which the engine picks at random, replaced by a fixed word.
QByteArray withoutBoundary(const HttpServer::Request &request)
{
    const QByteArray type = request.headers.value("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        return request.body;
    return QByteArray(request.body).replace(type.mid(at + 9), "BOUNDARY");
}

QByteArray contentTypeWithoutBoundary(const HttpServer::Request &request)
{
    const QByteArray type = request.headers.value("content-type");
    const qsizetype at = type.indexOf("boundary=");
    return at < 0 ? type : type.left(at) + "boundary=BOUNDARY";
}

} // namespace

class TestExactReplay final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void replaysWhatTheFormSends_data();
    void replaysWhatTheFormSends();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BrowserProfile> m_profile;
};

void TestExactReplay::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_profile = std::make_unique<BrowserProfile>(m_dir->path());
}

void TestExactReplay::cleanup()
{
    m_profile.reset();
    QTRY_VERIFY_WITH_TIMEOUT(QDir(m_dir->path()).removeRecursively(), 5000);
    m_dir.reset();
}

void TestExactReplay::replaysWhatTheFormSends_data()
{
    QTest::addColumn<QByteArray>("form"); // the form page's body; its input is "q"
    QTest::addColumn<QByteArray>("contentType"); // of every page
    QTest::addColumn<QByteArray>("searchPath"); // the path the search is sent to (a prefix for a path token)
    QTest::addColumn<bool>("framed"); // the form page is shown in a frame of the top page
    QTest::addColumn<bool>("redirected"); // the search path answers with a redirect to the form page
    QTest::addColumn<QStringList>("differing"); // terms whose request is known to differ

    const QByteArray utf8 = "text/html; charset=utf-8";
    QTest::newRow("get") << QByteArray(R"(<form method="get" action="/find?ignored=1"><input name="q">
<input type="hidden" name="lang" value="en ~*"><input type="submit" name="go" value="Go!"></form>)")
                         << utf8 << QByteArray("/find") << false << false << QStringList();
    // An action with escapes QUrl would decode: the POST must keep them too.
    QTest::newRow("post") << QByteArray(
        R"(<form method="post" action="/po%7Est?from=%7Ehome&amp;x=%2F"><input name="q">
<input type="hidden" name="tok" value="a b&amp;c=d/é"><textarea name="note">one
two</textarea><input type="submit" name="go" value="Search now"></form>)")
                          << utf8 << QByteArray("/po") << false << false << QStringList();
    // The page's script builds the address; its encodeURIComponent escapes the sub-delimiters that a
    // path token keeps ("&", "+", "="), which a path carries either way.
    QTest::newRow("path token") << QByteArray(
        R"(<form onsubmit="location.href = '/search/' + encodeURIComponent(this.q.value); return false;">
<input name="q"><input type="submit" value="Go"></form>)")
                                << utf8 << QByteArray("/search/") << false << false
                                << QStringList { QStringLiteral("AT&T"), QStringLiteral("a+b=c") };
    QTest::newRow("form in a frame") << QByteArray(
        R"(<form method="post" action="/framed-results"><input name="q">
<input type="submit" value="Go"></form>)")
                                     << utf8 << QByteArray("/framed-results") << true << false
                                     << QStringList();
    QTest::newRow("redirecting search") << QByteArray(
        R"(<form method="get" action="/go"><input name="q"><input type="submit" value="Go"></form>)")
                                        << utf8 << QByteArray("/go") << false << true << QStringList();
    QTest::newRow("windows-1252 page") << QByteArray(R"(<form method="post" action="/latin"><input name="q">
<input type="hidden" name="sym" value="é€"><input type="submit" value="Go"></form>)")
                                       << QByteArray("text/html; charset=windows-1252")
                                       << QByteArray("/latin") << false << false << QStringList();
    QTest::newRow("Shift_JIS page") << QByteArray(R"(<form method="get" action="/sjis"><input name="q">
<input type="submit" value="Go"></form>)")
                                    << QByteArray("text/html; charset=Shift_JIS") << QByteArray("/sjis")
                                    << false << false << QStringList();
    QTest::newRow("multipart form") << QByteArray(
        R"(<form method="post" enctype="multipart/form-data" action="/upload">
<input name="q"><input type="hidden" name="kind" value="all &amp; more"><input type="submit" value="Go"></form>)")
                                    << utf8 << QByteArray("/upload") << false << false << QStringList();
}

void TestExactReplay::replaysWhatTheFormSends()
{
    QFETCH(QByteArray, form);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, searchPath);
    QFETCH(bool, framed);
    QFETCH(bool, redirected);
    QFETCH(QStringList, differing);

    HttpServer server;
    QVERIFY(server.start());
    int served = 0;
    server.setHandler([&](const HttpServer::Request &request) {
        if (request.path() == "/favicon.ico") {
            HttpServer::Response notFound; // from the (empty) table of pages; no form page
            notFound.status = 0;
            return notFound;
        }
        if (framed && request.path() == "/outer")
            return HttpServer::Response::html(
                R"(<html><body><iframe id="inner" src="/form"></iframe></body></html>)");
        if (redirected && request.path() == searchPath)
            return HttpServer::Response::redirect("/landing");
        HttpServer::Response response = HttpServer::Response::html(formPage(form, ++served));
        response.contentType = contentType;
        return response;
    });
    const auto searches = [&] {
        QList<HttpServer::Request> found;
        for (const HttpServer::Request &request : server.requests()) {
            if (request.path().startsWith(searchPath))
                found << request;
        }
        return found;
    };

    auto *browser = static_cast<WebEngineBrowser *>(m_profile->createBrowser(nullptr));
    std::unique_ptr<Browser> owner(browser);
    QWebEnginePage *page = browser->page();
    const QString document = framed ? QStringLiteral("document.getElementById('inner').contentDocument")
                                    : QStringLiteral("document");
    // Each wait gives up after 15 seconds; the callers check the result.
    const auto waitForForm = [&](int number) {
        const QString script
            = QStringLiteral("(function () { var d = %1; return d && d.readyState === 'complete'"
                             " && d.body ? d.body.dataset.n : ''; })()")
                  .arg(document);
        return QTest::qWaitFor(
            [&] { return runJavaScript(page, script).toString() == QString::number(number); }, 15000);
    };
    const auto submit = [&](const QString &term) {
        const int before = served;
        const int sent = searches().size();
        runJavaScript(page,
            QStringLiteral("(function () { var d = %1; d.querySelector('[name=q]').value = %2;"
                           " d.querySelector('[type=submit]').click(); })()")
                .arg(document, jsString(term)));
        return QTest::qWaitFor([&] { return searches().size() == sent + 1 && served > before; }, 15000)
            && waitForForm(served);
    };

    // Learn, as the add-website dialog does, from what the browser reports.
    LearnerResult learnt;
    SentForm sentForm;
    connect(browser, &Browser::beforeNavigate, this,
        [&](const QUrl &url, const QByteArray &body, bool, const SentForm &sent) {
            LearnerInput input;
            input.address = sent.address.isEmpty() ? url.toString(QUrl::FullyEncoded) : sent.address;
            input.body = PostDataToText(body);
            if (!sent.charset.isEmpty())
                input.charset = sent.charset;
            input.searchTexts = QStringList { kPlaceholder };
            input.armed = true;
            input.learnt = learnt.learnt();
            const LearnerResult result = learnRequest(input);
            if (result.learnt()) {
                learnt = result;
                sentForm = sent;
            }
        });
    QVERIFY(browser->navigate(
        server.url(framed ? QStringLiteral("/outer") : QStringLiteral("/form")).toString()));
    QVERIFY(waitForForm(1));
    QVERIFY(submit(kPlaceholder));
    QTRY_VERIFY_WITH_TIMEOUT(learnt.learnt(), 10000);
    const QString charset = sentForm.charset.isEmpty() ? QStringLiteral("UTF-8") : sentForm.charset;
    const QString enctype
        = sentForm.enctype.isEmpty() ? QStringLiteral("application/x-www-form-urlencoded") : sentForm.enctype;
    const bool post = !learnt.bodyTemplate.isEmpty();

    // The truth: the form itself, submitted with each term.
    QList<HttpServer::Request> reference;
    for (const QString &term : kTerms) {
        QVERIFY2(submit(term), qPrintable(term));
        reference << searches().last();
    }

    // Korvalt's request for each term, from a browser of its own, as a search sends it.
    auto *replay = m_profile->createBrowser(nullptr);
    std::unique_ptr<Browser> replayOwner(replay);
    // The blank page an exact navigation starts from is none of the caller's business.
    QSignalSpy completed(replay, &Browser::navigateComplete);
    QStringList mismatched;
    for (int i = 0; i < kTerms.size(); ++i) {
        const FilledRequest filled = FillPlaceholders(
            learnt.addressTemplate, learnt.bodyTemplate, { { kPlaceholder, kTerms.at(i) } }, charset);
        const OutgoingRequest request = buildOutgoingRequest(filled, post, enctype);
        const int sent = searches().size();
        QSignalSpy loaded(replay, &Browser::loadFinished);
        QVERIFY(replay->navigate(request.address, request.body, request.headers));
        QTRY_COMPARE_WITH_TIMEOUT(searches().size(), sent + 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 15000);
        // A GET replaces the blank page it may start from; a POST through a form cannot.
        if (i == 0 && !post)
            QVERIFY(!replay->goBack());
        const HttpServer::Request ours = searches().last();
        const HttpServer::Request &theirs = reference.at(i);
        if (ours.method != theirs.method || ours.target != theirs.target
            || withoutBoundary(ours) != withoutBoundary(theirs)
            || contentTypeWithoutBoundary(ours) != contentTypeWithoutBoundary(theirs)) {
            mismatched << kTerms.at(i);
            qInfo().noquote() << "term" << kTerms.at(i) << "\n  form sends  " << theirs.method
                              << theirs.target << withoutBoundary(theirs) << "\n  Korvalt sends"
                              << ours.method << ours.target << withoutBoundary(ours);
        }
    }
    QCOMPARE(mismatched, differing);
    for (const QList<QVariant> &signal : std::as_const(completed))
        QCOMPARE(signal.at(0).toUrl().scheme(), QStringLiteral("http"));
    server.close();
}

KORVALT_WEB_TEST_MAIN(TestExactReplay)
#include "tst_exactreplay.moc"
