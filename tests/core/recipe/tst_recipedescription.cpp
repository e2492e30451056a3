// A learnt request in readable form, with and without its exact preview.
#include "core/recipe/loginpassword.h"
#include "core/recipe/recipedescription.h"

#include <QtTest>

// Whole strings are compared, so any change to labels, column padding, blank lines or section
// order in the output means updating the expected texts below.
class TestRecipeDescription : public QObject
{
    Q_OBJECT

private slots:
    void readableForm_data();
    void readableForm();
    void readableWay_data();
    void readableWay();
};

// In the expected texts, Body and Fields lines appear only for POST requests and Charset only when
// one is set. The login step is masked as •••• in place of its password value, and the Exact
// request section appears only when a preview is asked for.
void TestRecipeDescription::readableForm_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("loginAddress");
    QTest::addColumn<QString>("loginBody");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<bool>("withPreview");
    QTest::addColumn<QString>("expected");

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
    // The stored search templates keep [ZPQ-SEARCH-TERM], while the exact request shows "red
    // shoes" form-encoded in the body as q=red+shoes. The login field pw is masked because its
    // name is a password name.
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
           "  Body:     user=me&pw=••••\n"
           "  Fields:   \n"
           "    user = me\n"
           "    pw = ••••\n"
           "\n"
           "Exact request for the term \"red shoes\"\n"
           "  POST http://b.test/find\n"
           "  Content-Type: application/x-www-form-urlencoded\n"
           "  \n"
           "  q=red+shoes&go=Go\n";
    // The token sits in the path here, so the exact request encodes the space as %20, not +. With
    // no body, that request is one GET line without headers, and the GET login step lists no
    // fields.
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
           "  GET http://c.test/s/red%20shoes\n";
}

void TestRecipeDescription::readableForm()
{
    QFETCH(QString, address);
    QFETCH(QString, body);
    QFETCH(QString, loginAddress);
    QFETCH(QString, loginBody);
    QFETCH(QString, charset);
    QFETCH(bool, withPreview);
    QFETCH(QString, expected);

    SiteRecipe recipe;
    recipe.addressTemplate = address;
    recipe.bodyTemplate = body;
    // A recipe counts as POST exactly when it has a body, which is what the Method lines in the
    // expected texts assume.
    recipe.post = !body.isEmpty();
    recipe.loginAddress = loginAddress;
    recipe.loginBody = loginBody;
    // charset is set only for rows that have one, and the same test is passed as the second
    // argument, so the Charset line appears only then.
    if (!charset.isEmpty())
        recipe.charset = charset;
    // The preview fills the search request the way a search does, in the form's charset; the login
    // step is sent as it is.
    const QVector<FieldValue> fields { { QStringLiteral("ZPQ-SEARCH-TERM"), QString() } };
    // An empty vector asks for no preview, as in the first row, whose text ends after the Login
    // step line.
    const QVector<FieldValue> preview = withPreview ? fields : QVector<FieldValue>();
    QCOMPARE(describeLearntRequest(recipe, !charset.isEmpty(), preview), expected);
    // Shown, the login step is the request as it is sent, password and all.
    const QString shown = describeLearntRequest(recipe, !charset.isEmpty(), preview, PasswordDisplay::Shown);
    QVERIFY(!shown.contains(kMaskedPassword));
    if (!loginBody.isEmpty())
        QVERIFY(shown.contains(QStringLiteral("  Body:     %1\n").arg(loginBody)));
}

void TestRecipeDescription::readableWay_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("expected");
    // A null mode gives the plain request way, whose text is a single line, so the form page,
    // fresh fields and typing record set below are not printed for it.
    QTest::newRow("request") << QString() << "Way of searching: sending the learnt request\n";
    QTest::newRow("fresh") << "fresh"
                           << "Way of searching: loading the form first (one-time values)\n"
                              "  Page:     http://a.test/\n"
                              "  Fresh:    csrf, __VIEWSTATE\n";
    // Locator index 2 in the record is printed as number 3, so fields are counted from one. A
    // locator with id, name and tag prints all three, and the submit step prints its action, id
    // and text.
    QTest::newRow("typing") << "typing"
                            << "Way of searching: typing into the site's page\n"
                               "  Page:     http://a.test/\n"
                               "  Field 1:  input #q, name \"q\" \u2190 [ZPQ-SEARCH-TERM]\n"
                               "  Field 2:  number 3 on the page \u2190 in [ZPQ-2]\n"
                               "  Then:     a click on button #go, \"Search\"\n";
}

void TestRecipeDescription::readableWay()
{
    QFETCH(QString, mode);
    QFETCH(QString, expected);
    // Every row shares these extras and only way changes, so each expected text shows just the
    // parts its way uses.
    SiteRecipe extras;
    extras.way = SiteRecipe::wayFromMode(mode);
    extras.formPage = QStringLiteral("http://a.test/");
    extras.volatileFields = QStringList { QStringLiteral("csrf"), QStringLiteral("__VIEWSTATE") };
    extras.typing = TypingRecord::fromJson(QStringLiteral(
        "{\"page\":\"http://a.test/\",\"fields\":[{\"value\":\"[ZPQ-SEARCH-TERM]\",\"locator\":{\"id\":\"q\","
        "\"name\":\"q\",\"tag\":\"input\",\"index\":0}},{\"value\":\"in "
        "[ZPQ-2]\",\"locator\":{\"index\":2}}],"
        "\"submit\":{\"how\":\"click\",\"locator\":{\"id\":\"go\",\"text\":\"Search\",\"tag\":\"button\"}}"
        "}"));
    QCOMPARE(describeReplayWay(extras), expected);
}

QTEST_MAIN(TestRecipeDescription)
#include "tst_recipedescription.moc"
