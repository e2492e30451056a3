#include "gui/mainwindow/searchmain.h"

#include "core/recipe/requestbuilder.h"
#include "core/run/fanoutsettings.h"
#include "core/store/cataloguestore.h"
#include "core/store/databaseerror.h"
#include "core/store/showntext.h"
#include "core/store/textlines.h"
#include "gui/exchange/catalogueexchange.h"
#include "gui/learn/addweb.h"
#include "gui/learn/backgroundchecks.h"
#include "gui/mainwindow/appinfo.h"
#include "gui/mainwindow/splash.h"
#include "gui/project/projectlifecycle.h"
#include "gui/search/resultspane.h"
#include "gui/search/searchrun.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/selection/siteselection.h"
#include "gui/sites/categories.h"
#include "gui/sites/editsite.h"
#include "gui/sites/siteediting.h"
#include "gui/sites/sitetesting.h"
#include "gui/web/keychainsecretstore.h"
#include "gui/web/replaywaycheck.h"
#include "gui/widgets/browsertoolbar.h"
#include "gui/widgets/documentwindow.h"
#include "gui/widgets/keyboardstate.h"
#include "gui/widgets/loginsecrets.h"
#include "gui/widgets/pagelauncher.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/ribbon.h"
#include "gui/widgets/supportwindow.h"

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
#include <QPair>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <utility>

// The resources live in a static library: name them, or the linker may leave them out.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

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
    , m_launcher(std::make_unique<PageLauncher>(m_shellOpen))
    , m_browsers(std::move(browsers))
    , m_options(options)
{
    initResources();
    setObjectName(QStringLiteral("TfrmMain"));
    setWindowTitle(AppInfo::kCaption + QStringLiteral("[*]"));
    setWindowIcon(icon(QStringLiteral("korvalt")));
    setMinimumSize(900, 560);
    resize(1528, 637);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // A small screen (or a large scale factor) must not put the window's edges off the screen.
        const QRect available = screen->availableGeometry();
        setMinimumSize(minimumSize().boundedTo(available.size()));
        resize(qMin(width(), available.width()), qMin(height(), available.height()));
        move(available.center() - rect().center());
    }

    m_lifecycle = new ProjectLifecycle(m_db, m_prompter, m_options.programFolder, this);
    m_lifecycle->setConfigFolder(configFolder());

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
    split->setSizes({ 321, 1200 });
    centralLayout->addWidget(split, 1);
    setCentralWidget(central);
    buildStatusBar();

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
    // A search takes the ticked sites as the list shows them when it starts.
    const auto targets = [this] {
        SearchTargets targets;
        targets.siteTotal = m_selection->siteTotal();
        const SiteListModel &sites = m_selection->sites();
        for (int i = 0; i < sites.count(); ++i) {
            if (sites.entry(i).ticked)
                targets.ticked.append({ i, sites.entry(i).id, sites.entry(i).name });
        }
        return targets;
    };
    m_search = new ResultsPane(m_db, m_prompter, *m_fields, sw, m_browsers, targets, this);
    connect(m_selection, &SiteSelection::siteTicksChanged, m_search, &ResultsPane::showReadiness);
    connect(m_selection, &SiteSelection::siteListEmptied, m_search, &ResultsPane::hideResults);
    connect(m_selection, &SiteSelection::searchedSiteChosen, m_search, &ResultsPane::selectSearchedSite);
    connect(m_search, &ResultsPane::searchModeEntered, m_selection, &SiteSelection::enterSearchMode);
    connect(m_search, &ResultsPane::searchModeLeft, m_selection, &SiteSelection::leaveSearchMode);
    connect(m_search, &ResultsPane::searchedSiteUnselected, m_selection, &SiteSelection::unlockCategories);
    connect(&m_search->run(), &SearchRun::anotherWayWorked, this,
        [this](const QString &siteId, const SiteRecipe &searchedWith, SiteRecipe::Way way) {
            // From the event loop: the run tells it from inside a page's signal, and a database
            // error is shown in a message box.
            QTimer::singleShot(
                0, this, [this, siteId, searchedWith, way] { keepWay(siteId, searchedWith, way); });
        });
    m_lifecycle->setHooks(this);

    connect(m_lifecycle, &ProjectLifecycle::modifiedChanged, this, [this](bool modified) {
        m_modifiedPanel->setText(modified ? QStringLiteral("Modified") : QString());
        dxSaveProject->setEnabled(modified);
        setWindowModified(modified);
    });
    connect(m_lifecycle, &ProjectLifecycle::fileNameShown, this, [this](const QString &text) {
        m_fileNamePanel->setText(text);
        m_fileNamePanel->setToolTip(text);
        showProjectName(text);
    });
    connect(m_lifecycle, &ProjectLifecycle::recentListChanged, m_ribbon->applicationMenu(),
        &ApplicationMenu::setRecentItems);
    connect(m_ribbon->applicationMenu(), &ApplicationMenu::recentItemClicked, m_lifecycle,
        &ProjectLifecycle::dxBarApplicationMenu1ExtraPaneItemClick);

    connect(dxNewProject, &QAction::triggered, m_lifecycle, &ProjectLifecycle::dxNewProjectClick);
    connect(dxOpenProject, &QAction::triggered, m_lifecycle, &ProjectLifecycle::dxOpenProjectClick);
    connect(dxSaveProject, &QAction::triggered, m_lifecycle, &ProjectLifecycle::dxSaveProjectClick);
    connect(dxSaveProjectAs, &QAction::triggered, m_lifecycle, &ProjectLifecycle::dxSaveProjectAsClick);
    connect(dxFirst, &QAction::triggered, m_selection, &SiteSelection::dxFirstClick);
    connect(dxExportResults, &QAction::triggered, m_search, &ResultsPane::dxExportResultsClick);
    // Results can be exported in a search, once a site has its verdict.
    const auto exportable = [this] { dxExportResults->setEnabled(m_search->inSearchMode()); };
    connect(m_search, &ResultsPane::searchModeEntered, this, exportable);
    connect(m_search, &ResultsPane::searchModeLeft, this, exportable);
    connect(dxPrev, &QAction::triggered, m_selection, &SiteSelection::dxPrevClick);
    connect(dxNext, &QAction::triggered, m_selection, &SiteSelection::dxNextClick);
    connect(dxLast, &QAction::triggered, m_selection, &SiteSelection::dxLastClick);
    connect(dxBarLargeButton1, &QAction::triggered, this, &TfrmMain::dxBarLargeButton1Click);
    connect(dxBarLargeButton5, &QAction::triggered, this, &TfrmMain::dxBarLargeButton5Click);
    connect(dxBarLargeButton2, &QAction::triggered, this, &TfrmMain::dxBarLargeButton2Click);
    connect(dxExit, &QAction::triggered, this, &QWidget::close);
    connect(bCopy, &QPushButton::clicked, this, [this] {
        QLineEdit *edLink2 = panURL->addressBox();
        edLink2->selectAll();
        QApplication::clipboard()->setText(edLink2->text());
    });
    connect(bLaunch, &QPushButton::clicked, this, [this] { BrowseURL(m_search->shownRequest()); });
    connect(bLaunchAll, &QPushButton::clicked, this, &TfrmMain::bLaunchAllClick);

    // The windows of the program, in their order: the category manager, the splash window, the
    // add-website dialog, the edit-site dialog.
    const auto setDirty = [this] { SetDirty(); };
    m_categories = new TfrmCategories(m_db, m_prompter, setDirty, this);
    m_splash = new TfrmSplash(this, m_options.splashMilliseconds);
    m_addWebsite
        = new TfrmAddWebsite(m_db, m_prompter, m_browsers, m_lifecycle->workingCopyPath(), *this, this);
    m_siteChecks = new BackgroundChecks(this);
    connect(m_siteChecks, &BackgroundChecks::decided, this, &TfrmMain::wayDecidedLater);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] { showNotice(QString()); });
    m_editSite = new TfrmEditSite(m_db, m_prompter, this);
    m_editing = new SiteEditing(m_db, m_prompter, *m_selection, *m_editSite, *m_categories, setDirty, this);
    connect(dxImportBacklinks, &QAction::triggered, this, &TfrmMain::dxImportBacklinksClick);
    m_testing = new SiteTesting(
        m_db, m_prompter, m_browsers, m_selection->sites(), dxTestSites, dxImportBacklinks, this);
    m_exchange = new CatalogueExchange(m_db, m_prompter, m_selection->sites(), setDirty, dxUndoImport, this);
    connect(dxImportSites, &QAction::triggered, m_exchange, &CatalogueExchange::dxImportSitesClick);
    connect(dxImportCatalogue, &QAction::triggered, m_exchange, &CatalogueExchange::dxImportCatalogueClick);
    connect(dxExportCatalogue, &QAction::triggered, m_exchange, &CatalogueExchange::dxExportCatalogueClick);
    connect(dxUndoImport, &QAction::triggered, m_exchange, &CatalogueExchange::dxUndoImportClick);
    // The catalogue commands are open when Add Website is: a project, no search on show.
    const auto followAddWebsite = [this] {
        const bool open = dxImportBacklinks->isEnabled();
        for (QAction *a : { dxImportSites, dxImportCatalogue, dxExportCatalogue })
            a->setEnabled(open);
        dxUndoImport->setEnabled(open && m_exchange->canUndo());
    };
    connect(dxImportBacklinks, &QAction::changed, this, followAddWebsite);
    connect(m_exchange, &CatalogueExchange::catalogueChanged, this,
        [this, followAddWebsite](const QStringList &ids) {
            catalogueImported(ids);
            followAddWebsite();
        });
    connect(m_exchange, &CatalogueExchange::sitesImported, m_testing,
        [this](const QStringList &ids, const QStringList &names) {
            QVector<SiteTester::Target> targets;
            for (int i = 0; i < ids.size(); ++i)
                targets.append({ ids.at(i), names.value(i) });
            m_testing->checkSites(targets);
        });
    connect(m_testing, &SiteTesting::sitesChecked, m_exchange, &CatalogueExchange::showCheckVerdict);
    // An import can be undone until the project is saved (or another one replaces it).
    connect(
        m_lifecycle, &ProjectLifecycle::modifiedChanged, m_exchange, [this, followAddWebsite](bool modified) {
            if (!modified) {
                m_exchange->forgetImport();
                followAddWebsite();
            }
        });
    connect(dxSiteCategoryManagement, &QAction::triggered, m_editing,
        &SiteEditing::dxSiteCategoryManagementClick);
    connect(cxEditSite, &QPushButton::clicked, m_editing, &SiteEditing::cxEditSiteClick);
    connect(cxDeleteSite, &QPushButton::clicked, m_editing, &SiteEditing::cxDeleteSiteClick);
    // A double click on a site edits it, as the Edit Site button does.
    connect(lstSites, &QListView::doubleClicked, m_editing, &SiteEditing::cxEditSiteClick);

    // The passwords of logins live in the desktop's secret store; every part that saves or sends a
    // login is told where.
    SecretStore *secrets = m_options.secrets;
    if (!secrets) {
        m_ownSecrets = std::make_unique<KeychainSecretStore>();
        secrets = m_ownSecrets.get();
    }
    m_secrets = secrets;
    m_loginSecrets = new LoginSecrets(m_db, *secrets, this);
    connect(m_loginSecrets, &LoginSecrets::notice, this, &TfrmMain::showNotice);
    connect(m_loginSecrets, &LoginSecrets::loginRestored, this, [this] { SetDirty(); });
    m_lifecycle->setLoginSecrets(m_loginSecrets);
    m_addWebsite->setLoginSecrets(m_loginSecrets);
    m_editSite->setLoginSecrets(m_loginSecrets);
    m_search->run().setSecrets(secrets);
    m_testing->tester().setSecrets(secrets);
    m_testing->siteChecker().setSecrets(secrets);

    buildShortcuts();

    m_handOverRetry = new QTimer(this);
    m_handOverRetry->setSingleShot(true);
    m_handOverRetry->setInterval(100);
    connect(m_handOverRetry, &QTimer::timeout, this, &TfrmMain::openHandedOver);

    panURL->installEventFilter(this);
    panTopSearch->installEventFilter(this);
    panRecordCount->installEventFilter(this);
}

TfrmMain::~TfrmMain() = default;

SearchRun &TfrmMain::searchRun()
{
    return m_search->run();
}

void TfrmMain::setCleanBrowsers(BrowserFactory browsers)
{
    m_addWebsite->setCleanBrowsers(std::move(browsers));
}

QString TfrmMain::configFolder() const
{
    return m_options.configFolder.isEmpty() ? m_options.programFolder : m_options.configFolder;
}

void TfrmMain::showProjectName(const QString &path)
{
    // "[*]" is where Qt shows the modified mark; the desktop shows which project is open.
    const QString name = QFileInfo(path).fileName();
    setWindowTitle(name.isEmpty() ? AppInfo::kCaption + QStringLiteral("[*]")
                                  : name + QStringLiteral("[*] \u2014 ") + AppInfo::kCaption);
    m_ribbon->setDocumentName(name.isEmpty() ? QStringLiteral("Untitled Project") : name);
}

void TfrmMain::activateFromOutside(const QString &file)
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // What holds the file back comes to the front with the window.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
    if (file.isEmpty())
        return;
    m_handedOver = file;
    openHandedOver();
}

bool TfrmMain::inTheMiddleOfSomething() const
{
    // A file dialog of the desktop's own is still a hidden QFileDialog on Qt's modal stack. A
    // dialog's window is gone a little before its exec() returns to the command that opened it:
    // the rest of that pass of its event loop still runs. The application's own loop is the
    // first; a second one means some exec() is still on the stack.
    return QApplication::activeModalWidget() || QApplication::activePopupWidget() || m_prompter.isAsking()
        || QThread::currentThread()->loopLevel() > 1;
}

void TfrmMain::openHandedOver()
{
    if (m_handedOver.isEmpty())
        return;
    if (m_closeAsked) {
        // The window is closing; the user already answered for the project it had.
        m_handedOver.clear();
        return;
    }
    // "Delete site?" answered Yes must delete the site of the project it was asked about, and
    // the add-website dialog must save into the project it was opened on.
    if (inTheMiddleOfSomething()) {
        m_handOverRetry->start();
        return;
    }
    const QString file = std::exchange(m_handedOver, QString());
    if (!m_initialised) {
        // Start-up has not opened its project yet: this one takes the place of the recent one.
        m_options.startupProject = file;
        return;
    }
    if (!confirmSaveBeforeOpening(file))
        return; // the user stays with the project on show
    m_lifecycle->OpenProjectFile(file);
}

bool TfrmMain::confirmSaveBeforeOpening(const QString &file)
{
    // Asked out of the blue, in front of whatever the user was doing: the question says which
    // file asks for the window.
    return m_lifecycle->ConfirmSave(
        QStringLiteral("Save Changes to Active Project before opening %1?").arg(QFileInfo(file).fileName()));
}

void TfrmMain::FormActivate()
{
    // A message box during start-up runs its own event loop, where a further activation may
    // arrive: start-up must not begin again inside itself.
    if (m_initialised || m_starting)
        return;
    m_starting = true;
    const auto done = qScopeGuard([this] { m_starting = false; });
    m_lifecycle->dxNewProjectClick();

    m_splash->tag = TfrmSplash::Tag::StartingUp;
    m_splash->setMessage(QStringLiteral("Loading..."));
    m_ribbon->setEnabled(false);
    m_splash->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    QString escaped;
    try {
        m_memSettings.clear();
        TextLines::read(configFolder() + QStringLiteral("settings.txt"), m_memSettings);
        readFanOutSettings();
        m_lifecycle->RefreshMRU(true);
        m_lifecycle->dxNewProjectClick();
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
    if (m_splash->timerFired())
        m_splash->close();
    else
        m_splash->setHandCursor(true);
    m_ribbon->setEnabled(true);

    if (!escaped.isEmpty()) {
        m_prompter.error(escaped);
        return;
    }
    FormResize();
    tickAllWhenNoneTicked();
    // Ticks restored from the last run need the site list just as much as the tick-all rule does.
    m_selection->chkCategoriesClickCheck();
}

void TfrmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_initialised && isVisible())
        QMetaObject::invokeMethod(this, &TfrmMain::FormActivate, Qt::QueuedConnection);
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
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
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::FormResize()
{
    panURLResize();
    panTopSearchResize();
    if (m_selection)
        m_selection->panRecordCountResize();
}

void TfrmMain::panURLResize()
{
    // The designed places (frame W - 502 wide, launch button at W - 195) hold as long as the two
    // text buttons fit their designed widths; with wider captions the address frame gives way.
    QFrame *panDisplayURL = panURL->addressFrame();
    QLineEdit *edLink2 = panURL->addressBox();
    const int w = panURL->width();
    // A narrow window (a small screen, a large scale factor): the three text buttons give up their
    // captions (kept in their tooltips) before the address gets narrower than about 30 characters.
    const QList<QPair<QPushButton *, int>> textButtons { { bCopy, 145 }, { bLaunchAll, 193 },
        { bLaunch, 193 } };
    int needed = bCopy->x() + edLink2->fontMetrics().averageCharWidth() * 30 + 18 + 8;
    for (const auto &button : textButtons) {
        if (button.first->property("caption").isNull())
            button.first->setProperty("caption", button.first->text());
        QPushButton probe(button.first->icon(), button.first->property("caption").toString());
        needed += qMax(button.second, probe.sizeHint().width());
    }
    const bool compact = w < needed;
    for (const auto &button : textButtons) {
        QPushButton *b = button.first;
        const QString caption = b->property("caption").toString();
        if (compact && !b->text().isEmpty()) {
            b->setText(QString());
            b->setToolTip(caption);
            b->resize(40, b->height());
        } else if (!compact && b->text().isEmpty()) {
            b->setText(caption);
            b->setToolTip(QString());
            b->resize(qMax(button.second, b->sizeHint().width()), b->height());
        }
    }
    const int frameLeft = compact ? bCopy->geometry().right() + 2 : qMax(306, bCopy->geometry().right() + 2);
    const int launchLeft = compact ? w - bLaunch->width() - 2 : qMin(w - 195, w - bLaunch->width() - 2);
    panDisplayURL->setGeometry(
        frameLeft, panDisplayURL->y(), qMax(60, launchLeft - 1 - frameLeft), panDisplayURL->height());
    edLink2->resize(qMax(40, panDisplayURL->width() - 18), edLink2->height());
    bLaunch->move(qMax(panDisplayURL->geometry().right() + 1, launchLeft), bLaunch->y());
    // Launch All stands to the left of Launch; the address frame ends before it.
    const int launchAllLeft = bLaunch->x() - bLaunchAll->width() - 2;
    bLaunchAll->move(qMax(frameLeft + 62, launchAllLeft), bLaunchAll->y());
    panDisplayURL->resize(qMax(60, bLaunchAll->x() - 1 - frameLeft), panDisplayURL->height());
    edLink2->resize(qMax(40, panDisplayURL->width() - 18), edLink2->height());
}

void TfrmMain::panTopSearchResize()
{
    const int w = panTopSearch->width();
    panPleaseSelectSite->resize(qMax(100, w - 232), panPleaseSelectSite->height());
    bGo->move(w - 113, bGo->y());
    // The box keeps its right margin even where the text is wider than the designed 135 pixels.
    chkDisablePopups->move(w - qMax(146, chkDisablePopups->width() + 8), chkDisablePopups->y());
    // A narrow pane (a small screen, a large scale factor) would clip the boxes at the designed
    // place: they move to the left edge (New Search is not on show beside them) and, as long as they
    // stay above the pop-up box, reach up to the Search button.
    int left = 112;
    int width = qMin(w - 265, chkDisablePopups->x() - 120);
    const QWidget *fields = m_fields ? m_fields->container() : nullptr;
    if (fields && fields->width() > width && !cxSearchAgain->isVisible()) {
        left = 8;
        width = chkDisablePopups->x() - 16;
        if (sbSearchFields->y() + fields->height() <= chkDisablePopups->y())
            width = bGo->x() - 8 - left;
    }
    sbSearchFields->setGeometry(left, sbSearchFields->y(), qMax(100, width), sbSearchFields->height());
    if (auto *title = panTopSearch->findChild<QWidget *>(QStringLiteral("panSearchTitle")))
        title->resize(w, title->height());
}

void TfrmMain::dxTestSitesClick()
{
    m_testing->dxTestSitesClick();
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
    if (index >= 0 && index < m_selection->categoryCount())
        m_selection->setCategoryTicked(index, true);
}

void TfrmMain::siteAdded()
{
    m_selection->showFilteredRecords();
    m_selection->setSiteTotal(m_selection->countRecords());
    // The guidance text may have been chosen with the old total.
    m_selection->CheckIfOneOrMoreSitesSelected();
}

void TfrmMain::checkInBackground(const QString &siteId, const QString &siteName, const SiteRecipe &stored,
    std::unique_ptr<ReplayWayCheck> check)
{
    m_siteChecks->add(siteId, siteName, stored, std::move(check));
}

void TfrmMain::wayDecidedLater(const QString &siteId, const QString &siteName, const SiteRecipe &stored,
    const SiteRecipe &checked, const QString &summary)
{
    bool kept = false;
    try {
        kept = CatalogueStore(m_db).changeRecipe(siteId, stored, checked);
    } catch (const DatabaseError &error) {
        showNotice(tr("%1: the way found for it could not be stored (%2)").arg(siteName, error.message()));
        return;
    }
    // A site deleted or edited meanwhile keeps what the user made of it; nothing is told.
    if (!kept)
        return;
    if (checked != stored)
        SetDirty();
    showNotice(tr("%1: %2").arg(siteName, summary));
}

QString TfrmMain::notice() const
{
    return m_noticePanel->text();
}

void TfrmMain::showNotice(const QString &text)
{
    constexpr int kNoticeShownMs = 60000;
    const QString shown = shownText(text, 300);
    m_noticePanel->setText(shown);
    m_noticePanel->setToolTip(shown);
    if (text.isEmpty())
        m_noticeTimer->stop();
    else
        m_noticeTimer->start(kNoticeShownMs);
}

void TfrmMain::searchFieldsChanged()
{
    searchFieldsReplaced();
}

QStringList TfrmMain::userGuideCandidates() const
{
    const QString name = QStringLiteral("user_guide.pdf");
    const QString executableFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    return { m_options.programFolder + name, executableFolder + name,
        QDir::cleanPath(executableFolder + QStringLiteral("../share/korvalt/") + name) };
}

QString TfrmMain::userGuidePath() const
{
    const QStringList candidates = userGuideCandidates();
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return candidates.first();
}

void TfrmMain::dxBarLargeButton1Click()
{
    const QString path = userGuidePath();
    if (!QFileInfo::exists(path)) {
        // Every place looked in, so that a guide copied by hand can be put where it is found.
        QStringList folders;
        for (const QString &candidate : userGuideCandidates()) {
            const QString folder = QDir::toNativeSeparators(QFileInfo(candidate).absolutePath());
            if (!folders.contains(folder))
                folders << folder;
        }
        m_prompter.warning(QStringLiteral("Cannot find ") + path
            + QStringLiteral("\r\n\r\nKorvalt looks for user_guide.pdf in these folders:\r\n")
            + folders.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\nPlease re-install."));
        return;
    }
    const QUrl guide = QUrl::fromLocalFile(path);
    if (m_shellOpen(guide))
        return;
    // No PDF viewer on this desktop: the engine of the result pages shows PDF files as well.
    bool shownInside = false;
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
    showSupportWindow(this, supportReport());
}

QString TfrmMain::supportReport()
{
    const auto folder = [](const QString &path) {
        return path.isEmpty() ? QStringLiteral("(none)") : QDir::toNativeSeparators(path);
    };
    const QString guide = userGuidePath();
    QStringList lines;
    lines << QStringLiteral("Korvalt %1").arg(AppInfo::kVersion)
          << QStringLiteral("Qt %1, Qt WebEngine %2 (Chromium %3)")
                 .arg(QString::fromLatin1(qVersion()), QString::fromLatin1(qWebEngineVersion()),
                     QString::fromLatin1(qWebEngineChromiumVersion()))
          << QStringLiteral("System: %1, kernel %2, %3")
                 .arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion(),
                     QSysInfo::currentCpuArchitecture());
    if (const QScreen *screen = this->screen())
        lines << QStringLiteral("Display: %1, %2x%3 at %4%")
                     .arg(QGuiApplication::platformName())
                     .arg(screen->size().width())
                     .arg(screen->size().height())
                     .arg(qRound(screen->devicePixelRatio() * 100));
    lines << QStringLiteral("Program folder: ") + folder(m_options.programFolder)
          << QStringLiteral("Settings folder: ") + folder(configFolder())
          << QStringLiteral("Cache folder: ") + folder(m_options.cacheFolder)
          << QStringLiteral("User guide: %1 (%2)")
                 .arg(QDir::toNativeSeparators(guide),
                     QFileInfo::exists(guide) ? QStringLiteral("found") : QStringLiteral("missing"))
          << QStringLiteral("Secret store: ")
            + (m_secrets && m_secrets->isAvailable() ? QStringLiteral("available")
                                                     : QStringLiteral("not available"))
          << QStringLiteral("Pages at a time: %1, %2 per host; time limit %3 s; renderer processes: %4")
                 .arg(m_fanOut.maxLoads)
                 .arg(m_fanOut.maxLoadsPerHost)
                 .arg(m_fanOut.timeoutSeconds)
                 .arg(m_fanOut.rendererProcesses > 0 ? QString::number(m_fanOut.rendererProcesses)
                                                     : QStringLiteral("one per site"));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString TfrmMain::aboutDetails()
{
    return QStringLiteral("Version %1\nLicence: Proprietary\nQt %2 \u00b7 Qt WebEngine %3 (Chromium %4)")
        .arg(AppInfo::kVersion, QString::fromLatin1(qVersion()), QString::fromLatin1(qWebEngineVersion()),
            QString::fromLatin1(qWebEngineChromiumVersion()));
}

void TfrmMain::dxBarLargeButton2Click()
{
    m_splash->tag = TfrmSplash::Tag::About;
    m_splash->setMessage(QString());
    m_splash->setAboutDetails(aboutDetails());
    m_splash->setHandCursor(true);
    m_splash->exec();
    m_splash->setAboutDetails(QString());
}

void TfrmMain::BrowseURL(const LaunchRequest &request)
{
    m_launcher->launch(request);
}

void TfrmMain::SetDirty()
{
    m_lifecycle->SetDirty();
}

void TfrmMain::keepWay(const QString &siteId, const SiteRecipe &searchedWith, SiteRecipe::Way way)
{
    try {
        // Not when the site was changed or deleted since the search read it.
        if (CatalogueStore(m_db).changeWay(siteId, searchedWith, way))
            SetDirty();
    } catch (const DatabaseError &e) {
        m_prompter.error(e.message());
    }
}

bool TfrmMain::FormCloseQuery()
{
    if (!m_lifecycle->ConfirmSave())
        return false;
    m_memSettings = m_selection->tickedCategoryIds();
    TextLines::write(configFolder() + QStringLiteral("settings.txt"), m_memSettings);
    writeFanOutSettings();
    return true;
}

void TfrmMain::readFanOutSettings()
{
    m_fanOut = FanOutSettings::read(configFolder());
    m_search->run().setLoadLimits(m_fanOut.maxLoads, m_fanOut.maxLoadsPerHost);
    m_search->run().setTimeoutMs(m_fanOut.timeoutSeconds * 1000);
    if (!m_fanOut.adjustments.isEmpty())
        showNotice(tr("%1: %2").arg(
            QLatin1String(FanOutSettings::kFileName), m_fanOut.adjustments.join(QStringLiteral("; "))));
}

void TfrmMain::writeFanOutSettings()
{
    m_fanOut.maxLoads = m_search->run().maxLoads();
    m_fanOut.maxLoadsPerHost = m_search->run().maxLoadsPerHost();
    m_fanOut.write(configFolder());
}

void TfrmMain::bLaunchAllClick()
{
    const QVector<LaunchRequest> requests = m_search->loadedRequests();
    if (requests.isEmpty())
        return;
    if (requests.size() > 10
        && !m_prompter.question(
            QStringLiteral("Open all %1 result pages in the default web browser?").arg(requests.size())))
        return;
    for (const LaunchRequest &request : requests)
        BrowseURL(request);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!m_closeAsked) {
        m_closeAsked = true;
        // Cancel keeps the window, and the next close asks again.
        if (!FormCloseQuery()) {
            m_closeAsked = false;
            event->ignore();
            return;
        }
    }
    event->accept();
}

void TfrmMain::emptyLists()
{
    // The sites of the last import belong to the project being replaced.
    if (m_exchange)
        m_exchange->forgetImport();
    // The project is being replaced: its sites' checks have no project left to tell.
    if (m_siteChecks)
        m_siteChecks->cancelAll();
    // Emptying the lists in search mode would leave the category list disabled and the old
    // searched sites in the place of the site list: go back to selection mode first.
    if (m_search->inSearchMode())
        m_search->ClearSearchMode();
    m_selection->emptyLists();
}

void TfrmMain::catalogueImported(const QStringList &categoryIds)
{
    m_selection->PopulateFilterCategories();
    const QStringList ids = m_selection->categoryIds();
    for (int i = 0; i < ids.size(); ++i) {
        if (categoryIds.contains(ids.at(i)))
            m_selection->setCategoryTicked(i, true);
    }
    siteAdded();
    // An import may have added search fields.
    searchFieldsReplaced();
}

void TfrmMain::populateFilterCategories()
{
    m_selection->PopulateFilterCategories();
}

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
    try {
        m_fields->cxButton1Click(m_db);
    } catch (const DatabaseError &e) {
        m_prompter.error(e.message());
    }
    // The boxes are made after the rest of the window: Tab goes on from the last one to the
    // buttons of the search area, not to whatever was made last before them.
    const QList<QLineEdit *> boxes = m_fields->container()->findChildren<QLineEdit *>();
    if (!boxes.isEmpty())
        QWidget::setTabOrder(boxes.constLast(), bGo);
    QWidget::setTabOrder(bGo, chkDisablePopups);
    panTopSearchResize();
}

void TfrmMain::checkIfOneOrMoreSitesSelected()
{
    m_selection->CheckIfOneOrMoreSitesSelected();
}
