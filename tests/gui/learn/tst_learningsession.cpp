// Learning a site without the dialog: a session watching a fake browser, its second visit of the
// form page and its check done in fake browsers too.
#include "fakebrowser.h"
#include "gui/learn/learningsession.h"
#include "gui/web/replaywaycheck.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QUrl kSearchPage(QStringLiteral("http://shop.example/search"));
const QString kSearchTitle = QStringLiteral("Search - Books - Example");
const QUrl kResultPage(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM"));
const QString kResultTitle = QStringLiteral("Results - Books - Example");

// A typing record as the browser reports it: the user typed value into the page's field q and
// pressed Enter.
QString typedRecord(const QString &value)
{
    return QStringLiteral("{\"page\":\"http://shop.example/search\",\"fields\":[{\"value\":\"%1\","
                          "\"locator\":{\"id\":\"q\",\"name\":\"q\",\"index\":0}}],"
                          "\"submit\":{\"how\":\"enter\",\"field\":0}}")
        .arg(value);
}

// The most recent browser of a factory that is loading a page, or nullptr.
FakeBrowser *loading(const FakeBrowserFactory &factory)
{
    for (auto it = factory.created.crbegin(); it != factory.created.crend(); ++it) {
        if (*it && (*it)->busy)
            return it->data();
    }
    return nullptr;
}

// A session armed on the search page of a fake browser, as the dialog leaves it once the page the
// user browsed to has loaded. What it says is noted in order.
struct Session
{
    FakeBrowserFactory browsers; // the user's profile
    FakeBrowserFactory newcomers;
    FakeBrowser page; // where the user searches
    bool fieldsReadable = true;
    LearningSession session { browsers.factory(), [this](QStringList &texts) {
                                 texts = QStringList { QStringLiteral("ZPQ-SEARCH-TERM") };
                                 return fieldsReadable;
                             } };
    QStringList told;

    explicit Session(bool withNewcomers = true)
    {
        if (withNewcomers)
            session.setCleanBrowsers(newcomers.factory());
        session.setBrowser(&page);
        page.finishLoad(kSearchPage, kSearchTitle);
        session.setArmed(true);
        QObject::connect(&session, &LearningSession::learntFromRequest, &session,
            [this](const QString &title) { told << QStringLiteral("request: ") + title; });
        QObject::connect(&session, &LearningSession::learntFromTyping, &session,
            [this](const QString &title) { told << QStringLiteral("typing: ") + title; });
        QObject::connect(
            &session, &LearningSession::loginCaptured, &session, [this] { told << QStringLiteral("login"); });
        QObject::connect(
            &session, &LearningSession::checkStarted, &session, [this] { told << QStringLiteral("check"); });
        QObject::connect(
            &session, &LearningSession::wayDecided, &session, [this](SiteRecipe::Way way, const QString &) {
                told << QStringLiteral("way: ") + SiteRecipe::modeText(way);
            });
    }

    void logIn()
    {
        session.learnFromRequest(QStringLiteral("http://shop.example/login"), "user=alice&pass=s3cret",
            SentForm(), QStringLiteral("alice"), QStringLiteral("s3cret"));
    }
    // The user's search by its form's request, sent from the form on the search page.
    void search(const QString &address, const QByteArray &body = QByteArray(), bool fromForm = false)
    {
        SentForm form;
        if (fromForm) {
            form.charset = QStringLiteral("UTF-8");
            form.enctype = QStringLiteral("application/x-www-form-urlencoded");
            form.formPage = kSearchPage.toString();
            form.formLocator = QStringLiteral("{\"index\":0}");
        }
        session.learnFromRequest(address, body, form, QStringLiteral("alice"), QStringLiteral("s3cret"));
    }
    void showResult() { page.finishLoad(kResultPage, kResultTitle); }

    // The check of a search learnt by typing: the newcomer's browser loads the page typed into,
    // types, and the page the search sets off loads at url with title.
    void answerTypingCheck(const QUrl &url, const QString &title)
    {
        QTRY_VERIFY(newcomers.latest() && !newcomers.latest()->navigations.isEmpty());
        FakeBrowser *b = newcomers.latest();
        QCOMPARE(b->navigations.first().address, kSearchPage.toString());
        b->finishLoad(kSearchPage, kSearchTitle);
        QTRY_COMPARE(b->typings.size(), 1);
        b->finishLoad(url, title);
    }
};

} // namespace

class TestLearningSession final : public QObject
{
    Q_OBJECT

private slots:
    void learnsFromRequests_data();
    void learnsFromRequests();
    void learnsByTypingAfterEvidence_data();
    void learnsByTypingAfterEvidence();
    void aLearntRequestGoesBeforeTyping();
    void onlyTheClickThePageAnswersIsTheSearch();
    void probeFindsVolatileFields_data();
    void probeFindsVolatileFields();
    void checkDecidesTheWay_data();
    void checkDecidesTheWay();
    void resetKeepsTheLogin();
};

void TestLearningSession::learnsFromRequests_data()
{
    QTest::addColumn<bool>("armed");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QString>("addressTemplate");
    QTest::addColumn<QString>("bodyTemplate");
    QTest::addColumn<QString>("loginAddress");

    const QStringList learnt { QStringLiteral("request: ") + kSearchTitle };
    QTest::newRow("get") << true << "http://shop.example/find?q=ZPQ-SEARCH-TERM&x=1" << QByteArray() << learnt
                         << "http://shop.example/find?q=[ZPQ-SEARCH-TERM]&x=1" << QString() << QString();
    QTest::newRow("post") << true << "http://shop.example/find" << QByteArray("q=ZPQ-SEARCH-TERM&go=1")
                          << learnt << "http://shop.example/find"
                          << "q=[ZPQ-SEARCH-TERM]&go=1" << QString();
    QTest::newRow("login request kept as login")
        << true << "http://shop.example/login" << QByteArray("user=alice&pass=s3cret")
        << QStringList { QStringLiteral("login") } << QString() << QString() << "http://shop.example/login";
    QTest::newRow("login and search in one request, login told last")
        << true << "http://shop.example/find?user=alice&pass=s3cret&q=ZPQ-SEARCH-TERM" << QByteArray()
        << (learnt + QStringList { QStringLiteral("login") })
        << "http://shop.example/find?user=alice&pass=s3cret&q=[ZPQ-SEARCH-TERM]" << QString()
        << "http://shop.example/find?user=alice&pass=s3cret&q=ZPQ-SEARCH-TERM";
    QTest::newRow("a request without the placeholder")
        << true << "http://shop.example/find?q=other" << QByteArray() << QStringList() << QString()
        << QString() << QString();
    QTest::newRow("not armed: the start page's own request")
        << false << "http://shop.example/find?q=ZPQ-SEARCH-TERM&user=alice&pass=s3cret" << QByteArray()
        << QStringList() << QString() << QString() << QString();
}

void TestLearningSession::learnsFromRequests()
{
    QFETCH(bool, armed);
    QFETCH(QString, address);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, told);
    QFETCH(QString, addressTemplate);
    QFETCH(QString, bodyTemplate);
    QFETCH(QString, loginAddress);

    Session s;
    s.session.setArmed(armed);
    s.search(address, body);
    QCOMPARE(s.told, told);
    QCOMPARE(s.session.isLearnt(), !addressTemplate.isEmpty());
    QCOMPARE(s.session.addressTemplate(), addressTemplate);
    QCOMPARE(s.session.bodyTemplate(), bodyTemplate);
    QCOMPARE(s.session.loginAddress(), loginAddress);
    const SiteRecipe recipe = s.session.learntRecipe();
    QCOMPARE(recipe.addressTemplate, addressTemplate);
    QCOMPARE(recipe.post, !bodyTemplate.isEmpty());
    QCOMPARE(recipe.loginAddress, loginAddress);
    QVERIFY(recipe.way == SiteRecipe::Way::Request);

    // Once learnt, later requests (the result page's own among them) change nothing.
    s.told.clear();
    s.search(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM&page=2"));
    if (!addressTemplate.isEmpty()) {
        QVERIFY(s.told.isEmpty());
        QCOMPARE(s.session.addressTemplate(), addressTemplate);
    }
}

void TestLearningSession::learnsByTypingAfterEvidence_data()
{
    QTest::addColumn<QString>("sign"); // what follows the typed search
    QTest::addColumn<bool>("learnt");

    QTest::newRow("a script's request carries the placeholder, lower-cased")
        << "request http://shop.example/api?q=zpq-search-term" << true;
    QTest::newRow("a script's post carries it in its body")
        << "body http://shop.example/api {\"text\":\"ZPQ-SEARCH-TERM\"}" << true;
    QTest::newRow("a submitted form's entries carry it, encoded")
        << "body http://shop.example/find q=zpq%2Dsearch%2Dterm&go=1" << true;
    QTest::newRow("the page's address changes in place") << "address http://shop.example/search#q=1" << true;
    QTest::newRow("a page loads at an address carrying it")
        << "load http://shop.example/find?q=zpq-search-term" << true;
    QTest::newRow("a body that overtook the report of the typing")
        << "early-body http://shop.example/api q=ZPQ-SEARCH-TERM" << true;
    QTest::newRow("a request that does not carry it") << "request http://shop.example/pixel.gif" << false;
    // A cookie banner's button: a background post of the consent, then maybe a reload.
    QTest::newRow("a post whose body cannot be seen") << "post http://shop.example/consent" << false;
    QTest::newRow("a body without it") << "body http://shop.example/consent {\"accept\":true}" << false;
    QTest::newRow("a page loads at an address without it") << "load http://shop.example/search" << false;
    QTest::newRow("a new document at another address, without it")
        << "navigate http://shop.example/privacy" << false;
    QTest::newRow("the address the typing was on") << "address http://shop.example/search" << false;
    QTest::newRow("an early body too long before the report")
        << "stale-body http://shop.example/api q=ZPQ-SEARCH-TERM" << false;
}

void TestLearningSession::learnsByTypingAfterEvidence()
{
    QFETCH(QString, sign);
    QFETCH(bool, learnt);
    Session s;
    QVERIFY(s.page.watchingRequests);
    QVERIFY(s.page.watchingBodies);
    const QString kind = sign.section(QLatin1Char(' '), 0, 0);
    const QUrl url(sign.section(QLatin1Char(' '), 1, 1));
    const QString body = sign.section(QLatin1Char(' '), 2);
    if (kind == QLatin1String("early-body") || kind == QLatin1String("stale-body"))
        emit s.page.bodySent(url, body);
    if (kind == QLatin1String("stale-body"))
        QTest::qWait(1700);
    emit s.page.typingRecorded(typedRecord(QStringLiteral("ZPQ-SEARCH-TERM")));
    QVERIFY(s.session.typingRecord().toJson().contains(QStringLiteral("[ZPQ-SEARCH-TERM]")));
    if (kind == QLatin1String("request")) {
        emit s.page.requestMade(url);
    } else if (kind == QLatin1String("post")) {
        emit s.page.requestMade(url, "POST");
    } else if (kind == QLatin1String("body")) {
        emit s.page.bodySent(url, body);
    } else if (kind == QLatin1String("address")) {
        emit s.page.addressChanged(url);
    } else if (kind == QLatin1String("load")) {
        s.page.finishLoad(url, kResultTitle);
    } else if (kind == QLatin1String("navigate")) {
        s.page.navigate(url.toString());
        s.page.commitLoad(url);
        emit s.page.addressChanged(url); // as the engine tells a commit
    }
    QCOMPARE(s.session.awaitingTypedSearch(), learnt);
    if (!learnt) {
        QVERIFY(!s.session.isLearnt());
        return;
    }
    // The form's own request may still come: nothing is learnt at once.
    QVERIFY(s.told.isEmpty());
    // The site is named after the page the user typed into, whatever shows now.
    QTRY_COMPARE(
        s.told, (QStringList { QStringLiteral("typing: ") + kSearchTitle, QStringLiteral("check") }));
    QVERIFY(s.session.learntByTyping());
    QCOMPARE(s.session.addressTemplate(), kSearchPage.toString());
    QVERIFY(s.session.bodyTemplate().isEmpty());
    const SiteRecipe recipe = s.session.learntRecipe();
    QVERIFY(recipe.way == SiteRecipe::Way::Typing);
    QCOMPARE(recipe.resultTitle, s.page.title());
    // Typing is the one way there is: it alone is played back, once, out of sight, as a newcomer.
    QVERIFY(s.session.checkingReplay());
    s.answerTypingCheck(s.page.locationUrl(), s.page.title());
    QTRY_COMPARE(s.told.size(), 3);
    QCOMPARE(s.told.last(), QStringLiteral("way: typing"));
    QVERIFY(s.browsers.created.isEmpty());
    QCOMPARE(s.newcomers.created.size(), 1);
    QVERIFY(s.session.learntRecipe().way == SiteRecipe::Way::Typing);
}

void TestLearningSession::aLearntRequestGoesBeforeTyping()
{
    Session s;
    // The engine sees the form's request before the form's report pairs with its navigation.
    emit s.page.typingRecorded(typedRecord(QStringLiteral("ZPQ-SEARCH-TERM")));
    emit s.page.requestMade(kResultPage);
    QVERIFY(s.session.awaitingTypedSearch());
    s.search(kResultPage.toString());
    QVERIFY(!s.session.awaitingTypedSearch());
    QVERIFY(!s.session.learntByTyping());
    QCOMPARE(s.session.addressTemplate(), QStringLiteral("http://shop.example/find?q=[ZPQ-SEARCH-TERM]"));
    // Typing stays at hand should the site later refuse its request.
    QVERIFY(s.session.learntRecipe().typing.toJson().contains(QStringLiteral("[ZPQ-SEARCH-TERM]")));
    // Well past the moment typing would have been learnt.
    QTest::qWait(1500);
    QCOMPARE(s.told, QStringList { QStringLiteral("request: ") + kSearchTitle });
    QVERIFY(s.session.learntRecipe().way == SiteRecipe::Way::Request);
}

void TestLearningSession::onlyTheClickThePageAnswersIsTheSearch()
{
    const auto clicked = [](const QString &button) {
        return QStringLiteral("{\"page\":\"http://shop.example/search\",\"fields\":[{\"value\":"
                              "\"ZPQ-SEARCH-TERM\",\"locator\":{\"id\":\"q\",\"index\":0}}],"
                              "\"submit\":{\"how\":\"click\",\"locator\":{\"id\":\"%1\",\"tag\":\"button\","
                              "\"text\":\"%1\",\"index\":0}}}")
            .arg(button);
    };
    Session s;
    // Typed, then a cookie banner's Accept: its consent goes out in the background, and the page
    // it is on loads again.
    emit s.page.typingRecorded(clicked(QStringLiteral("accept")));
    emit s.page.requestMade(QUrl(QStringLiteral("http://shop.example/consent")), "POST");
    emit s.page.bodySent(QUrl(QStringLiteral("http://shop.example/consent")), QStringLiteral("ok=1"));
    s.page.finishLoad(kSearchPage, kSearchTitle);
    QTest::qWait(1500);
    QVERIFY(!s.session.awaitingTypedSearch());
    QVERIFY(!s.session.isLearnt());
    QVERIFY(s.told.isEmpty());

    // The search button's click sends the term: that is the search, whatever is clicked after it.
    emit s.page.typingRecorded(clicked(QStringLiteral("go")));
    emit s.page.bodySent(
        QUrl(QStringLiteral("http://shop.example/api")), QStringLiteral("{\"q\":\"ZPQ-SEARCH-TERM\"}"));
    QVERIFY(s.session.awaitingTypedSearch());
    emit s.page.typingRecorded(clicked(QStringLiteral("close-banner")));
    QTRY_COMPARE(s.told.value(0), QStringLiteral("typing: ") + kSearchTitle);
    const QString record = s.session.learntRecipe().typing.toJson();
    QVERIFY2(record.contains(QStringLiteral("\"go\"")), qPrintable(record));
    QVERIFY(!record.contains(QStringLiteral("accept")));
}

void TestLearningSession::probeFindsVolatileFields_data()
{
    QTest::addColumn<bool>("withNewcomers");
    QTest::addColumn<bool>("login");
    // Each visit of the form page: whose browser, and the form's hidden fields it finds ("-": no
    // form there, "!": the page does not load).
    QTest::addColumn<QStringList>("visits");
    QTest::addColumn<QStringList>("volatileFields");

    const QStringList stamp { QStringLiteral("stamp") };
    QTest::newRow("a newcomer's visit")
        << true << false << QStringList { "newcomer stamp=fresh&lang=en" } << stamp;
    QTest::newRow("no newcomer's browsers: the user's")
        << false << false << QStringList { "user stamp=fresh&lang=en" } << stamp;
    QTest::newRow("a site that logs in: the user's")
        << true << true << QStringList { "user stamp=fresh&lang=en" } << stamp;
    QTest::newRow("no form for a newcomer: the user's browser looks again")
        << true << false << QStringList { "newcomer -", "user stamp=fresh&lang=en" } << stamp;
    QTest::newRow("the same values: nothing volatile")
        << true << false << QStringList { "newcomer stamp=abc&lang=en" } << QStringList();
    QTest::newRow("a page that does not load: nothing volatile")
        << true << false << QStringList { "newcomer !" } << QStringList();
}

void TestLearningSession::probeFindsVolatileFields()
{
    QFETCH(bool, withNewcomers);
    QFETCH(bool, login);
    QFETCH(QStringList, visits);
    QFETCH(QStringList, volatileFields);

    Session s(withNewcomers);
    if (login)
        s.logIn();
    s.search(QStringLiteral("http://shop.example/find"), "stamp=abc&lang=en&q=ZPQ-SEARCH-TERM", true);
    // The result page is in before the second visit: the check waits for the visit.
    s.showResult();
    for (const QString &visit : std::as_const(visits)) {
        QVERIFY(s.session.probingForm());
        QVERIFY(!s.told.contains(QStringLiteral("check")));
        const bool newcomer = visit.startsWith(QLatin1String("newcomer"));
        QPointer<FakeBrowser> probe = loading(newcomer ? s.newcomers : s.browsers);
        QVERIFY2(probe, qPrintable(visit));
        QVERIFY(!loading(newcomer ? s.browsers : s.newcomers));
        QVERIFY(probe->isHidden());
        QCOMPARE(probe->navigations.size(), 1);
        QCOMPARE(probe->navigations.first().address, kSearchPage.toString());
        const QString found = visit.section(QLatin1Char(' '), 1);
        for (const QString &field : found.split(QLatin1Char('&'))) {
            if (field.contains(QLatin1Char('=')))
                probe->formFields.insert(
                    field.section(QLatin1Char('='), 0, 0), field.section(QLatin1Char('='), 1));
        }
        probe->finishLoad(kSearchPage, kSearchTitle, found != QLatin1String("!"));
        if (found != QLatin1String("!"))
            QTRY_COMPARE(probe->formReads, QStringList { QStringLiteral("{\"index\":0}") });
        QTRY_VERIFY(!probe);
    }
    QVERIFY(!s.session.probingForm());
    QCOMPARE(s.session.volatileFields(), volatileFields);
    QCOMPARE(s.session.learntRecipe().volatileFields, volatileFields);
    // What the visit found holds until the check decides otherwise.
    QVERIFY(s.session.replayWay()
        == (volatileFields.isEmpty() ? SiteRecipe::Way::Request : SiteRecipe::Way::Fresh));
    QCOMPARE(s.told.last(), QStringLiteral("check"));
    QVERIFY(s.session.checkingReplay());
}

void TestLearningSession::checkDecidesTheWay_data()
{
    QTest::addColumn<bool>("login");
    QTest::addColumn<bool>("withToken"); // the form carries a token the second visit renews
    QTest::addColumn<QString>("checkedBy"); // whose browsers repeat the search
    // The title of each page the check's browsers load, in order, and the first address they load.
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("firstAddress");
    QTest::addColumn<SiteRecipe::Way>("way");
    QTest::addColumn<QString>("message"); // how the sentence for the user starts

    QTest::newRow("the request gives the page: the request")
        << false << false << "newcomer" << QStringList { kResultTitle } << kResultPage.toString()
        << SiteRecipe::Way::Request << "Korvalt repeated this search in the background";
    QTest::newRow("a site that logs in is checked with the user's cookies")
        << true << false << "user" << QStringList { QStringLiteral("Welcome"), kResultTitle }
        << "http://shop.example/login" << SiteRecipe::Way::Request
        << "Korvalt repeated this search in the background";
    QTest::newRow("another page and no other way: the request, and why")
        << false << false << "newcomer" << QStringList { QStringLiteral("Session expired") }
        << kResultPage.toString() << SiteRecipe::Way::Request
        << "Korvalt could not repeat this search in the background (the learnt request gave the page "
           "\u201cSession expired\u201d)";
    QTest::newRow("a token renewed on each visit: fresh values")
        << false << true << "newcomer" << QStringList { kSearchTitle, kResultTitle } << kSearchPage.toString()
        << SiteRecipe::Way::Fresh << "This site uses a one-time token";
}

void TestLearningSession::checkDecidesTheWay()
{
    QFETCH(bool, login);
    QFETCH(bool, withToken);
    QFETCH(QString, checkedBy);
    QFETCH(QStringList, pages);
    QFETCH(QString, firstAddress);
    QFETCH(SiteRecipe::Way, way);
    QFETCH(QString, message);

    Session s;
    QSignalSpy decided(&s.session, &LearningSession::wayDecided);
    if (login)
        s.logIn();
    if (withToken) {
        s.search(QStringLiteral("http://shop.example/find"), "token=abc&q=ZPQ-SEARCH-TERM", true);
        FakeBrowser *probe = loading(s.newcomers);
        QVERIFY(probe);
        probe->formFields.insert(QStringLiteral("token"), QStringLiteral("fresh"));
        probe->finishLoad(kSearchPage, kSearchTitle);
        QTRY_COMPARE(s.session.volatileFields(), QStringList { QStringLiteral("token") });
    } else {
        s.search(kResultPage.toString());
    }
    // The check waits for the page the user is shown: a repeat must give the same.
    QVERIFY(!s.told.contains(QStringLiteral("check")));
    QVERIFY(!s.session.checkingReplay());
    s.showResult();
    QCOMPARE(s.told.last(), QStringLiteral("check"));
    QVERIFY(s.session.checkingReplay());

    FakeBrowserFactory &checking = checkedBy == QLatin1String("user") ? s.browsers : s.newcomers;
    FakeBrowserFactory &other = checkedBy == QLatin1String("user") ? s.newcomers : s.browsers;
    for (int i = 0; i < pages.size(); ++i) {
        FakeBrowser *trial = nullptr;
        QTRY_VERIFY((trial = loading(checking)));
        QVERIFY(!loading(other));
        if (i == 0)
            QCOMPARE(trial->navigations.last().address, firstAddress);
        trial->formFields.insert(QStringLiteral("token"), QStringLiteral("again"));
        trial->finishLoad(QUrl(trial->navigations.last().address), pages.at(i));
    }
    QTRY_COMPARE(decided.size(), 1);
    QCOMPARE(decided.first().at(0).value<SiteRecipe::Way>(), way);
    const QString said = decided.first().at(1).toString();
    QVERIFY2(said.startsWith(message), qPrintable(said));
    QVERIFY(s.session.replayWay() == way);
    QVERIFY(s.session.learntRecipe().way == way);
    QVERIFY(!s.session.checkingReplay());
    // The check and its browsers go once it has decided.
    QTRY_VERIFY(!s.session.findChild<ReplayWayCheck *>());
    QTRY_VERIFY(!loading(checking));
}

void TestLearningSession::resetKeepsTheLogin()
{
    Session s;
    s.logIn();
    emit s.page.typingRecorded(typedRecord(QStringLiteral("ZPQ-SEARCH-TERM")));
    s.search(QStringLiteral("http://shop.example/find"), "token=abc&q=ZPQ-SEARCH-TERM", true);
    QVERIFY(s.session.probingForm());
    QPointer<FakeBrowser> probe = s.browsers.latest();
    QVERIFY(probe);

    s.session.reset();
    QVERIFY(!s.session.isLearnt());
    QVERIFY(!s.session.probingForm());
    QTRY_VERIFY(!probe);
    SiteRecipe onlyTheLogin;
    onlyTheLogin.loginAddress = QStringLiteral("http://shop.example/login");
    onlyTheLogin.loginBody = QStringLiteral("user=alice&pass=s3cret");
    QCOMPARE(s.session.learntRecipe(), onlyTheLogin);
    // The result page of the search forgotten starts no check.
    s.showResult();
    QVERIFY(!s.session.checkingReplay());

    // Learning starts over with the login of the whole opening.
    s.search(QStringLiteral("http://shop.example/find?s=ZPQ-SEARCH-TERM"));
    QCOMPARE(s.session.learntRecipe().addressTemplate,
        QStringLiteral("http://shop.example/find?s=[ZPQ-SEARCH-TERM]"));
    QVERIFY(s.session.learntRecipe().hasLogin());
    s.session.forgetLogin();
    QVERIFY(!s.session.learntRecipe().hasLogin());
}

QTEST_MAIN(TestLearningSession)
#include "tst_learningsession.moc"
