/*
 * Checks the pure functions that learn a search recipe from one captured request: learnRequest
 * turns every occurrence of the user's placeholder texts into bracketed tokens and can also keep
 * the request as a login when it carries both user name and password. Its gates are two flags,
 * armed and learnt: nothing is learnt or captured unless armed is set and learnt is not. Other
 * tests cover the helpers around it: cutting a page title into a name, reading a POST body, form
 * encoding, finding hidden fields whose values change between loads, turning a typing record into
 * a replayable one, and spotting a placeholder in an address however it was encoded.
 */
#include "core/recipe/formencoding.h"
#include "core/recipe/learner.h"

#include <QtTest>

// Every test calls free functions on values built in the row, so no fixture state is kept between
// rows.
class TestLearner final : public QObject
{
    Q_OBJECT

private slots:
    void learnsSearch_data();
    void learnsSearch();
    void capturesLogin_data();
    void capturesLogin();
    void cutsTitle_data();
    void cutsTitle();
    void readsBodyAndEncodes();
    void learnsInTheFormsCharset_data();
    void learnsInTheFormsCharset();
    void findsVolatileFields_data();
    void findsVolatileFields();
    void learnsTypingRecord_data();
    void learnsTypingRecord();
    void seesPlaceholderInAnyForm_data();
    void seesPlaceholderInAnyForm();
};

namespace {
// The placeholder text a user types into the search box; its token form is the same text in square
// brackets.
const QString kSeed = QStringLiteral("ZPQ-SEARCH-TERM");
}

// learnt and armed are the gating flags passed in; matches is the expected matchCount, and the two
// templates are empty whenever nothing is learnt.
void TestLearner::learnsSearch_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("learnt");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<int>("matches");
    QTest::addColumn<QString>("addressTemplate");
    QTest::addColumn<QString>("bodyTemplate");

    const QStringList seed { kSeed };
    QTest::newRow("get") << "http://s.example/find?q=ZPQ-SEARCH-TERM&x=1"
                         << "" << seed << false << true << 1
                         << "http://s.example/find?q=[ZPQ-SEARCH-TERM]&x=1"
                         << "";
    QTest::newRow("post") << "http://s.example/find"
                          << "q=ZPQ-SEARCH-TERM&go=1" << seed << false << true << 1 << "http://s.example/find"
                          << "q=[ZPQ-SEARCH-TERM]&go=1";
    // The value is found only in the form's own encoding, where a space becomes '+'; the token
    // keeps the unencoded text. The next row shows that %20 is not accepted for the space.
    QTest::newRow("spaces in plus form, token keeps them")
        << "http://s.example/?q=my+value"
        << "" << QStringList { "my value" } << false << true << 1 << "http://s.example/?q=[my value]"
        << "";
    QTest::newRow("spaces as %20 are not the form's encoding")
        << "http://s.example/?q=my%20value"
        << "" << QStringList { "my value" } << false << true << 0 << ""
        << "";
    // The search is case-sensitive: a site that lower-cased the value gives no match and no
    // template.
    QTest::newRow("site lower-cases the value") << "http://s.example/?q=zpq-search-term"
                                                << "" << seed << false << true << 0 << ""
                                                << "";
    // Once the exact text is found, every spelling of it in any letter case is replaced, in the
    // host, the query and the body alike; matchCount stays 1 because it counts placeholders found,
    // not occurrences.
    QTest::newRow("found once, replaced in any case everywhere")
        << "http://zpq-search-term.example/s?q=ZPQ-SEARCH-TERM&r=Zpq-Search-Term"
        << "echo=zpq-search-term" << seed << false << true << 1
        << "http://[ZPQ-SEARCH-TERM].example/s?q=[ZPQ-SEARCH-TERM]&r=[ZPQ-SEARCH-TERM]"
        << "echo=[ZPQ-SEARCH-TERM]";
    // The placeholders are applied in list order, each to the previous result: "ABC" gives
    // "[ABC]", then "AB" still occurs inside it, giving "[[AB]C]" and two matches. In the next row
    // "AB" goes first and gives "[AB]C", where "ABC" no longer occurs, so only one match.
    QTest::newRow("longer placeholder first")
        << "http://s.example/?q=ABC"
        << "" << QStringList { "ABC", "AB" } << false << true << 2 << "http://s.example/?q=[[AB]C]"
        << "";
    QTest::newRow("shorter placeholder first")
        << "http://s.example/?q=ABC"
        << "" << QStringList { "AB", "ABC" } << false << true << 1 << "http://s.example/?q=[AB]C"
        << "";
    QTest::newRow("two fields, address and body")
        << "http://s.example/find?city=ZPQ-CITY"
        << "q=ZPQ-SEARCH-TERM" << QStringList { kSeed, "ZPQ-CITY" } << false << true << 2
        << "http://s.example/find?city=[ZPQ-CITY]"
        << "q=[ZPQ-SEARCH-TERM]";
    // The request holds the value as the form encodes it, "R%26D+ZPQ", while the template holds
    // the raw text in brackets.
    QTest::newRow("value the form percent-encodes")
        << "http://s.example/find"
        << "q=R%26D+ZPQ&go=1" << QStringList { "R&D ZPQ" } << false << true << 1 << "http://s.example/find"
        << "q=[R&D ZPQ]&go=1";
    QTest::newRow("no placeholder in the request") << "http://s.example/find?q=shoes"
                                                   << "a=1" << seed << false << true << 0 << ""
                                                   << "";
    QTest::newRow("no search fields") << "http://s.example/find?q=ZPQ-SEARCH-TERM"
                                      << "" << QStringList {} << false << true << 0 << ""
                                      << "";
    // An empty placeholder would match anywhere, so it must never count.
    QTest::newRow("empty placeholder never matches") << "http://s.example/find?q=x"
                                                     << "" << QStringList { "" } << false << true << 0 << ""
                                                     << "";
    QTest::newRow("not armed yet") << "http://s.example/find?q=ZPQ-SEARCH-TERM"
                                   << "" << seed << false << false << 0 << ""
                                   << "";
    QTest::newRow("learnt already") << "http://s.example/find?q=ZPQ-SEARCH-TERM"
                                    << "" << seed << true << true << 0 << ""
                                    << "";
}

// No user name or password is given here, so no row may capture a login.
void TestLearner::learnsSearch()
{
    QFETCH(QString, address);
    QFETCH(QString, body);
    QFETCH(QStringList, fields);
    QFETCH(bool, learnt);
    QFETCH(bool, armed);
    QFETCH(int, matches);
    QFETCH(QString, addressTemplate);
    QFETCH(QString, bodyTemplate);

    LearnerInput input;
    input.address = address;
    input.body = body;
    input.searchTexts = fields;
    input.learnt = learnt;
    input.armed = armed;
    const LearnerResult result = learnRequest(input);
    QCOMPARE(result.matchCount, matches);
    QCOMPARE(result.learnt(), matches > 0);
    QCOMPARE(result.addressTemplate, addressTemplate);
    QCOMPARE(result.bodyTemplate, bodyTemplate);
    QVERIFY(!result.loginCaptured);
}

// bodyTemplate is filled only where the same request also carries the search placeholder and so is
// learnt as well.
void TestLearner::capturesLogin_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("learnt");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("captured");
    QTest::addColumn<QString>("bodyTemplate"); // when the same request is also learnt

    QTest::newRow("both in body") << "http://s.example/login"
                                  << "u=alice&p=s3cret"
                                  << "alice"
                                  << "s3cret" << false << true << true << "";
    QTest::newRow("user in address, password in body") << "http://s.example/login?u=alice"
                                                       << "p=s3cret"
                                                       << "alice"
                                                       << "s3cret" << false << true << true << "";
    // The user name and password are given unencoded and must be found in their form-encoded
    // spelling.
    QTest::newRow("values the form percent-encodes") << "http://s.example/login"
                                                     << "u=alice%40example.com&p=p%40ss+word%21"
                                                     << "alice@example.com"
                                                     << "p@ss word!" << false << true << true << "";
    // A login is captured only when both user name and password are non-empty and both appear in
    // the request; the next three rows each break one of these.
    QTest::newRow("password missing from request") << "http://s.example/login"
                                                   << "u=alice"
                                                   << "alice"
                                                   << "s3cret" << false << true << false << "";
    QTest::newRow("password box empty") << "http://s.example/login"
                                        << "u=alice&p="
                                        << "alice"
                                        << "" << false << true << false << "";
    QTest::newRow("user box empty") << "http://s.example/login"
                                    << "u=&p=s3cret"
                                    << ""
                                    << "s3cret" << false << true << false << "";
    QTest::newRow("after the search was learnt") << "http://s.example/login"
                                                 << "u=alice&p=s3cret"
                                                 << "alice"
                                                 << "s3cret" << true << true << false << "";
    QTest::newRow("before the dialog is armed") << "http://s.example/login"
                                                << "u=alice&p=s3cret"
                                                << "alice"
                                                << "s3cret" << false << false << false << "";
    // One request can be both: the login copy keeps the placeholder text as sent, while the
    // template holds its token.
    QTest::newRow("login and search in one request")
        << "http://s.example/find"
        << "u=alice&p=s3cret&q=ZPQ-SEARCH-TERM"
        << "alice"
        << "s3cret" << false << true << true << "u=alice&p=s3cret&q=[ZPQ-SEARCH-TERM]";
}

void TestLearner::capturesLogin()
{
    QFETCH(QString, address);
    QFETCH(QString, body);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, learnt);
    QFETCH(bool, armed);
    QFETCH(bool, captured);
    QFETCH(QString, bodyTemplate);

    LearnerInput input;
    input.address = address;
    input.body = body;
    input.searchTexts = QStringList { kSeed };
    input.userName = user;
    input.password = password;
    input.learnt = learnt;
    input.armed = armed;
    const LearnerResult result = learnRequest(input);
    QCOMPARE(result.loginCaptured, captured);
    // Kept word for word, placeholder included.
    QCOMPARE(result.loginAddress, captured ? address : QString());
    QCOMPARE(result.loginBody, captured ? body : QString());
    // In these rows the request counts as learnt exactly when a body template is expected.
    QCOMPARE(result.learnt(), !bodyTemplate.isEmpty());
    QCOMPARE(result.bodyTemplate, bodyTemplate);
}

// The separators are dash, bar and colon, and the name is one part of the title, trimmed of blanks
// and control characters. A title with no separator comes back untouched, even at 1000 characters,
// while the rows with a separator and a long part expect exactly 99 characters.
void TestLearner::cutsTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");

    QTest::newRow("three parts") << "Search - Books - Example"
                                 << "Example";
    QTest::newRow("each separator kind in turn") << "A - B | C : D"
                                                 << "D";
    // At most three dash cuts are made, so "a-b-c-d-e" keeps "d-e" whole.
    QTest::newRow("dash cut three times at most") << "a-b-c-d-e"
                                                  << "d-e";
    QTest::newRow("no separator, kept untrimmed") << "  Example Books  "
                                                  << "  Example Books  ";
    QTest::newRow("blanks and control characters trimmed") << "Shop:  \t Title\x01 "
                                                           << "Title";
    QTest::newRow("only separators") << "---|||:::"
                                     << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("at most 100 characters after the cut")
        << "Title - " + QString(200, u'b') + " - end" << QString(99, u'b');
    QTest::newRow("1000 characters without separator") << QString(1000, u'x') << QString(1000, u'x');
    QTest::newRow("1000 characters with separator") << "Shop | " + QString(1000, u'x') << QString(99, u'x');
}

void TestLearner::cutsTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    QCOMPARE(CutSearchPageTitle(title), name);
}

// The body holds the search text encoded in the form's charset; the same words sent in UTF-8 do
// not match a windows-1252 form.
void TestLearner::learnsInTheFormsCharset_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("learnt");
    QTest::newRow("windows-1252 bytes") << "windows-1252"
                                        << "q=caf%E9+cr%E8me&x=1" << true;
    QTest::newRow("the UTF-8 form is not what a windows-1252 form sends")
        << "windows-1252"
        << "q=caf%C3%A9+cr%C3%A8me&x=1" << false;
    QTest::newRow("UTF-8 by default") << QString() << "q=caf%C3%A9+cr%C3%A8me&x=1" << true;
}

void TestLearner::learnsInTheFormsCharset()
{
    QFETCH(QString, charset);
    QFETCH(QString, body);
    QFETCH(bool, learnt);
    LearnerInput input;
    input.address = QStringLiteral("http://h/find");
    input.body = body;
    input.searchTexts = QStringList { QStringLiteral("café crème") };
    input.armed = true;
    // A null charset is left unset, so the row checks LearnerInput's default, which must behave as
    // UTF-8.
    if (!charset.isNull())
        input.charset = charset;
    const LearnerResult result = learnRequest(input);
    QCOMPARE(result.learnt(), learnt);
    if (learnt)
        QCOMPARE(result.bodyTemplate, QStringLiteral("q=[café crème]&x=1"));
}

void TestLearner::readsBodyAndEncodes()
{
    QCOMPARE(PostDataToText(QByteArray()), QString());
    // Reading stops at the first NUL byte: the 12-byte body gives back only its first 7
    // characters.
    QCOMPARE(PostDataToText(QByteArray("q=a&b=c\0junk", 12)), QStringLiteral("q=a&b=c"));
    const QByteArray longBody = "q=" + QByteArray(7000, 'x');
    // A body of 7002 bytes comes back at full length.
    QCOMPARE(PostDataToText(longBody).size(), longBody.size());

    // A null value never matches, a '+' in the request stands for a space, and letter case must
    // agree.
    QVERIFY(!IsMatching(QString(), QStringLiteral("anything")));
    QVERIFY(IsMatching(QStringLiteral("my value"), QStringLiteral("q=my+value")));
    QVERIFY(!IsMatching(QStringLiteral("Value"), QStringLiteral("q=value")));

    // What Chromium sent for a hidden field holding «a b&c=d/é*~!».
    QCOMPARE(formEncode(QStringLiteral("a b&c=d/\u00e9*~!")), QStringLiteral("a+b%26c%3Dd%2F%C3%A9*%7E%21"));
    QCOMPARE(PlaceholderToken(QStringLiteral("my value")), QStringLiteral("[my value]"));
}

using HiddenFields = QMap<QString, QString>;

// fresh holds the hidden fields of a fresh load of the form; expected lists, in name order, the
// request's fields whose values go stale and must be refilled before the request is sent again.
void TestLearner::findsVolatileFields_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<HiddenFields>("fresh");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("post: a changed token, a constant hidden field, the search field")
        << "http://h/find"
        << "q=[ZPQ-SEARCH-TERM]&t=a1&lang=en"
        << HiddenFields { { "t", "b2" }, { "lang", "en" }, { "q", "other" } } << "UTF-8"
        << QStringList { "t" };
    // The fragment after '#' is no field; both view-state names are expected, not only the one
    // whose value changed.
    QTest::newRow("get: view state fields from the query, fragment left out")
        << "http://h/s.aspx?__VIEWSTATE=x%2By&__EVENTVALIDATION=1&q=[ZPQ-SEARCH-TERM]#r" << QString()
        << HiddenFields { { "__VIEWSTATE", "x+y" }, { "__EVENTVALIDATION", "2" } } << "UTF-8"
        << QStringList { "__EVENTVALIDATION", "__VIEWSTATE" };
    QTest::newRow("a session token that did not change is still taken by its name")
        << "http://h/s?csrf_token=abc&q=[ZPQ-SEARCH-TERM]&page=1" << QString()
        << HiddenFields { { "csrf_token", "abc" }, { "page", "1" } } << "UTF-8"
        << QStringList { "csrf_token" };
    // The request's bytes are decoded in the form's charset before comparing, so "caf%E9" under
    // windows-1252 equals the fresh value and is no change.
    QTest::newRow("same value in the form's charset is no change")
        << "http://h/s"
        << "q=[ZPQ-SEARCH-TERM]&v=caf%E9" << HiddenFields { { "v", QStringLiteral("caf\u00e9") } }
        << "windows-1252" << QStringList();
    QTest::newRow("a field the request does not carry, and a placeholder field, are never volatile")
        << "http://h/s?q=[ZPQ-SEARCH-TERM]" << QString() << HiddenFields { { "nonce", "1" }, { "q", "x" } }
        << "UTF-8" << QStringList();
    QTest::newRow("no query, no body")
        << "http://h/s" << QString() << HiddenFields { { "token", "1" } } << "UTF-8" << QStringList();
    // A fresh value that is empty is not a change: __EVENTTARGET and ts differ from the request
    // yet are not listed, while __VIEWSTATE, which went from v1 to v2, is.
    QTest::newRow("fields the page's script fills as the form is sent keep their learnt values")
        << "http://h/s.aspx"
        << "__EVENTTARGET=ctl00%24btnGo&__EVENTARGUMENT=&__VIEWSTATE=v1&ts=1700000000&q=[ZPQ-SEARCH-TERM]"
        << HiddenFields { { "__EVENTTARGET", "" }, { "__EVENTARGUMENT", "" }, { "__VIEWSTATE", "v2" },
               { "ts", "" } }
        << "UTF-8" << QStringList { "__VIEWSTATE" };
}

void TestLearner::findsVolatileFields()
{
    QFETCH(QString, address);
    QFETCH(QString, body);
    QFETCH(HiddenFields, fresh);
    QFETCH(QString, charset);
    QFETCH(QStringList, expected);
    QCOMPARE(volatileFormFields(address, body, fresh, charset), expected);
}

// A record names a page, the values typed into its fields and how the search was sent; the learnt
// form is written back with its keys in alphabetical order.
void TestLearner::learnsTypingRecord_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("learnt"); // empty: nothing typing could replay

    // Shared ending for records sent by pressing Enter in field 0; it also closes the record's
    // object.
    const QString submit = QStringLiteral(",\"submit\":{\"how\":\"enter\",\"field\":0}}");
    // Both placeholders are replaced, including the lower-cased spelling of the first, and a field
    // without one keeps its value.
    QTest::newRow("each placeholder becomes its token, any letter case, other fields kept")
        << QStringLiteral(
               "{\"page\":\"http://a.test/\",\"fields\":[{\"value\":\"zpq-search-term in ZPQ-SEARCH-TERM\"},"
               "{\"value\":\"kept\"},{\"value\":\"ZPQ-2\"}]")
            + submit
        << QStringLiteral(
               "{\"fields\":[{\"value\":\"[ZPQ-SEARCH-TERM] in [ZPQ-SEARCH-TERM]\"},{\"value\":\"kept\"},"
               "{\"value\":\"[ZPQ-2]\"}],\"page\":\"http://a.test/"
               "\",\"submit\":{\"field\":0,\"how\":\"enter\"}}");
    QTest::newRow("a click on an element")
        << QStringLiteral("{\"page\":\"p\",\"fields\":[{\"value\":\"ZPQ-2\"}],\"submit\":{\"how\":\"click\","
                          "\"locator\":{\"id\":\"go\"}}}")
        << QStringLiteral(
               "{\"fields\":[{\"value\":\"[ZPQ-2]\"}],\"page\":\"p\",\"submit\":{\"how\":\"click\","
               "\"locator\":{\"id\":\"go\"}}}");
    // An empty result means nothing typing could replay: no placeholder typed, an unknown way of
    // sending, or text that is not a record.
    QTest::newRow("no placeholder typed")
        << QStringLiteral("{\"page\":\"p\",\"fields\":[{\"value\":\"shoes\"}]") + submit << QString();
    QTest::newRow("no way to set the search off")
        << QStringLiteral("{\"page\":\"p\",\"fields\":[{\"value\":\"ZPQ-2\"}],\"submit\":{\"how\":\"wish\"}}")
        << QString();
    QTest::newRow("not a record") << QStringLiteral("ZPQ-SEARCH-TERM") << QString();
}

void TestLearner::learnsTypingRecord()
{
    QFETCH(QString, record);
    QFETCH(QString, learnt);
    // Two placeholders are passed, the seed and "ZPQ-2"; the result is compared as JSON text.
    QCOMPARE(learnTypingRecord(TypingRecord::fromJson(record), { kSeed, QStringLiteral("ZPQ-2") }).toJson(),
        learnt);
}

// carried says whether the address still holds a placeholder after a script or encoding changed
// it: letter case, percent-escapes once or twice, the path and '+' for a space all count, while a
// hash of it or part of it does not.
void TestLearner::seesPlaceholderInAnyForm_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("carried");
    QTest::newRow("as typed") << "http://a.test/api?q=ZPQ-SEARCH-TERM" << true;
    QTest::newRow("lower-cased by a script") << "http://a.test/api?q=zpq-search-term" << true;
    QTest::newRow("percent-encoded") << "http://a.test/api?q=%5A%50%51-search-term" << true;
    QTest::newRow("encoded twice") << "http://a.test/api?q=ZPQ%252DSEARCH%252DTERM" << true;
    QTest::newRow("in the path") << "http://a.test/search/ZPQ-SEARCH-TERM/page/1" << true;
    QTest::newRow("a placeholder with a space, sent with plus") << "http://a.test/?q=two+words" << true;
    QTest::newRow("a hash of it") << "http://a.test/api?h=9f86d081884c7d65" << false;
    QTest::newRow("part of it") << "http://a.test/api?q=ZPQ-SEARCH" << false;
}

void TestLearner::seesPlaceholderInAnyForm()
{
    QFETCH(QString, address);
    QFETCH(bool, carried);
    // The second placeholder has a space and upper-case letters, which the "two+words" row must
    // still find.
    QCOMPARE(carriesPlaceholder(address, { kSeed, QStringLiteral("TWO WORDS") }), carried);
}

// No application object is created, since none of these functions needs one.
QTEST_APPLESS_MAIN(TestLearner)
#include "tst_learner.moc"
