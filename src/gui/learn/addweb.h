#pragma once

#include "core/recipe/recipedescription.h"
#include "gui/learn/addwebsiteui.h"
#include "gui/learn/learningsession.h"
#include "gui/web/browser.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class LoginSecrets;

class AddWebsiteHost;
class Database;
class KeywordGrid;
class Prompter;
class SearchDescriptionOffer;

// "Learn and Add Website": the user browses to a site's search page in the dialog's own browser,
// performs one search with the placeholder values shown, and a LearningSession learns it from the
// request the site's form sends or from the user's typing. The user then names the site, picks its
// category, and Save inserts it with what was learnt. The dialog also edits the search fields (the
// keywords table) in a grid with its own connection to the working copy.
//
// Created once by the main window and reused: execAddWebsite() resets it each time. The browser
// comes from the factory at each opening and goes when the dialog closes; the grid's connection
// likewise, so nothing of the dialog holds the working copy open while it is closed.
class TfrmAddWebsite final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmAddWebsite)

public:
    // Where the user is in learning a site; each step shows its own panel.
    enum class Step
    {
        EnterAddress, // panEnterURL: browse to the site's search page
        PerformSearch, // panTellSearch (armed): search for the values shown, maybe log in first
        NameSite // panBottom: a search was learnt; name the site and pick its category
    };

    // db: the shared connection to the working copy, at workingCopyPath (the grid opens its own
    // connection to that file). All references must outlive the dialog.
    TfrmAddWebsite(Database &db, Prompter &prompter, BrowserFactory browserFactory,
        const QString &workingCopyPath, AddWebsiteHost &host, QWidget *parent = nullptr);
    ~TfrmAddWebsite() override;
    // Where Save moves the password of the site's login (none: it stays in the login). Not owned.
    void setLoginSecrets(LoginSecrets *secrets) { m_secrets = secrets; }

    // The "Add Website" command: prepare(), show the dialog modally and maximised, and after a
    // successful save let the host rebuild its lists (AddWebsiteHost::siteAdded). True when a site
    // was saved. Shows nothing but the warning when the grid cannot be opened.
    bool execAddWebsite();

    // The steps before showing: result flag 0, categories from the host, the grid connected, every
    // box and panel reset, a fresh browser. False, after the warning, when the keywords table
    // cannot be read; the dialog must not be shown then.
    bool prepare();

    // The result flag: 1 after a successful save, else 0.
    int tag() const { return m_tag; }
    // What was learnt in this opening (see LearningSession); Save writes the session's recipe. A
    // Save before the second visit of the form page or the check has ended stores what is known.
    QString addressTemplate() const { return m_session->addressTemplate(); }
    QString bodyTemplate() const { return m_session->bodyTemplate(); }
    SentForm learntForm() const { return m_session->learntForm(); }
    bool probingForm() const { return m_session->probingForm(); }
    QStringList volatileFields() const { return m_session->volatileFields(); }
    TypingRecord typingRecord() const { return m_session->typingRecord(); }
    bool learntByTyping() const { return m_session->learntByTyping(); }
    bool awaitingTypedSearch() const { return m_session->awaitingTypedSearch(); }
    bool checkingReplay() const { return m_session->checkingReplay(); }
    SiteRecipe::Way replayWay() const { return m_session->replayWay(); }
    QString replayMode() const { return SiteRecipe::modeText(replayWay()); } // as stored
    // The sentence shown about how the site will be searched.
    QString replayMessage() const;
    // Browsers that visit as a newcomer, for the second visit of the form page and the check
    // (LearningSession::setCleanBrowsers). Without them the dialog's own factory is used.
    void setCleanBrowsers(BrowserFactory browsers) { m_session->setCleanBrowsers(std::move(browsers)); }
    QString loginAddress() const { return m_session->loginAddress(); }
    QString loginBody() const { return m_session->loginBody(); }
    Step step() const { return m_step; }
    // The learnt request in readable form, as "Show Request..." shows it (its login's password
    // masked, unless passwords says Shown).
    QString learntRequestText(PasswordDisplay passwords = PasswordDisplay::Masked) const;
    Browser *browser() const { return m_browser; }
    SearchDescriptionOffer *searchDescriptionOffer() const { return m_offer; }
    KeywordGrid *keywordGrid() const { return m_ui.grid; }

protected:
    void done(int result) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWidgets();
    void createBrowser();
    void dropBrowser();
    void setStep(Step step);
    // Forgets everything learnt in this opening but the login: templates, form, probe, typing
    // record, check.
    void resetLearning();
    // A search was learnt: the user names the site after the page it was set off from, and reads
    // wayText about how it will be searched.
    void askForName(const QString &searchPageTitle, const QString &wayText);
    void showLoginCaptured();
    void showReplayWay(const QString &text);
    // Reads the learnt result page's list once it has settled and outlines its items in the page.
    void showFoundResults(const QString &pattern = QString());

public:
    // Pick Results: the next click in the page picks the list of the clicked result.
    void bPickResultClick();

private:
    void returnToAddressEntry();

    void navigateStep();
    void bGoClick();
    void wbBeforeNavigate2(
        const QString &address, const QByteArray &postData, const SentForm &form = SentForm());
    void wbNavigateComplete2(const QUrl &url);
    // A page finished loading; ok is false when it failed.
    void wbDocumentComplete(bool ok);
    // A plain message in place of the address guidance; empty puts the guidance back.
    void showAddressProblem(const QString &text);
    void wbProgressChange(int progress, int maximum);
    void edNameChange();
    void bOKClick();
    void bCancelClick();
    void bShowRequestClick();
    bool FormCloseQuery();
    bool readSearchTexts(QStringList &texts);

    Database &m_db;
    Prompter &m_prompter;
    LoginSecrets *m_secrets = nullptr;
    BrowserFactory m_browserFactory;
    QString m_workingCopyPath;
    AddWebsiteHost &m_host;

    int m_tag = 0;
    Step m_step = Step::EnterAddress;
    bool m_gridChanged = false;
    bool m_keywordErrorShown = false;
    QStringList m_categoryIds;
    QPointer<Browser> m_browser;
    LearningSession *m_session = nullptr;
    SearchDescriptionOffer *m_offer = nullptr; // the bar above the page when it describes its search
    AddWebsiteUi m_ui;
    bool m_focusPageWhenLoaded = false; // the address was entered with Enter
};
