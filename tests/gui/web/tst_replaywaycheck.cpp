// Picking the way a newly learnt site is searched: each way is tried out of sight in turn, and the
// first that gives the user's own page is kept.
#include "fakebrowser.h"
#include "gui/web/replaywaycheck.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// How one way's trial goes: "403", "200 TITLE" (loaded, with that title), "gone" (typing finds no
// field); "-" for a way that must not be tried.
using Script = QStringList;

// Status 400 and above counts as an HTTP error, anything lower as a load. For example, answer(403)
// is an HttpError with httpStatus 403, and answer(200) is a Loaded page.
LoadOutcome answer(int status)
{
    LoadOutcome outcome;
    outcome.kind = status >= 400 ? LoadOutcome::Kind::HttpError : LoadOutcome::Kind::Loaded;
    outcome.httpStatus = status;
    return outcome;
}

// The address replays are compared against. Its query holds the literal term because the values
// given to each check map ZPQ-SEARCH-TERM to itself.
const QUrl kResult(QStringLiteral("http://a.test/find?q=ZPQ-SEARCH-TERM"));

} // namespace

class TestReplayWayCheck : public QObject
{
    Q_OBJECT

private slots:
    void picksTheFirstWayThatRepeatsTheSearch_data();
    void picksTheFirstWayThatRepeatsTheSearch();
    void findsTheFormsVolatileFieldsFirstWhenAsked();
    void reproduces_data();
    void reproduces();
};

void TestReplayWayCheck::picksTheFirstWayThatRepeatsTheSearch_data()
{
    QTest::addColumn<bool>("volatileFields"); // the form has fields that change on every visit
    QTest::addColumn<bool>("typing"); // a typing record was made while learning
    QTest::addColumn<bool>("typingOnly"); // learnt by typing: only typing is tried
    QTest::addColumn<Script>("script"); // request, fresh, typing
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("summary");

    // Expected messages shared by several rows. In these rows an empty mode goes with the request
    // way, and "fresh" or "typing" with the other two.
    const QString request = QStringLiteral("Korvalt repeated this search in the background and got the same "
                                           "page: it will send the learnt request.");
    const QString fresh
        = QStringLiteral("This site uses a one-time token; Korvalt will load the form first.");
    const QString typed = QStringLiteral(
        "This site does not accept a repeated request; Korvalt will type the terms into its page.");
    // A "-" step is a way the check must skip. With volatile fields the request is skipped;
    // without them fresh is skipped; without a typing record typing is skipped.
    QTest::newRow("the request repeats it")
        << false << true << false << Script { "200 Results", "-", "-" } << QString() << request
        << QStringLiteral("will send the learnt request (checked)");
    QTest::newRow("a token refuses the request, fresh values repeat it")
        << true << true << false << Script { "-", "200 Results", "-" } << QStringLiteral("fresh") << fresh
        << QStringLiteral("will load the form first");
    QTest::newRow("refused, nothing volatile, typing repeats it")
        << false << true << false << Script { "403", "-", "200 Results" } << QStringLiteral("typing") << typed
        << QStringLiteral("will type the terms into its page (the learnt request was refused: HTTP 403)");
    QTest::newRow("another page is no repeat")
        << false << true << false << Script { "200 Session expired", "-", "200 Results" }
        << QStringLiteral("typing") << typed
        << QStringLiteral("will type the terms into its page (the learnt request gave another page)");
    QTest::newRow("fresh values refused too, typing repeats it")
        << true << true << false << Script { "-", "403", "200 Results" } << QStringLiteral("typing") << typed
        << QStringLiteral(
               "will type the terms into its page (a fresh visit of the form was refused: HTTP 403)");
    // When no way repeats the search, the check keeps the way it would have used anyway. The
    // message and summary quote the request's HTTP 403, not the typing's missing field.
    QTest::newRow("nothing repeats it: the request stays, and the user hears why")
        << false << true << false << Script { "403", "-", "gone" } << QString()
        << QStringLiteral(
               "Korvalt could not repeat this search in the background (HTTP 403); it will send the "
               "learnt request. Test Sites tells later whether the site answers.")
        << QStringLiteral(
               "will send the learnt request, but no way repeated the search out of sight (HTTP 403)");
    QTest::newRow("nothing repeats a form with one-time values: fresh stays")
        << true << false << false << Script { "-", "200 Error", "-" } << QStringLiteral("fresh")
        << QStringLiteral(
               "Korvalt could not repeat this search in the background (a fresh visit of the form gave "
               "the page \u201cError\u201d); it will load the form first. Test Sites tells later whether "
               "the site answers.")
        << QStringLiteral("will load the form first, but no way repeated the search out of sight (a fresh "
                          "visit of the form gave the page \u201cError\u201d)");
    // typingOnly skips the request and fresh ways even though an address template exists.
    QTest::newRow("learnt by typing: its typing alone is played back")
        << false << true << true << Script { "-", "-", "200 Results" } << QStringLiteral("typing")
        << QStringLiteral("Site learnt (by typing): Korvalt typed the terms into this page again in the "
                          "background and got the page you saw.")
        << QStringLiteral("will type the terms into its page (checked)");
    QTest::newRow("learnt by typing, and the typing fails: typing stays, the user hears why")
        << false << true << true << Script { "-", "-", "gone" } << QStringLiteral("typing")
        << QStringLiteral("Site learnt (by typing), but typing the terms into this page again in the "
                          "background did not give the page you saw (the search field is gone). Test Sites "
                          "tells later whether the site answers.")
        << QStringLiteral("will type the terms into its page, but typing them out of sight did not give the "
                          "page you saw (the search field is gone)");
}

void TestReplayWayCheck::picksTheFirstWayThatRepeatsTheSearch()
{
    QFETCH(bool, volatileFields);
    QFETCH(bool, typing);
    QFETCH(bool, typingOnly);
    QFETCH(Script, script);
    QFETCH(QString, mode);
    QFETCH(QString, message);
    QFETCH(QString, summary);

    // The template keeps csrf=old, so the request way can be told apart from the fresh way by the
    // csrf value in the address sent.
    SiteRecipe site;
    site.addressTemplate = QStringLiteral("http://a.test/find?q=[ZPQ-SEARCH-TERM]&csrf=old");
    site.formPage = QStringLiteral("http://a.test/");
    site.formLocator = QStringLiteral("{\"index\":0}");
    if (volatileFields)
        site.volatileFields = QStringList { QStringLiteral("csrf") };
    if (typing)
        site.typing = TypingRecord::fromJson(
            QStringLiteral("{\"page\":\"http://a.test/\",\"fields\":[{\"value\":\"[ZPQ-SEARCH-TERM]\","
                           "\"locator\":{\"id\":\"q\"}}],\"submit\":{\"how\":\"enter\",\"field\":0}}"));
    site.resultTitle = QStringLiteral("Results");

    FakeBrowserFactory browsers;
    // The values map the term to itself, so the replayed address holds ZPQ-SEARCH-TERM just as
    // kResult does.
    ReplayWayCheck check(browsers.factory(), site,
        { { QStringLiteral("ZPQ-SEARCH-TERM"), QStringLiteral("ZPQ-SEARCH-TERM") } }, kResult);
    check.setTypingOnly(typingOnly);
    QSignalSpy decided(&check, &ReplayWayCheck::decided);
    check.start();
    const QStringList ways { QStringLiteral("request"), QStringLiteral("fresh"), QStringLiteral("typing") };
    // Drives the ways in order and stops as soon as decided fires. A way marked "-" gets no
    // browser, so the loop moves on; the count check at the end proves that no browser was started
    // for it.
    for (int way = 0; way < 3 && decided.isEmpty(); ++way) {
        const QString step = script.at(way);
        if (step == QLatin1String("-"))
            continue;
        // Waits for the browser the check makes for this way and for its first navigation; the
        // way's name is the failure message.
        QTRY_VERIFY2(
            browsers.latest() && !browsers.latest()->navigations.isEmpty(), qPrintable(ways.at(way)));
        FakeBrowser *b = browsers.latest();
        const QString first = b->navigations.first().address;
        if (way == 0) {
            QCOMPARE(first, QStringLiteral("http://a.test/find?q=ZPQ-SEARCH-TERM&csrf=old"));
        } else {
            // Fresh values and typing both start from the form's page.
            QCOMPARE(first, QStringLiteral("http://a.test/"));
            // The form's csrf field now reads new, so a fresh replay must send csrf=new in the
            // address.
            b->formFields.insert(QStringLiteral("csrf"), QStringLiteral("new"));
            // An empty typingAnswer lets the typing go through; a non-empty one is the error the
            // typing reports.
            b->typingAnswer
                = step == QLatin1String("gone") ? QStringLiteral("the search field is gone") : QString();
            // Finishing the form page's load lets the check go on, either filling the address or
            // typing the terms.
            b->finishLoad(QUrl(first), QStringLiteral("Search"));
            if (way == 1) {
                QTRY_COMPARE(b->navigations.size(), 2);
                QCOMPARE(b->navigations.at(1).address,
                    QStringLiteral("http://a.test/find?q=ZPQ-SEARCH-TERM&csrf=new"));
            } else {
                QTRY_COMPARE(b->typings.size(), 1);
                QCOMPARE(b->typings.first().values, QStringList { QStringLiteral("ZPQ-SEARCH-TERM") });
                // When the typing fails there is no result page to load, so the check must decide
                // from the typing error alone.
                if (step == QLatin1String("gone"))
                    continue;
            }
        }
        // "200 Results" splits into status 200 and title "Results"; "403" gives status 403 and an
        // empty title.
        const int status = step.section(QLatin1Char(' '), 0, 0).toInt();
        b->finishLoad(QUrl(QStringLiteral("http://a.test/find?q=ZPQ-SEARCH-TERM")),
            step.section(QLatin1Char(' '), 1), answer(status));
    }
    QTRY_COMPARE(decided.size(), 1);
    // decided carries the chosen way first and the message for the user second.
    QCOMPARE(SiteRecipe::modeText(decided.first().at(0).value<SiteRecipe::Way>()), mode);
    QCOMPARE(decided.first().at(1).toString(), message);
    QCOMPARE(check.summary(), summary);
    QCOMPARE(SiteRecipe::modeText(check.recipe().way), mode);
    // Every way not marked "-" was tried, each in a browser of its own, and no other.
    QCOMPARE(browsers.created.size(), int(script.size() - script.count(QStringLiteral("-"))));
}

void TestReplayWayCheck::findsTheFormsVolatileFieldsFirstWhenAsked()
{
    SiteRecipe site;
    site.addressTemplate = QStringLiteral("http://a.test/find?q=[ZPQ-SEARCH-TERM]&csrf=old&lang=en");
    site.formPage = QStringLiteral("http://a.test/");
    site.formLocator = QStringLiteral("{\"index\":0}");
    site.resultTitle = QStringLiteral("Results");
    // The same site is checked twice: once with the visit of the form page loading and once with
    // it failing.
    for (const bool visitLoads : { true, false }) {
        FakeBrowserFactory browsers;
        ReplayWayCheck check(browsers.factory(), site,
            { { QStringLiteral("ZPQ-SEARCH-TERM"), QStringLiteral("ZPQ-SEARCH-TERM") } }, kResult);
        // With this set, the check first visits the form page and compares its fields with the
        // learnt address before it tries any way.
        check.setFindVolatileFields(true);
        QSignalSpy decided(&check, &ReplayWayCheck::decided);
        check.start();
        // The visit of the form's page: a token changed since learning, the language did not.
        QTRY_VERIFY(browsers.latest() && !browsers.latest()->navigations.isEmpty());
        FakeBrowser *visit = browsers.latest();
        QCOMPARE(visit->navigations.first().address, site.formPage);
        // csrf differs from the learnt old, while lang equals the learnt en, so only csrf should
        // be judged volatile.
        visit->formFields = { { QStringLiteral("csrf"), QStringLiteral("new") },
            { QStringLiteral("lang"), QStringLiteral("en") } };
        // The third argument says whether the load succeeded; false makes the visit give the check
        // nothing to learn from.
        visit->finishLoad(QUrl(site.formPage), QStringLiteral("Search"), visitLoads);
        // The second browser is the first way tried, made only after the visit.
        QTRY_COMPARE(browsers.created.size(), 2);
        FakeBrowser *trial = browsers.latest();
        QTRY_VERIFY(!trial->navigations.isEmpty());
        if (!visitLoads) {
            // Nothing learnt from the visit: the learnt request goes first, as before.
            QVERIFY(check.recipe().volatileFields.isEmpty());
            QCOMPARE(trial->navigations.first().address,
                QStringLiteral("http://a.test/find?q=ZPQ-SEARCH-TERM&csrf=old&lang=en"));
            continue;
        }
        // The token is volatile: the request is not tried, fresh values are.
        QCOMPARE(check.recipe().volatileFields, QStringList { QStringLiteral("csrf") });
        QCOMPARE(trial->navigations.first().address, site.formPage);
        // Fresh values come from this trial's own visit (newer), not from the earlier visit's new.
        trial->formFields.insert(QStringLiteral("csrf"), QStringLiteral("newer"));
        trial->finishLoad(QUrl(site.formPage), QStringLiteral("Search"));
        QTRY_COMPARE(trial->navigations.size(), 2);
        QCOMPARE(trial->navigations.at(1).address,
            QStringLiteral("http://a.test/find?q=ZPQ-SEARCH-TERM&csrf=newer&lang=en"));
        trial->finishLoad(kResult, QStringLiteral("Results"));
        QTRY_COMPARE(decided.size(), 1);
        QVERIFY(check.recipe().way == SiteRecipe::Way::Fresh);
        QCOMPARE(check.recipe().volatileFields, QStringList { QStringLiteral("csrf") });
    }
}

// Each row is judged against the title Results and the address kResult. Host and path must match
// and so must the title, while the query may differ; any problem fails the row.
void TestReplayWayCheck::reproduces_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("same");
    QTest::newRow("same page, another query")
        << QString() << "Results" << QUrl(QStringLiteral("http://a.test/find?q=x&ts=2")) << true;
    QTest::newRow("an error") << "HTTP 419"
                              << "Results" << kResult << false;
    QTest::newRow("another title") << QString() << "Sign in" << kResult << false;
    QTest::newRow("another place") << QString() << "Results"
                                   << QUrl(QStringLiteral("http://a.test/login?q=x")) << false;
    QTest::newRow("another host") << QString() << "Results" << QUrl(QStringLiteral("http://b.test/find?q=x"))
                                  << false;
}

void TestReplayWayCheck::reproduces()
{
    QFETCH(QString, problem);
    QFETCH(QString, title);
    QFETCH(QUrl, url);
    QFETCH(bool, same);
    // reproduces takes the outcome as problem, title and address.
    QCOMPARE(ReplayWayCheck::reproduces({ problem, title, url }, QStringLiteral("Results"), kResult), same);
}

QTEST_MAIN(TestReplayWayCheck)
#include "tst_replaywaycheck.moc"
