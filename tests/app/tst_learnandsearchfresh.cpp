// Sites whose forms carry values that hold for one visit (a token spent on use, a token of the
// session, view state renewed on every load) are learnt in the main window's add-website dialog and
// searched with the real browser engine against a loopback server that refuses a stale value. A plain
// site beside them is still sent as learnt, without a visit of its form page.
#include "app/searchmain.h"
#include "catalogue/addweb.h"
#include "httpserver.h"
#include "mainwindowharness.h"
#include "scriptedprompter.h"
#include "search/searchrun.h"
#include "selection/searchfieldspanel.h"
#include "store/siteextras.h"
#include "ui/webenginebrowser.h"
#include "webwait.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <QWebEnginePage>
#include <QtTest>

namespace {

// The value of name in urlencoded entries, decoded as UTF-8.
QString entryValue(const QByteArray &entries, const QByteArray &name)
{
    for (const QByteArray &piece : entries.split('&')) {
        const qsizetype equals = piece.indexOf('=');
        if (equals > 0 && piece.left(equals) == name)
            return QUrl::fromPercentEncoding(QByteArray(piece.mid(equals + 1)).replace('+', ' '));
    }
    return QString();
}

QByteArray newValue()
{
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

QByteArray cookie(const HttpServer::Request &request, const QByteArray &name)
{
    for (const QByteArray &part : request.headers.value("cookie").split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (trimmed.startsWith(name + '='))
            return trimmed.mid(name.size() + 1);
    }
    return QByteArray();
}

// The loopback sites. Each kind refuses, with 403, a search whose one-visit values are not the ones
// it handed out: "once" a token used before or never issued, "session" a token that is not the one
// of the request's session cookie, "viewstate" any state but the one of the latest page load.
// forget() drops every issued value, as a server does when its sessions expire.
class FreshSites final
{
public:
    QSet<QByteArray> onceTokens;
    QHash<QByteArray, QByteArray> sessions; // session id -> token
    QByteArray viewState, eventValidation;
    QList<int> searchStatuses; // of every search request, in order

    void forget()
    {
        onceTokens.clear();
        sessions.clear();
        viewState = eventValidation = "forgotten";
    }

    HttpServer::Response answer(const HttpServer::Request &request)
    {
        const QByteArray path = request.path();
        if (path == "/once")
            return onceForm();
        if (path == "/session")
            return sessionForm(request);
        if (path == "/viewstate")
            return viewStateForm();
        if (path.endsWith("/find")) {
            HttpServer::Response response = search(request);
            searchStatuses << response.status;
            return response;
        }
        HttpServer::Response none;
        none.status = 0;
        return none;
    }

private:
    static HttpServer::Response page(const QByteArray &form)
    {
        return HttpServer::Response::html(
            "<html><head><title>Search | Shop</title></head><body>" + form + "</body></html>");
    }

    HttpServer::Response onceForm()
    {
        const QByteArray token = newValue();
        onceTokens.insert(token);
        return page(
            R"(<form id="f" action="/once/find" method="post"><input type="hidden" name="lang" value="en">
<input type="hidden" name="csrf" value=")"
            + token + R"("><input name="q"><input type="submit" id="go"></form>)");
    }

    HttpServer::Response sessionForm(const HttpServer::Request &request)
    {
        QByteArray sid = cookie(request, "sid");
        HttpServer::Response response;
        if (!sessions.contains(sid)) {
            sid = newValue();
            sessions.insert(sid, newValue());
        }
        // Two forms: the search form is found again by its name, not by its place.
        response = page(R"(<form action="/login"><input type="hidden" name="x" value="1"></form>
<form name="search" action="/session/find" method="get"><input name="q">
<input type="hidden" name="authenticity_token" value=")"
            + sessions.value(sid) + R"("><input type="submit" id="go"></form>)");
        response.headers.append({ "Set-Cookie", "sid=" + sid + "; Path=/" });
        return response;
    }

    HttpServer::Response viewStateForm()
    {
        viewState = newValue() + "/+=";
        eventValidation = newValue();
        return page(
            R"(<form method="post" action="/viewstate/find"><input type="hidden" name="__VIEWSTATE" value=")"
            + viewState + R"("><input type="hidden" name="__EVENTVALIDATION" value=")" + eventValidation
            + R"("><input name="q"><input type="submit" id="go"></form>)");
    }

    HttpServer::Response search(const HttpServer::Request &request)
    {
        const QByteArray path = request.path();
        const QByteArray entries = request.method == "POST" ? request.body : request.query();
        bool accepted = true;
        if (path == "/once/find") {
            accepted = onceTokens.remove(entryValue(entries, "csrf").toUtf8())
                && entryValue(entries, "lang") == QLatin1String("en");
        } else if (path == "/session/find") {
            const QByteArray sid = cookie(request, "sid");
            accepted = sessions.contains(sid)
                && sessions.value(sid) == entryValue(entries, "authenticity_token").toUtf8();
        } else if (path == "/viewstate/find") {
            accepted = entryValue(entries, "__VIEWSTATE").toUtf8() == viewState
                && entryValue(entries, "__EVENTVALIDATION").toUtf8() == eventValidation;
        }
        const QString term = entryValue(entries, "q").toHtmlEscaped();
        HttpServer::Response response
            = HttpServer::Response::html("<html><head><title>Results</title></head><body><p id=\"term\">"
                + term.toUtf8() + "</p></body></html>");
        if (!accepted)
            response.status = 403;
        return response;
    }
};

} // namespace

class TestLearnAndSearchFresh : public QObject
{
    Q_OBJECT

private slots:
    void learnThenSearch_data();
    void learnThenSearch();
};

void TestLearnAndSearchFresh::learnThenSearch_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QStringList>("volatileFields");

    QTest::newRow("post form, token spent on use") << QByteArray("/once") << QStringList { "csrf" };
    QTest::newRow("get form, token of the session")
        << QByteArray("/session") << QStringList { "authenticity_token" };
    QTest::newRow("post form, view state of every load")
        << QByteArray("/viewstate") << QStringList { "__EVENTVALIDATION", "__VIEWSTATE" };
    QTest::newRow("plain get form") << QByteArray("/plain") << QStringList();
}

void TestLearnAndSearchFresh::learnThenSearch()
{
    QFETCH(QByteArray, path);
    QFETCH(QStringList, volatileFields);

    HttpServer server;
    QVERIFY(server.start());
    FreshSites sites;
    server.setHandler([&sites](const HttpServer::Request &request) { return sites.answer(request); });
    server.setPage("/plain",
        R"(<html><head><title>Search | Shop</title></head><body><form action="/plain/find">
<input name="q"><input type="submit" id="go"></form></body></html>)");

    MainWindowHarness h;
    h.useRealBrowsers();
    TfrmMain &window = h.start(QString(), QSize(1400, 900));
    TfrmAddWebsite *dialog = window.addWebsiteDialog();
    QVERIFY(dialog->prepare());
    dialog->show();
    auto *address = dialog->findChild<QLineEdit *>(QStringLiteral("edAddress"));
    address->setText(server.url(QString::fromLatin1(path)).toString());
    QTest::keyClick(address, Qt::Key_Return);
    auto *learning = static_cast<WebEngineBrowser *>(dialog->browser())->page();
    QTRY_COMPARE_WITH_TIMEOUT(learning->title(), QStringLiteral("Search | Shop"), 20000);
    runJavaScript(learning,
        QStringLiteral("document.querySelector('[name=q]').value = 'ZPQ-SEARCH-TERM';"
                       "document.getElementById('go').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->addressTemplate().isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsFor(path + "/find").isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->probingForm(), 20000);
    QCOMPARE(dialog->volatileFields(), volatileFields);
    dialog->findChild<QComboBox *>(QStringLiteral("lstCategories"))->setCurrentIndex(0);
    dialog->findChild<QPushButton *>(QStringLiteral("bOK"))->click();
    QCOMPARE(dialog->tag(), 1);
    window.siteAdded();
    const SiteExtras::Extras extras = SiteExtras(window.database()).read(1);
    QCOMPARE(extras.formPage, server.url(QString::fromLatin1(path)).toString());
    QCOMPARE(extras.volatileFields, volatileFields);
    QCOMPARE(extras.replaysFresh(), !volatileFields.isEmpty());

    // Every value handed out while learning goes stale, as it would by the next day.
    sites.forget();
    for (const QString &term : { QStringLiteral("red shoes"), QStringLiteral("salt & pepper"),
             QStringLiteral("caf\u00e9 cr\u00e8me") }) {
        server.clearRequests();
        sites.searchStatuses.clear();
        window.searchFields().box(QStringLiteral("1"))->clear();
        window.searchFields().box(QStringLiteral("1"))->setText(term);
        window.searchRun().bGoClick();
        QTRY_COMPARE_WITH_TIMEOUT(window.searchRun().pageState(0), SearchRun::PageState::Loaded, 20000);
        QCOMPARE(sites.searchStatuses, QList<int> { 200 });
        // A fresh site visits its form page once first; a plain one goes straight to its search.
        QCOMPARE(server.requestsFor(path).size(), volatileFields.isEmpty() ? 0 : 1);
        // The engine may ask for the site's icon at any moment; that is not a request of the search.
        int sent = 0;
        for (const HttpServer::Request &request : server.requests())
            sent += request.path() != "/favicon.ico" ? 1 : 0;
        QCOMPARE(sent, volatileFields.isEmpty() ? 1 : 2);
        auto *result = static_cast<WebEngineBrowser *>(window.searchRun().currentBrowser())->page();
        QCOMPARE(
            runJavaScript(result, QStringLiteral("document.getElementById('term').textContent")).toString(),
            term);
    }
    QVERIFY(h.prompter.shown.isEmpty());
}

KORVALT_WEB_TEST_MAIN(TestLearnAndSearchFresh)
#include "tst_learnandsearchfresh.moc"
