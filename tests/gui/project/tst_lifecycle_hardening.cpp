// The project commands when the working copy or the chosen file is hostile.
#include "core/store/database.h"
#include "gui/project/projectlifecycle.h"
#include "scriptedprompter.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

// Checks that the project commands hold up when the working copy has been tampered with, and when
// Save As is pointed at one of the program's own files. Each test function takes its rows from the
// matching _data method. Each row gets a fresh temporary folder with its own Database,
// ScriptedPrompter and ProjectLifecycle, and drives the lifecycle through its click handlers. The
// test then inspects the prompts the prompter recorded, the lifecycle's state and the database
// contents.
class TestLifecycleHardening : public QObject
{
    Q_OBJECT

private slots:
    void newProjectSucceedsWhateverTheWorkingCopyHolds_data();
    void newProjectSucceedsWhateverTheWorkingCopyHolds();
    void saveAsOntoTheProgramsOwnFilesIsRefused_data();
    void saveAsOntoTheProgramsOwnFilesIsRefused();
};

void TestLifecycleHardening::newProjectSucceedsWhateverTheWorkingCopyHolds_data()
{
    QTest::addColumn<QString>("sql"); // run on a fresh working copy between two New Project
    // The recursive view has no stop condition, so a query that reads it without a limit never
    // ends; New Project has to replace it rather than read it.
    QTest::newRow("categories is a view") << QStringLiteral(
        "DROP TABLE categories; CREATE VIEW categories AS WITH RECURSIVE n(ID, Category) AS "
        "(SELECT 1, 'x' UNION ALL SELECT ID + 1, 'x' FROM n) SELECT * FROM n;");
    // The trigger fires on any insert into categories, so a rebuild that inserts the default
    // category while the trigger exists would empty admin; the check below expects one admin row.
    QTest::newRow("trigger that empties admin")
        << QStringLiteral("CREATE TRIGGER t AFTER INSERT ON categories BEGIN DELETE FROM admin; END;");
    // With sites turned into a one-column view, the insert into sites at the end can only succeed
    // once sites is a real table again.
    QTest::newRow("sites is a view") << QStringLiteral(
        "DROP TABLE sites; CREATE VIEW sites AS SELECT 1 AS ID;");
}

void TestLifecycleHardening::newProjectSucceedsWhateverTheWorkingCopyHolds()
{
    QFETCH(QString, sql);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    Database db;
    ScriptedPrompter prompter;
    ProjectLifecycle life(db, prompter, folder);
    // The first New Project creates the working copy file that the raw connection then opens.
    life.dxNewProjectClick();
    sqlite3 *raw = nullptr;
    // A raw sqlite3 handle bypasses Database so the SQL goes straight into the file; it is closed
    // before the second New Project.
    QCOMPARE(sqlite3_open(life.workingCopyPath().toUtf8().constData(), &raw), SQLITE_OK);
    QCOMPARE(sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);

    life.dxNewProjectClick();
    // No recorded prompt means the second New Project raised no error message.
    QCOMPARE(prompter.shown, QStringList {});
    QVERIFY(db.isOpen());
    // Zero views and triggers shows that every object the row added is gone.
    QCOMPARE(db.query(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('view', 'trigger')"))
                 .text(0, 0),
        QStringLiteral("0"));
    QCOMPARE(
        db.query(QStringLiteral("SELECT Category FROM categories")).text(0, 0), QStringLiteral("General"));
    QCOMPARE(db.query(QStringLiteral("SELECT count(*) FROM admin")).text(0, 0), QStringLiteral("1"));
    db.execute(QStringLiteral("INSERT INTO sites (site_name) VALUES ('works')"));
}

void TestLifecycleHardening::saveAsOntoTheProgramsOwnFilesIsRefused_data()
{
    // Each name is one of the program's own files in the project folder, as the row labels say.
    QTest::addColumn<QString>("name");
    QTest::newRow("working copy") << QStringLiteral("temp1.db");
    QTest::newRow("staging file") << QStringLiteral("staging.db");
    QTest::newRow("recent list") << QStringLiteral("mru.txt");
    QTest::newRow("settings") << QStringLiteral("settings.txt");
    QTest::newRow("fan-out settings") << QStringLiteral("fanout.txt");
}

void TestLifecycleHardening::saveAsOntoTheProgramsOwnFilesIsRefused()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    Database db;
    ScriptedPrompter prompter;
    ProjectLifecycle life(db, prompter, folder);
    life.dxNewProjectClick();
    // A new category plus SetDirty gives Save As unsaved work that a refusal has to keep.
    db.execute(QStringLiteral("INSERT INTO categories (Category) VALUES ('Mine')"));
    life.SetDirty();
    const QString target = folder + name;
    // Some of these files may not exist yet; the final check requires the refusal to neither
    // create nor delete the target.
    const bool existed = QFileInfo::exists(target);
    // The dialog returns the target and the overwrite question gets yes, so only the lifecycle's
    // own check can refuse.
    prompter.fileNames << target;
    prompter.answers << true; // yes, overwrite
    life.dxSaveProjectAsClick();

    QVERIFY(!prompter.shown.isEmpty());
    // The last message starts with the title, then "\r\n" and the target in native separators; on
    // failure the whole message is printed.
    QVERIFY2(prompter.shown.last().startsWith(
                 QStringLiteral("Error Saving File\r\n") + QDir::toNativeSeparators(target)),
        qPrintable(prompter.shown.last()));
    // Still modified with no project file name: the refused save left the project unsaved and
    // unnamed.
    QVERIFY(life.isModified());
    QCOMPARE(life.projectFileName(), QString());
    QCOMPARE(QFileInfo::exists(target), existed);
    // The shared connection still writes to the working copy.
    db.execute(QStringLiteral("INSERT INTO categories (Category) VALUES ('After')"));
    // The count is 3, from General, Mine and After, so the shared connection was not moved to the
    // target.
    Database other;
    other.open(life.workingCopyPath());
    QCOMPARE(other.query(QStringLiteral("SELECT count(*) FROM categories")).text(0, 0), QStringLiteral("3"));
}

QTEST_GUILESS_MAIN(TestLifecycleHardening)
#include "tst_lifecycle_hardening.moc"
