// One site's search from its recipe, in fake browsers: where the Run and Trial policies part.
#include "fakebrowser.h"
#include "fakesecretstore.h"
#include "gui/web/sitesearch.h"

#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

namespace {

// Same threshold as in the other tests: 400 and up is an HTTP error. So outcome(503) is HttpError
// with status 503, and outcome(200) is a plain load.
LoadOutcome outcome(int status)
{
    LoadOutcome o;
    o.kind = status >= 400 ? LoadOutcome::Kind::HttpError : LoadOutcome::Kind::Loaded;
    o.httpStatus = status;
    return o;
}

// Every search here fills the term token with gold, so a template ending in q=[ZPQ-SEARCH-TERM] is
// sent as q=gold.
const QVector<FieldValue> kValues { { QStringLiteral("ZPQ-SEARCH-TERM"), QStringLiteral("gold") } };

} // namespace

// Declared so the enums can be data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(SiteSearch::Policy)
Q_DECLARE_METATYPE(SiteSearch::Failure)

class TestSiteSearch final : public QObject
{
    Q_OBJECT

private slots:
    void loginFirst_data();
    void loginFirst();
    void loginPasswordFromTheSecretStore_data();
    void loginPasswordFromTheSecretStore();
    void formPageTrouble_data();
    void formPageTrouble();
    void aRunHasATimeLimit_data();
    void aRunHasATimeLimit();
    void theResultIsThereOnceParsed_data();
    void theResultIsThereOnceParsed();
    void aRunTellsWhatAnotherWayMightMend_data();
    void aRunTellsWhatAnotherWayMightMend();
};

void TestSiteSearch::loginFirst_data()
{
    QTest::addColumn<SiteSearch::Policy>("policy");
    QTest::addColumn<int>("loginStatus");
    QTest::addColumn<int>("browsers"); // made by the search's end
    QTest::addColumn<QString>("problem");
    // A run shows the login page and searches in a page of its own as soon as the login answers;
    // a trial logs in and searches in one browser, and only after a login that loaded.
    QTest::newRow("run") << SiteSearch::Policy::Run << 200 << 2 << QString();
    QTest::newRow("run, the login fails: the search goes on")
        << SiteSearch::Policy::Run << 500 << 2 << QString();
    QTest::newRow("trial") << SiteSearch::Policy::Trial << 200 << 1 << QString();
    QTest::newRow("trial, the login fails: no search")
        << SiteSearch::Policy::Trial << 500 << 1 << QStringLiteral("login: HTTP 500");
}

void TestSiteSearch::loginFirst()
{
    QFETCH(SiteSearch::Policy, policy);
    QFETCH(int, loginStatus);
    QFETCH(int, browsers);
    QFETCH(QString, problem);

    SiteRecipe recipe;
    recipe.addressTemplate = QStringLiteral("http://m.test/find?q=[ZPQ-SEARCH-TERM]");
    recipe.loginAddress = QStringLiteral("http://m.test/login");
    recipe.loginBody = QStringLiteral("user=me");
    QWidget host;
    FakeBrowserFactory factory;
    // The factory lambda passes host to each browser it makes, and the factory records every one,
    // so created.size() counts the pages the search opened.
    SiteSearch search(recipe, recipe.searchWay(), kValues, policy, [&] { return factory.factory()(&host); });
    QSignalSpy finished(&search, &SiteSearch::finished);
    QSignalSpy started(&search, &SiteSearch::pageStarted);
    // With a login in the recipe, firstAddress is the login address even before start.
    QCOMPARE(search.firstAddress(), recipe.loginAddress);
    search.start();
    // start makes the login browser at once; nothing waits for the event loop here.
    FakeBrowser *login = factory.latest();
    QCOMPARE(login->navigations.first().address, recipe.loginAddress);
    QCOMPARE(login->navigations.first().body, QByteArray("user=me"));
    // The login's status decides what follows. For a trial a 500 ends the search with "login: HTTP
    // 500" and no search page.
    login->finishLoad(QUrl(recipe.loginAddress), QStringLiteral("Welcome"), outcome(loginStatus));
    // Only when a search is expected is the latest page finished; for a trial it is the login's
    // own browser.
    if (problem.isEmpty()) {
        FakeBrowser *found = factory.latest();
        QCOMPARE(found->navigations.last().address, QStringLiteral("http://m.test/find?q=gold"));
        found->finishLoad(QUrl(found->navigations.last().address), QStringLiteral("Found"), outcome(200));
    }
    // finished has fired exactly once, with no waiting, as a direct result of the last finishLoad.
    QCOMPARE(finished.size(), 1);
    const auto result = finished.first().first().value<SiteSearch::Result>();
    QCOMPARE(result.problem, problem);
    QCOMPARE(int(factory.created.size()), browsers);
    // pageStarted fires once per browser made, so both counts equal the browsers column.
    QCOMPARE(int(started.size()), browsers);
    QVERIFY(search.isDone());
}

void TestSiteSearch::loginPasswordFromTheSecretStore_data()
{
    QTest::addColumn<SiteSearch::Policy>("policy");
    QTest::addColumn<QString>("store"); // "secret", "empty" (no such key), "none" (no store this session)
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("loginBody"); // as sent; empty for no login at all
    // The token [ZPQ-PASSWORD], sent encoded as %5B...%5D, is replaced by p@ss wörd in UTF-8: @ as
    // %40, space as +, ö as %C3%B6. The other fields are unchanged.
    const QByteArray sent("user=me&pw=p%40ss+w%C3%B6rd&x=1");
    QTest::newRow("run, the password filled in") << SiteSearch::Policy::Run << "secret"
                                                 << "UTF-8" << sent;
    QTest::newRow("trial, the password filled in") << SiteSearch::Policy::Trial << "secret"
                                                   << "UTF-8" << sent;
    // In windows-1252 the same ö is the single byte %F6.
    QTest::newRow("in the form's charset") << SiteSearch::Policy::Run << "secret"
                                           << "windows-1252" << QByteArray("user=me&pw=p%40ss+w%F6rd&x=1");
    QTest::newRow("run, not in the store: no login") << SiteSearch::Policy::Run << "empty"
                                                     << "UTF-8" << QByteArray();
    QTest::newRow("trial, not in the store: no login") << SiteSearch::Policy::Trial << "empty"
                                                       << "UTF-8" << QByteArray();
    QTest::newRow("no store this session: no login") << SiteSearch::Policy::Run << "none"
                                                     << "UTF-8" << QByteArray();
}

void TestSiteSearch::loginPasswordFromTheSecretStore()
{
    QFETCH(SiteSearch::Policy, policy);
    QFETCH(QString, store);
    QFETCH(QString, charset);
    QFETCH(QByteArray, loginBody);

    SiteRecipe recipe;
    recipe.addressTemplate = QStringLiteral("http://m.test/find?q=[ZPQ-SEARCH-TERM]");
    recipe.loginAddress = QStringLiteral("http://m.test/login");
    recipe.loginBody = QStringLiteral("user=me&pw=%5BZPQ-PASSWORD%5D&x=1");
    recipe.loginSecret = QStringLiteral("key-1");
    recipe.charset = charset;
    FakeSecretStore secrets;
    // "none" makes the store report itself unavailable; "empty" leaves it available but without
    // key-1.
    secrets.available = store != QLatin1String("none");
    if (store == QLatin1String("secret"))
        secrets.secrets.insert(QStringLiteral("key-1"), QStringLiteral("p@ss w\u00f6rd"));
    QWidget host;
    FakeBrowserFactory factory;
    SiteSearch search(recipe, recipe.searchWay(), kValues, policy, [&] { return factory.factory()(&host); });
    search.setSecrets(&secrets);
    QSignalSpy finished(&search, &SiteSearch::finished);
    search.start();
    // The password is asked for before anything is sent.
    QVERIFY(factory.created.isEmpty() || store == QLatin1String("none"));
    // The store answers only once the event loop runs, so the first browser appears after this
    // wait.
    QTRY_VERIFY_WITH_TIMEOUT(!factory.created.isEmpty(), 2000);
    // An empty expected body means the login was left out and the search went straight to its
    // page.
    if (!loginBody.isEmpty()) {
        FakeBrowser *login = factory.latest();
        QCOMPARE(login->navigations.first().address, recipe.loginAddress);
        QCOMPARE(login->navigations.first().body, loginBody);
        login->finishLoad(QUrl(recipe.loginAddress), QStringLiteral("Welcome"), outcome(200));
    }
    FakeBrowser *found = factory.latest();
    QCOMPARE(found->navigations.last().address, QStringLiteral("http://m.test/find?q=gold"));
    // The token itself is never sent.
    for (const FakeBrowser *browser : factory.created) {
        for (const auto &navigation : browser->navigations)
            QVERIFY(
                !navigation.body.contains("ZPQ-PASSWORD") && !navigation.address.contains("ZPQ-PASSWORD"));
    }
    found->finishLoad(QUrl(found->navigations.last().address), QStringLiteral("Found"), outcome(200));
    QCOMPARE(finished.size(), 1);
    const auto result = finished.first().first().value<SiteSearch::Result>();
    QVERIFY(result.ok());
    // A missing password is no failure: the result is still ok, and the notice says why the login
    // was left out.
    QCOMPARE(result.notice,
        loginBody.isEmpty() ? QStringLiteral("login: the password is not in this computer's secret store")
                            : QString());
    // With no store the search never reads; otherwise it reads key-1 exactly once.
    QCOMPARE(secrets.reads, store == QLatin1String("none") ? QStringList() : QStringList { "key-1" });
}

void TestSiteSearch::formPageTrouble_data()
{
    QTest::addColumn<SiteSearch::Policy>("policy");
    QTest::addColumn<int>("formStatus");
    QTest::addColumn<bool>("fieldThere");
    QTest::addColumn<QString>("sent"); // the search request sent; empty for none
    QTest::addColumn<QString>("problem");
    // fresh carries the value the form page gives now; learnt carries the one in the template.
    const QString fresh = QStringLiteral("http://f.test/find?q=gold&csrf=new");
    const QString learnt = QStringLiteral("http://f.test/find?q=gold&csrf=old");
    QTest::newRow("run, fresh value") << SiteSearch::Policy::Run << 200 << true << fresh << QString();
    QTest::newRow("trial, fresh value") << SiteSearch::Policy::Trial << 200 << true << fresh << QString();
    // A run does what it can; a trial says what is wrong.
    QTest::newRow("run, the form page fails: the learnt request")
        << SiteSearch::Policy::Run << 503 << true << learnt << QString();
    QTest::newRow("trial, the form page fails")
        << SiteSearch::Policy::Trial << 503 << true << QString() << QStringLiteral("form page: HTTP 503");
    QTest::newRow("run, the field is gone: its learnt value")
        << SiteSearch::Policy::Run << 200 << false << learnt << QString();
    QTest::newRow("trial, the field is gone") << SiteSearch::Policy::Trial << 200 << false << QString()
                                              << QStringLiteral("the form page no longer has the field csrf");
}

void TestSiteSearch::formPageTrouble()
{
    QFETCH(SiteSearch::Policy, policy);
    QFETCH(int, formStatus);
    QFETCH(bool, fieldThere);
    QFETCH(QString, sent);
    QFETCH(QString, problem);

    SiteRecipe recipe;
    recipe.addressTemplate = QStringLiteral("http://f.test/find?q=[ZPQ-SEARCH-TERM]&csrf=old");
    recipe.formPage = QStringLiteral("http://f.test/");
    recipe.formLocator = QStringLiteral("{\"index\":0}");
    // csrf is volatile and the way is Fresh, so the search loads formPage first and takes csrf's
    // current value from the form there.
    recipe.volatileFields = QStringList { QStringLiteral("csrf") };
    recipe.way = SiteRecipe::Way::Fresh;
    QCOMPARE(recipe.searchWay(), SiteRecipe::Way::Fresh);
    QWidget host;
    FakeBrowserFactory factory;
    SiteSearch search(recipe, recipe.searchWay(), kValues, policy, [&] { return factory.factory()(&host); });
    QSignalSpy finished(&search, &SiteSearch::finished);
    search.start();
    FakeBrowser *b = factory.latest();
    QCOMPARE(b->navigations.first().address, recipe.formPage);
    if (fieldThere)
        b->formFields.insert(QStringLiteral("csrf"), QStringLiteral("new"));
    QVERIFY(search.holdsPage()); // not to be frozen while its form is read
    b->finishLoad(QUrl(recipe.formPage), QStringLiteral("Search"), outcome(formStatus));
    // An empty sent means the trial ended on the form trouble without sending a search.
    if (!sent.isEmpty()) {
        QTRY_COMPARE(b->navigations.size(), 2);
        QCOMPARE(b->navigations.at(1).address, sent);
        b->finishLoad(QUrl(sent), QStringLiteral("Found"), outcome(200));
    }
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().value<SiteSearch::Result>().problem, problem);
    // Under both policies one browser is used: the search request goes out from the form page's
    // own browser.
    QCOMPARE(int(factory.created.size()), 1);
}

void TestSiteSearch::aRunHasATimeLimit_data()
{
    QTest::addColumn<bool>("answered"); // the page began to arrive before the limit
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("stops");
    // No site waits for ever; a page that is there counts, however long its last image takes.
    QTest::newRow("no answer: stopped and timed out")
        << false << QStringLiteral("timed out: no answer in 1 s") << 1;
    QTest::newRow("answered, still loading: loaded") << true << QString() << 0;
}

void TestSiteSearch::aRunHasATimeLimit()
{
    QFETCH(bool, answered);
    QFETCH(QString, problem);
    QFETCH(int, stops);
    SiteRecipe recipe;
    recipe.addressTemplate = QStringLiteral("http://slow.test/find?q=[ZPQ-SEARCH-TERM]");
    QWidget host;
    FakeBrowserFactory factory;
    SiteSearch search(recipe, recipe.searchWay(), kValues, SiteSearch::Policy::Run,
        [&] { return factory.factory()(&host); });
    // A 50 ms limit keeps the timed-out case fast.
    search.setTimeoutMs(50);
    QSignalSpy finished(&search, &SiteSearch::finished);
    QSignalSpy answeredSpy(&search, &SiteSearch::answered);
    search.start();
    FakeBrowser *b = factory.latest();
    // commitLoad marks that the page began to arrive without ending the load; answered fires at
    // once on it.
    if (answered)
        b->commitLoad(QUrl(b->navigations.first().address));
    QCOMPARE(answeredSpy.size(), answered ? 1 : 0);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().value<SiteSearch::Result>().problem, problem);
    // Only the unanswered search is stopped. One that has begun to arrive is left to finish and
    // counts as loaded.
    QCOMPARE(b->stopCalls, stops);
}

void TestSiteSearch::theResultIsThereOnceParsed_data()
{
    QTest::addColumn<SiteRecipe::Way>("way");
    QTest::addColumn<int>("endStatus"); // the status the load ends with, after its document was parsed
    QTest::addColumn<QString>("problem");
    // Each way gets two rows: a load ending with 200 gives no problem, and one ending with 403
    // gives "HTTP 403".
    for (const auto &[way, name] : { std::pair { SiteRecipe::Way::Request, "request" },
             { SiteRecipe::Way::Fresh, "fresh values" }, { SiteRecipe::Way::Typing, "typing" } }) {
        QTest::addRow("%s, then loaded", name) << way << 200 << QString();
        // The engine tells an HTTP error status only with the end of the load.
        QTest::addRow("%s, then HTTP 403", name) << way << 403 << QStringLiteral("HTTP 403");
    }
}

void TestSiteSearch::theResultIsThereOnceParsed()
{
    QFETCH(SiteRecipe::Way, way);
    QFETCH(int, endStatus);
    QFETCH(QString, problem);
    SiteRecipe recipe;
    recipe.addressTemplate = QStringLiteral("http://s.test/find?q=[ZPQ-SEARCH-TERM]&t=old");
    recipe.formPage = QStringLiteral("http://s.test/");
    // t is volatile and a typing record exists, so all three ways can run from this one recipe;
    // the way column picks which.
    recipe.volatileFields = QStringList { QStringLiteral("t") };
    recipe.typing = TypingRecord::fromJson(QStringLiteral(
        "{\"page\":\"http://s.test/\",\"fields\":[{\"value\":\"[ZPQ-SEARCH-TERM]\",\"locator\":{\"id\":"
        "\"q\"}}],\"submit\":{\"how\":\"enter\",\"field\":0}}"));
    QWidget host;
    FakeBrowserFactory factory;
    SiteSearch search(
        recipe, way, kValues, SiteSearch::Policy::Run, [&] { return factory.factory()(&host); });
    QSignalSpy setOff(&search, &SiteSearch::typedSearchSetOff);
    QSignalSpy parsed(&search, &SiteSearch::pageParsed);
    QSignalSpy finished(&search, &SiteSearch::finished);
    search.start();
    FakeBrowser *b = factory.latest();
    if (way != SiteRecipe::Way::Request) {
        // The page a way starts from is no result, parsed or not.
        b->commitLoad(QUrl(recipe.formPage));
        b->parseDocument(QStringLiteral("Search"));
        b->endLoad(QStringLiteral("Search"));
        QCOMPARE(parsed.size(), 0);
    }
    // Fresh sends a second navigation from the same browser once the form page has loaded.
    if (way == SiteRecipe::Way::Fresh)
        QTRY_COMPARE(b->navigations.size(), 2);
    if (way == SiteRecipe::Way::Typing) {
        QCOMPARE(b->typings.size(), 1);
        // A navigation after the typing is what typedSearchSetOff reports; it fires once.
        b->navigate(QStringLiteral("http://s.test/find?q=gold")); // the page's own search
        QTRY_COMPARE(setOff.size(), 1);
    }
    QCOMPARE(setOff.size(), way == SiteRecipe::Way::Typing ? 1 : 0);
    // The result page commits and is parsed. pageParsed fires on this first parse, while finished
    // waits for the end of the load.
    b->commitLoad(QUrl(QStringLiteral("http://s.test/find?q=gold")));
    b->parseDocument(QStringLiteral("Found"));
    QCOMPARE(parsed.size(), 1);
    QCOMPARE(finished.size(), 0); // the rest of the page is still on its way
    // A second parse of the same page emits nothing more.
    b->parseDocument(QStringLiteral("Found"));
    QCOMPARE(parsed.size(), 1);
    // The status comes only with the end of the load, so the 403 becomes the problem even though
    // the page was already parsed.
    b->endLoad(QStringLiteral("Found"), outcome(endStatus));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().value<SiteSearch::Result>().problem, problem);
    QCOMPARE(parsed.size(), 1);
}

void TestSiteSearch::aRunTellsWhatAnotherWayMightMend_data()
{
    QTest::addColumn<SiteSearch::Policy>("policy");
    QTest::addColumn<int>("status"); // the search page's; 0: no answer at all
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<SiteSearch::Failure>("failure");
    const auto run = SiteSearch::Policy::Run;
    const QString asked = QStringLiteral("http://s.test/find?q=gold");
    // Learnt: "ZPQ-SEARCH-TERM - Shop" at http://s.test/find.
    QTest::newRow("the learnt page") << run << 200 << "Gold - Shop" << asked << ""
                                     << SiteSearch::Failure::None;
    // A run's page passes when its title is the learnt one with the term filled in, or when it is
    // at the address asked. Only another title at another place fails.
    QTest::newRow("a title of its own at the place asked")
        << run << 200 << "3 results" << asked << "" << SiteSearch::Failure::None;
    // The title compared is the learnt one with gold in place of the term ("gold - Shop"), found
    // here at /r/42.
    QTest::newRow("the learnt title at a place of its own") << run << 200 << "gold - Shop"
                                                            << "http://s.test/r/42"
                                                            << "" << SiteSearch::Failure::None;
    QTest::newRow("another title at another place")
        << run << 200 << "Sign in"
        << "http://s.test/login?next=find"
        << "another page: \u201cSign in\u201d" << SiteSearch::Failure::AnotherPage;
    // A trial finishes with no problem and no failure, even on a sign-in page.
    QTest::newRow("a trial leaves the judging to its owner") << SiteSearch::Policy::Trial << 200 << "Sign in"
                                                             << "http://s.test/login"
                                                             << "" << SiteSearch::Failure::None;
    // An HTTP error status is classed as Refused; a load that did not succeed is classed as
    // NoAnswer.
    QTest::newRow("refused") << run << 403 << "Forbidden" << asked << "HTTP 403"
                             << SiteSearch::Failure::Refused;
    QTest::newRow("no answer") << run << 0 << "" << asked << "connection failed"
                               << SiteSearch::Failure::NoAnswer;
}

void TestSiteSearch::aRunTellsWhatAnotherWayMightMend()
{
    QFETCH(SiteSearch::Policy, policy);
    QFETCH(int, status);
    QFETCH(QString, title);
    QFETCH(QString, url);
    QFETCH(QString, problem);
    QFETCH(SiteSearch::Failure, failure);
    SiteRecipe recipe;
    recipe.addressTemplate = QStringLiteral("http://s.test/find?q=[ZPQ-SEARCH-TERM]");
    recipe.resultTitle = QStringLiteral("ZPQ-SEARCH-TERM - Shop");
    QWidget host;
    FakeBrowserFactory factory;
    SiteSearch search(recipe, recipe.searchWay(), kValues, policy, [&] { return factory.factory()(&host); });
    QSignalSpy finished(&search, &SiteSearch::finished);
    search.start();
    // Status 0 finishes the load as failed, which the search reports as "connection failed".
    if (status == 0)
        factory.latest()->finishLoad(QUrl(url), title, false);
    else
        factory.latest()->finishLoad(QUrl(url), title, outcome(status));
    QTRY_COMPARE(finished.size(), 1);
    const auto result = finished.first().first().value<SiteSearch::Result>();
    QCOMPARE(result.problem, problem);
    QCOMPARE(result.failure, failure);
}

QTEST_MAIN(TestSiteSearch)
#include "tst_sitesearch.moc"
