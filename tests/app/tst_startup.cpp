/*
 * Tests of what the main window does at start-up and of some commands nearby, each on a fresh
 * MainWindowHarness. makeWindow builds the window without activating it, so each test calls
 * FormActivate itself to run start-up. The cases cover a first run with a new project, the first
 * recent project, a project given on the command line, and a bad first recent file, after which a
 * new project is started. They also check the category ticks kept in settings.txt between runs,
 * when the splash closes, the user-guide and technical-support commands, and the lock on the
 * program folder. Messages are read from the ScriptedPrompter, and opened URLs from the harness,
 * instead of from real dialogs.
 */
#include "core/store/programfolder.h"
#include "core/store/textlines.h"
#include "gui/mainwindow/appinfo.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/mainwindow/splash.h"
#include "gui/project/projectlifecycle.h"
#include "gui/selection/siteselection.h"
#include "mainwindowharness.h"
#include "projectfixture.h"
#include "scriptedprompter.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstRunStartsWithAFreshTickedProject();
    void firstRecentProjectIsOpened();
    void commandLineProjectWinsOverTheRecentList();
    void badFirstRecentProjectStillStartsFresh_data();
    void badFirstRecentProjectStillStartsFresh();
    void ticksOfTheLastRunAreRestoredAndWrittenInListOrder();
    void splashClosesAtTheLaterOfTimerAndStartup();
    void helpCommands();
    void secondCopyCannotTakeTheProgramFolder();

private:
    // An empty startupProject means no project is given on the command line, so start-up falls
    // back to the recent list or a new project.
    TfrmMain *makeWindow(const QString &startupProject = QString());
    QString folder() const { return m_h->folder(); }

    std::unique_ptr<MainWindowHarness> m_h;
    // Points into the harness; it is set in init and cleared in cleanup before the harness is
    // reset, so it is never used on a destroyed harness.
    ScriptedPrompter *m_prompter = nullptr;
};

void TestStartup::init()
{
    m_h = std::make_unique<MainWindowHarness>();
    m_prompter = &m_h->prompter;
}

void TestStartup::cleanup()
{
    m_prompter = nullptr;
    m_h.reset();
}

// The tests fire the splash timer and activate the window themselves.
TfrmMain *TestStartup::makeWindow(const QString &startupProject)
{
    return &m_h->create(startupProject);
}

void TestStartup::firstRunStartsWithAFreshTickedProject()
{
    TfrmMain *w = makeWindow();
    // The first activation runs start-up; with no mru.txt there is no recent project, so a new
    // project is made.
    w->FormActivate();
    QVERIFY(m_prompter->shown.isEmpty());
    QVERIFY(w->isInitialised());
    QCOMPARE(w->selection().categoryNames(), QStringList { QStringLiteral("General") });
    QCOMPARE(w->selection().tickedCategoryIds(), QStringList { QStringLiteral("1") });
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("panFileName"))->text(), QString());
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("panModified"))->text(), QString());
    // Save stays disabled until the new project is modified, as the later SetDirty shows.
    QVERIFY(!w->findChild<QAction *>(QStringLiteral("dxSaveProject"))->isEnabled());
    QVERIFY(w->findChild<QAction *>(QStringLiteral("dxImportBacklinks"))->isEnabled());
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("panPleaseSelectSite"))->text(),
        QStringLiteral("Please click \"Add Website\" button to get started"));
    QVERIFY(w->findChild<QWidget *>(QStringLiteral("dxRibbon"))->isEnabled());
    QCOMPARE(w->splash()->tag, TfrmSplash::Tag::StartedUp);
    QVERIFY(w->splash()->hasHandCursor());

    // A later activation changes nothing.
    w->lifecycle().SetDirty();
    w->FormActivate();
    QVERIFY(m_prompter->shown.isEmpty());
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("panModified"))->text(), QStringLiteral("Modified"));
    QVERIFY(w->findChild<QAction *>(QStringLiteral("dxSaveProject"))->isEnabled());
}

void TestStartup::firstRecentProjectIsOpened()
{
    const QString a = ProjectFixture::create(m_h->filePath(QStringLiteral("a.tdl")),
        { QStringLiteral("Auctions") }, { { QStringLiteral("Site One"), 2 } });
    const QString b = ProjectFixture::create(m_h->filePath(QStringLiteral("b.tdl")));
    // Only the first entry of the recent list is opened; b stays in the list as the second pane
    // item.
    TextLines::write(folder() + QStringLiteral("mru.txt"), { a, b });
    TfrmMain *w = makeWindow();
    w->FormActivate();
    QVERIFY(m_prompter->shown.isEmpty());
    QCOMPARE(w->lifecycle().projectFileName(), a);
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("panFileName"))->text(), a);
    QCOMPARE(w->selection().categoryNames(),
        (QStringList { QStringLiteral("Auctions"), QStringLiteral("General") }));
    QCOMPARE(w->selection().sites().count(), 1);
    auto *pane = w->findChild<QListWidget *>(QStringLiteral("dxBarApplicationMenu1ExtraPane"));
    QVERIFY(pane);
    QCOMPARE(pane->count(), 2);
    QCOMPARE(pane->item(0)->toolTip(), a);
    // The pane shows only the file name, and the full path goes to the tooltip.
    QCOMPARE(pane->item(0)->text(), QStringLiteral("a.tdl"));
}

void TestStartup::commandLineProjectWinsOverTheRecentList()
{
    const QString a = ProjectFixture::create(m_h->filePath(QStringLiteral("a.tdl")));
    const QString b
        = ProjectFixture::create(m_h->filePath(QStringLiteral("b.tdl")), { QStringLiteral("FromB") });
    TextLines::write(folder() + QStringLiteral("mru.txt"), { a });
    TfrmMain *w = makeWindow(b);
    w->FormActivate();
    QCOMPARE(w->lifecycle().projectFileName(), b);
    // The project given on the command line is opened and moved to the front of the recent list,
    // ahead of a.
    QCOMPARE(w->lifecycle().recentList(), (QStringList { b, a }));

    // The title names the open project and carries the modified mark; a new project has no name.
    const QString caption = QStringLiteral("b.tdl[*] \u2014 Korvalt by Thessamer");
    QCOMPARE(w->windowTitle(), caption);
    QVERIFY(!w->isWindowModified());
    w->SetDirty();
    QVERIFY(w->isWindowModified());
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("ribbonTitle"))->text(), QStringLiteral("b.tdl"));
    // An answer of false is queued for the prompter before New Project runs on the modified
    // project. Afterwards the title drops the file name, the modified mark is cleared, and the
    // ribbon shows the untitled name.
    m_h->prompter.answers << false;
    w->lifecycle().dxNewProjectClick();
    QCOMPARE(w->windowTitle(), QStringLiteral("Korvalt by Thessamer[*]"));
    QVERIFY(!w->isWindowModified());
    QCOMPARE(
        w->findChild<QLabel *>(QStringLiteral("ribbonTitle"))->text(), QStringLiteral("Untitled Project"));
}

void TestStartup::badFirstRecentProjectStillStartsFresh_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("messageStart");
    // A recent file deleted since the last run and a file that exists but holds plain text each
    // give their own message, which begins differently.
    QTest::newRow("deleted since") << false << QStringLiteral("Unable to open file ");
    QTest::newRow("not a project") << true << QStringLiteral("Error Opening File\r\n");
}

void TestStartup::badFirstRecentProjectStillStartsFresh()
{
    QFETCH(bool, exists);
    QFETCH(QString, messageStart);
    const QString bad = m_h->filePath(QStringLiteral("bad.tdl"));
    if (exists) {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("plain text, no database");
    }
    const QString good = ProjectFixture::create(m_h->filePath(QStringLiteral("good.tdl")));
    TextLines::write(folder() + QStringLiteral("mru.txt"), { bad, good });
    TfrmMain *w = makeWindow();
    // The window is activated again while the warning is on show: start-up does not restart.
    m_prompter->whileShown = [w](const QString &) { w->FormActivate(); };
    w->FormActivate();
    // Even with the extra activation while the warning is shown, exactly one message appears.
    QCOMPARE(m_prompter->shown.size(), 1);
    QVERIFY(m_prompter->shown.first().startsWith(messageStart));
    QVERIFY(w->isInitialised());
    QCOMPARE(w->lifecycle().projectFileName(), QString());
    // The bad entry is dropped from the recent list, and the good one is not opened in its place:
    // start-up goes on with a new project.
    QCOMPARE(w->lifecycle().recentList(), QStringList { good });
    QCOMPARE(w->selection().tickedCategoryIds(), QStringList { QStringLiteral("1") });
}

void TestStartup::ticksOfTheLastRunAreRestoredAndWrittenInListOrder()
{
    // IDs: General 1, Books 2, Auctions 3, Zoo 4
    const QString p = ProjectFixture::create(m_h->filePath(QStringLiteral("p.tdl")),
        { QStringLiteral("Books"), QStringLiteral("Auctions"), QStringLiteral("Zoo") },
        { { QStringLiteral("In Books"), 2 }, { QStringLiteral("In Zoo"), 4 } });
    TextLines::write(folder() + QStringLiteral("mru.txt"), { p });
    // Category 99 matches no category of the project, so only Zoo (4) is ticked and only its one
    // site is listed.
    TextLines::write(
        folder() + QStringLiteral("settings.txt"), { QStringLiteral("4"), QStringLiteral("99") });
    TfrmMain *w = makeWindow();
    w->FormActivate();
    QCOMPARE(w->selection().tickedCategoryIds(), QStringList { QStringLiteral("4") });
    QCOMPARE(w->selection().sites().count(), 1);
    QCOMPARE(w->selection().sites().entry(0).name, QStringLiteral("In Zoo"));

    w->selection().setCategoriesTicked({ QStringLiteral("2"), QStringLiteral("3") }, true);
    w->selection().setCategoriesTicked({ QStringLiteral("4") }, false);
    // On close, the ticked IDs are written in the order of the category list, not the order they
    // were ticked: the list reads Auctions (3), Books (2), so the file holds 3, 2.
    w->close();
    QStringList written;
    QVERIFY(TextLines::read(folder() + QStringLiteral("settings.txt"), written));
    QCOMPARE(written, (QStringList { QStringLiteral("3"), QStringLiteral("2") })); // Auctions before Books

    // Nothing ticked at close: the file is written empty, and the next start ticks everything.
    m_h->destroyWindow();
    TfrmMain *again = makeWindow();
    again->FormActivate();
    // The next start reads back both ticks written by the close.
    QCOMPARE(again->selection().tickedCategoryIds().size(), 2);
    for (int i = 0; i < again->selection().categoryCount(); ++i)
        again->selection().setCategoryTicked(i, false);
    again->close();
    // An empty file, as opposed to a missing one, stands for nothing ticked.
    QCOMPARE(QFileInfo(folder() + QStringLiteral("settings.txt")).size(), 0);
    m_h->destroyWindow();
    TfrmMain *third = makeWindow();
    third->FormActivate();
    // All four categories (General, Books, Auctions, Zoo) are ticked.
    QCOMPARE(third->selection().tickedCategoryIds().size(), 4);
}

void TestStartup::splashClosesAtTheLaterOfTimerAndStartup()
{
    // Start-up finished before the timer: the splash waits, a click closes it.
    {
        TfrmMain *w = makeWindow();
        w->FormActivate();
        TfrmSplash *s = w->splash();
        // Start-up has finished, but the splash stays up until its timer fires or it is clicked.
        QVERIFY(s->isVisible());
        QCOMPARE(s->tag, TfrmSplash::Tag::StartedUp);
        s->FormClick();
        QVERIFY(!s->isVisible());
        m_h->destroyWindow();
    }
    // The timer fires after start-up: it closes the splash.
    {
        TfrmMain *w = makeWindow();
        w->FormActivate();
        TfrmSplash *s = w->splash();
        s->timCloseTimer();
        QVERIFY(!s->isVisible());
        QCOMPARE(s->tag, TfrmSplash::Tag::StartingUp);
        m_h->destroyWindow();
    }
    // A click while start-up runs is ignored; a timer that fired during start-up lets it close at the end.
    {
        // The splash is built without a main window, and its tag is set by hand to act out a
        // start-up still running.
        TfrmSplash s(nullptr, 1000 * 1000);
        s.tag = TfrmSplash::Tag::StartingUp;
        s.show();
        s.FormClick();
        QVERIFY(s.isVisible());
        // During start-up the timer only records that it fired, so the splash can close when
        // start-up ends instead of staying up until clicked.
        s.timCloseTimer();
        QVERIFY(s.isVisible());
        QVERIFY(s.timerFired());
    }
    // The about box: empty message, closes on a click.
    {
        TfrmSplash s(nullptr, 1000 * 1000);
        s.tag = TfrmSplash::Tag::About;
        s.setMessage(QString());
        s.show();
        s.FormClick();
        QVERIFY(!s.isVisible());
        QCOMPARE(s.tag, TfrmSplash::Tag::About);
    }
}

void TestStartup::helpCommands()
{
    TfrmMain *w = makeWindow();
    w->FormActivate();
    const QString guide = folder() + QStringLiteral("user_guide.pdf");
    // The missing-guide message is only checked when no guide lies beside the executable, since
    // otherwise the lookup would find that one.
    const bool shipped
        = QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/user_guide.pdf"));
    if (!shipped) {
        w->dxBarLargeButton1Click();
        // The message names the path in the program folder first, then each folder searched, each
        // line ending in CRLF.
        const QString said = m_prompter->shown.last();
        QVERIFY2(said.startsWith(QStringLiteral("Cannot find ") + guide + QStringLiteral("\r\n")),
            qPrintable(said));
        QVERIFY(said.endsWith(QStringLiteral("\r\n\r\nPlease re-install.")));
        // It names every folder it looked in.
        for (const QString &candidate : w->userGuideCandidates())
            QVERIFY2(said.contains(QFileInfo(candidate).absolutePath() + QStringLiteral("\r\n")),
                qPrintable(said));
    }
    {
        QFile f(guide);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A few bytes with a PDF header are enough for the guide in the program folder to be
        // found.
        f.write("%PDF-1.4");
    }
    m_prompter->clear();
    w->dxBarLargeButton1Click();
    QVERIFY(m_prompter->shown.isEmpty());
    // The guide is handed to the harness's outside opener, and no message is shown.
    QCOMPARE(m_h->opened.last(), QUrl::fromLocalFile(guide));
    // No PDF viewer: the guide opens inside the program.
    m_h->openResult = false;
    w->dxBarLargeButton1Click();
    QVERIFY(m_prompter->shown.isEmpty());
    QCOMPARE(m_h->shownInside, QList<QUrl> { QUrl::fromLocalFile(guide) });
    // When the inside view also fails, a message tells the user to open the guide by hand and
    // names its path.
    m_h->insideResult = false;
    w->dxBarLargeButton1Click();
    QCOMPARE(m_prompter->shown.last(),
        QStringLiteral("Cannot launch your default PDF Reader.\r\n\r\nPlease ensure you have one "
                       "installed, and manually open ")
            + guide);
    // Technical Support is a window of the program's own: its report names the version and the
    // folders in use, and copies itself for a message; nothing is opened outside.
    m_prompter->clear();
    // The count before the command proves that Technical Support opens nothing outside.
    const int openedBefore = m_h->opened.size();
    w->dxBarLargeButton5Click();
    auto *support = w->findChild<QDialog *>(QStringLiteral("dlgSupport"));
    QVERIFY(support);
    const QString report
        = support->findChild<QPlainTextEdit *>(QStringLiteral("txtSupportReport"))->toPlainText();
    QVERIFY(report.startsWith(QStringLiteral("Korvalt ") + AppInfo::kVersion));
    // Paths in the report use the platform's native separators.
    QVERIFY(report.contains(QStringLiteral("Program folder: ") + QDir::toNativeSeparators(folder())));
    QVERIFY(report.contains(
        QStringLiteral("User guide: ") + QDir::toNativeSeparators(guide) + QStringLiteral(" (found)")));
    support->findChild<QPushButton *>(QStringLiteral("bCopyReport"))->click();
    // The copy button puts the whole report text on the clipboard.
    QCOMPARE(QGuiApplication::clipboard()->text(), report);
    QCOMPARE(m_h->opened.size(), openedBefore);
    QVERIFY(m_prompter->shown.isEmpty());
    MainWindowHarness::shot(support, QStringLiteral("technical-support"));
    support->close();
}

void TestStartup::secondCopyCannotTakeTheProgramFolder()
{
    // The lock is held while the returned handle lives: a second lock fails, and once the handle
    // is reset the folder can be locked again.
    auto first = lockProgramFolder(folder());
    QVERIFY(first);
    QVERIFY(!lockProgramFolder(folder()));
    first.reset();
    QVERIFY(lockProgramFolder(folder()));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
