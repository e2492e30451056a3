/*
 * Builds the Edit Site dialog and carries one site's data through it. reset fills the boxes from a
 * SiteEntry and from the site's recipe read from the database. bOKClick writes the name, category
 * and edited recipe back with updateSite, and requestText renders the edited recipe for the Show
 * Request window. m_tag is 0 after reset, 1 once the user edits a box or changes a combo, and 2
 * after a save that succeeded; reject asks before discarding only at 1. m_filling is set during
 * reset so combo changes made by code do not count as edits.
 */
#include "gui/sites/editsite.h"

#include "gui/widgets/learntrequestdialog.h"

#include "core/recipe/recipedescription.h"
#include "core/store/cataloguestore.h"
#include "core/store/databaseerror.h"
#include "core/store/databasemessages.h"
#include "core/store/sitelistmodel.h"
#include "gui/widgets/loginsecrets.h"
#include "gui/widgets/prompter.h"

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

// Typing limits; fillBox raises them for stored values that are already longer.
const int kNameLength = 255;
const int kTemplateLength = 1024;

// Blanks and control characters at either end; inner ones stay.
QString trimBlanks(const QString &text)
{
    // Tabs and line breaks are control characters, so "\t Foo Bar \n" gives "Foo Bar". Other blank
    // characters, such as a non-breaking space, are kept.
    const auto isBlank
        = [](QChar c) { return c == QLatin1Char(' ') || c.category() == QChar::Other_Control; };
    int begin = 0;
    int end = int(text.size());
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
    // For example, a 3000-character body template with the 1024 limit gets a maximum length of
    // 3000, so it is shown and saved whole.
    box->setMaxLength(std::max(typedLimit, int(text.size())));
    box->setText(text);
    // Cursor at the start, so a long value shows from its beginning.
    box->setCursorPosition(0);
}

} // namespace

TfrmEditSite::TfrmEditSite(Database &db, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("TfrmEditSite"));
    setWindowTitle(QStringLiteral("Edit Site"));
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
    // Each entry's data is the way's stored text.
    lstReplayWay->addItem(
        QStringLiteral("Sending the learnt request"), SiteRecipe::modeText(SiteRecipe::Way::Request));
    lstReplayWay->addItem(QStringLiteral("Loading the form first (one-time values)"),
        SiteRecipe::modeText(SiteRecipe::Way::Fresh));
    lstReplayWay->addItem(
        QStringLiteral("Typing into the site's page"), SiteRecipe::modeText(SiteRecipe::Way::Typing));
    lstReplayWay->setToolTip(
        QStringLiteral("How a search reaches this site. Sites whose forms carry one-time "
                       "values, or whose searches run by script, need the other ways."));
    main->addRow(QStringLiteral("Search &by:"), lstReplayWay);

    auto *advanced = new QGroupBox(QStringLiteral("Advanced Users Only"), this);
    auto *advancedLayout = new QFormLayout(advanced);
    advancedLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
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
    bShowRequest->setAutoDefault(false);
    buttons->addButton(bShowRequest, QDialogButtonBox::HelpRole);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(header);
    layout->addLayout(main);
    layout->addWidget(advanced);
    buttons->layout()->setSpacing(layout->spacing());
    layout->addWidget(buttons);

    // textEdited fires only for user edits, not for setText, so reset's fills mark nothing
    // changed.
    for (QLineEdit *box : { edName, txtURL, txtPosts, txtLoginURL, txtLoginPost })
        connect(box, &QLineEdit::textEdited, this, [this] { edNameKeyPress(); });
    // reset's clear, addItem and setCurrentIndex calls emit this signal; m_filling keeps them from
    // counting as edits.
    connect(lstCategories, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            lstCategoriesChange();
    });
    connect(lstReplayWay, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            m_tag = 1;
    });
    connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
    connect(bShowRequest, &QPushButton::clicked, this, [this] { bShowRequestClick(); });

    // The width is fixed at 600 and the height taken from the finished layout.
    setFixedSize(600, sizeHint().height());
}

void TfrmEditSite::reset(
    const QStringList &categoryNames, const QStringList &categoryIds, const SiteEntry &site)
{
    m_filling = true;
    m_siteId = site.id;
    m_siteCategory = site.category;
    m_categoryIds = categoryIds;
    fillBox(edName, site.name, kNameLength);
    lstCategories->clear();
    for (int i = 0; i < categoryNames.size(); ++i) {
        lstCategories->addItem(categoryNames.at(i));
        // Names and IDs are matched by position, so the item at the site's category ID becomes
        // current.
        if (i < categoryIds.size() && categoryIds.at(i) == site.category)
            lstCategories->setCurrentIndex(i);
    }
    // When the site's category is not in the list, nothing is picked; bOKClick then keeps
    // m_siteCategory.
    if (lstCategories->count() > 0 && categoryIds.indexOf(site.category) < 0)
        lstCategories->setCurrentIndex(-1);
    // Cleared first, so a failed read leaves an empty recipe rather than the previous site's.
    m_recipe = SiteRecipe();
    try {
        m_recipe = CatalogueStore(m_db).recipe(site.id);
    } catch (const DatabaseError &e) {
        m_prompter.warning(DatabaseMessages::readError(e.message()));
    }
    fillBox(txtURL, m_recipe.addressTemplate, kTemplateLength);
    fillBox(txtPosts, m_recipe.bodyTemplate, kTemplateLength);
    fillBox(txtLoginURL, m_recipe.loginAddress, kTemplateLength);
    fillBox(txtLoginPost, m_recipe.loginBody, kTemplateLength);
    // Without its extras the site is searched by its request, which the box then says.
    m_storedWay = m_recipe.chosenWay();
    auto *ways = qobject_cast<QStandardItemModel *>(lstReplayWay->model());
    for (int i = 0; i < lstReplayWay->count(); ++i) {
        const SiteRecipe::Way way = SiteRecipe::wayFromMode(lstReplayWay->itemData(i).toString());
        // Request can always be picked; each other way only when the recipe can try it.
        ways->item(i)->setEnabled(way == SiteRecipe::Way::Request || m_recipe.canTry(way));
    }
    // findData gives -1 when the stored way's text is in no entry, which leaves no entry current.
    lstReplayWay->setCurrentIndex(lstReplayWay->findData(SiteRecipe::modeText(m_storedWay)));
    m_filling = false;
    // Set after m_filling is cleared, so the fill leaves the dialog counted as unchanged.
    m_tag = 0;
    edName->setFocus();
    edName->selectAll();
}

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
    // For example, picked 2 with three IDs gives the third ID, while -1 gives the site's current
    // category.
    const QString category
        = picked >= 0 && picked < m_categoryIds.size() ? m_categoryIds.at(picked) : m_siteCategory;
    CatalogueStore::Site site { category, trimBlanks(edName->text()), editedRecipe() };
    // A site that had no extras gains none by a save that changes no way.
    site.withExtras = site.recipe.way != m_storedWay;
    try {
        CatalogueStore(m_db).updateSite(m_siteId, site);
        // Updated only after the store succeeds, so the next save compares against the way now
        // stored.
        m_storedWay = site.recipe.way;
        m_recipe = site.recipe;
        // A password typed into the login boxes goes to the secret store.
        if (m_secrets)
            m_secrets->moveToStore({ m_siteId });
    } catch (const DatabaseError &e) {
        m_prompter.warning(DatabaseMessages::writeError(e.message()));
        return;
    }
    // At 2, FormCloseQuery lets the dialog close without asking.
    m_tag = 2;
    accept();
}

QString TfrmEditSite::replayMode() const
{
    return lstReplayWay->currentData().toString();
}

bool TfrmEditSite::allowsReplayMode(const QString &mode) const
{
    const int index = lstReplayWay->findData(mode);
    const auto *ways = qobject_cast<const QStandardItemModel *>(lstReplayWay->model());
    // False for a mode with no entry and for a disabled entry.
    return index >= 0 && ways->item(index)->isEnabled();
}

SiteRecipe TfrmEditSite::editedRecipe() const
{
    // Starts from the loaded recipe, so fields without a box here keep their stored values.
    SiteRecipe recipe = m_recipe;
    recipe.addressTemplate = trimBlanks(txtURL->text());
    recipe.bodyTemplate = trimBlanks(txtPosts->text());
    recipe.loginAddress = trimBlanks(txtLoginURL->text());
    recipe.loginBody = trimBlanks(txtLoginPost->text());
    // The way as the box holds it now.
    recipe.way = SiteRecipe::wayFromMode(replayMode());
    return recipe;
}

QString TfrmEditSite::requestText(PasswordDisplay passwords) const
{
    QVector<FieldValue> fields;
    try {
        for (const CatalogueStore::SearchField &field : CatalogueStore(m_db).searchFields())
            fields.append({ field.searchText, QString() });
    } catch (const DatabaseError &) {
        // Without the fields the preview is left out; the templates read as well without it.
    }
    const SiteRecipe recipe = editedRecipe();
    return describeLearntRequest(recipe, true, fields, passwords) + QLatin1Char('\n')
        + describeReplayWay(recipe);
}

void TfrmEditSite::bShowRequestClick()
{
    // Renders the request twice, once with the default password display and once with passwords
    // shown, and hands both texts to the window.
    showLearntRequest(this, requestText(), requestText(PasswordDisplay::Shown));
}

void TfrmEditSite::bCancelClick()
{
    reject();
}

bool TfrmEditSite::FormCloseQuery()
{
    // Only unsaved edits raise the question.
    if (m_tag != 1)
        return true;
    return m_prompter.question(QStringLiteral("Are you sure you want to abandon changes?"));
}

// Cancel and Esc both come here, so each asks before discarding edits.
void TfrmEditSite::reject()
{
    if (FormCloseQuery())
        QDialog::reject();
}

void TfrmEditSite::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centres on the parent's screen, or on the dialog's own screen without a parent; with no
    // screen it stays put.
    const QScreen *where = parentWidget() ? parentWidget()->screen() : screen();
    if (where)
        move(where->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}
