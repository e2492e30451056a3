// A learnt request in readable form, with and without its exact preview.
#include "catalogue/learntrequest.h"

#include <QtTest>

// Checks the text describeLearntRequest gives for a GET search, a POST search with a login step,
// and a GET search with a GET login, each against a whole expected string.
class TestLearntRequest : public QObject
{
    Q_OBJECT

private slots:
    void readableForm_data();
    void readableForm();
};

// Each row gives the search address and body, the login address and body, the form's charset,
// whether a previewer is passed, and the full text expected back.
void TestLearntRequest::readableForm_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("loginAddress");
    QTest::addColumn<QString>("loginBody");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<bool>("withPreview");
    QTest::addColumn<QString>("expected");

    // An empty body makes the request GET with no Body or Fields lines, and an empty login address
    // gives the single line "Login step: none".
    QTest::newRow("get, no login, no preview") << "http://a.test/s?q=[ZPQ-SEARCH-TERM]"
                                               << ""
                                               << ""
                                               << ""
                                               << "" << false
                                               << "Search request\n"
                                                  "  Method:   GET\n"
                                                  "  Address:  http://a.test/s?q=[ZPQ-SEARCH-TERM]\n"
                                                  "\n"
                                                  "Login step: none\n";
    // The body is shown whole and also split at "&" and "=" into fields. The Charset line appears
    // because the charset is not empty. Only the search request is previewed, with "red shoes"
    // written as "red+shoes".
    QTest::newRow("post with login, charset and preview")
        << "http://b.test/find"
        << "q=[ZPQ-SEARCH-TERM]&go=Go"
        << "http://b.test/login"
        << "user=me&pw=secret"
        << "windows-1251" << true
        << "Search request\n"
           "  Method:   POST (application/x-www-form-urlencoded)\n"
           "  Address:  http://b.test/find\n"
           "  Body:     q=[ZPQ-SEARCH-TERM]&go=Go\n"
           "  Fields:   \n"
           "    q = [ZPQ-SEARCH-TERM]\n"
           "    go = Go\n"
           "  Charset:  windows-1251\n"
           "\n"
           "Login step (sent before the search in every search run)\n"
           "  Method:   POST (application/x-www-form-urlencoded)\n"
           "  Address:  http://b.test/login\n"
           "  Body:     user=me&pw=secret\n"
           "  Fields:   \n"
           "    user = me\n"
           "    pw = secret\n"
           "\n"
           "Exact request for the term \"red shoes\"\n"
           "  POST http://b.test/find\n"
           "  Content-Type: application/x-www-form-urlencoded\n"
           "  \n"
           "  q=red+shoes&go=Go\n";
    // A login with an address but no body is shown as GET, and a GET preview holds only the
    // request line, with no Content-Type or body.
    QTest::newRow("get with preview, login by GET")
        << "http://c.test/s/[ZPQ-SEARCH-TERM]"
        << ""
        << "http://c.test/login?u=me"
        << ""
        << "" << true
        << "Search request\n"
           "  Method:   GET\n"
           "  Address:  http://c.test/s/[ZPQ-SEARCH-TERM]\n"
           "\n"
           "Login step (sent before the search in every search run)\n"
           "  Method:   GET\n"
           "  Address:  http://c.test/login?u=me\n"
           "\n"
           "Exact request for the term \"red shoes\"\n"
           "  GET http://c.test/s/red+shoes\n";
}

void TestLearntRequest::readableForm()
{
    QFETCH(QString, address);
    QFETCH(QString, body);
    QFETCH(QString, loginAddress);
    QFETCH(QString, loginBody);
    QFETCH(QString, charset);
    QFETCH(bool, withPreview);
    QFETCH(QString, expected);

    // A stand-in for the search run's filling: the token becomes the term, plus form.
    QStringList asked;
    // Records its three arguments so the test can check what describeLearntRequest asked for. It
    // puts kPreviewTerm, with its spaces turned into "+", in place of the token in the address and
    // the body.
    const RequestPreviewer preview = [&asked](const QString &a, const QString &b, const QString &c) {
        asked << a << b << c;
        const QString token = QStringLiteral("[ZPQ-SEARCH-TERM]");
        const QString term = QString(kPreviewTerm).replace(QLatin1Char(' '), QLatin1Char('+'));
        return RequestPreview { QString(a).replace(token, term), QString(b).replace(token, term) };
    };
    // When no preview is wanted an empty RequestPreviewer is passed, and the expected text then
    // ends after the login section.
    const QString text = describeLearntRequest(
        { address, body, loginAddress, loginBody, charset }, withPreview ? preview : RequestPreviewer());
    QCOMPARE(text, expected);
    // The preview is of the search request in the form's charset, never of the login step.
    if (withPreview)
        QCOMPARE(asked, (QStringList { address, body, charset }));
}

QTEST_MAIN(TestLearntRequest)
#include "tst_learntrequest.moc"
