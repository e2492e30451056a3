#pragma once

#include "core/store/sitefilter.h"
#include "core/store/sitelistmodel.h"

#include <QObject>
#include <QSet>
#include <QStringList>

class Database;
class Prompter;
class QCheckBox;
class QListView;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWidget;

// The widgets of the left pane that the site selection alone writes; all owned by the main window.
struct SelectionWidgets
{
    QListWidget *chkCategories = nullptr;
    QCheckBox *chkSiteCategories = nullptr;
    QCheckBox *chkSitesTicked = nullptr;
    QListView *lstSites = nullptr;
    QWidget *panRecordCount = nullptr;
    QPushButton *cxEditSite = nullptr;
    QPushButton *cxDeleteSite = nullptr;
};

// Category list with ticks, the site list of the ticked categories with its memory of unticked
// sites. What the search area should offer, and the steps through the searched sites, it tells by
// signals; the search run acts on them.
class SiteSelection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SiteSelection)

public:
    // What the search area can offer, as the ticks and lists stand.
    enum class Readiness
    {
        SitesTicked, // at least one site is ticked: the search fields and the search button
        NoSiteTicked, // the project holds sites (by the stored site total), none is ticked
        NoSite, // categories exist, the project holds no site (by the stored site total)
        NoCategory // the category list is empty
    };
    Q_ENUM(Readiness)

    // A step through the searched sites (the ribbon's Browse group).
    enum class BrowseStep
    {
        First,
        Previous,
        Next,
        Last
    };
    Q_ENUM(BrowseStep)

    SiteSelection(
        Database &db, Prompter &prompter, const SelectionWidgets &widgets, QObject *parent = nullptr);

    void setInitialised(bool initialised) { m_initialised = initialised; }
    bool isInitialised() const { return m_initialised; }

    void PopulateFilterCategories();
    void showFilteredRecords();
    void CheckIfOneOrMoreSitesSelected();
    void chkCategoriesClickCheck();
    void chkSiteCategoriesClick();
    void chkSitesTickedClick();
    void lstSitesClick();
    void lstSitesClickCheck();
    void dxFirstClick();
    void dxPrevClick();
    void dxNextClick();
    void dxLastClick();
    void panRecordCountResize();

    // Reports a database error and gives 0.
    int countRecords();
    QString generateFilterSQL() const;

    // New Project: both lists emptied, site total 0, browse commands disabled.
    void emptyLists();
    void emptySiteList();

    // Category list, in shown order.
    int categoryCount() const;
    QStringList categoryNames() const;
    QStringList categoryIds() const;
    QStringList tickedCategoryIds() const;
    // Ticks set by the program start no handler.
    void setCategoryTicked(int position, bool ticked);
    void setCategoriesTicked(const QStringList &ids, bool ticked);

    SiteListModel &sites() { return m_sites; }
    const SiteListModel &sites() const { return m_sites; }
    int selectedSite() const; // -1 when none
    int siteTotal() const { return m_siteTotal; }
    void setSiteTotal(int total) { m_siteTotal = total; }
    const QSet<QString> &untickedSites() const { return m_unticked; }

    // The left pane in search mode: the site list gives way to the searched sites, the category
    // list is locked and the tick-all boxes go; leaveSearchMode undoes it.
    void enterSearchMode();
    void leaveSearchMode();
    // No searched site is selected: the categories may be changed again.
    void unlockCategories();

signals:
    // The ticks or the lists changed (CheckIfOneOrMoreSitesSelected).
    void siteTicksChanged(SiteSelection::Readiness readiness);
    // The site list was emptied (for a refill or for good): no search result belongs on show.
    void siteListEmptied();
    // A browse command chose a searched site; sent only while the site list has entries.
    void searchedSiteChosen(SiteSelection::BrowseStep step);

private:
    void categoryItemChanged(QListWidgetItem *item);
    // Checked, partly checked or unchecked as all, some or none of the list's entries are ticked.
    void showTickAllStates();
    void chooseSearchedSite(BrowseStep step);
    void reportReadError(const QString &message);

    Database &m_db;
    Prompter &m_prompter;
    SelectionWidgets m_w;
    SiteListModel m_sites;
    QSet<QString> m_unticked;
    int m_siteTotal = 0;
    bool m_initialised = false;
    bool m_settingTicks = false;
};
