#pragma once

#include "catalogue/learntrequest.h"
#include "ui/browser.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>

class AddWebsiteHost;
class BrowserToolbar;
class Database;
class KeywordGrid;
class Prompter;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

// "Learn and Add Website": the user browses to a site's search page in the dialog's own browser,
// performs one search with the placeholder values shown, and the request the site's form sends is
// learnt as the site's address and body templates (see catalogue/learner.h). The user then names
// the site, picks its category, and Save inserts it into the sites table. The dialog also edits the
// search fields (the keywords table) in a grid with its own connection to the working copy.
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
    // The learnt templates that Save writes; empty until a search is learnt.
    QString addressTemplate() const { return m_addressTemplate; }
    QString bodyTemplate() const { return m_bodyTemplate; }
    // How the learnt form is sent (charset, enctype); Save keeps them with the site.
    SentForm learntForm() const { return m_learntForm; }
    // Whether the form page is being loaded once more to find the form's volatile fields, and what
    // that found: the hidden fields whose values hold for one visit only. Save stores the site for
    // a fresh replay when there are any; a Save before the probe has ended stores what is known.
    bool probingForm() const { return bool(m_probe); }
    QStringList volatileFields() const { return m_volatileFields; }
    // Where the user typed the placeholders and how the search was set off (a typing record with
    // tokens in place of the placeholders), once a search was set off from typed placeholders.
    TypingRecord typingRecord() const { return m_typingRecord; }
    // The search was learnt from the typing record alone: no request carried the placeholders.
    bool learntByTyping() const { return m_learntByTyping; }
    // A typed search was set off and shows signs of running; it is learnt by typing shortly unless
    // the form's request is learnt first.
    bool awaitingTypedSearch() const;
    // Whether the learnt search is being repeated in the background to decide how the site is to
    // be searched; the replay mode Save would store now, and the sentence shown about it.
    bool checkingReplay() const { return bool(m_check); }
    SiteRecipe::Way replayWay() const;
    QString replayMode() const; // replayWay() as stored
    QString replayMessage() const;
    // Decides, after learning, how the site is to be searched; without one the site keeps the way
    // its learnt facts point to.
    void setReplayChecker(ReplayChecker checker) { m_checker = std::move(checker); }
    // Browsers that visit as a newcomer (no cookies of the user's): the second visit of the form
    // page then tells the values of the user's session from those of every visit. Without them the
    // dialog's own factory is used.
    void setCleanBrowsers(BrowserFactory browsers) { m_cleanBrowsers = std::move(browsers); }
    // The captured login request, word for word; empty when none was captured.
    QString loginAddress() const { return m_loginAddress; }
    QString loginBody() const { return m_loginBody; }
    Step step() const { return m_step; }
    // The learnt request in readable form, as "Show Request..." shows it.
    QString learntRequestText() const;
    Browser *browser() const { return m_browser; }
    KeywordGrid *keywordGrid() const { return m_grid; }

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
    // Loads the learnt form's page in a browser of its own, out of sight, and compares its hidden
    // fields with the learnt request's.
    void probeForm(bool asNewcomer = true);
    void dropProbe();
    // Forgets everything learnt in this opening: templates, form, probe, typing record, check.
    void resetLearning();
    void typingRecorded(const QString &recordJson);
    // Something after the typed search shows it was set off: a request carrying a placeholder, a
    // new address, a page that loaded. Unless a request is learnt meanwhile, the search is learnt
    // by typing a moment later.
    void typingEvidence();
    void learnByTyping();
    // Starts the background check once the result page and the probe are in.
    void maybeStartCheck();
    void dropCheck();
    void showReplayWay(const QString &text);
    // What Save keeps: the learnt site's recipe with the way known so far.
    SiteRecipe learntRecipe() const;
    void returnToAddressEntry();

    void navigateStep();
    void bGoClick();
    void bBack1Click();
    void bNext1Click();
    void bStop1Click();
    void bRefresh1Click();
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
    BrowserFactory m_browserFactory;
    QString m_workingCopyPath;
    AddWebsiteHost &m_host;

    int m_tag = 0;
    Step m_step = Step::EnterAddress;
    // The learnt flag: set with the templates, cleared by every navigation from the address box.
    bool m_learnt = false;
    bool m_gridChanged = false;
    bool m_keywordErrorShown = false;
    QString m_addressTemplate;
    QString m_bodyTemplate;
    SentForm m_learntForm;
    QString m_loginAddress;
    QString m_loginBody;
    QStringList m_categoryIds;
    QPointer<Browser> m_browser;
    QPointer<Browser> m_probe;
    QStringList m_volatileFields;
    ReplayChecker m_checker;
    BrowserFactory m_cleanBrowsers;
    // Set once the user has set a search off after typing placeholders into the page.
    TypingRecord m_typingRecord;
    QString m_typingPageTitle;
    bool m_learntByTyping = false;
    // Since a request that may carry a search, or a change of address, came before any typing report.
    QElapsedTimer m_lastSearchRequest;
    QTimer *m_typingTimer = nullptr;
    bool m_awaitingResult = false; // learnt by request; the result page has not yet loaded
    QString m_resultTitle;
    QUrl m_resultAddress;
    QPointer<QObject> m_check;
    bool m_checked = false; // the check has decided: m_verdictWay holds
    SiteRecipe::Way m_verdictWay = SiteRecipe::Way::Request;
    QLabel *m_labReplayWay = nullptr;

    QFrame *m_panURL = nullptr;
    BrowserToolbar *m_toolbar = nullptr;
    QProgressBar *m_progress = nullptr;
    QLineEdit *m_edAddress = nullptr;
    QPushButton *m_bGo = nullptr;
    QPushButton *m_bClose = nullptr;
    QFrame *m_panEnterURL = nullptr;
    QLabel *m_labEnterURL = nullptr;
    QLabel *m_labAddressProblem = nullptr;
    QFrame *m_panTellSearch = nullptr;
    KeywordGrid *m_grid = nullptr;
    QLineEdit *m_txtUser = nullptr;
    QLineEdit *m_txtPassword = nullptr;
    QLabel *m_labLoginInfo = nullptr;
    QStackedWidget *m_middle = nullptr;
    QFrame *m_panWBBack = nullptr;
    QFrame *m_panBottom = nullptr;
    QLineEdit *m_edName = nullptr;
    QComboBox *m_lstCategories = nullptr;
    QPushButton *m_bCancel = nullptr;
    QPushButton *m_bOK = nullptr;
    QPushButton *m_bShowRequest = nullptr;
};
