/*
 * Runs a dialog that learns how a website's search works. The user enters an address, the page
 * loads in an embedded browser, the user searches for the keyword values shown, and then names the
 * site and picks a category before saving. A `Step` value, changed only through `setStep`, decides
 * which panel is on show and whether the `LearningSession` is armed to learn from the browser's
 * requests. The session's signals move the dialog from searching to naming. Save writes a
 * `CatalogueStore::Site` built from the session's recipe and sets `m_tag`, which `execAddWebsite`
 * reads once `exec` returns. `prepare` must run before each `exec`, and `done` takes down the
 * browser, the background work and the grid.
 */
#include "addweb.h"

#include "learntrequestdialog.h"

#include "catalogue/addwebsitehost.h"
#include "catalogue/keywordgrid.h"
#include "catalogue/learner.h"
#include "recipe/recipedescription.h"
#include "store/cataloguestore.h"
#include "store/database.h"
#include "store/databaseerror.h"
#include "store/databasemessages.h"
#include "store/webaddress.h"
#include "ui/browsertoolbar.h"
#include "ui/prompter.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

// The resources are compiled into a static library: they must be pulled in by name. Registering
// them again is harmless.
static void initResources()
{
    // The macro must be used at global scope, outside any namespace, which is why it sits in this
    // free function rather than in the anonymous namespace below.
    Q_INIT_RESOURCE(resources);
}

namespace {

// Makes a label owned by parent. The object name is set only when one is given, so that the style
// sheet's #name selectors can match it; unnamed labels get only the rules written for all labels.
QLabel *label(const QString &text, QWidget *parent, const char *name = nullptr)
{
    auto *label = new QLabel(text, parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

// Each rule is limited by the dialog's type selector and picks widgets by the object names given
// in buildWidgets, so renaming a widget there drops its style.
const char *const kStyleSheet = R"(
TfrmAddWebsite QFrame#panAddress { background: white; border: 1px solid #b8bfcf; border-radius: 4px; }
TfrmAddWebsite QFrame#panAddress:focus-within { border-color: #1f5fa8; }
TfrmAddWebsite QLineEdit#edAddress { border: none; background: transparent; padding: 4px 2px; }
TfrmAddWebsite QLineEdit#edAddress:disabled { color: #6b7285; }
TfrmAddWebsite QProgressBar#ProgressBar1 { border: none; background: transparent; }
TfrmAddWebsite QProgressBar#ProgressBar1::chunk { background: #1f5fa8; border-radius: 1px; }
TfrmAddWebsite QFrame#panEnterURL { background: #fff8e1; border: 1px solid #f0d890; border-radius: 4px; }
TfrmAddWebsite QFrame#panEnterURL QLabel { color: #5b4a12; font-weight: 600; }
TfrmAddWebsite QFrame#panTellSearch { background: #eef4fb; border: 1px solid #bcd0ea; border-radius: 4px; }
TfrmAddWebsite QLabel#labTellSearch { color: #1f4f86; font-weight: 700; }
TfrmAddWebsite QLabel#labLoginInfo { color: white; background: black; font-weight: 700; padding: 3px 10px;
    border-radius: 2px; }
TfrmAddWebsite QFrame#panBrowserPlaceholder { background: white; }
TfrmAddWebsite QFrame#panBrowserPlaceholder QLabel { color: #7a8296; }
TfrmAddWebsite QLabel#labPlaceholderTitle { font-size: 15pt; font-weight: 600; color: #4a5166; }
TfrmAddWebsite QFrame#panWBBack { background: white; border-top: 1px solid #c5cad8; }
TfrmAddWebsite QFrame#panBottom { background: #edf6ee; border-top: 1px solid #b5d6b9; }
TfrmAddWebsite QLabel#labSiteLearnt { color: #25642a; font-weight: 700; }
TfrmAddWebsite QPushButton { padding: 5px 18px; }
TfrmAddWebsite QPushButton#bOK { background: #1f5fa8; color: white; border: 1px solid #184d8a; border-radius: 4px; }
TfrmAddWebsite QPushButton#bOK:hover { background: #2a6fbd; }
TfrmAddWebsite QPushButton#bOK:disabled { background: #a9bad3; border-color: #a9bad3; color: #eef2f8; }
)";

// Dark desktops: the same panels, dark, with texts that stay readable on them.
const char *const kDarkStyleSheet = R"(
TfrmAddWebsite QFrame#panAddress { background: palette(base); border-color: #5a6070; }
TfrmAddWebsite QLineEdit#edAddress:disabled { color: #9aa0ad; }
TfrmAddWebsite QFrame#panEnterURL { background: #4a3f1e; border-color: #7a6428; }
TfrmAddWebsite QFrame#panEnterURL QLabel { color: #f3e6bd; }
TfrmAddWebsite QFrame#panTellSearch { background: #22344d; border-color: #3d5a80; }
TfrmAddWebsite QLabel#labTellSearch { color: #b9d3f3; }
TfrmAddWebsite QFrame#panBrowserPlaceholder { background: palette(base); }
TfrmAddWebsite QFrame#panBrowserPlaceholder QLabel { color: #a9afbd; }
TfrmAddWebsite QLabel#labPlaceholderTitle { color: #c9cedb; }
TfrmAddWebsite QFrame#panWBBack { background: palette(base); border-top-color: #454a57; }
TfrmAddWebsite QFrame#panBottom { background: #233526; border-top-color: #3f6344; }
TfrmAddWebsite QLabel#labSiteLearnt { color: #a5d6a7; }
TfrmAddWebsite QPushButton#bOK:disabled { background: #3a4558; border-color: #3a4558; color: #8d96a8; }
)";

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
    initResources();
    setObjectName(QStringLiteral("frmAddWebsite"));
    setWindowTitle(QStringLiteral("Learn and Add Website"));
    setSizeGripEnabled(true);
    // The dark sheet is appended after the base one, so its rules for the same selectors win. Dark
    // or light is judged once, from the palette at construction.
    setStyleSheet(QLatin1String(kStyleSheet)
        + (Theme::isDark(palette()) ? QLatin1String(kDarkStyleSheet) : QLatin1String()));
    // The session reads the keyword values through readSearchTexts; a false return from it means
    // the database could not be read.
    m_session = new LearningSession(
        m_browserFactory, [this](QStringList &texts) { return readSearchTexts(texts); }, this);
    // A search learnt from a request goes straight to naming, while the session goes on checking
    // that it can be replayed.
    connect(m_session, &LearningSession::learntFromRequest, this, [this](const QString &searchPageTitle) {
        askForName(searchPageTitle, QStringLiteral("Checking that this search can be repeated\u2026"));
    });
    connect(m_session, &LearningSession::learntFromTyping, this, [this](const QString &searchPageTitle) {
        askForName(searchPageTitle,
            QStringLiteral("Site learnt (by typing): no request carried the values you typed, so Korvalt "
                           "will type the terms into this page and set the search off as you did."));
    });
    // A captured login only shows the stored-login label and a message; the step does not change.
    connect(m_session, &LearningSession::loginCaptured, this, &TfrmAddWebsite::showLoginCaptured);
    connect(m_session, &LearningSession::checkStarted, this,
        [this] { showReplayWay(QStringLiteral("Checking that this search can be repeated\u2026")); });
    // The Way value is not used here; only the session's message is shown.
    connect(m_session, &LearningSession::wayDecided, this,
        [this](SiteRecipe::Way, const QString &message) { showReplayWay(message); });
    // Must follow the creation of m_session: the last setStep in buildWidgets calls
    // m_session->setArmed.
    buildWidgets();
    resize(1200, 820);
}

// Closes the grid also when the dialog is destroyed without passing through done().
TfrmAddWebsite::~TfrmAddWebsite()
{
    m_grid->close();
}

// Builds three areas stacked top to bottom: the address and search panel, the browser, and the
// naming strip. setStep decides which panels show.
void TfrmAddWebsite::buildWidgets()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top area: browser buttons, address, banner and the "perform a search" panel.
    m_panURL = new QFrame(this);
    m_panURL->setObjectName(QStringLiteral("panURL"));
    auto *top = new QVBoxLayout(m_panURL);
    top->setContentsMargins(10, 8, 10, 8);
    top->setSpacing(6);

    auto *addressRow = new QHBoxLayout;
    addressRow->setSpacing(2);
    m_toolbar = new BrowserToolbar(BrowserToolbar::Look::AddressRow, m_panURL);
    // The address box belongs to the toolbar. The event filter lets Enter in it navigate, through
    // eventFilter.
    m_edAddress = m_toolbar->addressBox();
    m_edAddress->setPlaceholderText(QStringLiteral("Address of the site, e.g. https://www.example.com"));
    m_edAddress->setClearButtonEnabled(true);
    m_edAddress->installEventFilter(this);
    addressRow->addWidget(m_toolbar, 1);
    addressRow->addSpacing(6);
    m_bGo = new QPushButton(QIcon(QStringLiteral(":/icons/search.svg")), QStringLiteral("Go"), m_panURL);
    m_bGo->setObjectName(QStringLiteral("bGo"));
    m_bGo->setMinimumHeight(30);
    addressRow->addWidget(m_bGo);
    // Before a site is learnt the bottom strip with its Cancel is not on show: this one leaves.
    m_bClose = new QPushButton(QStringLiteral("Cancel"), m_panURL);
    m_bClose->setObjectName(QStringLiteral("bClose"));
    m_bClose->setMinimumHeight(30);
    addressRow->addWidget(m_bClose);
    top->addLayout(addressRow);

    // The range starts at 0..100, but wbProgressChange later sets the maximum to whatever the
    // browser reports.
    m_progress = new QProgressBar(m_panURL);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    top->addWidget(m_progress);

    // The banner shows either the instruction or an address problem, never both;
    // showAddressProblem switches between them.
    m_panEnterURL = new QFrame(m_panURL);
    m_panEnterURL->setObjectName(QStringLiteral("panEnterURL"));
    auto *bannerLayout = new QHBoxLayout(m_panEnterURL);
    bannerLayout->setContentsMargins(12, 8, 12, 8);
    m_labEnterURL
        = label(QStringLiteral("Please enter URL and navigate to Search Page"), m_panEnterURL, "labEnterURL");
    bannerLayout->addWidget(m_labEnterURL);
    m_labAddressProblem = label(QString(), m_panEnterURL, "labAddressProblem");
    m_labAddressProblem->setWordWrap(true);
    m_labAddressProblem->hide();
    bannerLayout->addWidget(m_labAddressProblem, 1);
    top->addWidget(m_panEnterURL);

    m_panTellSearch = new QFrame(m_panURL);
    m_panTellSearch->setObjectName(QStringLiteral("panTellSearch"));
    auto *tell = new QVBoxLayout(m_panTellSearch);
    tell->setContentsMargins(12, 8, 12, 10);
    tell->setSpacing(6);
    tell->addWidget(label(
        QStringLiteral("Please perform a search for the following values so I can learn how the site works:"),
        m_panTellSearch, "labTellSearch"));
    // The grid's name is made unique per dialog from its own pointer in hex; a dialog at 0x1a2b
    // gets "addweb-keywords-1a2b".
    m_grid = new KeywordGrid(
        m_prompter, QStringLiteral("addweb-keywords-%1").arg(quintptr(this), 0, 16), m_panTellSearch);
    m_grid->setMinimumHeight(150);
    tell->addWidget(m_grid, 1);
    auto *loginRow = new QHBoxLayout;
    loginRow->setSpacing(6);
    loginRow->addWidget(label(QStringLiteral("Username: "), m_panTellSearch));
    m_txtUser = new QLineEdit(m_panTellSearch);
    m_txtUser->setObjectName(QStringLiteral("txtUser"));
    m_txtPassword = new QLineEdit(m_panTellSearch);
    m_txtPassword->setObjectName(QStringLiteral("txtPassword"));
    m_txtPassword->setEchoMode(QLineEdit::Password);
    // The user name and password are both cut to 25 characters.
    for (QLineEdit *box : { m_txtUser, m_txtPassword }) {
        box->setMaxLength(25);
        box->setFixedWidth(225);
    }
    loginRow->addWidget(m_txtUser);
    loginRow->addSpacing(18);
    loginRow->addWidget(label(QStringLiteral("Password:"), m_panTellSearch));
    loginRow->addWidget(m_txtPassword);
    loginRow->addSpacing(18);
    // Hidden until the session reports a captured login; prepare hides it again.
    m_labLoginInfo = label(QStringLiteral("* LOGIN INFO STORED *"), m_panTellSearch, "labLoginInfo");
    loginRow->addWidget(m_labLoginInfo);
    loginRow->addStretch();
    tell->addLayout(loginRow);
    top->addWidget(m_panTellSearch, 1);
    root->addWidget(m_panURL);

    // Middle: the browser, with a quiet placeholder until the first page has arrived.
    m_middle = new QStackedWidget(this);
    auto *placeholder = new QFrame(m_middle);
    placeholder->setObjectName(QStringLiteral("panBrowserPlaceholder"));
    auto *placeholderLayout = new QVBoxLayout(placeholder);
    placeholderLayout->addStretch(2);
    auto *placeholderTitle
        = label(QStringLiteral("Learn a website's search"), placeholder, "labPlaceholderTitle");
    placeholderTitle->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(placeholderTitle);
    auto *placeholderText
        = label(QStringLiteral(
                    "Type the site's address above and press Enter. Browse to its search page, then search "
                    "for the values shown, exactly as given.\nIf the site needs a login, type your user "
                    "name and password in the boxes first, then log in on the site."),
            placeholder);
    placeholderText->setAlignment(Qt::AlignCenter);
    placeholderText->setWordWrap(true);
    placeholderLayout->addWidget(placeholderText);
    placeholderLayout->addStretch(3);
    m_middle->addWidget(placeholder);
    m_panWBBack = new QFrame(m_middle);
    m_panWBBack->setObjectName(QStringLiteral("panWBBack"));
    // The frame is given its layout here so that createBrowser can add each new browser through
    // layout().
    auto *browserLayout = new QVBoxLayout(m_panWBBack);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    m_middle->addWidget(m_panWBBack);
    root->addWidget(m_middle, 1);

    // Bottom: name and category of the learnt site.
    m_panBottom = new QFrame(this);
    m_panBottom->setObjectName(QStringLiteral("panBottom"));
    auto *bottom = new QVBoxLayout(m_panBottom);
    bottom->setContentsMargins(14, 10, 14, 12);
    bottom->setSpacing(8);
    bottom->addWidget(label(QStringLiteral("Site Learnt!  Please give it a Name and Select a Category"),
        m_panBottom, "labSiteLearnt"));
    // How the site will be searched, once that is known.
    m_labReplayWay = label(QString(), m_panBottom, "labReplayWay");
    m_labReplayWay->setWordWrap(true);
    bottom->addWidget(m_labReplayWay);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(label(QStringLiteral("Site Name:"), m_panBottom));
    m_edName = new QLineEdit(m_panBottom);
    m_edName->setObjectName(QStringLiteral("edName"));
    m_edName->setMaxLength(255);
    nameRow->addWidget(m_edName, 3);
    nameRow->addSpacing(16);
    nameRow->addWidget(label(QStringLiteral("Category:"), m_panBottom));
    m_lstCategories = new QComboBox(m_panBottom);
    m_lstCategories->setObjectName(QStringLiteral("lstCategories"));
    // prepare leaves no item chosen (index -1), so the placeholder shows and Save stays disabled
    // until a category is picked.
    m_lstCategories->setEditable(false);
    m_lstCategories->setMinimumWidth(220);
    m_lstCategories->setPlaceholderText(QStringLiteral("Select a category"));
    nameRow->addWidget(m_lstCategories, 1);
    nameRow->addSpacing(24);
    m_bShowRequest = new QPushButton(QStringLiteral("Show Request\u2026"), m_panBottom);
    m_bShowRequest->setObjectName(QStringLiteral("bShowRequest"));
    m_bShowRequest->setToolTip(QStringLiteral("Show the request learnt for this site"));
    nameRow->addWidget(m_bShowRequest);
    m_bCancel = new QPushButton(QStringLiteral("Cancel"), m_panBottom);
    m_bCancel->setObjectName(QStringLiteral("bCancel"));
    m_bCancel->setToolTip(QStringLiteral("Cancel"));
    m_bOK = new QPushButton(QStringLiteral("Save"), m_panBottom);
    m_bOK->setObjectName(QStringLiteral("bOK"));
    m_bOK->setToolTip(QStringLiteral("Save"));
    nameRow->addWidget(m_bCancel);
    nameRow->addWidget(m_bOK);
    bottom->addLayout(nameRow);
    root->addWidget(m_panBottom);

    // Enter belongs to the address box and the cells; no button of this dialog is a default.
    for (QPushButton *button : { m_bGo, m_bClose, m_bShowRequest, m_bCancel, m_bOK }) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    connect(m_bGo, &QPushButton::clicked, this, &TfrmAddWebsite::bGoClick);
    connect(m_toolbar, &BrowserToolbar::backClicked, this, &TfrmAddWebsite::bBack1Click);
    connect(m_toolbar, &BrowserToolbar::forwardClicked, this, &TfrmAddWebsite::bNext1Click);
    connect(m_toolbar, &BrowserToolbar::stopClicked, this, &TfrmAddWebsite::bStop1Click);
    connect(m_toolbar, &BrowserToolbar::refreshClicked, this, &TfrmAddWebsite::bRefresh1Click);
    // Every edit of the name, the login boxes or the category below reruns edNameChange, which
    // recomputes whether Save is enabled.
    connect(m_bOK, &QPushButton::clicked, this, &TfrmAddWebsite::bOKClick);
    connect(m_bCancel, &QPushButton::clicked, this, &TfrmAddWebsite::bCancelClick);
    connect(m_bClose, &QPushButton::clicked, this, &TfrmAddWebsite::bCancelClick);
    m_edName->installEventFilter(this);
    connect(m_bShowRequest, &QPushButton::clicked, this, &TfrmAddWebsite::bShowRequestClick);
    connect(m_edName, &QLineEdit::textChanged, this, &TfrmAddWebsite::edNameChange);
    connect(m_txtUser, &QLineEdit::textChanged, this, &TfrmAddWebsite::edNameChange);
    connect(m_txtPassword, &QLineEdit::textChanged, this, &TfrmAddWebsite::edNameChange);
    connect(m_lstCategories, &QComboBox::currentIndexChanged, this, &TfrmAddWebsite::edNameChange);
    connect(m_lstCategories, &QComboBox::activated, this, &TfrmAddWebsite::edNameChange);
    // Noted here and reported to the host once, in FormCloseQuery.
    connect(m_grid, &KeywordGrid::rowPosted, this, [this] { m_gridChanged = true; });

    // Save starts disabled, since the step is not NameSite.
    setStep(Step::EnterAddress);
    m_labLoginInfo->hide();
    edNameChange();
}

// Returns false without showing anything if prepare fails. Otherwise it returns true only when
// bOKClick has stored the site, and only then is the host told.
bool TfrmAddWebsite::execAddWebsite()
{
    if (!prepare())
        return false;
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
    // m_tag is 1 only after addSite succeeded; every other way out leaves it 0.
    const bool saved = m_tag == 1;
    if (saved)
        m_host.siteAdded();
    return saved;
}

// Resets all state so that one dialog can be opened again and again.
bool TfrmAddWebsite::prepare()
{
    m_tag = 0;

    m_lstCategories->clear();
    // Entry i of the list must match m_categoryIds[i]; bOKClick maps the chosen index to an id
    // through that order.
    m_lstCategories->addItems(m_host.categoryNames());
    m_categoryIds = m_host.categoryIds();
    m_lstCategories->setCurrentIndex(-1);

    // On failure no browser is made and the dialog is not shown.
    if (!m_grid->open(m_workingCopyPath)) {
        m_prompter.warning(
            QStringLiteral("Unable to read keyword table, database may be corrupt - Please try again"));
        return false;
    }

    m_edAddress->clear();
    m_edAddress->setEnabled(true);
    showAddressProblem(QString());
    m_toolbar->disableButtons();
    m_progress->setValue(0);
    m_middle->setCurrentIndex(0);
    m_edName->clear();
    setStep(Step::EnterAddress);
    m_txtUser->clear();
    m_txtPassword->clear();
    m_labLoginInfo->hide();
    // Drops any login captured in an earlier opening before the boxes are used again.
    m_session->forgetLogin();
    resetLearning();
    m_keywordErrorShown = false;
    // Each opening gets a fresh browser; dropBrowser discards the one from before.
    createBrowser();
    edNameChange();
    return true;
}

// Puts a new browser in the frame, hands it to the session and wires its signals to this dialog
// and to the toolbar.
void TfrmAddWebsite::createBrowser()
{
    dropBrowser();
    m_browser = m_browserFactory(m_panWBBack);
    m_panWBBack->layout()->addWidget(m_browser);
    m_browser->setSilent(true);
    // Pages cannot open windows or pop-ups from this dialog.
    m_browser->setPopupsAllowed(false);
    // First: a page that loads is the session's before it moves the dialog on to the next step.
    m_session->setBrowser(m_browser);
    // The bool argument is ignored. The address passed on is the form's own when it has one, else
    // the URL fully encoded.
    connect(m_browser, &Browser::beforeNavigate, this,
        [this](const QUrl &url, const QByteArray &body, bool, const SentForm &form) {
            // A form's own address where the browser knows it: a QUrl loses escapes such as %7E.
            wbBeforeNavigate2(
                form.address.isEmpty() ? url.toString(QUrl::FullyEncoded) : form.address, body, form);
        });
    connect(m_browser, &Browser::navigateComplete, this, &TfrmAddWebsite::wbNavigateComplete2);
    // Text the user is editing (focused and modified) is not overwritten.
    connect(m_browser, &Browser::addressChanged, this, [this](const QUrl &url) {
        // A page that changes its address in place (history.pushState) shows it, as a load does.
        if (!url.isEmpty() && !(m_edAddress->hasFocus() && m_edAddress->isModified()))
            m_edAddress->setText(url.toString(QUrl::FullyEncoded));
    });
    connect(m_browser, &Browser::loadFinished, this, &TfrmAddWebsite::wbDocumentComplete);
    connect(m_browser, &Browser::progressChange, this, &TfrmAddWebsite::wbProgressChange);
    // The toolbar's Stop, Back and Forward follow the browser's own state.
    connect(m_browser, &Browser::busyChanged, m_toolbar, &BrowserToolbar::setStopEnabled);
    connect(m_browser, &Browser::canGoBackChanged, m_toolbar, &BrowserToolbar::setBackEnabled);
    connect(m_browser, &Browser::canGoForwardChanged, m_toolbar, &BrowserToolbar::setForwardEnabled);
}

// Clears what the session has learnt and hides the replay text.
void TfrmAddWebsite::resetLearning()
{
    m_session->reset();
    showReplayWay(QString());
}

// Pre-fills the name from the cut page title and moves to NameSite, which disarms the session and
// disables the address box. Save still waits for a category.
void TfrmAddWebsite::askForName(const QString &searchPageTitle, const QString &wayText)
{
    m_edName->setText(CutSearchPageTitle(searchPageTitle));
    setStep(Step::NameSite);
    showReplayWay(wayText);
    edNameChange();
    m_edName->setFocus();
}

// Called through the session's loginCaptured signal.
void TfrmAddWebsite::showLoginCaptured()
{
    m_labLoginInfo->show();
    // The message box runs its own event loop: the session has its state in place by now.
    m_prompter.information(QStringLiteral("Got Login info - please now perform a search"));
}

// Empty text hides the label, so no blank strip is left.
void TfrmAddWebsite::showReplayWay(const QString &text)
{
    m_labReplayWay->setText(text);
    m_labReplayWay->setVisible(!text.isEmpty());
}

// Returns the text last shown; it is empty after resetLearning.
QString TfrmAddWebsite::replayMessage() const
{
    return m_labReplayWay->text();
}

// Only PerformSearch arms the session, so requests made while entering the address or naming the
// site are not learnt. Each step shows exactly one of the three panels. The top Cancel hides in
// NameSite, where the bottom strip has its own.
void TfrmAddWebsite::setStep(Step step)
{
    m_step = step;
    m_session->setArmed(step == Step::PerformSearch);
    m_panEnterURL->setVisible(step == Step::EnterAddress);
    m_panTellSearch->setVisible(step == Step::PerformSearch);
    m_panBottom->setVisible(step == Step::NameSite);
    m_bClose->setVisible(step != Step::NameSite);
    // The learnt request belongs to the page on show; a new address would start over.
    m_edAddress->setEnabled(step != Step::NameSite);
}

// Clears m_browser and the session's browser before anything else, so any later call sees no
// browser. Only the connections to this dialog are cut here.
void TfrmAddWebsite::dropBrowser()
{
    if (!m_browser)
        return;
    Browser *browser = m_browser;
    m_browser = nullptr;
    m_session->setBrowser(nullptr);
    disconnect(browser, nullptr, this, nullptr);
    browser->stop();
    browser->hide();
    // Later, not now: the browser may be inside one of its own signals.
    browser->deleteLater();
}

// Each time the dialog shows, typing goes to the address box.
void TfrmAddWebsite::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_edAddress->setFocus();
}

// bCancelClick closes, and the close reaches done(), where FormCloseQuery may ask before leaving.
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

// Enter in the address box navigates only when it holds non-blank text; a blank box lets the key
// through. Enter in the name box is always consumed, and it saves only when Save is enabled.
bool TfrmAddWebsite::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edAddress && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_edAddress->text().trimmed().isEmpty()) {
            navigateStep();
            return true;
        }
    }
    if (watched == m_edName && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_bOK->isEnabled())
                bOKClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAddWebsite::navigateStep()
{
    const QString address = m_edAddress->text().trimmed();
    // Searches send web addresses only; a site learnt from anything else could never be searched.
    if (!isSendableAddress(QUrl::fromUserInput(address).toString())) {
        showAddressProblem(QStringLiteral("Only web addresses (http:// or https://) can be learnt. "
                                          "Please enter the address of the site's search page."));
        return;
    }
    showAddressProblem(QString());
    m_toolbar->disableButtons();
    if (m_browser)
        m_browser->navigate(m_edAddress->text()); // an address it cannot load starts nothing
    // Taken: the page's own address may replace it once the page commits.
    m_edAddress->setModified(false);
}

// Empty text brings the instruction back; any other text replaces it.
void TfrmAddWebsite::showAddressProblem(const QString &text)
{
    m_labAddressProblem->setText(text);
    m_labAddressProblem->setVisible(!text.isEmpty());
    m_labEnterURL->setVisible(text.isEmpty());
}

// The reset comes first. In NameSite the address box is disabled, so the dialog has to go back to
// address entry before navigating.
void TfrmAddWebsite::bGoClick()
{
    resetLearning();
    // After a site was learnt, Go starts the learning over; otherwise Save would write the empty
    // templates just cleared.
    if (m_step == Step::NameSite)
        returnToAddressEntry();
    navigateStep();
}

// Clears the name and goes back to the first step, which enables the address box again and leaves
// Save disabled.
void TfrmAddWebsite::returnToAddressEntry()
{
    m_edName->clear();
    setStep(Step::EnterAddress);
    edNameChange();
}

// Each browser button does nothing when no browser exists, for example after dropBrowser.
void TfrmAddWebsite::bBack1Click()
{
    if (m_browser)
        m_browser->goBack();
}

void TfrmAddWebsite::bNext1Click()
{
    if (m_browser)
        m_browser->goForward();
}

void TfrmAddWebsite::bStop1Click()
{
    if (m_browser)
        m_browser->stop();
}

void TfrmAddWebsite::bRefresh1Click()
{
    if (m_browser)
        m_browser->refresh();
}

// Appends each search field's text in store order. On a database error it returns false; prepare
// resets m_keywordErrorShown, so a warning can appear once in each opening.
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

// Passes the login boxes as they read at the moment of this request; the session decides what, if
// anything, to learn from it.
void TfrmAddWebsite::wbBeforeNavigate2(
    const QString &address, const QByteArray &postData, const SentForm &form)
{
    m_session->learnFromRequest(address, postData, form, m_txtUser->text(), m_txtPassword->text());
}

// The first committed navigation replaces the placeholder and enables Refresh.
void TfrmAddWebsite::wbNavigateComplete2(const QUrl &url)
{
    m_middle->setCurrentWidget(m_panWBBack);
    m_toolbar->setRefreshEnabled(true);
    // The address as it was sent, after redirects and links; an address the user is typing is left
    // alone.
    if (!url.isEmpty() && !(m_edAddress->hasFocus() && m_edAddress->isModified()))
        m_edAddress->setText(url.toString(QUrl::FullyEncoded));
}

// Only a load in EnterAddress moves the dialog on; later loads, such as search results, are
// ignored here. A failed load stays on EnterAddress and shows a message.
void TfrmAddWebsite::wbDocumentComplete(bool ok)
{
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

// The maximum comes from the browser, so 40 of 100 fills the bar to 40%.
void TfrmAddWebsite::wbProgressChange(int progress, int maximum)
{
    m_progress->setMaximum(maximum);
    m_progress->setValue(progress);
}

// Save needs all three: a name that is not blank (so "   " is not enough), step NameSite, and a
// chosen category.
void TfrmAddWebsite::edNameChange()
{
    m_bOK->setEnabled(!m_edName->text().trimmed().isEmpty() && m_step == Step::NameSite
        && m_lstCategories->currentIndex() >= 0);
}

void TfrmAddWebsite::bOKClick()
{
    // Reached from the button or from Enter in the name box.
    if (m_edName->text().trimmed().isEmpty()) {
        m_prompter.warning(QStringLiteral("Please fill in the name of this site!"));
        m_edName->setFocus();
        return;
    }
    const int index = m_lstCategories->currentIndex();
    // Also returns when the index goes past the id list, for example when the host gave fewer ids
    // than names.
    if (index < 0 || index >= m_categoryIds.size())
        return; // Save is disabled without a category
    const QString categoryId = m_categoryIds.at(index);
    m_host.SetDirty();

    // Held word for word; the boxes only show them. A Save before the check has decided keeps what
    // is known.
    CatalogueStore::Site site { categoryId, m_edName->text(), m_session->learntRecipe() };
    // A search learnt from a form is replayed in the form's charset and enctype; one learnt by
    // typing, or that may have to be typed, keeps where and how the user typed.
    site.withExtras = !m_session->learntForm().charset.isEmpty() || !m_session->typingRecord().isEmpty();
    // The login and the replay check are dropped before the write; a failed write does not bring
    // them back.
    m_session->forgetLogin();
    m_labLoginInfo->hide();
    m_session->stopCheck();
    try {
        CatalogueStore(m_db).addSite(site);
    } catch (const DatabaseError &error) {
        m_prompter.warning(DatabaseMessages::writeError(error.message()));
        // m_tag is still 0 here, so in NameSite the close asks whether to abandon the site.
        close();
        return;
    }
    // tickCategory gets the position of the first entry with this id.
    const int entry = m_categoryIds.indexOf(categoryId);
    if (entry >= 0)
        m_host.tickCategory(entry);
    m_host.SetDirty();
    // Set before close() so that FormCloseQuery skips the abandon question and execAddWebsite
    // reports the save.
    m_tag = 1;
    close();
}

// Closing goes through FormCloseQuery, which in NameSite asks before the learnt site is dropped.
void TfrmAddWebsite::bCancelClick()
{
    m_tag = 0;
    close();
}

// Pairs each search field with an empty value for the preview; a database error leaves the list
// empty. The description of the learnt request is followed by a newline and then the replay way.
QString TfrmAddWebsite::learntRequestText() const
{
    QVector<FieldValue> fields;
    try {
        for (const CatalogueStore::SearchField &field : CatalogueStore(m_db).searchFields())
            fields.append({ field.searchText, QString() });
    } catch (const DatabaseError &) {
        // Without the fields the preview is left out; the templates read as well without it.
    }
    const SiteRecipe recipe = m_session->learntRecipe();
    return describeLearntRequest(recipe, !m_session->learntForm().charset.isEmpty(), fields)
        + QLatin1Char('\n') + describeReplayWay(recipe);
}

void TfrmAddWebsite::bShowRequestClick()
{
    showLearntRequest(this, learntRequestText());
}

// The question is asked only when a site is learnt but not saved. Grid changes are reported even
// if closing is then refused, and the flag is cleared so they are reported once.
bool TfrmAddWebsite::FormCloseQuery()
{
    // A row still being typed in is posted, as leaving the row would; if that fails the dialog
    // stays open so nothing typed is lost.
    bool canClose = m_grid->postPending();
    if (canClose && m_step == Step::NameSite && m_tag == 0)
        canClose = m_prompter.question(QStringLiteral("Are you sure you wish to abandon this site?"));
    if (m_gridChanged) {
        m_gridChanged = false;
        m_host.searchFieldsChanged();
        m_host.SetDirty();
    }
    return canClose;
}

// A refusal returns and leaves exec running. Otherwise the browser goes first, so no further
// navigation reaches the session; then background work stops, the grid closes and exec ends.
void TfrmAddWebsite::done(int result)
{
    if (!FormCloseQuery())
        return;
    dropBrowser();
    m_session->stopBackgroundWork();
    m_grid->close();
    QDialog::done(result);
}
