#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

#include <utility>

// Which sites of a search start next. Sites wait in the order they were queued; a turn may begin
// while fewer than maxLoads() turns are under way overall, fewer than maxLoadsPerHost() on the
// site's host, and fewer than maxWork() answers are being worked on by the engine (answered(): the
// page has committed, its document is not parsed yet). A turn waiting for its answer costs little;
// laying out a page is what costs on two cores, so the work in progress paces the run, and
// maxLoads() only bounds the requests out at once. While the page on show is held for (hold()), no other site
// starts: on two cores, renderers starting beside it would delay the page the user is waiting for. A site
// started by hand (start()) goes ahead of the queue and of the limits.
//
// Plain bookkeeping: the owner asks next(), starts that site, and says when its turn ends. Keys are
// the owner's numbers for its sites; hosts are compared as given ("host:port").
class FanOutQueue final
{
public:
    static constexpr int kDefaultMaxLoads = 16;
    static constexpr int kDefaultMaxLoadsPerHost = 2;
    static constexpr int kDefaultMaxWork = 4;

    // Values below 1 count as 1.
    void setLimits(int overall, int perHost);
    void setWorkLimit(int work) { m_maxWork = work < 1 ? 1 : work; }
    int maxLoads() const { return m_maxLoads; }
    int maxLoadsPerHost() const { return m_maxLoadsPerHost; }
    int maxWork() const { return m_maxWork; }

    // Forgets every site, waiting or under way, and lifts the hold.
    void clear();
    // The site waits for its turn, after those queued before it.
    void enqueue(int key, const QString &host);
    // The site waits for its turn ahead of every waiting site: it has had a turn, and goes on.
    void enqueueFirst(int key, const QString &host);
    // The site's turn begins, whether it waited or not, whatever the limits.
    void start(int key);
    // The site's answer has begun to arrive: the engine works on it until its turn ends.
    void answered(int key);
    // The site's turn is over; false when it was not under way.
    bool end(int key);
    // The site leaves the run, waiting or under way.
    void remove(int key);

    // The first waiting site whose turn may begin now, or -1: none waits, the limits are reached
    // for every waiting site, or the queue is held.
    int next() const;

    void hold() { m_held = true; }
    // True when the queue was held.
    bool release() { return std::exchange(m_held, false); }
    bool isHeld() const { return m_held; }

    bool isWaiting(int key) const { return m_waiting.contains(key); }
    bool isRunning(int key) const { return m_running.contains(key); }
    int waitingCount() const { return int(m_waiting.size()); }
    int runningCount() const { return int(m_running.size()); }
    int runningCount(const QString &host) const;
    // Turns whose answer the engine is working on.
    int workingCount() const { return int(m_working.size()); }
    // The host a site's turn counts against, or empty for a site not in the run.
    QString host(int key) const { return m_hosts.value(key); }

private:
    QVector<int> m_waiting; // in turn order
    QSet<int> m_running;
    QSet<int> m_working; // running, answered
    QHash<int, QString> m_hosts;
    int m_maxLoads = kDefaultMaxLoads;
    int m_maxLoadsPerHost = kDefaultMaxLoadsPerHost;
    int m_maxWork = kDefaultMaxWork;
    bool m_held = false;
};
