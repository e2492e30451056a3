/*
 * Keeps the books on which site starts next. m_waiting holds the turn order, m_running the turns
 * under way, m_working the running turns whose answer has arrived, and m_hosts each site's host.
 * next() only reads. The owner calls start() on the key it returns, answered() when the page
 * arrives, and end() or remove() when the turn is over.
 */
#include "core/run/fanoutqueue.h"

#include <QtGlobal>

void FanOutQueue::setLimits(int overall, int perHost)
{
    m_maxLoads = qMax(1, overall);
    m_maxLoadsPerHost = qMax(1, perHost);
}

void FanOutQueue::clear()
{
    m_waiting.clear();
    m_running.clear();
    m_working.clear();
    m_hosts.clear();
    m_held = false;
}

void FanOutQueue::enqueue(int key, const QString &host)
{
    // A key that is already waiting or running is ignored, so queuing it twice keeps its first
    // place.
    if (m_waiting.contains(key) || m_running.contains(key))
        return;
    m_waiting.append(key);
    m_hosts.insert(key, host);
}

void FanOutQueue::enqueueFirst(int key, const QString &host)
{
    if (m_waiting.contains(key) || m_running.contains(key))
        return;
    m_waiting.prepend(key);
    m_hosts.insert(key, host);
}

void FanOutQueue::start(int key)
{
    m_waiting.removeAll(key);
    m_running.insert(key);
}

void FanOutQueue::answered(int key)
{
    if (m_running.contains(key))
        m_working.insert(key);
}

bool FanOutQueue::end(int key)
{
    m_working.remove(key);
    return m_running.remove(key);
}

void FanOutQueue::remove(int key)
{
    m_waiting.removeAll(key);
    m_running.remove(key);
    m_working.remove(key);
    m_hosts.remove(key);
}

int FanOutQueue::runningCount(const QString &host) const
{
    int n = 0;
    for (int key : m_running)
        n += m_hosts.value(key) == host ? 1 : 0;
    return n;
}

int FanOutQueue::next() const
{
    if (m_held || m_running.size() >= m_maxLoads || m_working.size() >= m_maxWork)
        return -1;
    // Hosts counted once per call, not once per waiting site: a queue of ten thousand sites on a
    // few hosts is looked through at every turn.
    QHash<QString, int> perHost;
    for (int key : m_running)
        ++perHost[m_hosts.value(key)];
    // With a per-host limit of 2, two turns running on host a and waiting [a3, b1], a3 is passed
    // over and b1 is returned.
    for (int key : m_waiting) {
        if (perHost.value(m_hosts.value(key)) < m_maxLoadsPerHost)
            return key;
    }
    return -1;
}
