#pragma once

#include "core/recipe/launchpage.h"
#include "core/results/resultlinks.h"
#include "core/results/runreport.h"
#include "gui/search/searchrun.h"
#include "gui/selection/siteselection.h"
#include "gui/web/browser.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class BrowserToolbar;
class SearchedSiteEntries;
class ResultsTable;
class QTabBar;
class Database;
class Prompter;
class SearchFieldsPanel;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPoint;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QWidget;

// The widgets of the search area and the result area, and the ribbon commands that belong to a
// search; the results pane alone writes them. All owned by the main window.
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

// What a search is asked to search: the project's stored site total and the ticked sites.
struct SearchTargets
{
    int siteTotal = 0;
    QVector<SearchTarget> ticked;
};

// The search area and the result area: the Search button and the guidance, ready and search modes,
// the searched-sites list with each site's state, the result pages (one stack page per page of a
// site, with its browser), the browser toolbar and the progress bar. A search is handed to a
// SearchRun, whose signals the pane shows. The left pane's part of a mode switch is the site
// selection's: it follows searchModeEntered and searchModeLeft.
class ResultsPane final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultsPane)

public:
    using PageState = SearchRun::PageState;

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

    // targets is asked once per search.
    ResultsPane(Database &db, Prompter &prompter, SearchFieldsPanel &fields, const SearchWidgets &widgets,
        BrowserFactory browsers, std::function<SearchTargets()> targets, QObject *parent = nullptr);
    ~ResultsPane() override;

    SearchRun &run() { return *m_run; }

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

    // Closes the searched site at that position: its entry, its pages and their browsers go.
    void closeResult(int searchedPosition);
    // Searches the failed site at that position again (its entry's context menu): its old pages go.
    void retryResult(int searchedPosition);
    // What Launch sends for the page on show: the POST behind it while it is still that POST's
    // answer (SearchRun::postOnShow), otherwise its address as sent. No address without a page.
    LaunchRequest shownRequest() const;
    // The same for every loaded result page, in list order.
    QVector<LaunchRequest> loadedRequests() const;
    // The merged results of the run (every read site's items), and the table that shows them.
    const MergedResults &mergedResults() const { return m_merged; }
    ResultsTable *resultsTable() const { return m_table; }
    // The result area shows the pages or the merged table (tabResultsView); the choice holds for
    // the next search.
    void showResultsTable(bool table);
    bool showsResultsTable() const;
    // The run as it is exported: the terms under their fields' names, and every searched site in
    // list order with its verdict, the address sent and its items.
    RunReport runReport() const;
    // Export Results: asks for a file (.json, .csv or .html; the chosen type's extension when none
    // is typed), asks before overwriting one, and writes runReport() in that form whole or not at
    // all. Says what went wrong, if anything.
    void dxExportResultsClick();
    // Writes the report to path in the form its extension names; the reason it could not, or empty.
    static QString writeReport(const RunReport &report, const QString &path);
    // Whether every searched site has its verdict (or has failed): nothing is loading or waiting.
    bool runSettled() const;

    // Puts the sites with results first in the searched-sites list (the most first), then those
    // without, the blocked, the failed and those still on their way; the site on show stays so.
    void sortByVerdict();
    // Find in every page (Ctrl+F): opens the find bar (panFind, edFindInPages); each searched site's
    // entry then tells how many times its page holds the text, and the page on show marks them.
    // Escape closes the bar.
    void showFindBar();
    void setFindText(const QString &text);
    QString findText() const { return m_findText; }
    // How many times a site's page (its visible text as read) holds the find text; -1 unread.
    int findMatches(int siteIndex) const;
    // Whether the typed terms are marked in the page on show (chkMarkTerms) when nothing is found.
    void setMarkTerms(bool mark);

    // How many result pages not on show keep their documents; beyond it, those shown longest ago
    // that may be (SearchRun::mayDiscard) are discarded and load again when shown. Memory stays
    // bounded over any number of sites.
    void setLivePageLimit(int pages) { m_livePageLimit = qMax(1, pages); }
    static constexpr int kDefaultLivePages = 40;

    // Close Result (Ctrl+W) for the searched site on show.
    QAction *closeResultAction() const { return m_closeResult; }

    bool inSearchMode() const { return m_searchMode; }
    int currentSiteIndex() const { return m_currentSiteIndex; }
    Browser *currentBrowser() const { return m_currentBrowser; }
    // Site indices of the searched sites, in list order (lstSiteRelativeIndex).
    QVector<int> searchedSiteIndices() const { return m_relativeIndex; }
    int pageCount() const { return int(m_pages.size()); }
    HistoryState historyState(const Browser *browser) const;
    PageState pageState(int searchedPosition) const;
    // Why the searched site at that position failed ("HTTP 403", "host not found", "not sent: ..."),
    // as its entry shows it after the name; empty while loading and once loaded.
    QString pageReason(int searchedPosition) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // Every searched site has its verdict.
    void runSettledChanged();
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
        HistoryState history;
    };

    void ClearAllTabs();
    // The site's pages and their browsers go.
    void deletePages(int siteIndex);
    Browser *makePage(int siteIndex);
    void addNotSentPage(int siteIndex, const QString &address);
    void pageStarted(int siteIndex, Browser *browser);
    void showState(int siteIndex);
    void siteRead(int siteIndex);
    void showMerged();
    void refreshMerged();
    // A row of the merged table was chosen: that site's page, scrolled to the item.
    void showItem(int siteIndex, int position);
    void showSummary();
    void freezeWhenHidden(Browser *browser);
    bool mayFreeze(Browser *browser) const;
    ResultPage *pageOf(const Browser *browser);
    LaunchRequest requestOf(const Browser *browser) const;
    void lstSelectSiteContextMenu(const QPoint &pos);
    void wbProgressChange(Browser *browser, int progress, int maximum);
    void wbNavigateComplete2(Browser *browser);
    // reported holds what the browser told: one direction, the other unknown.
    void wbCommandStateChange(Browser *browser, const HistoryState &reported);
    void showHistory(const HistoryState &history);

    Database &m_db;
    Prompter &m_prompter;
    SearchFieldsPanel &m_fields;
    SearchWidgets m_w;
    BrowserFactory m_browsers;
    std::function<SearchTargets()> m_targets;
    SearchRun *m_run = nullptr;
    QWidget *m_blank = nullptr;
    QVector<ResultPage> m_pages;
    QVector<int> m_relativeIndex;
    std::unique_ptr<SearchedSiteEntries> m_entries;
    MergedResults m_merged;
    QString m_findText;
    QString m_termToMark; // the first term typed
    bool m_markTerms = true;
    QWidget *m_findBar = nullptr;
    QLineEdit *m_findBox = nullptr;
    QCheckBox *m_markBox = nullptr;
    void markShownPage();
    int m_livePageLimit = kDefaultLivePages;
    QVector<QPointer<Browser>> m_shownOrder; // browsers, the one shown longest ago first
    void limitLivePages();
    QTimer *m_mergedRefresh = nullptr;
    static constexpr int kMergedRefreshMs = 250;
    ResultsTable *m_table = nullptr;
    QTabBar *m_viewTabs = nullptr;
    QVector<std::pair<QString, QString>> m_terms; // field name, value typed: of the run
    int m_currentSiteIndex = 0;
    QPointer<Browser> m_currentBrowser;
    bool m_searchMode = false;
    bool m_choosing = false; // lstSelectSiteClick is choosing a site: it shows the site's page itself
    QAction *m_closeResult = nullptr;
};
