#pragma once

#include "core/recipe/launchpage.h"
#include "core/recipe/requestbuilder.h"
#include "core/recipe/siterecipe.h"
#include "core/results/pagereading.h"
#include "core/results/runreport.h"
#include "core/results/verdict.h"
#include "core/run/fanoutqueue.h"
#include "gui/web/browser.h"
#include "gui/web/sitesearch.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <utility>

class Database;
class QTimer;
class SecretStore;

// A site ticked for a search: its place in the site list when the search began, its ID and name.
struct SearchTarget
{
    int siteIndex = -1;
    QString id;
    QString name;
};

// One search over the ticked sites. At start() it takes a snapshot (the terms typed and the recipe
// of every ticked site, read once) and queues the sites; the event loop hands out their turns
// within the load limits (FanOutQueue), and each site is searched by a SiteSearch of its own in
// pages the results pane makes. What happens is told by signals; the run writes no widget.
//
// A site whose way fails at the site's end (its request refused, a form step failed, a page plainly
// not the learnt one) is searched again, in the same entry, by the next way its recipe can take
// (SiteRecipe::nextWay): it waits first in line for a turn, and its newest page speaks for it. The
// way that worked is told (anotherWayWorked) for the catalogue to keep; when every way fails, the
// site fails with the first way's reason.
//
// Sites are known by their index in the site list at the time of the search.
class SearchRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchRun)

public:
    // The state of a searched site's page, shown as the icon of its entry.
    enum class PageState
    {
        Loading,
        Loaded, // its document is there (its images may still come)
        Failed,
        Waiting // ticked, its turn to load has not come yet
    };

    // How many result pages load at once, overall and per host (host and port of the address
    // sent): enough to keep a two-core machine responsive while the pages arrive.
    static constexpr int kDefaultMaxLoads = FanOutQueue::kDefaultMaxLoads;
    static constexpr int kDefaultMaxLoadsPerHost = FanOutQueue::kDefaultMaxLoadsPerHost;
    static constexpr int kDefaultMaxWork = FanOutQueue::kDefaultMaxWork;

    // Makes a new page for the site and the browser in it; the pane owns both.
    using PageFactory = std::function<Browser *(int siteIndex)>;

    SearchRun(Database &db, PageFactory pages, QObject *parent = nullptr);
    ~SearchRun() override;

    // Forgets the last run, reads the recipes of targets and queues them. Throws DatabaseError when
    // a recipe cannot be read; nothing is queued then.
    void start(const QVector<SearchTarget> &targets, const QVector<FieldValue> &values);
    // No site of this run starts any more; those under way go on.
    void cancelFanOut();
    // Forgets every site of the run; their pages are the pane's to delete.
    void clear();
    // The site the user looks at: a waiting site starts at once, ahead of the queue and the limits.
    void setShownSite(int siteIndex);
    // The other sites wait while the site on show is on its way, until its answer arrives or a
    // short while has passed: on two cores, renderers starting beside it would delay the first page.
    void holdForShownSite();
    // The site leaves the run: no more of its pages are made.
    void closeSite(int siteIndex);
    // Searches a failed site again, at once, in pages of its own (the old ones are the pane's to
    // delete first). False, and nothing happens, for a site that has not failed.
    bool retry(int siteIndex);
    // How long a site's search may take before it is stopped as timed out (0: no limit); a page
    // that has begun to arrive by then counts as loaded. For the searches started from now on.
    void setTimeoutMs(int ms) { m_timeoutMs = qMax(0, ms); }
    // Where the searches read the passwords of their logins (SiteSearch::setSecrets); none: a login
    // whose password is in the store is left out. Not owned. For the searches started from now on.
    void setSecrets(SecretStore *secrets) { m_secrets = secrets; }
    int timeoutMs() const { return m_timeoutMs; }
    static constexpr int kDefaultTimeoutMs = 30000;

    // Values below 1 count as 1.
    void setLoadLimits(int overall, int perHost);
    int maxLoads() const { return m_queue.maxLoads(); }
    int maxLoadsPerHost() const { return m_queue.maxLoadsPerHost(); }
    // Sites of the run still waiting for their turn, and sites whose turn is under way: their search
    // page (a login and its search counting as one) has not been parsed yet, or their terms are not
    // typed and set off yet.
    int waitingCount() const { return m_queue.waitingCount(); }
    int loadingCount() const { return m_queue.runningCount(); }
    int loadingCount(const QString &host) const { return m_queue.runningCount(host); }
    // The host a site's turn is counted against ("host:port"), or empty for a site not in the run.
    QString turnHost(int siteIndex) const { return m_queue.host(siteIndex); }

    bool contains(int siteIndex) const { return m_sites.contains(siteIndex); }
    QString siteName(int siteIndex) const { return m_sites.value(siteIndex).name; }
    PageState state(int siteIndex) const { return m_sites.value(siteIndex).state; }
    // Why the site failed ("HTTP 403", "not sent: ...") or what it waits for; empty while loading
    // and once loaded, unless the site was searched another way than its own ("searched by typing:
    // the learnt request was refused (HTTP 403)"). detail goes into the entry's tooltip only.
    QString reason(int siteIndex) const { return m_sites.value(siteIndex).reason; }
    QString detail(int siteIndex) const { return m_sites.value(siteIndex).detail; }
    // The site's verdict: pending until its page has settled and been read (Browser::readResults),
    // Failed with the state's reason for a page that did not come; and what the read found (its
    // items are those the verdict counts).
    SiteVerdict verdict(int siteIndex) const { return m_sites.value(siteIndex).verdict; }
    PageReading reading(int siteIndex) const { return m_sites.value(siteIndex).reading; }
    // The sites of siteIndices, in that order, as the run's export tells them: name, address sent,
    // verdict (a failed site's reason is its state's), items. The terms are the caller's to add.
    QVector<RunReport::Site> report(const QVector<int> &siteIndices) const;
    // Whether every site of siteIndices has its verdict: none loading or waiting, none loaded whose
    // read is still due.
    bool settled(const QVector<int> &siteIndices) const;
    // A read of the site's page is under way or due.
    bool isReading(int siteIndex) const { return !m_sites.value(siteIndex).readingFrom.isNull(); }
    // The address the site's search sent (its form's or learnt request's; a typed search's page).
    QString sentAddress(int siteIndex) const;
    // The list pattern the site's page was read with, for showing one of its items again.
    QString readPattern(int siteIndex) const { return m_sites.value(siteIndex).reading.pattern; }
    // How long after a page has loaded its list is read (a script may still be filling it), and
    // how often a page that shows no list yet is read again, that long apart.
    static constexpr int kSettleMs = 250;
    static constexpr int kRereads = 3;
    static constexpr int kRereadMs = 900;

    // The site's newest page speaks for it (a login page is followed by the search page).
    Browser *newestBrowser(int siteIndex) const;
    // The site of a browser of the run, or -1.
    int siteOf(const Browser *browser) const;
    // A page not on show may be frozen: loaded, and not in the middle of its form or typing step.
    bool mayFreeze(const Browser *browser) const;
    // A frozen page may be discarded (its memory given back, its address loaded again when shown)
    // when loading its address again gives the same page: its list has been read, and it is no
    // POST's answer and no page a search typed into (a link followed from either is).
    bool mayDiscard(const Browser *browser) const;
    // The POST behind browser's page while that page is still its answer: the site's search sent it
    // in browser, and browser has loaded nothing since (no link, Back or Refresh). Empty otherwise:
    // a GET, a typed search, a login page, or a page the user has moved on from.
    LaunchRequest postOnShow(const Browser *browser) const;

signals:
    void stateChanged(int siteIndex);
    // A page of the site has been given its first address (the pane shows it if the site is on show).
    void pageStarted(int siteIndex, Browser *browser);
    // The site's request is not sent: address is no web address.
    void notSent(int siteIndex, const QString &address);
    // A page has finished a load: it may be frozen when it is not on show.
    void pageLoaded(Browser *browser);
    // The site's page has been read: its verdict and items are there (or changed).
    void siteRead(int siteIndex);
    // The site (its ID), searched with the recipe searchedWith, gave its page only by way, another
    // way than its own; message says so, and why its own way failed.
    void anotherWayWorked(
        const QString &siteId, const SiteRecipe &searchedWith, SiteRecipe::Way way, const QString &message);

public:
    // Starts the site's search now: login, then its way (the design's SearchSite).
    void SearchSite(int siteIndex);

private:
    struct Site
    {
        QString id;
        QString name;
        SiteRecipe recipe;
        PageState state = PageState::Waiting;
        QString reason;
        QString detail;
        QPointer<SiteSearch> search;
        QVector<QPointer<Browser>> browsers; // in the order made; the last speaks for the site
        // Each way that failed at the site's end while another was left to try, in the order tried:
        // the first is the site's own.
        QVector<std::pair<SiteRecipe::Way, SiteSearch::Result>> failures;
        bool movedOn = false; // the search's page has loaded something else since the search ended
        SiteVerdict verdict;
        PageReading reading;
        QPointer<Browser> readingFrom; // a read is under way or due in this page
        int rereads = 0;
    };

    SiteSearch *makeSearch(int siteIndex, SiteRecipe::Way way);
    void tryAnotherWay(int siteIndex, SiteRecipe::Way way);
    // The entry's reason for a site loaded by way: empty for its own way.
    QString loadedReason(const Site &site, SiteRecipe::Way way) const;
    void setState(
        int siteIndex, PageState state, const QString &reason = QString(), const QString &detail = QString());
    // The next site the queue allows starts, in an event of its own.
    void scheduleFanOut();
    void admitNext();
    void startSite(int siteIndex);
    void endTurn(int siteIndex);
    void releaseHold();
    Browser *makePage(int siteIndex);
    void searchFinished(int siteIndex, const SiteSearch::Result &result);
    // Loads of a page after its search has ended (a link, Refresh) tell in its entry.
    void pageBusy(Browser *browser, bool busy);
    void pageLoadEnded(Browser *browser, const LoadOutcome &outcome);
    bool speaks(const Browser *browser) const;
    // Reads the site's page once it has settled; a page still loading is read at its end.
    void readWhenSettled(int siteIndex, int delayMs = kSettleMs);
    void readPage(int siteIndex, Browser *browser);

    Database &m_db;
    PageFactory m_pages;
    QHash<int, Site> m_sites;
    QHash<const Browser *, int> m_siteOfBrowser; // every live browser of the run's pages
    QVector<FieldValue> m_values;
    FanOutQueue m_queue;
    QTimer *m_holdCap = nullptr;
    int m_shownSite = -1;
    int m_timeoutMs = kDefaultTimeoutMs;
    SecretStore *m_secrets = nullptr;
};
