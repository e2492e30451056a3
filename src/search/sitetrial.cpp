/*
 * Runs one hidden search of one site and reports it once through finished. start() fills the
 * placeholders, loads the login address if there is one, and then startWay() either sends the
 * filled request, loads the form page to read its volatile fields into the request, or loads the
 * typing page and types the terms. Every finished load comes to loadEnded, which acts on m_step,
 * and the browser's asynchronous callbacks check the step again when they arrive. finish() is the
 * single exit: it marks the trial Done, stops the timer and the settling, and takes the browser's
 * title and address.
 */
#include "sitetrial.h"

#include "pagesettling.h"

#include "store/webaddress.h"

SiteTrial::SiteTrial(const BrowserFactory &browsers, QWidget *host, const Site &site, Way way,
    const QVector<FieldValue> &values, QObject *parent)
    : QObject(parent)
    , m_site(site)
    , m_way(way)
    , m_values(values)
{
    // Registering Result at run time lets finished be delivered over queued connections.
    qRegisterMetaType<SiteTrial::Result>();
    m_browser = browsers(host);
    m_browser->setSilent(true);
    m_browser->setPopupsAllowed(false);
    connect(m_browser, &Browser::loadOutcome, this, &SiteTrial::loadEnded);
    // A navigation that follows the typing ends the trial with its own outcome; a page that
    // changes in place is taken once it has settled.
    connect(m_browser, &Browser::busyChanged, this, [this](bool busy) {
        // Switching to Search leaves the end to loadEnded; the settled handler acts only in
        // Settling, so it is then ignored.
        if (busy && m_step == Step::Settling)
            m_step = Step::Search;
    });
    m_settling = new PageSettling(m_browser, this);
    connect(m_settling, &PageSettling::settled, this, [this] {
        // A settle that comes after a navigation began, or after the trial finished, is dropped.
        if (m_step == Step::Settling)
            finish(QString());
    });
    m_timeout.setSingleShot(true);
    // qMax keeps the message from reading "0 s": 500 ms gives "1 s", and the default 30000 ms
    // gives "30 s".
    connect(&m_timeout, &QTimer::timeout, this,
        [this] { finish(tr("no answer in %1 s").arg(qMax(1, m_timeoutMs / 1000))); });
}

SiteTrial::~SiteTrial()
{
    // m_browser is a QPointer, so it is null if the browser was already destroyed elsewhere.
    if (m_browser) {
        // Disconnecting first keeps any signal that stop() may emit from reaching a trial that is
        // being destroyed.
        disconnect(m_browser, nullptr, this, nullptr);
        m_browser->stop();
        // Later: the trial may be deleted from inside one of its browser's signals.
        m_browser->deleteLater();
    }
}

void SiteTrial::start()
{
    // The timer starts before the login, so one timeout covers the login and the search together.
    m_timeout.start(m_timeoutMs);
    // Filled once here; the fresh way later replaces the volatile values in this copy.
    m_filled = FillPlaceholders(m_site.addressTemplate, m_site.bodyTemplate, m_values, m_site.charset);
    if (m_site.loginAddress.isEmpty()) {
        startWay();
        return;
    }
    // Logged in first, as a search run does; the search follows once the login page has loaded.
    m_step = Step::Login;
    // The second argument is true only when there is a login body, which is then sent with the
    // form content type.
    const OutgoingRequest login = buildOutgoingRequest({ m_site.loginAddress, m_site.loginBody },
        !m_site.loginBody.isEmpty(), QString::fromLatin1(kFormContentType));
    if (!isSendableAddress(login.address) || !m_browser->navigate(login.address, login.body, login.headers))
        finish(tr("login: not a web address"));
}

void SiteTrial::startWay()
{
    QString first;
    switch (m_way) {
    case Way::Request:
        sendSearch(m_filled);
        return;
    case Way::Fresh:
        m_step = Step::FormPage;
        first = m_site.formPage;
        break;
    case Way::Typing:
        // The requests a script's search makes tell when its page has settled.
        m_browser->setWatchRequests(true);
        m_step = Step::TypingPage;
        first = m_site.typing.page();
        break;
    }
    if (!isSendableAddress(first) || !m_browser->navigate(first))
        finish(tr("not sent: not a web address"));
}

void SiteTrial::sendSearch(const FilledRequest &filled)
{
    // The step is set before navigating so that the load outcome, whenever it comes, is taken as
    // the end of the search.
    m_step = Step::Search;
    const OutgoingRequest request = buildOutgoingRequest(filled, m_site.post, m_site.enctype);
    if (!isSendableAddress(request.address)) {
        finish(tr("not sent: not a web address"));
        return;
    }
    if (!m_browser->navigate(request.address, request.body, request.headers))
        finish(tr("not sent: the address could not be loaded"));
}

void SiteTrial::loadEnded(const LoadOutcome &outcome)
{
    switch (m_step) {
    case Step::Login:
        if (outcome.failed())
            finish(tr("login: %1").arg(outcome.reason()));
        else
            startWay();
        return;
    case Step::FormPage:
        if (outcome.failed()) {
            finish(tr("form page: %1").arg(outcome.reason()));
            return;
        }
        m_step = Step::Typing; // reading: no further load is expected until the search is sent
        // The QPointer turns null if the trial is deleted before the page answers, and the
        // callback then does nothing.
        m_browser->readFormFields(m_site.formLocator, m_site.volatileFields,
            [self = QPointer<SiteTrial>(this)](const QMap<QString, QString> &fresh) {
                if (self)
                    self->formRead(fresh);
            });
        return;
    case Step::TypingPage:
        if (outcome.failed()) {
            finish(tr("search page: %1").arg(outcome.reason()));
            return;
        }
        // Set before typing starts so that a load reported during typing falls into the ignored
        // Typing case.
        m_step = Step::Typing;
        m_browser->typeIntoPage(m_site.typing.toJson(), m_site.typing.texts(m_values),
            [self = QPointer<SiteTrial>(this)](bool ok, const QString &reason) {
                if (self)
                    self->typed(ok, reason);
            });
        return;
    case Step::Search:
        finish(outcome.failed() ? outcome.reason() : QString());
        return;
    // Typing waits for the typed callback, Settling waits for settled or a new navigation, and
    // Done has already reported.
    case Step::Idle:
    case Step::Typing:
    case Step::Settling:
    case Step::Done:
        return;
    }
}

void SiteTrial::formRead(const QMap<QString, QString> &fresh)
{
    // The fields may arrive after the timeout has already finished the trial.
    if (m_step == Step::Done)
        return;
    // The first volatile field that is missing is named: with volatileFields ["token"] and no
    // "token" in fresh, the trial ends with "the form page no longer has the field token".
    for (const QString &name : std::as_const(m_site.volatileFields)) {
        if (!fresh.contains(name)) {
            finish(tr("the form page no longer has the field %1").arg(name));
            return;
        }
    }
    sendSearch(replaceFormValues(m_filled, fresh, m_site.charset));
}

void SiteTrial::typed(bool ok, const QString &reason)
{
    // A typed callback that arrives after a timeout, or after any other ending, is ignored.
    if (m_step != Step::Typing)
        return;
    if (!ok) {
        finish(reason);
        return;
    }
    // A browser that is already busy means the typing set off a navigation, and its load ends the
    // trial as a search.
    if (m_browser->isBusy()) {
        m_step = Step::Search;
        return;
    }
    m_step = Step::Settling;
    m_settling->start();
}

void SiteTrial::finish(const QString &problem)
{
    // This guard is what keeps finished to a single emission, whichever of timeout, load or settle
    // comes first.
    if (m_step == Step::Done)
        return;
    m_step = Step::Done;
    m_timeout.stop();
    m_settling->stop();
    Result result;
    result.problem = problem;
    // Without a browser, title and url stay empty.
    if (m_browser) {
        result.title = m_browser->title();
        result.url = m_browser->locationUrl();
    }
    emit finished(result);
}
