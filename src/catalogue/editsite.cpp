/*
 * A modal editor for one catalogue site. reset() fills the name, category, search-way and four
 * request-template boxes from a SiteEntry and its stored extras, and bOKClick() trims the boxes
 * and writes them back. Closing without saving asks first when something was edited, and m_tag
 * carries that state: 0 after reset, 1 once the user types in a box or picks another category or
 * way, 2 after a successful save. While reset() loads the widgets, m_filling is set so that
 * combo-box index changes made by the code are not taken as edits. Show Request describes the
 * request from the boxes as they stand, unsaved edits included.
 */
#include "editsite.h"

#include "learntrequestdialog.h"

#include "selection/sitelistmodel.h"
#include "store/cataloguestore.h"
#include "store/databaseerror.h"
#include "store/databasemessages.h"
#include "store/siteextras.h"
#include "ui/prompter.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>

namespace {

// Typed-length limits for the name box and the four template boxes; fillBox raises them for stored
// values that are already longer.
const int kNameLength = 255;
const int kTemplateLength = 1024;

// Blanks and control characters at either end; inner ones stay.
QString trimBlanks(const QString &text)
{
    // Only the plain space and Unicode control characters count, so a tab or newline is cut but a
    // no-break space stays: "\t abc \n" becomes "abc".
    const auto isBlank
        = [](QChar c) { return c == QLatin1Char(' ') || c.category() == QChar::Other_Control; };
    int begin = 0;
    int end = int(text.size());
    // Two indices walk inward; the second loop stops at begin, so an all-blank string leaves begin
    // == end and gives an empty result.
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The limit is on what the user types: a stored value that is already longer (a learnt body
// template can be thousands of characters) is shown whole, so saving other edits never cuts it.
void fillBox(QLineEdit *box, const QString &text, int typedLimit)
{
    // Set before the text, since setText cuts text to the current maximum. Example: a
    // 3000-character template with a limit of 1024 gets a maximum of 3000, so it is kept whole but
    // cannot grow past 3000.
    box->setMaxLength(std::max(typedLimit, int(text.size())));
    box->setText(text);
    // Shows the start of long text rather than its end.
    box->setCursorPosition(0);
}

} // namespace

// Builds and wires the widgets; the boxes stay empty until reset() is given a site.
TfrmEditSite::TfrmEditSite(Database &db, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("TfrmEditSite"));
    setWindowTitle(QStringLiteral("Edit Site"));
    // Title bar with a close button only, and no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *header = new QLabel(QStringLiteral("Edit Site"), this);
    QFont headerFont = header->font();
    headerFont.setPixelSize(18);
    headerFont.setBold(true);
    header->setFont(headerFont);

    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(kNameLength);
    lstCategories = new QComboBox(this);
    lstCategories->setObjectName(QStringLiteral("lstCategories"));
    lstCategories->setEditable(false);
    lstCategories->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lstCategories->setMinimumContentsLength(24);

    auto *main = new QFormLayout;
    main->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    main->addRow(QStringLiteral("Site &Name:"), edName);
    main->addRow(QStringLiteral("&Category:"), lstCategories);
    // Only the ways the learnt facts allow can be picked; the others stay in the list, greyed, so
    // the user sees what exists.
    lstReplayWay = new QComboBox(this);
    lstReplayWay->setObjectName(QStringLiteral("lstReplayWay"));
    lstReplayWay->setEditable(false);
    // Each row's item data is the mode string kept in the site's extras; the plain-request row
    // holds an empty string, which is what replayMode() returns for it and what reset() looks up
    // with findData.
    lstReplayWay->addItem(QStringLiteral("Sending the learnt request"), QString());
    lstReplayWay->addItem(QStringLiteral("Loading the form first (one-time values)"),
        QString::fromLatin1(SiteExtras::kReplayFresh));
    lstReplayWay->addItem(
        QStringLiteral("Typing into the site's page"), QString::fromLatin1(SiteExtras::kReplayTyping));
    lstReplayWay->setToolTip(
        QStringLiteral("How a search reaches this site. Sites whose forms carry one-time "
                       "values, or whose searches run by script, need the other ways."));
    main->addRow(QStringLiteral("Search &by:"), lstReplayWay);

    auto *advanced = new QGroupBox(QStringLiteral("Advanced Users Only"), this);
    auto *advancedLayout = new QFormLayout(advanced);
    advancedLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The four template boxes share kTemplateLength and go into the advanced group in the order
    // they are created.
    const auto templateBox = [this, advancedLayout](const char *name, const QString &label) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setMaxLength(kTemplateLength);
        advancedLayout->addRow(label, box);
        return box;
    };
    txtURL = templateBox("txtURL", QStringLiteral("&URL:"));
    txtPosts = templateBox("txtPosts", QStringLiteral("&Post Data:"));
    txtLoginURL = templateBox("txtLoginURL", QStringLiteral("&Login URL:"));
    txtLoginPost = templateBox("txtLoginPost", QStringLiteral("Login P&ost:"));

    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setToolTip(QStringLiteral("Cancel"));
    bOK = new QPushButton(QStringLiteral("&Save"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setToolTip(QStringLiteral("Save"));
    // Enter in any box triggers Save.
    bOK->setDefault(true);
    for (QPushButton *b : { bCancel, bOK })
        b->setMinimumSize(96, 30);
    // Both as actions: they keep the order given here on every desktop (accept and reject roles
    // would swap on some), and the box makes no button the default.
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(bCancel, QDialogButtonBox::ActionRole);
    buttons->addButton(bOK, QDialogButtonBox::ActionRole);
    // Apart from Cancel and Save, at the far side.
    bShowRequest = new QPushButton(QStringLiteral("Show Request\u2026"), this);
    bShowRequest->setObjectName(QStringLiteral("bShowRequest"));
    bShowRequest->setToolTip(QStringLiteral("Show the request this site sends"));
    // Kept from becoming the default when it takes focus, so Enter still saves instead of opening
    // the request view.
    bShowRequest->setAutoDefault(false);
    buttons->addButton(bShowRequest, QDialogButtonBox::HelpRole);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(header);
    layout->addLayout(main);
    layout->addWidget(advanced);
    // Button gaps match the dialog's own spacing.
    buttons->layout()->setSpacing(layout->spacing());
    layout->addWidget(buttons);

    // textEdited fires only when the user types, not on setText, so reset() filling these boxes
    // needs no m_filling guard; the combo boxes below need one because currentIndexChanged also
    // fires on changes made by the code.
    for (QLineEdit *box : { edName, txtURL, txtPosts, txtLoginURL, txtLoginPost })
        connect(box, &QLineEdit::textEdited, this, [this] { edNameKeyPress(); });
    connect(lstCategories, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            lstCategoriesChange();
    });
    // Picking a different way counts as an edit, so closing then asks before abandoning it.
    connect(lstReplayWay, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            m_tag = 1;
    });
    connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
    connect(bShowRequest, &QPushButton::clicked, this, [this] { bShowRequestClick(); });

    // Width fixed at 600 and height at what the layout asks for, so the dialog cannot be resized.
    setFixedSize(600, sizeHint().height());
}

// Call before each showing: besides loading the site it clears the edited state and puts focus on
// the name.
void TfrmEditSite::reset(
    const QStringList &categoryNames, const QStringList &categoryIds, const SiteEntry &site)
{
    // The guard stays on until every widget is filled, so the index changes below are not taken as
    // user edits.
    m_filling = true;
    m_siteId = site.id;
    m_siteCategory = site.category;
    // Kept parallel to the combo rows: row i's id is m_categoryIds[i], which bOKClick reads back.
    m_categoryIds = categoryIds;
    fillBox(edName, site.name, kNameLength);
    lstCategories->clear();
    for (int i = 0; i < categoryNames.size(); ++i) {
        lstCategories->addItem(categoryNames.at(i));
        if (i < categoryIds.size() && categoryIds.at(i) == site.category)
            lstCategories->setCurrentIndex(i);
    }
    // Adding the first item makes it current, so when the site's category id is absent the
    // selection is cleared to -1 and bOKClick falls back to m_siteCategory. Example: ids {"3","5"}
    // with site category "9" leave the box blank.
    if (lstCategories->count() > 0 && categoryIds.indexOf(site.category) < 0)
        lstCategories->setCurrentIndex(-1);
    fillBox(txtURL, site.url, kTemplateLength);
    fillBox(txtPosts, site.post, kTemplateLength);
    fillBox(txtLoginURL, site.loginUrl, kTemplateLength);
    fillBox(txtLoginPost, site.loginPost, kTemplateLength);
    SiteExtras::Extras extras;
    try {
        // Extras are keyed by the numeric site id; toLongLong gives 0 for an id that is not a
        // number.
        extras = SiteExtras(m_db).read(site.id.toLongLong());
    } catch (const DatabaseError &) {
        // Without its extras the site is searched by its request, which the box then says.
    }
    // Typing wins when both typing and fresh are recorded; neither gives the empty mode of the
    // plain request.
    m_storedMode = extras.replaysByTyping() ? QString::fromLatin1(SiteExtras::kReplayTyping)
        : extras.replaysFresh()             ? QString::fromLatin1(SiteExtras::kReplayFresh)
                                            : QString();
    auto *ways = qobject_cast<QStandardItemModel *>(lstReplayWay->model());
    // One flag per row in the order the constructor added them: the plain request is always
    // allowed, the fresh-form way needs both a form page and one-time fields, and the typing way
    // needs a typing record.
    const bool allowed[]
        = { true, !extras.formPage.isEmpty() && !extras.volatileFields.isEmpty(), !extras.typing.isEmpty() };
    for (int i = 0; i < lstReplayWay->count(); ++i)
        ways->item(i)->setEnabled(allowed[i]);
    // The stored way is selected even when its row is greyed, as setCurrentIndex does not check
    // the enabled flag.
    lstReplayWay->setCurrentIndex(lstReplayWay->findData(m_storedMode));
    m_filling = false;
    // Cleared after the guard drops, so the site starts out unedited.
    m_tag = 0;
    edName->setFocus();
    // With the name selected, typing replaces it at once.
    edName->selectAll();
}

// Marks the dialog edited; every line edit is wired here, not only the name box.
void TfrmEditSite::edNameKeyPress()
{
    m_tag = 1;
}

void TfrmEditSite::lstCategoriesChange()
{
    m_tag = 1;
}

void TfrmEditSite::bOKClick()
{
    // With no category picked (the site's category is not in the list) the site keeps the one it has.
    const int picked = lstCategories->currentIndex();
    // Example: with ids {"3","5"}, row 1 gives "5", and row -1 gives the site's own category.
    const QString category
        = picked >= 0 && picked < m_categoryIds.size() ? m_categoryIds.at(picked) : m_siteCategory;
    // Every text is trimmed with trimBlanks before it is stored.
    const CatalogueStore::Site site { category, trimBlanks(edName->text()), trimBlanks(txtURL->text()),
        trimBlanks(txtPosts->text()), trimBlanks(txtLoginURL->text()), trimBlanks(txtLoginPost->text()) };
    try {
        CatalogueStore(m_db).updateSite(m_siteId, site);
        // The extras are touched only when the way changed, and are read fresh so their other
        // recorded facts are written back unchanged with just the new mode.
        if (replayMode() != m_storedMode) {
            SiteExtras extras(m_db);
            SiteExtras::Extras changed = extras.read(m_siteId.toLongLong());
            changed.replayMode = replayMode();
            extras.write(m_siteId.toLongLong(), changed);
            // Kept in step so a later comparison sees no change to write.
            m_storedMode = replayMode();
        }
    } catch (const DatabaseError &e) {
        // On a database failure the user is warned, and the dialog stays open with its edits and
        // m_tag as they were.
        m_prompter.warning(DatabaseMessages::writeError(e.message()));
        return;
    }
    // Marks the site saved so FormCloseQuery will not ask.
    m_tag = 2;
    accept();
}

// The current row's mode string; empty for the plain request or when no row is selected.
QString TfrmEditSite::replayMode() const
{
    return lstReplayWay->currentData().toString();
}

// False for a mode that is in no row (findData gives -1) as well as for a greyed row; the enabled
// flags are those reset() last set.
bool TfrmEditSite::allowsReplayMode(const QString &mode) const
{
    const int index = lstReplayWay->findData(mode);
    const auto *ways = qobject_cast<const QStandardItemModel *>(lstReplayWay->model());
    return index >= 0 && ways->item(index)->isEnabled();
}

// Describes the request from the boxes as typed now, trimmed as a save would trim them, so unsaved
// edits show.
QString TfrmEditSite::requestText() const
{
    LearntRequest request { trimBlanks(txtURL->text()), trimBlanks(txtPosts->text()),
        trimBlanks(txtLoginURL->text()), trimBlanks(txtLoginPost->text()), QString() };
    bool isId = false;
    // Extras are read only for a numeric id; otherwise the charset stays empty and the extras keep
    // their defaults.
    const qint64 id = m_siteId.toLongLong(&isId);
    SiteExtras::Extras extras;
    if (isId) {
        try {
            extras = SiteExtras(m_db).read(id);
            request.charset = extras.charset;
        } catch (const DatabaseError &) {
            // Only shown here; the request reads as well without it.
        }
    }
    // The way as the box holds it now.
    extras.replayMode = replayMode();
    // The request text and the way's description, one after the other; m_previewer goes on to
    // describeLearntRequest, which leaves out the exact-request part when it is empty.
    return describeLearntRequest(request, m_previewer) + QLatin1Char('\n') + describeReplayWay(extras);
}

void TfrmEditSite::bShowRequestClick()
{
    showLearntRequest(this, requestText());
}

void TfrmEditSite::bCancelClick()
{
    reject();
}

// True lets the dialog close. It asks only when m_tag is 1 (edited, unsaved); after reset (0) or a
// save (2) it closes without a question.
bool TfrmEditSite::FormCloseQuery()
{
    if (m_tag != 1)
        return true;
    return m_prompter.question(QStringLiteral("Are you sure you want to abandon changes?"));
}

// Overridden so that Cancel, Escape and the window's close button all pass through the same
// question; answering no keeps the dialog open.
void TfrmEditSite::reject()
{
    if (FormCloseQuery())
        QDialog::reject();
}

void TfrmEditSite::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs after the base showEvent, so the size is final. Centres on the parent's screen, or on
    // the dialog's own, within the available area. Example: an available area of 1920×1040 at the
    // origin and a 600×400 dialog give a top-left corner of (660, 320).
    const QScreen *where = parentWidget() ? parentWidget()->screen() : screen();
    if (where)
        move(where->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}
