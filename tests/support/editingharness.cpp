/*
 * Builds the shared fixture for site-editing tests. It starts a main window over a freshly created
 * project file, then creates the category manager, the site editor and the site-editing commands.
 * All three use that window's database, prompter and selection, and are parented to the window.
 * The remaining helpers read the site list, drive the window's list views the way a user would,
 * and run queries on the window's database.
 */
#include "editingharness.h"

#include "core/store/database.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/selection/siteselection.h"
#include "gui/sites/categories.h"
#include "gui/sites/editsite.h"
#include "gui/sites/siteediting.h"

#include <QLabel>
#include <QListView>
#include <QListWidget>

EditingHarness::EditingHarness(const QStringList &extraCategories, const QList<ProjectFixture::Site> &sites)
    : prompter(m_main.prompter)
{
    // The project file p.tdl is created under the harness's own directory with the given
    // categories and sites, then opened by start.
    TfrmMain &window = m_main.start(
        ProjectFixture::create(m_main.filePath(QStringLiteral("p.tdl")), extraCategories, sites));

    // Every dirty mark is counted and also forwarded to the window, so a test can check either the
    // count or the window's own state.
    const auto setDirty = [this] {
        ++dirty;
        m_main.window().SetDirty();
    };
    m_categories = new TfrmCategories(window.database(), prompter, setDirty, &window);
    m_editSite = new TfrmEditSite(window.database(), prompter, &window);
    // SiteEditing takes the editor and the category manager by reference, which is why both are
    // built before it.
    m_editing = new SiteEditing(
        window.database(), prompter, window.selection(), *m_editSite, *m_categories, setDirty, &window);
}

EditingHarness::~EditingHarness() = default;

Database &EditingHarness::db()
{
    return m_main.window().database();
}

SiteSelection &EditingHarness::selection()
{
    return m_main.window().selection();
}

QStringList EditingHarness::siteNames() const
{
    QStringList names;
    // Sites are listed in the selection's order; the suffix marks the unticked ones.
    for (const SiteEntry &e : m_main.window().selection().sites().entries())
        names << e.name + (e.ticked ? QString() : QStringLiteral(" (unticked)"));
    return names;
}

int EditingHarness::siteIndex(const QString &name) const
{
    const auto &entries = m_main.window().selection().sites().entries();
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).name == name)
            return i;
    }
    // An unknown name gives -1.
    return -1;
}

void EditingHarness::selectSite(const QString &name)
{
    auto *view = m_main.window().findChild<QListView *>(QStringLiteral("lstSites"));
    const int row = siteIndex(name);
    // An unknown name clears the current index instead of building an index for row -1.
    view->setCurrentIndex(row < 0 ? QModelIndex() : view->model()->index(row, 0));
}

void EditingHarness::userTicksSite(const QString &name, bool ticked)
{
    auto *view = m_main.window().findChild<QListView *>(QStringLiteral("lstSites"));
    // The tick goes through the model's setData with CheckStateRole, the path a click on the check
    // box takes.
    view->model()->setData(
        view->model()->index(siteIndex(name), 0), ticked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void EditingHarness::userTicksCategory(const QString &name, bool ticked)
{
    auto *list = m_main.window().findChild<QListWidget *>(QStringLiteral("chkCategories"));
    const auto items = list->findItems(name, Qt::MatchExactly);
    // Nothing changes unless exactly one item matches the name.
    if (items.size() == 1)
        items.first()->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

QString EditingHarness::guidance() const
{
    auto *label = m_main.window().findChild<QLabel *>(QStringLiteral("panPleaseSelectSite"));
    // isVisibleTo the window, rather than isVisible, so the answer does not depend on the window
    // being shown on screen.
    return label->isVisibleTo(&m_main.window()) ? label->text() : QStringLiteral("<ready>");
}

QString EditingHarness::value(const QString &sql, const QVariantList &params)
{
    const ResultTable rows = db().query(sql, params);
    // Only the first row's first column is read; any further rows are ignored.
    return rows.rowCount() == 0 ? QStringLiteral("<none>") : rows.text(0, 0);
}
