/*
 * TfrmMain is the main window. It builds the ribbon, a left pane of category and site lists, a
 * right pane of search fields and result browsers, and the status bar, then hands those widgets to
 * helper objects. ProjectLifecycle opens and saves projects, SiteSelection keeps the ticks and
 * lists, SearchFieldsPanel and SearchRun run searches, and SiteTester, SiteEditing and the dialogs
 * handle sites; the window wires their signals to each other and to its actions. Start-up is
 * deferred to FormActivate, which reads settings files from the config folder and opens a project,
 * and closing writes those files back. Resize events from watched panels drive the layout of the
 * hand-placed buttons and boxes.
 */
#include "searchmain.h"

#include "appinfo.h"
#include "catalogue/addweb.h"
#include "catalogue/categories.h"
#include "catalogue/editsite.h"
#include "catalogue/siteediting.h"
#include "project/projectlifecycle.h"
#include "search/requestbuilder.h"
#include "search/searchrun.h"
#include "search/sitetester.h"
#include "selection/searchfieldspanel.h"
#include "selection/siteselection.h"
#include "splash.h"
#include "store/cataloguestore.h"
#include "store/databaseerror.h"
#include "store/textlines.h"
#include "ui/browsertoolbar.h"
#include "ui/documentwindow.h"
#include "ui/keyboardstate.h"
#include "ui/prompter.h"
#include "ui/ribbon.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

// The resources live in a static library: name them, or the linker may leave them out.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

// Builds the strip above a list: the tick-all box on the left, the caption centred, and a spacer
// as wide as the box on the right so that the caption sits in the middle. The box is reparented
// into the strip and starts ticked.
QWidget *paneHeader(const QString &caption, QCheckBox *tickAll, QWidget *parent)
{
    auto *header = new QFrame(parent);
    header->setProperty("class", QStringLiteral("paneHeader"));
    header->setFixedHeight(24);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(4, 0, 4, 0);
    tickAll->setParent(header);
    tickAll->setChecked(true);
    tickAll->setToolTip(QObject::tr("Tick or untick all"));
    layout->addWidget(tickAll);
    auto *label = new QLabel(caption, header);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(15);
    label->setFont(font);
    layout->addWidget(label, 1);
    layout->addSpacing(tickAll->sizeHint().width());
    return header;
}

// Icons come from the compiled-in resources: icon("search") loads ":/icons/search.svg".
QIcon icon(const QString &name)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(name));
}

} // namespace

TfrmMain::TfrmMain(Prompter &prompter, ShellOpener shellOpen, BrowserFactory browsers, const Options &options,
    QWidget *parent)
    : QMainWindow(parent)
    , m_prompter(prompter)
    , m_shellOpen(std::move(shellOpen))
    , m_browsers(std::move(browsers))
    , m_options(options)
{
    // Runs before any icon() call, since every icon is read from the resources this registers.
    initResources();
    setObjectName(QStringLiteral("TfrmMain"));
    setWindowTitle(AppInfo::kCaption + QStringLiteral("[*]"));
    setWindowIcon(icon(QStringLiteral("korvalt")));
    setMinimumSize(900, 560);
    resize(1528, 637);
    // Example: an available area of 1280 by 720 keeps the 900 by 560 minimum, shrinks the size
    // from 1528 by 637 to 1280 by 637, then centres the window. Without a primary screen the
    // designed size stands.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // A small screen (or a large scale factor) must not put the window's edges off the screen.
        const QRect available = screen->availableGeometry();
        setMinimumSize(minimumSize().boundedTo(available.size()));
        resize(qMin(width(), available.width()), qMin(height(), available.height()));
        move(available.center() - rect().center());
    }

    // Created before the panes and the other helpers; m_db is handed to it and to each helper made
    // later.
    m_lifecycle = new ProjectLifecycle(m_db, m_prompter, m_options.programFolder, this);
    m_lifecycle->setConfigFolder(configFolder());

    // Order matters: buildRibbon creates the actions and m_ribbon, and the pane builders create
    // the widgets that the helpers below are given pointers to.
    buildRibbon();
    auto *central = new QWidget(this);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(m_ribbon);
    auto *split = new QSplitter(Qt::Horizontal, central);
    split->setObjectName(QStringLiteral("splitLeft"));
    split->setHandleWidth(7);
    split->setChildrenCollapsible(false);
    split->addWidget(buildLeftPane());
    split->addWidget(buildRightPane());
    split->setStretchFactor(1, 1);
    // Starting widths of the two panes. The right pane takes any extra width through its stretch
    // factor, and neither pane can be collapsed.
    split->setSizes({ 321, 1200 });
    centralLayout->addWidget(split, 1);
    setCentralWidget(central);
    buildStatusBar();

    // The field panel, the selection and the search run each get the widgets they drive. SearchRun
    // needs the other two, so it is made last.
    m_fields = new SearchFieldsPanel(sbSearchFields, this);
    SelectionWidgets w;
    w.chkCategories = chkCategories;
    w.chkSiteCategories = chkSiteCategories;
    w.chkSitesTicked = chkSitesTicked;
    w.lstSites = lstSites;
    w.panRecordCount = panRecordCount;
    w.cxEditSite = cxEditSite;
    w.cxDeleteSite = cxDeleteSite;
    m_selection = new SiteSelection(m_db, m_prompter, w, this);
    SearchWidgets sw;
    sw.panTopSearch = panTopSearch;
    sw.panPleaseSelectSite = panPleaseSelectSite;
    sw.chkDisablePopups = chkDisablePopups;
    sw.sbSearchFields = sbSearchFields;
    sw.bGo = bGo;
    sw.cxSearchAgain = cxSearchAgain;
    sw.lstSelectSite = lstSelectSite;
    sw.panBrowsers = panBrowsers;
    sw.PnlBrowsers = PnlBrowsers;
    sw.pcBrowsers = pcBrowsers;
    sw.pb = pb;
    sw.toolbar = panURL;
    sw.dxSiteCategoryManagement = dxSiteCategoryManagement;
    sw.dxImportBacklinks = dxImportBacklinks;
    sw.dxFirst = dxFirst;
    sw.dxPrev = dxPrev;
    sw.dxNext = dxNext;
    sw.dxLast = dxLast;
    m_search = new SearchRun(m_db, m_prompter, *m_selection, *m_fields, sw, m_browsers, this);
    // The selection and the search run are linked only through these signals: tick changes update
    // the search's readiness, an emptied site list hides the results, and the search run tells the
    // selection when search mode starts and ends.
    connect(m_selection, &SiteSelection::siteTicksChanged, m_search, &SearchRun::showReadiness);
    connect(m_selection, &SiteSelection::siteListEmptied, m_search, &SearchRun::hideResults);
    connect(m_selection, &SiteSelection::searchedSiteChosen, m_search, &SearchRun::selectSearchedSite);
    connect(m_search, &SearchRun::searchModeEntered, m_selection, &SiteSelection::enterSearchMode);
    connect(m_search, &SearchRun::searchModeLeft, m_selection, &SiteSelection::leaveSearchMode);
    connect(m_search, &SearchRun::searchedSiteUnselected, m_selection, &SiteSelection::unlockCategories);
    // Set only once m_selection and m_search exist; window methods such as emptyLists and
    // refreshSites call straight into both.
    m_lifecycle->setHooks(this);

    // setWindowModified fills the "[*]" placeholder of the title, so the title mark, the status
    // panel and the Save action change together.
    connect(m_lifecycle, &ProjectLifecycle::modifiedChanged, this, [this](bool modified) {
        m_modifiedPanel->setText(modified ? QStringLiteral("Modified") : QString());
        dxSaveProject->setEnabled(modified);
        setWindowModified(modified);
    });
    // The same text goes to the status panel and its tooltip (useful for paths wider than the
    // 300-pixel panel) and, cut down to its file name, to the title and the ribbon.
    connect(m_lifecycle, &ProjectLifecycle::fileNameShown, this, [this](const QString &text) {
        m_fileNamePanel->setText(text);
        m_fileNamePanel->setToolTip(text);
        showProjectName(text);
    });
    // The recent list travels both ways: the lifecycle fills the application menu, and a click on
    // an entry goes back to the lifecycle for opening.
    connect(m_lifecycle, &ProjectLifecycle::recentListChanged, m_ribbon->applicationMenu(),
        &ApplicationMenu::setRecentItems);
    connect(m_ribbon->applicationMenu(), &ApplicationMenu::recentItemClicked, m_lifecycle,
        &ProjectLifecycle::dxBarApplicationMenu1ExtraPaneItemClick);

    connect(dxNewProject, &QAction::triggered, m_lifecycle, &ProjectLifecycle::dxNewProjectClick);
    connect(dxOpenProject, &QAction::triggered, m_lifecycle, &ProjectLifecycle::dxOpenProjectClick);
    connect(dxSaveProject, &QAction::triggered, m_lifecycle, &ProjectLifecycle::dxSaveProjectClick);
    connect(dxSaveProjectAs, &QAction::triggered, m_lifecycle, &ProjectLifecycle::dxSaveProjectAsClick);
    connect(dxFirst, &QAction::triggered, m_selection, &SiteSelection::dxFirstClick);
    connect(dxPrev, &QAction::triggered, m_selection, &SiteSelection::dxPrevClick);
    connect(dxNext, &QAction::triggered, m_selection, &SiteSelection::dxNextClick);
    connect(dxLast, &QAction::triggered, m_selection, &SiteSelection::dxLastClick);
    connect(dxBarLargeButton1, &QAction::triggered, this, &TfrmMain::dxBarLargeButton1Click);
    connect(dxBarLargeButton5, &QAction::triggered, this, &TfrmMain::dxBarLargeButton5Click);
    connect(dxBarLargeButton2, &QAction::triggered, this, &TfrmMain::dxBarLargeButton2Click);
    connect(dxExit, &QAction::triggered, this, &QWidget::close);
    // Selects the whole address in the box as well as copying it, so the user sees what went to
    // the clipboard.
    connect(bCopy, &QPushButton::clicked, this, [this] {
        QLineEdit *edLink2 = panURL->addressBox();
        edLink2->selectAll();
        QApplication::clipboard()->setText(edLink2->text());
    });
    connect(bLaunch, &QPushButton::clicked, this, [this] { BrowseURL(panURL->addressBox()->text()); });
    connect(bLaunchAll, &QPushButton::clicked, this, &TfrmMain::bLaunchAllClick);

    // The windows of the program, in their order: the category manager, the splash window, the
    // add-website dialog, the edit-site dialog.
    const auto setDirty = [this] { SetDirty(); };
    // Each dialog marks the project modified through setDirty, which goes on to the lifecycle. The
    // add-website dialog also receives the working copy's path and the window itself.
    m_categories = new TfrmCategories(m_db, m_prompter, setDirty, this);
    m_splash = new TfrmSplash(this, m_options.splashMilliseconds);
    m_addWebsite
        = new TfrmAddWebsite(m_db, m_prompter, m_browsers, m_lifecycle->workingCopyPath(), *this, this);
    m_editSite = new TfrmEditSite(m_db, m_prompter, this);
    m_editing = new SiteEditing(m_db, m_prompter, *m_selection, *m_editSite, *m_categories, setDirty, this);
    connect(dxImportBacklinks, &QAction::triggered, this, &TfrmMain::dxImportBacklinksClick);
    // Shares the selection's site list, whose ticks dxTestSitesClick counts before starting it.
    m_tester = new SiteTester(m_db, m_browsers, m_selection->sites(), this);
    // Test Sites is open when Add Website is (a project, no search on show), unless a test runs.
    connect(dxImportBacklinks, &QAction::changed, this,
        [this] { dxTestSites->setEnabled(dxImportBacklinks->isEnabled() && !m_tester->isRunning()); });
    connect(dxTestSites, &QAction::triggered, this, &TfrmMain::dxTestSitesClick);
    // The running count replaces both the action's text and its icon text, for example "Testing
    // sites: 3 of 12"; the finished handler below puts "Test Sites" back.
    connect(m_tester, &SiteTester::progress, this, [this](int done, int total) {
        const QString text = QStringLiteral("Testing sites: %1 of %2").arg(done).arg(total);
        dxTestSites->setText(text);
        dxTestSites->setIconText(text);
    });
    // Queued: the result is shown once the last site's browser has finished its own signals.
    connect(
        m_tester, &SiteTester::finished, this,
        [this](const QList<SiteTester::Problem> &problems) {
            // total comes from the tester, not from problems, so the message reads like "2 of 12
            // sites need attention". The action is re-enabled only when Add Website is enabled
            // too.
            const int total = m_tester->total();
            dxTestSites->setText(QStringLiteral("Test Sites"));
            dxTestSites->setIconText(QStringLiteral("Test Sites"));
            dxTestSites->setEnabled(dxImportBacklinks->isEnabled());
            if (problems.isEmpty()) {
                m_prompter.information(
                    QStringLiteral("All %1 ticked sites answered as when they were learnt.").arg(total));
                return;
            }
            QStringList lines {
                QStringLiteral("%1 of %2 sites need attention:").arg(problems.size()).arg(total)
            };
            for (const SiteTester::Problem &problem : problems)
                lines << QStringLiteral("%1 \u2014 %2").arg(problem.siteName, problem.reason);
            m_prompter.warning(lines.join(QLatin1Char('\n')));
        },
        Qt::QueuedConnection);
    connect(dxSiteCategoryManagement, &QAction::triggered, m_editing,
        &SiteEditing::dxSiteCategoryManagementClick);
    connect(cxEditSite, &QPushButton::clicked, m_editing, &SiteEditing::cxEditSiteClick);
    connect(cxDeleteSite, &QPushButton::clicked, m_editing, &SiteEditing::cxDeleteSiteClick);
    // A double click on a site edits it, as the Edit Site button does.
    connect(lstSites, &QListView::doubleClicked, m_editing, &SiteEditing::cxEditSiteClick);

    // Bound last, because onPage captures panURL's buttons at bind time and the handlers use
    // m_search and PnlBrowsers.
    buildShortcuts();

    // eventFilter lays out these panels' hand-placed children on their resize events; panBrowsers
    // is watched from buildRightPane for show and hide.
    panURL->installEventFilter(this);
    panTopSearch->installEventFilter(this);
    panRecordCount->installEventFilter(this);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::setCleanBrowsers(BrowserFactory browsers)
{
    m_addWebsite->setCleanBrowsers(std::move(browsers));
}

// Each action is also added to the window itself, so its shortcut works anywhere in the window,
// whether or not a ribbon button shows it.
QAction *TfrmMain::makeAction(const char *name, const QString &caption, const QString &iconName)
{
    auto *action = new QAction(icon(iconName), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setIconVisibleInMenu(true);
    // Tool buttons show the icon text, which Qt derives by dropping "&" and a trailing "...": the
    // ellipsis tells that a dialog follows, so it stays.
    action->setIconText(QString(caption).remove(QLatin1Char('&')));
    addAction(action);
    return action;
}

void TfrmMain::buildShortcuts()
{
    // Binds each key to the same handler with window context, so the keys work from any child
    // widget of the main window.
    const auto bind = [this](std::initializer_list<QKeySequence> keys, auto handler) {
        for (const QKeySequence &key : keys) {
            auto *shortcut = new QShortcut(key, this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, handler);
        }
    };
    // The keys of a browser's tabs and pages, for the searched sites and their result pages. The
    // site steps wrap around at either end, as tabs do.
    bind({ QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown) }, [this] {
        // Example with three searched sites and the last one shown: dxNext is disabled, so dxFirst
        // is triggered and the first site comes back. Outside search mode the keys do nothing.
        if (m_search->inSearchMode())
            (dxNext->isEnabled() ? dxNext : dxFirst)->trigger();
    });
    bind({ QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp) },
        [this] {
            // The mirror of the forward step: on the first site dxPrev is disabled, so the key
            // wraps to dxLast.
            if (m_search->inSearchMode())
                (dxPrev->isEnabled() ? dxPrev : dxLast)->trigger();
        });
    // Clicking a disabled button does nothing: the keys follow what the buttons allow.
    // A result page must be on show: after New Search the buttons keep their last state.
    const auto onPage = [this](QToolButton *button) {
        // The button pointer is taken when the shortcut is bound. When a key is pressed, the
        // handler checks search mode and that the result pages are visible before clicking.
        return [this, button] {
            if (m_search->inSearchMode() && PnlBrowsers->isVisible())
                button->click();
        };
    };
    bind({ QKeySequence(Qt::ALT | Qt::Key_Left) }, onPage(panURL->backButton()));
    bind({ QKeySequence(Qt::ALT | Qt::Key_Right) }, onPage(panURL->forwardButton()));
    bind({ QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R) }, onPage(panURL->refreshButton()));
    bind({ QKeySequence(Qt::Key_Escape) }, onPage(panURL->stopButton()));
    // Moves to the address box only while it is shown in search mode, and selects its text so that
    // typing replaces it.
    bind({ QKeySequence(Qt::CTRL | Qt::Key_L) }, [this] {
        QLineEdit *edLink2 = panURL->addressBox();
        if (!m_search->inSearchMode() || !edLink2->isVisible())
            return;
        edLink2->setFocus(Qt::ShortcutFocusReason);
        edLink2->selectAll();
    });
}

void TfrmMain::buildRibbon()
{
    // Uses the platform's standard keys where there is one (New, Open, Save, Help) and fixed
    // Ctrl+Shift+S and Ctrl+Q otherwise.
    dxNewProject = makeAction("dxNewProject", QStringLiteral("&New Project"), QStringLiteral("new-project"));
    dxNewProject->setShortcut(QKeySequence::New);
    dxOpenProject
        = makeAction("dxOpenProject", QStringLiteral("&Open Project"), QStringLiteral("open-project"));
    dxOpenProject->setShortcut(QKeySequence::Open);
    dxSaveProject
        = makeAction("dxSaveProject", QStringLiteral("Save Project"), QStringLiteral("save-project"));
    dxSaveProject->setShortcut(QKeySequence::Save);
    // Starts disabled; the lifecycle's modifiedChanged handler in the constructor is what enables
    // it.
    dxSaveProject->setEnabled(false);
    dxSaveProjectAs = makeAction(
        "dxSaveProjectAs", QStringLiteral("Save Project &As..."), QStringLiteral("save-project-as"));
    dxSaveProjectAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    dxFirst = makeAction("dxFirst", QStringLiteral("First Site"), QStringLiteral("first-site"));
    dxPrev = makeAction("dxPrev", QStringLiteral("Previous Site"), QStringLiteral("previous-site"));
    dxNext = makeAction("dxNext", QStringLiteral("Next Site"), QStringLiteral("next-site"));
    dxLast = makeAction("dxLast", QStringLiteral("Last Site"), QStringLiteral("last-site"));
    for (QAction *a : { dxFirst, dxPrev, dxNext, dxLast })
        a->setEnabled(false);
    dxSiteCategoryManagement = makeAction("dxSiteCategoryManagement",
        QStringLiteral("Site Category Management"), QStringLiteral("category-management"));
    dxImportBacklinks
        = makeAction("dxImportBacklinks", QStringLiteral("Add Website"), QStringLiteral("add-website"));
    // Starts disabled. Any change to its state re-checks Test Sites through the changed connection
    // in the constructor.
    dxImportBacklinks->setEnabled(false);
    dxTestSites = makeAction("dxTestSites", QStringLiteral("Test Sites"), QStringLiteral("refresh"));
    dxTestSites->setEnabled(false);
    dxBarLargeButton1
        = makeAction("dxBarLargeButton1", QStringLiteral("User Guide"), QStringLiteral("user-guide"));
    dxBarLargeButton1->setShortcut(QKeySequence::HelpContents);
    dxBarLargeButton5 = makeAction(
        "dxBarLargeButton5", QStringLiteral("Technical Support"), QStringLiteral("technical-support"));
    dxBarLargeButton2
        = makeAction("dxBarLargeButton2", QStringLiteral("About Application"), QStringLiteral("about"));
    dxExit = makeAction("dxExit", QStringLiteral("E&xit"), QStringLiteral("exit"));
    dxExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    // The tooltip is the caption without its "&" followed by the key, for example "New Project
    // (Ctrl+N)"; an action without a shortcut keeps its default tooltip.
    for (QAction *a : { dxNewProject, dxOpenProject, dxSaveProject, dxSaveProjectAs }) {
        if (!a->shortcut().isEmpty())
            a->setToolTip(a->text().remove(QLatin1Char('&')) + QStringLiteral(" (")
                + a->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }

    m_ribbon = new Ribbon(this);
    m_ribbon->setDocumentName(QStringLiteral("Untitled Project"));
    m_ribbon->addTab(QStringLiteral("Search Multiple Website at Once!"));
    m_ribbon->addGroup(QStringLiteral("Project Management"));
    for (QAction *a : { dxNewProject, dxOpenProject, dxSaveProject, dxSaveProjectAs })
        m_ribbon->addLargeButton(a);
    m_ribbon->addGroup(QStringLiteral("Browse"));
    for (QAction *a : { dxFirst, dxPrev, dxNext, dxLast })
        m_ribbon->addLargeButton(a);
    m_ribbon->addGroup(QStringLiteral("Configuration"));
    for (QAction *a : { dxSiteCategoryManagement, dxImportBacklinks, dxTestSites, dxBarLargeButton1,
             dxBarLargeButton5, dxBarLargeButton2 })
        m_ribbon->addLargeButton(a);
    for (QAction *a : { dxNewProject, dxOpenProject, dxSaveProject })
        m_ribbon->addQuickAccess(a);

    ApplicationMenu *menu = m_ribbon->applicationMenu();
    menu->addAction(dxNewProject);
    menu->addSeparator();
    menu->addAction(dxOpenProject);
    menu->addAction(dxSaveProject);
    menu->addAction(dxSaveProjectAs);
    menu->addSeparator();
    menu->addAction(dxExit);
}

QWidget *TfrmMain::buildLeftPane()
{
    // A vertical splitter with the category list above and the site list below, starting at
    // heights of 265 and 400; 220 pixels is the narrowest the left pane gets.
    auto *panLeft = new QSplitter(Qt::Vertical);
    panLeft->setObjectName(QStringLiteral("panLeft"));
    panLeft->setHandleWidth(7);
    panLeft->setChildrenCollapsible(false);
    panLeft->setMinimumWidth(220);

    QFont listFont = font();
    listFont.setPixelSize(14);

    auto *top = new QWidget(panLeft);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    // Created without a parent; paneHeader places it into the header and ticks it.
    chkSiteCategories = new QCheckBox;
    chkSiteCategories->setObjectName(QStringLiteral("chkSiteCategories"));
    topLayout->addWidget(paneHeader(QStringLiteral("Site Categories"), chkSiteCategories, top));
    chkCategories = new QListWidget(top);
    chkCategories->setObjectName(QStringLiteral("chkCategories"));
    chkCategories->setFont(listFont);
    chkCategories->setUniformItemSizes(true);
    chkCategories->setTextElideMode(Qt::ElideRight);
    topLayout->addWidget(chkCategories, 1);

    auto *bottom = new QWidget(panLeft);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    chkSitesTicked = new QCheckBox;
    chkSitesTicked->setObjectName(QStringLiteral("chkSitesTicked"));
    bottomLayout->addWidget(paneHeader(QStringLiteral("Sites"), chkSitesTicked, bottom));
    lstSites = new QListView(bottom);
    lstSites->setObjectName(QStringLiteral("lstSites"));
    lstSites->setFont(listFont);
    lstSites->setUniformItemSizes(true);
    lstSites->setSelectionMode(QAbstractItemView::SingleSelection);
    lstSites->setTextElideMode(Qt::ElideRight);
    bottomLayout->addWidget(lstSites, 1);
    // Shares the bottom area with lstSites but starts hidden. Both have stretch 1, so whichever is
    // shown fills the space.
    lstSelectSite = new QListWidget(bottom);
    lstSelectSite->setObjectName(QStringLiteral("lstSelectSite"));
    lstSelectSite->setFont(listFont);
    lstSelectSite->setUniformItemSizes(true);
    lstSelectSite->hide();
    bottomLayout->addWidget(lstSelectSite, 1);

    // The two buttons are placed by hand at x 0 and 200; eventFilter calls the selection's
    // panRecordCountResize when this panel resizes.
    panRecordCount = new QWidget(bottom);
    panRecordCount->setObjectName(QStringLiteral("panRecordCount"));
    panRecordCount->setAttribute(Qt::WA_StyledBackground, true);
    panRecordCount->setFixedHeight(40);
    cxEditSite = new QPushButton(QStringLiteral("Edit Site"), panRecordCount);
    cxEditSite->setObjectName(QStringLiteral("cxEditSite"));
    cxEditSite->setGeometry(0, 2, 121, 36);
    cxDeleteSite = new QPushButton(QStringLiteral("Delete Site"), panRecordCount);
    cxDeleteSite->setObjectName(QStringLiteral("cxDeleteSite"));
    cxDeleteSite->setGeometry(200, 2, 121, 36);
    panRecordCount->hide();
    bottomLayout->addWidget(panRecordCount);

    panLeft->addWidget(top);
    panLeft->addWidget(bottom);
    panLeft->setSizes({ 265, 400 });
    return panLeft;
}

QWidget *TfrmMain::buildRightPane()
{
    auto *right = new QWidget;
    right->setObjectName(QStringLiteral("panRight"));
    auto *layout = new QVBoxLayout(right);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A fixed 96-pixel strip with no layout: its children are placed by absolute geometry, and
    // panTopSearchResize keeps the right-hand ones against the right edge.
    panTopSearch = new QWidget(right);
    panTopSearch->setObjectName(QStringLiteral("panTopSearch"));
    panTopSearch->setAttribute(Qt::WA_StyledBackground, true);
    panTopSearch->setFixedHeight(96);
    auto *title = new QFrame(panTopSearch);
    title->setProperty("class", QStringLiteral("paneHeader"));
    title->setObjectName(QStringLiteral("panSearchTitle"));
    auto *titleLabel = new QLabel(QStringLiteral("Search"), title);
    titleLabel->setAlignment(Qt::AlignCenter);
    auto *titleLayout = new QHBoxLayout(title);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(titleLabel);
    // 2000 wide only to begin with; panTopSearchResize sets the title to the strip's width.
    title->setGeometry(0, 0, 2000, 24);

    cxSearchAgain
        = new QPushButton(icon(QStringLiteral("new-search")), QStringLiteral("New Search"), panTopSearch);
    cxSearchAgain->setObjectName(QStringLiteral("cxSearchAgain"));
    cxSearchAgain->setGeometry(0, 26, 105, 67);
    cxSearchAgain->setIconSize(QSize(24, 24));
    cxSearchAgain->hide();
    bGo = new QPushButton(icon(QStringLiteral("search")), QStringLiteral("Search"), panTopSearch);
    bGo->setObjectName(QStringLiteral("bGo"));
    bGo->setGeometry(400, 26, 105, 67);
    bGo->setIconSize(QSize(32, 32));
    bGo->setToolTip(QStringLiteral("Search the ticked sites (Enter)"));
    bGo->hide();
    panPleaseSelectSite = new QLabel(panTopSearch);
    panPleaseSelectSite->setObjectName(QStringLiteral("panPleaseSelectSite"));
    panPleaseSelectSite->setGeometry(112, 37, 300, 41);
    QFont guidance = panPleaseSelectSite->font();
    guidance.setPixelSize(15);
    panPleaseSelectSite->setFont(guidance);
    // The field boxes are placed in this scroll area, beside where New Search appears;
    // panTopSearchResize sets its left edge and width on every resize.
    sbSearchFields = new QScrollArea(panTopSearch);
    sbSearchFields->setObjectName(QStringLiteral("sbSearchFields"));
    sbSearchFields->setFrameShape(QFrame::NoFrame);
    sbSearchFields->viewport()->setAutoFillBackground(false);
    sbSearchFields->setStyleSheet(QStringLiteral("QScrollArea#sbSearchFields, QWidget#sbSearchFieldsContents "
                                                 "{ background: transparent; }"));
    sbSearchFields->setGeometry(112, 31, 300, 161);
    sbSearchFields->hide();
    chkDisablePopups = new QCheckBox(QStringLiteral("Disable Popup Windows"), panTopSearch);
    chkDisablePopups->setObjectName(QStringLiteral("chkDisablePopups"));
    chkDisablePopups->setGeometry(400, 98, 145, 17);
    chkDisablePopups->adjustSize();
    chkDisablePopups->hide();
    layout->addWidget(panTopSearch);

    panBrowsers = new QWidget(right);
    panBrowsers->setObjectName(QStringLiteral("panBrowsers"));
    auto *browsersLayout = new QVBoxLayout(panBrowsers);
    browsersLayout->setContentsMargins(0, 0, 0, 0);
    browsersLayout->setSpacing(0);
    PnlBrowsers = new QWidget(panBrowsers);
    PnlBrowsers->setObjectName(QStringLiteral("PnlBrowsers"));
    auto *pnlLayout = new QVBoxLayout(PnlBrowsers);
    pnlLayout->setContentsMargins(0, 0, 0, 0);
    pnlLayout->setSpacing(0);
    // The browser toolbar in its result-strip look. The copy and launch buttons are placed inside
    // it by hand, and panURLResize fits the address frame between them.
    panURL = new BrowserToolbar(BrowserToolbar::Look::ResultStrip, PnlBrowsers);
    panURL->setObjectName(QStringLiteral("panURL"));
    bCopy
        = new QPushButton(icon(QStringLiteral("copy-url")), QStringLiteral("Copy URL to Clipboard"), panURL);
    bCopy->setObjectName(QStringLiteral("bCopy"));
    bCopy->setGeometry(160, 2, 145, 36);
    bLaunch = new QPushButton(
        icon(QStringLiteral("launch-browser")), QStringLiteral("Launch in Default Web Browser"), panURL);
    bLaunch->setObjectName(QStringLiteral("bLaunch"));
    bLaunch->setGeometry(990, 2, 193, 36);
    bLaunchAll = new QPushButton(
        icon(QStringLiteral("launch-browser")), QStringLiteral("Launch All in Default Web Browser"), panURL);
    bLaunchAll->setObjectName(QStringLiteral("bLaunchAll"));
    bLaunchAll->setGeometry(790, 2, 193, 36);
    // A button keeps its designed width unless its caption needs more, for example under a larger
    // font; panURLResize works from the widths that result.
    for (QPushButton *b : { bCopy, bLaunch, bLaunchAll })
        b->resize(qMax(b->width(), b->sizeHint().width()), 36);
    pnlLayout->addWidget(panURL);
    pcBrowsers = new QStackedWidget(PnlBrowsers);
    pcBrowsers->setObjectName(QStringLiteral("pcBrowsers"));
    pnlLayout->addWidget(pcBrowsers, 1);
    browsersLayout->addWidget(PnlBrowsers, 1);
    pb = new QProgressBar(panBrowsers);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setFixedHeight(25);
    pb->setTextVisible(false);
    pb->setValue(0);
    // Only a load in progress shows the bar; an empty one would be a blank strip under the page.
    pb->hide();
    // With the default 0 to 100 range, values from 1 to 99 show the bar, while 0 and 100 hide it,
    // so a finished or reset load leaves no empty strip.
    connect(pb, &QProgressBar::valueChanged, pb,
        [bar = pb](int value) { bar->setVisible(value > bar->minimum() && value < bar->maximum()); });
    browsersLayout->addWidget(pb);
    panBrowsers->hide();
    layout->addWidget(panBrowsers, 1);
    // Fills the space of the result area while no result page is on show.
    auto *hint
        = new QLabel(QStringLiteral("Tick the categories and sites to search on the left, type your terms "
                                    "above and press Enter.\nEach site's result page opens here."),
            right);
    hint->setObjectName(QStringLiteral("labResultHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #8a90a0;"));
    // Shares the stretch with panBrowsers; the event filter shows the hint whenever panBrowsers is
    // hidden and hides it when panBrowsers is shown.
    layout->addWidget(hint, 1);
    panBrowsers->installEventFilter(this);
    return right;
}

void TfrmMain::buildStatusBar()
{
    // A fixed 23-pixel bar: the keyboard panel takes the spare width, and the modified and
    // file-name panels sit at the right with fixed widths of 75 and 300.
    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("dxRibbonStatusBar"));
    bar->setSizeGripEnabled(true);
    bar->setFixedHeight(23);
    m_keyboardPanel = new QLabel(bar);
    m_keyboardPanel->setObjectName(QStringLiteral("panKeyboardState"));
    m_modifiedPanel = new QLabel(bar);
    m_modifiedPanel->setObjectName(QStringLiteral("panModified"));
    m_modifiedPanel->setFixedWidth(75);
    m_modifiedPanel->setAlignment(Qt::AlignCenter);
    m_fileNamePanel = new QLabel(bar);
    m_fileNamePanel->setObjectName(QStringLiteral("panFileName"));
    m_fileNamePanel->setFixedWidth(300);
    bar->addWidget(m_keyboardPanel, 1);
    bar->addPermanentWidget(m_modifiedPanel);
    bar->addPermanentWidget(m_fileNamePanel);
    setStatusBar(bar);
    m_keyboard = new KeyboardState(m_keyboardPanel, this);
}

// The config folder when one was given, else the program folder. The result is joined directly to
// names such as "settings.txt", so it must end in a separator.
QString TfrmMain::configFolder() const
{
    return m_options.configFolder.isEmpty() ? m_options.programFolder : m_options.configFolder;
}

// Example: "/projects/trip.tdl" gives the title "trip.tdl[*] — " followed by the caption, and the
// ribbon name "trip.tdl". An empty path brings back "Untitled Project".
void TfrmMain::showProjectName(const QString &path)
{
    // "[*]" is where Qt shows the modified mark; the desktop shows which project is open.
    const QString name = QFileInfo(path).fileName();
    setWindowTitle(name.isEmpty() ? AppInfo::kCaption + QStringLiteral("[*]")
                                  : name + QStringLiteral("[*] \u2014 ") + AppInfo::kCaption);
    m_ribbon->setDocumentName(name.isEmpty() ? QStringLiteral("Untitled Project") : name);
}

// Runs for each hand-over, and the window is raised every time. An empty file only raises it.
// Before start-up has succeeded, the file replaces startupProject, which FormActivate then opens
// instead of the most recent project. Afterwards the current project is first offered for saving,
// then the file is opened.
void TfrmMain::activateFromOutside(const QString &file)
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (file.isEmpty())
        return;
    if (!m_initialised) {
        // Start-up has not opened its project yet: this one takes the place of the recent one.
        m_options.startupProject = file;
        return;
    }
    m_lifecycle->ConfirmSave();
    m_lifecycle->OpenProjectFile(file);
}

void TfrmMain::FormActivate()
{
    // A message box during start-up runs its own event loop, where a further activation may
    // arrive: start-up must not begin again inside itself.
    if (m_initialised || m_starting)
        return;
    // The scope guard clears m_starting on every way out, so a failed start-up can run again on a
    // later activation.
    m_starting = true;
    const auto done = qScopeGuard([this] { m_starting = false; });
    m_lifecycle->dxNewProjectClick();

    m_splash->tag = TfrmSplash::Tag::StartingUp;
    m_splash->setMessage(QStringLiteral("Loading..."));
    // The ribbon is disabled and user input is left out of processEvents, so the splash paints
    // while no command can start during loading.
    m_ribbon->setEnabled(false);
    m_splash->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    QString escaped;
    try {
        // settings.txt holds the category IDs ticked at the last close, written by FormCloseQuery.
        // They are applied by setCategoriesTicked below, once the categories are listed.
        m_memSettings.clear();
        TextLines::read(configFolder() + QStringLiteral("settings.txt"), m_memSettings);
        readFanOutSettings();
        m_lifecycle->RefreshMRU(true);
        m_lifecycle->dxNewProjectClick();
        // A project named on the command line or by an early hand-over comes first. Otherwise the
        // first entry of the recent list is opened, and with neither, the new empty project stays.
        if (!m_options.startupProject.isEmpty())
            m_lifecycle->OpenProjectFile(QFileInfo(m_options.startupProject).absoluteFilePath());
        else if (!m_lifecycle->recentList().isEmpty())
            m_lifecycle->OpenProjectFile(m_lifecycle->recentList().constFirst());
        m_selection->PopulateFilterCategories();
        m_selection->setCategoriesTicked(m_memSettings, true);
        m_lifecycle->RefreshMRU(true);
        FormResize();
        m_initialised = true;
        m_selection->setInitialised(true);
    } catch (const std::exception &e) {
        escaped = QString::fromStdString(e.what());
    }

    m_splash->tag = TfrmSplash::Tag::StartedUp;
    // If the splash's timer has already fired, the splash closes now; otherwise it stays up,
    // showing a hand cursor.
    if (m_splash->timerFired())
        m_splash->close();
    else
        m_splash->setHandCursor(true);
    m_ribbon->setEnabled(true);

    // On failure m_initialised stays false and the tick-all rule is skipped, so a later activation
    // tries start-up again.
    if (!escaped.isEmpty()) {
        m_prompter.error(escaped);
        return;
    }
    FormResize();
    // If no restored category ID matches this project, every category is ticked, so the site list
    // is not empty.
    tickAllWhenNoneTicked();
    // Ticks restored from the last run need the site list just as much as the tick-all rule does.
    m_selection->chkCategoriesClickCheck();
}

void TfrmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Only activations before start-up has succeeded queue FormActivate. Queuing lets the
    // activation finish first, and FormActivate's guards drop any duplicates.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_initialised && isVisible())
        QMetaObject::invokeMethod(this, &TfrmMain::FormActivate, Qt::QueuedConnection);
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Every resize of the window lays out all three hand-placed panels again.
    FormResize();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // The hint label stands in for the result area: it is shown on panBrowsers' Hide event and
    // hidden on its Show event.
    if (watched == panBrowsers && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        if (auto *hint = findChild<QLabel *>(QStringLiteral("labResultHint")))
            hint->setVisible(event->type() == QEvent::Hide);
    }
    if (event->type() == QEvent::Resize) {
        if (watched == panURL)
            panURLResize();
        else if (watched == panTopSearch)
            panTopSearchResize();
        else if (watched == panRecordCount)
            m_selection->panRecordCountResize();
    }
    // The event is never consumed here, so the watched panels still receive it.
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::FormResize()
{
    panURLResize();
    panTopSearchResize();
    // Guards against a resize that arrives before the constructor has made m_selection.
    if (m_selection)
        m_selection->panRecordCountResize();
}

void TfrmMain::panURLResize()
{
    // The designed places (frame W - 502 wide, launch button at W - 195) hold as long as the two
    // text buttons fit their designed widths; with wider captions the address frame gives way.
    QFrame *panDisplayURL = panURL->addressFrame();
    QLineEdit *edLink2 = panURL->addressBox();
    // Example with the designed widths and w = 1200: frameLeft = max(306, 304 + 2) = 306 and
    // launchLeft = 1005, so the frame first gets 698 pixels. Launch goes to 1005 and Launch All to
    // 1005 - 193 - 2 = 810. The frame then shrinks to 810 - 1 - 306 = 503, and the address box to
    // 485.
    const int w = panURL->width();
    const int frameLeft = qMax(306, bCopy->geometry().right() + 2);
    const int launchLeft = qMin(w - 195, w - bLaunch->width() - 2);
    panDisplayURL->setGeometry(
        frameLeft, panDisplayURL->y(), qMax(60, launchLeft - 1 - frameLeft), panDisplayURL->height());
    edLink2->resize(qMax(40, panDisplayURL->width() - 18), edLink2->height());
    bLaunch->move(qMax(panDisplayURL->geometry().right() + 1, launchLeft), bLaunch->y());
    // Launch All stands to the left of Launch; the address frame ends before it.
    const int launchAllLeft = bLaunch->x() - bLaunchAll->width() - 2;
    // Launch All never moves left of frameLeft + 62, which leaves room for the 60-pixel minimum
    // frame.
    bLaunchAll->move(qMax(frameLeft + 62, launchAllLeft), bLaunchAll->y());
    panDisplayURL->resize(qMax(60, bLaunchAll->x() - 1 - frameLeft), panDisplayURL->height());
    edLink2->resize(qMax(40, panDisplayURL->width() - 18), edLink2->height());
}

void TfrmMain::panTopSearchResize()
{
    // Example with w = 1000 and a pop-up box 138 wide: the guidance text gets 768 pixels, Search
    // sits at x 887 and the box at 1000 - 146 = 854. The fields area at x 112 gets min(735, 734) =
    // 734 pixels.
    const int w = panTopSearch->width();
    panPleaseSelectSite->resize(qMax(100, w - 232), panPleaseSelectSite->height());
    bGo->move(w - 113, bGo->y());
    // The box keeps its right margin even where the text is wider than the designed 135 pixels.
    chkDisablePopups->move(w - qMax(146, chkDisablePopups->width() + 8), chkDisablePopups->y());
    // A narrow pane (a small screen, a large scale factor) would clip the boxes at the designed
    // place: they move to the left edge (New Search is not on show beside them) and, as long as they
    // stay above the pop-up box, reach up to the Search button.
    int left = 112;
    // While New Search is on show beside the fields, they keep their designed left edge however
    // narrow the strip is.
    int width = qMin(w - 265, chkDisablePopups->x() - 120);
    const QWidget *fields = m_fields ? m_fields->container() : nullptr;
    if (fields && fields->width() > width && !cxSearchAgain->isVisible()) {
        left = 8;
        width = chkDisablePopups->x() - 16;
        // Only when the field boxes end above the pop-up box may they widen to 8 pixels short of
        // Search.
        if (sbSearchFields->y() + fields->height() <= chkDisablePopups->y())
            width = bGo->x() - 8 - left;
    }
    // The width never drops below 100, even when the computed space is smaller.
    sbSearchFields->setGeometry(left, sbSearchFields->y(), qMax(100, width), sbSearchFields->height());
    if (auto *title = panTopSearch->findChild<QWidget *>(QStringLiteral("panSearchTitle")))
        title->resize(w, title->height());
}

void TfrmMain::dxTestSitesClick()
{
    // Counts the ticks in the selection's site list. The tester starts only when at least one site
    // is ticked, and the action stays disabled until the finished handler re-enables it.
    int ticked = 0;
    for (int i = 0; i < m_selection->sites().count(); ++i)
        ticked += m_selection->sites().entry(i).ticked ? 1 : 0;
    if (ticked == 0) {
        m_prompter.error(QStringLiteral("No Sites Selected - Please Select one or more"));
        return;
    }
    dxTestSites->setEnabled(false);
    m_tester->start();
}

void TfrmMain::dxImportBacklinksClick()
{
    m_addWebsite->execAddWebsite();
}

QStringList TfrmMain::categoryNames() const
{
    return m_selection->categoryNames();
}

QStringList TfrmMain::categoryIds() const
{
    return m_selection->categoryIds();
}

void TfrmMain::tickCategory(int index)
{
    // An index outside the current category list is ignored.
    if (index >= 0 && index < m_selection->categoryCount())
        m_selection->setCategoryTicked(index, true);
}

void TfrmMain::siteAdded()
{
    // The new site must be in the filtered list and in the total before the guidance text is
    // chosen again.
    m_selection->showFilteredRecords();
    m_selection->setSiteTotal(m_selection->countRecords());
    // The guidance text may have been chosen with the old total.
    m_selection->CheckIfOneOrMoreSitesSelected();
}

void TfrmMain::searchFieldsChanged()
{
    searchFieldsReplaced();
}

// Looks for user_guide.pdf in the program folder, beside the executable, and in ../share/korvalt
// relative to it, in that order. For an executable in /usr/bin the last candidate is
// /usr/share/korvalt/user_guide.pdf. When none exists, the program-folder path is returned, so the
// warning names it.
QString TfrmMain::userGuidePath() const
{
    const QString name = QStringLiteral("user_guide.pdf");
    const QString executableFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QString candidates[] = { m_options.programFolder + name, executableFolder + name,
        QDir::cleanPath(executableFolder + QStringLiteral("../share/korvalt/") + name) };
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return candidates[0];
}

void TfrmMain::dxBarLargeButton1Click()
{
    const QString path = userGuidePath();
    if (!QFileInfo::exists(path)) {
        m_prompter.warning(
            QStringLiteral("Cannot find ") + path + QStringLiteral("\r\n\r\nPlease re-install."));
        return;
    }
    const QUrl guide = QUrl::fromLocalFile(path);
    if (m_shellOpen(guide))
        return;
    // No PDF viewer on this desktop: the engine of the result pages shows PDF files as well.
    bool shownInside = false;
    // A showDocumentInside option decides for itself and reports success. Without one, a
    // DocumentWindow is opened and counted as shown, so the final warning appears only when that
    // option returns false.
    if (m_options.showDocumentInside) {
        shownInside = m_options.showDocumentInside(guide);
    } else {
        auto *window
            = new DocumentWindow(guide, QStringLiteral("User Guide \u2014 ") + AppInfo::kCaption, this);
        window->show();
        shownInside = true;
    }
    if (!shownInside)
        m_prompter.warning(
            QStringLiteral("Cannot launch your default PDF Reader.\r\n\r\nPlease ensure you have one "
                           "installed, and manually open ")
            + path);
}

void TfrmMain::dxBarLargeButton5Click()
{
    // When the page cannot be opened, the warning gives the address so the user can visit it by
    // hand.
    if (!m_shellOpen(QUrl(AppInfo::kTechSupportUrl)))
        m_prompter.warning(
            QStringLiteral("Cannot open the technical support page in your web browser.\r\n\r\n"
                           "Please visit ")
            + AppInfo::kTechSupportUrl);
}

QString TfrmMain::aboutDetails()
{
    // Fills the About box with the program's version and the Qt and Qt WebEngine versions, as
    // reported at run time.
    return QStringLiteral("Version %1\nLicence: Proprietary\nQt %2 \u00b7 Qt WebEngine %3 (Chromium %4)")
        .arg(AppInfo::kVersion, QString::fromLatin1(qVersion()), QString::fromLatin1(qWebEngineVersion()),
            QString::fromLatin1(qWebEngineChromiumVersion()));
}

void TfrmMain::dxBarLargeButton2Click()
{
    // The splash dialog also serves as the About box: the tag switches its role, and the details
    // are cleared after exec returns so they do not appear during a later start-up.
    m_splash->tag = TfrmSplash::Tag::About;
    m_splash->setMessage(QString());
    m_splash->setAboutDetails(aboutDetails());
    m_splash->setHandCursor(true);
    m_splash->exec();
    m_splash->setAboutDetails(QString());
}

void TfrmMain::BrowseURL(const QString &address)
{
    m_shellOpen(QUrl::fromUserInput(address));
}

void TfrmMain::SetDirty()
{
    m_lifecycle->SetDirty();
}

// Offers to save, then stores the ticked category IDs in settings.txt for FormActivate to restore,
// and the load limits in fanout.txt.
void TfrmMain::FormCloseQuery()
{
    m_lifecycle->ConfirmSave();
    m_memSettings = m_selection->tickedCategoryIds();
    TextLines::write(configFolder() + QStringLiteral("settings.txt"), m_memSettings);
    writeFanOutSettings();
}

// Later lines override earlier ones. Example: from "max_loads=8", "=4", "max_loads=0" and "
// max_loads = 3 ", the second line has no name and the third a value under 1, so the result is 3.
// A key that never appears validly gives fallback.
int TfrmMain::fanOutSetting(const QString &configFolder, const QString &key, int fallback)
{
    QStringList lines;
    TextLines::read(configFolder + QStringLiteral("fanout.txt"), lines);
    int result = fallback;
    for (const QString &line : qAsConst(lines)) {
        const int eq = line.indexOf(QLatin1Char('='));
        bool ok = false;
        const int value = line.mid(eq + 1).trimmed().toInt(&ok);
        if (eq <= 0 || !ok || value < 1)
            continue; // a line the user mistyped keeps the default
        if (line.left(eq).trimmed() == key)
            result = value;
    }
    return result;
}

void TfrmMain::readFanOutSettings()
{
    const QString folder = configFolder();
    m_search->setLoadLimits(fanOutSetting(folder, QStringLiteral("max_loads"), SearchRun::kDefaultMaxLoads),
        fanOutSetting(folder, QStringLiteral("max_loads_per_host"), SearchRun::kDefaultMaxLoadsPerHost));
    // Stored only so that writeFanOutSettings can write it back; this window does not apply it.
    m_rendererProcesses = fanOutSetting(folder, QStringLiteral("renderer_processes"), 0);
}

void TfrmMain::writeFanOutSettings()
{
    // Written back so that the user finds the keys to change. renderer_processes=0 lets the engine
    // give every site a process of its own; a small number makes sites share them (read at start).
    TextLines::write(configFolder() + QStringLiteral("fanout.txt"),
        { QStringLiteral("max_loads=%1").arg(m_search->maxLoads()),
            QStringLiteral("max_loads_per_host=%1").arg(m_search->maxLoadsPerHost()),
            QStringLiteral("renderer_processes=%1").arg(m_rendererProcesses) });
}

void TfrmMain::bLaunchAllClick()
{
    const QStringList addresses = m_search->loadedAddresses();
    if (addresses.isEmpty())
        return;
    // Asks first only when there are more than ten pages. Exactly ten open without a question, and
    // declining opens none.
    if (addresses.size() > 10
        && !m_prompter.question(
            QStringLiteral("Open all %1 result pages in the default web browser?").arg(addresses.size())))
        return;
    for (const QString &address : addresses)
        BrowseURL(address);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // FormCloseQuery runs only on the first close event, so a repeated close does not ask to save
    // again; the close is always accepted.
    if (!m_closeAsked) {
        m_closeAsked = true;
        FormCloseQuery();
    }
    event->accept();
}

void TfrmMain::emptyLists()
{
    // Emptying the lists in search mode would leave the category list disabled and the old
    // searched sites in the place of the site list: go back to selection mode first.
    if (m_search->inSearchMode())
        m_search->ClearSearchMode();
    m_selection->emptyLists();
}

void TfrmMain::populateFilterCategories()
{
    m_selection->PopulateFilterCategories();
}

// Ticks every category only when none is ticked; a partial selection is left as it is.
void TfrmMain::tickAllWhenNoneTicked()
{
    if (!m_selection->tickedCategoryIds().isEmpty())
        return;
    for (int i = 0; i < m_selection->categoryCount(); ++i)
        m_selection->setCategoryTicked(i, true);
}

void TfrmMain::refreshSites()
{
    // A project whose categories share no ID with the ticked ones of the last project would show
    // no site at all; start-up applies the same rule once the ticks of the last run are restored.
    if (m_initialised)
        tickAllWhenNoneTicked();
    m_selection->setSiteTotal(m_selection->countRecords());
    m_selection->showFilteredRecords();
}

void TfrmMain::searchFieldsReplaced()
{
    // A database error while rebuilding the field boxes is reported, and the tab order and layout
    // below still run on whatever boxes exist.
    try {
        m_fields->cxButton1Click(m_db);
    } catch (const DatabaseError &e) {
        m_prompter.error(e.message());
    }
    // The boxes are made after the rest of the window: Tab goes on from the last one to the
    // buttons of the search area, not to whatever was made last before them.
    const QList<QLineEdit *> boxes = m_fields->container()->findChildren<QLineEdit *>();
    // The last of the new boxes leads to Search, then Search leads to the pop-up box. With no
    // boxes, only the second link is set.
    if (!boxes.isEmpty())
        QWidget::setTabOrder(boxes.constLast(), bGo);
    QWidget::setTabOrder(bGo, chkDisablePopups);
    // The new boxes may be wider than the old ones, and their width decides whether the narrow
    // layout applies.
    panTopSearchResize();
}

void TfrmMain::checkIfOneOrMoreSitesSelected()
{
    m_selection->CheckIfOneOrMoreSitesSelected();
}
