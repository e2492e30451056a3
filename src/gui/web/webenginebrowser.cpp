#include "gui/web/webenginebrowser.h"

#include "core/results/pagereading.h"

#include "core/recipe/formentries.h"
#include "gui/web/formcapture.h"
#include "gui/web/typingplayer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <functional>
#include <utility>

// The resources are compiled into a static library: they must be pulled in by name. Registering
// them again is harmless.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Missing resource %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript applicationScript(const QString &name, const QString &source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

LoadOutcome outcomeOf(const QWebEngineLoadingInfo &info)
{
    LoadOutcome outcome;
    outcome.url = info.url();
    const bool httpStatus = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
    if (httpStatus)
        outcome.httpStatus = info.errorCode();
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
        return outcome;
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) {
        outcome.kind = LoadOutcome::Kind::Stopped;
    } else if (httpStatus && info.errorCode() >= 400) {
        outcome.kind = LoadOutcome::Kind::HttpError;
    } else if (info.errorCode() == -3) {
        // The engine's "aborted": stopped, or replaced by another navigation.
        outcome.kind = LoadOutcome::Kind::Stopped;
    } else {
        outcome.kind = LoadOutcome::Kind::NetworkError;
        outcome.errorCode = info.errorCode();
        outcome.errorText = describeNetworkError(info.errorCode(), info.errorString());
    }
    return outcome;
}

} // namespace

// typingrecorder.js calls typingRecorded and bodySent through the channel; only the top document
// has it.
class TypingBridge final : public QObject
{
    Q_OBJECT

public:
    explicit TypingBridge(WebEngineBrowser *browser)
        : QObject(browser)
        , m_browser(browser)
    {
    }

public slots:
    void typingRecorded(const QString &recordJson) { emit m_browser->typingRecorded(recordJson); }
    void bodySent(const QString &address, const QString &body)
    {
        emit m_browser->bodySent(QUrl(address), body);
    }

private:
    WebEngineBrowser *m_browser;
};

// documentparsed.js calls documentParsed through the channel once the top document is parsed.
class DocumentBridge final : public QObject
{
    Q_OBJECT

public:
    DocumentBridge(std::function<void(const QString &)> sink, QObject *parent)
        : QObject(parent)
        , m_sink(std::move(sink))
    {
    }

public slots:
    void documentParsed(const QString &address) { m_sink(address); }

private:
    std::function<void(const QString &)> m_sink;
};

// Runs on the GUI thread and holds each request until it returns: it only queues the report.
class RequestWatcher final : public QWebEngineUrlRequestInterceptor
{
public:
    explicit RequestWatcher(WebEngineBrowser *browser)
        : QWebEngineUrlRequestInterceptor(browser)
        , m_browser(browser)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        QMetaObject::invokeMethod(
            m_browser,
            [browser = m_browser, url = info.requestUrl(), method = info.requestMethod()] {
                emit browser->requestMade(url, method);
            },
            Qt::QueuedConnection);
    }

private:
    WebEngineBrowser *m_browser;
};

class BrowserPage final : public QWebEnginePage
{
public:
    BrowserPage(QWebEngineProfile *profile, WebEngineBrowser *browser)
        : QWebEnginePage(profile, nullptr)
        , m_browser(browser)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        m_browser->navigationRequested(url, type == NavigationTypeFormSubmitted, isMainFrame);
        return true;
    }

    // Every new window goes through newWindowRequested, where the browser's pop-up policy decides.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

    void javaScriptAlert(const QUrl &origin, const QString &message) override
    {
        if (!m_browser->isSilent())
            QWebEnginePage::javaScriptAlert(origin, message);
    }
    bool javaScriptConfirm(const QUrl &origin, const QString &message) override
    {
        return !m_browser->isSilent() && QWebEnginePage::javaScriptConfirm(origin, message);
    }
    bool javaScriptPrompt(
        const QUrl &origin, const QString &message, const QString &defaultValue, QString *result) override
    {
        return !m_browser->isSilent()
            && QWebEnginePage::javaScriptPrompt(origin, message, defaultValue, result);
    }
    // Pages' console output is theirs, not ours to print.
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override
    {
    }

private:
    WebEngineBrowser *m_browser;
};

WebEngineBrowser::WebEngineBrowser(QWebEngineProfile *profile, QWidget *parent)
    : Browser(parent)
{
    initResources();
    m_formCapture = new FormCapture(this);
    connect(m_formCapture, &FormCapture::report, this,
        [this](const QUrl &url, const QByteArray &body, bool isMainFrame, const SentForm &sent) {
            if (isMainFrame)
                rememberSentAddress(sent.address);
            emit beforeNavigate(url, body, isMainFrame, sent);
        });
    m_view = new QWebEngineView(this);
    m_page = new BrowserPage(profile, this);
    // The view owns the page, so the page goes with the view.
    m_page->setParent(m_view);
    m_view->setPage(m_page);
    m_typingPlayer = new TypingPlayer(m_view, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);

    auto *channel = new QWebChannel(m_page);
    m_formCapture->listenOn(channel);
    channel->registerObject(QStringLiteral("korvaltTyping"), new TypingBridge(this));
    channel->registerObject(QStringLiteral("korvaltDocument"),
        new DocumentBridge([this](const QString &address) { documentParsedReported(address); }, channel));
    m_page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    m_page->scripts().insert(applicationScript(QStringLiteral("korvalt-qwebchannel"),
        resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js"))));
    m_page->scripts().insert(applicationScript(
        QStringLiteral("korvalt-channel"), resourceText(QStringLiteral(":/js/channel.js"))));
    m_page->scripts().insert(applicationScript(
        QStringLiteral("korvalt-formcapture"), resourceText(QStringLiteral(":/js/formcapture.js"))));
    QWebEngineScript recorder = applicationScript(
        QStringLiteral("korvalt-typingrecorder"), resourceText(QStringLiteral(":/js/typingrecorder.js")));
    recorder.setRunsOnSubFrames(false);
    m_page->scripts().insert(recorder);
    QWebEngineScript parsed = applicationScript(
        QStringLiteral("korvalt-documentparsed"), resourceText(QStringLiteral(":/js/documentparsed.js")));
    parsed.setInjectionPoint(QWebEngineScript::DocumentReady);
    parsed.setRunsOnSubFrames(false);
    m_page->scripts().insert(parsed);

    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        if (m_staging)
            return;
        m_busy = true;
        m_committed = false;
        m_parsed = false;
        emit busyChanged(true);
        reportHistory();
    });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int progress) {
        if (!m_staging)
            emit progressChange(progress, 100);
    });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (m_staging) {
            m_staging = false;
            m_blankEnding = true;
            m_page->runJavaScript(
                std::exchange(m_stagedScript, QString()), QWebEngineScript::ApplicationWorld);
            return;
        }
        m_busy = false;
        const QUrl url = m_page->url();
        if (!std::exchange(m_committed, true))
            emit navigateComplete(url);
        emit documentComplete(url);
        emit loadFinished(ok);
        emit progressChange(0, 100);
        emit busyChanged(false);
        reportHistory();
    });
    // The page takes the address of a load when the load commits (checked on Qt 6.4: not before the
    // answer has arrived, and after redirects). A load that keeps the address (a reload, a form
    // posting to its own page) shows no change; its commit is told at the end of the load. The
    // blank page an exact navigation starts from is nobody's business.
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        if (m_staging)
            return;
        if (m_busy && !std::exchange(m_committed, true))
            emit navigateComplete(url);
        reportHistory();
        emit addressChanged(url);
    });
    // Told after loadFinished; for the blank starting page, after its loadFinished has already
    // handed over to the real navigation.
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.url() == QUrl(QStringLiteral("about:blank")) && (m_staging || m_blankEnding)) {
            if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                m_blankEnding = false;
            return;
        }
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            emit loadOutcome(outcomeOf(info));
    });
    connect(m_page, &QWebEnginePage::newWindowRequested, this,
        [this](QWebEngineNewWindowRequest &request) { openPopup(request); });
}

WebEngineBrowser::~WebEngineBrowser()
{
    // The view, and the page it owns, go while this object is still whole: the page's signals
    // and the form reports reach into it.
    m_page->disconnect(this);
    delete m_view;
}

void WebEngineBrowser::setFrozen(bool frozen)
{
    using State = QWebEnginePage::LifecycleState;
    if (!frozen) {
        if (m_page->lifecycleState() != State::Active)
            m_page->setLifecycleState(State::Active);
        return;
    }
    // The engine refuses to freeze a visible page, and a page still loading must go on; it also
    // keeps some hidden pages active (playing sound, open developer tools).
    if (m_busy || m_page->isVisible() || m_page->lifecycleState() != State::Active
        || m_page->recommendedState() == State::Active)
        return;
    m_page->setLifecycleState(State::Frozen);
}

void WebEngineBrowser::setDiscarded()
{
    using State = QWebEnginePage::LifecycleState;
    if (m_page->lifecycleState() != State::Frozen || m_page->recommendedState() != State::Discarded)
        return;
    m_page->setLifecycleState(State::Discarded);
}

bool WebEngineBrowser::isDiscarded() const
{
    return m_page->lifecycleState() == QWebEnginePage::LifecycleState::Discarded;
}

QWebEnginePage *WebEngineBrowser::page() const
{
    return m_page;
}

namespace {

// The header lines of Browser::navigate as name and value.
QList<QPair<QByteArray, QByteArray>> headerLines(const QString &headers)
{
    QList<QPair<QByteArray, QByteArray>> found;
    const QStringList lines
        = QString(headers).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    for (const QString &line : lines) {
        const int colon = line.indexOf(u':');
        if (colon > 0)
            found.append({ line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toLatin1() });
    }
    return found;
}

// True when a QUrl would not carry address to the engine byte for byte, while the engine's own
// parser reads it as a web address. Addresses with other characters keep the QUrl way, as before.
bool needsExactNavigation(const QString &address)
{
    for (const QChar c : address) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return url.toEncoded() != address.toLatin1();
}

// How many texts of sent addresses a browser keeps (see sentAddress).
constexpr int kSentAddressesKept = 64;

// url as the engine reports an address it was given as text: an empty path as "/", without the
// scheme's default port. Where the engine changed more (dot segments it resolved), the text is no
// longer the address on show, which is then shown as the engine reports it.
QUrl comparable(QUrl url)
{
    if (url.path().isEmpty() && !url.host().isEmpty())
        url.setPath(QStringLiteral("/"));
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") && url.port() == 80)
        || (scheme == QLatin1String("https") && url.port() == 443))
        url.setPort(-1);
    return url;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isUnreserved(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-'
        || c == u'.' || c == u'_' || c == u'~';
}

// address as the engine sends it, for an address it is given as text: in the path, the escape of a
// character that needs none (a letter, a digit, "-", ".", "_", "~") goes as that character, while
// the query and the fragment keep every escape as written (checked on Qt 6.4). A QUrl decodes them
// everywhere, so only the text tells what the query carried.
QString engineForm(const QString &address)
{
    const qsizetype slashes = address.indexOf(QLatin1String("//"));
    if (slashes < 0)
        return address;
    const auto pathEnds = [&address](qsizetype i) { return address.at(i) == u'?' || address.at(i) == u'#'; };
    qsizetype pathStart = slashes + 2;
    while (pathStart < address.size() && address.at(pathStart) != u'/' && !pathEnds(pathStart))
        ++pathStart;
    qsizetype pathEnd = pathStart;
    while (pathEnd < address.size() && !pathEnds(pathEnd))
        ++pathEnd;
    QString path;
    for (qsizetype i = pathStart; i < pathEnd; ++i) {
        if (address.at(i) == u'%' && i + 2 < pathEnd && isHexDigit(address.at(i + 1))
            && isHexDigit(address.at(i + 2))) {
            const QChar decoded(address.mid(i + 1, 2).toUShort(nullptr, 16));
            if (isUnreserved(decoded)) {
                path += decoded;
                i += 2;
                continue;
            }
        }
        path += address.at(i);
    }
    return address.left(pathStart) + path + address.mid(pathEnd);
}

QJsonArray byteList(const QByteArray &bytes)
{
    QJsonArray list;
    for (const char byte : bytes)
        list.append(int(uchar(byte)));
    return list;
}

// The call of a script that is a function expression, with arguments: the array's elements.
QString callWith(const QJsonArray &arguments)
{
    const QByteArray json = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
    return u'(' + QString::fromUtf8(json.mid(1, json.size() - 2)) + u')';
}

} // namespace

bool WebEngineBrowser::navigate(const QString &address, const QByteArray &body, const QString &headers)
{
    const QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid() || url.isEmpty())
        return false;
    m_staging = false;
    if (needsExactNavigation(address)) {
        rememberSentAddress(address);
        navigateExactly(address, body, headers);
        return true;
    }
    if (body.isEmpty()) {
        m_page->load(url);
        return true;
    }
    QWebEngineHttpRequest request(url, QWebEngineHttpRequest::Post);
    for (const auto &header : headerLines(headers))
        request.setHeader(header.first, header.second);
    request.setPostData(body);
    m_formCapture->expectOwnPost(body);
    m_page->load(request);
    return true;
}

// A form is the only way to post from a page, and it encodes its entries itself. In windows-1252
// every byte is a character of its own and encodes back to that byte, so entries decoded from their
// bytes in that charset and posted by a form with accept-charset windows-1252 are sent as exactly
// those bytes, and escaped by the engine's own rules, which made the body in the first place. Only a
// urlencoded piece without "=" comes back with one; a multipart body gets the engine's boundary.
// The blank page stays in the history behind such a POST (a form cannot replace it); it is rare:
// only an action whose own address holds escapes QUrl decodes takes this way.
void WebEngineBrowser::navigateExactly(const QString &address, const QByteArray &body, const QString &headers)
{
    static const QString poster = resourceText(QStringLiteral(":/js/formposter.js"));
    QJsonArray arguments { address };
    if (!body.isEmpty()) {
        QByteArray contentType;
        for (const auto &header : headerLines(headers)) {
            if (header.first.compare("content-type", Qt::CaseInsensitive) == 0)
                contentType = header.second;
        }
        FormEntries entries;
        QString enctype = QStringLiteral("application/x-www-form-urlencoded");
        const QByteArray boundaryKey = QByteArrayLiteral("boundary=");
        const qsizetype boundaryAt = contentType.indexOf(boundaryKey);
        if (contentType.startsWith("multipart/form-data") && boundaryAt > 0
            && multipartFormEntries(body, contentType.mid(boundaryAt + boundaryKey.size()), &entries)) {
            enctype = QStringLiteral("multipart/form-data");
        } else {
            entries = formDecodeEntries(body);
        }
        QJsonArray list;
        for (const auto &entry : std::as_const(entries))
            list.append(QJsonArray { byteList(entry.first), byteList(entry.second) });
        arguments << enctype << list;
    }
    m_stagedScript = poster + callWith(arguments);
    m_busy = true;
    emit busyChanged(true);
    m_staging = true;
    m_blankEnding = false;
    m_page->load(QUrl(QStringLiteral("about:blank")));
}

void WebEngineBrowser::readFormFields(
    const QString &locatorJson, const QStringList &names, std::function<void(QMap<QString, QString>)> done)
{
    static const QString reader = resourceText(QStringLiteral(":/js/formfields.js"));
    QJsonObject locator = QJsonDocument::fromJson(locatorJson.toUtf8()).object();
    const QString call
        = QStringLiteral("(%1, %2)")
              .arg(QString::fromUtf8(QJsonDocument(locator).toJson(QJsonDocument::Compact)),
                  QString::fromUtf8(
                      QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact)));
    QPointer<WebEngineBrowser> self(this);
    m_page->runJavaScript(reader + call, QWebEngineScript::ApplicationWorld,
        [self, done = std::move(done)](const QVariant &result) {
            if (!self)
                return;
            QMap<QString, QString> values;
            const QVariantMap map = result.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                values.insert(it.key(), it.value().toString());
            done(values);
        });
}

namespace {

// The call of the result reader with its arguments: the pattern (or null), the most items, and
// the position to reveal (or 0).
QString resultReaderCall(const QString &patternJson, int reveal)
{
    static const QString reader = resourceText(QStringLiteral(":/js/resultitems.js"));
    const QJsonDocument pattern = QJsonDocument::fromJson(patternJson.toUtf8());
    const QString patternArgument = pattern.isObject()
        ? QString::fromUtf8(pattern.toJson(QJsonDocument::Compact))
        : QStringLiteral("null");
    return QStringLiteral("JSON.stringify((%1)(%2, %3, %4))")
        .arg(reader, patternArgument, QString::number(PageReading::kMaxItems), QString::number(reveal));
}

} // namespace

void WebEngineBrowser::runResultReader(
    const QString &patternJson, int reveal, std::function<void(QByteArray json)> done)
{
    QPointer<WebEngineBrowser> self(this);
    m_page->runJavaScript(resultReaderCall(patternJson, reveal), QWebEngineScript::ApplicationWorld,
        [self, done = std::move(done)](const QVariant &result) {
            if (self)
                done(result.toString().toUtf8());
        });
}

void WebEngineBrowser::readResults(const QString &patternJson, std::function<void(QByteArray json)> done)
{
    runResultReader(patternJson, 0, std::move(done));
}

void WebEngineBrowser::showResultItem(const QString &patternJson, int position)
{
    m_page->runJavaScript(resultReaderCall(patternJson, position), QWebEngineScript::ApplicationWorld);
}

void WebEngineBrowser::markResultItems(const QString &patternJson, std::function<void(QByteArray json)> done)
{
    runResultReader(patternJson, -1, std::move(done));
}

void WebEngineBrowser::findText(const QString &text, std::function<void(int matches)> done)
{
    QPointer<WebEngineBrowser> self(this);
    m_page->findText(text, {}, [self, done = std::move(done)](const QWebEngineFindTextResult &result) {
        if (self && done)
            done(result.numberOfMatches());
    });
}

void WebEngineBrowser::pickResultList(std::function<void(QString patternJson)> done)
{
    static const QString picker = resourceText(QStringLiteral(":/js/resultpicker.js"));
    ++m_pick; // an earlier pick gives up
    const int pick = m_pick;
    // The reader leaves the helpers the picker needs; the answer is asked for until it is there.
    m_page->runJavaScript(
        resultReaderCall(QString(), 0) + QStringLiteral(";") + picker, QWebEngineScript::ApplicationWorld);
    auto *poll = new QTimer(this);
    poll->setInterval(250);
    auto left = std::make_shared<int>(2 * 60 * 4);
    connect(poll, &QTimer::timeout, this, [this, poll, pick, left, done = std::move(done)] {
        if (pick != m_pick || --*left < 0) {
            poll->deleteLater();
            if (pick == m_pick)
                m_page->runJavaScript(
                    QStringLiteral("window.__korvaltPickCleanup && window.__korvaltPickCleanup()"),
                    QWebEngineScript::ApplicationWorld);
            done(QString());
            return;
        }
        QPointer<WebEngineBrowser> self(this);
        const QPointer<QTimer> polling(poll);
        m_page->runJavaScript(QStringLiteral("window.__korvaltPicked || ''"),
            QWebEngineScript::ApplicationWorld, [self, poll = polling, pick, done](const QVariant &answer) {
                if (!self || !poll || pick != self->m_pick || answer.toString().isEmpty()
                    || !poll->isActive())
                    return;
                poll->stop();
                poll->deleteLater();
                const QJsonObject picked = QJsonDocument::fromJson(answer.toString().toUtf8()).object();
                done(picked.contains(QStringLiteral("container"))
                        ? QString::fromUtf8(QJsonDocument(picked).toJson(QJsonDocument::Compact))
                        : QString());
            });
    });
    poll->start();
}

void WebEngineBrowser::findSearchDescription(std::function<void(QUrl)> done)
{
    static const QString finder = resourceText(QStringLiteral(":/js/searchdescription.js"));
    QPointer<WebEngineBrowser> self(this);
    m_page->runJavaScript(
        finder, QWebEngineScript::ApplicationWorld, [self, done = std::move(done)](const QVariant &result) {
            if (self)
                done(QUrl(result.toString()));
        });
}

bool WebEngineBrowser::goBack()
{
    if (!m_page->history()->canGoBack())
        return false;
    m_page->triggerAction(QWebEnginePage::Back);
    return true;
}

bool WebEngineBrowser::goForward()
{
    if (!m_page->history()->canGoForward())
        return false;
    m_page->triggerAction(QWebEnginePage::Forward);
    return true;
}

void WebEngineBrowser::stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

void WebEngineBrowser::refresh()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

QUrl WebEngineBrowser::locationUrl() const
{
    return m_page->url();
}

QString WebEngineBrowser::sentAddress(const QUrl &url) const
{
    const QString sent = m_sentAddresses.value(comparable(url));
    return sent.isEmpty() ? url.toString(QUrl::FullyEncoded) : sent;
}

void WebEngineBrowser::rememberSentAddress(const QString &address)
{
    const QString sent = engineForm(address);
    if (!needsExactNavigation(sent))
        return; // a QUrl gives it back as it is
    // A browser that lives long and visits many such addresses keeps the latest ones.
    if (m_sentAddresses.size() >= kSentAddressesKept)
        m_sentAddresses.clear();
    m_sentAddresses.insert(comparable(QUrl(sent)), sent);
}

QString WebEngineBrowser::title() const
{
    // For a document without a title the engine gives its address instead.
    const QString title = m_page->title();
    const QUrl url = m_page->url();
    if (title == url.toString() || title == url.toDisplayString()
        || title == url.toString(QUrl::RemoveScheme).mid(2))
        return QString();
    return title;
}

void WebEngineBrowser::navigationRequested(const QUrl &url, bool formSubmitted, bool isMainFrame)
{
    if (m_staging)
        return; // the blank page an exact navigation starts from
    m_formCapture->navigationRequested(url, formSubmitted, isMainFrame);
}

void WebEngineBrowser::documentParsedReported(const QString &address)
{
    // The report travels by the channel, apart from the load's own events: it counts only while
    // the load of that document is under way. The blank page an exact navigation starts from is
    // nobody's business, and a report that comes once the load has ended has nothing to tell.
    const QUrl url(address);
    if (m_staging || !m_busy || m_parsed || url != m_page->url()
        || url == QUrl(QStringLiteral("about:blank")))
        return;
    m_parsed = true;
    // A load that keeps its address has not told its commit yet; a parsed document has committed.
    if (!std::exchange(m_committed, true))
        emit navigateComplete(url);
    emit documentParsed(url);
}

void WebEngineBrowser::reportHistory()
{
    emit canGoBackChanged(m_page->history()->canGoBack());
    emit canGoForwardChanged(m_page->history()->canGoForward());
}

void WebEngineBrowser::openPopup(QWebEngineNewWindowRequest &request)
{
    const bool open = m_popupsAllowed;
    emit newWindow(request.requestedUrl(), open);
    if (!open)
        return; // a request nobody opens is dropped by the engine
    // A window of its own, owned by this browser so it cannot outlive the profile.
    auto *popup = new WebEngineBrowser(m_page->profile(), this);
    popup->setWindowFlag(Qt::Window);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setPopupsAllowed(true);
    popup->setSilent(m_silent);
    const QRect geometry = request.requestedGeometry();
    if (geometry.width() > 100 && geometry.height() > 100)
        popup->resize(geometry.size());
    else
        popup->resize(1000, 720);
    connect(popup->page(), &QWebEnginePage::titleChanged, popup, &QWidget::setWindowTitle);
    connect(popup->page(), &QWebEnginePage::windowCloseRequested, popup, &QWidget::close);
    request.openIn(popup->page());
    popup->show();
}

#include "webenginebrowser.moc"

// Checked on Qt 6.4 under the offscreen platform: key events sent to the view's render widget reach
// the page without Qt focus, in a browser that was never shown and in a page of a QStackedWidget
// that is not on show, once the engine's paint holding is off. With it on, a document that came
// from a navigation to another site drops all input until it has painted once, and a view that is
// not on show never paints. The first document of a view (and QInputMethodEvent text) is spared,
// which hides the effect in a quick trial.
void WebEngineBrowser::prepareEngine()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("PaintHolding"))
        return;
    const QByteArray disable = QByteArrayLiteral("--disable-features=");
    const qsizetype at = flags.indexOf(disable);
    if (at >= 0)
        flags.insert(at + disable.size(), "PaintHolding,");
    else
        flags += " " + disable + "PaintHolding";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

void WebEngineBrowser::setWatchRequests(bool on)
{
    if (on && !m_requestWatcher)
        m_requestWatcher = new RequestWatcher(this);
    m_page->setUrlRequestInterceptor(on ? m_requestWatcher : nullptr);
}

void WebEngineBrowser::setWatchSentBodies(bool on)
{
    const QString name = QStringLiteral("korvalt-sentbodies");
    const QList<QWebEngineScript> installed = m_page->scripts().find(name);
    if (!on) {
        for (const QWebEngineScript &script : installed)
            m_page->scripts().remove(script);
        return;
    }
    if (!installed.isEmpty())
        return;
    // In the page's own world: only there can its functions be watched. It tells nothing but to the
    // recorder, which tells Korvalt.
    QWebEngineScript watcher;
    watcher.setName(name);
    watcher.setSourceCode(resourceText(QStringLiteral(":/js/sentbodies.js")));
    watcher.setInjectionPoint(QWebEngineScript::DocumentCreation);
    watcher.setWorldId(QWebEngineScript::MainWorld);
    watcher.setRunsOnSubFrames(false);
    m_page->scripts().insert(watcher);
}

void WebEngineBrowser::typeIntoPage(
    const TypingRecord &record, const QStringList &values, std::function<void(bool, QString)> done)
{
    m_typingPlayer->play(record, values, std::move(done));
}
