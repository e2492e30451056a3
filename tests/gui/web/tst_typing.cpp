// Typing into pages with the real engine: what the recorder reports of a user's search, and how a
// record is played back with real key events, also in browsers that are not on show.
#include "gui/web/browserprofile.h"
#include "gui/web/webenginebrowser.h"
#include "httpserver.h"
#include "webwait.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <optional>

namespace {

// A search that runs in place: the button fetches the results and puts the search in the address.
// Every key and input event on the field is logged with whether it was trusted.
const QByteArray kAppPage = R"(<html><head><title>App</title></head><body>
<label for="q">Find
   it</label> <input id="q" name="q" placeholder="Search here" value="old">
<label>Other <input name="other"></label>
<button id="go" type="button">Go</button> <div id="out"></div>
<script>
window.log = [];
var q = document.getElementById('q');
['keydown', 'input', 'keyup'].forEach(function (type) {
    q.addEventListener(type, function (event) { log.push(type + ':' + event.isTrusted); });
});
document.getElementById('go').addEventListener('click', function () {
    fetch('/api?q=' + encodeURIComponent(q.value)).then(function (answer) { return answer.text(); })
        .then(function (text) {
            history.pushState({}, '', '/found?q=' + encodeURIComponent(q.value));
            document.getElementById('out').textContent = text;
        });
});
</script></body></html>)";

// A plain form: Enter in its field sends it.
const QByteArray kFormPage = R"(<html><head><title>Form</title></head><body>
<form action="/results"><input type="search" name="s" id="s"><input type="submit" value="Send"></form>
</body></html>)";

// Serializes compactly as UTF-8, which is the JSON text form that TypingRecord::fromJson reads in
// play and that typingRecorded carries.
QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Builds a record with one field and a click on a button as its submit. The page and the field's
// value are left empty, so only the locators and the values handed to play decide what happens.
QString clickRecord(const QJsonObject &fieldLocator, const QJsonObject &buttonLocator)
{
    return json({ { "page", "" },
        { "fields", QJsonArray { QJsonObject { { "value", "" }, { "locator", fieldLocator } } } },
        { "submit", QJsonObject { { "how", "click" }, { "locator", buttonLocator } } } });
}

// Builds a record whose submit is Enter pressed in field 0, the record's only field.
QString enterRecord(const QJsonObject &fieldLocator)
{
    return json({ { "page", "" },
        { "fields", QJsonArray { QJsonObject { { "value", "" }, { "locator", fieldLocator } } } },
        { "submit", QJsonObject { { "how", "enter" }, { "field", 0 } } } });
}

using Outcome = std::pair<bool, QString>;

} // namespace

// All cases share one browser profile, stored in a temporary directory, and one local HTTP server.
// Each case opens its own browser on a page of that server and deletes it when the case ends.
class TestTyping : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void typesExactTextsAsTrustedKeys_data();
    void typesExactTextsAsTrustedKeys();
    void typesIntoBrowsersNotOnShow_data();
    void typesIntoBrowsersNotOnShow();
    void recordsTheUsersSearch_data();
    void recordsTheUsersSearch();
    void recordsAFormTheScriptSends();
    void waitsForASearchBoxBuiltLater();
    void missingThingsSubmitNothing_data();
    void missingThingsSubmitNothing();

private:
    WebEngineBrowser *open(const QByteArray &path, QWidget *parent = nullptr);
    std::optional<Outcome> play(Browser *browser, const QString &record, const QStringList &values);

    // Declared before m_profile, so the directory is destroyed after the profile.
    QTemporaryDir m_dir;
    std::unique_ptr<BrowserProfile> m_profile;
    // Serves every page the cases load and records the requests it receives, which the cases read
    // through requestsFor.
    HttpServer m_server;
};

void TestTyping::initTestCase()
{
    // An invalid temporary directory leaves the profile nowhere to store its data, so the run
    // stops here.
    QVERIFY(m_dir.isValid());
    m_profile = std::make_unique<BrowserProfile>(m_dir.path());
    QVERIFY(m_server.start());
    // /app, /form, /api and /results are set once for all cases. /auto and /late are added by the
    // cases that use them.
    m_server.setPage("/app", kAppPage);
    m_server.setPage("/form", kFormPage);
    m_server.setPage("/api", HttpServer::Response::html("found it"));
    m_server.setPage("/results", "<html><title>Results</title></html>");
}

void TestTyping::cleanupTestCase()
{
    // Ends the profile when the last case has finished, while its directory still exists.
    m_profile.reset();
}

// A browser on a page of the test's server, loaded; the caller deletes it.
WebEngineBrowser *TestTyping::open(const QByteArray &path, QWidget *parent)
{
    // The profile's browsers are treated as WebEngineBrowser here, which is how callers reach
    // page() and view().
    auto *browser = static_cast<WebEngineBrowser *>(m_profile->createBrowser(parent));
    // A browser with a parent takes its size from that parent. Only a browser without a parent
    // gets a size of its own.
    if (!parent)
        browser->resize(800, 600);
    // The spy is made before navigate, so a loadFinished that arrives quickly is not missed.
    QSignalSpy finished(browser, &Browser::loadFinished);
    browser->navigate(m_server.url(QString::fromLatin1(path)).toString());
    // Fails on a 20 s timeout and also on a load reported as unsuccessful (the first argument of
    // the first emission). The browser is deleted in both cases, so the caller gets null and its
    // QVERIFY stops the case.
    if (!finished.wait(20000) || !finished.first().first().toBool()) {
        delete browser;
        return nullptr;
    }
    return browser;
}

// Runs one playback and turns its callback into a return value. It returns nullopt if the callback
// ran during typeIntoPage itself, if no callback came within 20 s, or if there was more than one
// call by the time an outcome was seen.
std::optional<Outcome> TestTyping::play(Browser *browser, const QString &record, const QStringList &values)
{
    std::optional<Outcome> outcome;
    int calls = 0;
    browser->typeIntoPage(TypingRecord::fromJson(record), values, [&](bool ok, const QString &reason) {
        ++calls;
        outcome = Outcome { ok, reason };
    });
    // A report made inside typeIntoPage, before control returns to the event loop, counts as a
    // failure even if it says ok.
    if (outcome)
        return std::nullopt; // must come later, from the event loop
    // qWaitFor returns once the first outcome is set, so calls != 1 only catches extra calls made
    // up to that moment.
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 20000) || calls != 1)
        return std::nullopt;
    return outcome;
}

void TestTyping::typesExactTextsAsTrustedKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "laptop";
    QTest::newRow("ampersand") << "AT&T";
    QTest::newRow("plus, equals, quotes, spaces") << R"(a+b="c" d)";
    QTest::newRow("accented") << QString::fromUtf8("Ünïcödé façade");
    QTest::newRow("CJK") << QString::fromUtf8("日本語");
    // A key event carries 16 bits: a character beyond them is pressed as its two halves.
    QTest::newRow("emoji and euro") << QString::fromUtf8("😀 €5");
    QTest::newRow("beyond the basic plane") << QString::fromUtf8("𠀋");
    // Two code points: "e" and U+0301. Each is one UTF-16 unit, so this row expects 3 keydowns and
    // 3 keyups, counting the Backspace.
    QTest::newRow("combining accent") << QStringLiteral("e\u0301");
    // With nothing to type, only the Backspace that clears "old" is pressed: 1 keydown and 1
    // keyup.
    QTest::newRow("empty") << "";
}

void TestTyping::typesExactTextsAsTrustedKeys()
{
    QFETCH(QString, text);
    // Clears the requests kept from earlier rows, so requestsFor("/api") below sees only this
    // row's fetch.
    m_server.clearRequests();
    std::unique_ptr<WebEngineBrowser> browser(open("/app"));
    QVERIFY(browser);
    // Has the browser report its requests through requestMade, which the spy below collects.
    browser->setWatchRequests(true);
    QSignalSpy requests(browser.get(), &Browser::requestMade);
    QSignalSpy addresses(browser.get(), &Browser::addressChanged);

    // Found by its label: the id and name in the record are stale.
    const auto outcome = play(browser.get(),
        clickRecord({ { "id", "gone" }, { "name", "gone" }, { "label", "Find it" } },
            { { "id", "go" }, { "tag", "button" } }),
        { text, "extra values are ignored" });
    QVERIFY(outcome);
    QCOMPARE(*outcome, Outcome(true, QString()));

    // The field started with "old". An exact match shows that the old text was replaced, not added
    // to.
    QCOMPARE(runJavaScript(browser->page(), "q.value").toString(), text);
    // The page's search ran: its fetch carried the text, and its new address was told.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server.requestsFor("/api").isEmpty(), 10000);
    const QByteArray query = m_server.requestsFor("/api").first().query();
    // The page sends the text through encodeURIComponent. Fully decoding the query must give back
    // the typed text unchanged, ampersand and plus included.
    QCOMPARE(QUrlQuery(QString::fromLatin1(query)).queryItemValue("q", QUrl::FullyDecoded), text);
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(requests.cbegin(), requests.cend(),
                                 [](const QList<QVariant> &r) { return r.first().toUrl().path() == "/api"; }),
        10000);
    QTRY_VERIFY_WITH_TIMEOUT(!addresses.isEmpty(), 10000);
    // The page's pushState changes the address without a load. The last addressChanged must carry
    // /found with the same text.
    const QUrl address = addresses.last().first().toUrl();
    QCOMPARE(address.path(), QStringLiteral("/found"));
    QCOMPARE(QUrlQuery(address).queryItemValue("q", QUrl::FullyDecoded), text);
    QCOMPARE(browser->locationUrl(), address);

    // Every key event the page saw was trusted: one keydown, input and keyup for each character
    // and for the Backspace that emptied the old text; a character beyond U+FFFF is two keydowns
    // (its halves) and one keyup.
    const QStringList log
        = runJavaScript(browser->page(), "log.join(' ')").toString().split(u' ', Qt::SkipEmptyParts);
    QVERIFY2(
        std::all_of(log.cbegin(), log.cend(), [](const QString &entry) { return entry.endsWith(":true"); }),
        qPrintable(log.join(u' ')));
    // Code points plus one for the Backspace give the keyup count, and UTF-16 units plus one give
    // the keydown count. For "😀 €5" that is 4 + 1 = 5 keyups, and 5 + 1 = 6 keydowns because the
    // emoji is two units.
    const qsizetype keys = QStringView(text).toUcs4().size() + 1;
    QCOMPARE(log.count("keydown:true"), text.size() + 1);
    QCOMPARE(log.count("keyup:true"), keys);
    // The number of input events is not tied to the number of keys. The check only requires at
    // least one.
    QVERIFY(log.count("input:true") >= 1);
}

void TestTyping::typesIntoBrowsersNotOnShow_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("never shown") << "hidden";
    QTest::newRow("stacked page not on show") << "stacked";
    QTest::newRow("on show") << "shown";
}

void TestTyping::typesIntoBrowsersNotOnShow()
{
    QFETCH(QString, host);
    m_server.clearRequests();
    QStackedWidget stack;
    stack.resize(800, 600);
    // The label is the stack's only page, so it is the current one. The browser is made a child of
    // the stack but is never added as a page, so it stays hidden while the stack is shown.
    if (host == QLatin1String("stacked")) {
        stack.addWidget(new QLabel(QStringLiteral("on show")));
        stack.show();
    }
    // Declared after the stack, so the browser is deleted first and leaves its parent before the
    // stack deletes its children.
    std::unique_ptr<WebEngineBrowser> browser(
        open("/form", host == QLatin1String("stacked") ? &stack : nullptr));
    QVERIFY(browser);
    if (host == QLatin1String("stacked")) {
        QVERIFY(stack.currentIndex() == 0 && !browser->isVisible());
    } else if (host == QLatin1String("shown")) {
        browser->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
    }
    QSignalSpy navigations(browser.get(), &Browser::beforeNavigate);
    // Mixes an ampersand, spaces and CJK characters, so the form's query encoding is tested along
    // with the typing.
    const QString text = QString::fromUtf8("x & y 日本");
    const auto outcome = play(browser.get(), enterRecord({ { "id", "s" } }), { text });
    QVERIFY(outcome);
    QCOMPARE(*outcome, Outcome(true, QString()));
    // Enter sent the form: its GET carries the text.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server.requestsFor("/results").isEmpty(), 20000);
    const QByteArray query = m_server.requestsFor("/results").first().query();
    // A GET form writes a space as '+', and QUrlQuery does not read '+' as a space. Replacing '+'
    // first is harmless here, because a literal '+' would arrive as %2B.
    QCOMPARE(
        QUrlQuery(QString::fromLatin1(query).replace(u'+', u' ')).queryItemValue("s", QUrl::FullyDecoded),
        text);
}

void TestTyping::recordsTheUsersSearch_data()
{
    QTest::addColumn<QString>("how"); // enter, click, script
    QTest::newRow("Enter in the field") << "enter";
    QTest::newRow("a click on the button") << "click";
    QTest::newRow("the page's own script does it all") << "script";
}

void TestTyping::recordsTheUsersSearch()
{
    QFETCH(QString, how);
    std::unique_ptr<WebEngineBrowser> browser(open("/app"));
    QVERIFY(browser);
    // These cases send real key and mouse events through QTest, so the browser is shown and
    // exposed before any of them.
    browser->show();
    QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
    QSignalSpy records(browser.get(), &Browser::typingRecorded);
    // QTest events go to the focus proxy, the widget inside the view that takes input.
    QWidget *view = browser->view()->focusProxy();
    QVERIFY(view);

    if (how == QLatin1String("script")) {
        // Untrusted events and a script's click tell nothing about the user.
        runJavaScript(browser->page(), R"(q.value = 'typed by script';
q.dispatchEvent(new InputEvent('input', { bubbles: true }));
q.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
document.getElementById('go').click(); true)");
        // Waiting for the page's fetch ensures the script's click has finished before the real
        // keys start.
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.requestsFor("/api").isEmpty(), 10000);
        // A record that comes later would be the user's: type and press Enter for real to be sure
        // the script's part left nothing behind.
        runJavaScript(browser->page(), "q.focus(); q.select(); true");
        QTest::keyClicks(view, QStringLiteral("mine"));
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(records.wait(10000));
        // Only the user's "mine" and Enter produce a record. Exactly one record shows that the
        // scripted input, keydown and click added nothing.
        QCOMPARE(records.size(), 1);
        const QJsonObject record
            = QJsonDocument::fromJson(records.first().first().toString().toUtf8()).object();
        QCOMPARE(record["fields"].toArray().size(), 1);
        QCOMPARE(record["fields"][0]["value"].toString(), QStringLiteral("mine"));
        return;
    }

    // The user clicks into the second field first (nothing to report yet), then into the first,
    // and types into both.
    runJavaScript(browser->page(), "document.getElementsByName('other')[0].focus(); true");
    QTest::keyClicks(view, QStringLiteral("b"));
    // Keys and scripts reach the page by separate ways: the next focus waits for the keys.
    QTRY_COMPARE_WITH_TIMEOUT(
        runJavaScript(browser->page(), "document.getElementsByName('other')[0].value").toString(),
        QStringLiteral("b"), 10000);
    // Selecting "old" makes "Ab c" replace it, so the value recorded is exactly what was typed.
    runJavaScript(browser->page(), "q.focus(); q.select(); true");
    QTest::keyClicks(view, QStringLiteral("Ab c"));
    if (how == QLatin1String("enter")) {
        QTest::keyClick(view, Qt::Key_Return);
    } else {
        // The button's centre in viewport coordinates, which is passed to the view as a widget
        // point for the mouse click.
        const QVariantList centre = runJavaScript(browser->page(),
            "var r = document.getElementById('go').getBoundingClientRect(); [r.left + r.width / 2, r.top + "
            "r.height / 2]")
                                        .toList();
        QCOMPARE(centre.size(), 2);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(centre[0].toInt(), centre[1].toInt()));
    }
    QVERIFY(records.wait(10000));
    const QString recordJson = records.first().first().toString();
    const QJsonObject record = QJsonDocument::fromJson(recordJson.toUtf8()).object();
    // The record names the page it was made on, here the server's /app address.
    QCOMPARE(record["page"].toString(), m_server.url("/app").toString());
    // other is listed first because it was typed into first. Its index 1 differs from q's index 0.
    const QJsonObject other { { "value", "b" },
        { "locator",
            QJsonObject { { "id", "" }, { "name", "other" }, { "label", "Other" }, { "placeholder", "" },
                { "tag", "input" }, { "type", "text" }, { "index", 1 } } } };
    // The label "Find\n   it" is recorded with its run of whitespace collapsed to one space. The
    // placeholder is taken from the field as it is.
    const QJsonObject q { { "value", "Ab c" },
        { "locator",
            QJsonObject { { "id", "q" }, { "name", "q" }, { "label", "Find it" },
                { "placeholder", "Search here" }, { "tag", "input" }, { "type", "text" },
                { "index", 0 } } } };
    QCOMPARE(record["fields"].toArray(), (QJsonArray { other, q }));
    // For Enter, field is the position in the record's fields array: q is second, so it is 1.
    const QJsonObject submit = how == QLatin1String("enter")
        ? QJsonObject { { "how", "enter" }, { "field", 1 } }
        : QJsonObject { { "how", "click" },
              { "locator",
                  QJsonObject { { "id", "go" }, { "name", "" }, { "text", "Go" }, { "tag", "button" },
                      { "index", 0 } } } };
    QCOMPARE(record["submit"].toObject(), submit);

    // Played back, the record types the new values and reports itself again.
    records.clear();
    // Values go to fields in record order, so other gets "one" and q gets "two". A playback that
    // submits is recorded again, like a user's search.
    const auto outcome = play(browser.get(), recordJson, { "one", "two" });
    QVERIFY(outcome);
    QCOMPARE(*outcome, Outcome(true, QString()));
    QVERIFY(records.wait(10000));
    const QJsonObject again = QJsonDocument::fromJson(records.first().first().toString().toUtf8()).object();
    QCOMPARE(again["fields"][0]["value"].toString(), QStringLiteral("one"));
    QCOMPARE(again["fields"][1]["value"].toString(), QStringLiteral("two"));
    QCOMPARE(again["submit"].toObject(), submit);
}

// form.submit() from a script fires no submit event, yet a record must still come.
void TestTyping::recordsAFormTheScriptSends()
{
    // The page sends its form itself once three characters are in; no submit event comes.
    m_server.setPage("/auto", R"(<html><body><form id="f" action="/results">
<textarea name="notes" aria-label="  Notes  for   you "></textarea><input name="s" id="s"></form>
<script>document.getElementById('s').addEventListener('keyup', function (event) {
    if (event.target.value.length === 3) document.getElementById('f').submit();
});</script></body></html>)");
    std::unique_ptr<WebEngineBrowser> browser(open("/auto"));
    QVERIFY(browser);
    QSignalSpy records(browser.get(), &Browser::typingRecorded);
    QWidget *view = browser->view()->focusProxy();
    runJavaScript(browser->page(), "document.getElementsByName('notes')[0].focus(); true");
    QTest::keyClicks(view, QStringLiteral("n"));
    // Keys and scripts reach the page by separate ways: the next focus waits for the keys.
    QTRY_COMPARE_WITH_TIMEOUT(
        runJavaScript(browser->page(), "document.getElementsByName('notes')[0].value").toString(),
        QStringLiteral("n"), 10000);
    runJavaScript(browser->page(), "document.getElementById('s').focus(); true");
    // The keyup after the third character makes the page submit the form.
    QTest::keyClicks(view, QStringLiteral("abc"));
    QVERIFY(records.wait(10000));
    QCOMPARE(records.size(), 1);
    const QJsonObject record = QJsonDocument::fromJson(records.first().first().toString().toUtf8()).object();
    // The aria-label's leading, trailing and repeated spaces are collapsed in the recorded label.
    QCOMPARE(record["fields"][0]["locator"]["label"].toString(), QStringLiteral("Notes for you"));
    QCOMPARE(record["fields"][0]["locator"]["tag"].toString(), QStringLiteral("textarea"));
    QCOMPARE(record["fields"][1]["value"].toString(), QStringLiteral("abc"));
    // The textarea before s in the form is counted, which is why s gets index 1.
    QCOMPARE(record["fields"][1]["locator"]["index"].toInt(), 1);
    // Recorded as Enter in field 1, since the form was sent while that field was being typed into.
    QCOMPARE(record["submit"].toObject(), (QJsonObject { { "how", "enter" }, { "field", 1 } }));
}

void TestTyping::waitsForASearchBoxBuiltLater()
{
    // Pages built by script show their search box some time after they have loaded.
    m_server.setPage("/late", R"(<html><body><script>
window.addEventListener('load', function () {
    setTimeout(function () {
        document.body.insertAdjacentHTML('beforeend',
            '<form action="/results"><input name="late" aria-label="Find"></form>');
    }, 800);
});</script></body></html>)");
    m_server.clearRequests();
    std::unique_ptr<WebEngineBrowser> browser(open("/late"));
    QVERIFY(browser);
    // A record with no page and only a label locator for its one field.
    const QString record = json(
        { { "fields", QJsonArray { QJsonObject { { "locator", QJsonObject { { "label", "Find" } } } } } },
            { "submit", QJsonObject { { "how", "enter" }, { "field", 0 } } } });
    const auto outcome = play(browser.get(), record, { "late & found" });
    QVERIFY(outcome);
    QCOMPARE(*outcome, Outcome(true, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsFor("/results").size(), 1, 10000);
    // Checks the raw query: the space is sent as '+' and the ampersand as %26.
    QCOMPARE(m_server.requestsFor("/results").first().query(), QByteArray("late=late+%26+found"));
}

void TestTyping::missingThingsSubmitNothing_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("reason");
    QTest::newRow("field gone") << clickRecord({ { "id", "nope" }, { "name", "nope" }, { "label", "Nope" } },
        { { "id", "go" }, { "tag", "button" } })
                                << "the search field is gone";
    // The first field is found but the second is not. This is still reported as a missing field,
    // and nothing is typed into the first.
    QTest::newRow("second field gone")
        << json({ { "fields",
                      QJsonArray { QJsonObject { { "locator", QJsonObject { { "id", "q" } } } },
                          QJsonObject { { "locator", QJsonObject { { "index", 7 } } } } } },
               { "submit", QJsonObject { { "how", "enter" }, { "field", 0 } } } })
        << "the search field is gone";
    // The field is found, but no button has id "stop".
    QTest::newRow("button gone") << clickRecord(
        { { "id", "q" } }, { { "id", "stop" }, { "tag", "button" }, { "index", 3 } })
                                 << "the search button is gone";
    QTest::newRow("not a record") << "{"
                                  << "the typing record cannot be read";
    // Thirty-three locators, all for q, are rejected because of their count alone.
    QJsonArray many;
    for (int i = 0; i < 33; ++i)
        many.append(QJsonObject { { "locator", QJsonObject { { "id", "q" } } } });
    QTest::newRow("more fields than any search form")
        << json({ { "fields", many }, { "submit", QJsonObject { { "how", "enter" }, { "field", 0 } } } })
        << "the typing record has too many fields";
}

// Every row is played on a freshly loaded /app. The record must fail with its reason before
// anything is typed or sent.
void TestTyping::missingThingsSubmitNothing()
{
    QFETCH(QString, record);
    QFETCH(QString, reason);
    m_server.clearRequests();
    std::unique_ptr<WebEngineBrowser> browser(open("/app"));
    QVERIFY(browser);
    const auto outcome = play(browser.get(), record, { "typed" });
    QVERIFY(outcome);
    QCOMPARE(*outcome, Outcome(false, reason));
    // Nor is a text longer than any search term typed, in a record that is sound.
    const auto tooLong
        = play(browser.get(), clickRecord({ { "id", "q" } }, { { "id", "go" }, { "tag", "button" } }),
            { QString(2001, QLatin1Char('x')) });
    QVERIFY(tooLong);
    QCOMPARE(*tooLong, Outcome(false, QStringLiteral("the text to type is too long")));
    // Nothing was typed and nothing sent.
    QCOMPARE(
        runJavaScript(browser->page(), "q.value + '|' + log.length").toString(), QStringLiteral("old|0"));
    // The search button was never pressed, since no fetch reached /api.
    QVERIFY(m_server.requestsFor("/api").isEmpty());
}

KORVALT_WEB_TEST_MAIN(TestTyping)
#include "tst_typing.moc"
