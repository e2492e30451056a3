/*
 * Runs the user's search again in hidden browsers to choose a site's way. start() may first visit
 * the form page for volatile fields; tryWays() then lists the ways, and tryNext() runs one
 * SiteSearch trial at a time, each ending in trialEnded(). The first trial that reproduces the
 * user's page is kept, after optionally learning the result list and the empty page. If no way
 * works, a fallback way is chosen, and the decision ends in tell().
 */
#include "gui/web/replaywaycheck.h"

#include "core/recipe/learner.h"
#include "core/recipe/webaddress.h"
#include "core/results/pagereading.h"
#include "core/results/resultlinks.h"
#include "core/results/verdict.h"
#include "core/store/showntext.h"

#include <QTimer>
#include <QWidget>

#include <utility>

ReplayWayCheck::ReplayWayCheck(BrowserFactory browsers, const SiteRecipe &site,
    const QVector<FieldValue> &values, const QUrl &resultAddress, QObject *parent)
    : QObject(parent)
    , m_browsers(std::move(browsers))
    , m_site(site)
    , m_values(values)
    , m_resultAddress(resultAddress)
    , m_host(std::make_unique<QWidget>())
{
    // Hidden here, the host keeps the browsers made as its children out of sight.
    m_host->hide();
}

ReplayWayCheck::~ReplayWayCheck()
{
    // The trial's browser goes now, while its hidden parent is still there.
    delete m_trial.data();
    delete m_emptyTrial.data();
    delete m_visit.data();
}

bool ReplayWayCheck::reproduces(const SiteSearch::Result &result, const QString &title, const QUrl &address)
{
    // A failed trial never reproduces.
    if (!result.ok())
        return false;
    // An empty title or address skips that comparison. A page at the same scheme, host, port and
    // path with another query still reproduces.
    if (!title.isEmpty() && result.title != title)
        return false;
    // The query may carry a time stamp or a token of its own; the place of the page may not differ.
    if (!address.isEmpty()
        && (result.url.scheme() != address.scheme() || result.url.host() != address.host()
            || result.url.port() != address.port() || result.url.path() != address.path()))
        return false;
    return true;
}

void ReplayWayCheck::start()
{
    m_started = true;
    // The visit runs only when it is asked for, not typing only, no volatile fields are known yet
    // and the form page can be sent. Otherwise the ways are tried at once.
    if (m_findVolatileFields && !m_typingOnly && m_site.volatileFields.isEmpty()
        && isSendableAddress(m_site.formPage)) {
        findVolatileFields();
        return;
    }
    tryWays();
}

void ReplayWayCheck::findVolatileFields()
{
    Browser *visit = m_browsers(m_host.get());
    m_visit = visit;
    visit->hide();
    visit->setSilent(true);
    visit->setPopupsAllowed(false);
    auto *limit = new QTimer(visit);
    limit->setSingleShot(true);
    // Whatever the visit tells, the ways are tried next, once.
    const auto done = [this, visit](const QStringList &fields) {
        // The timeout, a failed load, a finished form read or a refused navigate can each call
        // done. The first call clears m_visit, so any later call returns here.
        if (visit != m_visit)
            return;
        m_visit = nullptr;
        disconnect(visit, nullptr, this, nullptr);
        visit->stop();
        visit->deleteLater();
        // An empty list, from any failure, leaves the site with no volatile fields, so the request
        // way stays in the list.
        m_site.volatileFields = fields;
        tryWays();
    };
    connect(limit, &QTimer::timeout, this, [done] { done({}); });
    connect(visit, &Browser::loadFinished, this, [this, visit, done](bool ok) {
        // The form is read only after a successful load; a failed load goes straight on with no
        // fields.
        if (!ok) {
            done({});
            return;
        }
        visit->readFormFields(m_site.formLocator, {}, [this, done](const QMap<QString, QString> &hidden) {
            done(volatileFormFields(m_site.addressTemplate, m_site.bodyTemplate, hidden, m_site.charset));
        });
    });
    limit->start(m_timeoutMs);
    // A refused navigate calls done from the event loop rather than from inside start(), so the
    // trials begin after start() has returned.
    if (!visit->navigate(m_site.formPage))
        QMetaObject::invokeMethod(
            this, [done] { done({}); }, Qt::QueuedConnection);
}

void ReplayWayCheck::tryWays()
{
    // The list runs Request (only with no volatile fields), then Fresh, then Typing. For example,
    // a site with one volatile field tries Fresh, then Typing; typing only tries Typing alone.
    m_ways.clear();
    if (m_typingOnly) {
        m_ways << SiteRecipe::Way::Typing;
    } else {
        if (m_site.volatileFields.isEmpty())
            m_ways << SiteRecipe::Way::Request;
        m_ways << SiteRecipe::Way::Fresh << SiteRecipe::Way::Typing;
    }
    tryNext();
}

QString ReplayWayCheck::firstFailure() const
{
    // Empty until a trial fails, so a success on the first try gives no reason.
    if (m_firstProblem.isEmpty())
        return QString();
    const QString way = SiteRecipe::describe(m_firstFailed);
    // A refused way reports its problem; one that got a page reports only that it gave another
    // page.
    return m_firstRefused ? tr("%1 was refused: %2").arg(way, m_firstProblem)
                          : tr("%1 gave another page").arg(way);
}

void ReplayWayCheck::decide(SiteRecipe::Way way, const QString &message, const QString &summary)
{
    const QString why = firstFailure();
    // The summary is followed by the first failure in brackets, as in "will load the form first (…
    // was refused: HTTP 403)". With no failure, the summary stands alone.
    m_summary = why.isEmpty() ? summary : tr("%1 (%2)").arg(summary, why);
    tell(way, message);
}

void ReplayWayCheck::tryNext()
{
    // Ways the recipe cannot try are dropped first, so an empty list means every way was tried or
    // could not be.
    while (!m_ways.isEmpty() && !m_site.canTry(m_ways.first()))
        m_ways.removeFirst();
    const QString why = m_firstProblem.isEmpty() ? tr("no way to try") : m_firstProblem;
    if (m_ways.isEmpty() && m_typingOnly) {
        // Typing is the one way there is: it stays, and the user hears that it did not repeat.
        m_summary = tr("will type the terms into its page, but typing them out of sight did not give "
                       "the page you saw (%1)")
                        .arg(why);
        tell(SiteRecipe::Way::Typing,
            tr("Site learnt (by typing), but typing the terms into this page again in the background did "
               "not give the page you saw (%1). Test Sites tells later whether the site answers.")
                .arg(why));
        return;
    }
    // Nothing is left to try. Fresh is kept when the recipe can try it, else Request, even though
    // neither reproduced the page.
    if (m_ways.isEmpty()) {
        // Nothing gave the user's page: the site keeps the way its facts point to, and the user
        // hears why.
        const SiteRecipe::Way way
            = m_site.canTry(SiteRecipe::Way::Fresh) ? SiteRecipe::Way::Fresh : SiteRecipe::Way::Request;
        const QString action
            = way == SiteRecipe::Way::Request ? tr("send the learnt request") : tr("load the form first");
        m_summary = tr("will %1, but no way repeated the search out of sight (%2)").arg(action, why);
        tell(way,
            tr("Korvalt could not repeat this search in the background (%1); it will %2. Test Sites tells "
               "later whether the site answers.")
                .arg(why, action));
        return;
    }
    // One trial at a time: the next one starts only from trialEnded, after this one has finished.
    const SiteRecipe::Way way = m_ways.takeFirst();
    auto *trial = new SiteSearch(
        m_site, way, m_values, SiteSearch::Policy::Trial, [this] { return m_browsers(m_host.get()); }, this);
    trial->setTimeoutMs(m_timeoutMs);
    m_trial = trial;
    connect(trial, &SiteSearch::finished, this,
        [this, way](const SiteSearch::Result &result) { trialEnded(way, result); });
    trial->start();
}

void ReplayWayCheck::trialEnded(SiteRecipe::Way way, const SiteSearch::Result &result)
{
    // The trial's page stays while its list is read: it belongs to the hidden host, not the trial.
    const QPointer<Browser> page = m_trial ? m_trial->browser() : nullptr;
    if (m_trial)
        m_trial->deleteLater();
    m_trial = nullptr;
    if (!reproduces(result, m_site.resultTitle, m_resultAddress)) {
        // Only the first failure is kept; later failures only move on to the next way.
        if (m_firstProblem.isEmpty()) {
            m_firstFailed = way;
            m_firstRefused = !result.ok();
            // A result that is not ok gives the trial's own problem, and a different title gives
            // that title cut by shownText to 120. Otherwise the address must have differed.
            m_firstProblem = !result.ok() ? result.problem
                : result.title != m_site.resultTitle
                ? tr("%1 gave the page \u201c%2\u201d")
                      .arg(SiteRecipe::describe(way), shownText(result.title, 120))
                : tr("%1 gave a page at another address").arg(SiteRecipe::describe(way));
        }
        tryNext();
        return;
    }
    // Learning runs once, then calls trialEnded again with the same result. With m_resultsLearnt
    // now set, that call goes on to the decision.
    if (m_learnResults && !m_resultsLearnt) {
        m_resultsLearnt = true;
        learnResults(way, page, [this, way, result] { trialEnded(way, result); });
        return;
    }
    if (m_typingOnly) {
        m_summary = tr("will type the terms into its page (checked)");
        tell(way,
            tr("Site learnt (by typing): Korvalt typed the terms into this page again in the background and "
               "got the page you saw."));
        return;
    }
    switch (way) {
    case SiteRecipe::Way::Request:
        decide(way,
            tr("Korvalt repeated this search in the background and got the same page: it will send the "
               "learnt request."),
            tr("will send the learnt request (checked)"));
        return;
    case SiteRecipe::Way::Fresh:
        decide(way, tr("This site uses a one-time token; Korvalt will load the form first."),
            tr("will load the form first"));
        return;
    case SiteRecipe::Way::Typing:
        decide(way,
            tr("This site does not accept a repeated request; Korvalt will type the terms into its page."),
            tr("will type the terms into its page"));
        return;
    }
}

void ReplayWayCheck::learnResults(
    SiteRecipe::Way way, const QPointer<Browser> &page, std::function<void()> then)
{
    if (!page) {
        then();
        return;
    }
    // The user's page, repeated: its result list is the site's.
    QTimer::singleShot(kSettleMs, this, [this, way, page, then] {
        if (!page) {
            then();
            return;
        }
        page->readResults(m_site.resultList, [this, way, then](const QByteArray &json) {
            const PageReading reading = PageReading::fromJson(json);
            // A result list pattern is taken only when the recipe has none and the reading found
            // items; an existing one is kept.
            if (m_site.resultList.isEmpty() && !reading.items.isEmpty())
                m_site.resultList = reading.pattern;
            learnEmptyPage(way, then);
        });
    });
}

void ReplayWayCheck::learnEmptyPage(SiteRecipe::Way way, std::function<void()> then)
{
    // A search that finds nothing: what its page still lists (menus, "popular items") is the
    // site's chrome, never a result.
    QVector<FieldValue> nonsense = m_values;
    for (FieldValue &value : nonsense)
        value.value = kNonsenseTerm;
    auto *trial = new SiteSearch(
        m_site, way, nonsense, SiteSearch::Policy::Trial, [this] { return m_browsers(m_host.get()); }, this);
    trial->setTimeoutMs(m_timeoutMs);
    m_emptyTrial = trial;
    connect(trial, &SiteSearch::finished, this, [this, trial, then](const SiteSearch::Result &result) {
        const QPointer<Browser> page = trial->browser();
        trial->deleteLater();
        // A failed nonsense search, or a lost browser, leaves emptyPage as it was and goes on.
        if (!result.ok() || !page) {
            then();
            return;
        }
        QTimer::singleShot(kSettleMs, this, [this, page, then] {
            if (!page) {
                then();
                return;
            }
            page->readResults(m_site.resultList, [this, then](const QByteArray &json) {
                EmptyPage empty;
                for (const ResultItem &item : PageReading::fromJson(json).items)
                    empty.links.insert(normalisedLink(item.url));
                // A page with no links clears emptyPage rather than storing an empty record.
                m_site.emptyPage = empty.isEmpty() ? QString() : empty.toJson();
                then();
            });
        });
    });
    trial->start();
}

void ReplayWayCheck::tell(SiteRecipe::Way way, const QString &message)
{
    // The way is written into the recipe before decided is emitted, so a slot that calls recipe()
    // sees it.
    m_site.way = way;
    emit decided(way, message);
}
