/*
 * Serves small search sites over a test HTTP server and builds the matching learnt recipes,
 * covering sites that demand single-use tokens, session-bound keys, view-state pairs, script-only
 * search boxes, JSON posts, client-side rewriting or timestamps. answer() routes each request. A
 * kind's own path gets its page from searchPage(), which mints secrets into onceTokens, sessions
 * and the view-state fields. Paths ending in /find or /api go to search(), which checks those
 * secrets and records each outcome through note(). learnt() and store() give the stored site,
 * filled with stale values the server refuses.
 */
#include "trickysites.h"

#include "core/store/database.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

namespace {

// The value of name in urlencoded entries, decoded as UTF-8.
QString entryValue(const QByteArray &entries, const QByteArray &name)
{
    // The first piece whose name matches exactly wins, and pieces with an empty name are skipped.
    // '+' becomes a space before percent-decoding, so q=a+b%21 gives "a b!". A missing name gives
    // a null QString.
    for (const QByteArray &piece : entries.split('&')) {
        const qsizetype equals = piece.indexOf('=');
        if (equals > 0 && piece.left(equals) == name)
            return QUrl::fromPercentEncoding(QByteArray(piece.mid(equals + 1)).replace('+', ' '));
    }
    return QString();
}

QByteArray newValue()
{
    // A random UUID as text without braces, used for every token and session id the sites hand
    // out.
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

QByteArray cookie(const HttpServer::Request &request, const QByteArray &name)
{
    // Each part is trimmed and must start with name followed by '=', so a cookie called xsid does
    // not match sid. A missing header or no match gives an empty array.
    for (const QByteArray &part : request.headers.value("cookie").split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (trimmed.startsWith(name + '='))
            return trimmed.mid(name.size() + 1);
    }
    return QByteArray();
}

HttpServer::Response page(const QByteArray &body)
{
    return HttpServer::Response::html(
        "<html><head><title>Search | Shop</title></head><body>" + body + "</body></html>");
}

HttpServer::Response resultPage(const QString &term)
{
    // The term is HTML-escaped and placed in the paragraph with id term, where the script-driven
    // pages also write the reply they fetch; the title Results is the one learnt recipes carry.
    return HttpServer::Response::html("<html><head><title>Results</title></head><body><p id=\"term\">"
        + term.toHtmlEscaped().toUtf8() + "</p></body></html>");
}

// The one-visit values a site was learnt with: long spent by the time a test searches.
constexpr const char *kStaleValue = "learnt-0000";
// A stamp from long before any test runs.
constexpr const char *kStaleStamp = "1700000000000";

// JSON text of a string.
QString quoted(const QString &text)
{
    // A one-element array is serialised and its brackets are cut, keeping the quotes and any
    // escaping: for text ab the array is ["ab"] and the result is "ab", quotes included.
    const QString array
        = QString::fromUtf8(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

// A JSON object of members already in JSON text, in the given order: the order the page's script
// writes them in (a QJsonObject would sort them).
QString object(const QList<QPair<const char *, QString>> &members)
{
    // Names are quoted here, but values are pasted in as given, so callers pass them already as
    // JSON text, such as quoted(...) or a bare number.
    QStringList written;
    for (const auto &member : members)
        written << quoted(QString::fromLatin1(member.first)) + u':' + member.second;
    return u'{' + written.join(u',') + u'}';
}

QString locator(const QString &id, const QString &name, const QString &action, int index)
{
    return object({ { "id", quoted(id) }, { "name", quoted(name) }, { "action", quoted(action) },
        { "index", QString::number(index) } });
}

// The record of typing the term into the page's one text field, <input id="q" name="q">, and
// pressing Enter there.
QString typingRecord(const QString &pageAddress)
{
    const QString field = object({ { "id", quoted(QStringLiteral("q")) },
        { "name", quoted(QStringLiteral("q")) }, { "label", quoted(QString()) },
        { "placeholder", quoted(QString()) }, { "tag", quoted(QStringLiteral("input")) },
        { "type", quoted(QStringLiteral("text")) }, { "index", QStringLiteral("0") } });
    return object({ { "page", quoted(pageAddress) },
        { "fields",
            u'[' + object({ { "value", quoted(TrickySites::kTermToken) }, { "locator", field } }) + u']' },
        { "submit",
            object({ { "how", quoted(QStringLiteral("enter")) }, { "field", QStringLiteral("0") } }) } });
}

} // namespace

const QString TrickySites::kTermToken = QStringLiteral("[ZPQ-SEARCH-TERM]");

QList<TrickySites::Kind> TrickySites::kinds()
{
    // Nine kinds. answer() walks this list to match request paths, so a kind left out here is
    // never served.
    return { Kind::Plain, Kind::Once, Kind::Session, Kind::SessionKey, Kind::ViewState, Kind::Spa,
        Kind::SpaPost, Kind::Lower, Kind::Stamp };
}

QByteArray TrickySites::path(Kind kind)
{
    switch (kind) {
    case Kind::Plain:
        return "/plain";
    case Kind::Once:
        return "/once";
    case Kind::Session:
        return "/session";
    case Kind::SessionKey:
        return "/sessionkey";
    case Kind::ViewState:
        return "/viewstate";
    case Kind::Spa:
        return "/spa";
    case Kind::SpaPost:
        return "/spapost";
    case Kind::Lower:
        return "/lower";
    case Kind::Stamp:
        return "/stamp";
    }
    return QByteArray();
}

void TrickySites::forget()
{
    // Dropping tokens and sessions makes every value handed out so far fail. The view-state pair
    // is set to a fixed text that no served page carries.
    onceTokens.clear();
    sessions.clear();
    viewState = eventValidation = "forgotten";
}

HttpServer::Response TrickySites::answer(const HttpServer::Request &request)
{
    const QByteArray requested = request.path();
    HttpServer::Response response;
    response.status = 0;
    for (const Kind kind : kinds()) {
        if (requested == path(kind)) {
            ++pageVisits[requested];
            response = searchPage(kind, request);
        }
    }
    if (requested.endsWith("/find") || requested.endsWith("/api"))
        response = search(request);
    if (requested == "/spapost/consent") {
        ++consents;
        response = HttpServer::Response::html(QByteArray());
    }
    response.delayMs = answerDelayMs;
    return response;
}

HttpServer::Response TrickySites::searchPage(Kind kind, const HttpServer::Request &request)
{
    switch (kind) {
    case Kind::Plain:
        return page(R"(<form action="/plain/find"><input name="q"><input type="submit" id="go"></form>)");
    case Kind::Once: {
        // Each visit mints a new token and adds it to onceTokens, so several can be live at once
        // until each is used.
        const QByteArray token = newValue();
        onceTokens.insert(token);
        return page(
            R"(<form id="f" action="/once/find" method="post"><input type="hidden" name="lang" value="en">
<input type="hidden" name="csrf" value=")"
            + token + R"("><input name="q"><input type="submit" id="go"></form>)");
    }
    case Kind::Session: {
        // A known sid keeps its token across visits; an unknown or missing one gets a new sid and
        // token. The cookie is sent back either way.
        QByteArray sid = cookie(request, "sid");
        if (!sessions.contains(sid)) {
            sid = newValue();
            sessions.insert(sid, newValue());
        }
        // Two forms: the search form is found again by its name, not by its place.
        HttpServer::Response response
            = page(R"(<form action="/login"><input type="hidden" name="x" value="1"></form>
<form name="search" action="/session/find" method="get"><input name="q">
<input type="hidden" name="authenticity_token" value=")"
                + sessions.value(sid) + R"("><input type="submit" id="go"></form>)");
        response.headers.append({ "Set-Cookie", "sid=" + sid + "; Path=/" });
        return response;
    }
    case Kind::SessionKey: {
        QByteArray sid = cookie(request, "sid");
        if (!sessions.contains(sid)) {
            sid = newValue();
            sessions.insert(sid, newValue());
        }
        // Nothing in the field's name says it is a token: only a newcomer's visit shows it is one.
        HttpServer::Response response = page(R"(<form action="/sessionkey/find" method="get"><input name="q">
<input type="hidden" name="form_key" value=")"
            + sessions.value(sid) + R"("><input type="submit" id="go"></form>)");
        response.headers.append({ "Set-Cookie", "sid=" + sid + "; Path=/" });
        return response;
    }
    case Kind::ViewState:
        // Each visit replaces the pair, so only values from the latest page are accepted. The
        // appended /+= means a '+' sent unencoded would reach entryValue() as a space and fail the
        // match.
        viewState = newValue() + "/+=";
        eventValidation = newValue();
        return page(
            R"(<form method="post" action="/viewstate/find"><input type="hidden" name="__VIEWSTATE" value=")"
            + viewState + R"("><input type="hidden" name="__EVENTVALIDATION" value=")" + eventValidation
            + R"("><input name="q"><input type="submit" id="go"></form>)");
    case Kind::Spa:
        // This page has no form at all. Enter or the button fetches /spa/api, writes the reply
        // into the term paragraph and then pushes /spa?q=term, so reloading that address shows an
        // empty search page.
        return page(R"(<input id="q" name="q"><button id="go">Search</button><p id="term"></p>
<script>
(() => {
const q = document.getElementById('q');
function search() {
    const value = q.value;
    fetch('/spa/api?q=' + encodeURIComponent(value)).then(r => r.text()).then(term => {
        document.getElementById('term').textContent = term;
        history.pushState(null, '', '/spa?q=' + encodeURIComponent(value));
        document.title = 'Results';
    });
}
q.addEventListener('keydown', e => { if (e.key === 'Enter') search(); });
document.getElementById('go').addEventListener('click', search);
})();
</script>)");
    case Kind::SpaPost:
        // The box is found only by its label Find, and the term goes out as JSON to /spapost/api.
        // A fixed cookie banner covers the bottom of the page, and accepting it posts to
        // /spapost/consent, which answer() counts in consents.
        return page(R"(<label>Find <input id="find"></label><button id="go">Search</button><p id="term"></p>
<div id="consent" style="position: fixed; bottom: 0; left: 0; right: 0">We use cookies.
<button id="accept">Accept cookies</button></div>
<script>
document.getElementById('accept').addEventListener('click', () => {
    fetch('/spapost/consent', { method: 'POST', body: 'consent=all' });
    document.getElementById('consent').hidden = true;
});
(() => {
const box = document.getElementById('find');
function search() {
    fetch('/spapost/api', { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ query: box.value }) }).then(r => r.text()).then(term => {
        document.getElementById('term').textContent = term;
    });
}
document.getElementById('go').addEventListener('click', search);
})();
</script>)");
    case Kind::Lower:
        // The script lowercases the field just before the form submits, so the server receives the
        // term in lower case.
        return page(
            R"(<form id="f" action="/lower/find"><input id="q" name="q"><input type="submit" id="go"></form>
<script>
document.getElementById('f').addEventListener('submit', () => {
    const q = document.getElementById('q');
    q.value = q.value.toLowerCase();
});
</script>)");
    case Kind::Stamp:
        // On submit the script adds a hidden ts field if there is none and sets it to the
        // browser's current time in milliseconds; the form posts.
        return page(
            R"(<form id="f" action="/stamp/find" method="post"><input id="q" name="q"><input type="submit" id="go"></form>
<script>
(() => {
const f = document.getElementById('f');
f.addEventListener('submit', () => {
    let ts = f.querySelector('input[name=ts]');
    if (!ts) {
        ts = document.createElement('input');
        ts.type = 'hidden';
        ts.name = 'ts';
        f.appendChild(ts);
    }
    ts.value = String(Date.now());
});
})();
</script>)");
    }
    return HttpServer::Response();
}

HttpServer::Response TrickySites::search(const HttpServer::Request &request)
{
    const QByteArray path = request.path();
    const QByteArray entries = request.method == "POST" ? request.body : request.query();
    const QString term = entryValue(entries, "q");
    if (path == "/spapost/api") {
        // This JSON route reads query from the body and is never refused. A body that is not JSON
        // gives an empty term.
        const QString query
            = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("query")).toString();
        HttpServer::Response response = HttpServer::Response::html(query.toUtf8());
        response.contentType = "text/plain; charset=utf-8";
        note(response, query);
        return response;
    }
    if (path == "/spa/api") {
        HttpServer::Response response = HttpServer::Response::html(term.toUtf8());
        response.contentType = "text/plain; charset=utf-8";
        note(response, term);
        return response;
    }
    bool accepted = true;
    if (path == "/once/find") {
        // remove() returns true only for a token still in the set, so each token works once; lang
        // must also be en.
        accepted = onceTokens.remove(entryValue(entries, "csrf").toUtf8())
            && entryValue(entries, "lang") == QLatin1String("en");
    } else if (path == "/session/find") {
        const QByteArray sid = cookie(request, "sid");
        // The sid cookie must name a known session whose token equals the posted
        // authenticity_token.
        accepted = sessions.contains(sid)
            && sessions.value(sid) == entryValue(entries, "authenticity_token").toUtf8();
    } else if (path == "/sessionkey/find") {
        const QByteArray sid = cookie(request, "sid");
        accepted = sessions.contains(sid) && sessions.value(sid) == entryValue(entries, "form_key").toUtf8();
    } else if (path == "/viewstate/find") {
        accepted = entryValue(entries, "__VIEWSTATE").toUtf8() == viewState
            && entryValue(entries, "__EVENTVALIDATION").toUtf8() == eventValidation;
    } else if (path == "/stamp/find") {
        const QByteArray stamp = entryValue(entries, "ts").toUtf8();
        bool isNumber = false;
        const qint64 at = stamp.toLongLong(&isNumber);
        // clockOffsetMs shifts the server's clock, so a test can make a stamp look early or late.
        // A stamp passes only if it parses as a number, has not been seen before and lies within
        // kStampWindowMs of that shifted time.
        const qint64 now = QDateTime::currentMSecsSinceEpoch() + clockOffsetMs;
        accepted = isNumber && !usedStamps.contains(stamp) && qAbs(now - at) <= kStampWindowMs;
        // Every stamp is remembered, accepted or not, so a second request with the same stamp is
        // refused.
        usedStamps.insert(stamp);
    }
    HttpServer::Response response = resultPage(term);
    // A refusal still returns the result page with the term; only the status changes to 403, and
    // it is recorded like any other search.
    if (!accepted)
        response.status = 403;
    note(response, term);
    return response;
}

void TrickySites::note(const HttpServer::Response &response, const QString &term)
{
    searchStatuses << response.status;
    searchTerms << term;
}

TrickySites::Learnt TrickySites::learnt(Kind kind, const HttpServer &server, const QString &name)
{
    // at is the kind's page on this server, and find is at with /find appended, the route that
    // search() answers.
    const QString at = server.url(QString::fromLatin1(path(kind))).toString();
    const QString find = at + QStringLiteral("/find");
    Learnt l;
    l.site.category = QStringLiteral("1");
    l.site.name = name;
    l.site.recipe.resultTitle = QStringLiteral("Results");
    const QString stale = QString::fromLatin1(kStaleValue);
    switch (kind) {
    case Kind::Plain:
        l.site.recipe.addressTemplate = find + QStringLiteral("?q=") + kTermToken;
        l.site.recipe.formLocator = locator(QString(), QString(), find, 0);
        break;
    case Kind::Once:
        l.site.recipe.addressTemplate = find;
        // The body holds the stale token in csrf, and search() would refuse that token with a 403.
        l.site.recipe.bodyTemplate = QStringLiteral("lang=en&csrf=%1&q=%2").arg(stale, kTermToken);
        l.site.recipe.formLocator = locator(QStringLiteral("f"), QString(), find, 0);
        l.site.recipe.volatileFields = QStringList { QStringLiteral("csrf") };
        break;
    case Kind::Session:
        l.site.recipe.addressTemplate
            = find + QStringLiteral("?q=%1&authenticity_token=%2").arg(kTermToken, stale);
        // The search form is the second form on its page, named search, hence index 1.
        l.site.recipe.formLocator = locator(QString(), QStringLiteral("search"), find, 1);
        l.site.recipe.volatileFields = QStringList { QStringLiteral("authenticity_token") };
        break;
    case Kind::SessionKey:
        l.site.recipe.addressTemplate = find + QStringLiteral("?q=%1&form_key=%2").arg(kTermToken, stale);
        l.site.recipe.formLocator = locator(QString(), QString(), find, 0);
        l.site.recipe.volatileFields = QStringList { QStringLiteral("form_key") };
        break;
    case Kind::ViewState:
        l.site.recipe.addressTemplate = find;
        l.site.recipe.bodyTemplate
            = QStringLiteral("__VIEWSTATE=%1&__EVENTVALIDATION=%1&q=%2").arg(stale, kTermToken);
        l.site.recipe.formLocator = locator(QString(), QString(), find, 0);
        l.site.recipe.volatileFields
            = QStringList { QStringLiteral("__EVENTVALIDATION"), QStringLiteral("__VIEWSTATE") };
        break;
    case Kind::Spa:
        // The address the page pushed; loading it shows the empty search page.
        l.site.recipe.addressTemplate = at + QStringLiteral("?q=") + kTermToken;
        break;
    case Kind::SpaPost:
        l.site.recipe.addressTemplate = at;
        break;
    case Kind::Lower:
        l.site.recipe.addressTemplate = find + QStringLiteral("?q=") + kTermToken;
        l.site.recipe.formLocator = locator(QStringLiteral("f"), QString(), find, 0);
        break;
    case Kind::Stamp:
        l.site.recipe.addressTemplate = find;
        l.site.recipe.formLocator = locator(QStringLiteral("f"), QString(), find, 0);
        l.site.recipe.bodyTemplate
            = QStringLiteral("q=%1&ts=%2").arg(kTermToken, QString::fromLatin1(kStaleStamp));
        break;
    }
    l.site.recipe.formPage = at;
    // The kinds with volatile fields, Once, Session, SessionKey and ViewState, use Way::Fresh.
    if (!l.site.recipe.volatileFields.isEmpty())
        l.site.recipe.way = SiteRecipe::Way::Fresh;
    // Spa, Lower and Stamp switch to Way::Typing with the shared typing record, overriding any
    // earlier way. Lower and Stamp keep their templates and locator as well.
    if (kind == Kind::Spa || kind == Kind::Lower || kind == Kind::Stamp) {
        l.site.recipe.way = SiteRecipe::Way::Typing;
        l.site.recipe.typing = TypingRecord::fromJson(typingRecord(at));
    }
    if (kind == Kind::SpaPost) {
        l.site.recipe.way = SiteRecipe::Way::Typing;
        // SpaPost's record finds the field by its label Find and submits by clicking the button
        // go, because its page has no form and no Enter handler.
        l.site.recipe.typing = TypingRecord::fromJson(QStringLiteral(
            "{\"page\":\"%1\",\"fields\":[{\"value\":\"%2\",\"locator\":{\"label\":\"Find\","
            "\"tag\":\"input\",\"index\":0}}],\"submit\":{\"how\":\"click\",\"locator\":{\"id\":\"go\","
            "\"tag\":\"button\",\"index\":0}}}")
                                                          .arg(at, kTermToken));
    }
    l.site.recipe.post = !l.site.recipe.bodyTemplate.isEmpty();
    l.site.withExtras = true;
    return l;
}

qint64 TrickySites::store(
    Database &db, Kind kind, const HttpServer &server, const QString &name, const QString &category)
{
    // The learnt site, with its category replaced, is added through CatalogueStore, and the
    // returned id is converted to a number.
    Learnt l = learnt(kind, server, name);
    l.site.category = category;
    return CatalogueStore(db).addSite(l.site).toLongLong();
}
