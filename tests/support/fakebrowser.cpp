/*
 * Implements the test Browser. Calls from the code under test are recorded in public lists and
 * counters. Asynchronous reads are answered through queued invocations, so each callback runs
 * later from the event loop and never inside the call. The load helpers replay a real load in
 * order: navigate or commitLoad sets busy, commitLoad raises navigateComplete, parseDocument
 * raises documentParsed at most once per load, and endLoad clears busy and raises the completion
 * signals. The factory keeps a guarded pointer to each browser it makes.
 */
#include "fakebrowser.h"

#include <utility>

bool FakeBrowser::navigate(const QString &address, const QByteArray &body, const QString &headers)
{
    // A blank or whitespace-only address is refused and not recorded.
    if (address.trimmed().isEmpty())
        return false;
    navigations.append({ address, body, headers });
    // Clearing parsed lets the coming load report documentParsed again.
    parsed = false;
    // A real browser starts loading at once; the load lasts until finishLoad().
    if (!busy) {
        busy = true;
        emit busyChanged(true);
    }
    return true;
}

void FakeBrowser::readFormFields(
    const QString &locatorJson, const QStringList &names, std::function<void(QMap<QString, QString>)> done)
{
    formReads << locatorJson;
    QMap<QString, QString> found;
    for (auto it = formFields.constBegin(); it != formFields.constEnd(); ++it) {
        // An empty names list returns every field.
        if (names.isEmpty() || names.contains(it.key()))
            found.insert(it.key(), it.value());
    }
    // Queued, so done runs after readFormFields has returned, and only if this browser still
    // exists when the event loop gets to it.
    QMetaObject::invokeMethod(
        this, [found, done = std::move(done)] { done(found); }, Qt::QueuedConnection);
}

void FakeBrowser::readResults(const QString &patternJson, std::function<void(QByteArray json)> done)
{
    Q_UNUSED(patternJson)
    ++resultReads;
    // resultsJson is copied at call time, so a later change by the test affects only later reads.
    QMetaObject::invokeMethod(
        this, [json = resultsJson, done = std::move(done)] { done(json); }, Qt::QueuedConnection);
}

void FakeBrowser::typeIntoPage(
    const TypingRecord &record, const QStringList &values, std::function<void(bool, QString)> done)
{
    typings.append({ record.toJson(), values });
    // typingAnswer is copied now; an empty one reports ok with an empty reason.
    const QString reason = typingAnswer;
    QMetaObject::invokeMethod(
        this, [reason, done = std::move(done)] { done(reason.isEmpty(), reason); }, Qt::QueuedConnection);
}

bool FakeBrowser::goBack()
{
    ++backCalls;
    // Only the answer is scripted; currentUrl does not change.
    return canGoBack;
}

bool FakeBrowser::goForward()
{
    ++forwardCalls;
    return canGoForward;
}

void FakeBrowser::finishLoad(const QUrl &url, const QString &title, bool ok)
{
    LoadOutcome outcome;
    if (!ok) {
        outcome.kind = LoadOutcome::Kind::NetworkError;
        // A failed load becomes a NetworkError with code -104 and the text describeNetworkError
        // gives for it.
        outcome.errorCode = -104;
        outcome.errorText = describeNetworkError(outcome.errorCode);
    }
    finishLoad(url, title, outcome);
}

void FakeBrowser::finishLoad(const QUrl &url, const QString &title, const LoadOutcome &outcome)
{
    // Committing before ending keeps navigateComplete ahead of documentComplete.
    commitLoad(url);
    endLoad(title, outcome);
}

void FakeBrowser::commitLoad(const QUrl &url)
{
    currentUrl = url;
    parsed = false;
    // commitLoad also sets busy when no navigate came first, so a test can start a load the page
    // began itself.
    if (!busy) {
        busy = true;
        emit busyChanged(true);
    }
    emit navigateComplete(url);
}

void FakeBrowser::parseDocument(const QString &title)
{
    currentTitle = title;
    // The title is updated regardless. std::exchange sets parsed and returns its old value, so a
    // second call in the same load returns early. When not busy the exchange is skipped and parsed
    // is left as it is.
    if (!busy || std::exchange(parsed, true))
        return;
    emit documentParsed(currentUrl);
}

void FakeBrowser::endLoad(const QString &title, const LoadOutcome &outcome)
{
    currentTitle = title;
    // busyChanged(false) is raised only if the browser was busy, so a repeated endLoad does not
    // raise it twice.
    const bool wasBusy = busy;
    busy = false;
    LoadOutcome told = outcome;
    // Whatever url the caller put in the outcome is replaced by the committed address.
    told.url = currentUrl;
    emit documentComplete(currentUrl);
    // The order is documentComplete, loadFinished, loadOutcome, then busyChanged.
    emit loadFinished(!outcome.failed());
    emit loadOutcome(told);
    if (wasBusy)
        emit busyChanged(false);
}

bool FakeBrowser::requestPopup(const QUrl &url)
{
    // newWindow is raised even when popups are blocked; its second argument carries the decision.
    emit newWindow(url, m_popupsAllowed);
    return m_popupsAllowed;
}

BrowserFactory FakeBrowserFactory::factory()
{
    return [this](QWidget *parent) {
        auto *browser = new FakeBrowser(parent);
        // Kept as a QPointer, so the entry becomes null when the parent deletes the browser.
        created.append(browser);
        return browser;
    };
}

FakeBrowser *FakeBrowserFactory::latest() const
{
    // Searches from the newest entry backwards, skipping entries whose browser has been deleted.
    for (auto it = created.crbegin(); it != created.crend(); ++it) {
        if (*it)
            return it->data();
    }
    return nullptr;
}
