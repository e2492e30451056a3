/*
 * Runs the search results area. A SearchRun loads one page per ticked site, asking makePage for
 * each browser. Every page widget sits in the pcBrowsers stack and is recorded in m_pages.
 * m_relativeIndex maps each row of the searched-sites list to its site index, in the same order as
 * the list entries. Only one page is shown at a time, with the toolbar bound to its browser.
 * Hidden loaded pages are frozen, and the oldest are discarded beyond a live limit. Each site that
 * is read feeds a merged results table. A find bar counts matches per site, and the whole run can
 * be exported as a report.
 */
#include "gui/search/resultspane.h"

#include "gui/search/resultstable.h"
#include "gui/search/searchedsiteentries.h"

#include "core/store/cataloguestore.h"
#include "core/store/database.h"
#include "core/store/databaseerror.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/widgets/browsertoolbar.h"
#include "gui/widgets/prompter.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The engine takes its pages apart some time after their browsers are deleted.
constexpr int kReleaseDelayMs = 2500;

// The engine's many threads leave the memory of a hundred deleted pages free inside the C
// library's heaps rather than given back; after a run that is a good part of the program's size.
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    // On glibc builds this returns free heap memory to the system; elsewhere the function does
    // nothing.
    malloc_trim(0);
#endif
}

// Builds the page shown in place of a browser for a site whose request was not sent. The page is
// owned by the given parent.
QWidget *notSentPage(const QString &address, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(page);
    label->setObjectName(QStringLiteral("labNotSent"));
    label->setWordWrap(true);
    // Plain text, so any markup in the address shows literally; the address is cut to 2000
    // characters to keep the label bounded.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setText(
        QObject::tr("This site's request was not sent.\n\nIts address does not start with http:// or "
                    "https://, and Korvalt only sends web addresses:\n\n%1\n\nCorrect the address with "
                    "\"Edit Site\", or learn the site again with \"Add Website\".")
            .arg(address.left(2000)));
    layout->addWidget(label);
    return page;
}

} // namespace

ResultsPane::ResultsPane(Database &db, Prompter &prompter, SearchFieldsPanel &fields,
    const SearchWidgets &widgets, BrowserFactory browsers, std::function<SearchTargets()> targets,
    QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_prompter(prompter)
    , m_fields(fields)
    , m_w(widgets)
    , m_browsers(std::move(browsers))
    , m_targets(std::move(targets))
{
    // The run creates its browsers through makePage, so every page it loads is placed and tracked
    // here.
    m_run = new SearchRun(
        m_db, [this](int siteIndex) { return makePage(siteIndex); }, this);
    connect(m_run, &SearchRun::stateChanged, this, &ResultsPane::showState);
    connect(m_run, &SearchRun::siteRead, this, &ResultsPane::siteRead);
    connect(m_run, &SearchRun::pageStarted, this, &ResultsPane::pageStarted);
    connect(m_run, &SearchRun::notSent, this, &ResultsPane::addNotSentPage);
    connect(m_run, &SearchRun::pageLoaded, this, &ResultsPane::freezeWhenHidden);

    m_entries = std::make_unique<SearchedSiteEntries>(m_w.lstSelectSite);

    // Pages or the merged table, above the result area.
    if (auto *box = qobject_cast<QBoxLayout *>(m_w.panBrowsers->layout())) {
        m_viewTabs = new QTabBar(m_w.panBrowsers);
        m_viewTabs->setObjectName(QStringLiteral("tabResultsView"));
        m_viewTabs->addTab(tr("Pages"));
        m_viewTabs->addTab(tr("Results"));
        m_viewTabs->setTabToolTip(0, tr("Each site's result page (Ctrl+E switches)"));
        m_viewTabs->setTabToolTip(1, tr("Every site's results in one table (Ctrl+E switches)"));
        m_viewTabs->setDrawBase(false);
        m_viewTabs->setFocusPolicy(Qt::NoFocus);
        auto *row = new QWidget(m_w.panBrowsers);
        row->setObjectName(QStringLiteral("panResultsView"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 2, 4, 0);
        rowLayout->addWidget(m_viewTabs);
        rowLayout->addStretch(1);
        auto *exportButton = new QToolButton(row);
        exportButton->setObjectName(QStringLiteral("bExportResults"));
        exportButton->setIcon(QIcon(QStringLiteral(":/icons/export-results.svg")));
        exportButton->setText(tr("Export Results..."));
        exportButton->setToolTip(
            tr("Export the results of this search as an HTML report, CSV or JSON (Ctrl+Shift+E)"));
        exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        exportButton->setAutoRaise(true);
        connect(exportButton, &QToolButton::clicked, this, &ResultsPane::dxExportResultsClick);
        rowLayout->addWidget(exportButton);
        // The view row goes on top, and the find bar is inserted at index 1, just under it.
        box->insertWidget(0, row);

        // Find in every page, under the switch.
        m_findBar = new QWidget(m_w.panBrowsers);
        m_findBar->setObjectName(QStringLiteral("panFind"));
        auto *findLayout = new QHBoxLayout(m_findBar);
        findLayout->setContentsMargins(4, 2, 4, 2);
        findLayout->addWidget(new QLabel(tr("Find in every page:"), m_findBar));
        m_findBox = new QLineEdit(m_findBar);
        m_findBox->setObjectName(QStringLiteral("edFindInPages"));
        m_findBox->setClearButtonEnabled(true);
        m_findBox->setPlaceholderText(tr("text to find; each site's count shows in the list"));
        findLayout->addWidget(m_findBox, 1);
        auto *closeFind = new QToolButton(m_findBar);
        closeFind->setText(tr("Close"));
        closeFind->setAutoRaise(true);
        findLayout->addWidget(closeFind);
        m_findBar->hide();
        box->insertWidget(1, m_findBar);
        // Each keystroke restarts the 250 ms timer, so the counts are recomputed once, after
        // typing pauses.
        auto *findDelay = new QTimer(this);
        findDelay->setSingleShot(true);
        findDelay->setInterval(250);
        connect(m_findBox, &QLineEdit::textChanged, findDelay, qOverload<>(&QTimer::start));
        connect(findDelay, &QTimer::timeout, this, [this] { setFindText(m_findBox->text()); });
        connect(closeFind, &QToolButton::clicked, this, [this] {
            m_findBox->clear();
            setFindText(QString());
            m_findBar->hide();
        });
        // Watches the find box for Escape; see eventFilter.
        m_findBox->installEventFilter(this);
        auto *findAction = new QAction(tr("Find in Every Page"), m_w.panBrowsers);
        findAction->setShortcut(QKeySequence::Find);
        // Works anywhere in the window; showFindBar ignores it outside search mode.
        findAction->setShortcutContext(Qt::WindowShortcut);
        m_w.panBrowsers->addAction(findAction);
        connect(findAction, &QAction::triggered, this, &ResultsPane::showFindBar);
        m_markBox = new QCheckBox(tr("Mark the terms"), row);
        m_markBox->setObjectName(QStringLiteral("chkMarkTerms"));
        m_markBox->setToolTip(tr("Mark the terms you searched for in the page on show"));
        m_markBox->setChecked(true);
        connect(m_markBox, &QCheckBox::toggled, this, &ResultsPane::setMarkTerms);
        // Placed just before the export button in the view row.
        rowLayout->insertWidget(rowLayout->indexOf(exportButton), m_markBox);
        m_table = new ResultsTable(m_w.panBrowsers);
        m_table->hide();
        // The table sits right after PnlBrowsers and takes the stretch; showResultsTable shows
        // exactly one of the two.
        box->insertWidget(box->indexOf(m_w.PnlBrowsers) + 1, m_table, 1);
        connect(m_viewTabs, &QTabBar::currentChanged, this, [this](int tab) { showResultsTable(tab == 1); });
        connect(m_table, &ResultsTable::itemChosen, this, &ResultsPane::showItem);
    }

    // Shown whenever the site on show has no page yet.
    m_blank = new QWidget(m_w.pcBrowsers);
    m_blank->setObjectName(QStringLiteral("pcBrowsersBlank"));
    m_w.pcBrowsers->addWidget(m_blank);
    m_w.pcBrowsers->setCurrentWidget(m_blank);

    connect(m_w.bGo, &QPushButton::clicked, this, &ResultsPane::bGoClick);
    connect(&m_fields, &SearchFieldsPanel::searchRequested, this, &ResultsPane::bGoClick);
    connect(m_w.cxSearchAgain, &QPushButton::clicked, this, &ResultsPane::cxSearchAgainClick);
    // A click or the arrow keys: whatever moves the selection shows that site.
    connect(m_w.lstSelectSite, &QListWidget::currentRowChanged, this, [this] { lstSelectSiteClick(); });
    // Back, Forward, Stop and Refresh go to the page on show (bBack1Click, ...): the toolbar is
    // bound to its browser.

    // Active while the searched-sites list is on show, that is in search mode.
    m_closeResult = new QAction(tr("Close Result"), m_w.lstSelectSite);
    m_closeResult->setObjectName(QStringLiteral("dxCloseResult"));
    // Ctrl+W closes the result in the current row.
    m_closeResult->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    m_closeResult->setShortcutContext(Qt::WindowShortcut);
    m_w.lstSelectSite->addAction(m_closeResult);
    connect(
        m_closeResult, &QAction::triggered, this, [this] { closeResult(m_w.lstSelectSite->currentRow()); });
    m_w.lstSelectSite->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_w.lstSelectSite, &QListWidget::customContextMenuRequested, this,
        &ResultsPane::lstSelectSiteContextMenu);
}

ResultsPane::~ResultsPane()
{
    // The searches go before the pages they search in.
    m_run->clear();
}

// Order matters here. The run is cleared first, then the current browser and the toolbar binding
// are dropped, and only then are the widgets deleted, so nothing still refers to a browser being
// destroyed.
void ResultsPane::ClearAllTabs()
{
    m_run->clear();
    m_shownOrder.clear();
    m_w.pcBrowsers->hide();
    m_w.pcBrowsers->setCurrentWidget(m_blank);
    m_currentBrowser = nullptr;
    m_w.toolbar->bind(nullptr);
    // Pages of the last run are never shown again: they go with their browsers, at once, so that
    // the engine can release their memory before the new run's pages load. bGoClick never runs
    // inside an event of one of these browsers.
    const QVector<ResultPage> old = std::exchange(m_pages, {});
    for (const ResultPage &page : old) {
        if (page.page) {
            m_w.pcBrowsers->removeWidget(page.page);
            delete page.page.data();
        }
    }
}

void ResultsPane::bGoClick()
{
    // Runs before the checks, so even a search that is refused leaves the old results cleared.
    ClearAllTabs();
    const SearchTargets targets = m_targets();
    if (targets.siteTotal == 0) {
        m_prompter.error(QStringLiteral("No Sites Selected - Please Select one or more"));
        return;
    }
    QVector<CatalogueStore::SearchField> fields;
    try {
        fields = CatalogueStore(m_db).searchFields();
    } catch (const DatabaseError &e) {
        m_prompter.error(e.message());
        return;
    }
    bool typed = false;
    // At least one search field must hold text; otherwise the first field gets the focus.
    for (const CatalogueStore::SearchField &field : std::as_const(fields)) {
        if (!m_fields.text(field.id).isEmpty()) {
            typed = true;
            break;
        }
    }
    if (!typed) {
        m_prompter.error(QStringLiteral("Please enter something to search for"));
        if (!fields.isEmpty()) {
            if (QLineEdit *first = m_fields.box(fields.first().id))
                first->setFocus(Qt::OtherFocusReason);
        }
        return;
    }

    // The snapshot: the terms as typed now and every ticked site's recipe, read once.
    QVector<FieldValue> values;
    QVector<std::pair<QString, QString>> terms;
    QStringList typedTerms;
    for (const CatalogueStore::SearchField &field : std::as_const(fields)) {
        values.append({ field.searchText, m_fields.text(field.id) });
        terms.append({ field.keyword, m_fields.text(field.id) });
        if (!m_fields.text(field.id).isEmpty())
            typedTerms << m_fields.text(field.id);
    }
    try {
        // If start throws, the run is cleared and the pane does not enter search mode.
        m_run->start(targets.ticked, values);
    } catch (const DatabaseError &e) {
        m_run->clear();
        m_prompter.error(e.message());
        return;
    }

    m_terms = terms;
    m_termToMark = typedTerms.value(0);
    m_merged.clear();
    if (m_table) {
        m_table->clear();
        m_table->setTerms(typedTerms);
        m_viewTabs->setTabText(1, tr("Results"));
    }
    m_w.toolbar->addressBox()->clear();
    m_entries->fill(targets.ticked);
    // Row i of the list corresponds to m_relativeIndex[i], the site index of the i-th ticked
    // target.
    m_relativeIndex.clear();
    for (const SearchTarget &target : targets.ticked)
        m_relativeIndex.append(target.siteIndex);
    showSummary();
    DoSearchMode();
    // The site on show starts at once (choosing a waiting site starts it); the others follow.
    if (m_w.lstSelectSite->count() > 0) {
        {
            // The blocker stops currentRowChanged from running lstSelectSiteClick, so the explicit
            // call below runs it only once.
            const QSignalBlocker block(m_w.lstSelectSite);
            m_w.lstSelectSite->setCurrentRow(0);
        }
        lstSelectSiteClick();
    }
    // Called after the first row is shown.
    m_run->holdForShownSite();
}

// The page factory the run calls for each browser it needs. The page holds its site index as a
// property, and the browser is tagged with it too. The browser is silent, and its popups follow
// the checkbox. Its history starts unknown. The lambdas capture the browser, so each signal is
// handled for its own page.
Browser *ResultsPane::makePage(int siteIndex)
{
    auto *page = new QWidget(m_w.pcBrowsers);
    page->setProperty("siteIndex", siteIndex);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    Browser *browser = m_browsers(page);
    browser->setTag(siteIndex);
    browser->setSilent(true);
    browser->setPopupsAllowed(!m_w.chkDisablePopups->isChecked());
    layout->addWidget(browser);
    // A page started behind the one on show is never shown on its way in: a view once shown keeps
    // a frame's worth of memory, and the page on show would blink.
    m_w.pcBrowsers->addWidget(page);
    // Fields: page widget, browser, site index and last reported history.
    m_pages.append({ page, browser, siteIndex, {} });

    connect(browser, &Browser::progressChange, this,
        [this, browser](int progress, int maximum) { wbProgressChange(browser, progress, maximum); });
    connect(browser, &Browser::navigateComplete, this, [this, browser] { wbNavigateComplete2(browser); });
    connect(browser, &Browser::canGoBackChanged, this, [this, browser](bool can) {
        wbCommandStateChange(browser, { can, std::nullopt });
    });
    connect(browser, &Browser::canGoForwardChanged, this, [this, browser](bool can) {
        wbCommandStateChange(browser, { std::nullopt, can });
    });
    return browser;
}

// Like a browser page, but with no browser. It is shown only if its site is on show and
// lstSelectSiteClick is not mid-choice; in that case that method shows the page itself.
void ResultsPane::addNotSentPage(int siteIndex, const QString &address)
{
    QWidget *page = notSentPage(address, m_w.pcBrowsers);
    m_w.pcBrowsers->addWidget(page);
    m_pages.append({ page, nullptr, siteIndex, {} });
    if (siteIndex == m_currentSiteIndex && !m_choosing && m_w.lstSelectSite->currentRow() >= 0)
        SetBrowserVisible(siteIndex, true);
}

void ResultsPane::pageStarted(int siteIndex, Browser *browser)
{
    Q_UNUSED(browser)
    // The site on show shows its newest page: its first, or its search once logged in.
    if (siteIndex == m_currentSiteIndex && !m_choosing && m_w.lstSelectSite->currentRow() >= 0)
        SetBrowserVisible(siteIndex, true);
}

void ResultsPane::freezeWhenHidden(Browser *browser)
{
    // Once the load's signals have all been told: the engine is not asked to change a page's state
    // from inside one of them.
    const QPointer<Browser> target(browser);
    // The QPointer turns null if the browser was deleted in the meantime. The freeze is skipped if
    // the browser became the one on show, if the run refuses it, or if its page was removed.
    QTimer::singleShot(0, this, [this, target] {
        if (target && target != m_currentBrowser && mayFreeze(target) && pageOf(target)) {
            target->setFrozen(true);
            limitLivePages();
        }
    });
}

// Builds an oldest-first order. Pages never shown come first, then shown pages in the order they
// were last shown, since each showing moves a browser to the end of m_shownOrder. The live count
// covers pages not on show, not busy and not discarded. Pages are discarded from the front until
// the count reaches m_livePageLimit: with a limit of 3 and 5 live pages, the first two that may be
// discarded go.
void ResultsPane::limitLivePages()
{
    // Pages never shown count as shown before any that was.
    QVector<Browser *> order;
    for (const ResultPage &page : std::as_const(m_pages)) {
        if (page.browser && !m_shownOrder.contains(page.browser))
            order.append(page.browser);
    }
    for (const QPointer<Browser> &browser : std::as_const(m_shownOrder)) {
        // m_shownOrder may still name browsers that were deleted or whose pages were closed; they
        // are skipped.
        if (browser && pageOf(browser))
            order.append(browser);
    }
    int live = 0;
    for (Browser *browser : std::as_const(order))
        live += browser != m_currentBrowser && !browser->isBusy() && !browser->isDiscarded() ? 1 : 0;
    for (Browser *browser : std::as_const(order)) {
        if (live <= m_livePageLimit)
            break;
        if (browser == m_currentBrowser || browser->isBusy() || browser->isDiscarded()
            || !m_run->mayDiscard(browser))
            continue;
        browser->setDiscarded();
        // Counted down only if the discard took effect.
        if (browser->isDiscarded())
            --live;
    }
}

bool ResultsPane::mayFreeze(Browser *browser) const
{
    return m_run->mayFreeze(browser);
}

// Linear search; the pointer it returns is valid only until m_pages next changes.
ResultsPane::ResultPage *ResultsPane::pageOf(const Browser *browser)
{
    for (ResultPage &page : m_pages) {
        if (page.browser == browser)
            return &page;
    }
    return nullptr;
}

// Updates every row of the site and appends the find count when there is one: a reason "Logged in"
// with 3 matches reads "Logged in · 3 matches". The summary is refreshed afterwards.
void ResultsPane::showState(int siteIndex)
{
    for (int i = 0; i < m_relativeIndex.size(); ++i) {
        if (m_relativeIndex.at(i) == siteIndex) {
            QString reason = m_run->reason(siteIndex);
            const int matches = findMatches(siteIndex);
            if (matches >= 0) {
                const QString found = matches == 1 ? tr("1 match") : tr("%1 matches").arg(matches);
                reason = reason.isEmpty() ? found : reason + QStringLiteral(" \u00b7 ") + found;
            }
            m_entries->show(i, m_run->siteName(siteIndex), m_run->state(siteIndex), reason,
                m_run->detail(siteIndex), m_run->verdict(siteIndex));
        }
    }
    showSummary();
}

bool ResultsPane::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the find box closes the bar, as in a browser: it is the box's, not the window's.
    if (watched == m_findBox && event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    // Accepting the ShortcutOverride above makes Escape arrive here as a key press instead of
    // firing a window shortcut. It clears the counts, hides the bar and gives the focus back to
    // the page on show.
    if (watched == m_findBox && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        m_findBox->clear();
        setFindText(QString());
        m_findBar->hide();
        if (m_currentBrowser)
            m_currentBrowser->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ResultsPane::showFindBar()
{
    // Needs the bar to have been built, and search mode.
    if (!m_findBar || !m_searchMode)
        return;
    m_findBar->show();
    m_findBox->setFocus(Qt::ShortcutFocusReason);
    m_findBox->selectAll();
}

void ResultsPane::setFindText(const QString &text)
{
    // The text is trimmed. Every row is redrawn, and an empty text removes the counts, because
    // findMatches then returns -1.
    m_findText = text.trimmed();
    for (int siteIndex : std::as_const(m_relativeIndex))
        showState(siteIndex);
    markShownPage();
}

int ResultsPane::findMatches(int siteIndex) const
{
    // -1 means no count is shown: there is no find text, the page is not loaded, or it has not
    // been read.
    if (m_findText.isEmpty() || m_run->state(siteIndex) != PageState::Loaded)
        return -1;
    const PageReading reading = m_run->reading(siteIndex);
    if (!reading.read)
        return -1;
    return int(reading.text.count(m_findText, Qt::CaseInsensitive));
}

void ResultsPane::setMarkTerms(bool mark)
{
    m_markTerms = mark;
    // Keeps the checkbox in step when this is called directly; when it comes from the checkbox,
    // the state already matches.
    if (m_markBox && m_markBox->isChecked() != mark)
        m_markBox->setChecked(mark);
    markShownPage();
}

void ResultsPane::markShownPage()
{
    if (!m_currentBrowser)
        return;
    // What is being found, else the first term searched for, unless the user does not want it.
    const QString text = !m_findText.isEmpty() ? m_findText : m_markTerms ? m_termToMark : QString();
    m_currentBrowser->findText(text);
}

void ResultsPane::siteRead(int siteIndex)
{
    const SiteVerdict verdict = m_run->verdict(siteIndex);
    // Only a Results verdict contributes items; any other verdict gives the site an empty list, so
    // its earlier rows drop out.
    m_merged.setSite(siteIndex, m_run->siteName(siteIndex),
        verdict.verdict == Verdict::Results ? m_run->reading(siteIndex).items : QVector<ResultItem>());
    showMerged();
    showState(siteIndex);
    if (m_currentBrowser && m_run->siteOf(m_currentBrowser) == siteIndex)
        markShownPage();
    if (runSettled())
        emit runSettledChanged();
}

void ResultsPane::showMerged()
{
    if (!m_table)
        return;
    // Many sites read in a burst refresh the table once, a moment later; the last one at once.
    if (!runSettled()) {
        // The timer is created lazily and is not restarted while it runs, so a burst refreshes the
        // table at most once per kMergedRefreshMs. Once the run settles the table is refreshed at
        // once.
        if (!m_mergedRefresh) {
            m_mergedRefresh = new QTimer(this);
            m_mergedRefresh->setSingleShot(true);
            m_mergedRefresh->setInterval(kMergedRefreshMs);
            connect(m_mergedRefresh, &QTimer::timeout, this, &ResultsPane::refreshMerged);
        }
        if (!m_mergedRefresh->isActive())
            m_mergedRefresh->start();
        return;
    }
    refreshMerged();
}

void ResultsPane::refreshMerged()
{
    // Stops any pending refresh, since this one covers it.
    if (m_mergedRefresh)
        m_mergedRefresh->stop();
    m_table->setResults(m_merged);
    m_viewTabs->setTabText(
        1, m_merged.rows().isEmpty() ? tr("Results") : tr("Results (%1)").arg(m_merged.rows().size()));
}

void ResultsPane::showResultsTable(bool table)
{
    if (!m_table)
        return;
    {
        // The blocker keeps currentChanged from re-entering this method.
        const QSignalBlocker block(m_viewTabs);
        m_viewTabs->setCurrentIndex(table ? 1 : 0);
    }
    m_table->setVisible(table);
    m_w.PnlBrowsers->setVisible(!table);
    if (table && m_w.panBrowsers->isVisible())
        m_table->filterBox()->setFocus(Qt::ShortcutFocusReason);
}

bool ResultsPane::showsResultsTable() const
{
    return m_table && m_viewTabs->currentIndex() == 1;
}

void ResultsPane::showItem(int siteIndex, int position)
{
    // -1 when the site's result was closed; then nothing happens.
    const int searchedPosition = int(m_relativeIndex.indexOf(siteIndex));
    if (searchedPosition < 0)
        return;
    showResultsTable(false);
    m_w.lstSelectSite->setCurrentRow(searchedPosition);
    // setCurrentRow fires no signal when the row is already current, so the page is shown
    // explicitly.
    lstSelectSiteClick();
    if (Browser *browser = m_run->newestBrowser(siteIndex)) {
        browser->setFocus(Qt::OtherFocusReason);
        browser->showResultItem(m_run->readPattern(siteIndex), position);
    }
}

bool ResultsPane::runSettled() const
{
    return m_run->settled(m_relativeIndex);
}

void ResultsPane::dxExportResultsClick()
{
    // Needs search mode and at least one searched site.
    if (!m_searchMode || m_relativeIndex.isEmpty())
        return;
    const QString chosen = m_prompter.saveFileName(tr("Export Results"),
        tr("HTML report (*.html);;Spreadsheet, CSV (*.csv);;JSON (*.json)"), QStringLiteral("html"));
    if (chosen.isEmpty())
        return;
    const QString path = QFileInfo(chosen).absoluteFilePath();
    RunReport::Format format;
    // The format follows the chosen file's extension.
    if (!RunReport::formatOf(path, &format)) {
        m_prompter.warning(
            tr("Korvalt exports results as .html, .csv or .json files; please give the file one "
               "of these extensions."));
        return;
    }
    if (QFileInfo::exists(path)
        && !m_prompter.question(QStringLiteral("Do you want to overwrite ") + path + QStringLiteral("?")))
        return;
    const QString trouble = writeReport(runReport(), path);
    if (!trouble.isEmpty())
        m_prompter.warning(tr("Cannot export the results to %1:\r\n%2").arg(path, trouble));
}

QString ResultsPane::writeReport(const RunReport &report, const QString &path)
{
    RunReport::Format format;
    // Checked again because this can be called on its own with any path.
    if (!RunReport::formatOf(path, &format))
        return tr("unknown file type (use .html, .csv or .json)");
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = report.to(format);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    // An empty string means success; any other value is the error text.
    return QString();
}

RunReport ResultsPane::runReport() const
{
    RunReport report;
    report.terms = m_terms;
    // Stamped at export time, not at search time.
    report.when = QDateTime::currentDateTime();
    report.sites = m_run->report(m_relativeIndex);
    return report;
}

QString ResultsPane::pageReason(int searchedPosition) const
{
    // Out of range gives an empty reason.
    if (searchedPosition < 0 || searchedPosition >= m_relativeIndex.size())
        return QString();
    return m_run->reason(m_relativeIndex.at(searchedPosition));
}

void ResultsPane::showSummary()
{
    QVector<PageState> states;
    QVector<SiteVerdict> verdicts;
    states.reserve(m_relativeIndex.size());
    verdicts.reserve(m_relativeIndex.size());
    for (int siteIndex : std::as_const(m_relativeIndex)) {
        states.append(m_run->state(siteIndex));
        verdicts.append(m_run->verdict(siteIndex));
    }
    m_entries->showSummary(states, verdicts);
}

ResultsPane::PageState ResultsPane::pageState(int searchedPosition) const
{
    // Out of range reads as Loading.
    if (searchedPosition < 0 || searchedPosition >= m_relativeIndex.size())
        return PageState::Loading;
    return m_run->state(m_relativeIndex.at(searchedPosition));
}

ResultsPane::HistoryState ResultsPane::historyState(const Browser *browser) const
{
    for (const ResultPage &page : m_pages) {
        if (page.browser == browser)
            return page.history;
    }
    // A browser not found gives both sides unknown, which showHistory shows as disabled.
    return {};
}

void ResultsPane::wbProgressChange(Browser *browser, int progress, int maximum)
{
    const ResultPage *page = pageOf(browser);
    if (!page || page->siteIndex != m_currentSiteIndex)
        return;
    // The maximum is at least 1: maximum 0 with progress 5 shows 1 of 1.
    m_w.pb->setMaximum(qMax(1, maximum));
    m_w.pb->setValue(qBound(0, progress, qMax(1, maximum)));
}

void ResultsPane::wbNavigateComplete2(Browser *browser)
{
    const ResultPage *page = pageOf(browser);
    // Only the bound browser changes the address box.
    if (!page || page->siteIndex != m_currentSiteIndex || browser != m_currentBrowser)
        return;
    m_w.toolbar->setRefreshEnabled(true);
    m_w.toolbar->addressBox()->setText(browser->locationAddress());
}

void ResultsPane::wbCommandStateChange(Browser *browser, const HistoryState &reported)
{
    ResultPage *page = pageOf(browser);
    if (!page)
        return;
    // Each signal reports one side only; canGoBack true arrives as {true, nullopt}, and the
    // forward side keeps its last value.
    if (reported.back)
        page->history.back = reported.back;
    if (reported.forward)
        page->history.forward = reported.forward;
    // Kept for showing the page again: while it is on show, the toolbar bound to it follows it.
}

void ResultsPane::showHistory(const HistoryState &history)
{
    m_w.toolbar->setBackEnabled(history.back.value_or(false));
    m_w.toolbar->setForwardEnabled(history.forward.value_or(false));
}

void ResultsPane::lstSelectSiteClick()
{
    EnableBrowseButtons();
    const int row = m_w.lstSelectSite->currentRow();
    // No valid row: the pane reports that no searched site is selected and keeps the list usable.
    if (row < 0 || row >= m_relativeIndex.size()) {
        emit searchedSiteUnselected();
        m_w.lstSelectSite->setEnabled(true);
        return;
    }
    m_w.panBrowsers->show();
    const int siteIndex = m_relativeIndex.at(row);
    const QPointer<Browser> before = m_currentBrowser;
    m_currentSiteIndex = siteIndex;
    {
        // A waiting site starts now; its page is shown once, below.
        const QScopedValueRollback choosing(m_choosing, true);
        m_run->setShownSite(siteIndex);
    }
    SetBrowserVisible(siteIndex, true);
    if (before && before != m_currentBrowser && mayFreeze(before))
        before->setFrozen(true);
}

// The toolbar, the address box, the progress bar and the stack are reset first. With show false,
// or no page for the site, the browser panel is hidden. Otherwise the site's last page in m_pages
// wins, because the loop does not stop at the first, so a search page added after a login page is
// the one shown.
void ResultsPane::SetBrowserVisible(int siteIndex, bool show)
{
    // Nothing of the page that was on show stays on the toolbar, and none of its late signals
    // reaches it: the toolbar follows the bound browser only.
    const QPointer<Browser> previous = m_currentBrowser;
    m_currentBrowser = nullptr;
    m_w.toolbar->bind(nullptr);
    m_w.toolbar->disableButtons();
    m_w.toolbar->addressBox()->clear();
    m_w.pcBrowsers->setCurrentWidget(m_blank);
    m_w.pb->setValue(0);
    m_currentSiteIndex = siteIndex;

    bool found = false;
    for (const ResultPage &page : qAsConst(m_pages))
        found = found || (page.siteIndex == siteIndex && page.page);
    if (!show || !found) {
        m_w.PnlBrowsers->hide();
        return;
    }
    m_w.PnlBrowsers->show();
    HistoryState history;
    for (const ResultPage &page : qAsConst(m_pages)) {
        if (page.siteIndex != siteIndex || !page.page)
            continue;
        m_w.pcBrowsers->setCurrentWidget(page.page);
        m_currentBrowser = page.browser;
        history = page.history;
    }
    m_w.toolbar->bind(m_currentBrowser);
    m_w.pcBrowsers->show();
    if (m_currentBrowser) {
        m_currentBrowser->setFrozen(false); // a discarded page loads again
        // The browser moves to the end of m_shownOrder, making it the newest for limitLivePages.
        m_shownOrder.removeAll(m_currentBrowser);
        m_shownOrder.append(m_currentBrowser);
    }
    // The page that was on show is hidden now; once loaded it waits, frozen, to be shown again.
    if (previous && previous != m_currentBrowser && mayFreeze(previous)) {
        previous->setFrozen(true);
        limitLivePages();
    }
    if (m_currentBrowser) {
        // Stop is the toolbar's from the bound browser; what its history allows is known here.
        showHistory(history);
        m_w.toolbar->setRefreshEnabled(true);
        m_w.toolbar->addressBox()->setText(m_currentBrowser->locationAddress());
        markShownPage();
    }
}

void ResultsPane::cxSearchAgainClick()
{
    // Leaves search mode first, then deletes the pages; the memory trim waits kReleaseDelayMs so
    // it runs after the engine has let the pages go.
    ClearSearchMode();
    // The results are done with: their browsers go now, so their memory returns before the next
    // search rather than with it.
    ClearAllTabs();
    QTimer::singleShot(kReleaseDelayMs, this, &releaseFreedMemory);
    try {
        m_fields.focusFirstField(m_db);
    } catch (const DatabaseError &e) {
        m_prompter.error(e.message());
    }
}

void ResultsPane::bBack1Click()
{
    // These four toolbar handlers do nothing when no page is on show.
    if (m_currentBrowser)
        m_currentBrowser->goBack();
}

void ResultsPane::bNext1Click()
{
    if (m_currentBrowser)
        m_currentBrowser->goForward();
}

void ResultsPane::bStop1Click()
{
    if (m_currentBrowser)
        m_currentBrowser->stop();
}

void ResultsPane::bRefresh1Click()
{
    if (m_currentBrowser)
        m_currentBrowser->refresh();
}

void ResultsPane::closeResult(int searchedPosition)
{
    // The position must be valid both in m_relativeIndex and in the list.
    if (searchedPosition < 0 || searchedPosition >= m_relativeIndex.size()
        || searchedPosition >= m_w.lstSelectSite->count())
        return;
    const int siteIndex = m_relativeIndex.at(searchedPosition);
    const bool wasShown = m_w.lstSelectSite->currentRow() == searchedPosition;
    // The run, the merged rows, the pages, the index and the list entry all lose the site; the
    // index and the entry are removed at the same position, so rows and sites stay aligned.
    m_run->closeSite(siteIndex);
    m_merged.removeSite(siteIndex);
    deletePages(siteIndex);
    m_relativeIndex.remove(searchedPosition);
    showMerged();
    m_entries->remove(searchedPosition);
    showSummary();
    if (m_w.lstSelectSite->count() == 0) {
        m_w.pcBrowsers->setCurrentWidget(m_blank);
        SetBrowserVisible(-1, false);
        EnableBrowseButtons();
        emit searchedSiteUnselected();
        // Nothing left of the search: the search area comes back, as with New Search, rather than
        // an empty list saying "0 of 0 loaded". Later: the close may come from the list's own menu.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again when the queued call runs, as a new search may have started in the
                // meantime.
                if (m_searchMode && m_w.lstSelectSite->count() == 0)
                    cxSearchAgainClick();
            },
            Qt::QueuedConnection);
        return;
    }
    if (!wasShown) {
        EnableBrowseButtons();
        return;
    }
    {
        const QSignalBlocker block(m_w.lstSelectSite);
        // The next row takes the closed one's place, or the last row if the closed one was last:
        // closing row 4 of 5 leaves 4 rows and selects row 3.
        m_w.lstSelectSite->setCurrentRow(qMin(searchedPosition, m_w.lstSelectSite->count() - 1));
    }
    lstSelectSiteClick();
}

LaunchRequest ResultsPane::requestOf(const Browser *browser) const
{
    // Empty when there is no browser or it has no location yet.
    if (!browser || browser->locationUrl().isEmpty())
        return {};
    LaunchRequest request = m_run->postOnShow(browser);
    // The run's POST for the page is kept; anything else becomes a plain request for the browser's
    // current address.
    if (!request.isPost()) {
        request = LaunchRequest();
        request.address = browser->locationAddress();
    }
    return request;
}

LaunchRequest ResultsPane::shownRequest() const
{
    return requestOf(m_currentBrowser);
}

QVector<LaunchRequest> ResultsPane::loadedRequests() const
{
    QVector<LaunchRequest> requests;
    // Only sites in the Loaded state count, each with its last browser page; requests with an
    // empty address are skipped.
    for (int siteIndex : m_relativeIndex) {
        if (m_run->state(siteIndex) != PageState::Loaded)
            continue;
        const Browser *browser = nullptr;
        for (const ResultPage &page : m_pages) {
            if (page.siteIndex == siteIndex && page.browser)
                browser = page.browser;
        }
        const LaunchRequest request = requestOf(browser);
        if (!request.address.isEmpty())
            requests.append(request);
    }
    return requests;
}

void ResultsPane::lstSelectSiteContextMenu(const QPoint &pos)
{
    // Right-clicking outside any item gives row -1, and no menu appears.
    const int row = m_w.lstSelectSite->row(m_w.lstSelectSite->itemAt(pos));
    if (row < 0 || !m_searchMode)
        return;
    QMenu menu(m_w.lstSelectSite);
    QAction *retry = menu.addAction(tr("Retry"));
    // Retry is offered only for a failed page.
    retry->setEnabled(pageState(row) == PageState::Failed);
    QAction *close = menu.addAction(m_closeResult->text());
    // The shortcut is copied only to show it in the menu; Ctrl+W itself is handled by
    // m_closeResult.
    close->setShortcut(m_closeResult->shortcut());
    menu.addSeparator();
    QAction *sort = menu.addAction(tr("Sites with Results First"));
    QAction *chosen = menu.exec(m_w.lstSelectSite->viewport()->mapToGlobal(pos));
    if (chosen == close)
        closeResult(row);
    else if (chosen == retry)
        retryResult(row);
    else if (chosen == sort)
        sortByVerdict();
}

void ResultsPane::sortByVerdict()
{
    if (!m_searchMode || m_relativeIndex.isEmpty())
        return;
    // Most results first, then the sites that found nothing, the blocked, the failed, and the sites
    // still on their way; sites alike keep their order.
    const auto rank = [this](int siteIndex) {
        const SiteVerdict verdict = m_run->verdict(siteIndex);
        switch (verdict.verdict) {
        case Verdict::Results:
            return 0;
        case Verdict::NoResults:
            return 1;
        case Verdict::Blocked:
            return 2;
        case Verdict::Failed:
            return 3;
        case Verdict::Pending:
            break;
        }
        // A pending verdict whose page failed ranks with the failed sites.
        return m_run->state(siteIndex) == PageState::Failed ? 3 : 4;
    };
    QVector<int> order = m_relativeIndex;
    // Within a rank, more results come first; stable_sort keeps the list order for equal counts.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        return m_run->verdict(a).count > m_run->verdict(b).count;
    });
    const int shown = m_currentSiteIndex;
    QVector<SearchTarget> targets;
    for (int siteIndex : std::as_const(order))
        targets.append({ siteIndex, QString(), m_run->siteName(siteIndex) });
    m_relativeIndex = order;
    m_entries->fill(targets);
    for (int siteIndex : std::as_const(order))
        showState(siteIndex);
    const QSignalBlocker block(m_w.lstSelectSite);
    // The site on show stays selected without firing lstSelectSiteClick; a site no longer listed
    // gives -1, which clears the selection.
    m_w.lstSelectSite->setCurrentRow(int(m_relativeIndex.indexOf(shown)));
    EnableBrowseButtons();
}

void ResultsPane::retryResult(int searchedPosition)
{
    if (searchedPosition < 0 || searchedPosition >= m_relativeIndex.size()
        || pageState(searchedPosition) != PageState::Failed)
        return;
    const int siteIndex = m_relativeIndex.at(searchedPosition);
    // The old pages go first, so the page the retry creates is the site's only one.
    deletePages(siteIndex);
    m_run->retry(siteIndex);
    if (m_w.lstSelectSite->currentRow() == searchedPosition)
        SetBrowserVisible(siteIndex, true);
}

void ResultsPane::deletePages(int siteIndex)
{
    // Walking backwards, takeAt never shifts an index not yet visited.
    for (int i = int(m_pages.size()) - 1; i >= 0; --i) {
        if (m_pages.at(i).siteIndex != siteIndex)
            continue;
        const ResultPage page = m_pages.takeAt(i);
        if (page.browser == m_currentBrowser) {
            // The toolbar is unbound before the browser it follows is deleted.
            m_currentBrowser = nullptr;
            m_w.toolbar->bind(nullptr);
        }
        if (page.page) {
            m_w.pcBrowsers->removeWidget(page.page);
            delete page.page.data();
        }
    }
}
