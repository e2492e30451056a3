/*
 * Implements the synchronous web-test helpers: engine setup before QApplication, a temporary
 * per-user home set through XDG variables, and waits for a page load or a script result that run
 * the event loop instead of sleeping.
 */
#include "webwait.h"

#include "gui/web/webenginebrowser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>

#include <memory>
#include <unistd.h>

void prepareWebEngineForTests()
{
    WebEngineBrowser::prepareEngine();
    // Only an effective root user turns the sandbox off.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

WebTestHome::WebTestHome()
    : m_dir(QDir::tempPath() + QStringLiteral("/korvalt-webtest-XXXXXX"))
{
    if (!m_dir.isValid())
        qFatal("no temporary folder: %s", qPrintable(m_dir.errorString()));
    // The data and cache folders lie inside the temporary folder, so they are removed with it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))));
}

bool waitForLoad(QWebEnginePage *page, int timeoutMs)
{
    // The spy only sees loadFinished signals emitted after it exists, so a load that already
    // finished is not counted.
    QSignalSpy spy(page, &QWebEnginePage::loadFinished);
    if (!spy.wait(timeoutMs))
        return false;
    // The first signal's first argument is its success flag.
    return spy.first().first().toBool();
}

QVariant runJavaScript(QWebEnginePage *page, const QString &script, int timeoutMs)
{
    // Shared, so a result that comes after the timeout finds live memory.
    struct State
    {
        QVariant result;
        bool done = false;
        QEventLoop loop;
    };
    const auto state = std::make_shared<State>();
    page->runJavaScript(script, [state](const QVariant &value) {
        state->result = value;
        state->done = true;
        state->loop.quit();
    });
    // The loop runs only when the callback has not yet delivered a result; either the callback or
    // the timer ends it.
    if (!state->done) {
        QTimer::singleShot(timeoutMs, &state->loop, &QEventLoop::quit);
        state->loop.exec();
    }
    return state->done ? state->result : QVariant();
}
