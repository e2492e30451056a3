/*
 * Builds the add-website dialog's whole widget tree and look in one pass, and stores each widget
 * in an AddWebsiteUi member for TfrmAddWebsite to wire up. The dialog is stacked into three strips
 * with no gaps between them. The top strip holds the address row, a thin progress bar, the
 * guidance banner and the search panel with its keyword grid and login boxes. The middle strip is
 * a two-page stack whose placeholder page shows first, before the browser's page. The bottom strip
 * holds the naming and Save controls. Styling comes from one sheet whose selectors name the dialog
 * class and widget objectNames, with a dark overlay appended when the palette is dark.
 */
#include "gui/learn/addwebsiteui.h"

#include "gui/learn/keywordgrid.h"
#include "gui/widgets/browsertoolbar.h"
#include "gui/widgets/theme.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// The resources are compiled into a static library: they must be pulled in by name. Registering
// them again is harmless.
static void initResources()
{
    // Registers the embedded resource set; setupUi calls this first so that the
    // ":/icons/search.svg" icon of the Go button resolves.
    Q_INIT_RESOURCE(resources);
}

namespace {

// The label gets an objectName only when name is given; only named labels can be hit by the
// "QLabel#…" selectors, and unnamed ones take only the rules of their parent frame.
QLabel *label(const QString &text, QWidget *parent, const char *name = nullptr)
{
    auto *label = new QLabel(text, parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

// Every rule is scoped to the TfrmAddWebsite class and to an objectName set in setupUi, so
// renaming a widget there silently drops its styling here.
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

void AddWebsiteUi::setupUi(QDialog *dialog, Prompter &prompter)
{
    initResources();
    // The objectName differs from the class name, but the sheets select by class, so this name
    // does not affect their rules.
    dialog->setObjectName(QStringLiteral("frmAddWebsite"));
    dialog->setWindowTitle(QStringLiteral("Learn and Add Website"));
    dialog->setSizeGripEnabled(true);
    // The dark rules are appended after the base ones; at equal specificity the later rule wins,
    // so they replace only colours while padding, radius and weights stay. The palette is checked
    // once here, so a later theme change does not swap sheets.
    dialog->setStyleSheet(QLatin1String(kStyleSheet)
        + (Theme::isDark(dialog->palette()) ? QLatin1String(kDarkStyleSheet) : QLatin1String()));

    auto *root = new QVBoxLayout(dialog);
    // Zero margins and spacing let the three strips meet edge to edge; the border-top rules of
    // panWBBack and panBottom draw the separations instead.
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top area: browser buttons, address, banner and the "perform a search" panel.
    panURL = new QFrame(dialog);
    panURL->setObjectName(QStringLiteral("panURL"));
    auto *top = new QVBoxLayout(panURL);
    top->setContentsMargins(10, 8, 10, 8);
    top->setSpacing(6);

    auto *addressRow = new QHBoxLayout;
    addressRow->setSpacing(2);
    toolbar = new BrowserToolbar(BrowserToolbar::Look::AddressRow, panURL);
    // edAddress is the toolbar's own box, not a new widget; it belongs to the toolbar, and the
    // stretch factor 1 below lets the toolbar take the row's spare width.
    edAddress = toolbar->addressBox();
    edAddress->setPlaceholderText(QStringLiteral("Address of the site, e.g. https://www.example.com"));
    edAddress->setClearButtonEnabled(true);
    addressRow->addWidget(toolbar, 1);
    addressRow->addSpacing(6);
    bGo = new QPushButton(QIcon(QStringLiteral(":/icons/search.svg")), QStringLiteral("Go"), panURL);
    bGo->setObjectName(QStringLiteral("bGo"));
    bGo->setMinimumHeight(30);
    addressRow->addWidget(bGo);
    // Before a site is learnt the bottom strip with its Cancel is not on show: this one leaves.
    bClose = new QPushButton(QStringLiteral("Cancel"), panURL);
    bClose->setObjectName(QStringLiteral("bClose"));
    bClose->setMinimumHeight(30);
    addressRow->addWidget(bClose);
    top->addLayout(addressRow);

    progress = new QProgressBar(panURL);
    progress->setObjectName(QStringLiteral("ProgressBar1"));
    // The bar shows no text and is only 3 px high; its range of 0 to 100 is the scale for any
    // value set on it.
    progress->setTextVisible(false);
    progress->setFixedHeight(3);
    progress->setRange(0, 100);
    progress->setValue(0);
    top->addWidget(progress);

    panEnterURL = new QFrame(panURL);
    panEnterURL->setObjectName(QStringLiteral("panEnterURL"));
    auto *bannerLayout = new QHBoxLayout(panEnterURL);
    bannerLayout->setContentsMargins(12, 8, 12, 8);
    labEnterURL
        = label(QStringLiteral("Please enter URL and navigate to Search Page"), panEnterURL, "labEnterURL");
    bannerLayout->addWidget(labEnterURL);
    // The problem label starts hidden and shares the banner with the guidance; the stretch factor
    // 1 lets a long, wrapped message take the full width.
    labAddressProblem = label(QString(), panEnterURL, "labAddressProblem");
    labAddressProblem->setWordWrap(true);
    labAddressProblem->hide();
    bannerLayout->addWidget(labAddressProblem, 1);
    top->addWidget(panEnterURL);

    panTellSearch = new QFrame(panURL);
    panTellSearch->setObjectName(QStringLiteral("panTellSearch"));
    auto *tell = new QVBoxLayout(panTellSearch);
    tell->setContentsMargins(12, 8, 12, 10);
    tell->setSpacing(6);
    tell->addWidget(label(
        QStringLiteral("Please perform a search for the following values so I can learn how the site works:"),
        panTellSearch, "labTellSearch"));
    grid = new KeywordGrid(
        prompter, QStringLiteral("addweb-keywords-%1").arg(quintptr(dialog), 0, 16), panTellSearch);
    grid->setMinimumHeight(150);
    tell->addWidget(grid, 1);
    auto *loginRow = new QHBoxLayout;
    loginRow->setSpacing(6);
    loginRow->addWidget(label(QStringLiteral("Username: "), panTellSearch));
    txtUser = new QLineEdit(panTellSearch);
    txtUser->setObjectName(QStringLiteral("txtUser"));
    txtPassword = new QLineEdit(panTellSearch);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    // Both boxes are capped at 25 characters, so longer typed or pasted text is cut off, and they
    // are fixed at 225 px so the row does not reflow.
    for (QLineEdit *box : { txtUser, txtPassword }) {
        box->setMaxLength(25);
        box->setFixedWidth(225);
    }
    loginRow->addWidget(txtUser);
    loginRow->addSpacing(18);
    loginRow->addWidget(label(QStringLiteral("Password:"), panTellSearch));
    loginRow->addWidget(txtPassword);
    loginRow->addSpacing(18);
    // setupUi leaves this label visible.
    labLoginInfo = label(QStringLiteral("* LOGIN INFO STORED *"), panTellSearch, "labLoginInfo");
    loginRow->addWidget(labLoginInfo);
    loginRow->addStretch();
    tell->addLayout(loginRow);
    top->addWidget(panTellSearch, 1);
    root->addWidget(panURL);

    // Middle: the browser, with a quiet placeholder until the first page has arrived.
    middle = new QStackedWidget(dialog);
    auto *placeholder = new QFrame(middle);
    placeholder->setObjectName(QStringLiteral("panBrowserPlaceholder"));
    auto *placeholderLayout = new QVBoxLayout(placeholder);
    // Stretches of 2 and 3 put two fifths of the free height above the text and three fifths below
    // it, so the text sits a little above centre.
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
    middle->addWidget(placeholder);
    panWBBack = new QFrame(middle);
    panWBBack->setObjectName(QStringLiteral("panWBBack"));
    auto *browserLayout = new QVBoxLayout(panWBBack);
    // The browser layout starts empty and has no margins, so whatever is added to it later fills
    // panWBBack completely.
    browserLayout->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(panWBBack);
    root->addWidget(middle, 1);

    // Bottom: name and category of the learnt site.
    panBottom = new QFrame(dialog);
    panBottom->setObjectName(QStringLiteral("panBottom"));
    auto *bottom = new QVBoxLayout(panBottom);
    bottom->setContentsMargins(14, 10, 14, 12);
    bottom->setSpacing(8);
    bottom->addWidget(label(QStringLiteral("Site Learnt!  Please give it a Name and Select a Category"),
        panBottom, "labSiteLearnt"));
    // How the site will be searched, once that is known.
    labReplayWay = label(QString(), panBottom, "labReplayWay");
    labReplayWay->setWordWrap(true);
    bottom->addWidget(labReplayWay);
    auto *foundRow = new QHBoxLayout;
    foundRow->setSpacing(8);
    labFoundResults = label(QString(), panBottom, "labFoundResults");
    labFoundResults->setWordWrap(true);
    foundRow->addWidget(labFoundResults, 1);
    // The "&" makes Alt+P trigger this button.
    bPickResult = new QPushButton(QStringLiteral("&Pick Results"), panBottom);
    bPickResult->setObjectName(QStringLiteral("bPickResult"));
    bPickResult->setToolTip(QStringLiteral("Click this, then one result in the page: Korvalt takes the list "
                                           "it belongs to as the site's results"));
    foundRow->addWidget(bPickResult);
    bottom->addLayout(foundRow);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(label(QStringLiteral("Site Name:"), panBottom));
    edName = new QLineEdit(panBottom);
    edName->setObjectName(QStringLiteral("edName"));
    // Site names are limited to 255 characters as they are typed.
    edName->setMaxLength(255);
    nameRow->addWidget(edName, 3);
    nameRow->addSpacing(16);
    nameRow->addWidget(label(QStringLiteral("Category:"), panBottom));
    lstCategories = new QComboBox(panBottom);
    lstCategories->setObjectName(QStringLiteral("lstCategories"));
    // The combo is not editable, so only listed categories can be chosen; the placeholder text
    // shows while no entry is selected.
    lstCategories->setEditable(false);
    lstCategories->setMinimumWidth(220);
    lstCategories->setPlaceholderText(QStringLiteral("Select a category"));
    nameRow->addWidget(lstCategories, 1);
    nameRow->addSpacing(24);
    bShowRequest = new QPushButton(QStringLiteral("Show Request\u2026"), panBottom);
    bShowRequest->setObjectName(QStringLiteral("bShowRequest"));
    bShowRequest->setToolTip(QStringLiteral("Show the request learnt for this site"));
    nameRow->addWidget(bShowRequest);
    bCancel = new QPushButton(QStringLiteral("Cancel"), panBottom);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setToolTip(QStringLiteral("Cancel"));
    bOK = new QPushButton(QStringLiteral("Save"), panBottom);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setToolTip(QStringLiteral("Save"));
    // Cancel is added before Save, so Save ends up at the far right of the row.
    nameRow->addWidget(bCancel);
    nameRow->addWidget(bOK);
    bottom->addLayout(nameRow);
    root->addWidget(panBottom);

    // Enter belongs to the address box and the cells; no button of this dialog is a default.
    for (QPushButton *button : { bGo, bClose, bShowRequest, bPickResult, bCancel, bOK }) {
        // Inside a QDialog, push buttons are auto-default, so the focused one would fire on Enter;
        // clearing both flags on all six keeps Enter from pressing Save or Go while typing.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // This is only the starting size for a normal window; the size grip enabled above lets the
    // user resize it.
    dialog->resize(1200, 820);
}
