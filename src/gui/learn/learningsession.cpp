#include "gui/learn/learningsession.h"

#include "core/recipe/learner.h"
#include "core/recipe/webaddress.h"
#include "gui/web/replaywaycheck.h"

#include <QWidget>

#include <utility>

namespace {

// How long after the signs of a typed search a request of the form is still awaited before the
// search is learnt by typing.
constexpr int kTypingEvidenceMs = 1200;
// How long before the report of the user's typing a request of the page's may have gone out and
// still be the search that typing set off.
constexpr qint64 kRequestBeforeReportMs = 1500;

} // namespace

LearningSession::LearningSession(BrowserFactory browsers, SearchTexts searchTexts, QObject *parent)
    : QObject(parent)
    , m_browsers(std::move(browsers))
    , m_searchTexts(std::move(searchTexts))
    , m_host(std::make_unique<QWidget>())
{
    m_host->hide();
    m_typingTimer.setSingleShot(true);
    connect(&m_typingTimer, &QTimer::timeout, this, [this] {
        if (!m_typingRecord.isEmpty() && !m_learnt && m_armed)
            learnByTyping();
    });
}

LearningSession::~LearningSession() = default;

void LearningSession::setBrowser(Browser *browser)
{
    if (m_browser)
        disconnect(m_browser, nullptr, this, nullptr);
    m_browser = browser;
    if (!browser)
        return;
    // A search that no request can carry is learnt from the user's typing.
    browser->setWatchRequests(true);
    browser->setWatchSentBodies(true);
    connect(browser, &Browser::typingRecorded, this, &LearningSession::takeTypingRecord);
    connect(browser, &Browser::requestMade, this, &LearningSession::noteRequest);
    connect(browser, &Browser::bodySent, this, &LearningSession::noteBody);
    connect(browser, &Browser::addressChanged, this, &LearningSession::noteAddress);
    connect(browser, &Browser::loadFinished, this, &LearningSession::notePageLoaded);
}

void LearningSession::learnFromRequest(const QString &address, const QByteArray &body, const SentForm &form,
    const QString &userName, const QString &password)
{
    LearnerInput input;
    input.address = address;
    input.body = PostDataToText(body);
    if (!form.charset.isEmpty())
        input.charset = form.charset;
    input.userName = userName;
    input.password = password;
    input.learnt = m_learnt;
    input.armed = m_armed;
    // The fields matter only while a search can still be learnt; a failed read learns nothing.
    if (input.armed && !input.learnt && !m_searchTexts(input.searchTexts))
        input.searchTexts.clear();

    const LearnerResult result = learnRequest(input);
    if (result.loginCaptured) {
        m_loginAddress = result.loginAddress;
        m_loginBody = result.loginBody;
    }
    if (result.learnt()) {
        m_addressTemplate = result.addressTemplate;
        m_bodyTemplate = result.bodyTemplate;
        m_learntForm = form;
        m_learnt = true;
        // The page the user is about to see is the one a repeat of the search must give.
        m_awaitingResult = true;
        m_typingTimer.stop();
        // The page on show is still the one the search was sent from.
        const QString searchPageTitle = m_browser ? m_browser->title() : QString();
        probeForm();
        emit learntFromRequest(searchPageTitle);
    }
    // Last: a receiver may tell the user, and the browser's next events must find the state above
    // already in place.
    if (result.loginCaptured)
        emit loginCaptured();
}

bool LearningSession::carriesSearchText(const QString &text) const
{
    QStringList texts;
    return m_searchTexts(texts) && carriesPlaceholder(text, texts);
}

void LearningSession::noteRequest(const QUrl &url, const QByteArray &method)
{
    Q_UNUSED(method)
    // Only a request that carries a placeholder shows the search: a click on a cookie banner sends
    // requests too, and so do the page's trackers.
    if (!m_learnt && m_armed && carriesSearchText(url.toString(QUrl::FullyEncoded)))
        searchSent();
}

void LearningSession::noteBody(const QUrl &url, const QString &body)
{
    Q_UNUSED(url)
    if (!m_learnt && m_armed && carriesSearchText(body))
        searchSent();
}

void LearningSession::searchSent()
{
    if (!m_typingRecord.isEmpty()) {
        typingEvidence();
        return;
    }
    // The page's request can overtake the report of the typing that set it off: it counts when
    // that report follows soon.
    m_lastSearchRequest.start();
}

void LearningSession::noteAddress(const QUrl &url)
{
    if (m_learnt || !m_armed)
        return;
    const QString address = url.toString(QUrl::FullyEncoded);
    // A new document shows the search only in its address (its request was noted already); a
    // change in place, with no document loading, is a page's script showing its results.
    const bool inPlace = m_browser && !m_browser->isBusy();
    if (!inPlace && !carriesSearchText(address))
        return;
    if (m_typingRecord.isEmpty())
        m_lastSearchRequest.start(); // as for a request: the report of the typing may follow
    else if (address != m_typingRecord.page())
        typingEvidence();
}

void LearningSession::notePageLoaded()
{
    if (m_awaitingResult && m_browser) {
        m_awaitingResult = false;
        m_resultTitle = m_browser->title();
        m_resultAddress = m_browser->locationUrl();
        maybeStartCheck();
    }
    // A page that loads shows the search only when its address carries it: a cookie banner's
    // button may reload the page it is on.
    if (m_armed && !m_typingRecord.isEmpty() && !m_learnt && m_browser
        && carriesSearchText(m_browser->locationUrl().toString(QUrl::FullyEncoded)))
        typingEvidence();
}

void LearningSession::takeTypingRecord(const QString &recordJson)
{
    // A search that showed itself is about to be learnt: what the user does next (a click that
    // closes a banner over the results) is not it.
    if (!m_armed || m_learnt || m_typingTimer.isActive())
        return;
    QStringList texts;
    if (!m_searchTexts(texts))
        return;
    const TypingRecord record = learnTypingRecord(TypingRecord::fromJson(recordJson), texts);
    if (record.isEmpty())
        return;
    m_typingRecord = record;
    if (m_lastSearchRequest.isValid() && m_lastSearchRequest.elapsed() < kRequestBeforeReportMs)
        typingEvidence();
    // The page the user typed into names the site, as the form's page does for a request.
    m_typingPageTitle = m_browser ? m_browser->title() : QString();
}

void LearningSession::typingEvidence()
{
    // The form's own request may still be on its way to being reported: it goes first.
    if (!m_typingTimer.isActive())
        m_typingTimer.start(kTypingEvidenceMs);
}

void LearningSession::learnByTyping()
{
    m_learnt = true;
    m_learntByTyping = true;
    // The site's address is its page: a search by request (chosen later in Edit Site) at least
    // opens it.
    m_addressTemplate = m_typingRecord.page();
    m_bodyTemplate.clear();
    m_learntForm = SentForm();
    m_resultTitle = m_browser ? m_browser->title() : QString();
    m_resultAddress = m_browser ? m_browser->locationUrl() : QUrl();
    emit learntFromTyping(m_typingPageTitle);
    // Nothing but typing carried the search: the check plays the typing back, out of sight.
    maybeStartCheck();
}

void LearningSession::probeForm(bool asNewcomer)
{
    dropProbe();
    m_volatileFields.clear();
    if (!isSendableAddress(m_learntForm.formPage)) {
        maybeStartCheck();
        return;
    }
    // A site that logs in shows its form to members only.
    asNewcomer = asNewcomer && m_cleanBrowsers && m_loginAddress.isEmpty();
    m_probe = asNewcomer ? m_cleanBrowsers(m_host.get()) : m_browsers(m_host.get());
    m_probe->hide();
    m_probe->setSilent(true);
    m_probe->setPopupsAllowed(false);
    Browser *probe = m_probe;
    connect(probe, &Browser::loadFinished, this, [this, probe, asNewcomer](bool ok) {
        if (probe != m_probe)
            return;
        if (!ok) {
            dropProbe(); // nothing to compare: the site is sent as learnt
            maybeStartCheck();
            return;
        }
        probe->readFormFields(
            m_learntForm.formLocator, {}, [this, probe, asNewcomer](const QMap<QString, QString> &hidden) {
                if (probe != m_probe)
                    return;
                // No form for a newcomer (a cookie wall, a members' page): look as the user does.
                if (hidden.isEmpty() && asNewcomer) {
                    probeForm(false);
                    return;
                }
                m_volatileFields
                    = volatileFormFields(m_addressTemplate, m_bodyTemplate, hidden, m_learntForm.charset);
                dropProbe();
                maybeStartCheck();
            });
    });
    if (!probe->navigate(m_learntForm.formPage)) {
        dropProbe();
        maybeStartCheck();
    }
}

void LearningSession::dropProbe()
{
    if (!m_probe)
        return;
    Browser *probe = m_probe;
    m_probe = nullptr;
    disconnect(probe, nullptr, this, nullptr);
    probe->stop();
    // Later, not now: the probe may be inside one of its own signals.
    probe->deleteLater();
}

std::unique_ptr<ReplayWayCheck> LearningSession::makeCheck()
{
    QStringList texts;
    if (!m_learnt || m_checked || !m_searchTexts(texts))
        return nullptr;
    // The user's search is repeated with the very values the user searched for.
    QVector<FieldValue> values;
    for (const QString &text : std::as_const(texts))
        values.append({ text, text });
    const SiteRecipe recipe = learntRecipe();
    // Tried as a newcomer, so that a value of the user's session does not pass for one that holds
    // every time; a site that logs in is tried with the user's cookies.
    const BrowserFactory browsers = m_cleanBrowsers && !recipe.hasLogin() ? m_cleanBrowsers : m_browsers;
    auto check = std::make_unique<ReplayWayCheck>(browsers, recipe, values, m_resultAddress);
    check->setTypingOnly(m_learntByTyping);
    return check;
}

void LearningSession::maybeStartCheck()
{
    if (m_awaitingResult || m_probe || m_check)
        return;
    std::unique_ptr<ReplayWayCheck> made = makeCheck();
    if (!made)
        return;
    ReplayWayCheck *check = made.release();
    check->setParent(this);
    m_check = check;
    connect(
        check, &ReplayWayCheck::decided, this, [this, check](SiteRecipe::Way way, const QString &message) {
            if (check != m_check)
                return;
            m_checked = true;
            m_verdictWay = way;
            // What the check learnt of the site's result pages goes with the recipe.
            m_resultList = check->recipe().resultList;
            m_emptyPage = check->recipe().emptyPage;
            stopCheck();
            emit wayDecided(way, message);
        });
    emit checkStarted();
    // The verdict may come from start() itself.
    check->start();
}

std::unique_ptr<ReplayWayCheck> LearningSession::handOverCheck()
{
    if (m_check) {
        ReplayWayCheck *check = m_check;
        m_check = nullptr;
        disconnect(check, nullptr, this, nullptr);
        check->setParent(nullptr);
        return std::unique_ptr<ReplayWayCheck>(check);
    }
    // The result page or the second visit is still out: the check starts now, with what is known,
    // and makes the second visit itself.
    const bool visitDone = !m_probe && !m_awaitingResult;
    std::unique_ptr<ReplayWayCheck> check = makeCheck();
    if (check)
        check->setFindVolatileFields(!visitDone);
    return check;
}

void LearningSession::stopCheck()
{
    if (!m_check)
        return;
    ReplayWayCheck *check = m_check;
    m_check = nullptr;
    // Later: the check may be telling its verdict right now.
    check->deleteLater();
}

void LearningSession::stopBackgroundWork()
{
    dropProbe();
    stopCheck();
}

void LearningSession::reset()
{
    m_learnt = false;
    m_addressTemplate.clear();
    m_bodyTemplate.clear();
    m_learntForm = SentForm();
    dropProbe();
    m_volatileFields.clear();
    m_typingRecord = TypingRecord();
    m_typingPageTitle.clear();
    m_lastSearchRequest.invalidate();
    m_learntByTyping = false;
    m_typingTimer.stop();
    m_awaitingResult = false;
    m_resultTitle.clear();
    m_resultAddress.clear();
    stopCheck();
    m_checked = false;
    m_verdictWay = SiteRecipe::Way::Request;
    m_resultList.clear();
    m_pickedList.clear();
    m_emptyPage.clear();
}

void LearningSession::forgetLogin()
{
    m_loginAddress.clear();
    m_loginBody.clear();
}

bool LearningSession::checkingReplay() const
{
    return bool(m_check);
}

SiteRecipe::Way LearningSession::replayWay() const
{
    if (m_checked)
        return m_verdictWay;
    if (m_learntByTyping)
        return SiteRecipe::Way::Typing;
    return m_volatileFields.isEmpty() ? SiteRecipe::Way::Request : SiteRecipe::Way::Fresh;
}

SiteRecipe LearningSession::learntRecipe() const
{
    SiteRecipe recipe;
    recipe.addressTemplate = m_addressTemplate;
    recipe.bodyTemplate = m_bodyTemplate;
    recipe.post = !m_bodyTemplate.isEmpty();
    recipe.loginAddress = m_loginAddress;
    recipe.loginBody = m_loginBody;
    if (!m_learntForm.charset.isEmpty())
        recipe.charset = m_learntForm.charset;
    if (!m_learntForm.enctype.isEmpty())
        recipe.enctype = m_learntForm.enctype;
    recipe.formPage = m_learntForm.formPage;
    recipe.formLocator = m_learntForm.formLocator;
    recipe.volatileFields = m_volatileFields;
    recipe.typing = m_typingRecord;
    recipe.resultTitle = m_resultTitle;
    recipe.resultList = m_pickedList.isEmpty() ? m_resultList : m_pickedList;
    recipe.emptyPage = m_emptyPage;
    recipe.way = replayWay();
    return recipe;
}
