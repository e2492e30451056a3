#include "gui/search/searchrun.h"

#include "core/store/cataloguestore.h"
#include "core/store/database.h"

#include <QTimer>
#include <QUrl>

namespace {

// The longest the other sites wait for the answer of the site on show.
constexpr int kHoldForShownMs = 750;

QString hostOf(const QString &address)
{
    const QUrl url(address);
    return url.host().toLower() + QLatin1Char(':') + QString::number(url.port(-1));
}

} // namespace

SearchRun::SearchRun(Database &db, PageFactory pages, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_pages(std::move(pages))
{
    m_holdCap = new QTimer(this);
    m_holdCap->setSingleShot(true);
    m_holdCap->setInterval(kHoldForShownMs);
    connect(m_holdCap, &QTimer::timeout, this, &SearchRun::releaseHold);
}

SearchRun::~SearchRun()
{
    clear();
}

void SearchRun::start(const QVector<SearchTarget> &targets, const QVector<FieldValue> &values)
{
    clear();
    QStringList ids;
    for (const SearchTarget &target : targets)
        ids << target.id;
    const QHash<QString, SiteRecipe> recipes = CatalogueStore(m_db).recipes(ids);
    QHash<int, Site> sites;
    for (const SearchTarget &target : targets) {
        Site site;
        site.id = target.id;
        site.name = target.name;
        site.recipe = recipes.value(target.id);
        sites.insert(target.siteIndex, site);
    }
    m_sites = sites;
    m_values = values;
    // Every ticked site waits for its turn, in list order; the event loop hands the turns out.
    for (const SearchTarget &target : targets) {
        const int siteIndex = target.siteIndex;
        SiteSearch *search = makeSearch(siteIndex, m_sites.value(siteIndex).recipe.searchWay());
        // The host of the address as it will be sent first: the login's while a login comes first.
        m_queue.enqueue(siteIndex, hostOf(search->firstAddress()));
    }
    scheduleFanOut();
}

SiteSearch *SearchRun::makeSearch(int siteIndex, SiteRecipe::Way way)
{
    Site &site = m_sites[siteIndex];
    auto *search = new SiteSearch(
        site.recipe, way, m_values, SiteSearch::Policy::Run,
        [this, siteIndex] { return makePage(siteIndex); }, this);
    search->setTimeoutMs(m_timeoutMs);
    search->setSecrets(m_secrets);
    site.search = search;
    site.movedOn = false;
    connect(search, &SiteSearch::pageStarted, this,
        [this, siteIndex](Browser *browser) { emit pageStarted(siteIndex, browser); });
    // The limits are for pages loading their documents. Once the terms are typed and the search
    // set off, its answer is the page's own affair; once the result is parsed, the page is there to
    // read, however long its last image or a hanging tracker takes.
    connect(search, &SiteSearch::typedSearchSetOff, this, [this, siteIndex] { endTurn(siteIndex); });
    // From its commit to its parse, the page is the engine's work in progress (FanOutQueue).
    connect(search, &SiteSearch::answered, this, [this, siteIndex] { m_queue.answered(siteIndex); });
    connect(search, &SiteSearch::pageParsed, this, [this, siteIndex, way] {
        const auto it = m_sites.constFind(siteIndex);
        if (it != m_sites.cend())
            setState(siteIndex, PageState::Loaded, loadedReason(*it, way));
    });
    connect(search, &SiteSearch::finished, this,
        [this, siteIndex](const SiteSearch::Result &result) { searchFinished(siteIndex, result); });
    return search;
}

bool SearchRun::retry(int siteIndex)
{
    const auto it = m_sites.find(siteIndex);
    if (it == m_sites.end() || it->state != PageState::Failed)
        return false;
    delete it->search.data();
    for (const QPointer<Browser> &browser : std::as_const(it->browsers))
        m_siteOfBrowser.remove(browser.data());
    it->browsers.clear();
    it->failures.clear();
    makeSearch(siteIndex, it->recipe.searchWay());
    // Asked for by the user: it goes at once, ahead of the queue and the limits.
    startSite(siteIndex);
    return true;
}

void SearchRun::clear()
{
    cancelFanOut();
    for (Site &site : m_sites)
        delete site.search.data();
    m_sites.clear();
    m_siteOfBrowser.clear();
    m_shownSite = -1;
}

void SearchRun::cancelFanOut()
{
    m_holdCap->stop();
    m_queue.clear();
}

void SearchRun::setLoadLimits(int overall, int perHost)
{
    m_queue.setLimits(overall, perHost);
    scheduleFanOut();
}

void SearchRun::scheduleFanOut()
{
    // One site starts per event, never inside another page's signal: a new browser costs the GUI
    // thread some milliseconds, and the window must keep answering while a hundred of them are
    // made. The next start follows the engine taking this one's load (pageBusy), or the end of a
    // turn: no timer polls the queue.
    if (!m_queue.isHeld() && m_queue.waitingCount() > 0)
        QMetaObject::invokeMethod(this, &SearchRun::admitNext, Qt::QueuedConnection);
}

void SearchRun::admitNext()
{
    const int siteIndex = m_queue.next();
    if (siteIndex >= 0)
        startSite(siteIndex);
}

void SearchRun::startSite(int siteIndex)
{
    m_queue.start(siteIndex);
    setState(siteIndex, PageState::Loading);
    SearchSite(siteIndex);
}

void SearchRun::SearchSite(int siteIndex)
{
    const auto it = m_sites.find(siteIndex);
    if (it == m_sites.end() || !it->search || it->search->step() != SiteSearch::Step::Idle)
        return;
    const QString unsendable = it->search->unsendableAddress();
    if (!unsendable.isEmpty()) {
        emit notSent(siteIndex, unsendable);
        setState(siteIndex, PageState::Failed, it->search->unsendableProblem(),
            tr("The address does not start with http:// or https://"));
        return;
    }
    it->search->start();
}

void SearchRun::setShownSite(int siteIndex)
{
    if (siteIndex != m_shownSite)
        releaseHold(); // the user browses on: the run goes on behind
    m_shownSite = siteIndex;
    // A waiting site the user chooses goes ahead of the queue and of the limits.
    if (m_queue.isWaiting(siteIndex))
        startSite(siteIndex);
}

void SearchRun::holdForShownSite()
{
    if (m_queue.isRunning(m_shownSite) && m_queue.waitingCount() > 0) {
        m_queue.hold();
        m_holdCap->start();
    }
}

void SearchRun::releaseHold()
{
    m_holdCap->stop();
    if (m_queue.release())
        scheduleFanOut();
}

void SearchRun::endTurn(int siteIndex)
{
    if (siteIndex == m_shownSite)
        releaseHold();
    if (m_queue.end(siteIndex))
        scheduleFanOut();
}

void SearchRun::closeSite(int siteIndex)
{
    endTurn(siteIndex);
    m_queue.remove(siteIndex);
    const auto it = m_sites.find(siteIndex);
    if (it == m_sites.end())
        return;
    delete it->search.data();
    for (const QPointer<Browser> &browser : std::as_const(it->browsers))
        m_siteOfBrowser.remove(browser.data());
    m_sites.erase(it);
    if (m_shownSite == siteIndex)
        m_shownSite = -1;
}

Browser *SearchRun::makePage(int siteIndex)
{
    Browser *browser = m_pages(siteIndex);
    m_sites[siteIndex].browsers.append(browser);
    m_siteOfBrowser.insert(browser, siteIndex);
    connect(browser, &QObject::destroyed, this, [this, browser] { m_siteOfBrowser.remove(browser); });
    // Connected before the site's search hears the browser: the run looks at a load only once the
    // search is over, and the search ends with the load that ends it.
    connect(browser, &Browser::busyChanged, this, [this, browser](bool busy) { pageBusy(browser, busy); });
    connect(browser, &Browser::loadOutcome, this,
        [this, browser](const LoadOutcome &outcome) { pageLoadEnded(browser, outcome); });
    connect(browser, &Browser::navigateComplete, this, [this, browser] {
        if (speaks(browser) && siteOf(browser) == m_shownSite)
            releaseHold();
    });
    return browser;
}

namespace {

QString problemText(const SiteSearch::Result &result)
{
    return result.step == SiteSearch::Step::Typing ? SearchRun::tr("typing: %1").arg(result.problem)
                                                   : result.problem;
}

// reason, after what went amiss on the way of the site's newest search (its login left out).
QString withNotice(const QPointer<SiteSearch> &search, const QString &reason)
{
    const QString notice = search ? search->notice() : QString();
    if (notice.isEmpty())
        return reason;
    return reason.isEmpty() ? notice : SearchRun::tr("%1; %2").arg(notice, reason);
}

QString searchedBy(SiteRecipe::Way way)
{
    switch (way) {
    case SiteRecipe::Way::Request:
        break;
    case SiteRecipe::Way::Fresh:
        return SearchRun::tr("searched with fresh form values");
    case SiteRecipe::Way::Typing:
        return SearchRun::tr("searched by typing");
    }
    return SearchRun::tr("searched by the learnt request");
}

// Failures at the site's end, which another way of searching it may not meet.
bool anotherWayMayWork(SiteSearch::Failure failure)
{
    switch (failure) {
    case SiteSearch::Failure::Refused:
    case SiteSearch::Failure::StepFailed:
    case SiteSearch::Failure::AnotherPage:
        return true;
    case SiteSearch::Failure::None:
    case SiteSearch::Failure::NoAnswer:
        break;
    }
    return false;
}

} // namespace

QString SearchRun::loadedReason(const Site &site, SiteRecipe::Way way) const
{
    if (site.failures.isEmpty())
        return withNotice(site.search, QString());
    const auto &[ownWay, failed] = site.failures.first();
    const QString own = SiteRecipe::describe(ownWay);
    QString why;
    switch (failed.failure) {
    case SiteSearch::Failure::Refused:
        why = tr("%1 was refused (%2)").arg(own, failed.problem);
        break;
    case SiteSearch::Failure::AnotherPage:
        why = tr("%1 gave %2").arg(own, failed.problem);
        break;
    case SiteSearch::Failure::StepFailed:
    case SiteSearch::Failure::NoAnswer:
    case SiteSearch::Failure::None:
        why = tr("%1 failed (%2)").arg(own, problemText(failed));
        break;
    }
    return withNotice(site.search, tr("%1: %2").arg(searchedBy(way), why));
}

void SearchRun::searchFinished(int siteIndex, const SiteSearch::Result &result)
{
    const auto it = m_sites.find(siteIndex);
    if (it == m_sites.end() || !it->search)
        return;
    const SiteRecipe::Way way = it->search->way();
    const QPointer<Browser> page = it->search->browser();
    if (!result.ok() && anotherWayMayWork(result.failure)) {
        if (const std::optional<SiteRecipe::Way> next = it->recipe.nextWay(way)) {
            it->failures.append({ way, result });
            tryAnotherWay(siteIndex, *next);
            if (page)
                emit pageLoaded(page);
            return;
        }
    }
    if (result.ok()) {
        const QString reason = loadedReason(*it, way);
        const bool anotherWay = !it->failures.isEmpty();
        const QString id = it->id;
        const SiteRecipe recipe = it->recipe;
        // A page counted loaded when its document was parsed is not counted again; it is read now
        // that it has loaded.
        if (it->state != PageState::Loaded || it->reason != reason)
            setState(siteIndex, PageState::Loaded, reason);
        else if (it->readingFrom)
            readWhenSettled(siteIndex);
        if (anotherWay)
            emit anotherWayWorked(id, recipe, way, reason);
    } else if (!it->failures.isEmpty()) {
        // Every way failed: the site's own way tells why, the others are in the tooltip.
        QStringList others;
        for (qsizetype i = 1; i < it->failures.size(); ++i) {
            const auto &[tried, failed] = it->failures.at(i);
            others << tr("%1: %2").arg(SiteRecipe::describe(tried), failed.problem);
        }
        others << tr("%1: %2").arg(SiteRecipe::describe(way), result.problem);
        setState(siteIndex, PageState::Failed,
            withNotice(it->search, problemText(it->failures.first().second)),
            tr("Also tried %1").arg(others.join(QStringLiteral("; "))));
    } else {
        // Also a page shown as loaded once parsed, whose HTTP error status came with its end.
        setState(siteIndex, PageState::Failed, withNotice(it->search, problemText(result)));
    }
    if (page)
        emit pageLoaded(page);
}

void SearchRun::tryAnotherWay(int siteIndex, SiteRecipe::Way way)
{
    Site &site = m_sites[siteIndex];
    // Later: the failed search is telling its end.
    if (site.search) {
        disconnect(site.search, nullptr, this, nullptr);
        site.search->deleteLater();
    }
    SiteSearch *search = makeSearch(siteIndex, way);
    setState(siteIndex, PageState::Loading);
    // The site has had its turn (or still has it): the next way goes first in line, within the
    // limits; at once for the site on show.
    endTurn(siteIndex);
    m_queue.enqueueFirst(siteIndex, hostOf(search->firstAddress()));
    if (siteIndex == m_shownSite)
        startSite(siteIndex);
    else
        scheduleFanOut();
}

void SearchRun::pageBusy(Browser *browser, bool busy)
{
    // The engine has taken a load: the next site may start.
    if (busy)
        scheduleFanOut();
    // A page on show may be sent elsewhere (a link, Refresh): its entry tells of the new load.
    const int siteIndex = siteOf(browser);
    if (busy && speaks(browser) && m_sites.value(siteIndex).search
        && m_sites.value(siteIndex).search->isDone()) {
        m_sites[siteIndex].movedOn = true;
        setState(siteIndex, PageState::Loading);
    }
}

void SearchRun::pageLoadEnded(Browser *browser, const LoadOutcome &outcome)
{
    const int siteIndex = siteOf(browser);
    if (siteIndex < 0)
        return;
    if (!speaks(browser)) {
        emit pageLoaded(browser); // a login page, or a page its site has left behind
        return;
    }
    const QPointer<SiteSearch> search = m_sites.value(siteIndex).search;
    if (!search || !search->isDone())
        return; // the search's own load: its end tells
    // The stop of a page whose site has failed (a search stops its page at the time limit) says
    // nothing new: the site keeps its reason.
    if (outcome.kind == LoadOutcome::Kind::Stopped && m_sites.value(siteIndex).state == PageState::Failed) {
        emit pageLoaded(browser);
        return;
    }
    setState(siteIndex, outcome.failed() ? PageState::Failed : PageState::Loaded, outcome.reason());
    emit pageLoaded(browser);
}

void SearchRun::setState(int siteIndex, PageState state, const QString &reason, const QString &detail)
{
    const auto it = m_sites.find(siteIndex);
    if (it == m_sites.end())
        return;
    it->state = state;
    it->reason = reason;
    it->detail = detail;
    const bool hadVerdict = it->verdict.verdict != Verdict::Pending;
    if (state == PageState::Failed) {
        it->verdict = { Verdict::Failed, 0, reason };
        it->reading = PageReading();
        it->readingFrom = nullptr;
    } else if (state == PageState::Loading || state == PageState::Waiting) {
        it->verdict = SiteVerdict();
        it->reading = PageReading();
        it->readingFrom = nullptr;
    }
    if (state == PageState::Loaded || state == PageState::Failed)
        endTurn(siteIndex);
    emit stateChanged(siteIndex);
    if (state == PageState::Loaded) {
        it->rereads = 0;
        readWhenSettled(siteIndex);
    } else if (state == PageState::Failed || hadVerdict) {
        emit siteRead(siteIndex);
    }
}

void SearchRun::readWhenSettled(int siteIndex, int delayMs)
{
    const auto it = m_sites.find(siteIndex);
    Browser *browser = newestBrowser(siteIndex);
    if (it == m_sites.end() || !browser)
        return;
    // The page stays awake until it is read (mayFreeze).
    it->readingFrom = browser;
    const QPointer<Browser> page(browser);
    QTimer::singleShot(delayMs, this, [this, siteIndex, page] {
        const auto site = m_sites.constFind(siteIndex);
        if (!page || site == m_sites.cend() || site->readingFrom != page || site->state != PageState::Loaded)
            return;
        if (page->isBusy())
            return; // read at the end of its load (pageLoadEnded)
        readPage(siteIndex, page);
    });
}

void SearchRun::readPage(int siteIndex, Browser *browser)
{
    const QPointer<Browser> page(browser);
    // The list kept with the site is looked for first; a page without it is read afresh.
    const SiteRecipe &recipe = m_sites.value(siteIndex).recipe;
    browser->readResults(recipe.resultList, [this, siteIndex, page](const QByteArray &json) {
        const auto it = m_sites.find(siteIndex);
        if (!page || it == m_sites.end() || it->readingFrom != page || it->state != PageState::Loaded)
            return;
        PageReading reading = PageReading::fromJson(json);
        SiteVerdict verdict = judgePage(reading, EmptyPage::fromJson(it->recipe.emptyPage));
        // A list a script still fills: the page is read again a few times, a while apart.
        if (reading.read && reading.items.isEmpty() && verdict.verdict == Verdict::NoResults
            && !saysNoResults(reading.text) && it->rereads < kRereads) {
            ++it->rereads;
            readWhenSettled(siteIndex, kRereadMs);
            return;
        }
        if (!reading.read)
            verdict = SiteVerdict(); // loaded, and nothing more to tell
        it->reading = reading;
        it->verdict = verdict;
        it->readingFrom = nullptr;
        emit siteRead(siteIndex);
        emit pageLoaded(page); // it may be frozen now
    });
}

QVector<RunReport::Site> SearchRun::report(const QVector<int> &siteIndices) const
{
    QVector<RunReport::Site> sites;
    for (int siteIndex : siteIndices) {
        RunReport::Site site;
        site.name = siteName(siteIndex);
        site.address = sentAddress(siteIndex);
        const SiteVerdict shown = verdict(siteIndex);
        site.verdict = shown.verdict;
        site.reason = shown.verdict == Verdict::Failed ? reason(siteIndex) : shown.reason;
        if (shown.verdict == Verdict::Results)
            site.items = reading(siteIndex).items;
        sites.append(site);
    }
    return sites;
}

bool SearchRun::settled(const QVector<int> &siteIndices) const
{
    for (int siteIndex : siteIndices) {
        const PageState now = state(siteIndex);
        if (now == PageState::Loading || now == PageState::Waiting)
            return false;
        if (now == PageState::Loaded && isReading(siteIndex))
            return false;
    }
    return true;
}

QString SearchRun::sentAddress(int siteIndex) const
{
    const auto it = m_sites.constFind(siteIndex);
    if (it == m_sites.cend() || !it->search)
        return QString();
    const QString sent = it->search->sentRequest().address;
    if (!sent.isEmpty())
        return sent;
    const Browser *page = newestBrowser(siteIndex);
    return page ? page->locationAddress() : QString();
}

Browser *SearchRun::newestBrowser(int siteIndex) const
{
    const QVector<QPointer<Browser>> browsers = m_sites.value(siteIndex).browsers;
    for (auto it = browsers.crbegin(); it != browsers.crend(); ++it) {
        if (*it)
            return *it;
    }
    return nullptr;
}

int SearchRun::siteOf(const Browser *browser) const
{
    const int siteIndex = m_siteOfBrowser.value(browser, -1);
    return m_sites.contains(siteIndex) ? siteIndex : -1;
}

bool SearchRun::speaks(const Browser *browser) const
{
    const int siteIndex = siteOf(browser);
    return siteIndex >= 0 && newestBrowser(siteIndex) == browser;
}

bool SearchRun::mayFreeze(const Browser *browser) const
{
    if (!browser || browser->isBusy())
        return false;
    const auto site = m_sites.constFind(siteOf(browser));
    if (site == m_sites.cend())
        return true;
    if (site->readingFrom == browser)
        return false; // its list is read first
    const QPointer<SiteSearch> search = site->search;
    return !(search && search->browser() == browser && search->holdsPage());
}

bool SearchRun::mayDiscard(const Browser *browser) const
{
    const auto site = m_sites.constFind(siteOf(browser));
    if (site == m_sites.cend() || !mayFreeze(browser) || site->readingFrom == browser || !site->search
        || !site->search->isDone())
        return false;
    if (site->movedOn)
        return true;
    return site->search->way() != SiteRecipe::Way::Typing && postOnShow(browser).body.isEmpty();
}

LaunchRequest SearchRun::postOnShow(const Browser *browser) const
{
    const auto it = m_sites.constFind(siteOf(browser));
    if (it == m_sites.constEnd() || it->movedOn || !it->search || it->search->browser() != browser)
        return {};
    const OutgoingRequest sent = it->search->sentRequest();
    if (sent.body.isEmpty())
        return {};
    return { sent.address, sent.body, sent.headers, it->recipe.charset };
}
