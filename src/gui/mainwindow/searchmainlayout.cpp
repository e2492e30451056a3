// The main window's fixed layouts: the ribbon, the two panes, the status bar and the shortcuts,
// built in code as the window's design lays them out. The window's behaviour is in searchmain.cpp.
#include "gui/mainwindow/searchmain.h"

#include "core/recipe/requestbuilder.h"
#include "core/store/cataloguestore.h"
#include "core/store/databaseerror.h"
#include "core/store/textlines.h"
#include "gui/learn/addweb.h"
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
#include "gui/sites/sitetester.h"
#include "gui/web/replaywaycheck.h"
#include "gui/widgets/browsertoolbar.h"
#include "gui/widgets/documentwindow.h"
#include "gui/widgets/keyboardstate.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/ribbon.h"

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

namespace {

// Builds the 24-pixel strip above a left-pane list: the tick-all box on the left, the caption
// centred in 15-pixel type, and a spacing on the right as wide as the box, so that the caption is
// centred over the whole pane rather than over what the box leaves.
QWidget *paneHeader(const QString &caption, QCheckBox *tickAll, QWidget *parent)
{
    auto *header = new QFrame(parent);
    // A dynamic property that style sheets can match, shared with the Search title of the right
    // pane so that both headers look alike.
    header->setProperty("class", QStringLiteral("paneHeader"));
    header->setFixedHeight(24);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(4, 0, 4, 0);
    // The caller makes the box without a parent; from here the header owns it and deletes it with
    // itself.
    tickAll->setParent(header);
    // Every pane starts with its tick-all box ticked.
    tickAll->setChecked(true);
    tickAll->setToolTip(QObject::tr("Tick or untick all"));
    layout->addWidget(tickAll);
    auto *label = new QLabel(caption, header);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(15);
    label->setFont(font);
    layout->addWidget(label, 1);
    // Balances the box on the left. For example, a box 20 pixels wide gets 20 pixels of spacing
    // here, and the stretched label sits between equal margins.
    layout->addSpacing(tickAll->sizeHint().width());
    return header;
}

// Maps an icon name to its resource path, for example "copy-url" to ":/icons/copy-url.svg".
QIcon icon(const QString &name)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(name));
}

} // namespace

// Every command of the ribbon, the quick access bar and the application menu comes from here. The
// window is the action's parent and owns it, and the Latin-1 name becomes the object name, so an
// action can be found by the same name as its member.
QAction *TfrmMain::makeAction(const char *name, const QString &caption, const QString &iconName)
{
    auto *action = new QAction(icon(iconName), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    // Lets the application menu show the icon beside the caption.
    action->setIconVisibleInMenu(true);
    // Tool buttons show the icon text, which Qt derives by dropping "&" and a trailing "...": the
    // ellipsis tells that a dialog follows, so it stays.
    action->setIconText(QString(caption).remove(QLatin1Char('&')));
    // An action's shortcut only works while the action belongs to a visible widget; adding it to
    // the window makes its key live anywhere in the window, even for commands that no button
    // shows.
    addAction(action);
    return action;
}

// Each binding makes one QShortcut per key, owned by the window. All the keys of one binding call
// the same handler, and each handler checks the window's state when the key is pressed, not when
// it is bound.
void TfrmMain::buildShortcuts()
{
    const auto bind = [this](std::initializer_list<QKeySequence> keys, auto handler) {
        for (const QKeySequence &key : keys) {
            auto *shortcut = new QShortcut(key, this);
            // Window context: the key fires while focus is anywhere inside this window, not only
            // on one widget.
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, handler);
        }
    };
    // The keys of a browser's tabs and pages, for the searched sites and their result pages. The
    // site steps wrap around at either end, as tabs do.
    bind({ QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown) }, [this] {
        // Wrapping depends on the ribbon's state: at the last site dxNext is disabled, so Ctrl+Tab
        // triggers dxFirst instead. Outside a search the key does nothing.
        if (m_search->inSearchMode())
            (dxNext->isEnabled() ? dxNext : dxFirst)->trigger();
    });
    // Shift+Tab often arrives as Backtab, so both spellings are bound to make Ctrl+Shift+Tab work
    // either way.
    bind({ QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp) },
        [this] {
            // The mirror of the forward step: when dxPrev is disabled at the first site, dxLast is
            // triggered instead.
            if (m_search->inSearchMode())
                (dxPrev->isEnabled() ? dxPrev : dxLast)->trigger();
        });
    // Clicking a disabled button does nothing: the keys follow what the buttons allow.
    // A result page must be on show: after New Search the buttons keep their last state.
    const auto onPage = [this](QToolButton *button) {
        // Returns a fresh handler for each toolbar button. QAbstractButton::click does nothing on
        // a disabled button, so a key never does more than the button would allow.
        return [this, button] {
            // isVisible is true only when PnlBrowsers and all its ancestors are shown; panBrowsers
            // starts hidden, so these keys stay idle until a result page is on show.
            if (m_search->inSearchMode() && PnlBrowsers->isVisible())
                button->click();
        };
    };
    // Back, forward, reload and stop act on whichever result page the toolbar currently drives.
    bind({ QKeySequence(Qt::ALT | Qt::Key_Left) }, onPage(panURL->backButton()));
    bind({ QKeySequence(Qt::ALT | Qt::Key_Right) }, onPage(panURL->forwardButton()));
    bind({ QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R) }, onPage(panURL->refreshButton()));
    bind({ QKeySequence(Qt::Key_Escape) }, onPage(panURL->stopButton()));
    // The ribbon from the keyboard (Alt alone is watched by the ribbon itself).
    bind({ QKeySequence(Qt::Key_F10) }, [this] { m_ribbon->enterKeyboardMode(); });
    // Back to the search fields, as a browser's key for its search box: a new search in a search.
    bind({ QKeySequence(Qt::CTRL | Qt::Key_K) }, [this] {
        if (m_search->inSearchMode()) {
            cxSearchAgain->click();
            return;
        }
        // Before any search, Ctrl+K puts the cursor in the first search field; the database is
        // passed along for the panel's use.
        m_fields->focusFirstField(m_db);
    });
    // In a search, the result pages or the merged table of their results; before one, the fields.
    bind({ QKeySequence(Qt::CTRL | Qt::Key_E) }, [this] {
        if (m_search->inSearchMode()) {
            // Flips between the result pages and the merged results table on each press.
            m_search->showResultsTable(!m_search->showsResultsTable());
            return;
        }
        m_fields->focusFirstField(m_db);
    });
    bind({ QKeySequence(Qt::CTRL | Qt::Key_L) }, [this] {
        // Only a visible address box can take focus; otherwise the key is ignored.
        QLineEdit *edLink2 = panURL->addressBox();
        if (!m_search->inSearchMode() || !edLink2->isVisible())
            return;
        // Selecting the whole address lets typing replace it, as in a browser's address bar.
        edLink2->setFocus(Qt::ShortcutFocusReason);
        edLink2->selectAll();
    });
}

// Creates every command once and then places the same QAction objects in the ribbon's groups, the
// quick access bar and the application menu. Because the places share one object, enabling,
// disabling or retitling an action changes all of its buttons and menu entries together.
void TfrmMain::buildRibbon()
{
    dxNewProject = makeAction("dxNewProject", QStringLiteral("&New Project"), QStringLiteral("new-project"));
    dxNewProject->setShortcut(QKeySequence::New);
    dxOpenProject
        = makeAction("dxOpenProject", QStringLiteral("&Open Project"), QStringLiteral("open-project"));
    dxOpenProject->setShortcut(QKeySequence::Open);
    dxSaveProject
        = makeAction("dxSaveProject", QStringLiteral("&Save Project"), QStringLiteral("save-project"));
    dxSaveProject->setShortcut(QKeySequence::Save);
    // Save starts disabled; since the action is shared, this greys the ribbon button, the quick
    // access button and the menu entry alike.
    dxSaveProject->setEnabled(false);
    dxSaveProjectAs = makeAction(
        "dxSaveProjectAs", QStringLiteral("Save Project &As..."), QStringLiteral("save-project-as"));
    dxSaveProjectAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    dxFirst = makeAction("dxFirst", QStringLiteral("&First Site"), QStringLiteral("first-site"));
    dxPrev = makeAction("dxPrev", QStringLiteral("P&revious Site"), QStringLiteral("previous-site"));
    dxNext = makeAction("dxNext", QStringLiteral("Ne&xt Site"), QStringLiteral("next-site"));
    dxLast = makeAction("dxLast", QStringLiteral("&Last Site"), QStringLiteral("last-site"));
    dxExportResults = makeAction(
        "dxExportResults", QStringLiteral("&Export Results..."), QStringLiteral("export-results"));
    dxExportResults->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    // Site navigation and Export Results are unavailable when the window opens.
    for (QAction *a : { dxFirst, dxPrev, dxNext, dxLast, dxExportResults })
        a->setEnabled(false);
    dxSiteCategoryManagement = makeAction("dxSiteCategoryManagement",
        QStringLiteral("Site &Category Management"), QStringLiteral("category-management"));
    dxImportBacklinks
        = makeAction("dxImportBacklinks", QStringLiteral("Add &Website"), QStringLiteral("add-website"));
    // Add Website starts disabled.
    dxImportBacklinks->setEnabled(false);
    dxTestSites = makeAction("dxTestSites", QStringLiteral("&Test Sites"), QStringLiteral("refresh"));
    // Test Sites starts disabled too.
    dxTestSites->setEnabled(false);
    // Their captions take two lines, so that the ribbon keeps its width.
    const QString ellipsis = QStringLiteral("\u2026");
    // The "\n" splits each caption into two lines on its large button, and the single U+2026
    // character marks that a dialog follows. makeAction keeps the ellipsis in the icon text.
    dxImportSites = makeAction("dxImportSites", QStringLiteral("&Import Search\nDescriptions") + ellipsis,
        QStringLiteral("add-website"));
    dxImportCatalogue = makeAction(
        "dxImportCatalogue", QStringLiteral("I&mport\nCatalogue") + ellipsis, QStringLiteral("open-project"));
    dxExportCatalogue = makeAction("dxExportCatalogue", QStringLiteral("Export\nCatalogu&e") + ellipsis,
        QStringLiteral("save-project-as"));
    dxUndoImport = makeAction("dxUndoImport", QStringLiteral("Un&do\nImport"), QStringLiteral("back"));
    // The tooltips are spelled out on one line, without the caption's line break.
    dxImportSites->setToolTip(QStringLiteral("Import Search Descriptions") + ellipsis
        + QStringLiteral(" (a site's description, a browser's engine list)"));
    dxImportCatalogue->setToolTip(QStringLiteral("Import Catalogue") + ellipsis);
    dxExportCatalogue->setToolTip(QStringLiteral("Export Catalogue") + ellipsis);
    dxUndoImport->setToolTip(QStringLiteral("Undo Import: remove the sites the last import added"));
    for (QAction *a : { dxImportSites, dxImportCatalogue, dxExportCatalogue, dxUndoImport })
        a->setEnabled(false);
    dxBarLargeButton1
        = makeAction("dxBarLargeButton1", QStringLiteral("User &Guide"), QStringLiteral("user-guide"));
    dxBarLargeButton1->setShortcut(QKeySequence::HelpContents);
    dxBarLargeButton5 = makeAction(
        "dxBarLargeButton5", QStringLiteral("Technical S&upport"), QStringLiteral("technical-support"));
    dxBarLargeButton2
        = makeAction("dxBarLargeButton2", QStringLiteral("A&bout Application"), QStringLiteral("about"));
    dxExit = makeAction("dxExit", QStringLiteral("E&xit"), QStringLiteral("exit"));
    dxExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    // The frequent commands have keys of their own.
    dxImportBacklinks->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    dxTestSites->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    dxSiteCategoryManagement->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // Appends the native key to the tooltip. For example, dxSaveProjectAs gets "Save Project As...
    // (Ctrl+Shift+S)". A standard key such as HelpContents can be empty on some platforms; the
    // check leaves such a tooltip as it is instead of adding "()".
    for (QAction *a : { dxNewProject, dxOpenProject, dxSaveProject, dxSaveProjectAs, dxImportBacklinks,
             dxTestSites, dxSiteCategoryManagement, dxBarLargeButton1, dxExportResults }) {
        if (!a->shortcut().isEmpty())
            a->setToolTip(a->text().remove(QLatin1Char('&')) + QStringLiteral(" (")
                + a->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }

    // The ribbon is parented to the window and shows "Untitled Project" until a project is named.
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
    // Last: the everyday commands of Configuration stay where they were.
    m_ribbon->addGroup(QStringLiteral("Catalogue"));
    for (QAction *a : { dxImportSites, dxImportCatalogue, dxExportCatalogue, dxUndoImport })
        m_ribbon->addLargeButton(a);
    // Quick access repeats New, Open and Save with the same actions, so their enabled state stays
    // in step with the ribbon.
    for (QAction *a : { dxNewProject, dxOpenProject, dxSaveProject })
        m_ribbon->addQuickAccess(a);

    // The application menu lists only the file commands and Exit, in groups split by separators.
    ApplicationMenu *menu = m_ribbon->applicationMenu();
    menu->addAction(dxNewProject);
    menu->addSeparator();
    menu->addAction(dxOpenProject);
    menu->addAction(dxSaveProject);
    menu->addAction(dxSaveProjectAs);
    menu->addSeparator();
    menu->addAction(dxExportResults);
    menu->addSeparator();
    menu->addAction(dxExit);
}

// A vertical splitter with the categories list above and the sites list below, each under a header
// with a tick-all box. The bottom half also holds lstSelectSite and the Edit/Delete strip, both
// hidden at first. The splitter is returned without a parent; whoever places it owns it.
QWidget *TfrmMain::buildLeftPane()
{
    auto *panLeft = new QSplitter(Qt::Vertical);
    panLeft->setObjectName(QStringLiteral("panLeft"));
    panLeft->setHandleWidth(7);
    // Neither half can be dragged down to nothing, and the pane is never narrower than 220 pixels.
    panLeft->setChildrenCollapsible(false);
    panLeft->setMinimumWidth(220);

    QFont listFont = font();
    listFont.setPixelSize(14);

    auto *top = new QWidget(panLeft);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    // Made without a parent; paneHeader takes it over.
    chkSiteCategories = new QCheckBox;
    chkSiteCategories->setObjectName(QStringLiteral("chkSiteCategories"));
    topLayout->addWidget(paneHeader(QStringLiteral("Site Categories"), chkSiteCategories, top));
    chkCategories = new QListWidget(top);
    chkCategories->setObjectName(QStringLiteral("chkCategories"));
    chkCategories->setFont(listFont);
    // Every row has the same height, which lets the view skip measuring each item.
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
    // Only one site can be the current one at a time.
    lstSites->setSelectionMode(QAbstractItemView::SingleSelection);
    lstSites->setTextElideMode(Qt::ElideRight);
    bottomLayout->addWidget(lstSites, 1);
    // Shares the bottom layout and the same stretch with lstSites, and starts hidden.
    lstSelectSite = new QListWidget(bottom);
    lstSelectSite->setObjectName(QStringLiteral("lstSelectSite"));
    lstSelectSite->setFont(listFont);
    lstSelectSite->setUniformItemSizes(true);
    lstSelectSite->hide();
    bottomLayout->addWidget(lstSelectSite, 1);

    // No layout here: the two buttons sit at fixed positions, at x 0 and x 200, each 121 wide, so
    // the strip needs 321 pixels. They are 36 high at y 2 in a 40-pixel strip, leaving 2 pixels
    // above and below. WA_StyledBackground lets a style sheet paint the plain QWidget's
    // background.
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
    // Starting heights of 265 and 400; the splitter keeps roughly that proportion when the real
    // height differs.
    panLeft->setSizes({ 265, 400 });
    return panLeft;
}

// The right pane stacks three things. First is the 96-pixel search strip, whose children are
// placed at fixed coordinates. Next is the hidden browser area: the URL toolbar, the stacked
// result pages and the progress bar. Last is a hint label; the browser area and the hint share the
// remaining height. The window's eventFilter receives the browser area's events.
QWidget *TfrmMain::buildRightPane()
{
    auto *right = new QWidget;
    right->setObjectName(QStringLiteral("panRight"));
    auto *layout = new QVBoxLayout(right);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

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
    // panTopSearch has no layout, so the title gets a fixed geometry. At 2000 pixels it is wider
    // than any ordinary window, and the strip clips whatever lies beyond its own width.
    title->setGeometry(0, 0, 2000, 24);

    cxSearchAgain
        = new QPushButton(icon(QStringLiteral("new-search")), QStringLiteral("New Search"), panTopSearch);
    cxSearchAgain->setObjectName(QStringLiteral("cxSearchAgain"));
    cxSearchAgain->setToolTip(QStringLiteral("New Search (Ctrl+K)"));
    // Placed at fixed coordinates like every child of the search strip; New Search sits at the
    // left edge and Search further right.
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
    // A narrow window wraps the guidance instead of cutting it.
    panPleaseSelectSite->setWordWrap(true);
    sbSearchFields = new QScrollArea(panTopSearch);
    sbSearchFields->setObjectName(QStringLiteral("sbSearchFields"));
    sbSearchFields->setFrameShape(QFrame::NoFrame);
    // The viewport paints nothing of its own, and the style sheet clears both the scroll area and
    // a contents widget named sbSearchFieldsContents, so the strip's background shows through
    // behind the fields.
    sbSearchFields->viewport()->setAutoFillBackground(false);
    sbSearchFields->setStyleSheet(QStringLiteral("QScrollArea#sbSearchFields, QWidget#sbSearchFieldsContents "
                                                 "{ background: transparent; }"));
    sbSearchFields->setGeometry(112, 31, 300, 161);
    sbSearchFields->hide();
    chkDisablePopups = new QCheckBox(QStringLiteral("Disable Popup Windows"), panTopSearch);
    chkDisablePopups->setObjectName(QStringLiteral("chkDisablePopups"));
    chkDisablePopups->setGeometry(400, 98, 145, 17);
    // adjustSize keeps the position set just above and resizes the box to fit its text.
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
    // The result toolbar; the three buttons below are placed on it at fixed coordinates.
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
    // A button is widened when its text needs more room. For example, if bCopy's caption needs 170
    // pixels, its 145 grows to 170. The height stays 36.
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
    // With the default range of 0 to 100, a value of 37 shows the bar, while 0 or 100 hides it.
    // The lambda captures the bar itself and uses the bar as the connection's context, so the
    // connection ends with the bar.
    connect(pb, &QProgressBar::valueChanged, pb,
        [bar = pb](int value) { bar->setVisible(value > bar->minimum() && value < bar->maximum()); });
    browsersLayout->addWidget(pb);
    // The browser area is hidden until a search shows result pages.
    panBrowsers->hide();
    layout->addWidget(panBrowsers, 1);
    // Fills the space of the result area while no result page is on show.
    auto *hint
        = new QLabel(QStringLiteral("Tick the categories and sites to search on the left, type your terms "
                                    "above and press Enter.\nEach site's result page opens here."),
            right);
    // Shares the pane's height with panBrowsers at the same stretch of 1.
    hint->setObjectName(QStringLiteral("labResultHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #8a90a0;"));
    layout->addWidget(hint, 1);
    // Events of the browser area go to TfrmMain::eventFilter.
    panBrowsers->installEventFilter(this);
    return right;
}

// Left side: the keyboard state panel and the notice panel, which takes the stretch. Right side,
// as permanent panels: the modified marker (75 wide) and the file name (300 wide). setStatusBar
// hands the bar to the window, and KeyboardState writes into the first label.
void TfrmMain::buildStatusBar()
{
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
    // What happened out of sight (a newly saved site's check has decided), told without a question.
    m_noticePanel = new QLabel(bar);
    m_noticePanel->setObjectName(QStringLiteral("panNotice"));
    // Site names and check summaries are shown literally, so text such as "<b>" is never read as
    // markup.
    m_noticePanel->setTextFormat(Qt::PlainText);
    m_noticePanel->setMinimumWidth(0);
    // An ignored horizontal size policy with no minimum width means a long notice never widens the
    // window or pushes the permanent panels; the notice is cut to the room it has instead.
    m_noticePanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_keyboardPanel);
    bar->addWidget(m_noticePanel, 1);
    bar->addPermanentWidget(m_modifiedPanel);
    bar->addPermanentWidget(m_fileNamePanel);
    setStatusBar(bar);
    // The keyboard state object is parented to the window and is given the label it fills.
    m_keyboard = new KeyboardState(m_keyboardPanel, this);
}
