/*
 * Builds the import list dialog and reads the user's choice back from it. The constructor lays out
 * a source line, a notice, a four-column tree of sites, an editable category box, a Replace tick
 * box and the Import and Cancel buttons. setFile fills the tree from an ExchangeFile, stores each
 * row's index into file.sites on the row, and ticks the usable sites the catalogue does not hold
 * yet. Every change of ticks ends in updateImportButton, which keeps the Import button's count and
 * enabled state in step. choice() turns the ticks, category and Replace into an ImportChoice;
 * nothing is written here.
 */
#include "gui/exchange/importsites.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// kName carries both the tick box and the index role, so every tick is read from that column.
enum Column
{
    kName,
    kAddress,
    kPresent,
    kNote
};

// Set on the kName column of each row: the site's index in file.sites, which choice() returns
// instead of the row's position.
constexpr int kIndexRole = Qt::UserRole + 1;

} // namespace

TfrmImportSites::TfrmImportSites(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmImportSites"));
    setWindowTitle(QStringLiteral("Import Sites"));
    resize(860, 560);
    auto *layout = new QVBoxLayout(this);

    m_source = new QLabel(this);
    m_source->setObjectName(QStringLiteral("labImportSource"));
    m_source->setTextFormat(Qt::PlainText);
    m_source->setWordWrap(true);
    layout->addWidget(m_source);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("labImportNotice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("color: #9a5b00;"));
    m_notice->hide();
    layout->addWidget(m_notice);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstImportSites"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->setHeaderLabels({ QStringLiteral("Site"), QStringLiteral("Address"),
        QStringLiteral("In catalogue"), QStringLiteral("Note") });
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(kName, 220);
    m_list->setColumnWidth(kAddress, 330);
    m_list->setColumnWidth(kPresent, 90);
    m_list->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(m_list, 1);
    // Fires on each tick the user changes; setFile and the Replace handler block the list's
    // signals and call updateImportButton once themselves.
    connect(m_list, &QTreeWidget::itemChanged, this, &TfrmImportSites::updateImportButton);

    auto *form = new QFormLayout;
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("cbImportCategory"));
    m_category->setEditable(true);
    // A typed name is not added to the list; it stays the current text, which choice() takes as
    // the category name.
    m_category->setInsertPolicy(QComboBox::NoInsert);
    m_category->setMinimumWidth(280);
    m_category->setToolTip(QStringLiteral("A category of the project, or the name of a new one"));
    form->addRow(QStringLiteral("Add to &category:"), m_category);
    m_replace
        = new QCheckBox(QStringLiteral("&Replace the sites already in the catalogue (same address)"), this);
    m_replace->setObjectName(QStringLiteral("chkImportReplace"));
    form->addRow(QString(), m_replace);
    layout->addLayout(form);
    connect(m_replace, &QCheckBox::toggled, this, [this](bool replace) {
        // Sites present are ticked with Replace, and left alone without it.
        const QSignalBlocker block(m_list);
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = m_list->topLevelItem(i);
            // Only usable rows are checkable and only present ones have text in kPresent, so
            // refused rows and new sites keep their ticks.
            if ((item->flags() & Qt::ItemIsUserCheckable) && !item->text(kPresent).isEmpty())
                item->setCheckState(kName, replace ? Qt::Checked : Qt::Unchecked);
        }
        updateImportButton();
    });

    auto *buttons = new QDialogButtonBox(this);
    m_import = buttons->addButton(QStringLiteral("&Import"), QDialogButtonBox::AcceptRole);
    m_import->setObjectName(QStringLiteral("bImport"));
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("bImportCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TfrmImportSites::setFile(const ExchangeFile &file, const QSet<QString> &present,
    const QStringList &categories, const QString &source)
{
    // Only a catalogue file gets the "As in the file" entry and shows each site's own category in
    // its note.
    m_catalogue = !file.fields.isEmpty() || file.format == QLatin1String("catalogue file");
    const QSignalBlocker block(m_list);
    m_list->clear();
    // Reset while the list is empty, so the Replace handler, if this fires it, changes no row.
    m_replace->setChecked(false);
    int refused = 0;
    QList<QTreeWidgetItem *> items;
    items.reserve(file.sites.size());
    for (int i = 0; i < file.sites.size(); ++i) {
        const ExchangeSite &site = file.sites.at(i);
        auto *item = new QTreeWidgetItem;
        item->setData(kName, kIndexRole, i);
        item->setText(kName, site.name);
        item->setToolTip(kName, site.name);
        item->setText(kAddress, site.recipe.addressTemplate);
        item->setToolTip(kAddress, site.recipe.addressTemplate);
        // A refused site never counts as present; the address template must match a catalogue
        // address exactly.
        const bool isPresent = site.usable() && present.contains(site.recipe.addressTemplate);
        item->setText(kPresent, isPresent ? QStringLiteral("yes") : QString());
        QStringList notes;
        if (!site.usable()) {
            ++refused;
            notes << QStringLiteral("cannot be used: %1").arg(site.refused);
            // Without ItemIsEnabled and ItemIsUserCheckable the row shows no tick box and reads as
            // unchecked, so tickedCount and choice skip it.
            item->setFlags(Qt::ItemIsSelectable);
        } else {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // For example, a site whose address the catalogue already holds starts unticked, while
            // a new one starts ticked.
            item->setCheckState(kName, isPresent ? Qt::Unchecked : Qt::Checked);
            if (site.recipe.post)
                notes << QStringLiteral("searched by POST");
            if (site.passwordNeeded)
                notes << QStringLiteral("password needed");
            if (m_catalogue && !site.category.isEmpty())
                notes << QStringLiteral("category: %1").arg(site.category);
        }
        item->setText(kNote, notes.join(QStringLiteral("; ")));
        item->setToolTip(kNote, item->text(kNote));
        items << item;
    }
    m_list->addTopLevelItems(items);

    // For example, a source of "search.json" with 3 sites, 1 refused, reads "search.json lists 3
    // sites (1 cannot be used). Tick the ones to add."
    QString text = QStringLiteral("%1 lists %2 %3")
                       .arg(source)
                       .arg(file.sites.size())
                       .arg(file.sites.size() == 1 ? QStringLiteral("site") : QStringLiteral("sites"));
    if (refused)
        text += QStringLiteral(" (%1 cannot be used)").arg(refused);
    m_source->setText(text + QStringLiteral(". Tick the ones to add."));
    m_notice->setText(file.notice);
    m_notice->setVisible(!file.notice.isEmpty());

    m_category->clear();
    if (m_catalogue)
        m_category->addItem(QStringLiteral("As in the file"));
    m_category->addItems(categories);
    m_category->setCurrentIndex(0);
    // Needed here because the list's signals were blocked while the rows were added.
    updateImportButton();
}

int TfrmImportSites::tickedCount() const
{
    int ticked = 0;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        ticked += m_list->topLevelItem(i)->checkState(kName) == Qt::Checked ? 1 : 0;
    return ticked;
}

void TfrmImportSites::updateImportButton()
{
    const int ticked = tickedCount();
    m_import->setText(
        ticked == 1 ? QStringLiteral("&Import 1 Site") : QStringLiteral("&Import %1 Sites").arg(ticked));
    // With nothing ticked the Import button is disabled, so it cannot accept an empty choice.
    m_import->setEnabled(ticked > 0);
}

ImportChoice TfrmImportSites::choice() const
{
    ImportChoice choice;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_list->topLevelItem(i);
        if (item->checkState(kName) == Qt::Checked)
            choice.sites << item->data(kName, kIndexRole).toInt();
    }
    const QString category = m_category->currentText().trimmed();
    // The file's categories apply only when the first entry is chosen and its text is unchanged;
    // typing over it in the editable box makes it a new category name instead.
    choice.useFileCategories
        = m_catalogue && m_category->currentIndex() == 0 && category == m_category->itemText(0);
    // An empty category tells the caller to use the file's own categories.
    choice.category = choice.useFileCategories ? QString() : category;
    choice.replace = m_replace->isChecked();
    return choice;
}
