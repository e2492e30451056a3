#pragma once

#include "core/recipe/requestbuilder.h"
#include "core/recipe/siterecipe.h"
#include "gui/web/browser.h"

#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include <functional>

class PageSettling;
class SecretStore;

// One search of one site, from its recipe: the login request first when the site has one, then the
// way given (the learnt request filled in, the request with fresh values from a visit of the form
// page, or typing into the site's page), then, for a typed search that changes its page in place,
// the page's settling. The search run, Test Sites and the check after learning all search a site
// through it.
//
// The browsers come from the source given, which is asked once for the first page and, under the
// Run policy, once more for the search after a login. Under the Trial policy the search owns them
// (one browser, deleted with the search); under the Run policy they belong to whoever made them.
//
// finished is emitted once, unless the search is deleted first; it may come from inside one of a
// browser's signals, or from start() itself, so a receiver deletes the search with deleteLater.
class SiteSearch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SiteSearch)

public:
    enum class Policy
    {
        // A search the user reads: the login page is a page of its own, and the search follows in a
        // new browser as soon as the login's answer arrives; a form page that fails, or lacks a
        // field, leaves the learnt values in the request. A request's answer plainly unlike the
        // learnt result page fails (Failure::AnotherPage), for the run to try another way.
        Run,
        // A search out of sight that must tell whether the site still answers as learnt: one
        // browser for every step, and each step must succeed. kTrialTimeoutMs to answer.
        Trial
    };

    // Where the search is; also where it ended.
    enum class Step
    {
        Idle,
        Login, // the login request loads; the way starts once it has answered
        FormPage, // the form page loads; its volatile fields go into the request then sent
        ReadingForm, // the form page's fields are being read
        TypingPage, // the page to type into loads
        Typing, // the terms are being typed
        Settling, // typed and set off: a navigation may follow, or the page changes in place
        Search, // the search request (or the navigation a typed search set off) loads
        Done
    };

    // Why a search did not give its page, as far as another way of searching the site might fare
    // better.
    enum class Failure
    {
        None,
        Refused, // the search page came with an HTTP error status
        StepFailed, // a step of the way failed: the page to type into, the typing, a form page (Trial)
        AnotherPage, // under the Run policy, a page plainly not the learnt result page (resultcheck.h)
        NoAnswer // not sent, no answer, stopped, timed out, the login failed: no way fares better
    };

    struct Result
    {
        // Why the search did not give a page, in a few words ("HTTP 403", "login: host not found",
        // "not sent: not a web address", "the search field is gone"); empty when it did.
        QString problem;
        // The page the search ended on.
        QString title;
        QUrl url;
        // The step it ended in.
        Step step = Step::Search;
        // Whether another way might fare better; None when the search gave its page.
        Failure failure = Failure::None;
        // What went amiss on the way without keeping the search from its page (the login was left
        // out: its password is not in the secret store); empty when nothing did.
        QString notice = {};
        bool ok() const { return problem.isEmpty(); }
    };

    using BrowserSource = std::function<Browser *()>;

    static constexpr int kTrialTimeoutMs = 30000;

    SiteSearch(const SiteRecipe &recipe, SiteRecipe::Way way, const QVector<FieldValue> &values,
        Policy policy, BrowserSource browsers, QObject *parent = nullptr);
    ~SiteSearch() override;

    // An address the search would send that is not a web address (the login's, the first page's or
    // the filled request's), or empty when every one is.
    QString unsendableAddress() const;
    // Why that address cannot be sent, in the words of Result::problem; empty when every one can.
    QString unsendableProblem() const;
    // The address the search loads first: the login's, the way's first page, or the filled request.
    QString firstAddress() const;

    void start();
    // How long the whole search may take; 0: no limit. Set before start(). A trial over it fails
    // ("no answer in 30 s"). A run over it stops its page and fails ("timed out: ..."), unless the
    // search's page has answered: that page counts as loaded, its last parts still on their way.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // Where the password of a login that holds the token (loginpassword.h) is read from, when the
    // login starts; not owned, it must outlive the search. Without a store, or without the password
    // in it, the search goes on without its login and says so (Result::notice). Set before start().
    void setSecrets(SecretStore *secrets) { m_secrets = secrets; }

    Step step() const { return m_step; }
    bool isDone() const { return m_step == Step::Done; }
    // The search still works on its browser's page (a form step, typing, settling): the page must
    // not be frozen.
    bool holdsPage() const;
    // The browser of the step under way (after a login under the Run policy, the search's).
    Browser *browser() const { return m_browser; }
    SiteRecipe::Way way() const { return m_way; }
    // What Result::notice will say; it is known once the login step is over.
    QString notice() const { return m_notice; }
    // The search request as it was handed to browser() (by request, or with fresh values); empty
    // before it is sent, and for a typed search, whose request is the page's own.
    OutgoingRequest sentRequest() const { return m_sentRequest; }

signals:
    // A browser from the source was given its first address.
    void pageStarted(Browser *browser);
    // The terms have been typed and the search set off: what remains is its answer, a navigation
    // or a change of the page in place.
    void typedSearchSetOff();
    // The search's own page has begun to arrive (its navigation committed): what remains is the
    // rest of the document and its images.
    void answered();
    // The search's own document has been parsed: the page is there to read, its images and late
    // parts may still be on their way. At most once, after answered; finished follows, with the
    // outcome of the whole load (an HTTP error status comes only with its end) or at the time limit.
    void pageParsed();
    void finished(const SiteSearch::Result &result);

private:
    // The first address that is no web address, with the problem it makes.
    QPair<QString, QString> unsendable() const;
    void takeBrowser();
    void sendLogin(const QString &password);
    void goOnWithoutLogin();
    void startWay();
    void sendSearch(const FilledRequest &filled);
    void loadEnded(Browser *browser, const LoadOutcome &outcome);
    void loginAnswered();
    void formRead(const QMap<QString, QString> &fresh);
    void typed(bool ok, const QString &reason);
    void navigateFirst(const QString &address, Step step);
    void timedOut();
    void finish(const QString &problem, Failure failure = Failure::NoAnswer);
    bool isPlainlyAnotherPage() const;

    SiteRecipe m_recipe;
    SiteRecipe::Way m_way;
    QVector<FieldValue> m_values;
    Policy m_policy;
    BrowserSource m_source;
    FilledRequest m_filled;
    QUrl m_sent; // the search request's address, once sent
    OutgoingRequest m_sentRequest; // the same request whole, once the browser has taken it
    QPointer<Browser> m_browser;
    QPointer<Browser> m_loginBrowser; // under the Run policy, the login's own page
    QTimer m_timeout;
    PageSettling *m_settling = nullptr;
    SecretStore *m_secrets = nullptr;
    QString m_notice;
    Step m_step = Step::Idle;
    int m_timeoutMs = 0;
    bool m_answered = false; // the search's own page has committed
    bool m_parsed = false; // the search's own document has been parsed
};

Q_DECLARE_METATYPE(SiteSearch::Result)
