/*
 * Drives the main window through a harness to check how categories and sites are ticked, listed
 * and counted, and what the search panel shows. Each test gets a new MainWindowHarness from
 * init(), and cleanup() drops it. start() writes a project with ProjectFixture and opens it. The
 * helpers change ticks through the widgets' items and model, the way a click would, and then read
 * back the selection's entries or the guidance label. Other tests call the filter statement
 * builder, the search-fields grid and the browse commands directly and compare the exact text,
 * geometry or enabled flags.
 */
#include "core/store/sitefilter.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/project/projectlifecycle.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/selection/siteselection.h"
#include "mainwindowharness.h"
#include "projectfixture.h"
#include "scriptedprompter.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

// Each private slot is run by QTest as one test, with init() before it and cleanup() after it, so
// no test sees another's window or project.
class TestSelection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listingStatement_data();
    void listingStatement();
    void sitesOfTickedCategoriesByNameDeletedCategoryCountedNotListed();
    void untickedSiteStaysUntickedAcrossRefreshesAndProjects();
    void guidanceTexts();
    void tickAllBoxes();
    void siteTickOnlyLooksAtTicks();
    void selectionShowsEditDeleteStrip();
    void fieldsGrid_data();
    void fieldsGrid();
    void missingBoxesAndEmptyKeywords();
    void oddNamesAreShownAsTyped();
    void browseCommandsFollowTheSearchedSitesList();

private:
    // Writes the project file into the harness's directory, opens it, and fails the test if
    // opening raised any prompt.
    void start(const QStringList &categories, const QList<ProjectFixture::Site> &sites);
    // Finds the category by its exact text and fails unless exactly one entry matches. A duplicate
    // or missing name stops the test.
    void userTicksCategory(const QString &name, bool ticked);
    // Goes through the model's setData with CheckStateRole, as the view does on a click. The
    // QVERIFY fails if the model refuses the row or the role.
    void userTicksSite(int index, bool ticked);
    // Lists the selection's entries in their stored order. Unticked ones get " (unticked)" added,
    // so one comparison checks both order and ticks.
    QStringList siteNames() const;
    // Gives the label's text while it would be visible, and "<ready>" once it is hidden, which is
    // when a search can run.
    QString guidance() const;

    // Owned here so that reset() in cleanup() destroys the window before the next test. m_prompter
    // and m_window point into it and are cleared first.
    std::unique_ptr<MainWindowHarness> m_h;
    ScriptedPrompter *m_prompter = nullptr;
    TfrmMain *m_window = nullptr;
    QString m_project;
};

void TestSelection::init()
{
    m_h = std::make_unique<MainWindowHarness>();
    // The prompter lives inside the harness. It records every prompt text in shown, and tests
    // queue its replies in answers.
    m_prompter = &m_h->prompter;
}

void TestSelection::cleanup()
{
    // Cleared before the reset so that no pointer outlives the harness that owns it.
    m_window = nullptr;
    m_prompter = nullptr;
    m_h.reset();
}

void TestSelection::start(const QStringList &categories, const QList<ProjectFixture::Site> &sites)
{
    m_project = ProjectFixture::create(m_h->filePath(QStringLiteral("p.tdl")), categories, sites);
    m_window = &m_h->start(m_project);
    // Opening a well-formed project should ask nothing. Anything in shown here would mean the open
    // itself complained.
    QVERIFY(m_prompter->shown.isEmpty());
}

void TestSelection::userTicksCategory(const QString &name, bool ticked)
{
    auto *list = m_window->findChild<QListWidget *>(QStringLiteral("chkCategories"));
    const auto items = list->findItems(name, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    // setCheckState on the item fires the same change signals as a user's tick, so the selection
    // refreshes just as it would in use.
    items.first()->setCheckState(ticked ? Qt::Checked : Qt::Unchecked); // as a click does
}

void TestSelection::userTicksSite(int index, bool ticked)
{
    auto *view = m_window->findChild<QListView *>(QStringLiteral("lstSites"));
    QVERIFY(view->model()->setData(
        view->model()->index(index, 0), ticked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
}

QStringList TestSelection::siteNames() const
{
    QStringList names;
    for (const SiteEntry &e : m_window->selection().sites().entries())
        names << e.name + (e.ticked ? QString() : QStringLiteral(" (unticked)"));
    return names;
}

QString TestSelection::guidance() const
{
    auto *label = m_window->findChild<QLabel *>(QStringLiteral("panPleaseSelectSite"));
    // isVisibleTo checks visibility relative to the window, so the result does not depend on the
    // test window ever being shown on screen.
    return label->isVisibleTo(m_window) ? label->text() : QStringLiteral("<ready>");
}

// Each row pairs category ticks, given as ID text and a ticked flag, with the WHERE clause
// expected in the generated statement.
void TestSelection::listingStatement_data()
{
    QTest::addColumn<QVector<CategoryTick>>("ticks");
    QTest::addColumn<QString>("restriction");
    // With nothing to match, the clause falls back to IN (-1), which keeps the statement valid and
    // matches no site.
    QTest::newRow("empty list") << QVector<CategoryTick> {}
                                << QStringLiteral(" WHERE sites.Category IN (-1) ");
    QTest::newRow("none ticked") << QVector<CategoryTick> { { "4", false }, { "9", false } }
                                 << QStringLiteral(" WHERE sites.Category IN (-1) ");
    QTest::newRow("one") << QVector<CategoryTick> { { "7", true } }
                         << QStringLiteral(" WHERE sites.Category IN (7) ");
    // IDs keep the list's order: ticks 9, 4 and 12 give "(9,4,12)" and are not sorted to
    // "(4,9,12)". Unticked 2 is left out.
    QTest::newRow("several in list order, not by ID")
        << QVector<CategoryTick> { { "9", true }, { "2", false }, { "4", true }, { "12", true } }
        << QStringLiteral(" WHERE sites.Category IN (9,4,12) ");
}

void TestSelection::listingStatement()
{
    QFETCH(QVector<CategoryTick>, ticks);
    QFETCH(QString, restriction);
    // Only the WHERE clause changes from row to row. The column list and the join on categories.ID
    // are the same in every case.
    const QString expected
        = QStringLiteral(
              "SELECT sites.ID, sites.Category, sites.site_name, sites.site_url, sites.site_post, "
              "sites.is_post, "
              "sites.login_site_url, sites.login_site_post, sites.login_is_post FROM sites, categories ")
        + restriction + QStringLiteral(" AND sites.Category = categories.ID ");
    QCOMPARE(generateFilterSQL(ticks), expected);
}

void TestSelection::sitesOfTickedCategoriesByNameDeletedCategoryCountedNotListed()
{
    // The expectations below show that the fixture's General category has ID 1, and the listed
    // ones follow from 2 in order, so Books is 2 and Auctions 3. Category 42 has no row.
    start({ QStringLiteral("Books"), QStringLiteral("Auctions") },
        { { QStringLiteral("zeta"), 2 }, { QStringLiteral("Alpha"), 2 }, { QStringLiteral("beta"), 3 },
            { QStringLiteral("Orphan"), 42 }, { QStringLiteral("General one"), 1 } });
    // The list is sorted by name without regard to case ("Alpha", "beta", "General one", "zeta").
    // Orphan's category does not exist, so Orphan is not listed.
    QCOMPARE(siteNames(), (QStringList { "Alpha", "beta", "General one", "zeta" }));
    // The total counts every site row, Orphan included, so 5 rather than the 4 listed.
    QCOMPARE(m_window->selection().siteTotal(), 5);
    userTicksCategory(QStringLiteral("General"), false);
    userTicksCategory(QStringLiteral("Books"), false);
    // Only Auctions (ID 3) is still ticked, so only beta is left. The total stays 5 because
    // unticking categories does not recount.
    QCOMPARE(siteNames(), QStringList { "beta" });
    QCOMPARE(m_window->selection().siteTotal(), 5);
    QCOMPARE(m_window->selection().sites().entry(0).category, QStringLiteral("3"));
}

void TestSelection::untickedSiteStaysUntickedAcrossRefreshesAndProjects()
{
    // A and B are in Books (ID 2) and C is in General (ID 1).
    start({ QStringLiteral("Books") },
        { { QStringLiteral("A"), 2 }, { QStringLiteral("B"), 2 }, { QStringLiteral("C"), 1 } });
    userTicksSite(1, false); // B
    QCOMPARE(siteNames(), (QStringList { "A", "B (unticked)", "C" }));
    userTicksCategory(QStringLiteral("Books"), false);
    // Hiding B's category and showing it again must not reset B's own untick.
    QCOMPARE(siteNames(), QStringList { "C" });
    userTicksCategory(QStringLiteral("Books"), true);
    QCOMPARE(siteNames(), (QStringList { "A", "B (unticked)", "C" }));

    // Re-ticking brings it back ticked from then on.
    userTicksSite(1, true);
    // With General unticked, C is gone, and B is listed without the mark, which shows the re-tick
    // held.
    userTicksCategory(QStringLiteral("General"), false);
    QCOMPARE(siteNames(), (QStringList { "A", "B" }));

    // Across an open, by identifier: site 2 of the other project comes in unticked.
    userTicksSite(0, false); // A, ID 1
    const QString other = ProjectFixture::create(m_h->filePath(QStringLiteral("other.tdl")),
        { QStringLiteral("Books") }, { { QStringLiteral("First"), 2 }, { QStringLiteral("Second"), 2 } });
    m_window->selection().showFilteredRecords(); // harvest the tick
    m_window->lifecycle().OpenProjectFile(other);
    // Ticks are matched by site ID across projects. A had ID 1, so First, which is ID 1 in the
    // other project, opens unticked, and Second opens ticked.
    QCOMPARE(siteNames(), (QStringList { "First (unticked)", "Second" }));
}

void TestSelection::guidanceTexts()
{
    // An empty project has General but no site, so the label asks the user to add one.
    start({}, {});
    QCOMPARE(guidance(), QStringLiteral("Please click \"Add Website\" button to get started"));

    Database &db = m_window->database();
    // Added straight into the database. The list only sees the site after the category untick and
    // re-tick below re-read it.
    ProjectFixture::addSites(db, { { QStringLiteral("S"), 1 } });
    userTicksCategory(QStringLiteral("General"), false);
    QCOMPARE(guidance(), QStringLiteral("Please Select Site(s) to Search"));
    userTicksCategory(QStringLiteral("General"), true);
    QCOMPARE(guidance(), QStringLiteral("<ready>"));
    // With nothing to show, the top panel is 200 high. When the guidance shows, it shrinks to 96
    // and the Go button hides.
    QCOMPARE(m_window->findChild<QWidget *>(QStringLiteral("panTopSearch"))->height(), 200);
    userTicksSite(0, false);
    QCOMPARE(guidance(), QStringLiteral("Please Select Site(s) to Search"));
    QCOMPARE(m_window->findChild<QWidget *>(QStringLiteral("panTopSearch"))->height(), 96);
    QVERIFY(!m_window->findChild<QPushButton *>(QStringLiteral("bGo"))->isVisibleTo(m_window));

    // With no category rows left, the reload and refresh lead to the text that points at category
    // management.
    db.execute(QStringLiteral("DELETE FROM categories"));
    m_window->selection().PopulateFilterCategories();
    m_window->selection().showFilteredRecords();
    QCOMPARE(
        guidance(), QStringLiteral("Please click \"Site Category Management\" to create some categories"));
}

void TestSelection::tickAllBoxes()
{
    start({ QStringLiteral("Books") }, { { QStringLiteral("A"), 2 }, { QStringLiteral("B"), 1 } });
    auto *allCategories = m_window->findChild<QCheckBox *>(QStringLiteral("chkSiteCategories"));
    auto *allSites = m_window->findChild<QCheckBox *>(QStringLiteral("chkSitesTicked"));
    // Added after the project was opened, so the site count taken then does not include it.
    ProjectFixture::addSites(m_window->database(), { { QStringLiteral("Added behind its back"), 2 } });

    allCategories->click(); // now unticked
    QCOMPARE(m_window->selection().tickedCategoryIds(), QStringList {});
    QCOMPARE(siteNames(), QStringList {});
    // Unticking every category empties the list but does not recount, so the total stays at the 2
    // sites from opening.
    QCOMPARE(m_window->selection().siteTotal(), 2); // no recount
    allCategories->click();
    QCOMPARE(m_window->selection().tickedCategoryIds().size(), 2);
    // Ticking the categories again reads the database afresh, and picks up the third site.
    QCOMPARE(siteNames().size(), 3);

    allSites->click(); // untick every site
    QCOMPARE(
        siteNames(), (QStringList { "A (unticked)", "Added behind its back (unticked)", "B (unticked)" }));
    QCOMPARE(guidance(), QStringLiteral("Please Select Site(s) to Search"));
    // A refresh keeps the site unticks. It does not tick them back.
    m_window->selection().showFilteredRecords();
    QCOMPARE(
        siteNames(), (QStringList { "A (unticked)", "Added behind its back (unticked)", "B (unticked)" }));
    allSites->click();
    m_window->selection().showFilteredRecords();
    QCOMPARE(siteNames(), (QStringList { "A", "Added behind its back", "B" }));
    QCOMPARE(guidance(), QStringLiteral("<ready>"));

    // The boxes show all, some or none; a click on "some" ticks all.
    QCOMPARE(allSites->checkState(), Qt::Checked);
    QCOMPARE(allCategories->checkState(), Qt::Checked);
    userTicksSite(1, false);
    // With one of three sites unticked, the all-sites box shows the partial state.
    QCOMPARE(allSites->checkState(), Qt::PartiallyChecked);
    // A click on the partial state ticks all, not none. The next click then unticks all.
    allSites->click();
    QCOMPARE(allSites->checkState(), Qt::Checked);
    QCOMPARE(siteNames(), (QStringList { "A", "Added behind its back", "B" }));
    allSites->click();
    QCOMPARE(allSites->checkState(), Qt::Unchecked);
    auto *categories = m_window->findChild<QListWidget *>(QStringLiteral("chkCategories"));
    // Unticking one of the two categories puts the all-categories box in its partial state, and a
    // click ticks both again.
    categories->item(0)->setCheckState(Qt::Unchecked);
    QCOMPARE(allCategories->checkState(), Qt::PartiallyChecked);
    allCategories->click();
    QCOMPARE(allCategories->checkState(), Qt::Checked);
    QCOMPARE(m_window->selection().tickedCategoryIds().size(), 2);
}

void TestSelection::siteTickOnlyLooksAtTicks()
{
    start({}, { { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 } });
    // A site added behind the list's back is not picked up by a site tick change: no re-read.
    ProjectFixture::addSites(m_window->database(), { { QStringLiteral("C"), 1 } });
    userTicksSite(0, false);
    QCOMPARE(siteNames(), (QStringList { "A (unticked)", "B" }));
    // B is still ticked, so the panel is ready, and the first search box takes focus.
    QCOMPARE(guidance(), QStringLiteral("<ready>"));
    QLineEdit *first = m_window->searchFields().box(QStringLiteral("1"));
    QVERIFY(first);
    // The box is looked up by field "1" and must be the widget that has focus.
    QCOMPARE(m_window->focusWidget(), first);
}

void TestSelection::selectionShowsEditDeleteStrip()
{
    start({}, { { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 } });
    auto *view = m_window->findChild<QListView *>(QStringLiteral("lstSites"));
    auto *strip = m_window->findChild<QWidget *>(QStringLiteral("panRecordCount"));
    QVERIFY(!strip->isVisibleTo(m_window));
    // Making a row current shows the strip and sets selectedSite to that row (1 here).
    view->setCurrentIndex(view->model()->index(1, 0));
    QVERIFY(strip->isVisibleTo(m_window));
    QCOMPARE(m_window->selection().selectedSite(), 1);
    auto *del = m_window->findChild<QPushButton *>(QStringLiteral("cxDeleteSite"));
    // QRect::right() is left + width - 1, so right() + 1 equal to the strip's width means the
    // delete button ends flush with the strip's right edge.
    QCOMPARE(del->geometry().right() + 1, strip->width());
    // A refresh clears the current site: the strip hides and selectedSite goes back to -1.
    m_window->selection().showFilteredRecords();
    QVERIFY(!strip->isVisibleTo(m_window));
    QCOMPARE(m_window->selection().selectedSite(), -1);
}

// The expected boxes sit two per row at x 144 and 500, each 200 wide. Rows are 32 apart (y 2, then
// 34), and the height is whatever QLineEdit's sizeHint gives on this platform.
void TestSelection::fieldsGrid_data()
{
    QTest::addColumn<int>("fields");
    QTest::addColumn<QList<QRect>>("boxes");
    const int h = QLineEdit().sizeHint().height();
    QTest::newRow("1") << 1 << QList<QRect> { QRect(144, 2, 200, h) };
    QTest::newRow("2") << 2 << QList<QRect> { QRect(144, 2, 200, h), QRect(500, 2, 200, h) };
    QTest::newRow("3") << 3
                       << QList<QRect> { QRect(144, 2, 200, h), QRect(500, 2, 200, h),
                              QRect(144, 34, 200, h) };
}

void TestSelection::fieldsGrid()
{
    QFETCH(int, fields);
    QFETCH(QList<QRect>, boxes);
    start({}, { { QStringLiteral("A"), 1 } });
    Database &db = m_window->database();
    // The project already has field "1". Each pass adds field i, so fields = 3 adds fields 2 and
    // 3.
    for (int i = 2; i <= fields; ++i)
        db.execute(
            QStringLiteral(
                "INSERT INTO keywords (Keyword, Search_Text, Type, Form_Order) VALUES (?1, ?2, 0, ?3)"),
            { QStringLiteral("Field %1").arg(i), QStringLiteral("ZZ%1").arg(i), 100 - i });
    SearchFieldsPanel &panel = m_window->searchFields();
    // Built twice. The second build must replace the first rather than add to it, and must drop
    // the text typed in between.
    panel.cxButton1Click(db);
    panel.findChild<QLineEdit *>(); // keep the container alive
    panel.box(QStringLiteral("1"))->setText(QStringLiteral("typed"));
    panel.cxButton1Click(db); // twice: still one caption and one box per field, text gone
    // Each field has one caption and one box, so 3 fields give 6 controls.
    QCOMPARE(panel.controlCount(), 2 * fields);
    QCOMPARE(panel.text(QStringLiteral("1")), QString());
    for (int i = 0; i < fields; ++i) {
        QLineEdit *box = panel.box(QString::number(i + 1));
        QVERIFY(box);
        QCOMPARE(box->geometry(), boxes.at(i));
    }
    // Only direct children of the container are captions, so labels nested deeper are not counted.
    const auto captions = panel.container()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(captions.size(), fields);
    QCOMPARE(captions.first()->text(), QStringLiteral("Search Term"));
    // Captions start at (4, 4) and are 120 wide. The second column's caption starts at x 360.
    QCOMPARE(captions.first()->geometry().topLeft(), QPoint(4, 4));
    QCOMPARE(captions.first()->width(), 120);
    if (fields > 1)
        QCOMPARE(captions.at(1)->x(), 360);
}

void TestSelection::missingBoxesAndEmptyKeywords()
{
    start({}, { { QStringLiteral("A"), 1 } });
    SearchFieldsPanel &panel = m_window->searchFields();
    // Asking for a field that does not exist gives an empty text and a null box rather than an
    // error.
    QCOMPARE(panel.text(QStringLiteral("999")), QString());
    QVERIFY(!panel.box(QStringLiteral("999")));
    Database &db = m_window->database();
    db.execute(QStringLiteral("DELETE FROM keywords"));
    panel.focusFirstField(db); // no row: nothing happens
    panel.cxButton1Click(db);
    // With no keyword rows, building leaves the panel empty.
    QCOMPARE(panel.controlCount(), 0);
    // A field whose box was never built: focusing does nothing and raises nothing.
    db.execute(
        QStringLiteral("INSERT INTO keywords (ID, Keyword, Search_Text) VALUES (7, 'Late', 'ZZLATE')"));
    panel.focusFirstField(db);
    QVERIFY(m_prompter->shown.isEmpty());

    // A new project rebuilds the panel for its own fields.
    m_window->lifecycle().dxNewProjectClick();
    QVERIFY(panel.box(QStringLiteral("1")));
    QVERIFY(!panel.box(QStringLiteral("7")));
}

void TestSelection::oddNamesAreShownAsTyped()
{
    // Very long, empty and markup-like names must be shown as plain text, with nothing cut,
    // escaped or rendered.
    const QString longName(10000, QLatin1Char('x'));
    // With General as 1, these categories get IDs 2, 3 and 4, so the site in category 4 belongs to
    // the empty-named one.
    start({ QStringLiteral("ID"), QStringLiteral("R&D \"quoted\" <b>bold</b>"), QString() },
        { { QStringLiteral("ID"), 2 }, { QStringLiteral("<b>&amp;</b>"), 3 }, { longName, 1 },
            { QString(), 4 } });
    // The empty name sorts first, and "ID", a column name, is listed like any other name.
    QCOMPARE(m_window->selection().categoryNames(),
        (QStringList { QString(), QStringLiteral("General"), QStringLiteral("ID"),
            QStringLiteral("R&D \"quoted\" <b>bold</b>") }));
    QCOMPARE(siteNames(),
        (QStringList { QString(), QStringLiteral("<b>&amp;</b>"), QStringLiteral("ID"), longName }));
}

void TestSelection::browseCommandsFollowTheSearchedSitesList()
{
    start({}, { { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 }, { QStringLiteral("C"), 1 } });
    // The browse commands move through this list of searched sites, not the site list. It is
    // filled by hand here.
    auto *searched = m_window->findChild<QListWidget *>(QStringLiteral("lstSelectSite"));
    searched->addItems({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    // Gives one digit per command, in the order First, Prev, Next, Last: 1 when enabled, 0 when
    // not.
    auto enabled = [this] {
        QString s;
        for (const char *name : { "dxFirst", "dxPrev", "dxNext", "dxLast" })
            s += m_window->findChild<QAction *>(QString::fromLatin1(name))->isEnabled() ? QLatin1Char('1')
                                                                                        : QLatin1Char('0');
        return s;
    };
    SiteSelection &sel = m_window->selection();
    sel.dxNextClick(); // none selected: the first
    QCOMPARE(searched->currentRow(), 0);
    // At row 0, First and Prev are disabled and Next and Last are enabled, giving "0011".
    QCOMPARE(enabled(), QStringLiteral("0011"));
    sel.dxNextClick();
    QCOMPARE(searched->currentRow(), 1);
    QCOMPARE(enabled(), QStringLiteral("1111"));
    sel.dxLastClick();
    QCOMPARE(searched->currentRow(), 2);
    // At the last row (2), only First and Prev are enabled, giving "1100".
    QCOMPARE(enabled(), QStringLiteral("1100"));
    sel.dxFirstClick();
    QCOMPARE(searched->currentRow(), 0);
    sel.dxPrevClick(); // before the first: none selected
    QCOMPARE(searched->currentRow(), -1);
    // With no row current, every command is enabled, giving "1111".
    QCOMPARE(enabled(), QStringLiteral("1111"));
    sel.dxPrevClick(); // none stays none
    QCOMPARE(searched->currentRow(), -1);
}

QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
