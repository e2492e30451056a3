// A save killed at any moment leaves the target as the old or the new complete project.
#include "core/store/database.h"
#include "core/store/databaseerror.h"
#include "core/store/projectfiles.h"
#include "projectfixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

const int kOldSites = 1500;
const int kNewSites = 3000;

// The child: saves the working copy over the target again and again until it is killed,
// saying "saved" after each complete save.
int saveForever(const QString &working, const QString &target)
{
    Database db;
    db.open(working);
    for (;;) {
        ProjectFiles::saveCopy(db, target);
        std::fputs("saved\n", stdout);
        std::fflush(stdout);
    }
}

QList<ProjectFixture::Site> sites(int count)
{
    return QList<ProjectFixture::Site>(count,
        { QStringLiteral("s"), 1, QStringLiteral("http://h/?q=[ZPQ-SEARCH-TERM]"), QString(900, 'p') });
}

} // namespace

class TestSaveCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedSaveLeavesOldOrNewProject();
};

void TestSaveCrash::killedSaveLeavesOldOrNewProject()
{
    QTemporaryDir dir;
    const QString working
        = ProjectFixture::create(dir.filePath(QStringLiteral("temp1.db")), {}, sites(kNewSites));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
    const QString target = dir.filePath(QStringLiteral("out/p.tdl"));
    auto *random = QRandomGenerator::global();

    for (int round = 0; round < 20; ++round) {
        ProjectFixture::create(target + QStringLiteral(".old"), {}, sites(kOldSites));
        QFile::remove(target);
        QVERIFY(QFile::rename(target + QStringLiteral(".old"), target));

        QProcess child;
        child.start(
            QCoreApplication::applicationFilePath(), { QStringLiteral("--save-forever"), working, target });
        QVERIFY(child.waitForStarted(10000));
        // Half the rounds kill during the first save (the target is still old), half during a later one.
        if (round % 2 == 1)
            QVERIFY(child.waitForReadyRead(20000));
        QThread::usleep(random->bounded(40000)); // the moment of the kill is what is tested
        child.kill();
        QVERIFY(child.waitForFinished(10000));

        Database saved;
        saved.open(target);
        QCOMPARE(saved.query(QStringLiteral("PRAGMA quick_check")).text(0, 0), QStringLiteral("ok"));
        const QString count = saved.query(QStringLiteral("SELECT count(*) FROM sites")).text(0, 0);
        QVERIFY2(
            count == QString::number(kOldSites) || count == QString::number(kNewSites), qPrintable(count));
        saved.close();
        const QStringList beside
            = QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(beside.size() <= 2, qPrintable(beside.join(QLatin1Char(' ')))); // p.tdl and at most one copy
    }

    Database db;
    db.open(working);
    ProjectFiles::saveCopy(db, target);
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("p.tdl") });
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--save-forever") == 0) {
        QCoreApplication app(argc, argv);
        try {
            return saveForever(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        } catch (const DatabaseError &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    TestSaveCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savecrash.moc"
