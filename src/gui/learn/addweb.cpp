#include "gui/learn/addweb.h"

#include "core/results/pagereading.h"

#include "gui/widgets/learntrequestdialog.h"

#include "core/recipe/learner.h"
#include "core/recipe/recipedescription.h"
#include "core/recipe/webaddress.h"
#include "core/store/cataloguestore.h"
#include "core/store/database.h"
#include "core/store/databaseerror.h"
#include "core/store/databasemessages.h"
#include "gui/learn/addwebsitehost.h"
#include "gui/learn/keywordgrid.h"
#include "gui/learn/searchdescriptionoffer.h"
#include "gui/web/replaywaycheck.h"
#include "gui/widgets/browsertoolbar.h"
#include "gui/widgets/loginsecrets.h"
#include "gui/widgets/prompter.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QUrl>

#include <utility>

namespace {

// Shown from the moment a request is learnt until the check has decided.
QString checkingMessage()
{
    return QStringLiteral("Checking that this search can be repeated\u2026");
}

QString learntByTypingMessage()
{
    return QStringLiteral("Site learnt (by typing): no request carried the values you typed, so Korvalt "
                          "will type the terms into this page and set the search off as you did.");
}

} // namespace

TfrmAddWebsite::TfrmAddWebsite(Database &db, Prompter &prompter, BrowserFactory browserFactory,
    const QString &workingCopyPath, AddWebsiteHost &host, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_prompter(prompter)
    , m_browserFactory(std::move(browserFactory))
    , m_workingCopyPath(workingCopyPath)
    , m_host(host)
{
    m_session = new LearningSession(
        m_browserFactory, [this](QStringList &texts) { return readSearchTexts(texts); }, this);
    buildWidgets();
    m_offer = new SearchDescriptionOffer(m_db, m_ui.panWBBack);
    qobject_cast<QBoxLayout *>(m_ui.panWBBack->layout())->insertWidget(0, m_offer);
    // The search the description makes is sent as the user's own would be, and learnt the same way.
    connect(m_offer, &SearchDescriptionOffer::searchReady, this, [this](const OutgoingRequest &request) {
        if (m_browser && m_step == Step::PerformSearch)
            m_browser->navigate(request.address, request.body, request.headers);
    });
    connect(m_session, &LearningSession::learntFromRequest, this,
        [this](const QString &searchPageTitle) { askForName(searchPageTitle, checkingMessage()); });
    connect(m_session, &LearningSession::learntFromTyping, this,
        [this](const QString &searchPageTitle) { askForName(searchPageTitle, learntByTypingMessage()); });
    connect(m_session, &LearningSession::loginCaptured, this, &TfrmAddWebsite::showLoginCaptured);
    connect(m_session, &LearningSession::checkStarted, this, [this] {
        showReplayWay(m_session->learntByTyping()
                ? learntByTypingMessage() + QStringLiteral(" Checking that typing repeats this search\u2026")
                : checkingMessage());
    });
    connect(m_session, &LearningSession::wayDecided, this,
        [this](SiteRecipe::Way, const QString &message) { showReplayWay(message); });
}

TfrmAddWebsite::~TfrmAddWebsite()
{
    m_ui.grid->close();
}

void TfrmAddWebsite::buildWidgets()
{
    m_ui.setupUi(this, m_prompter);
    m_ui.edAddress->installEventFilter(this);
    // The address, selected, ready to be typed over: a browser's key.
    auto *selectAddress = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(selectAddress, &QShortcut::activated, this, [this] {
        m_ui.edAddress->setFocus(Qt::ShortcutFocusReason);
        m_ui.edAddress->selectAll();
    });

    connect(m_ui.bGo, &QPushButton::clicked, this, &TfrmAddWebsite::bGoClick);
    // Back, Forward, Stop and Refresh go to the dialog's browser: the toolbar is bound to it.
    connect(m_ui.bOK, &QPushButton::clicked, this, &TfrmAddWebsite::bOKClick);
    connect(m_ui.bCancel, &QPushButton::clicked, this, &TfrmAddWebsite::bCancelClick);
    connect(m_ui.bClose, &QPushButton::clicked, this, &TfrmAddWebsite::bCancelClick);
    m_ui.edName->installEventFilter(this);
    connect(m_ui.bShowRequest, &QPushButton::clicked, this, &TfrmAddWebsite::bShowRequestClick);
    connect(m_ui.bPickResult, &QPushButton::clicked, this, &TfrmAddWebsite::bPickResultClick);
    connect(m_ui.edName, &QLineEdit::textChanged, this, &TfrmAddWebsite::edNameChange);
    connect(m_ui.txtUser, &QLineEdit::textChanged, this, &TfrmAddWebsite::edNameChange);
    connect(m_ui.txtPassword, &QLineEdit::textChanged, this, &TfrmAddWebsite::edNameChange);
    connect(m_ui.lstCategories, &QComboBox::currentIndexChanged, this, &TfrmAddWebsite::edNameChange);
    connect(m_ui.lstCategories, &QComboBox::activated, this, &TfrmAddWebsite::edNameChange);
    connect(m_ui.grid, &KeywordGrid::rowPosted, this, [this] { m_gridChanged = true; });

    setStep(Step::EnterAddress);
    m_ui.labLoginInfo->hide();
    edNameChange();
}

bool TfrmAddWebsite::execAddWebsite()
{
    if (!prepare())
        return false;
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
    const bool saved = m_tag == 1;
    if (saved)
        m_host.siteAdded();
    return saved;
}

bool TfrmAddWebsite::prepare()
{
    m_tag = 0;

    m_ui.lstCategories->clear();
    m_ui.lstCategories->addItems(m_host.categoryNames());
    m_categoryIds = m_host.categoryIds();
    // With one category there is nothing to choose.
    m_ui.lstCategories->setCurrentIndex(m_categoryIds.size() == 1 ? 0 : -1);

    if (!m_ui.grid->open(m_workingCopyPath)) {
        m_prompter.warning(
            QStringLiteral("Unable to read keyword table, database may be corrupt - Please try again"));
        return false;
    }

    m_ui.edAddress->clear();
    m_ui.edAddress->setEnabled(true);
    showAddressProblem(QString());
    m_ui.toolbar->disableButtons();
    m_ui.progress->setValue(0);
    m_ui.middle->setCurrentIndex(0);
    m_ui.edName->clear();
    setStep(Step::EnterAddress);
    m_ui.txtUser->clear();
    m_ui.txtPassword->clear();
    m_ui.labLoginInfo->hide();
    m_session->forgetLogin();
    resetLearning();
    m_keywordErrorShown = false;
    createBrowser();
    edNameChange();
    return true;
}

void TfrmAddWebsite::createBrowser()
{
    dropBrowser();
    m_browser = m_browserFactory(m_ui.panWBBack);
    m_ui.toolbar->bind(m_browser);
    m_ui.panWBBack->layout()->addWidget(m_browser);
    m_browser->setSilent(true);
    // Pages cannot open windows or pop-ups from this dialog.
    m_browser->setPopupsAllowed(false);
    // First: a page that loads is the session's before it moves the dialog on to the next step.
    m_session->setBrowser(m_browser);
    connect(m_browser, &Browser::beforeNavigate, this,
        [this](const QUrl &url, const QByteArray &body, bool, const SentForm &form) {
            // A form's own address where the browser knows it: a QUrl loses escapes such as %7E.
            wbBeforeNavigate2(
                form.address.isEmpty() ? url.toString(QUrl::FullyEncoded) : form.address, body, form);
        });
    connect(m_browser, &Browser::navigateComplete, this, &TfrmAddWebsite::wbNavigateComplete2);
    connect(m_browser, &Browser::addressChanged, this, [this](const QUrl &url) {
        // A page that changes its address in place (history.pushState) shows it, as a load does.
        if (!url.isEmpty() && !(m_ui.edAddress->hasFocus() && m_ui.edAddress->isModified()))
            m_ui.edAddress->setText(m_browser->sentAddress(url));
    });
    connect(m_browser, &Browser::loadFinished, this, &TfrmAddWebsite::wbDocumentComplete);
    // After the step above: a page that can be searched may describe its search.
    connect(m_browser, &Browser::loadFinished, this, [this](bool ok) {
        if (ok && m_step == Step::PerformSearch)
            m_offer->lookAt(m_browser);
        else
            m_offer->withdraw();
    });
    connect(m_browser, &Browser::progressChange, this, &TfrmAddWebsite::wbProgressChange);
    // Stop, Back and Forward follow the bound browser: a dropped one, still stopping, changes none.
}

void TfrmAddWebsite::resetLearning()
{
    m_session->reset();
    showReplayWay(QString());
}

void TfrmAddWebsite::askForName(const QString &searchPageTitle, const QString &wayText)
{
    m_ui.edName->setText(CutSearchPageTitle(searchPageTitle));
    setStep(Step::NameSite);
    showReplayWay(wayText);
    edNameChange();
    m_ui.edName->setFocus();
    m_ui.labFoundResults->setText(QStringLiteral("Looking for the results on this page\u2026"));
    showFoundResults();
}

void TfrmAddWebsite::showFoundResults(const QString &pattern)
{
    const QPointer<Browser> page = m_browser;
    if (!page)
        return;
    // The result page may still be arriving: read it once it has loaded and settled a moment.
    if (page->isBusy()) {
        QTimer::singleShot(300, this, [this, pattern] { showFoundResults(pattern); });
        return;
    }
    QTimer::singleShot(400, this, [this, page, pattern] {
        if (!page || m_step != Step::NameSite)
            return;
        page->markResultItems(pattern, [this, pattern](const QByteArray &json) {
            if (m_step != Step::NameSite)
                return;
            const PageReading reading = PageReading::fromJson(json);
            const int count = int(reading.items.size());
            m_ui.labFoundResults->setText(count == 0
                    ? QStringLiteral(
                        "Korvalt found no list of results on this page. If it has results, click "
                        "\"Pick Results\" and then one of them.")
                    : QStringLiteral(
                        "Korvalt found %1 result%2 on this page (outlined). If that is not the list "
                        "of results, click \"Pick Results\" and then one of them.")
                          .arg(count)
                          .arg(count == 1 ? "" : "s"));
            if (!pattern.isEmpty() && count > 0)
                m_session->setPickedResultList(pattern);
        });
    });
}

void TfrmAddWebsite::bPickResultClick()
{
    if (!m_browser || m_step != Step::NameSite)
        return;
    m_ui.labFoundResults->setText(QStringLiteral("Click one result in the page (Escape gives up)\u2026"));
    m_browser->setFocus(Qt::OtherFocusReason);
    m_browser->pickResultList([this](const QString &pattern) {
        if (m_step != Step::NameSite)
            return;
        if (pattern.isEmpty()) {
            m_ui.labFoundResults->setText(
                QStringLiteral("No list was picked: Korvalt keeps the list it found by itself."));
            return;
        }
        showFoundResults(pattern);
    });
}

void TfrmAddWebsite::showLoginCaptured()
{
    m_ui.labLoginInfo->show();
    // The message box runs its own event loop: the session has its state in place by now.
    m_prompter.information(QStringLiteral("Got Login info - please now perform a search"));
}

void TfrmAddWebsite::showReplayWay(const QString &text)
{
    m_ui.labReplayWay->setText(text);
    m_ui.labReplayWay->setVisible(!text.isEmpty());
}

QString TfrmAddWebsite::replayMessage() const
{
    return m_ui.labReplayWay->text();
}

void TfrmAddWebsite::setStep(Step step)
{
    m_step = step;
    m_session->setArmed(step == Step::PerformSearch);
    if (m_offer && step != Step::PerformSearch)
        m_offer->withdraw();
    m_ui.panEnterURL->setVisible(step == Step::EnterAddress);
    m_ui.panTellSearch->setVisible(step == Step::PerformSearch);
    m_ui.panBottom->setVisible(step == Step::NameSite);
    m_ui.bClose->setVisible(step != Step::NameSite);
    // The learnt request belongs to the page on show; a new address would start over.
    m_ui.edAddress->setEnabled(step != Step::NameSite);
}

void TfrmAddWebsite::dropBrowser()
{
    if (!m_browser)
        return;
    Browser *browser = m_browser;
    m_browser = nullptr;
    m_session->setBrowser(nullptr);
    m_ui.toolbar->bind(nullptr);
    disconnect(browser, nullptr, this, nullptr);
    browser->stop();
    browser->hide();
    // Later, not now: the browser may be inside one of its own signals.
    browser->deleteLater();
}

void TfrmAddWebsite::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_ui.edAddress->setFocus();
}

void TfrmAddWebsite::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves as Cancel does: a learnt site is not thrown away without the question.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        bCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmAddWebsite::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui.edAddress && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_ui.edAddress->text().trimmed().isEmpty()) {
            navigateStep();
            // The user's next keys are for the page: the placeholders go into its search box.
            m_focusPageWhenLoaded = true;
            return true;
        }
        // Escape gives up what was typed and shows the page's address again, as a browser's
        // address bar does; with nothing typed it closes the dialog as usual.
        if (key == Qt::Key_Escape && m_ui.edAddress->isModified() && m_browser
            && !m_browser->locationUrl().isEmpty()) {
            m_ui.edAddress->setText(m_browser->locationAddress());
            m_ui.edAddress->setModified(false);
            m_ui.edAddress->selectAll();
            return true;
        }
    }
    if (watched == m_ui.edName && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_ui.bOK->isEnabled())
                bOKClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAddWebsite::navigateStep()
{
    const QString address = m_ui.edAddress->text().trimmed();
    // Searches send web addresses only; a site learnt from anything else could never be searched.
    if (!isSendableAddress(QUrl::fromUserInput(address).toString())) {
        showAddressProblem(QStringLiteral("Only web addresses (http:// or https://) can be learnt. "
                                          "Please enter the address of the site's search page."));
        return;
    }
    showAddressProblem(QString());
    m_ui.toolbar->disableButtons();
    if (m_browser)
        m_browser->navigate(m_ui.edAddress->text()); // an address it cannot load starts nothing
    // Taken: the page's own address may replace it once the page commits.
    m_ui.edAddress->setModified(false);
}

void TfrmAddWebsite::showAddressProblem(const QString &text)
{
    m_ui.labAddressProblem->setText(text);
    m_ui.labAddressProblem->setVisible(!text.isEmpty());
    m_ui.labEnterURL->setVisible(text.isEmpty());
}

void TfrmAddWebsite::bGoClick()
{
    resetLearning();
    // After a site was learnt, Go starts the learning over; otherwise Save would write the empty
    // templates just cleared.
    if (m_step == Step::NameSite)
        returnToAddressEntry();
    navigateStep();
}

void TfrmAddWebsite::returnToAddressEntry()
{
    m_ui.edName->clear();
    setStep(Step::EnterAddress);
    edNameChange();
}

bool TfrmAddWebsite::readSearchTexts(QStringList &texts)
{
    try {
        for (const CatalogueStore::SearchField &field : CatalogueStore(m_db).searchFields())
            texts << field.searchText;
        return true;
    } catch (const DatabaseError &error) {
        // Once per opening: every frame of every page would ask again.
        if (!m_keywordErrorShown) {
            m_keywordErrorShown = true;
            m_prompter.warning(DatabaseMessages::readError(error.message()));
        }
        return false;
    }
}

void TfrmAddWebsite::wbBeforeNavigate2(
    const QString &address, const QByteArray &postData, const SentForm &form)
{
    m_session->learnFromRequest(address, postData, form, m_ui.txtUser->text(), m_ui.txtPassword->text());
}

void TfrmAddWebsite::wbNavigateComplete2(const QUrl &url)
{
    m_ui.middle->setCurrentWidget(m_ui.panWBBack);
    m_ui.toolbar->setRefreshEnabled(true);
    // The address as it was sent, after redirects and links; an address the user is typing is left
    // alone.
    if (!url.isEmpty() && !(m_ui.edAddress->hasFocus() && m_ui.edAddress->isModified()))
        m_ui.edAddress->setText(m_browser->sentAddress(url));
}

void TfrmAddWebsite::wbDocumentComplete(bool ok)
{
    // Into the page the user asked for, unless the user has gone elsewhere meanwhile.
    if (std::exchange(m_focusPageWhenLoaded, false) && m_browser && m_ui.edAddress->hasFocus())
        m_browser->setFocus(Qt::OtherFocusReason);
    if (m_step != Step::EnterAddress)
        return;
    // A page that did not load is no search page: no search fields to fill in for it.
    if (!ok) {
        showAddressProblem(QStringLiteral("The page could not be loaded. Please check the address and "
                                          "your connection, and try again."));
        return;
    }
    showAddressProblem(QString());
    setStep(Step::PerformSearch);
}

void TfrmAddWebsite::wbProgressChange(int progress, int maximum)
{
    m_ui.progress->setMaximum(maximum);
    m_ui.progress->setValue(progress);
}

void TfrmAddWebsite::edNameChange()
{
    m_ui.bOK->setEnabled(!m_ui.edName->text().trimmed().isEmpty() && m_step == Step::NameSite
        && m_ui.lstCategories->currentIndex() >= 0);
}

void TfrmAddWebsite::bOKClick()
{
    if (m_ui.edName->text().trimmed().isEmpty()) {
        m_prompter.warning(QStringLiteral("Please fill in the name of this site!"));
        m_ui.edName->setFocus();
        return;
    }
    const int index = m_ui.lstCategories->currentIndex();
    if (index < 0 || index >= m_categoryIds.size())
        return; // Save is disabled without a category
    const QString categoryId = m_categoryIds.at(index);
    m_host.SetDirty();

    // Held word for word; the boxes only show them. A Save before the check has decided keeps what
    // is known.
    CatalogueStore::Site site { categoryId, m_ui.edName->text(), m_session->learntRecipe() };
    // A search learnt from a form is replayed in the form's charset and enctype; one learnt by
    // typing, or that may have to be typed, keeps where and how the user typed.
    site.withExtras = !m_session->learntForm().charset.isEmpty() || !m_session->typingRecord().isEmpty();
    const QString typedPassword = m_ui.txtPassword->text();
    m_session->forgetLogin();
    m_ui.labLoginInfo->hide();
    QString id;
    SiteRecipe stored;
    try {
        CatalogueStore store(m_db);
        id = store.addSite(site);
        if (m_secrets && site.recipe.hasLogin())
            m_secrets->moveToStore({ id }, typedPassword);
        stored = store.recipe(id);
    } catch (const DatabaseError &error) {
        m_session->stopCheck();
        m_prompter.warning(DatabaseMessages::writeError(error.message()));
        close();
        return;
    }
    // Saved at once, with the way known so far: the check goes on after the dialog has closed.
    if (std::unique_ptr<ReplayWayCheck> check = m_session->handOverCheck())
        m_host.checkInBackground(id, site.name, stored, std::move(check));
    const int entry = m_categoryIds.indexOf(categoryId);
    if (entry >= 0)
        m_host.tickCategory(entry);
    m_host.SetDirty();
    m_tag = 1;
    close();
}

void TfrmAddWebsite::bCancelClick()
{
    m_tag = 0;
    close();
}

QString TfrmAddWebsite::learntRequestText(PasswordDisplay passwords) const
{
    QVector<FieldValue> fields;
    try {
        for (const CatalogueStore::SearchField &field : CatalogueStore(m_db).searchFields())
            fields.append({ field.searchText, QString() });
    } catch (const DatabaseError &) {
        // Without the fields the preview is left out; the templates read as well without it.
    }
    const SiteRecipe recipe = m_session->learntRecipe();
    return describeLearntRequest(recipe, !m_session->learntForm().charset.isEmpty(), fields, passwords,
               m_ui.txtPassword->text())
        + QLatin1Char('\n') + describeReplayWay(recipe);
}

void TfrmAddWebsite::bShowRequestClick()
{
    showLearntRequest(this, learntRequestText(), learntRequestText(PasswordDisplay::Shown));
}

bool TfrmAddWebsite::FormCloseQuery()
{
    // A row still being typed in is posted, as leaving the row would; if that fails the dialog
    // stays open so nothing typed is lost.
    bool canClose = m_ui.grid->postPending();
    if (canClose && m_step == Step::NameSite && m_tag == 0)
        canClose
            = m_prompter.destructiveQuestion(QStringLiteral("Are you sure you wish to abandon this site?"));
    if (m_gridChanged) {
        m_gridChanged = false;
        m_host.searchFieldsChanged();
        m_host.SetDirty();
    }
    return canClose;
}

void TfrmAddWebsite::done(int result)
{
    if (!FormCloseQuery())
        return;
    dropBrowser();
    m_session->stopBackgroundWork();
    m_ui.grid->close();
    QDialog::done(result);
}
