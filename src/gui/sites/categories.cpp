/*
 * Builds the category dialog: a list above two bottom panels, only one of which shows at a time.
 * One panel holds the commands (Edit, Add New, and Delete or Finish), the other the name box with
 * Cancel and Save. lstCategoriesClick sets which commands show from the selection. Add New and
 * Edit open the name panel with the list disabled, and m_adding records which of the two Save
 * performs. Each save or delete writes through CatalogueStore first and changes the list only when
 * that succeeds, then calls the dirty callback. A DatabaseError shows a warning and leaves the
 * list and panels as they were.
 */
#include "gui/sites/categories.h"

#include "core/store/cataloguestore.h"
#include "core/store/databaseerror.h"
#include "core/store/databasemessages.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/theme.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

namespace {

const int kIdRole = Qt::UserRole;
// The typing limit for names; showEditingPanel raises it for a longer stored name.
const int kNameLength = 255;

// Auto-default is off so Enter does not press a command. The retained size keeps the grid from
// reflowing when Edit and Delete hide.
QPushButton *commandButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumHeight(32);
    button->setAutoDefault(false);
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    return button;
}

} // namespace

TfrmCategories::TfrmCategories(
    Database &db, Prompter &prompter, std::function<void()> setDirty, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_prompter(prompter)
    , m_setDirty(std::move(setDirty))
{
    setObjectName(QStringLiteral("TfrmCategories"));
    setWindowTitle(QStringLiteral("Site Category Management"));
    // A title bar with only a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(441, 618);
    // The dark-theme rules are appended after the light ones, so for the same selectors they win.
    setStyleSheet(
        QStringLiteral(
            "QFrame#panNew, QFrame#panEditDelete { background: #f7f8fc; border-top: 1px solid #c5cad8; }"
            "QLabel#panNewHeader { font-weight: 700; color: #27324a; }"
            "QListWidget#lstCategories { padding: 4px; }"
            "QListWidget#lstCategories::item { padding: 3px 6px; }"
            "QPushButton#cxFinish { color: white; font-weight: 600; background: #c62828; border: 1px solid "
            "#9e1f1f;"
            "  border-radius: 3px; padding: 4px 18px; }"
            "QPushButton#cxFinish:hover { background: #d93a3a; }"
            "QPushButton#cxFinish:pressed { background: #a82020; }"
            "QPushButton#cxFinish:focus { border: 1px solid #27324a; }")
        + (Theme::isDark(palette()) ? QStringLiteral(
               "QFrame#panNew, QFrame#panEditDelete { background: #2b2e36; border-top-color: "
               "#454a57; }"
               "QLabel#panNewHeader { color: #e4e7ee; }"
               "QPushButton#cxFinish:focus { border-color: #ffffff; }")
                                    : QString()));

    lstCategories = new QListWidget(this);
    lstCategories->setObjectName(QStringLiteral("lstCategories"));
    // With single selection, selectedRow can take the first selected item as the one selected.
    lstCategories->setSelectionMode(QAbstractItemView::SingleSelection);
    lstCategories->setUniformItemSizes(true);
    lstCategories->setTextElideMode(Qt::ElideRight);
    QFont listFont = lstCategories->font();
    listFont.setPixelSize(14);
    lstCategories->setFont(listFont);

    panNew = new QFrame(this);
    panNew->setObjectName(QStringLiteral("panNew"));
    auto *header = new QLabel(QStringLiteral("Add Category"), panNew);
    header->setObjectName(QStringLiteral("panNewHeader"));
    txtCategory = new QLineEdit(panNew);
    txtCategory->setObjectName(QStringLiteral("txtCategory"));
    txtCategory->setMaxLength(kNameLength);
    txtCategory->setMinimumHeight(28);
    cxCancel = new QPushButton(QStringLiteral("Cancel"), panNew);
    cxCancel->setObjectName(QStringLiteral("cxCancel"));
    cxSave = new QPushButton(QStringLiteral("&Save"), panNew);
    cxSave->setObjectName(QStringLiteral("cxSave"));
    for (QPushButton *b : { cxCancel, cxSave }) {
        b->setMinimumSize(90, 30);
        b->setAutoDefault(false);
    }
    // Both as actions: they keep the order given here on every desktop (accept and reject roles
    // would swap on some), and the box makes no button the default.
    auto *newButtons = new QDialogButtonBox(panNew);
    newButtons->addButton(cxCancel, QDialogButtonBox::ActionRole);
    newButtons->addButton(cxSave, QDialogButtonBox::ActionRole);
    auto *newLayout = new QVBoxLayout(panNew);
    newLayout->setContentsMargins(12, 10, 12, 10);
    newLayout->setSpacing(8);
    newLayout->addWidget(header);
    newLayout->addWidget(txtCategory);
    // Gives the button row the same spacing as the rest of the panel.
    newButtons->layout()->setSpacing(newLayout->spacing());
    newLayout->addWidget(newButtons);

    panEditDelete = new QFrame(this);
    panEditDelete->setObjectName(QStringLiteral("panEditDelete"));
    cxEdit = commandButton(QStringLiteral("&Edit"), "cxEdit", panEditDelete);
    cxAddNew = commandButton(QStringLiteral("&Add New Category"), "cxAddNew", panEditDelete);
    cxDelete = commandButton(QStringLiteral("&Delete"), "cxDelete", panEditDelete);
    cxFinish = commandButton(QStringLiteral("&Finish"), "cxFinish", panEditDelete);
    auto *commands = new QGridLayout(panEditDelete);
    commands->setContentsMargins(10, 10, 10, 10);
    commands->setHorizontalSpacing(8);
    commands->addWidget(cxEdit, 0, 0);
    commands->addWidget(cxAddNew, 0, 1);
    // The stretching empty column pushes Delete or Finish to the right edge.
    commands->setColumnStretch(2, 1);
    // "Finish" takes the place of "Delete"; only one of them shows at a time.
    commands->addWidget(cxDelete, 0, 3);
    // Delete and Finish share one cell.
    commands->addWidget(cxFinish, 0, 3);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lstCategories, 1);
    layout->addWidget(panNew);
    layout->addWidget(panEditDelete);
    // This start state matches an empty selection: Finish shows, Edit and Delete do not, and the
    // name panel is closed.
    panNew->hide();
    cxEdit->hide();
    cxDelete->hide();

    connect(lstCategories, &QListWidget::itemSelectionChanged, this, [this] { lstCategoriesClick(); });
    connect(lstCategories, &QListWidget::itemDoubleClicked, this, [this] { cxEditClick(); });
    connect(cxEdit, &QPushButton::clicked, this, [this] { cxEditClick(); });
    connect(cxAddNew, &QPushButton::clicked, this, [this] { cxAddNewClick(); });
    connect(cxDelete, &QPushButton::clicked, this, [this] { cxDeleteClick(); });
    connect(cxFinish, &QPushButton::clicked, this, [this] { cxFinishClick(); });
    connect(cxSave, &QPushButton::clicked, this, [this] { cxSaveClick(); });
    connect(cxCancel, &QPushButton::clicked, this, [this] { cxCancelClick(); });
}

void TfrmCategories::reset()
{
    panEditDelete->show();
    panNew->hide();
    cxSave->setDefault(false);
    // The list is emptied before populateCatgories, which empties it again.
    lstCategories->clear();
    txtCategory->clear();
    lstCategories->setEnabled(true);
    populateCatgories();
    // The buttons follow the selection, which a fresh list does not have; without this the dialog
    // could open with Delete showing, doing nothing, and Finish hidden.
    lstCategoriesClick();
    lstCategories->setFocus();
}

void TfrmCategories::populateCatgories()
{
    lstCategories->clear();
    try {
        for (const CatalogueStore::Category &category : CatalogueStore(m_db).categories()) {
            auto *item = new QListWidgetItem(category.name);
            item->setData(kIdRole, category.id);
            item->setToolTip(item->text());
            lstCategories->addItem(item);
        }
    } catch (const DatabaseError &e) {
        // On a read error the list keeps whatever was added before the failure.
        m_prompter.warning(DatabaseMessages::readError(e.message()));
    }
}

int TfrmCategories::selectedRow() const
{
    const QList<QListWidgetItem *> selected = lstCategories->selectedItems();
    return selected.isEmpty() ? -1 : lstCategories->row(selected.first());
}

void TfrmCategories::selectRow(int row)
{
    if (row < 0) {
        lstCategories->clearSelection();
        return;
    }
    // ClearAndSelect also makes the row current. The selection change then calls
    // lstCategoriesClick, so the buttons follow.
    lstCategories->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void TfrmCategories::lstCategoriesClick()
{
    const bool selected = selectedRow() >= 0;
    // Losing the selection also closes the name panel.
    if (!selected)
        panNew->hide();
    cxEdit->setVisible(selected);
    cxDelete->setVisible(selected);
    cxFinish->setVisible(!selected);
}

void TfrmCategories::showEditingPanel(const QString &name)
{
    // Disabled so the selection cannot change under a rename; cxSaveClick reads selectedRow to
    // find the item.
    lstCategories->setEnabled(false);
    panEditDelete->hide();
    // A longer name stored before is shown whole; only typing is held to the limit.
    txtCategory->setMaxLength(std::max(kNameLength, int(name.size())));
    txtCategory->setText(name);
    panNew->show();
    // Save becomes the default so Enter in the name box saves; HidePanels takes this back.
    cxSave->setDefault(true);
    txtCategory->setFocus();
    // Selected text means typing replaces the shown name.
    txtCategory->selectAll();
}

void TfrmCategories::cxAddNewClick()
{
    m_adding = true;
    showEditingPanel(QString());
}

void TfrmCategories::cxEditClick()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    m_adding = false;
    // The rename starts from the name as shown.
    showEditingPanel(lstCategories->item(row)->text());
}

void TfrmCategories::cxSaveClick()
{
    const QString name = txtCategory->text();
    // Only an empty name is refused; a name of blanks is saved as typed.
    if (name.isEmpty()) {
        m_prompter.warning(QStringLiteral("Category Name cannot be blank!"));
        return;
    }
    if (m_adding) {
        QString id;
        try {
            // The store gives the new category's ID. The item is appended at the end of the list,
            // not placed by name.
            id = CatalogueStore(m_db).addCategory(name);
        } catch (const DatabaseError &e) {
            m_prompter.warning(DatabaseMessages::writeError(e.message()));
            return;
        }
        auto *item = new QListWidgetItem(name);
        item->setData(kIdRole, id);
        item->setToolTip(name);
        lstCategories->addItem(item);
    } else {
        const int row = selectedRow();
        // The list was disabled from Edit onward, so the selection from Edit still stands here.
        if (row < 0)
            return;
        QListWidgetItem *item = lstCategories->item(row);
        try {
            CatalogueStore(m_db).renameCategory(item->data(kIdRole).toString(), name);
        } catch (const DatabaseError &e) {
            m_prompter.warning(DatabaseMessages::writeError(e.message()));
            return;
        }
        // The item is changed only after the rename is stored, so the list never shows a name the
        // database lacks.
        item->setText(name);
        item->setToolTip(name);
    }
    HidePanels();
    // The project is marked modified only after a stored change and the panel's close.
    m_setDirty();
}

void TfrmCategories::cxCancelClick()
{
    // Answering no keeps the panel open with the typed text.
    if (m_prompter.question(QStringLiteral("Are you sure you want to cancel any changes?")))
        HidePanels();
}

void TfrmCategories::HidePanels()
{
    panNew->hide();
    cxSave->setDefault(false);
    lstCategories->setEnabled(true);
    panEditDelete->show();
    // Re-derives Edit, Delete and Finish from the selection.
    lstCategoriesClick();
    lstCategories->setFocus();
}

void TfrmCategories::cxDeleteClick()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    QListWidgetItem *item = lstCategories->item(row);
    if (!m_prompter.destructiveQuestion(QStringLiteral("Are you sure that you want to delete \"")
            + item->text() + QStringLiteral("\" category?")))
        return;
    try {
        CatalogueStore(m_db).deleteCategory(item->data(kIdRole).toString());
    } catch (const DatabaseError &e) {
        m_prompter.warning(DatabaseMessages::writeError(e.message()));
        return;
    }
    // takeItem hands the item over, so it is deleted here.
    delete lstCategories->takeItem(row);
    // The view would select the next entry by itself; after a delete nothing is selected, so the
    // next Delete needs a fresh choice.
    lstCategories->clearSelection();
    HidePanels();
    m_setDirty();
}

void TfrmCategories::cxFinishClick()
{
    accept();
}

TfrmCategories::State TfrmCategories::state() const
{
    // An open name panel is Adding or Renaming by m_adding; otherwise the state follows the
    // selection.
    if (!panNew->isHidden())
        return m_adding ? State::Adding : State::Renaming;
    return selectedRow() >= 0 ? State::Selected : State::Browsing;
}

QStringList TfrmCategories::categoryNames() const
{
    QStringList names;
    for (int i = 0; i < lstCategories->count(); ++i)
        names << lstCategories->item(i)->text();
    return names;
}

QStringList TfrmCategories::categoryIds() const
{
    QStringList ids;
    for (int i = 0; i < lstCategories->count(); ++i)
        ids << lstCategories->item(i)->data(kIdRole).toString();
    return ids;
}

void TfrmCategories::keyPressEvent(QKeyEvent *event)
{
    // Esc while adding or renaming is Cancel, with its question; otherwise it closes the dialog.
    if (event->key() == Qt::Key_Escape && !panNew->isHidden()) {
        cxCancelClick();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmCategories::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centres on the parent's screen, or on the dialog's own screen without a parent. With no
    // screen it stays where it is.
    const QScreen *where = parentWidget() ? parentWidget()->screen() : screen();
    if (where)
        move(where->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}
