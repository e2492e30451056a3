// The charset table and the form encoding checked against what the browser engine itself does:
// pages in each charset submit every term of the table to a loopback server, and the raw request
// targets must equal formEncodeIn.
#include "charsetcases.h"
#include "core/recipe/charsetencoding.h"
#include "httpserver.h"
#include "webwait.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>

#include <memory>

namespace {

QStringList tableTerms()
{
    QStringList terms;
    for (const CharsetCase &c : charsetCases())
        if (!terms.contains(QString::fromUtf8(c.term)))
            terms << QString::fromUtf8(c.term);
    return terms;
}

QStringList tableCharsets()
{
    QStringList charsets;
    for (const char *name : kCanonicalNames) {
        if (qstrcmp(name, "x-user-defined") != 0)
            charsets << QString::fromLatin1(name);
    }
    for (const CharsetCase &c : charsetCases())
        if (!charsets.contains(QString::fromLatin1(c.charset)))
            charsets << QString::fromLatin1(c.charset);
    return charsets;
}

// One form per term, each submitting into its own frame so that the page stays and all of them
// go out at once; the hidden field tells the answers apart.
QByteArray formsPage(int count, const QByteArray &acceptCharset)
{
    QByteArray html = "<!DOCTYPE html><html><head><title>forms</title></head><body>";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        html += "<form id=f" + n + " action=/result method=get target=t" + n;
        if (!acceptCharset.isEmpty())
            html += " accept-charset=\"" + acceptCharset + "\"";
        html += "><input type=hidden name=i value=" + n + "><input name=q></form><iframe name=t" + n
            + "></iframe>";
    }
    return html + "</body></html>";
}

} // namespace

class TestCharsetEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void labelsNameTheEnginesCharset_data();
    void labelsNameTheEnginesCharset();
    void formValuesMatchTheEngine_data();
    void formValuesMatchTheEngine();
    void acceptCharsetOverridesThePage_data();
    void acceptCharsetOverridesThePage();

private:
    struct Submission
    {
        QString characterSet;
        QHash<int, QByteArray> values; // term index -> value of q, as sent
    };
    // Loads a page whose header names charset, submits every term and collects what arrived.
    void submit(const QByteArray &charset, const QStringList &terms, const QByteArray &acceptCharset,
        Submission *result);

    HttpServer m_server;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QWebEnginePage> m_page;
    QHash<QString, Submission> m_byCharset;
};

void TestCharsetEngine::initTestCase()
{
    QVERIFY(m_server.start());
    m_server.setPage("/result", "<html><body>ok</body></html>");
    m_server.setHandler([](const HttpServer::Request &request) {
        HttpServer::Response response;
        response.status = 0;
        const QByteArray path = request.path();
        if (path.startsWith("/page/")) {
            // /page/CHARSET/COUNT[/ACCEPT]: the charset travels in the header only.
            const QList<QByteArray> parts = path.mid(6).split('/');
            response.status = 200;
            response.contentType = "text/html; charset=" + QByteArray::fromPercentEncoding(parts.value(0));
            response.body
                = formsPage(parts.value(1).toInt(), QByteArray::fromPercentEncoding(parts.value(2)));
        } else if (path.startsWith("/meta/")) {
            // /meta/LABEL: a page that names its charset only in a meta element.
            response.status = 200;
            response.contentType = "text/html";
            response.body = "<!DOCTYPE html><html><head><meta charset=\""
                + QByteArray::fromPercentEncoding(path.mid(6)) + "\"></head><body>x</body></html>";
        }
        return response;
    });
    m_profile = std::make_unique<QWebEngineProfile>(); // off the record
    m_page = std::make_unique<QWebEnginePage>(m_profile.get());
}

void TestCharsetEngine::cleanupTestCase()
{
    m_page.reset(); // pages go before their profile
    m_profile.reset();
}

void TestCharsetEngine::submit(
    const QByteArray &charset, const QStringList &terms, const QByteArray &acceptCharset, Submission *result)
{
    m_server.clearRequests();
    QString path = QStringLiteral("/page/") + QString::fromLatin1(charset.toPercentEncoding())
        + QLatin1Char('/') + QString::number(terms.size());
    if (!acceptCharset.isEmpty())
        path += QLatin1Char('/') + QString::fromLatin1(acceptCharset.toPercentEncoding());
    m_page->load(m_server.url(path));
    QVERIFY(waitForLoad(m_page.get()));
    const QString script
        = QStringLiteral("(function(terms) {"
                         "  terms.forEach(function(term, i) {"
                         "    var form = document.getElementById('f' + i);"
                         "    form.elements['q'].value = term;"
                         "    form.submit();"
                         "  });"
                         "  return document.characterSet;"
                         "})(%1)")
              .arg(QString::fromUtf8(
                  QJsonDocument(QJsonArray::fromStringList(terms)).toJson(QJsonDocument::Compact)));
    result->characterSet = runJavaScript(m_page.get(), script).toString();
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestsFor("/result").size() >= terms.size(), 20000);
    for (const HttpServer::Request &request : m_server.requestsFor("/result")) {
        // "i=N&q=VALUE"; the value's own "&" arrives as %26.
        const QByteArray query = request.query();
        const int amp = query.indexOf('&');
        result->values.insert(query.mid(2, amp - 2).toInt(), query.mid(amp + 3));
    }
}

void TestCharsetEngine::labelsNameTheEnginesCharset_data()
{
    QTest::addColumn<QString>("label");
    const char *const labels[] = { "latin1", "ISO-8859-1", "us-ascii", "ascii", " Windows-1252 ", "cp1252",
        "l2", "iso_8859-5:1988", "greek", "hebrew", "logical", "iso-8859-9", "latin5", "koi", "koi8-u", "mac",
        "x-mac-ukrainian", "tis-620", "dos-874", "cp866", "x-cp1250", "gb2312", "x-gbk", "chinese", "GB18030",
        "big5-hkscs", "x-x-big5", "x-euc-jp", "csiso2022jp", "sjis", "ms_kanji", "windows-31j", "x-sjis",
        "ks_c_5601-1987", "korean", "windows-949", "utf8", "unicode-1-1-utf-8", "UTF-8", "utf-16", "utf-16le",
        "iso8859-13", "csisolatin9" };
    // Labels the engine does not know are left out: it then decodes the page in its locale's
    // default, which says nothing about the table.
    for (const char *label : labels)
        QTest::newRow(label) << QString::fromLatin1(label);
}

void TestCharsetEngine::labelsNameTheEnginesCharset()
{
    QFETCH(QString, label);
    m_page->load(
        m_server.url(QStringLiteral("/meta/") + QString::fromLatin1(QUrl::toPercentEncoding(label))));
    QVERIFY(waitForLoad(m_page.get()));
    QCOMPARE(runJavaScript(m_page.get(), QStringLiteral("document.characterSet")).toString(),
        canonicalFormCharset(label));
}

void TestCharsetEngine::formValuesMatchTheEngine_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<int>("termIndex");
    const QStringList terms = tableTerms();
    for (const QString &charset : tableCharsets())
        for (int i = 0; i < terms.size(); ++i)
            QTest::addRow("%s %s", qPrintable(charset), qPrintable(terms.at(i))) << charset << i;
}

void TestCharsetEngine::formValuesMatchTheEngine()
{
    QFETCH(QString, charset);
    QFETCH(int, termIndex);
    const QStringList terms = tableTerms();
    if (!m_byCharset.contains(charset)) {
        Submission fresh;
        submit(charset.toLatin1(), terms, {}, &fresh);
        m_byCharset.insert(charset, fresh); // a failed submission is not tried again for every term
        if (QTest::currentTestFailed())
            return;
    }
    const Submission &sent = m_byCharset.value(charset);
    QCOMPARE(sent.characterSet, canonicalFormCharset(charset));
    QVERIFY(sent.values.contains(termIndex));
    // The engine turns on ICU's best-fit fallbacks for Big5, which QStringEncoder cannot: it sends
    // a Latin letter without its accent (é as "e", ó as "o") where we send a character reference.
    for (const char *tag : { "Big5 café crème", "Big5 café", "Big5 zażółć gęślą jaźń", "Big5 € café" })
        QEXPECT_FAIL(tag, "engine uses ICU's best-fit fallbacks for Big5 (é sent as e)", Continue);
    QCOMPARE(QString::fromLatin1(sent.values.value(termIndex)), formEncodeIn(terms.at(termIndex), charset));
}

void TestCharsetEngine::acceptCharsetOverridesThePage_data()
{
    QTest::addColumn<QByteArray>("acceptCharset");
    QTest::addColumn<QByteArray>("pageCharset");
    QTest::addColumn<QString>("expectedFirst");
    QTest::newRow("latin1 on a UTF-8 page")
        << QByteArray("ISO-8859-1") << QByteArray("utf-8") << QStringLiteral("caf%E9+%80");
    QTest::newRow("first known label wins")
        << QByteArray(" no-such-charset,KOI8-R utf-8 ") << QByteArray("utf-8")
        << QStringLiteral("caf%26%23233%3B+%26%238364%3B");
    QTest::newRow("none known: the page's charset")
        << QByteArray("no-such-charset") << QByteArray("windows-1251")
        << QStringLiteral("caf%26%23233%3B+%88");
    QTest::newRow("UTF-8 form on a legacy page")
        << QByteArray("utf-8") << QByteArray("windows-1252") << QStringLiteral("caf%C3%A9+%E2%82%AC");
}

void TestCharsetEngine::acceptCharsetOverridesThePage()
{
    QFETCH(QByteArray, acceptCharset);
    QFETCH(QByteArray, pageCharset);
    QFETCH(QString, expectedFirst);
    const QStringList terms { QStringLiteral("café €"), QStringLiteral("Ёжик") };
    Submission sent;
    submit(pageCharset, terms, acceptCharset, &sent);
    if (QTest::currentTestFailed())
        return;
    const QString charset
        = formCharsetFor(QString::fromLatin1(acceptCharset), QString::fromLatin1(pageCharset));
    for (int i = 0; i < terms.size(); ++i)
        QCOMPARE(QString::fromLatin1(sent.values.value(i)), formEncodeIn(terms.at(i), charset));
    QCOMPARE(QString::fromLatin1(sent.values.value(0)), expectedFirst);
}

KORVALT_WEB_TEST_MAIN(TestCharsetEngine)
#include "tst_charsetengine.moc"
