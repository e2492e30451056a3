#pragma once

#include "gui/web/browser.h"

#include <QHash>

class QWebEngineNewWindowRequest;
class QWebEngineUrlRequestInterceptor;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class BrowserPage;
class FormCapture;
class TypingPlayer;

// Browser over Qt WebEngine: a QWebEngineView showing a page of the given profile.
//
// The browser itself keeps the page and the view: navigation, history, freezing, pop-ups, silent
// dialogs, the signals of a load and its outcome, the watching of requests, and the scripts and
// the web channel of the application world, which page scripts cannot reach. Two helpers it owns
// do the rest:
// - FormCapture tells each navigation once, with its body. Navigations are observed in
//   QWebEnginePage::acceptNavigationRequest, which knows no request body; the browser hands them
//   on. The entries of a submitted form come from resources/js/formcapture.js, which runs in every
//   frame and reports through the channel, straight to the FormCapture. It pairs the two
//   observations of one submission; what it tells becomes beforeNavigate.
// - TypingPlayer plays a typing record back for typeIntoPage, with real key and mouse events.
//   Records come from resources/js/typingrecorder.js, which runs in the top document and reports
//   through the channel as typingRecorded. Playing a record back is typing as a user would, so it
//   is reported again.
//
// documentParsed comes from resources/js/documentparsed.js, injected at DocumentReady into the top
// document, which reports through the channel: Qt 6.4 itself tells nothing between a load's commit
// and its end (loadingChanged comes at the start and at the end, the HTTP status only then).
//
// navigate() hands an address to the engine through a QUrl only when the QUrl keeps it byte for
// byte. QUrl decodes escapes of unreserved characters (%7E becomes "~"), which a site's own form
// keeps; such an address is started from script on a blank page instead, where the engine's own
// URL parser reads it, as it reads a form's action: resources/js/formposter.js starts a GET by
// location.replace, a POST by a form whose entries reproduce the body's bytes (see navigateExactly).
//
// The profile must outlive the browser.
class WebEngineBrowser final : public Browser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebEngineBrowser)

public:
    WebEngineBrowser(QWebEngineProfile *profile, QWidget *parent = nullptr);
    ~WebEngineBrowser() override;

    // Sets the engine's command-line flags these browsers rely on; call before the first profile
    // is made. Keeps the flags already in QTWEBENGINE_CHROMIUM_FLAGS.
    static void prepareEngine();

    bool navigate(const QString &address, const QByteArray &body = QByteArray(),
        const QString &headers = QString()) override;
    bool goBack() override;
    bool goForward() override;
    void stop() override;
    void refresh() override;
    QUrl locationUrl() const override;
    QString sentAddress(const QUrl &url) const override;
    QString title() const override;
    bool isBusy() const override { return m_busy; }
    void setSilent(bool silent) override { m_silent = silent; }
    bool isSilent() const override { return m_silent; }
    void setPopupsAllowed(bool allowed) override { m_popupsAllowed = allowed; }
    bool popupsAllowed() const override { return m_popupsAllowed; }
    void setFrozen(bool frozen) override;
    void setDiscarded() override;
    bool isDiscarded() const override;
    void findSearchDescription(std::function<void(QUrl)> done) override;
    void readFormFields(const QString &locatorJson, const QStringList &names,
        std::function<void(QMap<QString, QString>)> done) override;

    void readResults(const QString &patternJson, std::function<void(QByteArray json)> done) override;
    void showResultItem(const QString &patternJson, int position) override;
    void markResultItems(const QString &patternJson, std::function<void(QByteArray json)> done) override;
    void pickResultList(std::function<void(QString patternJson)> done) override;
    void findText(const QString &text, std::function<void(int matches)> done = {}) override;
    void typeIntoPage(const TypingRecord &record, const QStringList &values,
        std::function<void(bool ok, QString reason)> done) override;
    void setWatchRequests(bool on) override;
    void setWatchSentBodies(bool on) override;

    // For tests and for the pop-up windows this browser opens.
    QWebEnginePage *page() const;
    QWebEngineView *view() const { return m_view; }

private:
    // Runs the result reader on the page on show (reveal as resultitems.js takes it) and hands its
    // JSON answer to done.
    void runResultReader(const QString &patternJson, int reveal, std::function<void(QByteArray json)> done);
    friend class BrowserPage;

    void navigationRequested(const QUrl &url, bool formSubmitted, bool isMainFrame);
    void navigateExactly(const QString &address, const QByteArray &body, const QString &headers);
    void documentParsedReported(const QString &address);
    void reportHistory();
    void rememberSentAddress(const QString &address);
    void openPopup(QWebEngineNewWindowRequest &request);

    QWebEngineView *m_view = nullptr;
    QWebEngineUrlRequestInterceptor *m_requestWatcher = nullptr;
    BrowserPage *m_page = nullptr;
    bool m_busy = false;
    int m_pick = 0; // the latest pickResultList
    bool m_committed = false; // the load under way has told navigateComplete
    bool m_parsed = false; // the load under way has told documentParsed
    bool m_silent = true;
    bool m_popupsAllowed = false;
    FormCapture *m_formCapture = nullptr;
    TypingPlayer *m_typingPlayer = nullptr;
    // Set while the blank page that an exact navigation starts from loads; its events are not the
    // caller's. The script runs once it has loaded.
    bool m_staging = false;
    // The blank starting page has finished; its late loadingChanged is still to come.
    bool m_blankEnding = false;
    QString m_stagedScript;
    // The text of each address a QUrl would not give back byte for byte, by the address it names
    // (see sentAddress).
    QHash<QUrl, QString> m_sentAddresses;
};
