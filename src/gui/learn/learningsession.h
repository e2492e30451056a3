#pragma once

#include "core/recipe/siterecipe.h"
#include "gui/web/browser.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class ReplayWayCheck;

// Learns one site's search from the user's own search in a browser that the session watches: the
// request that carried the placeholders (see core/recipe/learner.h), or, when no request did, where
// the placeholders were typed and how the search was set off. Once a request is learnt, a second
// visit of the form's page, out of sight, tells the form's volatile fields, and the learnt search
// is repeated in the background to decide how the site is to be searched (ReplayWayCheck); a search
// learnt by typing has its typing played back out of sight.
//
// The session knows nothing of the window that shows it: it is told whether the user is being asked
// to search (setArmed), is given the requests the browser reports, and says what it learnt through
// its signals. One session serves every learning of the add-website dialog: reset() starts over.
class LearningSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LearningSession)

public:
    // The placeholder text of every search field, in table order; false when they cannot be read,
    // and nothing is learnt then.
    using SearchTexts = std::function<bool(QStringList &texts)>;

    // browsers makes the browsers of the second visit and of the check when no newcomer's browsers
    // are given (setCleanBrowsers), and for a site that logs in.
    LearningSession(BrowserFactory browsers, SearchTexts searchTexts, QObject *parent = nullptr);
    ~LearningSession() override;

    // Browsers that visit as a newcomer (no cookies of the user's): the second visit of the form
    // page then tells the values of the user's session from those of every visit, and the check
    // does not take a value of the user's session for one that holds every time.
    void setCleanBrowsers(BrowserFactory browsers) { m_cleanBrowsers = std::move(browsers); }

    // The browser the user searches in: its typing, the requests of its pages, its address and its
    // loads are watched from now on; nullptr watches none. Its requests are watched at once.
    void setBrowser(Browser *browser);
    // Whether the user is being asked to search for the placeholders: only then does a request or
    // the user's typing teach anything.
    void setArmed(bool armed) { m_armed = armed; }
    bool isArmed() const { return m_armed; }

    // A request the browser is about to send (Browser::beforeNavigate): while armed and nothing is
    // learnt, the one that carries the placeholders is learnt, the one that carries the user name
    // and password typed in the dialog is kept as the login request. address is the request's as
    // sent, word for word.
    void learnFromRequest(const QString &address, const QByteArray &body, const SentForm &form,
        const QString &userName, const QString &password);

    // Forgets everything learnt: templates, form, second visit, typing record, check and verdict.
    // The login request stays: the user logged in once for the whole opening.
    void reset();
    void forgetLogin();
    // Stops the check (the way then is what is known so far), or the check and the second visit;
    // what was learnt stays.
    void stopCheck();
    void stopBackgroundWork();
    // The check, to go on after the dialog has closed (the site was saved before its verdict): the
    // one under way, no longer the session's, or, while the result page or the second visit is
    // still out, a new one not yet started, with what is known. nullptr when the way is decided or
    // nothing can be checked.
    std::unique_ptr<ReplayWayCheck> handOverCheck();

    bool isLearnt() const { return m_learnt; }
    // The learnt templates; empty until a search is learnt.
    QString addressTemplate() const { return m_addressTemplate; }
    QString bodyTemplate() const { return m_bodyTemplate; }
    // How the learnt form was sent (charset, enctype, its page and locator).
    SentForm learntForm() const { return m_learntForm; }
    // The captured login request, word for word; empty when none was captured.
    QString loginAddress() const { return m_loginAddress; }
    QString loginBody() const { return m_loginBody; }
    // Whether the form page is being visited a second time, and the hidden fields that visit found
    // to hold for one visit only.
    bool probingForm() const { return bool(m_probe); }
    QStringList volatileFields() const { return m_volatileFields; }
    // Where the user typed the placeholders and how the search was set off, with tokens in place of
    // the placeholders; empty until a search was set off from typed placeholders.
    TypingRecord typingRecord() const { return m_typingRecord; }
    // The search was learnt from the typing record alone: no request carried the placeholders.
    bool learntByTyping() const { return m_learntByTyping; }
    // A typed search was set off and shows signs of running; it is learnt by typing shortly unless
    // the form's request is learnt first.
    bool awaitingTypedSearch() const { return m_typingTimer.isActive(); }
    bool checkingReplay() const;
    // The way decided by the check, else the one the learnt facts point to.
    SiteRecipe::Way replayWay() const;
    // The learnt site's recipe with the way known so far.
    SiteRecipe learntRecipe() const;
    // The result list the user picked in the learnt result page (JSON {"container", "item"}): kept
    // with the recipe in place of the one found by itself.
    void setPickedResultList(const QString &pattern) { m_pickedList = pattern; }

signals:
    // A search was learnt, from the request it sent or from the user's typing; searchPageTitle is
    // the title of the page the search was set off from.
    void learntFromRequest(const QString &searchPageTitle);
    void learntFromTyping(const QString &searchPageTitle);
    // The login request was captured; it comes after learntFromRequest when one request was both.
    void loginCaptured();
    // The learnt search is being repeated in the background.
    void checkStarted();
    // The check has decided how the site is to be searched; message tells the user which way and
    // why.
    void wayDecided(SiteRecipe::Way way, const QString &message);

private:
    bool carriesSearchText(const QString &text) const;
    void noteRequest(const QUrl &url, const QByteArray &method);
    void noteBody(const QUrl &url, const QString &body);
    // A request or body carrying a placeholder went out: the search, if typing set it off.
    void searchSent();
    void noteAddress(const QUrl &url);
    void notePageLoaded();
    void takeTypingRecord(const QString &recordJson);
    // Something after the typed search shows it was set off: a request or a body sent carrying a
    // placeholder (a submitted form holding a typed field tells its entries), a change of the
    // page's address in place, a page whose address carries one. A request without a placeholder,
    // a page loading at an address without one, prove nothing: a cookie banner's button sends and
    // reloads too. Unless a request is learnt meanwhile, the search is learnt by typing a moment
    // later.
    void typingEvidence();
    void learnByTyping();
    // Loads the learnt form's page in a browser of its own, out of sight, and compares its hidden
    // fields with the learnt request's.
    void probeForm(bool asNewcomer = true);
    void dropProbe();
    // Starts the check once the result page and the second visit are in.
    void maybeStartCheck();
    // The check of the learnt search, not started; nullptr when decided or nothing to check.
    std::unique_ptr<ReplayWayCheck> makeCheck();

    BrowserFactory m_browsers;
    BrowserFactory m_cleanBrowsers;
    SearchTexts m_searchTexts;
    // Hidden parent of the second visit's browser.
    std::unique_ptr<QWidget> m_host;
    QPointer<Browser> m_browser;
    bool m_armed = false;

    bool m_learnt = false;
    QString m_addressTemplate;
    QString m_bodyTemplate;
    SentForm m_learntForm;
    QString m_loginAddress;
    QString m_loginBody;
    QPointer<Browser> m_probe;
    QStringList m_volatileFields;

    TypingRecord m_typingRecord;
    QString m_typingPageTitle;
    bool m_learntByTyping = false;
    // Since a request that may carry a search, or a change of address, came before any typing report.
    QElapsedTimer m_lastSearchRequest;
    QTimer m_typingTimer;

    bool m_awaitingResult = false; // learnt by request; the result page has not yet loaded
    QString m_resultTitle;
    QUrl m_resultAddress;
    QPointer<ReplayWayCheck> m_check;
    bool m_checked = false; // the check has decided: m_verdictWay holds
    // The site's result list (found by the check, or picked in the page) and its empty page.
    QString m_resultList;
    QString m_pickedList; // the user's pick wins over what the check found
    QString m_emptyPage;
    SiteRecipe::Way m_verdictWay = SiteRecipe::Way::Request;
};
