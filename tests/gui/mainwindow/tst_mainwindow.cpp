/*
 * Tests of the main window run through MainWindowHarness, whose fake browsers, scripted prompter
 * (it records each message's text and answers from queued values) and project files made by
 * ProjectFixture stand in for the user's surroundings. init gives every test function a fresh
 * harness and cleanup destroys it, so no window, message or file carries over. startSearch builds
 * a three-site project and runs a search so that each site has a browser for the result keys, and
 * liveBrowsers skips browsers already destroyed. The checks cover reopening projects, keyboard
 * reach of the ribbon and its overflow menu, layout in narrow windows, the about box, verdicts of
 * background site checks, and files handed over by another copy, which must wait until every
 * question, dialog or menu is closed.
 */
#include "core/store/cataloguestore.h"
#include "core/store/textlines.h"
#include "gui/learn/backgroundchecks.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/mainwindow/splash.h"
#include "gui/project/projectlifecycle.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/selection/siteselection.h"
#include "gui/widgets/ribbon.h"
#include "mainwindowharness.h"
#include "projectfixture.h"

#include "core/store/database.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The sites of a project file on disk, by name.
QStringList siteNamesIn(const QString &path)
{
    // A connection of its own on the file, apart from the window's database, so the names are what
    // a save actually wrote to disk.
    Database db;
    db.open(path);
    ResultTable rows = db.query(QStringLiteral("SELECT site_name FROM sites ORDER BY site_name"));
    QStringList names;
    // The cursor is tested with eof() before each read and moved with next() after it; a file with
    // no sites gives an empty list, and ORDER BY keeps the comparison independent of insertion
    // order.
    for (; !rows.eof(); rows.next())
        names << rows.text(QStringLiteral("site_name"));
    return names;
}

// Names as the window's site list shows them, in its order; an empty list when no category is
// ticked.
QStringList listedSites(TfrmMain &w)
{
    QStringList names;
    for (int i = 0; i < w.selection().sites().count(); ++i)
        names << w.selection().sites().entry(i).name;
    return names;
}

// Runs what inside an event loop of its own, as the program's commands run inside the
// application's loop: a dialog's exec() inside it is then a loop within a loop.
void inTheEventLoop(const std::function<void()> &what)
{
    // singleShot(0) defers what until exec() is running, so it runs inside this loop; quit() after
    // it returns ends exec().
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        what();
        loop.quit();
    });
    loop.exec();
}

} // namespace

// Each test function gets a new harness through init() and cleanup(), so its windows and prompter
// start empty.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reopenedProjectWithNothingTickedShowsItsSites_data();
    void reopenedProjectWithNothingTickedShowsItsSites();
    void dialogCommandsKeepTheirEllipsis();
    void resultKeys_data();
    void resultKeys();
    void resultKeysDoNothingOutsideASearch();
    void quitKeyAsksAboutUnsavedChanges();
    void tabStaysOutOfTheRibbon();
    void theRibbonIsReachedFromTheKeyboard();
    void testSitesNeedsSites();
    void aNarrowWindowKeepsTheAddressReadable();
    void aNarrowRibbonMovesCommandsIntoItsMenu();
    void siteButtonsStayAfterASave();
    void aboutBoxTellsVersionsAndCloses();
    void progressBarOnlyWhileLoading();
    void aLaterVerdictIsStoredOnlyOnTheSiteItWasFor();
    void handedOverFileWaitsForTheQuestionOnShow();
    void handedOverFileWaitsForOpenWindows_data();
    void handedOverFileWaitsForOpenWindows();
    void onlyTheLastFileHandedOverMeanwhileIsOpened();

private:
    TfrmMain &startSearch();
    QList<FakeBrowser *> liveBrowsers() const;

private:
    // Owned here so that cleanup() destroys it; QtTest calls cleanup() after each test function, a
    // failed one included.
    std::unique_ptr<MainWindowHarness> m_h;
};

void TestMainWindow::init()
{
    m_h = std::make_unique<MainWindowHarness>();
}

void TestMainWindow::cleanup()
{
    m_h.reset();
}

void TestMainWindow::reopenedProjectWithNothingTickedShowsItsSites_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("Open Project") << QStringLiteral("open");
    QTest::newRow("recent list") << QStringLiteral("recent");
    QTest::newRow("command line of a second copy") << QStringLiteral("outside");
}

void TestMainWindow::reopenedProjectWithNothingTickedShowsItsSites()
{
    QFETCH(QString, route);
    // Two sites, filed under category ids 2 and 1, so that ticking both categories lists both
    // sites.
    const QString project
        = ProjectFixture::create(m_h->filePath(QStringLiteral("p.tdl")), { QStringLiteral("Auctions") },
            { { QStringLiteral("Site One"), 2 }, { QStringLiteral("Site Two"), 1 } });
    // Written before start() so the recent-files pane lists this project as its first entry.
    TextLines::write(m_h->filePath(QStringLiteral("mru.txt")), { project });
    TfrmMain &w = m_h->start();
    QCOMPARE(w.selection().sites().count(), 2);

    // The user unticks every category: no site is listed.
    auto *categories = w.findChild<QListWidget *>(QStringLiteral("chkCategories"));
    QVERIFY(categories);
    QCOMPARE(categories->count(), 2);
    for (int i = 0; i < categories->count(); ++i)
        categories->item(i)->setCheckState(Qt::Unchecked);
    // The state each route must overturn: reopening the same file ticks its categories again.
    QCOMPARE(w.selection().sites().count(), 0);

    if (route == QLatin1String("open")) {
        // The scripted prompter answers the open-file question with this path.
        m_h->prompter.fileNames << project;
        w.lifecycle().dxOpenProjectClick();
    } else if (route == QLatin1String("recent")) {
        auto *pane = w.findChild<QListWidget *>(QStringLiteral("dxBarApplicationMenu1ExtraPane"));
        QVERIFY(pane);
        QCOMPARE(pane->item(0)->toolTip(), project); // the file name shows, its path in the tooltip
        QCOMPARE(pane->item(0)->text(), QStringLiteral("p.tdl"));
        // Emitting the signal directly runs the pane's click handling without needing a mouse
        // position.
        emit pane->itemClicked(pane->item(0));
    } else {
        w.activateFromOutside(project);
    }

    // The joined texts go into the failure message, so a stray question is named in the test log.
    QVERIFY2(m_h->prompter.shown.isEmpty(), qPrintable(m_h->prompter.shown.join(QLatin1Char('\n'))));
    QCOMPARE(w.lifecycle().projectFileName(), project);
    // Every category is ticked again, listed by id in the order "2", "1".
    QCOMPARE(w.selection().tickedCategoryIds(), (QStringList { QStringLiteral("2"), QStringLiteral("1") }));
    QCOMPARE(w.selection().sites().count(), 2);
}

void TestMainWindow::dialogCommandsKeepTheirEllipsis()
{
    TfrmMain &w = m_h->create();
    auto *action = w.findChild<QAction *>(QStringLiteral("dxSaveProjectAs"));
    QVERIFY(action);
    int buttons = 0;
    for (QToolButton *button : w.findChildren<QToolButton *>()) {
        // Skips buttons of other actions and icon-only ones, which show no caption to check.
        if (button->defaultAction() != action || button->toolButtonStyle() == Qt::ToolButtonIconOnly)
            continue;
        ++buttons;
        // As shown: the letter of its Alt key is underlined, not written.
        QCOMPARE(button->text().remove(QLatin1Char('&')), QStringLiteral("Save Project As..."));
    }
    QCOMPARE(buttons, 2); // the ribbon and the application menu
    // Enabling and disabling hands the action's texts to its buttons again.
    action->setEnabled(false);
    action->setEnabled(true);
    auto *ribbonButton = w.findChild<QToolButton *>(QStringLiteral("dxSaveProjectAs"));
    QVERIFY(ribbonButton);
    // The raw text keeps the mnemonic marker and the three dots after the action was enabled
    // again.
    QCOMPARE(ribbonButton->text(), QStringLiteral("Save Project &As..."));
}

TfrmMain &TestMainWindow::startSearch()
{
    // Three sites, all in category 1, so rows 0 to 2 exist for the next and previous keys.
    const QString project = ProjectFixture::create(m_h->filePath(QStringLiteral("p.tdl")), {},
        { { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 }, { QStringLiteral("C"), 1 } });
    TfrmMain &w = m_h->start(project, QSize(1400, 900));
    // Key clicks are sent to the window, so it must be active first; a failure only warns because
    // this function returns a reference and QVERIFY cannot return from it, and the caller's own
    // checks then fail.
    QApplication::setActiveWindow(&w);
    if (!QTest::qWaitForWindowActive(&w))
        qWarning("the window did not become active");
    if (QLineEdit *box = w.searchFields().box(QStringLiteral("1")))
        box->setText(QStringLiteral("term"));
    // Set before Go so the search starts with these limits.
    w.searchRun().setLoadLimits(100, 100);
    w.resultsPane().bGoClick();
    // Every site's turn, so that the keys meet a browser on each.
    if (!QTest::qWaitFor([&w] { return w.searchRun().waitingCount() == 0; }))
        qWarning("sites still wait for their turn");
    return w;
}

QList<FakeBrowser *> TestMainWindow::liveBrowsers() const
{
    QList<FakeBrowser *> live;
    // Each entry is tested for null and unwrapped with data(), so browsers already destroyed are
    // left out rather than dereferenced.
    for (const auto &b : m_h->fakeBrowsers.created) {
        if (b)
            live << b.data();
    }
    return live;
}

void TestMainWindow::resultKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("row"); // the searched site on show afterwards
    QTest::addColumn<QString>("call"); // what the browser on show was asked to do

    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // From row 0 of three, next goes to row 1.
    QTest::newRow("Ctrl+Tab: next site") << int(Qt::Key_Tab) << ctrl << 1 << QString();
    QTest::newRow("Ctrl+PgDn: next site") << int(Qt::Key_PageDown) << ctrl << 1 << QString();
    // From row 0, previous wraps to the last row, 2; Shift+Tab arrives as Key_Backtab, hence that
    // key.
    QTest::newRow("Ctrl+Shift+Tab: previous, wrapping")
        << int(Qt::Key_Backtab) << ctrlShift << 2 << QString();
    QTest::newRow("Ctrl+PgUp: previous, wrapping") << int(Qt::Key_PageUp) << ctrl << 2 << QString();
    // Browser commands leave the shown site unchanged, so row stays 0.
    QTest::newRow("Alt+Left: back") << int(Qt::Key_Left) << int(Qt::AltModifier) << 0
                                    << QStringLiteral("back");
    QTest::newRow("Alt+Right: forward")
        << int(Qt::Key_Right) << int(Qt::AltModifier) << 0 << QStringLiteral("forward");
    QTest::newRow("F5: reload") << int(Qt::Key_F5) << 0 << 0 << QStringLiteral("refresh");
    QTest::newRow("Ctrl+R: reload") << int(Qt::Key_R) << ctrl << 0 << QStringLiteral("refresh");
    QTest::newRow("Escape: stop") << int(Qt::Key_Escape) << 0 << 0 << QStringLiteral("stop");
    QTest::newRow("Ctrl+L: address") << int(Qt::Key_L) << ctrl << 0 << QStringLiteral("address");
}

void TestMainWindow::resultKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, row);
    QFETCH(QString, call);

    TfrmMain &w = startSearch();
    QVERIFY(w.resultsPane().inSearchMode());
    auto *searched = w.findChild<QListWidget *>(QStringLiteral("lstSelectSite"));
    QCOMPARE(searched->count(), 3);
    // The search begins on the first site.
    QCOMPARE(searched->currentRow(), 0);
    auto *shown = qobject_cast<FakeBrowser *>(w.resultsPane().currentBrowser());
    QVERIFY(shown);
    // Both signals say true so that Back and Forward are available when the key arrives.
    emit shown->canGoBackChanged(true);
    emit shown->canGoForwardChanged(true);
    // The finished address is what the address box shows, and what Ctrl+L must select.
    shown->finishLoad(QUrl(QStringLiteral("http://a.test/found")), QStringLiteral("A"));
    // Stop needs a load in progress: a new navigation after the finished load starts one.
    if (call == QLatin1String("stop"))
        shown->navigate(QStringLiteral("http://a.test/next"));

    QTest::keyClick(&w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(searched->currentRow(), row);
    QCOMPARE(w.resultsPane().currentSiteIndex(), row);
    // Only the shown browser may receive a call, exactly one and only of the row's kind; every
    // other live browser must have none, so a key never reaches all sites.
    for (FakeBrowser *b : liveBrowsers()) {
        const bool asked = b == shown;
        QCOMPARE(b->backCalls, asked && call == QLatin1String("back") ? 1 : 0);
        QCOMPARE(b->forwardCalls, asked && call == QLatin1String("forward") ? 1 : 0);
        QCOMPARE(b->refreshCalls, asked && call == QLatin1String("refresh") ? 1 : 0);
        QCOMPARE(b->stopCalls, asked && call == QLatin1String("stop") ? 1 : 0);
    }
    auto *edLink2 = w.findChild<QLineEdit *>(QStringLiteral("edLink2"));
    // Only Ctrl+L moves the focus to the address box.
    QCOMPARE(edLink2->hasFocus(), call == QLatin1String("address"));
    if (call == QLatin1String("address"))
        QCOMPARE(edLink2->selectedText(), QStringLiteral("http://a.test/found"));
}

void TestMainWindow::resultKeysDoNothingOutsideASearch()
{
    TfrmMain &w = startSearch();
    auto *shown = qobject_cast<FakeBrowser *>(w.resultsPane().currentBrowser());
    QVERIFY(shown);
    // Nothing loads: Stop is disabled, and so is its key.
    shown->finishLoad(QUrl(QStringLiteral("http://a.test/found")), QStringLiteral("A"));
    // With nothing loading the button is disabled, and the Escape key must do nothing either.
    QVERIFY(!w.findChild<QToolButton *>(QStringLiteral("bStop1"))->isEnabled());
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(shown->stopCalls, 0);

    // Leaving search mode: after this neither Ctrl+Tab nor F5 may start a search or reload a page.
    w.findChild<QPushButton *>(QStringLiteral("cxSearchAgain"))->click();
    QVERIFY(!w.resultsPane().inSearchMode());
    QTest::keyClick(&w, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_F5);
    QVERIFY(!w.resultsPane().inSearchMode());
    for (FakeBrowser *b : liveBrowsers())
        QCOMPARE(b->refreshCalls, 0);
}

void TestMainWindow::quitKeyAsksAboutUnsavedChanges()
{
    TfrmMain &w = startSearch();
    // The project is marked modified so Ctrl+Q must ask; messages from startSearch are cleared so
    // only the quit's question is counted.
    w.SetDirty();
    m_h->prompter.clear();
    // Cancel: the window stays, with its changes, and the next quit asks again.
    m_h->prompter.cancels = 1;
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(m_h->prompter.shown, QStringList { QStringLiteral("Save Changes to Active Project?") });
    QVERIFY(w.isVisible());
    QVERIFY(w.lifecycle().isModified());
    m_h->prompter.clear();
    // The answer false declines to save, and the quit then goes ahead and hides the window.
    m_h->prompter.answers << false;
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(m_h->prompter.shown, QStringList { QStringLiteral("Save Changes to Active Project?") });
    QVERIFY(!w.isVisible());
}

void TestMainWindow::tabStaysOutOfTheRibbon()
{
    TfrmMain &w = startSearch();
    // Leaves search mode so the search fields are on show and can take the focus.
    w.findChild<QPushButton *>(QStringLiteral("cxSearchAgain"))->click();
    QLineEdit *box = w.searchFields().box(QStringLiteral("1"));
    QVERIFY(box);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // From the first search box, Tab reaches bGo and then chkDisablePopups.
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.findChild<QWidget *>(QStringLiteral("bGo")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.findChild<QWidget *>(QStringLiteral("chkDisablePopups")));

    // Round the whole window: never a ribbon control.
    auto *ribbon = w.findChild<QWidget *>(QStringLiteral("dxRibbon"));
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        // Fails as well if Tab ever leaves no widget with the focus.
        QVERIFY(focus);
        QVERIFY2(!ribbon->isAncestorOf(focus), qPrintable(focus->objectName()));
    }
}

void TestMainWindow::theRibbonIsReachedFromTheKeyboard()
{
    const QString project = ProjectFixture::create(m_h->filePath(QStringLiteral("p.tdl")), {},
        { { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 } });
    TfrmMain &w = m_h->start(project);
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // No site ticked: Test Sites says so at once.
    auto *sites = w.findChild<QListView *>(QStringLiteral("lstSites"));
    // Every site unticked through the model's check state, as a click on each box would do.
    for (int row = 0; row < sites->model()->rowCount(); ++row)
        sites->model()->setData(sites->model()->index(row, 0), Qt::Unchecked, Qt::CheckStateRole);
    QLineEdit *box = w.searchFields().box(QStringLiteral("1"));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // An empty name stands for no focused widget, so the comparisons never dereference null.
    const auto focused
        = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };

    // F10 enters the ribbon at its first command; the arrows walk the usable ones, the disabled
    // site steps passed over; Escape gives the focus back.
    QTest::keyClick(box, Qt::Key_F10);
    QCOMPARE(focused(), QStringLiteral("ribbonAppButton"));
    MainWindowHarness::shot(&w, QStringLiteral("ribbon-keys"));
    QStringList walked;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        walked << focused();
    }
    QCOMPARE(walked,
        (QStringList { QStringLiteral("dxNewProject"), QStringLiteral("dxOpenProject"),
            QStringLiteral("dxSaveProjectAs"), QStringLiteral("dxSiteCategoryManagement"),
            QStringLiteral("dxImportBacklinks") }));
    // Left from the fifth command steps back one, to dxSiteCategoryManagement.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(focused(), QStringLiteral("dxSiteCategoryManagement"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(box->hasFocus());

    // Alt pressed and released alone does the same; Enter runs the command with the focus.
    QTest::keyPress(box, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(box, Qt::Key_Alt, Qt::NoModifier);
    QCOMPARE(focused(), QStringLiteral("ribbonAppButton"));
    // Test Sites is enabled because the project has sites, only none ticked, so it can be walked
    // to and run.
    while (focused() != QLatin1String("dxTestSites"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    m_h->prompter.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(
        m_h->prompter.shown, QStringList { QStringLiteral("No Sites Selected - Please Select one or more") });
    // Running a command hands the focus back out of the ribbon.
    QVERIFY(!w.findChild<QWidget *>(QStringLiteral("dxRibbon"))->isAncestorOf(QApplication::focusWidget()));

    // Each command has its underlined letter, and the frequent ones a key, told in the tooltip.
    m_h->prompter.clear();
    // Alt+T through the underlined letter and Ctrl+Shift+T through the shortcut each run Test
    // Sites, giving two messages; QTRY allows them to arrive later.
    QTest::keyClick(box, Qt::Key_T, Qt::AltModifier);
    QTest::keyClick(box, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(m_h->prompter.shown.size(), 2);
    QCOMPARE(
        w.findChild<QToolButton *>(QStringLiteral("dxTestSites"))->text(), QStringLiteral("&Test Sites"));
    QVERIFY(w.findChild<QToolButton *>(QStringLiteral("dxImportBacklinks"))
                ->toolTip()
                .contains(QStringLiteral("Ctrl+D")));
}

void TestMainWindow::aNarrowWindowKeepsTheAddressReadable()
{
    TfrmMain &w = startSearch();
    auto *launch = w.findChild<QPushButton *>(QStringLiteral("bLaunch"));
    auto *address = w.findChild<QLineEdit *>(QStringLiteral("edLink2"));
    QVERIFY(launch && address);
    QCOMPARE(launch->text(), QStringLiteral("Launch in Default Web Browser"));
    // A small screen: the buttons show their icons, their captions in tooltips, and the address
    // keeps room for about 30 characters.
    w.resize(1024, 700);
    QTRY_VERIFY(launch->text().isEmpty());
    QCOMPARE(launch->toolTip(), QStringLiteral("Launch in Default Web Browser"));
    QVERIFY(w.findChild<QPushButton *>(QStringLiteral("bCopy"))->text().isEmpty());
    // With an average character width of 7 pixels, for example, the box must be at least 210
    // pixels wide.
    QVERIFY2(address->width() >= address->fontMetrics().averageCharWidth() * 30,
        qPrintable(QString::number(address->width())));
    MainWindowHarness::shot(&w, QStringLiteral("small-screen"));
    // Wide again: the captions come back.
    w.resize(1600, 900);
    QTRY_COMPARE(launch->text(), QStringLiteral("Launch in Default Web Browser"));
}

void TestMainWindow::aNarrowRibbonMovesCommandsIntoItsMenu()
{
    TfrmMain &w = m_h->start();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *ribbon = w.findChild<Ribbon *>(QStringLiteral("dxRibbon"));
    auto *more = w.findChild<QToolButton *>(QStringLiteral("ribbonOverflow"));
    QVERIFY(ribbon && more);
    // Every command whole, in the window or in the menu, never squeezed: the shown ones keep the
    // width their captions ask for and end inside the ribbon, the rest are in the menu in order.
    const auto checkFits = [&] {
        QStringList inRibbon;
        QString last;
        int all = 0;
        for (QToolButton *button : ribbon->findChildren<QToolButton *>()) {
            // Only buttons whose class property is ribbonLarge count as commands; others in the
            // ribbon are ignored.
            if (button->property("class").toString() != QLatin1String("ribbonLarge"))
                continue;
            ++all;
            // last ends as the final command in child order, shown or not, which is where overflow
            // must end.
            last = button->objectName();
            if (!button->isVisible())
                continue;
            inRibbon << button->objectName();
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->objectName()));
            // The right edge of each shown button, in ribbon coordinates, must not pass the left
            // edge of the overflow button, unless that button is hidden.
            QVERIFY2(
                button->mapTo(ribbon, QPoint(button->width(), 0)).x() <= more->mapTo(ribbon, QPoint()).x()
                    || more->isHidden(),
                qPrintable(button->objectName()));
        }
        QStringList inMenu;
        for (QAction *a : ribbon->overflowActions())
            inMenu << a->objectName();
        QCOMPARE(more->isVisible(), !inMenu.isEmpty());
        // Each command is in exactly one place, the ribbon or the menu.
        QCOMPARE(inRibbon.size() + inMenu.size(), all);
        // Commands leave from the end, so the menu's last entry is the ribbon's last command.
        if (!inMenu.isEmpty())
            QCOMPARE(inMenu.last(), last);
    };
    // Wide enough for every command: no menu.
    w.resize(2600, 900);
    // Layout follows the resize event, so the width is waited for before checking.
    QTRY_COMPARE(ribbon->width(), 2600);
    checkFits();
    QVERIFY(more->isHidden());
    w.resize(760, 600);
    QTRY_VERIFY(more->isVisible());
    checkFits();
    MainWindowHarness::shot(&w, QStringLiteral("narrow-ribbon"));
    const QList<QAction *> moved = ribbon->overflowActions();
    // At 760 pixels at least two commands no longer fit.
    QVERIFY(moved.size() >= 2);
    for (QAction *a : moved)
        QVERIFY(ribbon->overflowMenu()->actions().contains(a));
    // The menu is the last command of the ribbon's keyboard walk; Enter opens it, and its
    // commands run from there.
    QTest::keyClick(&w, Qt::Key_F10);
    // Left from the first command wraps round to the last, which is the overflow button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), more);
    QTest::keyClick(more, Qt::Key_Return);
    QTRY_VERIFY(ribbon->overflowMenu()->isVisible());
    MainWindowHarness::shot(ribbon->overflowMenu(), QStringLiteral("narrow-ribbon-menu"));
    ribbon->overflowMenu()->close();
    // Wide again: everything back in the ribbon.
    w.resize(2600, 900);
    QTRY_VERIFY(more->isHidden());
    QVERIFY(ribbon->overflowActions().isEmpty());
}

void TestMainWindow::testSitesNeedsSites()
{
    TfrmMain &w = m_h->start();
    auto *test = w.findChild<QAction *>(QStringLiteral("dxTestSites"));
    QVERIFY(!test->isEnabled());
    // A site stored directly, then siteAdded() tells the window, which enables Test Sites.
    CatalogueStore(w.database())
        .addSite({ QStringLiteral("1"), QStringLiteral("Shop"), SiteRecipe(), false });
    w.siteAdded();
    QVERIFY(test->isEnabled());
}

void TestMainWindow::siteButtonsStayAfterASave()
{
    const QString project = ProjectFixture::create(m_h->filePath(QStringLiteral("p.tdl")), {},
        { { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 } });
    TfrmMain &w = m_h->start(project);
    auto *sites = w.findChild<QListView *>(QStringLiteral("lstSites"));
    // Selecting row 1 shows the strip and the Edit and Delete buttons that must survive the save.
    sites->setCurrentIndex(sites->model()->index(1, 0));
    w.selection().lstSitesClick();
    auto *strip = w.findChild<QWidget *>(QStringLiteral("panRecordCount"));
    QVERIFY(strip->isVisible());
    w.SetDirty();
    // The project is marked modified first so the save runs and reports "Project Saved!".
    w.lifecycle().dxSaveProjectClick();
    QCOMPARE(m_h->prompter.shown, QStringList { QStringLiteral("Project Saved!") });
    QVERIFY(strip->isVisible());
    QVERIFY(w.findChild<QPushButton *>(QStringLiteral("cxEditSite"))->isVisible());
    QVERIFY(w.findChild<QPushButton *>(QStringLiteral("cxDeleteSite"))->isVisible());
}

void TestMainWindow::aboutBoxTellsVersionsAndCloses()
{
    // aboutDetails() is static, so it is checked before any window exists; only the prefix of the
    // Chromium part is tested, while Qt's part uses the runtime version from qVersion().
    const QString details = TfrmMain::aboutDetails();
    for (const QString &part : { QStringLiteral("Version 1.0.0"), QStringLiteral("Licence: Proprietary"),
             QStringLiteral("Qt ") + QString::fromLatin1(qVersion()), QStringLiteral("Chromium ") })
        QVERIFY2(details.contains(part), qPrintable(details));

    TfrmMain &w = m_h->create();
    TfrmSplash *splash = w.splash();
    auto *close = splash->findChild<QPushButton *>(QStringLiteral("bClose"));
    auto *lines = splash->findChild<QLabel *>(QStringLiteral("labAbout"));
    QVERIFY(close && lines);
    // isVisibleTo(splash) tests the button relative to the splash, whether or not the splash
    // itself is shown.
    QVERIFY(!close->isVisibleTo(splash));
    splash->setAboutDetails(details);
    splash->show();
    QVERIFY(close->isVisible());
    QCOMPARE(lines->text(), details);
    close->click();
    QVERIFY(!splash->isVisible());
    // An empty text hides the Close button and the label again.
    splash->setAboutDetails(QString());
    QVERIFY(!close->isVisibleTo(splash));
    QVERIFY(!lines->isVisibleTo(splash));
}

void TestMainWindow::progressBarOnlyWhileLoading()
{
    TfrmMain &w = startSearch();
    auto *bar = w.findChild<QProgressBar *>(QStringLiteral("pb"));
    auto *stop = w.findChild<QToolButton *>(QStringLiteral("bStop1"));
    auto *shown = qobject_cast<FakeBrowser *>(w.resultsPane().currentBrowser());
    QVERIFY(bar && stop && shown);
    QVERIFY(!bar->isVisible());
    QVERIFY(stop->isEnabled()); // the page is loading
    // 40 of 100 shows the bar.
    emit shown->progressChange(40, 100);
    QVERIFY(bar->isVisible());
    // Reaching 100 of 100 alone is not the end; the bar hides once the load has finished.
    emit shown->progressChange(100, 100);
    shown->finishLoad(QUrl(QStringLiteral("http://a.test/found")), QStringLiteral("A"));
    QVERIFY(!bar->isVisible());
    QVERIFY(!stop->isEnabled());
    // A new navigation is a load again, so Stop comes back.
    shown->navigate(QStringLiteral("http://a.test/next"));
    QVERIFY(stop->isEnabled());
}

// QTEST_MAIN expands to main(), which needs only the class declaration; the member definitions
// after it still belong to the same class.
QTEST_MAIN(TestMainWindow)
void TestMainWindow::aLaterVerdictIsStoredOnlyOnTheSiteItWasFor()
{
    TfrmMain &w = m_h->start();
    CatalogueStore store(w.database());
    CatalogueStore::Site site { QStringLiteral("1"), QStringLiteral("Shop"), SiteRecipe(), true };
    // A learnt address carrying the search placeholder and a csrf value bound to one visit.
    site.recipe.addressTemplate = QStringLiteral("http://shop.test/find?q=[ZPQ-SEARCH-TERM]&csrf=old");
    site.recipe.formPage = QStringLiteral("http://shop.test/");
    const QString id = store.addSite(site);
    const SiteRecipe stored = store.recipe(id);
    // The verdict differs from what was stored only in its volatile fields and its way.
    SiteRecipe checked = stored;
    checked.volatileFields = QStringList { QStringLiteral("csrf") };
    checked.way = SiteRecipe::Way::Fresh;
    // Marked clean so that a modified project afterwards can only come from the verdict.
    w.lifecycle().SetClean();

    // The verdict for the site as saved: stored, the project modified, the user told.
    emit w.siteChecks().decided(
        id, QStringLiteral("Shop"), stored, checked, QStringLiteral("will load the form first"));
    QCOMPARE(store.recipe(id), checked);
    QVERIFY(w.lifecycle().isModified());
    // The notice is the site name, a colon and the verdict's text: "Shop" and "will load the form
    // first" give this line.
    QCOMPARE(w.notice(), QStringLiteral("Shop: will load the form first"));
    QVERIFY(w.findChild<QLabel *>(QStringLiteral("panNotice"))->isVisible());

    // The user changed the site's address meanwhile: a verdict on the old one changes nothing and
    // tells nothing.
    site.recipe.addressTemplate = QStringLiteral("http://shop.test/search?q=[ZPQ-SEARCH-TERM]");
    // The verdict still carries the recipe it was checked against, which no longer matches the
    // stored one, so it must be dropped.
    store.updateSite(id, site);
    const SiteRecipe edited = store.recipe(id);
    w.lifecycle().SetClean();
    emit w.siteChecks().decided(id, QStringLiteral("Shop"), stored, checked, QStringLiteral("will type"));
    QCOMPARE(store.recipe(id), edited);
    QVERIFY(!w.lifecycle().isModified());
    // The earlier notice stays; the dropped verdict shows no text of its own.
    QCOMPARE(w.notice(), QStringLiteral("Shop: will load the form first"));
    // Nor on a site deleted meanwhile.
    store.deleteSite(id);
    // The recipe passed is the last one stored, so only the deletion can stop the verdict.
    emit w.siteChecks().decided(id, QStringLiteral("Shop"), edited, checked, QStringLiteral("will type"));
    QVERIFY(!w.lifecycle().isModified());
    QVERIFY(m_h->prompter.shown.isEmpty());
}

void TestMainWindow::handedOverFileWaitsForTheQuestionOnShow()
{
    const QString a = ProjectFixture::create(m_h->filePath(QStringLiteral("a.tdl")), {},
        { { QStringLiteral("A-one"), 1 }, { QStringLiteral("A-two"), 1 } });
    const QString b = ProjectFixture::create(m_h->filePath(QStringLiteral("b.tdl")), {},
        { { QStringLiteral("B-one"), 1 }, { QStringLiteral("B-two"), 1 } });
    // The window starts on a.tdl; b.tdl is handed over later.
    TfrmMain &w = m_h->start(a);
    auto *sites = w.findChild<QListView *>(QStringLiteral("lstSites"));
    // Row 1 is A-two, the site the Delete button will ask about.
    sites->setCurrentIndex(sites->model()->index(1, 0));
    w.selection().lstSitesClick();

    // While "delete A-two?" waits for its answer, another copy hands b.tdl over.
    bool openedWhileAsked = false;
    // Runs while a message awaits its answer; it hands b.tdl over and waits up to 300 ms to see
    // whether b.tdl opens before the answer is given.
    m_h->prompter.whileShown = [&](const QString &text) {
        if (!text.contains(QStringLiteral("delete")))
            return;
        w.activateFromOutside(b);
        openedWhileAsked = QTest::qWaitFor([&] { return w.lifecycle().projectFileName() == b; }, 300);
    };
    m_h->prompter.answers << true << true; // delete; save before opening b.tdl
    w.findChild<QPushButton *>(QStringLiteral("cxDeleteSite"))->click();

    // b.tdl did not open while the question was up.
    QVERIFY(!openedWhileAsked);
    // The answer deleted the site of the project it was asked about.
    QCOMPARE(w.lifecycle().projectFileName(), a);
    QCOMPARE(listedSites(w), QStringList { QStringLiteral("A-one") });
    QVERIFY(w.lifecycle().isModified());

    // b.tdl opens only after the question has closed; the deletion left a.tdl modified, so the
    // save question comes first and the answer true saves it.
    QTRY_COMPARE(w.lifecycle().projectFileName(), b);
    QCOMPARE(m_h->prompter.shown,
        (QStringList { QStringLiteral("Are you sure you wish to delete \"A-two\"?"),
            QStringLiteral("Save Changes to Active Project before opening b.tdl?"),
            QStringLiteral("Project Saved!") }));
    // On disk a.tdl lost A-two and b.tdl is unchanged.
    QCOMPARE(siteNamesIn(a), QStringList { QStringLiteral("A-one") });
    QCOMPARE(siteNamesIn(b), (QStringList { QStringLiteral("B-one"), QStringLiteral("B-two") }));
    QCOMPARE(listedSites(w), (QStringList { QStringLiteral("B-one"), QStringLiteral("B-two") }));
    QVERIFY(!w.lifecycle().isModified());
}

void TestMainWindow::handedOverFileWaitsForOpenWindows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("modal dialog in its own loop") << QStringLiteral("exec");
    QTest::newRow("window-modal dialog") << QStringLiteral("open");
    QTest::newRow("menu") << QStringLiteral("menu");
}

void TestMainWindow::handedOverFileWaitsForOpenWindows()
{
    QFETCH(QString, kind);
    // Projects with the fixture's default content; only the file names matter here.
    const QString a = ProjectFixture::create(m_h->filePath(QStringLiteral("a.tdl")));
    const QString b = ProjectFixture::create(m_h->filePath(QStringLiteral("b.tdl")));
    TfrmMain &w = m_h->start(a);

    bool openedMeanwhile = false;
    const auto handOverMeanwhile = [&] {
        w.activateFromOutside(b);
        openedMeanwhile = QTest::qWaitFor([&] { return w.lifecycle().projectFileName() == b; }, 300);
    };
    QString projectAfterClosing;
    // Inside an event loop, the dialog's exec() below becomes a loop within a loop, as in a
    // running program.
    inTheEventLoop([&] {
        if (kind == QLatin1String("exec")) {
            QDialog dialog(&w);
            // Fires inside exec()'s own loop, while the dialog is shown.
            QTimer::singleShot(0, &dialog, [&] {
                handOverMeanwhile();
                dialog.reject();
                // Handed over in the same pass as the click that closed the window, before exec()
                // has returned.
                w.activateFromOutside(b);
            });
            dialog.exec();
        } else if (kind == QLatin1String("open")) {
            QDialog dialog(&w);
            // open() shows the dialog window-modal and returns at once, so the handover happens
            // while it is on screen.
            dialog.open();
            handOverMeanwhile();
            dialog.reject();
        } else {
            QMenu menu(&w);
            menu.addAction(QStringLiteral("Item"));
            // popup() shows the menu without blocking, so the handover meets an open menu.
            menu.popup(w.mapToGlobal(QPoint(40, 40)));
            handOverMeanwhile();
            menu.close();
        }
        // What the command does once its window has closed still meets its own project.
        projectAfterClosing = w.lifecycle().projectFileName();
    });

    // No opening while any of the three was shown; the file opens only later, after it closed.
    QVERIFY(!openedMeanwhile);
    QCOMPARE(projectAfterClosing, a);
    QTRY_COMPARE(w.lifecycle().projectFileName(), b);
    QVERIFY(m_h->prompter.shown.isEmpty());
}

void TestMainWindow::onlyTheLastFileHandedOverMeanwhileIsOpened()
{
    const QString a = ProjectFixture::create(m_h->filePath(QStringLiteral("a.tdl")));
    const QString b = ProjectFixture::create(m_h->filePath(QStringLiteral("b.tdl")));
    const QString c = ProjectFixture::create(m_h->filePath(QStringLiteral("c.tdl")));
    TfrmMain &w = m_h->start(a);
    // Marked modified so the save runs and shows "Project Saved!", during which three handovers
    // arrive.
    w.SetDirty();
    m_h->prompter.whileShown = [&](const QString &text) {
        if (text == QLatin1String("Project Saved!")) {
            w.activateFromOutside(b);
            w.activateFromOutside(QString()); // just raise: b.tdl still waits
            w.activateFromOutside(c);
        }
    };
    w.lifecycle().dxSaveProjectClick();
    QCOMPARE(w.lifecycle().projectFileName(), a);

    // c.tdl, the last file handed over, opens once the message is answered.
    QTRY_COMPARE(w.lifecycle().projectFileName(), c);
    // The file stays c.tdl for 300 ms: b.tdl is not opened afterwards.
    QVERIFY(!QTest::qWaitFor([&] { return w.lifecycle().projectFileName() != c; }, 300));
    // b.tdl never opened, so it never joined the recent list.
    QVERIFY(!w.lifecycle().recentList().contains(b));
    // Only the save's message: the project, just saved, is replaced with no save question.
    QCOMPARE(m_h->prompter.shown, QStringList { QStringLiteral("Project Saved!") });
}

#include "tst_mainwindow.moc"
