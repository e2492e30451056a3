/*
 * Checks the ticked sites by loading each one's search request in a hidden browser, with every
 * placeholder filled with its own learnt text, and reports the sites that failed. start builds one
 * Check per ticked site, and launchMore launches checks while fewer than kMaxBrowsers browsers
 * live; each browser's destruction frees a slot and launches the next. A check ends in complete,
 * reached through its load outcome, its timeout or a send failure. A site with a form step first
 * loads its form page, reads its volatile fields, and then sends the request with them. cancel
 * bumps m_generation so that late callbacks from an earlier run are dropped.
 */
#include "sitetester.h"

#include "selection/sitelistmodel.h"
#include "store/cataloguestore.h"
#include "store/database.h"
#include "store/databaseerror.h"
#include "store/webaddress.h"

#include <QTimer>
#include <QWidget>

#include <utility>

SiteTester::SiteTester(Database &db, BrowserFactory browsers, const SiteListModel &sites, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_browsers(std::move(browsers))
    , m_sites(sites)
    , m_host(std::make_unique<QWidget>())
{
    qRegisterMetaType<SiteTester::Problem>();
    // Browsers are parented to this never-shown widget, so their pages load without appearing.
    m_host->hide();
}

SiteTester::~SiteTester()
{
    // The browsers go while the tester can still hear them go.
    cancel();
}

void SiteTester::start()
{
    // A second start first drops the previous run's checks and browsers.
    cancel();
    m_running = true;
    m_next = 0;
    m_done = 0;

    // The values typed while each site was learnt: every placeholder is filled with itself.
    QVector<FieldValue> values;
    // A failure to read the fields does not abort the run: every ticked site gets a not-sent check
    // carrying the message, so each still shows as a problem.
    QString fieldsError;
    try {
        for (const CatalogueStore::SearchField &field : CatalogueStore(m_db).searchFields())
            values.append({ field.searchText, field.searchText });
    } catch (const DatabaseError &e) {
        fieldsError = e.message();
    }

    for (int i = 0; i < m_sites.count(); ++i) {
        const SiteEntry &site = m_sites.entry(i);
        if (!site.ticked)
            continue;
        Check check;
        check.siteName = site.name;
        check.post = isPostFlag(site.isPost);
        if (!fieldsError.isEmpty()) {
            check.notSent = tr("not sent: %1").arg(fieldsError);
        } else {
            try {
                check.extras = SiteExtras(m_db).read(site.id.toLongLong());
            } catch (const DatabaseError &e) {
                check.notSent = tr("not sent: %1").arg(e.message());
            }
        }
        if (check.notSent.isEmpty()) {
            check.filled = FillPlaceholders(site.url, site.post, values, check.extras.charset);
            check.request = buildOutgoingRequest(check.filled, check.post, check.extras.enctype);
            // A form step is used only when the recipe replays fresh values and its form page is a
            // sendable address; otherwise the request goes out directly.
            check.formStep = check.extras.replaysFresh() && isSendableAddress(check.extras.formPage);
            if (!isSendableAddress(check.request.address))
                check.notSent = tr("not sent: not a web address");
        }
        m_checks.append(check);
    }

    emit progress(0, int(m_checks.size()));
    // With no ticked sites, finished is emitted at once with no problems, after progress 0 of 0.
    if (m_checks.isEmpty()) {
        m_running = false;
        emit finished({});
        return;
    }
    launchMore();
}

void SiteTester::cancel()
{
    m_running = false;
    ++m_generation;
    // Emptying m_checks and clearing m_running first means launchMore, run from each deleted
    // browser's destroyed signal, launches nothing.
    const QVector<Check> checks = std::exchange(m_checks, {});
    for (const Check &check : checks) {
        delete check.timer;
        delete check.browser.data();
    }
}

void SiteTester::launchMore()
{
    const int generation = m_generation;
    // The generation check stops the loop if a listener reached through complete cancels or
    // restarts the run.
    while (m_running && generation == m_generation && m_next < m_checks.size() && m_alive < kMaxBrowsers)
        launch(m_next++);
}

void SiteTester::launch(int index)
{
    Check &check = m_checks[index];
    // A not-sent check completes without a browser, so it takes no slot.
    if (!check.notSent.isEmpty()) {
        complete(index, check.notSent);
        return;
    }
    Browser *browser = m_browsers(m_host.get());
    ++m_alive;
    // A site's turn ends when its browser is gone, so that no more than kMaxBrowsers live at once.
    connect(browser, &QObject::destroyed, this, [this] {
        --m_alive;
        launchMore();
    });
    browser->setTag(index);
    browser->setSilent(true);
    browser->setPopupsAllowed(false);
    check.browser = browser;
    connect(browser, &Browser::loadOutcome, this,
        [this, index](const LoadOutcome &outcome) { loadEnded(index, outcome); });

    check.timer = new QTimer(this);
    check.timer->setSingleShot(true);
    connect(check.timer, &QTimer::timeout, this,
        [this, index] { complete(index, tr("no answer in %1 s").arg(m_timeoutMs / 1000)); });
    check.timer->start(m_timeoutMs);

    const bool sent = check.formStep
        ? browser->navigate(check.extras.formPage)
        : browser->navigate(check.request.address, check.request.body, check.request.headers);
    if (!sent)
        complete(index, tr("not sent: the address could not be loaded"));
}

void SiteTester::loadEnded(int index, const LoadOutcome &outcome)
{
    // Ignores outcomes for a check that already ended, such as by timeout, or an index left over
    // after cancel emptied m_checks.
    if (index >= m_checks.size() || m_checks.at(index).done)
        return;
    Check &check = m_checks[index];
    if (!check.formStep) {
        complete(index, outcome.failed() ? outcome.reason() : QString());
        return;
    }
    if (outcome.failed()) {
        complete(index, tr("form page: %1").arg(outcome.reason()));
        return;
    }
    // readFormFields answers through a callback; if the tester is gone or the run restarted, the
    // answer is dropped.
    const int generation = m_generation;
    QPointer<SiteTester> self(this);
    check.browser->readFormFields(check.extras.formLocator, check.extras.volatileFields,
        [self, generation, index](const QMap<QString, QString> &fresh) {
            if (self && self->m_generation == generation)
                self->formRead(index, fresh);
        });
}

void SiteTester::formRead(int index, const QMap<QString, QString> &fresh)
{
    // The browser is null once complete has dropped it.
    if (index >= m_checks.size() || m_checks.at(index).done || !m_checks.at(index).browser)
        return;
    Check &check = m_checks[index];
    for (const QString &name : std::as_const(check.extras.volatileFields)) {
        if (!fresh.contains(name)) {
            complete(index, tr("the form page no longer has the field %1").arg(name));
            return;
        }
    }
    // Cleared so the next load outcome from this browser completes the check.
    check.formStep = false;
    const FilledRequest filled = replaceFormValues(check.filled, fresh, check.extras.charset);
    const OutgoingRequest request = buildOutgoingRequest(filled, check.post, check.extras.enctype);
    if (!check.browser->navigate(request.address, request.body, request.headers))
        complete(index, tr("not sent: the address could not be loaded"));
}

void SiteTester::complete(int index, const QString &problem)
{
    Check &check = m_checks[index];
    // The first ending wins; a timeout followed by a load outcome reports only the timeout.
    if (check.done)
        return;
    check.done = true;
    check.problem = problem;
    dropBrowser(check);
    ++m_done;
    // Listeners to progress may cancel or restart the run; the run is then stale and must not
    // finish.
    const int generation = m_generation;
    emit progress(m_done, int(m_checks.size()));
    if (generation != m_generation || m_done < m_checks.size())
        return;
    m_running = false;
    QList<Problem> problems;
    for (const Check &c : std::as_const(m_checks)) {
        // Checks that succeeded have an empty problem and are left out.
        if (!c.problem.isEmpty())
            problems.append({ c.siteName, c.problem });
    }
    emit finished(problems);
}

void SiteTester::dropBrowser(Check &check)
{
    if (check.timer) {
        check.timer->stop();
        // deleteLater, because complete may be running from this timer's own timeout.
        check.timer->deleteLater();
        check.timer = nullptr;
    }
    if (check.browser) {
        // Disconnected first so that an outcome raised by stop does not reach loadEnded.
        disconnect(check.browser, &Browser::loadOutcome, this, nullptr);
        check.browser->stop();
        // Later: this may run inside one of the browser's own signals.
        check.browser->deleteLater();
        check.browser = nullptr;
    }
}
