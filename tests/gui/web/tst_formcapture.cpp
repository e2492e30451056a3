// Pairing form reports with the navigations they belong to, without an engine: the navigation and
// the report are fed in as the browser feeds them, in either order and with the real waits.
#include "gui/web/formcapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Checks how FormCapture pairs a form's report, given as method, action, JSON entries and
// charsets, with the navigation request it caused, and what it tells through its report signal.
// Every test records each emission as a Told and checks that none comes synchronously, only once
// the event loop runs. The report and the navigation arrive in either order. A navigation with no
// matching report is told bare after a wait, and a report that no navigation claims within about
// three seconds is dropped. A body set through expectOwnPost is attached to a later navigation.
const QString kUrlencoded = QStringLiteral("application/x-www-form-urlencoded");

// One emission of FormCapture::report, appended to m_told in the order the signal fires.
struct Told
{
    QUrl url;
    QByteArray body;
    bool isMainFrame = true;
    SentForm sent;
};

// The arguments of one formReported call; the defaults describe a urlencoded POST on a UTF-8 page
// with no accept-charset.
struct Report
{
    QString method = QStringLiteral("post");
    QString action;
    QJsonArray entries;
    QString acceptCharset;
    QString pageCharset = QStringLiteral("UTF-8");
    QString enctype = kUrlencoded;
};

// Serializes entries as a compact JSON array of [name, value] pairs and passes a fixed form page
// and locator, which the pairing test expects back unchanged in sent.formPage and
// sent.formLocator.
void feed(FormCapture &capture, const Report &report)
{
    capture.formReported(report.method, report.action,
        QString::fromUtf8(QJsonDocument(report.entries).toJson(QJsonDocument::Compact)), report.acceptCharset,
        report.pageCharset, report.enctype, QStringLiteral("http://site.test/page"),
        QStringLiteral(R"({"id":"f"})"));
}

} // namespace

// Registers Report with the meta-type system so that QList<Report> can be a QTest data column.
Q_DECLARE_METATYPE(Report)

namespace {

// One [name, value] pair, the shape feed serializes into the entries JSON.
QJsonArray entry(const QString &name, const QString &value)
{
    return QJsonArray { name, value };
}

// A report of a form on a UTF-8 page without accept-charset.
Report plainReport(const QString &method, const QString &action, const QJsonArray &entries = QJsonArray())
{
    Report report;
    report.method = method;
    report.action = action;
    report.entries = entries;
    return report;
}

} // namespace

class TestFormCapture : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pairsAFormWithItsNavigationInEitherOrder_data();
    void pairsAFormWithItsNavigationInEitherOrder();
    void repeatsOfASubmissionAreToldOnce_data();
    void repeatsOfASubmissionAreToldOnce();
    void anUnpairedFormNavigationIsToldBareAfterItsWait_data();
    void anUnpairedFormNavigationIsToldBareAfterItsWait();
    void ownPostBodyGoesWithTheNextTopNavigation();
    void aReportNoNavigationClaimsIsForgotten();

private:
    std::unique_ptr<FormCapture> m_capture;
    QList<Told> m_told;
};

// A fresh capture per test, so that no pending report or waiting navigation from an earlier test
// can be paired or told here.
void TestFormCapture::init()
{
    m_told.clear();
    m_capture = std::make_unique<FormCapture>();
    connect(m_capture.get(), &FormCapture::report, this,
        [this](const QUrl &url, const QByteArray &body, bool isMainFrame, const SentForm &sent) {
            m_told.append({ url, body, isMainFrame, sent });
        });
}

// Destroying the capture also drops its pending timers, so none fires into the next test's m_told.
void TestFormCapture::cleanup()
{
    m_capture.reset();
}

// Each case is added twice, once per order. The body is urlencoded in the chosen charset: on a
// windows-1252 page "é" becomes %E9, while accept-charset "utf-8" overrides that, giving %C3%A9
// and the charset name "UTF-8".
void TestFormCapture::pairsAFormWithItsNavigationInEitherOrder_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QJsonArray>("entries");
    QTest::addColumn<QString>("acceptCharset");
    QTest::addColumn<QString>("pageCharset");
    QTest::addColumn<QString>("enctype");
    QTest::addColumn<QUrl>("navigation");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("sentEnctype");

    const QJsonArray entries { entry("q", "a b"), entry("n", QStringLiteral("é&")) };
    for (const bool reportFirst : { true, false }) {
        const char *order = reportFirst ? "report first" : "navigation first";
        QTest::addRow("post in the page's charset, %s", order)
            << "POST"
            << "http://site.test/find?x=1" << entries << ""
            << "windows-1252" << kUrlencoded << QUrl("http://site.test/find?x=1")
            << QByteArray("q=a+b&n=%E9%26") << "http://site.test/find?x=1"
            << "windows-1252" << kUrlencoded;
        QTest::addRow("post in its accept-charset, %s", order)
            << "post"
            << "http://site.test/find" << entries << "utf-8"
            << "windows-1252" << kUrlencoded << QUrl("http://site.test/find")
            << QByteArray("q=a+b&n=%C3%A9%26") << "http://site.test/find"
            << "UTF-8" << kUrlencoded;
        // The enctype comes back lowercased, while the body is still the urlencoded text of the
        // entries, not a multipart body.
        QTest::addRow("multipart post, %s", order) << "post"
                                                   << "http://site.test/up" << entries << ""
                                                   << "UTF-8"
                                                   << "Multipart/Form-Data" << QUrl("http://site.test/up")
                                                   << QByteArray("q=a+b&n=%C3%A9%26") << "http://site.test/up"
                                                   << "UTF-8"
                                                   << "multipart/form-data";
        // A GET's entries replace the action's query, so the navigation's query differs from it.
        QTest::addRow("get, urlencoded whatever its enctype, keeps the fragment, %s", order)
            << "get"
            << "http://site.test/s?old=1#top" << QJsonArray { entry("q", QStringLiteral("ü")) } << ""
            << "UTF-8"
            << "multipart/form-data" << QUrl("http://site.test/s?q=%C3%BC#top") << QByteArray()
            << "http://site.test/s?q=%C3%BC#top"
            << "UTF-8" << kUrlencoded;
    }
}

void TestFormCapture::pairsAFormWithItsNavigationInEitherOrder()
{
    QFETCH(QString, method);
    QFETCH(QString, action);
    QFETCH(QJsonArray, entries);
    QFETCH(QString, acceptCharset);
    QFETCH(QString, pageCharset);
    QFETCH(QString, enctype);
    QFETCH(QUrl, navigation);
    QFETCH(QByteArray, body);
    QFETCH(QString, address);
    QFETCH(QString, charset);
    QFETCH(QString, sentEnctype);
    // The order is read back from the data tag, which always ends in "report first" or "navigation
    // first".
    const bool reportFirst = QByteArray(QTest::currentDataTag()).endsWith("report first");

    // Aggregate initialization, so the values must follow Report's field order exactly.
    const Report report { method, action, entries, acceptCharset, pageCharset, enctype };
    if (reportFirst)
        feed(*m_capture, report);
    m_capture->navigationRequested(navigation, true, false);
    if (!reportFirst)
        feed(*m_capture, report);
    // Never from inside the engine's callback.
    QVERIFY(m_told.isEmpty());

    // Waits for the emission the capture queues once the event loop runs.
    QTRY_COMPARE(m_told.size(), 1);
    const Told told = m_told.first();
    QCOMPARE(told.url, navigation);
    QCOMPARE(told.body, body);
    QCOMPARE(told.isMainFrame, false);
    QCOMPARE(told.sent.address, address);
    QCOMPARE(told.sent.charset, charset);
    QCOMPARE(told.sent.enctype, sentEnctype);
    QCOMPARE(told.sent.formPage, QStringLiteral("http://site.test/page"));
    QCOMPARE(told.sent.formLocator, QStringLiteral(R"({"id":"f"})"));
}

void TestFormCapture::repeatsOfASubmissionAreToldOnce_data()
{
    QTest::addColumn<bool>("reportsFirst");
    QTest::newRow("reports, then the navigation") << true;
    QTest::newRow("the navigation, then reports") << false;
}

// In both orders a single report is told, and its body is the first report's, including the button
// entry "go=1".
void TestFormCapture::repeatsOfASubmissionAreToldOnce()
{
    QFETCH(bool, reportsFirst);
    const QUrl target("http://site.test/find");
    // The first report names the submit button; a repeat right behind it does not.
    const Report first = plainReport("post", target.toString(), { entry("q", "x"), entry("go", "1") });
    const Report repeat = plainReport("post", target.toString(), { entry("q", "x") });
    if (reportsFirst) {
        feed(*m_capture, first);
        feed(*m_capture, repeat);
        m_capture->navigationRequested(target, true, true);
    } else {
        m_capture->navigationRequested(target, true, true);
        feed(*m_capture, first);
        feed(*m_capture, repeat);
    }
    QTRY_COMPARE(m_told.size(), 1);
    QCOMPARE(m_told.first().body, QByteArray("q=x&go=1"));

    // The repeat is not left over for the next submission to the same place, which has no report.
    m_capture->navigationRequested(target, true, true);
    // With no report left, this navigation is told bare only after the capture's wait, hence the
    // 3000 ms limit.
    QTRY_COMPARE_WITH_TIMEOUT(m_told.size(), 2, 3000);
    QCOMPARE(m_told.last().body, QByteArray());
    QCOMPARE(m_told.last().sent.address, QString());
}

void TestFormCapture::anUnpairedFormNavigationIsToldBareAfterItsWait_data()
{
    QTest::addColumn<QList<Report>>("reports");
    QTest::addColumn<QUrl>("navigation");
    const QUrl navigation("http://site.test/find?x=2");
    QTest::newRow("no report") << QList<Report>() << navigation;
    // A POST goes to its action's exact query; a GET's query is its entries.
    QTest::newRow("a post to another query")
        << QList<Report> { plainReport("post", "http://site.test/find?x=1") } << navigation;
    QTest::newRow("forms for other places") << QList<Report> {
        plainReport("get", "http://site.test/other?x=2"), plainReport("post", "http://other.test/find?x=2")
    } << navigation;
}

// The bare emission must not come within 300 ms, yet must come within about 3.3 s in all.
void TestFormCapture::anUnpairedFormNavigationIsToldBareAfterItsWait()
{
    QFETCH(QList<Report>, reports);
    QFETCH(QUrl, navigation);
    // None of these reports may match: a POST needs the exact query and a GET's query is rebuilt
    // from its entries, so none fits "find?x=2".
    for (const Report &report : std::as_const(reports))
        feed(*m_capture, report);
    m_capture->navigationRequested(navigation, true, false);
    // It waits for a report that may still come.
    QTest::qWait(300);
    QVERIFY(m_told.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_told.size(), 1, 3000);
    QCOMPARE(m_told.first().url, navigation);
    QCOMPARE(m_told.first().body, QByteArray());
    QCOMPARE(m_told.first().isMainFrame, false);
    QCOMPARE(m_told.first().sent.address, QString());
}

// The expected body goes to the first navigation whose third argument is true, and to it only
// once. The earlier navigation with false is told without it, and the later one gets an empty
// body.
void TestFormCapture::ownPostBodyGoesWithTheNextTopNavigation()
{
    m_capture->expectOwnPost("a=1&b=2");
    m_capture->navigationRequested(QUrl("http://site.test/frame"), false, false);
    m_capture->navigationRequested(QUrl("http://site.test/post"), false, true);
    m_capture->navigationRequested(QUrl("http://site.test/next"), false, true);
    // All three are queued rather than told during the calls.
    QVERIFY(m_told.isEmpty());
    QTRY_COMPARE(m_told.size(), 3);
    QCOMPARE(m_told.at(0).url, QUrl("http://site.test/frame"));
    QCOMPARE(m_told.at(0).body, QByteArray());
    QCOMPARE(m_told.at(1).url, QUrl("http://site.test/post"));
    QCOMPARE(m_told.at(1).body, QByteArray("a=1&b=2"));
    QCOMPARE(m_told.at(2).body, QByteArray());
}

// A page script that builds a FormData for its own requests causes a report no navigation takes.
void TestFormCapture::aReportNoNavigationClaimsIsForgotten()
{
    const QUrl target("http://site.test/find");
    feed(*m_capture, plainReport("post", target.toString(), { entry("q", "script") }));
    // Waits longer than the capture keeps an unclaimed report, so the later navigation to the same
    // target is told with an empty body.
    QTest::qWait(3300);
    m_capture->navigationRequested(target, true, true);
    QTRY_COMPARE_WITH_TIMEOUT(m_told.size(), 1, 3000);
    QCOMPARE(m_told.first().body, QByteArray());
}

// No QApplication or engine is needed, since navigations and reports are fed in directly.
QTEST_GUILESS_MAIN(TestFormCapture)
#include "tst_formcapture.moc"
