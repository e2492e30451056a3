#include "gui/web/replaywaycheck.h"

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
    m_host->hide();
}

ReplayWayCheck::~ReplayWayCheck()
{
    // The trial's browser goes now, while its hidden parent is still there.
    delete m_trial.data();
}

bool ReplayWayCheck::reproduces(const SiteSearch::Result &result, const QString &title, const QUrl &address)
{
    if (!result.ok())
        return false;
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
    m_ways.clear();
    if (m_site.volatileFields.isEmpty())
        m_ways << SiteRecipe::Way::Request;
    m_ways << SiteRecipe::Way::Fresh << SiteRecipe::Way::Typing;
    tryNext();
}

void ReplayWayCheck::tryNext()
{
    while (!m_ways.isEmpty() && !m_site.canTry(m_ways.first()))
        m_ways.removeFirst();
    if (m_ways.isEmpty()) {
        // Nothing gave the user's page: the site keeps the way its facts point to, and the user
        // hears why.
        const SiteRecipe::Way way
            = m_site.canTry(SiteRecipe::Way::Fresh) ? SiteRecipe::Way::Fresh : SiteRecipe::Way::Request;
        emit decided(way,
            tr("Korvalt could not repeat this search in the background (%1); it will %2. Test Sites tells "
               "later whether the site answers.")
                .arg(m_firstProblem.isEmpty() ? tr("no way to try") : m_firstProblem,
                    way == SiteRecipe::Way::Request ? tr("send the learnt request")
                                                    : tr("load the form first")));
        return;
    }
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
    if (m_trial)
        m_trial->deleteLater();
    m_trial = nullptr;
    if (!reproduces(result, m_site.resultTitle, m_resultAddress)) {
        if (m_firstProblem.isEmpty()) {
            m_firstProblem = !result.ok() ? result.problem
                : result.title != m_site.resultTitle
                ? tr("%1 gave the page \u201c%2\u201d").arg(SiteRecipe::describe(way), result.title)
                : tr("%1 gave a page at another address").arg(SiteRecipe::describe(way));
        }
        tryNext();
        return;
    }
    switch (way) {
    case SiteRecipe::Way::Request:
        emit decided(way,
            tr("Korvalt repeated this search in the background and got the same page: it will send the "
               "learnt request."));
        return;
    case SiteRecipe::Way::Fresh:
        emit decided(way, tr("This site uses a one-time token; Korvalt will load the form first."));
        return;
    case SiteRecipe::Way::Typing:
        emit decided(way,
            tr("This site does not accept a repeated request; Korvalt will type the terms into its page."));
        return;
    }
}
