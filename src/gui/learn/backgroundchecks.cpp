/*
 * Keeps each handed-over check with the site it belongs to until the check reports, then re-emits
 * its verdict with the stored recipe and schedules the check's deletion; cancelAll drops the rest
 * without a verdict.
 */
#include "gui/learn/backgroundchecks.h"

#include "gui/web/replaywaycheck.h"

#include <algorithm>

BackgroundChecks::BackgroundChecks(QObject *parent)
    : QObject(parent)
{
}

BackgroundChecks::~BackgroundChecks() = default;

void BackgroundChecks::add(const QString &siteId, const QString &siteName, const SiteRecipe &stored,
    std::unique_ptr<ReplayWayCheck> check)
{
    if (!check)
        return;
    // Taken before the move, since check is empty afterwards.
    ReplayWayCheck *raw = check.get();
    m_checks.push_back({ siteId, siteName, stored, std::move(check) });
    connect(raw, &ReplayWayCheck::decided, this,
        [this, raw](SiteRecipe::Way, const QString &) { finished(raw); });
    // The verdict may come from start() itself.
    if (!raw->isStarted())
        raw->start();
}

void BackgroundChecks::finished(ReplayWayCheck *check)
{
    const auto it = std::find_if(m_checks.begin(), m_checks.end(),
        [check](const Pending &pending) { return pending.check.get() == check; });
    if (it == m_checks.end())
        return;
    // Moved out and erased before the emit, so a receiver that calls add or cancelAll finds a
    // consistent list.
    Pending done = std::move(*it);
    m_checks.erase(it);
    const QString summary = check->summary();
    const SiteRecipe checked = check->recipe();
    // Later: the check is inside its own signal.
    done.check.release()->deleteLater();
    emit decided(done.siteId, done.siteName, done.stored, checked, summary);
}

void BackgroundChecks::cancelAll()
{
    for (Pending &pending : m_checks) {
        disconnect(pending.check.get(), nullptr, this, nullptr);
        pending.check.release()->deleteLater();
    }
    m_checks.clear();
}
