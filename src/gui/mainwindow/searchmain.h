#pragma once

#include "core/recipe/launchpage.h"
#include "core/recipe/siterecipe.h"
#include "core/run/fanoutsettings.h"
#include "core/store/database.h"
#include "gui/learn/addwebsitehost.h"
#include "gui/project/projecthooks.h"
#include "gui/web/browser.h"
#include "gui/widgets/shellopen.h"

#include <QMainWindow>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class BrowserToolbar;
class PageLauncher;
class LoginSecrets;
class SecretStore;
class KeyboardState;
class Prompter;
class ProjectLifecycle;
class Ribbon;
class SearchFieldsPanel;
class ResultsPane;
class SearchRun;
class SiteSelection;
class SiteEditing;
class SiteTesting;
class CatalogueExchange;
class BackgroundChecks;
class QTimer;
class ReplayWayCheck;
class TfrmAddWebsite;
class TfrmCategories;
class TfrmEditSite;
class TfrmSplash;
class QAction;
class QCheckBox;
class QLabel;
class QListView;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;

// The main window: builds the frame (ribbon, panes, status bar), owns the shared connection and
// the controllers, and wires the commands to them.
class TfrmMain final : public QMainWindow, public ProjectHooks, public AddWebsiteHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmMain)

public:
    struct Options
    {
        QString programFolder; // with a trailing separator
        QString configFolder; // for mru.txt and settings.txt; the program folder when empty
        QString cacheFolder; // the browsers' cache, named in the support report
        QString startupProject; // opened at start-up in place of the first recent project
        int splashMilliseconds = 5000;
        // Shows a document inside the program when the desktop has nothing to open it with; true
        // when shown. Empty: Korvalt's own document window.
        std::function<bool(const QUrl &)> showDocumentInside;
        // Where the passwords of logins are kept; not owned, it must outlive the window. Null: the
        // desktop's Secret Service (KeychainSecretStore).
        SecretStore *secrets = nullptr;
    };

    // browsers makes every embedded browser (result pages, the add-website dialog).
    TfrmMain(Prompter &prompter, ShellOpener shellOpen, BrowserFactory browsers, const Options &options,
        QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Browsers that visit sites as a newcomer, for checking a newly learnt site (see
    // TfrmAddWebsite::setCleanBrowsers); without them the checks use the ordinary browsers.
    void setCleanBrowsers(BrowserFactory browsers);

    // Runs the start-up sequence the first time; later activations change nothing.
    void FormActivate();
    bool isInitialised() const { return m_initialised; }
    // Another copy was started on this program folder: come to the front and, when file is not
    // empty, open it as a recent project is opened, asking about unsaved changes first (the
    // question names file). While a dialog, a menu or a question of the prompter is open, the
    // command that opened it still works on the project it started with: the file is opened once
    // all of them have closed. Of the files handed over meanwhile, only the last is opened.
    void activateFromOutside(const QString &file);
    void FormResize();

    void dxImportBacklinksClick();
    // Test Sites: every ticked site's learnt search, sent with its learnt values.
    void dxTestSitesClick();
    void dxBarLargeButton1Click();
    void dxBarLargeButton5Click();
    void dxBarLargeButton2Click();
    // Where the user guide is: the program folder, beside the executable (a build tree), or the
    // installed share folder; the program folder's path when it is nowhere.
    QString userGuidePath() const;
    // Where the guide is looked for, in that order.
    QStringList userGuideCandidates() const;
    // The lines of the About box: version, licence, and the versions of Qt and its web engine.
    static QString aboutDetails();
    // The short diagnostic report of Technical Support: versions, the desktop, the folders in use
    // and the settings that shape a search; nothing of the project.
    QString supportReport();

    void panURLResize();
    void panTopSearchResize();
    // Opens a result page in the default web browser as it was sent (PageLauncher); whether a
    // handler took it is not reported to anyone.
    void BrowseURL(const LaunchRequest &request);
    // Every loaded result page of the run in the default web browser; asks first above ten.
    void bLaunchAllClick();

    // Marks the project modified (every change to the working copy).
    void SetDirty() override;

    Database &database() { return m_db; }
    ProjectLifecycle &lifecycle() { return *m_lifecycle; }
    SiteSelection &selection() { return *m_selection; }
    SearchFieldsPanel &searchFields() { return *m_fields; }
    ResultsPane &resultsPane() { return *m_search; }
    SearchRun &searchRun();
    TfrmSplash *splash() const { return m_splash; }

    // ProjectHooks
    void emptyLists() override;
    void populateFilterCategories() override;
    void refreshSites() override;
    void searchFieldsReplaced() override;
    void checkIfOneOrMoreSitesSelected() override;

    // AddWebsiteHost
    QStringList categoryNames() const override;
    QStringList categoryIds() const override;
    void tickCategory(int index) override;
    void siteAdded() override;
    void searchFieldsChanged() override;
    void checkInBackground(const QString &siteId, const QString &siteName, const SiteRecipe &stored,
        std::unique_ptr<ReplayWayCheck> check) override;
    BackgroundChecks &siteChecks() { return *m_siteChecks; }
    // What the status bar's notice says now (the latest verdict of a background check); empty when
    // nothing is to be told.
    QString notice() const;
    TfrmAddWebsite *addWebsiteDialog() const { return m_addWebsite; }
    TfrmCategories *categoriesDialog() const { return m_categories; }
    TfrmEditSite *editSiteDialog() const { return m_editSite; }
    SiteEditing &siteEditing() { return *m_editing; }
    CatalogueExchange &catalogueExchange() { return *m_exchange; }
    SiteTesting &siteTesting() { return *m_testing; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *makeAction(const char *name, const QString &caption, const QString &icon);
    void buildRibbon();
    // The keys of the result area and the window that no visible command carries.
    void buildShortcuts();
    QWidget *buildLeftPane();
    QWidget *buildRightPane();
    void buildStatusBar();
    // False when the user cancelled closing.
    bool FormCloseQuery();
    // fanout.txt in the config folder: "max_loads=N" and "max_loads_per_host=N", one a line.
    void readFanOutSettings();
    void writeFanOutSettings();
    void showProjectName(const QString &path);
    // A background check decided how a saved site is searched: the way is stored unless the site
    // changed meanwhile, and the user is told in the status bar.
    void wayDecidedLater(const QString &siteId, const QString &siteName, const SiteRecipe &stored,
        const SiteRecipe &checked, const QString &summary);
    void showNotice(const QString &text);
    // An import or its undo changed the catalogue: the lists are read again, with categories ticked.
    void catalogueImported(const QStringList &categoryIds);
    // Keeps way as the site's way when a search found that it works and the site's own did not;
    // the project is modified when the catalogue took it.
    void keepWay(const QString &siteId, const SiteRecipe &searchedWith, SiteRecipe::Way way);
    // Ticks every category when none is ticked, so that a project never opens on an empty site list.
    void tickAllWhenNoneTicked();
    // A modal dialog, a popup or a prompter's question is open: an event handled now runs inside
    // the command that opened it.
    bool inTheMiddleOfSomething() const;
    // Opens the file handed over last, unless something is open; then tries again a little later.
    void openHandedOver();
    // ConfirmSave's question, naming the file that is about to replace the project.
    bool confirmSaveBeforeOpening(const QString &file);
    QString configFolder() const;

    Prompter &m_prompter;
    ShellOpener m_shellOpen;
    std::unique_ptr<PageLauncher> m_launcher; // Launch and Launch All, through m_shellOpen
    BrowserFactory m_browsers;
    Options m_options;
    SecretStore *m_secrets = nullptr; // m_options.secrets or m_ownSecrets
    Database m_db;
    ProjectLifecycle *m_lifecycle = nullptr;
    SearchFieldsPanel *m_fields = nullptr;
    SiteSelection *m_selection = nullptr;
    ResultsPane *m_search = nullptr;
    KeyboardState *m_keyboard = nullptr;
    TfrmSplash *m_splash = nullptr;
    TfrmAddWebsite *m_addWebsite = nullptr;
    TfrmCategories *m_categories = nullptr;
    TfrmEditSite *m_editSite = nullptr;
    SiteEditing *m_editing = nullptr;
    SiteTesting *m_testing = nullptr;
    CatalogueExchange *m_exchange = nullptr;
    std::unique_ptr<SecretStore> m_ownSecrets; // when Options::secrets is null
    LoginSecrets *m_loginSecrets = nullptr;
    bool m_initialised = false;
    bool m_starting = false;
    bool m_closeAsked = false;
    QString m_handedOver; // the file another copy handed over, not opened yet
    QTimer *m_handOverRetry = nullptr;
    QStringList m_memSettings;
    FanOutSettings m_fanOut; // as read; what the user cannot change here is written back as read

    Ribbon *m_ribbon = nullptr;
    QAction *dxNewProject, *dxOpenProject, *dxSaveProject, *dxSaveProjectAs;
    QAction *dxFirst, *dxPrev, *dxNext, *dxLast;
    QAction *dxExportResults = nullptr;
    QAction *dxSiteCategoryManagement, *dxImportBacklinks;
    QAction *dxTestSites;
    QAction *dxImportSites, *dxImportCatalogue, *dxExportCatalogue, *dxUndoImport;
    QAction *dxBarLargeButton1, *dxBarLargeButton5, *dxBarLargeButton2, *dxExit;

    QListWidget *chkCategories = nullptr;
    QCheckBox *chkSiteCategories = nullptr;
    QCheckBox *chkSitesTicked = nullptr;
    QListView *lstSites = nullptr;
    QListWidget *lstSelectSite = nullptr;
    QWidget *panRecordCount = nullptr;
    QPushButton *cxEditSite = nullptr;
    QPushButton *cxDeleteSite = nullptr;

    QWidget *panTopSearch = nullptr;
    QLabel *panPleaseSelectSite = nullptr;
    QCheckBox *chkDisablePopups = nullptr;
    QPushButton *bGo = nullptr;
    QPushButton *cxSearchAgain = nullptr;
    QScrollArea *sbSearchFields = nullptr;

    QWidget *panBrowsers = nullptr;
    QWidget *PnlBrowsers = nullptr;
    BrowserToolbar *panURL = nullptr; // bBack1, bNext1, bStop1, bRefresh1, panDisplayURL, edLink2
    QPushButton *bCopy = nullptr, *bLaunch = nullptr, *bLaunchAll = nullptr;
    QStackedWidget *pcBrowsers = nullptr;
    QProgressBar *pb = nullptr;

    QLabel *m_keyboardPanel = nullptr;
    QLabel *m_noticePanel = nullptr;
    QTimer *m_noticeTimer = nullptr;
    BackgroundChecks *m_siteChecks = nullptr;
    QLabel *m_modifiedPanel = nullptr;
    QLabel *m_fileNamePanel = nullptr;
};
