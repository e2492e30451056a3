#pragma once

#include "search/requestbuilder.h"
#include "selection/siteselection.h"
#include "store/siteextras.h"
#include "ui/browser.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class BrowserToolbar;
class PageSettling;
class Database;
class Prompter;
class SearchFieldsPanel;
class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QWidget;

// The widgets of the search area and the result area, and the ribbon commands that belong to a
// search; the search run alone writes them. All owned by the main window.
struct SearchWidgets
{
    QWidget *panTopSearch = nullptr;
    QLabel *panPleaseSelectSite = nullptr;
    QCheckBox *chkDisablePopups = nullptr;
    QWidget *sbSearchFields = nullptr; // shown or hidden here; its contents are the fields panel's
    QPushButton *bGo = nullptr;
    QPushButton *cxSearchAgain = nullptr;
    QListWidget *lstSelectSite = nullptr;
    QWidget *panBrowsers = nullptr;
    QWidget *PnlBrowsers = nullptr;
    QStackedWidget *pcBrowsers = nullptr;
    QProgressBar *pb = nullptr;
    BrowserToolbar *toolbar = nullptr; // bBack1, bNext1, bStop1, bRefresh1, edLink2
    QAction *dxSiteCategoryManagement = nullptr;
    QAction *dxImportBacklinks = nullptr;
    QAction *dxFirst = nullptr;
    QAction *dxPrev = nullptr;
    QAction *dxNext = nullptr;
    QAction *dxLast = nullptr;
};

// One search over the ticked sites: a result page with its own browser per site, the
// searched-sites list, the search area's guidance, ready and search modes, and the browser
// toolbar. The left pane's part of a mode switch is the site selection's: it follows
// searchModeEntered and searchModeLeft.
class SearchRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchRun)

public:
    // The state of a searched site's page, shown as the icon of its entry.
    enum class PageState
    {
        Loading,
        Loaded,
        Failed,
        Waiting // ticked, its turn to load has not come yet
    };

    // How many result pages load at once, overall and per host (host and port of the address
    // sent): enough to keep a two-core machine responsive while the pages arrive.
    static constexpr int kDefaultMaxLoads = 6;
    static constexpr int kDefaultMaxLoadsPerHost = 2;

    // Whether a result browser can go back and forward; unknown until the browser tells.
    struct HistoryState
    {
        std::optional<bool> back;
        std::optional<bool> forward;
        bool operator==(const HistoryState &other) const
        {
            return back == other.back && forward == other.forward;
        }
    };

    SearchRun(Database &db, Prompter &prompter, SiteSelection &selection, SearchFieldsPanel &fields,
        const SearchWidgets &widgets, BrowserFactory browsers, QObject *parent = nullptr);
    ~SearchRun() override;

    void bGoClick();
    void DoSearchMode();
    void ClearSearchMode();
    void lstSelectSiteClick();
    // The guidance or the ready state of the search area; the ready state also leaves search mode.
    void showReadiness(SiteSelection::Readiness readiness);
    // Moves the selection of the searched-sites list one step and shows that site.
    void selectSearchedSite(SiteSelection::BrowseStep step);
    // The site list was emptied: no result page stays on show and no site can be stepped to.
    void hideResults();
    void SetBrowserVisible(int siteIndex, bool show);
    void cxSearchAgainClick();
    void EnableBrowseButtons();
    void bBack1Click();
    void bNext1Click();
    void bStop1Click();
    void bRefresh1Click();

    // Values below 1 count as 1.
    void setLoadLimits(int overall, int perHost);
    int maxLoads() const { return m_maxLoads; }
    int maxLoadsPerHost() const { return m_maxLoadsPerHost; }
    // Sites of the run still waiting for their turn, and sites whose turn is under way (their first
    // page, a login and its search counting as one, has not finished loading).
    int waitingCount() const { return int(m_queue.size()); }
    int loadingCount() const { return int(m_running.size()); }
    int loadingCount(const QString &host) const;
    // The host a site's turn is counted against ("host:port"), or empty for a site not in the run.
    QString turnHost(int siteIndex) const { return m_hosts.value(siteIndex); }
    // Closes the searched site at that position: its entry, its pages and their browsers go.
    void closeResult(int searchedPosition);
    // The addresses of the loaded result pages, in list order, as they were sent.
    QStringList loadedAddresses() const;
    // Close Result (Ctrl+W) for the searched site on show.
    QAction *closeResultAction() const { return m_closeResult; }

    bool inSearchMode() const { return m_searchMode; }
    int currentSiteIndex() const { return m_currentSiteIndex; }
    Browser *currentBrowser() const { return m_currentBrowser; }
    // Site indices of the searched sites, in list order (lstSiteRelativeIndex).
    QVector<int> searchedSiteIndices() const { return m_relativeIndex; }
    int pageCount() const { return m_pages.size(); }
    HistoryState historyState(const Browser *browser) const;
    PageState pageState(int searchedPosition) const;
    // Why the searched site at that position failed ("HTTP 403", "host not found", "not sent: ..."),
    // as its entry shows it after the name; empty while loading and once loaded.
    QString pageReason(int searchedPosition) const;

signals:
    void searchModeEntered();
    void searchModeLeft();
    // lstSelectSite has no selected entry (a step before the first).
    void searchedSiteUnselected();

private:
    struct ResultPage
    {
        QPointer<QWidget> page;
        QPointer<Browser> browser; // null for a request that was not sent
        int siteIndex = -1;
        QString siteId;
        bool loginStep = false;
        // The site's form page is loading first; its volatile fields go into the request then sent.
        bool formStep = false;
        bool formRead = false; // the form page has ended and its fields are being read
        FilledRequest filled; // the filled request of a form step, before its fresh values
        // The site is searched by typing: its page loads first (typingStep), then the terms are typed
        // into it and the search set off; a page that changes in place rather than loading another
        // is given a moment to settle before it counts as loaded.
        bool typingStep = false;
        QPointer<PageSettling> settling; // while a typed search changes the page in place
        QStringList typingValues;
        bool post = false;
        SiteRecipe extras;
        HistoryState history;
    };

    void ClearAllTabs();
    void SearchForTerm();
    void SearchSite(int siteIndex);
    // The form page of a form step has ended: reads its volatile fields and sends the request with
    // them; a page that failed sends the learnt request as it is.
    void formPageEnded(Browser *browser, bool failed);
    // The page of a typing step has loaded: types the terms into it and sets the search off.
    void typingPageEnded(Browser *browser);
    void typed(Browser *browser, bool ok, const QString &reason);
    // A typed search that has not navigated counts as loaded once its page has settled.
    void settled(Browser *browser);
    // A page not on show may be frozen: loaded, and not in the middle of its form or typing step.
    bool mayFreeze(Browser *browser);
    ResultPage *pageOf(const Browser *browser);
    bool servesCurrentSite(const ResultPage &page) const;
    // reason follows the site's name in its entry; detail only goes into the entry's tooltip.
    void setPageState(
        int siteIndex, PageState state, const QString &reason = QString(), const QString &detail = QString());
    // The line under the searched-sites list (labRunSummary).
    static QString runSummary(int loaded, int failed, int loading, int waiting);
    // The fan-out: sites start from the event loop, a few per step, within the load limits.
    void scheduleFanOut();
    void fanOutStep();
    int nextStartable() const;
    void startSite(int siteIndex);
    // SearchSite for a site that may not be on show: the page on show stays on show.
    void searchInBackground(int siteIndex);
    void endTurn(int siteIndex);
    // The others wait while the page on show is on its way, until its answer arrives (or a short
    // while has passed): on two cores, renderers starting beside it would delay the first page.
    void releaseHold();
    void cancelFanOut();
    void freezeWhenHidden(Browser *browser);
    void lstSelectSiteContextMenu(const QPoint &pos);
    void showSummary();
    const ResultPage *speakingPage(const Browser *browser) const;
    void wbProgressChange(Browser *browser, int progress, int maximum);
    void wbNavigateComplete2(Browser *browser);
    // reported holds what the browser told: one direction, the other unknown.
    void wbCommandStateChange(Browser *browser, const HistoryState &reported);
    void showHistory(const HistoryState &history);
    void wbLoadFinished(Browser *browser, bool ok);
    void wbLoadOutcome(Browser *browser, const LoadOutcome &outcome);
    void wbLoadStarted(Browser *browser);
    QVector<QPair<QString, QString>> searchFields();

    Database &m_db;
    Prompter &m_prompter;
    SiteSelection &m_selection;
    SearchFieldsPanel &m_fields;
    SearchWidgets m_w;
    BrowserFactory m_browsers;
    QWidget *m_blank = nullptr;
    QVector<ResultPage> m_pages;
    QVector<int> m_relativeIndex;
    QVector<PageState> m_states;
    QVector<QString> m_reasons; // in step with m_states
    QLabel *m_summary = nullptr;
    int m_currentSiteIndex = 0;
    QPointer<Browser> m_currentBrowser;
    bool m_searchMode = false;
    QTimer *m_fanOut = nullptr;
    QVector<int> m_queue; // site indices waiting for their turn, in list order
    QSet<int> m_running; // site indices whose turn is under way
    QHash<int, QString> m_hosts; // site index -> host its turn counts against
    int m_maxLoads = kDefaultMaxLoads;
    int m_maxLoadsPerHost = kDefaultMaxLoadsPerHost;
    QAction *m_closeResult = nullptr;
    QTimer *m_holdCap = nullptr;
    bool m_holdForShown = false;
};
