#pragma once

#include "core/recipe/typingrecord.h"
#include "gui/web/loadoutcome.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

// How a submitted form sends its request, beyond what a QUrl and the body bytes can tell.
struct SentForm
{
    // The address exactly as the engine sends it: QUrl would decode escapes such as %7E, which the
    // site's own form keeps. Empty when the navigation was no form submission.
    QString address;
    // The charset the form's entries were encoded in (canonical name), and the form's enctype.
    QString charset;
    QString enctype;
    // The address of the document the form was on (a frame's own, for a form in a frame), and how
    // to find the form there again: JSON {"id", "name", "action", "index"} (its id and name
    // attributes, its action address, its position among the document's forms).
    QString formPage;
    QString formLocator;
};

// An embedded web browser as the rest of Korvalt sees it: a widget that loads pages in the
// background and reports what it does through signals, all on the GUI thread. Every operation
// returns at once. The Qt WebEngine implementation is WebEngineBrowser; tests use a fake.
class Browser : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Browser)

public:
    explicit Browser(QWidget *parent = nullptr)
        : QWidget(parent)
    {
    }
    ~Browser() override = default;

    // Loads address. With an empty body it is a GET; otherwise a POST of exactly the bytes of body,
    // with the header lines of headers ("Name: value", separated by CR LF or LF). A web address is
    // sent as the engine's own URL parser reads it, its percent-escapes kept; an address without
    // a scheme is taken the way a browser's address bar takes it. Returns false, and starts
    // nothing, when the address cannot be loaded at all (empty, malformed).
    virtual bool navigate(
        const QString &address, const QByteArray &body = QByteArray(), const QString &headers = QString())
        = 0;
    // Move in this browser's own history; false, and nothing happens, when there is no page in that
    // direction.
    virtual bool goBack() = 0;
    virtual bool goForward() = 0;
    virtual void stop() = 0;
    virtual void refresh() = 0;

    // The address of the page on show (empty before the first load).
    virtual QUrl locationUrl() const = 0;
    // url, an address this browser reported, as text as it was sent, for showing, copying and
    // launching it: a QUrl decodes escapes such as %7E that the request carried. Exact where the
    // browser knows the text it sent url as (an address given to navigate, a form's address as the
    // engine sent it); otherwise url fully encoded.
    virtual QString sentAddress(const QUrl &url) const { return url.toString(QUrl::FullyEncoded); }
    // The address of the page on show, as sentAddress gives it.
    QString locationAddress() const { return sentAddress(locationUrl()); }
    // The title of the document on show; empty when the document has none.
    virtual QString title() const = 0;
    // True from the start of a navigation until its document has finished loading.
    virtual bool isBusy() const = 0;

    // A silent browser shows no dialog boxes of its own (JavaScript alert, confirm, prompt):
    // alerts are dropped, confirm answers No, prompt is cancelled. Browsers start silent.
    virtual void setSilent(bool silent) = 0;
    virtual bool isSilent() const = 0;

    // Whether a page may open a window of its own (window.open, target="_blank"). Refused by
    // default; an allowed pop-up opens in a separate top-level window owned by this browser.
    virtual void setPopupsAllowed(bool allowed) = 0;
    virtual bool popupsAllowed() const = 0;

    // A frozen page keeps its document but runs nothing (no scripts, no timers, no painting) until
    // it is woken; only a loaded page that is not on show is frozen, other requests are ignored.
    // Browsers start awake.
    virtual void setFrozen(bool frozen) { Q_UNUSED(frozen) }
    // Drops the document of a frozen page to give its memory back; waking it (setFrozen(false))
    // loads its address again, by GET. Only a frozen page is discarded; other requests are ignored.
    virtual void setDiscarded() { }
    virtual bool isDiscarded() const { return false; }
    // Reads the current values of fields of the form that locatorJson (SentForm::formLocator) finds in
    // the document on show: for each name in names the value of its first field that a submission
    // would send; with no names, those of the form's hidden fields. Fields the form lacks, and a form
    // that cannot be found, are absent from the map. done is called once, later, from the event loop,
    // unless the browser goes first. The page's scripts cannot see or change the read.
    virtual void readFormFields(const QString &locatorJson, const QStringList &names,
        std::function<void(QMap<QString, QString>)> done)
        = 0;

    // The address of the search description the document on show links (<link rel="search"
    // type="application/opensearchdescription+xml">), made absolute; an empty one when it links
    // none. done is called once, later, from the event loop, unless the browser goes first; a
    // browser that cannot look never calls it. The page's scripts cannot see the look.
    virtual void findSearchDescription(std::function<void(QUrl)> done) { Q_UNUSED(done) }

    // Plays a typing record (see typingRecorded) back into the document on show, as a person would:
    // each of the record's fields, found again by its locator and in the record's order, is focused,
    // emptied and given the matching text of values with real key events (the page's scripts see
    // trusted keydown, input and keyup events), then the search is set off the recorded way: Enter
    // in the recorded field, or a click on the recorded element. done(true, {}) once the submission
    // has been dispatched (the page's answer comes later, as a navigation or a change of the page in
    // place); done(false, reason) without submitting anything when a field or the element cannot be
    // found, reason being a short sentence for the user ("the search field is gone"). done is called
    // once, later, from the event loop, unless the browser goes first. Extra values are ignored; a
    // field without a value is emptied.
    virtual void typeIntoPage(const TypingRecord &record, const QStringList &values,
        std::function<void(bool ok, QString reason)> done)
        = 0;
    // Reads the result list of the document on show (resources/js/resultitems.js): its items, the
    // list's pattern, the page's title and visible text, as the reader's JSON (PageReading::fromJson
    // reads it). patternJson is a list found on this site before, tried first; empty to look afresh.
    // done is called once, later, from the event loop, with an empty answer when the page cannot be
    // read, unless the browser goes first. The page's scripts cannot see the read, and the page is
    // not changed.
    virtual void readResults(const QString &patternJson, std::function<void(QByteArray json)> done)
    {
        Q_UNUSED(patternJson)
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(QByteArray()); }, Qt::QueuedConnection);
    }
    // Scrolls the document on show to the item of the last read's list at position (from 1) and
    // marks it for a moment, as a find in the page would.
    virtual void showResultItem(const QString &patternJson, int position)
    {
        Q_UNUSED(patternJson)
        Q_UNUSED(position)
    }
    // Marks every match of text in the document on show, as a browser's find does (an empty text
    // takes the marks away); done, when given, is told the number of matches.
    virtual void findText(const QString &text, std::function<void(int matches)> done = {})
    {
        Q_UNUSED(text)
        if (done)
            QMetaObject::invokeMethod(
                this, [done = std::move(done)] { done(0); }, Qt::QueuedConnection);
    }
    // Outlines every item of the list patternJson finds (or the list found afresh) in the document
    // on show, for the user to see what was found; done(json) as readResults answers.
    virtual void markResultItems(const QString &patternJson, std::function<void(QByteArray json)> done)
    {
        readResults(patternJson, std::move(done));
    }
    // Lets the user pick the result list with one click on a result in the page (the click goes to
    // no link); done(patternJson) with the list of the clicked item, or an empty text when the
    // click found no list or the user pressed Escape or picked nothing within two minutes. A later
    // call gives up the earlier pick.
    virtual void pickResultList(std::function<void(QString patternJson)> done)
    {
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(QString()); }, Qt::QueuedConnection);
    }
    // While on, requestMade reports every request the page makes (documents, frames, scripts,
    // fetch and XHR). Off by default: it costs a look at every request.
    virtual void setWatchRequests(bool on) { Q_UNUSED(on) }
    // While on, bodySent reports what the top document sends after the user typed into it. Off by
    // default: it wraps functions of the page (fetch, XMLHttpRequest, beacons) in the page's own
    // world. Takes effect from the next document on.
    virtual void setWatchSentBodies(bool on) { Q_UNUSED(on) }

    // A number the owner attaches to tell its browsers apart (the site index of a result page).
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

signals:
    // A navigation of the top page or of one of its frames is about to be made. body is the exact
    // body of a form that posts (form-encoded) or of a navigate() with a body, else empty. The
    // navigation always goes ahead. A submitted form is reported once, with its body (for a form
    // of another enctype, its entries in application/x-www-form-urlencoded form, in the form's
    // charset) and form telling how it was sent.
    void beforeNavigate(
        const QUrl &url, const QByteArray &body, bool isMainFrame, const SentForm &form = SentForm());
    // The top page's navigation has committed: its answer has begun to arrive (after any redirects)
    // and the page now shows its address, while its document still loads. Also when it ended in an
    // error page. Once per load, before documentComplete; a load whose commit could not be told
    // apart reports it just before documentComplete.
    void navigateComplete(const QUrl &url);
    // The top page's document has been parsed (the page's DOMContentLoaded): its text and title are
    // there, while its images, frames and late scripts may still load. At most once per load,
    // after navigateComplete and before documentComplete; a load that ends without it (an error
    // page, a load stopped early, a document the engine gave no word of) ends with documentComplete
    // alone.
    void documentParsed(const QUrl &url);
    // The top page's document has finished loading; follows navigateComplete.
    void documentComplete(const QUrl &url);
    // Follows documentComplete: ok is false when the load failed, was stopped, or its page came
    // with an HTTP error status (the browser then shows an error page, the server's page, or what
    // it had so far).
    void loadFinished(bool ok);
    // Follows loadFinished: how the load ended, with the HTTP status or the network error.
    void loadOutcome(const LoadOutcome &outcome);
    // A page asked for a new window; opened tells whether popupsAllowed() let it open.
    void newWindow(const QUrl &requestedUrl, bool opened);
    // Fit for a progress bar: position progress out of maximum; back to 0 once a load has ended.
    void progressChange(int progress, int maximum);
    // Whether going back (forward) in this browser's history is possible. Told afresh at every step
    // of a load (start, address change, end), so the value may repeat the last one: an owner that
    // disabled its buttons in between gets them right again.
    void canGoBackChanged(bool canGoBack);
    void canGoForwardChanged(bool canGoForward);
    // isBusy() as it is now: true when a navigation starts, false when its document has loaded.
    void busyChanged(bool busy);
    // The top page's address has changed, with a new document or without one (history.pushState,
    // replaceState, a fragment): every change of locationUrl().
    void addressChanged(const QUrl &url);
    // While setWatchRequests is on: the page (or one of its frames) is making a request for url,
    // with method ("GET", "POST", ...). The request's body cannot be seen.
    void requestMade(const QUrl &url, const QByteArray &method = QByteArrayLiteral("GET"));
    // The user has set off a search in the top page after typing into its text fields: pressed Enter
    // in one, clicked an element, or a form was submitted. Only real user input counts, never the
    // page's own scripts. recordJson, fit to be stored and given to typeIntoPage:
    //   {"page": address of the document,
    //    "fields": [{"value": the field's text now, "locator": FIELD}, ...] (each text field the user
    //               typed into, in the order first typed),
    //    "submit": {"how": "enter", "field": index into fields}
    //            | {"how": "click", "locator": ELEMENT}}
    //   FIELD: {"id", "name", "label" (its label's or aria-label's text), "placeholder", "tag",
    //           "type", "index" (position among the document's text fields)}
    //   ELEMENT: {"id", "name", "text" (its visible text or value), "tag", "index" (position among
    //             the document's elements of that tag)}
    // A form submitted by other means (the page's own script) reports "how": "enter" on the field
    // typed last.
    void typingRecorded(const QString &recordJson);
    // While setWatchSentBodies is on, after the user typed into the top page: the page sent body to
    // url, as text (cut at 64 KiB): a body its scripts sent (fetch, XMLHttpRequest, a beacon), or
    // the entries of a form holding a field the user typed into, form-encoded, as it is submitted.
    // The page's scripts can forge a report; it is a hint, never a request to learn.
    void bodySent(const QUrl &url, const QString &body);

private:
    int m_tag = 0;
};

// Makes a browser as a child of parent; the parent owns it. Every browser of Korvalt comes from
// one factory, so they share one profile (cookies, logins, cache).
using BrowserFactory = std::function<Browser *(QWidget *parent)>;
