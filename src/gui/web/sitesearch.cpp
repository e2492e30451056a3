/*
 * Runs one search of a site in a browser. start() may log in first, reading the password from the
 * secret store, then startWay() sends the filled request, loads the form page for fresh values, or
 * loads a page and types into it. Browser signals move m_step on through loadEnded, formRead and
 * typed. Every ending, the timeout included, goes through finish(), which builds the Result once
 * and emits finished. Under Trial the browser is silenced and is deleted with the search.
 */
#include "gui/web/sitesearch.h"

#include "gui/web/pagesettling.h"
#include "gui/web/secretstore.h"

#include "core/recipe/loginpassword.h"
#include "core/recipe/resultcheck.h"
#include "core/recipe/webaddress.h"

#include <utility>

SiteSearch::SiteSearch(const SiteRecipe &recipe, SiteRecipe::Way way, const QVector<FieldValue> &values,
    Policy policy, BrowserSource browsers, QObject *parent)
    : QObject(parent)
    , m_recipe(recipe)
    , m_way(way)
    , m_values(values)
    , m_policy(policy)
    , m_source(std::move(browsers))
    , m_timeoutMs(policy == Policy::Trial ? kTrialTimeoutMs : 0)
{
    qRegisterMetaType<SiteSearch::Result>();
    m_filled = FillPlaceholders(m_recipe.addressTemplate, m_recipe.bodyTemplate, m_values, m_recipe.charset);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &SiteSearch::timedOut);
}

SiteSearch::~SiteSearch()
{
    // Under Run the browser is left to its owner; only a trial's browser is stopped and removed.
    if (m_policy != Policy::Trial || !m_browser)
        return;
    disconnect(m_browser, nullptr, this, nullptr);
    m_browser->stop();
    // Later: the search may be deleted from inside one of its browser's signals.
    m_browser->deleteLater();
}

QString SiteSearch::firstAddress() const
{
    if (m_recipe.hasLogin())
        return m_recipe.loginAddress;
    return m_way == SiteRecipe::Way::Request ? m_filled.address : m_recipe.firstPage(m_way);
}

QString SiteSearch::unsendableAddress() const
{
    return unsendable().first;
}

QString SiteSearch::unsendableProblem() const
{
    return unsendable().second;
}

// Checks the addresses in the order they are sent: the login, then the form or typing page, then
// the filled request (not for typing). Returns the first that is not a web address, or an empty
// pair when all are.
QPair<QString, QString> SiteSearch::unsendable() const
{
    QList<QPair<QString, QString>> addresses;
    if (m_recipe.hasLogin())
        addresses.append({ m_recipe.loginAddress, tr("login: not a web address") });
    if (m_way == SiteRecipe::Way::Fresh)
        addresses.append({ m_recipe.firstPage(m_way), tr("not sent: the form's page is not a web address") });
    if (m_way == SiteRecipe::Way::Typing)
        addresses.append(
            { m_recipe.firstPage(m_way), tr("not sent: the page to type into is not a web address") });
    if (m_way != SiteRecipe::Way::Typing)
        addresses.append({ m_filled.address, tr("not sent: not a web address") });
    for (const auto &address : std::as_const(addresses)) {
        if (!isSendableAddress(address.first))
            return address;
    }
    return {};
}

// True while the search is on the form page or on the page it types into, through reading, typing
// and settling. False before start, during the login and the search's own load, and after.
bool SiteSearch::holdsPage() const
{
    switch (m_step) {
    case Step::FormPage:
    case Step::ReadingForm:
    case Step::TypingPage:
    case Step::Typing:
    case Step::Settling:
        return true;
    case Step::Idle:
    case Step::Login:
    case Step::Search:
    case Step::Done:
        break;
    }
    return false;
}

void SiteSearch::takeBrowser()
{
    Browser *browser = m_source();
    m_browser = browser;
    // Only trials are silenced and kept from opening popups; a Run browser is left as it came.
    if (m_policy == Policy::Trial) {
        browser->setSilent(true);
        browser->setPopupsAllowed(false);
    }
    // The browser is passed along so that an outcome from a browser the search has left can be
    // dropped.
    connect(browser, &Browser::loadOutcome, this,
        [this, browser](const LoadOutcome &outcome) { loadEnded(browser, outcome); });
    connect(browser, &Browser::navigateComplete, this, [this, browser] {
        if (browser != m_browser)
            return;
        // The login's answer has arrived, and with it its cookies: the search need not wait for
        // the rest of the login page.
        if (m_policy == Policy::Run && m_step == Step::Login)
            loginAnswered();
        else if (m_step == Step::Search && !m_answered) {
            // answered is told once per search, on the first completed navigation in the Search
            // step.
            m_answered = true;
            emit answered();
        }
    });
    connect(browser, &Browser::documentParsed, this, [this, browser] {
        // pageParsed is told once, and it also counts as an answer when the timeout comes.
        if (browser != m_browser || m_step != Step::Search || m_parsed)
            return;
        m_parsed = true;
        m_answered = true;
        emit pageParsed();
    });
    // A navigation that follows the typing ends the search with its own outcome; a page that
    // changes in place is taken once it has settled.
    connect(browser, &Browser::busyChanged, this, [this, browser](bool busy) {
        // The typing set off a navigation after all, so that load's outcome ends the search as in
        // the Search step.
        if (busy && m_step == Step::Settling && browser == m_browser)
            m_step = Step::Search;
    });
}

void SiteSearch::start()
{
    // A search runs once; start() in any later step does nothing.
    if (m_step != Step::Idle)
        return;
    // m_timeoutMs is 0 under Run unless it was set, and 0 starts no timer.
    if (m_timeoutMs > 0)
        m_timeout.start(m_timeoutMs);
    if (!m_recipe.hasLogin()) {
        startWay();
        return;
    }
    m_step = Step::Login;
    // A login with no password token needs no secret and is sent as learnt.
    if (!holdsPasswordToken({ m_recipe.loginAddress, m_recipe.loginBody })) {
        sendLogin(QString());
        return;
    }
    // With no store, no secret key or no available store, the search goes on without the login,
    // carrying a notice in its result.
    if (!m_secrets || m_recipe.loginSecret.isEmpty() || !m_secrets->isAvailable()) {
        goOnWithoutLogin();
        return;
    }
    m_secrets->read(m_recipe.loginSecret, this, [this](bool found, const QString &password) {
        // The answer may come after a timeout has already finished the search; it is then ignored.
        if (m_step != Step::Login)
            return;
        if (found)
            sendLogin(password);
        else
            goOnWithoutLogin();
    });
}

void SiteSearch::sendLogin(const QString &password)
{
    takeBrowser();
    // Remembered so that startWay takes a new browser for the search under Run.
    if (m_policy == Policy::Run)
        m_loginBrowser = m_browser;
    const LoginRequest filled
        = fillPassword({ m_recipe.loginAddress, m_recipe.loginBody }, password, m_recipe.charset);
    const OutgoingRequest login = buildOutgoingRequest(
        { filled.address, filled.body }, !filled.body.isEmpty(), QString::fromLatin1(kFormContentType));
    if (!isSendableAddress(login.address) || !m_browser->navigate(login.address, login.body, login.headers)) {
        finish(tr("login: not a web address"));
        return;
    }
    emit pageStarted(m_browser);
}

void SiteSearch::goOnWithoutLogin()
{
    m_notice = tr("login: the password is not in this computer's secret store");
    startWay();
}

void SiteSearch::loginAnswered()
{
    // Both navigateComplete and the load's outcome can call this. startWay moves m_step off Login,
    // so only the first call starts the search.
    if (m_step == Step::Login)
        startWay();
}

void SiteSearch::startWay()
{
    // After a login under the Run policy the search is a page of its own.
    const bool newPage = !m_browser || (m_policy == Policy::Run && m_browser == m_loginBrowser);
    // Under Trial the login's browser, cookies and all, goes on to the search. A search with no
    // login takes its first browser here.
    if (newPage)
        takeBrowser();
    const bool announce = newPage;
    switch (m_way) {
    case SiteRecipe::Way::Request:
        sendSearch(m_filled);
        break;
    case SiteRecipe::Way::Fresh:
        navigateFirst(m_recipe.formPage, Step::FormPage);
        break;
    case SiteRecipe::Way::Typing:
        // The requests a script's search makes tell when its page has settled.
        m_browser->setWatchRequests(true);
        // The watcher is made once and follows this browser's address, requests and busy state.
        if (!m_settling) {
            m_settling = new PageSettling(m_browser, this);
            connect(m_settling, &PageSettling::settled, this, [this] {
                if (m_step == Step::Settling)
                    finish(QString());
            });
        }
        navigateFirst(m_recipe.typing.page(), Step::TypingPage);
        break;
    }
    // A step that finished at once (an unsendable address) has set Done, so no page is announced.
    if (announce && m_step != Step::Done)
        emit pageStarted(m_browser);
}

void SiteSearch::navigateFirst(const QString &address, Step step)
{
    m_step = step;
    // An address that is not a web address and a refused navigate both end the search with the
    // same words.
    if (!isSendableAddress(address) || !m_browser->navigate(address))
        finish(step == Step::FormPage ? tr("not sent: the form's page is not a web address")
                                      : tr("not sent: the page to type into is not a web address"));
}

void SiteSearch::sendSearch(const FilledRequest &filled)
{
    m_step = Step::Search;
    const OutgoingRequest request = buildOutgoingRequest(filled, m_recipe.post, m_recipe.enctype);
    if (!isSendableAddress(request.address)) {
        finish(tr("not sent: not a web address"));
        return;
    }
    // Kept before sending so that isPlainlyAnotherPage can compare where the page landed with what
    // was sent.
    m_sent = QUrl(request.address);
    if (!m_browser->navigate(request.address, request.body, request.headers)) {
        finish(tr("not sent: the address could not be loaded"));
        return;
    }
    m_sentRequest = request;
}

void SiteSearch::loadEnded(Browser *browser, const LoadOutcome &outcome)
{
    if (browser != m_browser)
        return; // a login page the search has left behind
    switch (m_step) {
    case Step::Login:
        if (outcome.failed())
            finish(tr("login: %1").arg(outcome.reason()));
        else
            loginAnswered();
        return;
    case Step::FormPage:
        if (!outcome.failed()) {
            m_step = Step::ReadingForm;
            m_browser->readFormFields(m_recipe.formLocator, m_recipe.volatileFields,
                [self = QPointer<SiteSearch>(this)](const QMap<QString, QString> &fresh) {
                    if (self)
                        self->formRead(fresh);
                });
        } else if (m_policy == Policy::Trial) {
            finish(tr("form page: %1").arg(outcome.reason()),
                outcome.kind == LoadOutcome::Kind::HttpError ? Failure::StepFailed : Failure::NoAnswer);
        } else if (outcome.kind == LoadOutcome::Kind::Stopped) {
            // Stopped on the way to its search: the site stays stopped, nothing more is sent.
            finish(outcome.reason());
        } else {
            // The learnt request as it is, from the event loop: the failed page's own events are
            // over by then.
            m_step = Step::ReadingForm;
            // formRead with an empty map replaces no value.
            QMetaObject::invokeMethod(
                this, [this] { formRead({}); }, Qt::QueuedConnection);
        }
        return;
    case Step::TypingPage:
        if (outcome.failed()) {
            // The page to type into did not come: nothing is typed or sent.
            finish(tr("search page: %1").arg(outcome.reason()),
                outcome.kind == LoadOutcome::Kind::HttpError ? Failure::StepFailed : Failure::NoAnswer);
            return;
        }
        m_step = Step::Typing;
        m_browser->typeIntoPage(m_recipe.typing, m_recipe.typing.texts(m_values),
            [self = QPointer<SiteSearch>(this)](bool ok, const QString &reason) {
                if (self)
                    self->typed(ok, reason);
            });
        return;
    case Step::Search:
        // An HTTP error status counts as Refused and other failures as NoAnswer. A loaded page
        // gives an empty reason, and so no failure.
        finish(outcome.reason(),
            outcome.kind == LoadOutcome::Kind::HttpError ? Failure::Refused : Failure::NoAnswer);
        return;
    case Step::Idle:
    case Step::ReadingForm:
    case Step::Typing:
    case Step::Settling:
    case Step::Done:
        return;
    }
}

void SiteSearch::formRead(const QMap<QString, QString> &fresh)
{
    if (m_step != Step::ReadingForm)
        return;
    if (m_policy == Policy::Trial) {
        // A trial fails if the form page lacks any volatile field; a run sends what it has.
        for (const QString &name : std::as_const(m_recipe.volatileFields)) {
            if (!fresh.contains(name)) {
                finish(tr("the form page no longer has the field %1").arg(name), Failure::StepFailed);
                return;
            }
        }
    }
    // Fields the page no longer has keep their learnt values.
    sendSearch(replaceFormValues(m_filled, fresh, m_recipe.charset));
}

void SiteSearch::typed(bool ok, const QString &reason)
{
    if (m_step != Step::Typing)
        return;
    if (!ok) {
        finish(reason, Failure::StepFailed);
        return;
    }
    // A search that navigates is told by its load, like any other; one that changes the page in
    // place is given a moment.
    if (m_browser->isBusy()) {
        m_step = Step::Search;
    } else {
        m_step = Step::Settling;
        m_settling->start();
    }
    emit typedSearchSetOff();
}

void SiteSearch::timedOut()
{
    // The limit is given in whole seconds, at least 1: 30000 ms gives "30 s" and 500 ms gives "1
    // s".
    const QString limit = tr("%1 s").arg(qMax(1, m_timeoutMs / 1000));
    if (m_policy == Policy::Trial) {
        finish(tr("no answer in %1").arg(limit));
        return;
    }
    // A page whose answer has arrived is there to read, however long its last image takes.
    if (m_answered) {
        finish(QString());
        return;
    }
    if (m_browser)
        m_browser->stop();
    finish(tr("timed out: no answer in %1").arg(limit));
}

bool SiteSearch::isPlainlyAnotherPage() const
{
    // A typed search may go anywhere; only a request's answer has a place to compare with.
    return m_policy == Policy::Run && m_way != SiteRecipe::Way::Typing && m_step == Step::Search && m_browser
        && ::isPlainlyAnotherPage(
            m_recipe.resultTitle, m_values, m_sent, m_browser->title(), m_browser->locationUrl());
}

void SiteSearch::finish(const QString &problem, Failure failure)
{
    // Only the first ending counts: later calls, from late signals or the timeout, return here.
    if (m_step == Step::Done)
        return;
    Result result;
    result.problem = problem;
    // Failure is None whenever problem is empty, whatever was passed, so finish(QString()) starts
    // out as a success.
    result.failure = problem.isEmpty() ? Failure::None : failure;
    // A success can still become AnotherPage, but only under Run and only for a request's answer.
    if (result.ok() && isPlainlyAnotherPage()) {
        const QString title = m_browser->title();
        result.problem = title.isEmpty()
            ? tr("another page, at %1").arg(m_browser->locationUrl().toString(QUrl::RemoveQuery))
            : tr("another page: \u201c%1\u201d").arg(title.left(80));
        result.failure = Failure::AnotherPage;
    }
    // The step recorded is the one the search ended in, taken before Done is set.
    result.step = m_step;
    result.notice = m_notice;
    m_step = Step::Done;
    m_timeout.stop();
    if (m_settling)
        m_settling->stop();
    if (m_browser) {
        result.title = m_browser->title();
        result.url = m_browser->locationUrl();
    }
    emit finished(result);
}
