#pragma once

#include "gui/web/browser.h"

#include <QList>
#include <QPointer>

// A Browser that loads nothing: it records what it is asked to do, and the test raises its events
// (the signals are public) or uses the helpers below.
class FakeBrowser final : public Browser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeBrowser)

public:
    struct Navigation
    {
        QString address;
        QByteArray body;
        QString headers;
    };

    explicit FakeBrowser(QWidget *parent = nullptr)
        : Browser(parent)
    {
    }

    QList<Navigation> navigations;
    int backCalls = 0, forwardCalls = 0, stopCalls = 0, refreshCalls = 0;
    bool canGoBack = false, canGoForward = false;
    QUrl currentUrl;
    QString currentTitle;
    bool busy = false;
    bool parsed = false; // the load under way (or the last) has told documentParsed

    bool navigate(const QString &address, const QByteArray &body = QByteArray(),
        const QString &headers = QString()) override;
    bool goBack() override;
    bool goForward() override;
    void stop() override { ++stopCalls; }
    void refresh() override { ++refreshCalls; }
    QUrl locationUrl() const override { return currentUrl; }
    QString title() const override { return currentTitle; }
    bool isBusy() const override { return busy; }
    void setSilent(bool silent) override { m_silent = silent; }
    bool isSilent() const override { return m_silent; }
    void setPopupsAllowed(bool allowed) override { m_popupsAllowed = allowed; }
    bool popupsAllowed() const override { return m_popupsAllowed; }
    void setFrozen(bool f) override
    {
        frozen = f;
        frozenCalls.append(f);
        if (!f)
            discarded = false; // loads again
    }
    // Only a frozen page is discarded.
    void setDiscarded() override { discarded = discarded || frozen; }
    bool isDiscarded() const override { return discarded; }
    bool discarded = false;
    bool frozen = false;
    QList<bool> frozenCalls; // every setFrozen, in order
    // Answers from formFields, from the event loop: the named ones, or all of them for no names.
    void readFormFields(const QString &locatorJson, const QStringList &names,
        std::function<void(QMap<QString, QString>)> done) override;

    // Records each call; answers typingAnswer (ok when empty) from the event loop.
    void typeIntoPage(const TypingRecord &record, const QStringList &values,
        std::function<void(bool ok, QString reason)> done) override;
    // Answers resultsJson (the reader's JSON; empty: the page could not be read) from the event
    // loop, and counts the reads; showResultItem records each position shown.
    void readResults(const QString &patternJson, std::function<void(QByteArray json)> done) override;
    void showResultItem(const QString &patternJson, int position) override
    {
        Q_UNUSED(patternJson)
        shownItems << position;
    }
    void findText(const QString &text, std::function<void(int matches)> done = {}) override
    {
        foundTexts << text;
        if (done)
            done(0);
    }
    QStringList foundTexts; // every findText, in order
    QByteArray resultsJson;
    int resultReads = 0;
    QList<int> shownItems;
    void setWatchRequests(bool on) override { watchingRequests = on; }
    void setWatchSentBodies(bool on) override { watchingBodies = on; }
    struct Typing
    {
        QString record;
        QStringList values;
    };
    QList<Typing> typings;
    QString typingAnswer;
    bool watchingRequests = false;
    bool watchingBodies = false;

    // The fields of the form on show, as readFormFields finds them; and each read's locator.
    QMap<QString, QString> formFields;
    QStringList formReads;

    // navigate() makes the browser busy (busyChanged) until a page arrives.
    // A page has arrived: commitLoad(url), then endLoad(title, outcome), with an outcome that is
    // Loaded for ok and a connection failure otherwise. A test that means the document to be
    // parsed before its end calls parseDocument in between.
    void finishLoad(const QUrl &url, const QString &title, bool ok = true);
    void finishLoad(const QUrl &url, const QString &title, const LoadOutcome &outcome);
    // The navigation has committed: sets the address, busy, and raises navigateComplete.
    void commitLoad(const QUrl &url);
    // The committed document has been parsed, with title: sets the title and raises documentParsed
    // (once per load), the browser still busy with the rest of the page.
    void parseDocument(const QString &title);
    // The document has finished: sets the title, not busy, and raises documentComplete,
    // loadFinished (ok when the outcome is no failure) and loadOutcome.
    void endLoad(const QString &title, const LoadOutcome &outcome = LoadOutcome());
    // A page asks for a window; raises newWindow as the real browser would and returns whether it
    // opened.
    bool requestPopup(const QUrl &url);

private:
    bool m_silent = true;
    bool m_popupsAllowed = false;
};

// Hands out FakeBrowsers and keeps track of them.
class FakeBrowserFactory final
{
public:
    QList<QPointer<FakeBrowser>> created;
    BrowserFactory factory();
    // The most recently made browser that is still alive, or nullptr.
    FakeBrowser *latest() const;
};
