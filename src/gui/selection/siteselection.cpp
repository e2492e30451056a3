/*
 * Keeps the category tick list and the site list model in step with the database and with each
 * other. A category tick made by the user recounts the sites and refills the site list from a
 * filter built from the ticked category IDs. Before each refill, the ticks of the shown sites are
 * folded into m_unticked, so a site the user unticked stays unticked when it comes back. After a
 * refill or a site tick, CheckIfOneOrMoreSitesSelected turns the ticks and the stored site total
 * into a Readiness signal. Category ticks cause no refill until setInitialised(true).
 */
#include "gui/selection/siteselection.h"

#include "core/store/cataloguestore.h"
#include "core/store/databaseerror.h"
#include "core/store/databasemessages.h"
#include "gui/widgets/prompter.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
// The role under which each category item keeps its ID; generateFilterSQL, categoryIds and
// tickedCategoryIds read it back.
const int kIdRole = Qt::UserRole;
} // namespace

SiteSelection::SiteSelection(
    Database &db, Prompter &prompter, const SelectionWidgets &widgets, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_prompter(prompter)
    , m_w(widgets)
{
    // The model must be set before selectionModel() is taken below, because setting a model gives
    // the view a new selection model.
    m_w.lstSites->setModel(&m_sites);
    connect(&m_sites, &SiteListModel::siteTickChanged, this, [this] { lstSitesClickCheck(); });
    connect(m_w.lstSites->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { lstSitesClick(); });
    // A reset follows every fill and clear; the selection is gone then, so this hides the Edit and
    // Delete panel again.
    connect(&m_sites, &QAbstractItemModel::modelReset, this, [this] { lstSitesClick(); });
    // itemChanged also fires for ticks set by code; categoryItemChanged drops those by
    // m_settingTicks.
    connect(m_w.chkCategories, &QListWidget::itemChanged, this, &SiteSelection::categoryItemChanged);
    connect(m_w.chkSiteCategories, &QCheckBox::clicked, this, [this] { chkSiteCategoriesClick(); });
    connect(m_w.chkSitesTicked, &QCheckBox::clicked, this, [this] { chkSitesTickedClick(); });
    // The boxes above the lists say whether all, some or none of their entries are ticked.
    connect(&m_sites, &SiteListModel::siteTickChanged, this, &SiteSelection::showTickAllStates);
    connect(&m_sites, &QAbstractItemModel::dataChanged, this, &SiteSelection::showTickAllStates);
    connect(&m_sites, &QAbstractItemModel::modelReset, this, &SiteSelection::showTickAllStates);
    connect(m_w.chkCategories, &QListWidget::itemChanged, this, &SiteSelection::showTickAllStates);
}

void SiteSelection::showTickAllStates()
{
    // For example, 3 of 3 gives Checked, 1 of 3 gives PartiallyChecked, and 0 of 3 gives
    // Unchecked. An empty list (0 of 0) also gives Unchecked, because total > 0 fails.
    const auto stateOf = [](int ticked, int total) {
        return total > 0 && ticked == total ? Qt::Checked
            : ticked == 0                   ? Qt::Unchecked
                                            : Qt::PartiallyChecked;
    };
    int categories = 0;
    for (int i = 0; i < m_w.chkCategories->count(); ++i)
        categories += m_w.chkCategories->item(i)->checkState() == Qt::Checked ? 1 : 0;
    int sites = 0;
    for (int i = 0; i < m_sites.count(); ++i)
        sites += m_sites.entry(i).ticked ? 1 : 0;
    // With the boxes' signals blocked, setting their state here starts no handler connected to
    // them.
    const QSignalBlocker categoriesQuiet(m_w.chkSiteCategories);
    const QSignalBlocker sitesQuiet(m_w.chkSitesTicked);
    m_w.chkSiteCategories->setCheckState(stateOf(categories, m_w.chkCategories->count()));
    m_w.chkSitesTicked->setCheckState(stateOf(sites, m_sites.count()));
}

void SiteSelection::reportReadError(const QString &message)
{
    m_prompter.warning(DatabaseMessages::readError(message));
}

int SiteSelection::countRecords()
{
    try {
        // countSites takes no filter, so this is the project's whole site total. A failure gives
        // 0, which CheckIfOneOrMoreSitesSelected then reads as NoSite.
        return CatalogueStore(m_db).countSites();
    } catch (const DatabaseError &e) {
        reportReadError(e.message());
        return 0;
    }
}

QString SiteSelection::generateFilterSQL() const
{
    QVector<CategoryTick> ticks;
    ticks.reserve(m_w.chkCategories->count());
    for (int i = 0; i < m_w.chkCategories->count(); ++i) {
        const QListWidgetItem *item = m_w.chkCategories->item(i);
        // One entry per category in shown order, unticked ones included.
        ticks.append({ item->data(kIdRole).toString(), item->checkState() == Qt::Checked });
    }
    // The scope operator calls the free function of that name, not this member.
    return ::generateFilterSQL(ticks);
}

void SiteSelection::PopulateFilterCategories()
{
    // Taken before the clear, so a category that is still in the database keeps its tick. The tick
    // of a category that has gone is dropped.
    const QStringList wasTicked = tickedCategoryIds();
    // Keeps clear() and the ticked new items from starting a refill for each item.
    const QSignalBlocker block(m_w.chkCategories);
    m_w.chkCategories->clear();
    try {
        for (const CatalogueStore::Category &category : CatalogueStore(m_db).categories()) {
            const QString &id = category.id;
            const QString &name = category.name;
            auto *item = new QListWidgetItem(name);
            item->setData(kIdRole, id);
            // Long names are cut for the tooltip: a 250-character name shows its first 200
            // characters followed by an ellipsis.
            item->setToolTip(name.size() > 200 ? name.left(200) + QChar(0x2026) : name);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(wasTicked.contains(id) ? Qt::Checked : Qt::Unchecked);
            m_w.chkCategories->addItem(item);
        }
    } catch (const DatabaseError &e) {
        reportReadError(e.message());
    }
}

void SiteSelection::emptySiteList()
{
    m_sites.clear();
    m_w.panRecordCount->hide();
}

void SiteSelection::emptyLists()
{
    {
        const QSignalBlocker block(m_w.chkCategories);
        m_w.chkCategories->clear();
    }
    emptySiteList();
    emit siteListEmptied();
    // Set only after siteListEmptied is sent, so its handlers still see the old total.
    m_siteTotal = 0;
}

void SiteSelection::showFilteredRecords()
{
    // Ticked sites leave the memory and unticked ones join it. For example, site A unticked and
    // then hidden by an untick of its category comes back unticked when the category is ticked
    // again.
    for (const SiteEntry &e : m_sites.entries()) {
        if (e.ticked)
            m_unticked.remove(e.id);
        else
            m_unticked.insert(e.id);
    }
    // Emptied first, so a failed read leaves an empty list and sends no readiness signal, because
    // of the return below.
    emptySiteList();
    emit siteListEmptied();
    try {
        const ResultTable rows
            = CatalogueStore(m_db).listSites(generateFilterSQL() + QLatin1String(kSiteListOrder));
        // fill applies the memory of unticked sites to the rows it loads.
        m_sites.fill(rows, m_unticked);
    } catch (const DatabaseError &e) {
        reportReadError(e.message());
        return;
    }
    CheckIfOneOrMoreSitesSelected();
}

void SiteSelection::CheckIfOneOrMoreSitesSelected()
{
    Readiness readiness = Readiness::SitesTicked;
    // Uses the stored site total, not the list count: ticked categories that hold no site still
    // give NoSiteTicked when the project has sites elsewhere.
    if (!m_sites.anyTicked()) {
        if (m_w.chkCategories->count() == 0)
            readiness = Readiness::NoCategory;
        else
            readiness = m_siteTotal > 0 ? Readiness::NoSiteTicked : Readiness::NoSite;
    }
    emit siteTicksChanged(readiness);
}

void SiteSelection::enterSearchMode()
{
    m_w.lstSites->hide();
    m_w.chkCategories->setEnabled(false);
    m_w.panRecordCount->hide();
    m_w.chkSiteCategories->hide();
    m_w.chkSitesTicked->hide();
}

void SiteSelection::leaveSearchMode()
{
    m_w.lstSites->show();
    m_w.chkCategories->setEnabled(true);
    // Leaving is also how the search area shows its ready state (after every save, for one): a site
    // that is still selected keeps its Edit and Delete buttons.
    m_w.panRecordCount->setVisible(selectedSite() >= 0);
    m_w.chkSiteCategories->show();
    m_w.chkSitesTicked->show();
}

void SiteSelection::unlockCategories()
{
    m_w.chkCategories->setEnabled(true);
}

void SiteSelection::categoryItemChanged(QListWidgetItem *)
{
    // m_settingTicks is true only inside setCategoryTicked, so ticks set by code never refill the
    // list.
    if (!m_settingTicks)
        chkCategoriesClickCheck();
}

void SiteSelection::chkCategoriesClickCheck()
{
    if (!m_initialised)
        return;
    // Recounted before the refill, because CheckIfOneOrMoreSitesSelected at its end reads the
    // total.
    m_siteTotal = countRecords();
    showFilteredRecords();
}

void SiteSelection::chkSiteCategoriesClick()
{
    // A click on a box showing "some" ticks them all, as one on an empty box does.
    const bool ticked = m_w.chkSiteCategories->checkState() != Qt::Unchecked;
    // Each tick goes through setCategoryTicked, so only the single refill below runs, not one per
    // category.
    for (int i = 0; i < m_w.chkCategories->count(); ++i)
        setCategoryTicked(i, ticked);
    showFilteredRecords();
}

void SiteSelection::chkSitesTickedClick()
{
    // As with the category box, a click on a box showing "some" ticks every site.
    m_sites.setAllTicked(m_w.chkSitesTicked->checkState() != Qt::Unchecked);
    // Re-applies the Edit and Delete panel's visibility and button positions for the current
    // selection.
    lstSitesClick();
    CheckIfOneOrMoreSitesSelected();
}

int SiteSelection::selectedSite() const
{
    const QModelIndexList rows = m_w.lstSites->selectionModel()->selectedIndexes();
    // Gives the row of the first selected index.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void SiteSelection::lstSitesClick()
{
    const int selected = selectedSite();
    m_w.panRecordCount->setVisible(selected >= 0);
    if (selected >= 0)
        panRecordCountResize();
}

void SiteSelection::lstSitesClickCheck()
{
    CheckIfOneOrMoreSitesSelected();
}

void SiteSelection::chooseSearchedSite(BrowseStep step)
{
    // An empty site list sends no browse step.
    if (m_sites.count() > 0)
        emit searchedSiteChosen(step);
}

void SiteSelection::dxFirstClick()
{
    chooseSearchedSite(BrowseStep::First);
}

void SiteSelection::dxPrevClick()
{
    chooseSearchedSite(BrowseStep::Previous);
}

void SiteSelection::dxNextClick()
{
    chooseSearchedSite(BrowseStep::Next);
}

void SiteSelection::dxLastClick()
{
    chooseSearchedSite(BrowseStep::Last);
}

void SiteSelection::panRecordCountResize()
{
    // Puts Delete flush with the panel's right edge and Edit at its left, each keeping its height.
    m_w.cxDeleteSite->move(m_w.panRecordCount->width() - m_w.cxDeleteSite->width(), m_w.cxDeleteSite->y());
    m_w.cxEditSite->move(0, m_w.cxEditSite->y());
}

int SiteSelection::categoryCount() const
{
    return m_w.chkCategories->count();
}

QStringList SiteSelection::categoryNames() const
{
    QStringList names;
    for (int i = 0; i < m_w.chkCategories->count(); ++i)
        names << m_w.chkCategories->item(i)->text();
    return names;
}

QStringList SiteSelection::categoryIds() const
{
    QStringList ids;
    for (int i = 0; i < m_w.chkCategories->count(); ++i)
        ids << m_w.chkCategories->item(i)->data(kIdRole).toString();
    return ids;
}

QStringList SiteSelection::tickedCategoryIds() const
{
    QStringList ids;
    for (int i = 0; i < m_w.chkCategories->count(); ++i) {
        if (m_w.chkCategories->item(i)->checkState() == Qt::Checked)
            ids << m_w.chkCategories->item(i)->data(kIdRole).toString();
    }
    return ids;
}

void SiteSelection::setCategoryTicked(int position, bool ticked)
{
    m_settingTicks = true;
    // The flag covers only this call; showTickAllStates, which has no guard, still updates the
    // tick-all box.
    m_w.chkCategories->item(position)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    m_settingTicks = false;
}

void SiteSelection::setCategoriesTicked(const QStringList &ids, bool ticked)
{
    const QStringList all = categoryIds();
    for (int i = 0; i < all.size(); ++i) {
        // Positions come from categoryIds, which follow the item rows; IDs not in the list are
        // ignored.
        if (ids.contains(all.at(i)))
            setCategoryTicked(i, ticked);
    }
}
