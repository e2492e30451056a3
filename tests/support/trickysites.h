#pragma once

#include "core/store/cataloguestore.h"
#include "core/store/siteextras.h"
#include "httpserver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

class Database;

// Loopback search sites that a learnt request alone does not search well, each a search page at a
// path of its own on one HttpServer. Every answered search shows the term it received, HTML-escaped,
// in <p id="term"> of a page titled "Results"; the search pages are titled "Search | Shop".
//
//   Plain     "/plain"     a GET form with nothing but the term, to "/plain/find".
//   Once      "/once"      a POST form with a token spent on use ("csrf"), to "/once/find".
//   Session   "/session"   the second of two forms (name "search"), GET, with the token of the
//                          session cookie ("authenticity_token"), to "/session/find".
//   SessionKey "/sessionkey" a GET form with the token of the session cookie under a name that
//                          does not say so ("form_key"), to "/sessionkey/find".
//   ViewState "/viewstate" a POST form with view state renewed on every load ("__VIEWSTATE",
//                          "__EVENTVALIDATION"), to "/viewstate/find".
//   Spa       "/spa"       no form: Enter in <input id="q"> or a click on <button id="go"> fetches
//                          "/spa/api?q=TERM" and shows its answer in place, pushes "/spa?q=TERM" and
//                          retitles the page "Results". The page never navigates, and loading
//                          "/spa?q=TERM" shows the empty search page: only typing searches it.
//   SpaPost   "/spapost"   no form and no name: a click on <button id="go"> posts the text of the box
//                          labelled "Find" as JSON to "/spapost/api" and shows the answer in place;
//                          neither the page's address nor its title changes. A cookie banner at the
//                          foot of the page: its <button id="accept"> posts "consent=all" to
//                          "/spapost/consent" in the background and hides the banner.
//   Lower     "/lower"     a GET form whose submit handler lower-cases the term, to "/lower/find";
//                          a replayed request is accepted but shows the term as it was sent.
//   Stamp     "/stamp"     a POST form whose submit handler adds a hidden "ts" of Date.now(), to
//                          "/stamp/find"; a stamp is accepted once, and only within kStampWindowMs
//                          of the server's clock: a replayed request is refused, typing is not.
//
// A refused search is answered with status 403 (its page still shows the term). One server holds one
// view state and one session cookie per browser profile: several ViewState or Session sites on it
// that load their form pages at once refuse each other's searches (Once sites do not). Lives on the
// test's thread, like the server it answers for.
class TrickySites final
{
public:
    enum class Kind
    {
        Plain,
        Once,
        Session,
        SessionKey,
        ViewState,
        Spa,
        SpaPost,
        Lower,
        Stamp
    };

    static constexpr qint64 kStampWindowMs = 120000;

    // The token the learnt requests and typing records hold for the seeded search field.
    static const QString kTermToken;

    static QList<Kind> kinds();
    // The search page's path ("/plain", ...); its searches go to path + "/find" ("/spa/api" for Spa).
    static QByteArray path(Kind kind);

    // Issued one-visit values: "once" tokens not yet spent, session id -> its token, the view state
    // of the latest load.
    QSet<QByteArray> onceTokens;
    QHash<QByteArray, QByteArray> sessions;
    QByteArray viewState, eventValidation;
    // Stamps seen by "/stamp/find", accepted or not.
    QSet<QByteArray> usedStamps;
    // Added to the machine's clock where the stamp server reads it: a test moves time on with it.
    qint64 clockOffsetMs = 0;
    // Every answer comes this much later, as from a distant site.
    int answerDelayMs = 0;

    // Of every search request of every kind (the Spa API included), in arrival order: the status
    // it was answered with and the term it carried.
    QList<int> searchStatuses;
    QStringList searchTerms;
    // Loads of each search page, by path.
    QHash<QByteArray, int> pageVisits;
    // Consents posted by SpaPost's cookie banner.
    int consents = 0;

    // Drops every issued value, as a server does when its sessions expire.
    void forget();

    // The server's handler: server.setHandler([&sites](auto &r) { return sites.answer(r); }).
    // Any other path is left to the server (status 0).
    HttpServer::Response answer(const HttpServer::Request &request);

    // What learning a site of kind on server leaves in the catalogue: the learnt request with the
    // term's token (a stale one-visit value in it where the form had one), and the extras of the way
    // the kind is searched: as learnt (Plain), fresh (Once, Session, ViewState) or by typing (Spa,
    // Lower, Stamp). The site goes into category "1".
    struct Learnt
    {
        CatalogueStore::Site site; // with the recipe's extras
    };
    static Learnt learnt(Kind kind, const HttpServer &server, const QString &name);
    // Adds learnt(kind, server, name) to db, the site's category set to category; returns the
    // site's ID.
    static qint64 store(Database &db, Kind kind, const HttpServer &server, const QString &name,
        const QString &category = QStringLiteral("1"));

private:
    HttpServer::Response searchPage(Kind kind, const HttpServer::Request &request);
    HttpServer::Response search(const HttpServer::Request &request);
    void note(const HttpServer::Response &response, const QString &term);
};
