/*
 * Tests of the main window, each run on its own MainWindowHarness. In the first test the user
 * unticks every category of an open project, so no site is listed, and then reopens the same
 * project in one of three ways: the Open Project command, the first entry of the recent-projects
 * pane, or the project handed over from a second copy. Each way must show no message and must tick
 * the project's categories again, so both sites come back. The second test checks that the text
 * buttons of Save Project As keep their trailing ellipsis, both at first and after the action is
 * disabled and enabled again.
 */
#include "app/searchmain.h"
#include "app/splash.h"
#include "mainwindowharness.h"
#include "project/projectlifecycle.h"
#include "projectfixture.h"
#include "search/searchrun.h"
#include "selection/searchfieldspanel.h"
#include "selection/siteselection.h"
#include "store/textlines.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reopenedProjectWithNothingTickedShowsItsSites_data();
    void reopenedProjectWithNothingTickedShowsItsSites();
    void dialogCommandsKeepTheirEllipsis();


private:
    // QtTest calls init and cleanup around every test function and every data row, so each row
    // gets a harness and window of its own.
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
    // Site One goes to category 2 (Auctions) and Site Two to category 1 (General), so ticking both
    // categories lists both sites.
    const QString project
        = ProjectFixture::create(m_h->filePath(QStringLiteral("p.tdl")), { QStringLiteral("Auctions") },
            { { QStringLiteral("Site One"), 2 }, { QStringLiteral("Site Two"), 1 } });
    // With the project as the only recent entry, start-up opens it, and it is also the first item
    // of the recent pane that the "recent" row clicks.
    TextLines::write(m_h->filePath(QStringLiteral("mru.txt")), { project });
    TfrmMain &w = m_h->start();
    QCOMPARE(w.selection().sites().count(), 2);

    // The user unticks every category: no site is listed.
    auto *categories = w.findChild<QListWidget *>(QStringLiteral("chkCategories"));
    QVERIFY(categories);
    QCOMPARE(categories->count(), 2);
    for (int i = 0; i < categories->count(); ++i)
        categories->item(i)->setCheckState(Qt::Unchecked);
    QCOMPARE(w.selection().sites().count(), 0);

    if (route == QLatin1String("open")) {
        // The queued file name is the prompter's answer to the open-file question, so the command
        // opens the same project again.
        m_h->prompter.fileNames << project;
        w.lifecycle().dxOpenProjectClick();
    } else if (route == QLatin1String("recent")) {
        auto *pane = w.findChild<QListWidget *>(QStringLiteral("dxBarApplicationMenu1ExtraPane"));
        QVERIFY(pane);
        QCOMPARE(pane->item(0)->text(), project);
        // Emitting itemClicked does what a mouse click on the first recent entry would do.
        emit pane->itemClicked(pane->item(0));
    } else {
        w.activateFromOutside(project);
    }

    // If a message was shown, the failure prints its text.
    QVERIFY2(m_h->prompter.shown.isEmpty(), qPrintable(m_h->prompter.shown.join(QLatin1Char('\n'))));
    QCOMPARE(w.lifecycle().projectFileName(), project);
    // Both categories are ticked again, listed as 2 then 1: Auctions (2) comes before General (1)
    // in the category list.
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
        // Only buttons that show the Save Project As action with text are counted; icon-only
        // buttons show no text to check.
        if (button->defaultAction() != action || button->toolButtonStyle() == Qt::ToolButtonIconOnly)
            continue;
        ++buttons;
        QCOMPARE(button->text(), QStringLiteral("Save Project As..."));
    }
    QCOMPARE(buttons, 2); // the ribbon and the application menu
    // Enabling and disabling hands the action's texts to its buttons again.
    action->setEnabled(false);
    action->setEnabled(true);
    // The ribbon's button has the same object name as the action, so findChild returns it rather
    // than the menu's button.
    auto *ribbonButton = w.findChild<QToolButton *>(QStringLiteral("dxSaveProjectAs"));
    QVERIFY(ribbonButton);
    QCOMPARE(ribbonButton->text(), QStringLiteral("Save Project As..."));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
