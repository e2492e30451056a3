#include "searchrun.h"

#include "pagesettling.h"
#include "requestbuilder.h"
#include "selection/searchfieldspanel.h"
#include "selection/siteselection.h"
#include "sitetrial.h"
#include "store/cataloguestore.h"
#include "store/database.h"
#include "store/databaseerror.h"
#include "store/siteextras.h"
#include "store/webaddress.h"
#include "ui/browsertoolbar.h"
#include "ui/prompter.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A step of the fan-out starts at most this many sites, and no further site once this much time
// has gone: a new browser costs the GUI thread some milliseconds, and the window must keep
// answering while a hundred of them are made.
constexpr int kStartsPerStep = 1;
constexpr qint64 kStepBudgetMs = 25;
// The longest the other sites wait for the answer of the site on show.
constexpr int kHoldForShownMs = 750;
// The engine takes its pages apart some time after their browsers are deleted.
constexpr int kReleaseDelayMs = 2500;

// The engine's many threads leave the memory of a hundred deleted pages free inside the C
// library's heaps rather than given back; after a run that is a good part of the program's size.
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

QIcon stateIcon(SearchRun::PageState state)
{
    switch (state) {
    case SearchRun::PageState::Loading:
        return QIcon(QStringLiteral(":/icons/state-loading.svg"));
    case SearchRun::PageState::Loaded:
        return QIcon(QStringLiteral(":/icons/state-loaded.svg"));
    case SearchRun::PageState::Waiting: {
        // The loading icon, greyed: the site will load, it has not begun.
        const QIcon loading(QStringLiteral(":/icons/state-loading.svg"));
        return QIcon(loading.pixmap(QSize(16, 16), QIcon::Disabled));
    }
    case SearchRun::PageState::Failed:
        break;
    }
    return QIcon(QStringLiteral(":/icons/state-failed.svg"));
}

// The address as it goes over the wire, so that copying or launching it gives the same request.
QString sentForm(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

QWidget *notSentPage(const QString &address, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(page);
    label->setObjectName(QStringLiteral("labNotSent"));
    label->setWordWrap(true);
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

SearchRun::SearchRun(Database &db, Prompter &prompter, SiteSelection &selection, SearchFieldsPanel &fields,
    const SearchWidgets &widgets, BrowserFactory browsers, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_prompter(prompter)
    , m_selection(selection)
    , m_fields(fields)
    , m_w(widgets)
    , m_browsers(std::move(browsers))
{
    // Under the searched-sites list, shown with it.
    m_summary = new QLabel(m_w.lstSelectSite->parentWidget());
    m_summary->setObjectName(QStringLiteral("labRunSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setContentsMargins(6, 3, 6, 3);
    m_summary->hide();
    if (auto *box = qobject_cast<QBoxLayout *>(m_w.lstSelectSite->parentWidget()->layout()))
        box->insertWidget(box->indexOf(m_w.lstSelectSite) + 1, m_summary);

    m_blank = new QWidget(m_w.pcBrowsers);
    m_blank->setObjectName(QStringLiteral("pcBrowsersBlank"));
    m_w.pcBrowsers->addWidget(m_blank);
    m_w.pcBrowsers->setCurrentWidget(m_blank);

    connect(m_w.bGo, &QPushButton::clicked, this, &SearchRun::bGoClick);
    connect(&m_fields, &SearchFieldsPanel::searchRequested, this, &SearchRun::bGoClick);
    connect(m_w.cxSearchAgain, &QPushButton::clicked, this, &SearchRun::cxSearchAgainClick);
    // A click or the arrow keys: whatever moves the selection shows that site.
    connect(m_w.lstSelectSite, &QListWidget::currentRowChanged, this, [this] { lstSelectSiteClick(); });
    connect(m_w.toolbar, &BrowserToolbar::backClicked, this, &SearchRun::bBack1Click);
    connect(m_w.toolbar, &BrowserToolbar::forwardClicked, this, &SearchRun::bNext1Click);
    connect(m_w.toolbar, &BrowserToolbar::stopClicked, this, &SearchRun::bStop1Click);
    connect(m_w.toolbar, &BrowserToolbar::refreshClicked, this, &SearchRun::bRefresh1Click);

    m_fanOut = new QTimer(this);
    m_fanOut->setSingleShot(true);
    m_fanOut->setInterval(0);
    connect(m_fanOut, &QTimer::timeout, this, &SearchRun::fanOutStep);
    m_holdCap = new QTimer(this);
    m_holdCap->setSingleShot(true);
    m_holdCap->setInterval(kHoldForShownMs);
    connect(m_holdCap, &QTimer::timeout, this, &SearchRun::releaseHold);

    // Active while the searched-sites list is on show, that is in search mode.
    m_closeResult = new QAction(tr("Close Result"), m_w.lstSelectSite);
    m_closeResult->setObjectName(QStringLiteral("dxCloseResult"));
    m_closeResult->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    m_closeResult->setShortcutContext(Qt::WindowShortcut);
    m_w.lstSelectSite->addAction(m_closeResult);
    connect(
        m_closeResult, &QAction::triggered, this, [this] { closeResult(m_w.lstSelectSite->currentRow()); });
    m_w.lstSelectSite->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_w.lstSelectSite, &QListWidget::customContextMenuRequested, this,
        &SearchRun::lstSelectSiteContextMenu);
}

SearchRun::~SearchRun() = default;

QVector<QPair<QString, QString>> SearchRun::searchFields()
{
    QVector<QPair<QString, QString>> fields;
    for (const CatalogueStore::SearchField &field : CatalogueStore(m_db).searchFields())
        fields.append({ field.id, field.searchText });
    return fields;
}

void SearchRun::ClearAllTabs()
{
    cancelFanOut();
    m_w.pcBrowsers->hide();
    m_w.pcBrowsers->setCurrentWidget(m_blank);
    m_currentBrowser = nullptr;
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

void SearchRun::bGoClick()
{
    ClearAllTabs();
    if (m_selection.siteTotal() == 0) {
        m_prompter.error(QStringLiteral("No Sites Selected - Please Select one or more"));
        return;
    }
    QVector<QPair<QString, QString>> fields;
    try {
        fields = searchFields();
    } catch (const DatabaseError &e) {
        m_prompter.error(e.message());
        return;
    }
    bool typed = false;
    for (const auto &field : fields) {
        if (!m_fields.text(field.first).isEmpty()) {
            typed = true;
            break;
        }
    }
    if (!typed) {
        m_prompter.error(QStringLiteral("Please enter something to search for"));
        if (!fields.isEmpty()) {
            if (QLineEdit *first = m_fields.box(fields.first().first))
                first->setFocus(Qt::OtherFocusReason);
        }
        return;
    }

    m_w.toolbar->addressBox()->clear();
    {
        const QSignalBlocker block(m_w.lstSelectSite);
        m_w.lstSelectSite->clear();
    }
    m_relativeIndex.clear();
    m_states.clear();
    m_reasons.clear();
    QVector<FieldValue> values;
    for (const auto &field : qAsConst(fields))
        values.append({ field.second, m_fields.text(field.first) });
    SiteListModel &sites = m_selection.sites();
    for (int i = 0; i < sites.count(); ++i) {
        if (!sites.entry(i).ticked)
            continue;
        // Every run logs in afresh: the last run's login may have expired, and its mark was spent.
        sites.entry(i).doLogin
            = sites.entry(i).loginUrl.isEmpty() ? QStringLiteral("0") : QStringLiteral("1");
        const QString waiting = tr("waiting");
        auto *item = new QListWidgetItem(
            stateIcon(PageState::Waiting), sites.entry(i).name + QStringLiteral(" \u2014 ") + waiting);
        item->setToolTip(sites.entry(i).name.left(300) + QLatin1Char('\n') + waiting);
        const QSignalBlocker block(m_w.lstSelectSite);
        m_w.lstSelectSite->addItem(item);
        m_relativeIndex.append(i);
        m_states.append(PageState::Waiting);
        m_reasons.append(waiting);
        // The host of the address as it will be sent: the login's while a login comes first.
        const SiteEntry &site = sites.entry(i);
        const QUrl sent(
            site.loginUrl.isEmpty() ? FillPlaceholders(site.url, site.post, values).address : site.loginUrl);
        m_hosts.insert(i, sent.host().toLower() + QLatin1Char(':') + QString::number(sent.port(-1)));
    }
    showSummary();
    DoSearchMode();
    SearchForTerm();
    // The site on show starts at once (choosing a waiting site starts it); the others follow.
    if (sites.count() > 0 && m_w.lstSelectSite->count() > 0) {
        const QSignalBlocker block(m_w.lstSelectSite);
        m_w.lstSelectSite->setCurrentRow(0);
    }
    if (sites.count() > 0 && m_w.lstSelectSite->count() > 0)
        lstSelectSiteClick();
    if (m_running.contains(m_currentSiteIndex) && !m_queue.isEmpty()) {
        m_holdForShown = true;
        m_holdCap->start();
    }
}

void SearchRun::SearchForTerm()
{
    // Every ticked site waits for its turn, in list order; the event loop hands the turns out.
    m_queue = m_relativeIndex;
    scheduleFanOut();
}

void SearchRun::setLoadLimits(int overall, int perHost)
{
    m_maxLoads = qMax(1, overall);
    m_maxLoadsPerHost = qMax(1, perHost);
    scheduleFanOut();
}

int SearchRun::loadingCount(const QString &host) const
{
    int n = 0;
    for (int siteIndex : m_running)
        n += m_hosts.value(siteIndex) == host ? 1 : 0;
    return n;
}

void SearchRun::scheduleFanOut()
{
    if (!m_holdForShown && !m_queue.isEmpty() && !m_fanOut->isActive())
        m_fanOut->start();
}

int SearchRun::nextStartable() const
{
    if (m_running.size() >= m_maxLoads)
        return -1;
    for (int siteIndex : m_queue) {
        if (loadingCount(m_hosts.value(siteIndex)) < m_maxLoadsPerHost)
            return siteIndex;
    }
    return -1;
}

void SearchRun::fanOutStep()
{
    if (m_holdForShown)
        return;
    QElapsedTimer clock;
    clock.start();
    for (int started = 0; started < kStartsPerStep && clock.elapsed() < kStepBudgetMs; ++started) {
        const int siteIndex = nextStartable();
        if (siteIndex < 0)
            return; // the next turn comes when a load ends
        startSite(siteIndex);
    }
    if (nextStartable() >= 0)
        m_fanOut->start();
}

void SearchRun::startSite(int siteIndex)
{
    m_queue.removeAll(siteIndex);
    m_running.insert(siteIndex);
    setPageState(siteIndex, PageState::Loading);
    searchInBackground(siteIndex);
}

void SearchRun::searchInBackground(int siteIndex)
{
    // SearchSite takes its new browser for the one on show; a site not on show must not take the
    // place of the one the user looks at.
    const bool onShow = siteIndex == m_currentSiteIndex;
    const QPointer<Browser> shownBrowser = m_currentBrowser;
    SearchSite(siteIndex);
    if (!onShow)
        m_currentBrowser = shownBrowser;
}

void SearchRun::endTurn(int siteIndex)
{
    if (siteIndex == m_currentSiteIndex)
        releaseHold();
    if (m_running.remove(siteIndex))
        scheduleFanOut();
}

void SearchRun::releaseHold()
{
    m_holdCap->stop();
    if (std::exchange(m_holdForShown, false))
        scheduleFanOut();
}

void SearchRun::cancelFanOut()
{
    m_fanOut->stop();
    m_holdCap->stop();
    m_holdForShown = false;
    m_queue.clear();
    m_running.clear();
    m_hosts.clear();
}

void SearchRun::freezeWhenHidden(Browser *browser)
{
    // Once the load's signals have all been told: the engine is not asked to change a page's state
    // from inside one of them.
    const QPointer<Browser> target(browser);
    QTimer::singleShot(0, this, [this, target] {
        if (target && target != m_currentBrowser && mayFreeze(target) && pageOf(target))
            target->setFrozen(true);
    });
}

void SearchRun::SearchSite(int siteIndex)
{
    if (siteIndex < 0 || siteIndex >= m_selection.sites().count())
        return;
    SiteEntry &site = m_selection.sites().entry(siteIndex);
    // A flag that is no integer is sent as a GET; the run goes on.
    const bool post = isPostFlag(site.isPost);

    OutgoingRequest request;
    bool loginStep = false;
    bool formStep = false;
    bool typingStep = false;
    QStringList typed;
    FilledRequest filled;
    SiteRecipe extras;
    if (!site.loginUrl.isEmpty() && site.doLogin != QLatin1String("0")) {
        site.doLogin = QStringLiteral("1");
        loginStep = true;
        request = buildOutgoingRequest({ site.loginUrl, site.loginPost }, !site.loginPost.isEmpty(),
            QString::fromLatin1(kFormContentType));
    } else {
        QVector<FieldValue> values;
        try {
            for (const auto &field : searchFields())
                values.append({ field.second, m_fields.text(field.first) });
            // The site's form decides the charset and the encoding of what is filled in.
            SiteExtras(m_db).read(site.id.toLongLong(), extras);
        } catch (const DatabaseError &e) {
            setPageState(siteIndex, PageState::Failed, tr("not sent: the search fields could not be read"));
            m_prompter.error(e.message());
            return;
        }
        filled = FillPlaceholders(site.url, site.post, values, extras.charset);
        request = buildOutgoingRequest(filled, post, extras.enctype);
        // A site whose search no request can repeat is typed into its page; a form whose one-time
        // values a replay would spend is sent from a fresh visit of its page.
        typingStep = extras.searchWay() == SiteRecipe::Way::Typing;
        formStep = extras.searchWay() == SiteRecipe::Way::Fresh;
        if (typingStep)
            typed = extras.typing.texts(values);
    }
    const QString address = typingStep ? extras.typing.page() : request.address;

    // A page started behind the one on show is never shown on its way in: a view once shown keeps
    // a frame's worth of memory, and the page on show would blink.
    const bool onShow = siteIndex == m_currentSiteIndex;
    if (onShow)
        m_w.pcBrowsers->hide();
    ResultPage result;
    result.siteIndex = siteIndex;
    result.siteId = site.id;
    result.loginStep = loginStep;
    result.formStep = formStep;
    if (formStep) {
        result.filled = filled;
        result.post = post;
        result.extras = extras;
    }
    result.typingStep = typingStep;
    if (typingStep) {
        result.extras = extras;
        result.typingValues = typed;
    }

    if (!isSendableAddress(address)) {
        result.page = notSentPage(address, m_w.pcBrowsers);
        m_w.pcBrowsers->addWidget(result.page);
        m_pages.append(result);
        m_currentBrowser = nullptr;
        setPageState(siteIndex, PageState::Failed, tr("not sent: not a web address"),
            tr("The address does not start with http:// or https://"));
    } else {
        auto *page = new QWidget(m_w.pcBrowsers);
        page->setProperty("siteIndex", siteIndex);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        Browser *browser = m_browsers(page);
        browser->setTag(siteIndex);
        browser->setSilent(true);
        browser->setPopupsAllowed(!m_w.chkDisablePopups->isChecked());
        layout->addWidget(browser);
        result.page = page;
        result.browser = browser;
        m_w.pcBrowsers->addWidget(page);
        m_pages.append(result);
        m_currentBrowser = browser;

        connect(browser, &Browser::progressChange, this,
            [this, browser](int progress, int maximum) { wbProgressChange(browser, progress, maximum); });
        connect(browser, &Browser::navigateComplete, this, [this, browser] { wbNavigateComplete2(browser); });
        connect(browser, &Browser::canGoBackChanged, this, [this, browser](bool can) {
            wbCommandStateChange(browser, { can, std::nullopt });
        });
        connect(browser, &Browser::canGoForwardChanged, this, [this, browser](bool can) {
            wbCommandStateChange(browser, { std::nullopt, can });
        });
        connect(
            browser, &Browser::loadFinished, this, [this, browser](bool ok) { wbLoadFinished(browser, ok); });
        connect(browser, &Browser::loadOutcome, this,
            [this, browser](const LoadOutcome &outcome) { wbLoadOutcome(browser, outcome); });
        connect(browser, &Browser::busyChanged, this, [this, browser](bool busy) {
            if (busy)
                wbLoadStarted(browser);
            if (browser == m_currentBrowser && !m_w.PnlBrowsers->isHidden())
                m_w.toolbar->setStopEnabled(busy);
        });

        if (typingStep) {
            // The requests a script's search makes tell when its page has settled.
            browser->setWatchRequests(true);
            auto *settling = new PageSettling(browser, browser);
            m_pages.last().settling = settling;
            connect(settling, &PageSettling::settled, this, [this, browser] { settled(browser); });
        }

        if (typingStep)
            browser->navigate(address);
        else if (formStep)
            browser->navigate(extras.formPage);
        else
            browser->navigate(request.address, request.body, request.headers);
    }
    if (onShow) {
        m_w.pcBrowsers->setCurrentWidget(m_pages.last().page);
        m_w.pcBrowsers->show();
    }
}

void SearchRun::formPageEnded(Browser *browser, bool failed)
{
    ResultPage *page = pageOf(browser);
    if (!page || !page->formStep || page->formRead || !servesCurrentSite(*page))
        return;
    page->formRead = true;
    QPointer<SearchRun> self(this);
    QPointer<Browser> target(browser);
    const auto send = [self, target](const QMap<QString, QString> &fresh) {
        if (!self || !target)
            return;
        ResultPage *page = self->pageOf(target);
        if (!page || !page->formStep)
            return;
        page->formStep = false;
        // Fields the page no longer has keep their learnt values.
        const FilledRequest filled = replaceFormValues(page->filled, fresh, page->extras.charset);
        const OutgoingRequest request = buildOutgoingRequest(filled, page->post, page->extras.enctype);
        target->navigate(request.address, request.body, request.headers);
    };
    if (failed) {
        // From the event loop: the failed page's own events are over by then.
        QMetaObject::invokeMethod(
            this, [send] { send({}); }, Qt::QueuedConnection);
        return;
    }
    browser->readFormFields(page->extras.formLocator, page->extras.volatileFields, send);
}

void SearchRun::typingPageEnded(Browser *browser)
{
    ResultPage *page = pageOf(browser);
    if (!page || !page->typingStep || !servesCurrentSite(*page))
        return;
    QPointer<SearchRun> self(this);
    QPointer<Browser> target(browser);
    browser->typeIntoPage(
        page->extras.typing.toJson(), page->typingValues, [self, target](bool ok, const QString &reason) {
            if (self && target)
                self->typed(target, ok, reason);
        });
}

void SearchRun::typed(Browser *browser, bool ok, const QString &reason)
{
    ResultPage *page = pageOf(browser);
    if (!page || !page->typingStep || !servesCurrentSite(*page))
        return;
    page->typingStep = false;
    if (!ok) {
        setPageState(page->siteIndex, PageState::Failed, tr("typing: %1").arg(reason));
        freezeWhenHidden(browser);
        return;
    }
    // A search that navigates is told by its load, like any other; one that changes the page in
    // place is given a moment.
    if (browser->isBusy())
        return;
    if (page->settling)
        page->settling->start();
    // Its page has loaded and the search is set off: what is left is watching the page settle,
    // which holds no load the limits are for.
    endTurn(page->siteIndex);
}

void SearchRun::settled(Browser *browser)
{
    ResultPage *page = pageOf(browser);
    if (!page)
        return;
    if (servesCurrentSite(*page))
        setPageState(page->siteIndex, PageState::Loaded);
    freezeWhenHidden(browser);
}

bool SearchRun::mayFreeze(Browser *browser)
{
    const ResultPage *page = pageOf(browser);
    return browser && !browser->isBusy()
        && !(page && (page->formStep || page->typingStep || (page->settling && page->settling->isActive())));
}

SearchRun::ResultPage *SearchRun::pageOf(const Browser *browser)
{
    for (ResultPage &page : m_pages) {
        if (page.browser == browser)
            return &page;
    }
    return nullptr;
}

// Events of a page whose site is no longer at its index (the list was refilled) are ignored.
bool SearchRun::servesCurrentSite(const ResultPage &page) const
{
    const SiteListModel &sites = m_selection.sites();
    return page.siteIndex >= 0 && page.siteIndex < sites.count()
        && sites.entry(page.siteIndex).id == page.siteId;
}

void SearchRun::setPageState(int siteIndex, PageState state, const QString &reason, const QString &detail)
{
    const SiteListModel &sites = m_selection.sites();
    if (siteIndex < 0 || siteIndex >= sites.count())
        return;
    const QString name = sites.entry(siteIndex).name;
    for (int i = 0; i < m_relativeIndex.size(); ++i) {
        if (m_relativeIndex.at(i) != siteIndex || i >= m_w.lstSelectSite->count())
            continue;
        m_states[i] = state;
        m_reasons[i] = reason;
        QListWidgetItem *item = m_w.lstSelectSite->item(i);
        item->setIcon(stateIcon(state));
        // The name stays first, so the entry still reads (and sorts, and types-ahead) as the site.
        item->setText(reason.isEmpty() ? name : name + QStringLiteral(" \u2014 ") + reason);
        QString tip = name.left(300);
        if (!reason.isEmpty())
            tip += QLatin1Char('\n') + reason;
        if (!detail.isEmpty())
            tip += QLatin1Char('\n') + detail;
        item->setToolTip(tip);
    }
    if (state == PageState::Loaded || state == PageState::Failed)
        endTurn(siteIndex);
    showSummary();
}

QString SearchRun::pageReason(int searchedPosition) const
{
    return m_reasons.value(searchedPosition);
}

QString SearchRun::runSummary(int loaded, int failed, int loading, int waiting)
{
    const QString line = tr("%1 of %2 loaded \u00b7 %3 failed \u00b7 %4 loading")
                             .arg(loaded)
                             .arg(loaded + failed + loading + waiting)
                             .arg(failed)
                             .arg(loading);
    // Sites wait only while the run fans out.
    return waiting == 0 ? line : line + tr(" \u00b7 %1 waiting").arg(waiting);
}

void SearchRun::showSummary()
{
    int counts[4] = { 0, 0, 0, 0 };
    for (PageState state : qAsConst(m_states)) {
        ++counts[state == PageState::Loaded   ? 0
                : state == PageState::Failed  ? 1
                : state == PageState::Loading ? 2
                                              : 3];
    }
    m_summary->setText(runSummary(counts[0], counts[1], counts[2], counts[3]));
}

SearchRun::PageState SearchRun::pageState(int searchedPosition) const
{
    return m_states.value(searchedPosition, PageState::Loading);
}

SearchRun::HistoryState SearchRun::historyState(const Browser *browser) const
{
    for (const ResultPage &page : m_pages) {
        if (page.browser == browser)
            return page.history;
    }
    return {};
}

void SearchRun::wbProgressChange(Browser *browser, int progress, int maximum)
{
    const ResultPage *page = pageOf(browser);
    if (!page || page->siteIndex != m_currentSiteIndex)
        return;
    m_w.pb->setMaximum(qMax(1, maximum));
    m_w.pb->setValue(qBound(0, progress, qMax(1, maximum)));
}

void SearchRun::wbNavigateComplete2(Browser *browser)
{
    ResultPage *page = pageOf(browser);
    if (!page || !servesCurrentSite(*page))
        return;
    const int siteIndex = page->siteIndex;
    if (siteIndex == m_currentSiteIndex)
        releaseHold();
    SiteEntry &site = m_selection.sites().entry(siteIndex);
    if (page->loginStep && site.doLogin == QLatin1String("1")) {
        // Logged in: now the search itself, on a page of its own.
        site.doLogin = QStringLiteral("0");
        page->loginStep = false;
        const bool onShow = m_currentSiteIndex == siteIndex;
        searchInBackground(siteIndex);
        if (onShow && m_w.lstSelectSite->currentRow() >= 0)
            SetBrowserVisible(siteIndex, true);
        return;
    }
    if (siteIndex == m_currentSiteIndex && browser == m_currentBrowser) {
        m_w.toolbar->setStopEnabled(browser->isBusy());
        m_w.toolbar->setRefreshEnabled(true);
        m_w.toolbar->addressBox()->setText(sentForm(browser->locationUrl()));
    }
}

void SearchRun::wbCommandStateChange(Browser *browser, const HistoryState &reported)
{
    ResultPage *page = pageOf(browser);
    if (!page)
        return;
    if (reported.back)
        page->history.back = reported.back;
    if (reported.forward)
        page->history.forward = reported.forward;
    if (page->siteIndex == m_currentSiteIndex && browser == m_currentBrowser)
        showHistory(page->history);
}

void SearchRun::showHistory(const HistoryState &history)
{
    m_w.toolbar->setBackEnabled(history.back.value_or(false));
    m_w.toolbar->setForwardEnabled(history.forward.value_or(false));
}

// The newest page of a site speaks for it (a login page is followed by the search page); null for
// any other page, and for a page whose site is gone.
const SearchRun::ResultPage *SearchRun::speakingPage(const Browser *browser) const
{
    const ResultPage *page = nullptr;
    for (const ResultPage &p : m_pages) {
        if (p.browser == browser)
            page = &p;
    }
    if (!page || !servesCurrentSite(*page))
        return nullptr;
    const ResultPage *newest = nullptr;
    for (const ResultPage &p : m_pages) {
        if (p.siteIndex == page->siteIndex)
            newest = &p;
    }
    return newest == page ? page : nullptr;
}

void SearchRun::wbLoadFinished(Browser *browser, bool ok)
{
    const ResultPage *page = speakingPage(browser);
    if (!page || (page->loginStep && ok) || page->formStep || page->typingStep)
        return;
    setPageState(page->siteIndex, ok ? PageState::Loaded : PageState::Failed);
}

void SearchRun::wbLoadOutcome(Browser *browser, const LoadOutcome &outcome)
{
    const ResultPage *page = speakingPage(browser);
    if (page && page->formStep) {
        if (outcome.kind != LoadOutcome::Kind::Stopped) {
            formPageEnded(browser, outcome.failed());
            return;
        }
        // Stopped on the way to its search: the site stays stopped, nothing more is sent.
        if (ResultPage *stopped = pageOf(browser))
            stopped->formStep = false;
    }
    if (page && page->typingStep) {
        if (!outcome.failed()) {
            typingPageEnded(browser);
            return;
        }
        // The page to type into did not come: nothing is typed or sent.
        if (ResultPage *failed = pageOf(browser))
            failed->typingStep = false;
        setPageState(page->siteIndex, PageState::Failed, tr("search page: %1").arg(outcome.reason()));
        freezeWhenHidden(browser);
        return;
    }
    if (!page || (page->loginStep && !outcome.failed())) {
        if (pageOf(browser))
            freezeWhenHidden(browser); // a login page, or a page its site has left behind
        return;
    }
    QString reason = outcome.reason();
    if (page->loginStep)
        reason = tr("login: %1").arg(reason);
    setPageState(page->siteIndex, outcome.failed() ? PageState::Failed : PageState::Loaded, reason);
    freezeWhenHidden(browser);
}

void SearchRun::wbLoadStarted(Browser *browser)
{
    // A page on show may be sent elsewhere (a link, Refresh): its entry tells of the new load.
    const ResultPage *page = speakingPage(browser);
    if (page && !page->loginStep && !page->formStep && !page->typingStep)
        setPageState(page->siteIndex, PageState::Loading);
}

void SearchRun::lstSelectSiteClick()
{
    EnableBrowseButtons();
    const int row = m_w.lstSelectSite->currentRow();
    if (row < 0 || row >= m_relativeIndex.size()) {
        emit searchedSiteUnselected();
        m_w.lstSelectSite->setEnabled(true);
        return;
    }
    m_w.panBrowsers->show();
    const int siteIndex = m_relativeIndex.at(row);
    const QPointer<Browser> before = m_currentBrowser;
    if (siteIndex != m_currentSiteIndex)
        releaseHold(); // the user browses on: the run goes on behind
    m_currentSiteIndex = siteIndex;
    // A waiting site the user chooses goes ahead of the queue and of the limits.
    if (m_searchMode && m_queue.contains(siteIndex))
        startSite(siteIndex);
    SetBrowserVisible(siteIndex, true);
    if (before && before != m_currentBrowser && mayFreeze(before))
        before->setFrozen(true);
}

void SearchRun::SetBrowserVisible(int siteIndex, bool show)
{
    m_w.toolbar->disableButtons();
    m_w.toolbar->addressBox()->clear();
    m_w.pcBrowsers->setCurrentWidget(m_blank);
    m_w.pb->setValue(0);
    m_currentSiteIndex = siteIndex;
    const QPointer<Browser> previous = m_currentBrowser;

    bool found = false;
    for (const ResultPage &page : qAsConst(m_pages))
        found = found || (page.siteIndex == siteIndex && page.page);
    if (!show || !found) {
        m_w.PnlBrowsers->hide();
        return;
    }
    m_w.PnlBrowsers->show();
    m_currentBrowser = nullptr;
    HistoryState history;
    for (const ResultPage &page : qAsConst(m_pages)) {
        if (page.siteIndex != siteIndex || !page.page)
            continue;
        m_w.pcBrowsers->setCurrentWidget(page.page);
        m_currentBrowser = page.browser;
        history = page.history;
    }
    m_w.pcBrowsers->show();
    if (m_currentBrowser)
        m_currentBrowser->setFrozen(false);
    // The page that was on show is hidden now; once loaded it waits, frozen, to be shown again.
    if (previous && previous != m_currentBrowser && mayFreeze(previous))
        previous->setFrozen(true);
    if (m_currentBrowser) {
        showHistory(history);
        m_w.toolbar->setStopEnabled(m_currentBrowser->isBusy());
        m_w.toolbar->setRefreshEnabled(true);
        m_w.toolbar->addressBox()->setText(sentForm(m_currentBrowser->locationUrl()));
    }
}

void SearchRun::EnableBrowseButtons()
{
    const int n = m_w.lstSelectSite->count();
    const int i = m_w.lstSelectSite->currentRow();
    m_w.dxFirst->setEnabled(n > 0 && i != 0);
    m_w.dxPrev->setEnabled(n > 0 && i != 0);
    m_w.dxNext->setEnabled(n > 0 && i != n - 1);
    m_w.dxLast->setEnabled(n > 0 && i != n - 1);
}

void SearchRun::DoSearchMode()
{
    m_searchMode = true;
    m_w.lstSelectSite->show();
    m_summary->show();
    m_w.cxSearchAgain->show();
    m_w.bGo->hide();
    m_w.panTopSearch->setFixedHeight(96);
    m_w.sbSearchFields->hide();
    m_w.dxSiteCategoryManagement->setEnabled(false);
    m_w.dxImportBacklinks->setEnabled(false);
    EnableBrowseButtons();
    m_w.chkDisablePopups->setEnabled(false);
    emit searchModeEntered();
}

void SearchRun::ClearSearchMode()
{
    // No site of this run starts any more; the pages that did stay until they are cleared.
    cancelFanOut();
    m_searchMode = false;
    m_w.lstSelectSite->hide();
    m_summary->hide();
    m_w.cxSearchAgain->hide();
    m_w.bGo->show();
    m_w.panTopSearch->setFixedHeight(200);
    try {
        if (m_fields.controlCount() == 0)
            m_fields.cxButton1Click(m_db);
    } catch (const DatabaseError &e) {
        m_prompter.error(e.message());
    }
    m_w.sbSearchFields->show();
    m_w.dxSiteCategoryManagement->setEnabled(true);
    m_w.dxImportBacklinks->setEnabled(true);
    for (QAction *a : { m_w.dxFirst, m_w.dxPrev, m_w.dxNext, m_w.dxLast })
        a->setEnabled(false);
    m_w.chkDisablePopups->setEnabled(true);
    m_w.panBrowsers->hide();
    emit searchModeLeft();
}

void SearchRun::showReadiness(SiteSelection::Readiness readiness)
{
    if (readiness == SiteSelection::Readiness::SitesTicked) {
        m_w.panPleaseSelectSite->hide();
        m_w.chkDisablePopups->show();
        m_w.bGo->show();
        m_w.panTopSearch->setFixedHeight(200);
        try {
            if (m_fields.controlCount() == 0)
                m_fields.cxButton1Click(m_db);
            m_w.sbSearchFields->show();
            ClearSearchMode();
            m_fields.focusFirstField(m_db);
        } catch (const DatabaseError &e) {
            m_prompter.error(e.message());
        }
        return;
    }

    QString text;
    switch (readiness) {
    case SiteSelection::Readiness::NoCategory:
        text = QStringLiteral("Please click \"Site Category Management\" to create some categories");
        break;
    case SiteSelection::Readiness::NoSite:
        m_w.dxImportBacklinks->setEnabled(true);
        text = QStringLiteral("Please click \"Add Website\" button to get started");
        break;
    case SiteSelection::Readiness::NoSiteTicked:
    case SiteSelection::Readiness::SitesTicked:
        m_w.dxImportBacklinks->setEnabled(true);
        text = QStringLiteral("Please Select Site(s) to Search");
        break;
    }
    m_w.panPleaseSelectSite->setText(text);
    m_w.panPleaseSelectSite->show();
    m_w.chkDisablePopups->hide();
    m_w.cxSearchAgain->hide();
    m_w.bGo->hide();
    m_w.sbSearchFields->hide();
    m_w.panTopSearch->setFixedHeight(96);
}

void SearchRun::selectSearchedSite(SiteSelection::BrowseStep step)
{
    QListWidget *list = m_w.lstSelectSite;
    const int current = list->currentRow();
    int position = 0;
    switch (step) {
    case SiteSelection::BrowseStep::First:
        position = 0;
        break;
    case SiteSelection::BrowseStep::Previous:
        position = current < 0 ? -1 : current - 1;
        break;
    case SiteSelection::BrowseStep::Next:
        position = current + 1;
        break;
    case SiteSelection::BrowseStep::Last:
        position = list->count() - 1;
        break;
    }
    {
        // The selection handler runs once, below, also when the row stays the same.
        const QSignalBlocker block(list);
        if (position < 0) {
            list->setCurrentRow(-1);
            list->clearSelection();
        } else if (position < list->count()) {
            list->setCurrentRow(position);
        }
    }
    lstSelectSiteClick();
}

void SearchRun::hideResults()
{
    for (QAction *a : { m_w.dxFirst, m_w.dxPrev, m_w.dxNext, m_w.dxLast })
        a->setEnabled(false);
    m_w.panBrowsers->hide();
}

void SearchRun::cxSearchAgainClick()
{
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

void SearchRun::bBack1Click()
{
    if (m_currentBrowser)
        m_currentBrowser->goBack();
}

void SearchRun::bNext1Click()
{
    if (m_currentBrowser)
        m_currentBrowser->goForward();
}

void SearchRun::bStop1Click()
{
    if (m_currentBrowser)
        m_currentBrowser->stop();
}

void SearchRun::bRefresh1Click()
{
    if (m_currentBrowser)
        m_currentBrowser->refresh();
}

void SearchRun::closeResult(int searchedPosition)
{
    if (searchedPosition < 0 || searchedPosition >= m_relativeIndex.size()
        || searchedPosition >= m_w.lstSelectSite->count())
        return;
    const int siteIndex = m_relativeIndex.at(searchedPosition);
    const bool wasShown = m_w.lstSelectSite->currentRow() == searchedPosition;
    m_queue.removeAll(siteIndex);
    endTurn(siteIndex);
    m_hosts.remove(siteIndex);
    for (int i = int(m_pages.size()) - 1; i >= 0; --i) {
        if (m_pages.at(i).siteIndex != siteIndex)
            continue;
        const ResultPage page = m_pages.takeAt(i);
        if (page.browser == m_currentBrowser)
            m_currentBrowser = nullptr;
        if (page.page) {
            m_w.pcBrowsers->removeWidget(page.page);
            delete page.page.data();
        }
    }
    m_relativeIndex.remove(searchedPosition);
    m_states.remove(searchedPosition);
    m_reasons.remove(searchedPosition);
    {
        const QSignalBlocker block(m_w.lstSelectSite);
        delete m_w.lstSelectSite->takeItem(searchedPosition);
    }
    showSummary();
    if (m_w.lstSelectSite->count() == 0) {
        m_w.pcBrowsers->setCurrentWidget(m_blank);
        SetBrowserVisible(-1, false);
        EnableBrowseButtons();
        emit searchedSiteUnselected();
        return;
    }
    if (!wasShown) {
        EnableBrowseButtons();
        return;
    }
    {
        const QSignalBlocker block(m_w.lstSelectSite);
        m_w.lstSelectSite->setCurrentRow(qMin(searchedPosition, m_w.lstSelectSite->count() - 1));
    }
    lstSelectSiteClick();
}

QStringList SearchRun::loadedAddresses() const
{
    QStringList addresses;
    for (int i = 0; i < m_relativeIndex.size(); ++i) {
        if (m_states.value(i) != PageState::Loaded)
            continue;
        const Browser *browser = nullptr;
        for (const ResultPage &page : m_pages) {
            if (page.siteIndex == m_relativeIndex.at(i) && page.browser)
                browser = page.browser;
        }
        if (browser && !browser->locationUrl().isEmpty())
            addresses.append(sentForm(browser->locationUrl()));
    }
    return addresses;
}

void SearchRun::lstSelectSiteContextMenu(const QPoint &pos)
{
    const int row = m_w.lstSelectSite->row(m_w.lstSelectSite->itemAt(pos));
    if (row < 0 || !m_searchMode)
        return;
    QMenu menu(m_w.lstSelectSite);
    QAction *close = menu.addAction(m_closeResult->text());
    close->setShortcut(m_closeResult->shortcut());
    if (menu.exec(m_w.lstSelectSite->viewport()->mapToGlobal(pos)) == close)
        closeResult(row);
}
