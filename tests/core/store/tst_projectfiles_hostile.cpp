// Project files that are damaged, hostile or not files at all, and disk faults around saving.
#include "core/store/database.h"
#include "core/store/databaseerror.h"
#include "core/store/projectfiles.h"
#include "projectfixture.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Empty when the file cannot be opened, so a missing companion file compares equal before and
// after.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Raw SQLite, without the program's defensive settings, as another tool would write a file.
void rawExec(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error);
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

// sqlite3_open creates the file when it is absent, so this also builds a file from nothing. The
// handle is closed on both paths, and an error is passed on after closing.
void rawExec(const QString &path, const QStringList &statements)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    try {
        for (const QString &sql : statements)
            rawExec(db, sql);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Category names ordered by ID and joined with commas, so the fixture's working copy reads
// General,Before.
QString categoriesOf(Database &db)
{
    return db
        .query(QStringLiteral(
            "SELECT group_concat(Category, ',') AS c FROM (SELECT Category FROM categories ORDER BY ID)"))
        .text(0, 0);
}

// Sorted names with hidden and system entries included, so leftovers such as -wal, -shm, -journal
// or a hidden temporary file show up.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The sites table without any login columns; files built from it rely on the upgrade at open to
// add them.
const QString kOldSites = QStringLiteral(
    "CREATE TABLE sites ([ID] INTEGER PRIMARY KEY,[Category] INTEGER, site_name VARCHAR (255), "
    "site_url VARCHAR(1024), site_post VARCHAR(5000), is_post TINYINT(1))");

} // namespace

class TestProjectFilesHostile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openReadsWhatSqliteHoldsCommitted_data();
    void openReadsWhatSqliteHoldsCommitted();
    void openRefusesSchemasThatRunCode_data();
    void openRefusesSchemasThatRunCode();
    void openChecksEveryTableAndColumnAfterTheUpgrade_data();
    void openChecksEveryTableAndColumnAfterTheUpgrade();
    void openReadsOnlyRegularFiles_data();
    void openReadsOnlyRegularFiles();
    void openReportsProgressOfALargeCopy();
    void openMessagesSayWhatIsWrongInPlainWords_data();
    void openMessagesSayWhatIsWrongInPlainWords();
    void newProjectReplacesAnUnsoundWorkingCopy_data();
    void newProjectReplacesAnUnsoundWorkingCopy();
    void aWalProjectSavedBackKeepsTheChange_data();
    void aWalProjectSavedBackKeepsTheChange();
    void anUnusablePerSiteTableIsLeftOut_data();
    void anUnusablePerSiteTableIsLeftOut();
    void whatTheProgramWritesIsPrivate();
    void saveUsesOneTemporaryNamePerTarget();
    void concurrentSavesToOneTargetTakeTurns();
    void saveKeepsPermissionsGroupAndLinks_data();
    void saveKeepsPermissionsGroupAndLinks();
    void programFilesAreRecognised_data();
    void programFilesAreRecognised();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // The working copy and the staging file both lie in prog, which serves as the program folder.
    QString working() const { return path(QStringLiteral("prog/temp1.db")); }
    QString staging() const { return path(QStringLiteral("prog/staging.db")); }
    // Opens source into the working copy; the error message, empty on success.
    QString openMessage(const QString &source);

    // Made in init and deleted in cleanup, the database first and then the folder that holds its
    // file.
    QTemporaryDir *m_dir = nullptr;
    Database *m_live = nullptr;
};

void TestProjectFilesHostile::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("prog")));
    // The working copy starts with the categories General and Before, which the tests compare
    // against to see that it was not replaced.
    ProjectFixture::create(working(), { QStringLiteral("Before") });
    m_live = new Database;
    m_live->open(working());
}

void TestProjectFilesHostile::cleanup()
{
    delete m_live;
    delete m_dir;
}

QString TestProjectFilesHostile::openMessage(const QString &source)
{
    try {
        // staging() is a scratch path for the open; the failure tests check that nothing remains
        // at it.
        ProjectFiles::openInto(*m_live, working(), source, staging());
    } catch (const DatabaseError &e) {
        // Only a DatabaseError becomes a message; any other exception escapes the test.
        return e.message();
    }
    return QString();
}

void TestProjectFilesHostile::openReadsWhatSqliteHoldsCommitted_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("rows in the -wal, -shm beside it") << QStringLiteral("wal+shm");
    QTest::newRow("rows in the -wal, no -shm (writer crashed)") << QStringLiteral("wal");
    QTest::newRow("WAL mode, everything checkpointed, no -wal") << QStringLiteral("none");
    QTest::newRow("rollback mode, a write left unfinished (hot journal)") << QStringLiteral("journal");
}

void TestProjectFilesHostile::openReadsWhatSqliteHoldsCommitted()
{
    QFETCH(QString, state);
    const QString live = path(QStringLiteral("live.tdl"));
    ProjectFixture::create(live, { QStringLiteral("InMain") });
    sqlite3 *writer = nullptr;
    QCOMPARE(sqlite3_open(live.toUtf8().constData(), &writer), SQLITE_OK);
    // In the journal state the file stays in rollback mode; every other state switches it to WAL
    // first.
    const bool journal = state == QLatin1String("journal");
    if (journal) {
        // Committed, then a large write under way whose pages no longer fit the cache: the file
        // holds half of it, the journal what the file held before.
        rawExec(writer, QStringLiteral("INSERT INTO categories (Category) VALUES ('InWal')"));
        // cache_size=2 leaves room for two pages, and 2000 blobs of 900 bytes need far more, so
        // SQLite spills changed pages into the main file before commit while the journal keeps the
        // old ones. There is no COMMIT, so the transaction stays open.
        rawExec(writer,
            QStringLiteral("PRAGMA cache_size=2; BEGIN; INSERT INTO categories (Category) VALUES "
                           "('Unfinished'); CREATE TABLE bulk (x); WITH RECURSIVE n(i) AS (SELECT 1 "
                           "UNION ALL SELECT i + 1 FROM n WHERE i < 2000) INSERT INTO bulk SELECT "
                           "randomblob(900) FROM n;"));
    } else {
        // wal_autocheckpoint=0 stops SQLite from copying the -wal back into the main file, so the
        // next insert stays only in the -wal.
        rawExec(writer, QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"));
        rawExec(writer, QStringLiteral("INSERT INTO categories (Category) VALUES ('InWal')"));
    }
    // A TRUNCATE checkpoint copies every frame into the main file and empties the -wal.
    if (state == QLatin1String("none"))
        rawExec(writer, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));

    // What a crash of the writer leaves: the files as they are now, copied side by side.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("p")));
    const QString project = path(QStringLiteral("p/wal.tdl"));
    // Copied while the writer is still open, so the copies keep the state a crash would leave.
    QVERIFY(QFile::copy(live, project));
    if (journal)
        QVERIFY(QFile::copy(live + QStringLiteral("-journal"), project + QStringLiteral("-journal")));
    else if (state != QLatin1String("none"))
        QVERIFY(QFile::copy(live + QStringLiteral("-wal"), project + QStringLiteral("-wal")));
    if (state == QLatin1String("wal+shm"))
        QVERIFY(QFile::copy(live + QStringLiteral("-shm"), project + QStringLiteral("-shm")));
    // Closed only after the copies are made.
    sqlite3_close(writer);
    // Snapshots of the folder and of each file, so the checks below can show that the open changes
    // nothing beside the source.
    const QStringList filesBefore = entriesOf(path(QStringLiteral("p")));
    const QByteArray mainBefore = fileBytes(project);
    const QByteArray walBefore = fileBytes(project + QStringLiteral("-wal"));
    const QByteArray journalBefore = fileBytes(project + QStringLiteral("-journal"));
    // The journal state must really have left a journal, or this row would test nothing.
    QVERIFY(!journal || journalBefore.size() > 0);

    QCOMPARE(openMessage(project), QString());

    // The committed InWal is read, and the unfinished Unfinished row is not.
    QCOMPARE(categoriesOf(*m_live), QStringLiteral("General,InMain,InWal"));
    // No recovery was run on the source: no file was added or removed, and no byte changed.
    QCOMPARE(entriesOf(path(QStringLiteral("p"))), filesBefore);
    QCOMPARE(fileBytes(project), mainBefore);
    QCOMPARE(fileBytes(project + QStringLiteral("-wal")), walBefore);
    QCOMPARE(fileBytes(project + QStringLiteral("-journal")), journalBefore);
    // The table from the unfinished transaction is absent too.
    QVERIFY(!m_live->tableExists(QStringLiteral("bulk")));
    // The working copy is in rollback-journal mode, and stays so when written.
    QCOMPARE(m_live->query(QStringLiteral("PRAGMA journal_mode")).text(0, 0), QStringLiteral("delete"));
    m_live->execute(QStringLiteral("INSERT INTO categories (Category) VALUES ('After')"));
    QVERIFY(!QFileInfo::exists(working() + QStringLiteral("-wal")));
    // Bytes 18 and 19 of an SQLite header are the write and read format versions. 1 and 1 mean
    // rollback journal, whereas a WAL file has 2 there.
    QCOMPARE(fileBytes(working()).mid(18, 2), QByteArray::fromHex("0101"));
}

void TestProjectFilesHostile::openRefusesSchemasThatRunCode_data()
{
    QTest::addColumn<QStringList>("statements"); // run on a sound project
    // A trigger that would run on each insert the program makes into sites.
    QTest::newRow("insert trigger on sites") << QStringList { "CREATE TABLE log (x)",
        "CREATE TRIGGER t AFTER INSERT ON sites BEGIN INSERT INTO log VALUES (new.site_url); END" };
    // Even a trigger on a table the program only reads at open is refused.
    QTest::newRow("trigger on admin only")
        << QStringList { "CREATE TRIGGER t BEFORE DELETE ON admin BEGIN SELECT 1; END" };
    // A recursive view with no end: reading it would never finish.
    QTest::newRow("categories is a recursive view") << QStringList { "DROP TABLE categories",
        "CREATE VIEW categories AS WITH RECURSIVE n(ID, Category) AS (SELECT 1, 'x' UNION ALL "
        "SELECT ID + 1, 'x' FROM n) SELECT * FROM n" };
    QTest::newRow("a view beside the tables") << QStringList { "CREATE VIEW v AS SELECT * FROM sites" };
    // An fts5 virtual table, backed by module code instead of a plain table.
    QTest::newRow("keywords is a virtual table") << QStringList { "DROP TABLE keywords",
        "CREATE VIRTUAL TABLE keywords USING fts5(ID, Keyword, Search_Text, Type, Form_Order)" };
    QTest::newRow("a virtual table beside the tables")
        << QStringList { "CREATE VIRTUAL TABLE f USING fts5(a)" };
    // The same columns as a sound sites table, but declared WITHOUT ROWID.
    QTest::newRow("sites without rowid") << QStringList { "DROP TABLE sites",
        "CREATE TABLE sites (ID INTEGER PRIMARY KEY, Category INTEGER, site_name, site_url, site_post, "
        "is_post, login_site_url, login_site_post, login_is_post, login_username, login_password) "
        "WITHOUT ROWID" };
}

void TestProjectFilesHostile::openRefusesSchemasThatRunCode()
{
    QFETCH(QStringList, statements);
    const QString project
        = ProjectFixture::create(path(QStringLiteral("hostile.tdl")), { QStringLiteral("H") });
    // Applied raw to a sound fixture, so the only fault in the file is the feature under test.
    rawExec(project, statements);

    const QString message = openMessage(project);
    QCOMPARE(message,
        QStringLiteral(
            "The file %1 contains triggers, views or other database features that Korvalt does not "
            "allow in a project, so it was not opened.")
            .arg(project));
    // The failed open leaves the connection open on the old working copy, with its categories
    // intact.
    QVERIFY(m_live->isOpen());
    QCOMPARE(categoriesOf(*m_live), QStringLiteral("General,Before"));
    QVERIFY(!QFileInfo::exists(staging()));
}

void TestProjectFilesHostile::openChecksEveryTableAndColumnAfterTheUpgrade_data()
{
    QTest::addColumn<QStringList>("statements"); // build the file from nothing
    QTest::addColumn<QString>("missing"); // empty: the file opens
    // Building blocks; each data row picks the ones its file should have.
    const QString admin = QStringLiteral("CREATE TABLE admin ([ID] INTEGER PRIMARY KEY,[version] INTEGER)");
    const QString categories
        = QStringLiteral("CREATE TABLE categories ([ID] INTEGER PRIMARY KEY,[Category] VARCHAR (255))");
    const QString keywords = QStringLiteral("CREATE TABLE keywords ([ID] INTEGER PRIMARY KEY,[Keyword] "
                                            "VARCHAR (255), [Search_Text] VARCHAR(255), "
                                            "[Type] INTEGER DEFAULT 0, [Form_Order] INTEGER )");
    // chopped(1) drops the closing parenthesis so that the login columns can be appended.
    const QString fullSites = kOldSites.chopped(1)
        + QStringLiteral(", login_site_url VARCHAR(1024), login_site_post VARCHAR(5000), login_is_post "
                         "TINYINT(1), login_username VARCHAR(255), login_password VARCHAR(255))");

    // admin is present, with every table except categories.
    QTest::newRow("admin but no categories")
        << QStringList { admin, fullSites, keywords } << QStringLiteral("the table categories");
    // Without admin the upgrade runs, but it does not create categories.
    QTest::newRow("no admin, no categories: the upgrade does not make it")
        << QStringList { kOldSites } << QStringLiteral("the table categories");
    QTest::newRow("sites without site_url") << QStringList { admin, categories, keywords,
        QStringLiteral("CREATE TABLE sites (ID INTEGER PRIMARY KEY, Category INTEGER, site_name, "
                       "site_post, is_post, login_site_url, login_site_post, login_is_post)") }
                                            << QStringLiteral("the column site_url of the table sites");
    QTest::newRow("old sites without site_post: the upgrade fails on it") << QStringList {
        categories,
        QStringLiteral(
            "CREATE TABLE sites (ID INTEGER PRIMARY KEY, Category INTEGER, site_name, site_url, is_post)")
    } << QStringLiteral("the column site_post of the table sites");
    QTest::newRow("keywords without Form_Order")
        << QStringList { admin, categories, fullSites,
               QStringLiteral("CREATE TABLE keywords (ID INTEGER PRIMARY KEY, Keyword, Search_Text, Type)") }
        << QStringLiteral("the column Form_Order of the table keywords");
    // A TEXT ID is not an alias of the row number, unlike an INTEGER PRIMARY KEY.
    QTest::newRow("categories ID is not the row number") << QStringList {
        admin, QStringLiteral("CREATE TABLE categories (ID TEXT, Category)"), fullSites, keywords
    } << QStringLiteral("the column ID of the table categories");
    QTest::newRow("no admin, login columns already there: opens")
        << QStringList { categories, fullSites, keywords } << QString();
    // Only two of the login columns are present; the rest must be added at open.
    QTest::newRow("no admin, some login columns there: opens") << QStringList { categories,
        kOldSites.chopped(1) + QStringLiteral(", login_site_url, login_is_post)") }
                                                               << QString();
}

void TestProjectFilesHostile::openChecksEveryTableAndColumnAfterTheUpgrade()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, missing);
    const QString project = path(QStringLiteral("shape.tdl"));
    rawExec(project, statements);
    // Every file gets a site row with ID 1, so the insert below must get ID 2.
    rawExec(project, { QStringLiteral("INSERT INTO sites (ID, Category, site_name) VALUES (1, 1, 's')") });
    // categories gets a row only in files that have that table.
    if (statements.join(QLatin1Char(' ')).contains(QLatin1String("TABLE categories")))
        rawExec(project, { QStringLiteral("INSERT INTO categories (ID, Category) VALUES (1, 'Mine')") });

    const QString message = openMessage(project);
    if (missing.isEmpty()) {
        QCOMPARE(message, QString());
        // Only Mine: the open takes the file's own categories and adds none.
        QCOMPARE(categoriesOf(*m_live), QStringLiteral("Mine"));
        // What the program writes works on it.
        m_live->execute(QStringLiteral(
            "INSERT INTO sites(Category,site_name,site_url,site_post,is_post,login_site_url,login_site_post,"
            "login_is_post) VALUES (1,'n','u','p',0,'','',0)"));
        QCOMPARE(m_live->lastInsertRowId(), 2);
        // keywords exists even where the file had none, so the open creates it.
        QVERIFY(m_live->tableExists(QStringLiteral("keywords")));
    } else {
        QCOMPARE(message,
            QStringLiteral("The file %1 is not a complete project: %2 is missing or unusable.")
                .arg(project, missing));
        QCOMPARE(categoriesOf(*m_live), QStringLiteral("General,Before"));
    }
}

void TestProjectFilesHostile::aWalProjectSavedBackKeepsTheChange_data()
{
    QTest::addColumn<bool>("crashBeforeCleanUp"); // the old -wal is back beside the saved file
    QTest::newRow("saved") << false;
    QTest::newRow("killed between the rename and the removal of the old -wal") << true;
}

void TestProjectFilesHostile::aWalProjectSavedBackKeepsTheChange()
{
    QFETCH(bool, crashBeforeCleanUp);
    // A project in WAL mode with committed rows still in its -wal, as another tool leaves it.
    const QString live = path(QStringLiteral("live.tdl"));
    ProjectFixture::create(live, { QStringLiteral("InMain") });
    sqlite3 *writer = nullptr;
    QCOMPARE(sqlite3_open(live.toUtf8().constData(), &writer), SQLITE_OK);
    // WAL mode with automatic checkpoints off, so the next insert stays in the -wal.
    rawExec(writer, QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"));
    rawExec(writer, QStringLiteral("INSERT INTO categories (Category) VALUES ('InWal')"));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("p")));
    const QString project = path(QStringLiteral("p/wal.tdl"));
    QVERIFY(QFile::copy(live, project));
    QVERIFY(QFile::copy(live + QStringLiteral("-wal"), project + QStringLiteral("-wal")));
    QVERIFY(QFile::copy(live + QStringLiteral("-shm"), project + QStringLiteral("-shm")));
    sqlite3_close(writer);
    // Kept so it can be put back beside the saved file later, as a save killed before removing the
    // old -wal would leave it.
    const QByteArray oldWal = fileBytes(project + QStringLiteral("-wal"));

    // Open, change, save onto the same file, open again.
    QCOMPARE(openMessage(project), QString());
    m_live->execute(QStringLiteral("INSERT INTO categories (Category) VALUES ('Changed')"));
    ProjectFiles::saveCopy(*m_live, project);
    // The save leaves only the target; the -wal and -shm that were beside it are gone.
    QCOMPARE(entriesOf(path(QStringLiteral("p"))), QStringList { QStringLiteral("wal.tdl") });
    if (crashBeforeCleanUp) {
        QFile wal(project + QStringLiteral("-wal"));
        QVERIFY(wal.open(QIODevice::WriteOnly));
        wal.write(oldWal);
    }
    // Removed from the working copy, so Changed can only come back from the saved file.
    m_live->execute(QStringLiteral("DELETE FROM categories WHERE Category = 'Changed'"));
    QCOMPARE(openMessage(project), QString());
    // The rows that were in the -wal and the change made after opening are all in the saved file,
    // whether or not the old -wal lies beside it.
    QCOMPARE(categoriesOf(*m_live), QStringLiteral("General,InMain,InWal,Changed"));
    QCOMPARE(m_live->query(QStringLiteral("PRAGMA integrity_check")).text(0, 0), QStringLiteral("ok"));
    // SQLite itself reads the saved file the same way, whatever lies beside it.
    sqlite3 *reader = nullptr;
    // Opened through SQLite directly, without the program's checks.
    QCOMPARE(
        sqlite3_open_v2(project.toUtf8().constData(), &reader, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt *check = nullptr;
    QCOMPARE(sqlite3_prepare_v2(reader, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(check), SQLITE_ROW);
    const QString verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
    sqlite3_finalize(check);
    sqlite3_close(reader);
    // Only the clean save's verdict is compared; in the crash row the check must merely run.
    if (!crashBeforeCleanUp)
        QCOMPARE(verdict, QStringLiteral("ok"));
}

void TestProjectFilesHostile::openReadsOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // %1: the path; empty: opens
    QTest::newRow("FIFO") << QStringLiteral("fifo")
                          << QStringLiteral("%1 is not a regular file, so it cannot be a project file.");
    QTest::newRow("character device") << QStringLiteral(
        "device") << QStringLiteral("%1 is not a regular file, so it cannot be a project file.");
    QTest::newRow("socket") << QStringLiteral("socket")
                            << QStringLiteral("%1 is not a regular file, so it cannot be a project file.");
    QTest::newRow("link to a FIFO") << QStringLiteral(
        "link-fifo") << QStringLiteral("%1 is not a regular file, so it cannot be a project file.");
    QTest::newRow("link to a project") << QStringLiteral("link") << QString();
    QTest::newRow("dangling link") << QStringLiteral("dangling")
                                   << QStringLiteral("The file %1 does not exist.");
    // What SQLite would open beside the file must not block the open either.
    QTest::newRow("its journal is a FIFO")
        << QStringLiteral("journal-fifo")
        << QStringLiteral("%1-journal is not a regular file, so the project %1 cannot be opened safely.");
    QTest::newRow("its -wal is a FIFO (WAL mode)")
        << QStringLiteral("wal-fifo")
        << QStringLiteral("%1-wal is not a regular file, so the project %1 cannot be opened safely.");
    QTest::newRow("a FIFO -wal beside a file in rollback mode is never read")
        << QStringLiteral("stale-wal-fifo") << QString();
}

void TestProjectFilesHostile::openReadsOnlyRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QString source = path(QStringLiteral("special.tdl"));
    const QString fifo = path(QStringLiteral("fifo.tdl"));
    int sock = -1;
    // A FIFO at fifo.tdl, opened either directly or through a link at special.tdl.
    if (kind == QLatin1String("fifo") || kind == QLatin1String("link-fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (kind == QLatin1String("fifo"))
            source = fifo;
        else
            QVERIFY(QFile::link(fifo, source));
    } else if (kind == QLatin1String("device")) {
        source = QStringLiteral("/dev/zero"); // read as bytes, it never ends
    } else if (kind == QLatin1String("socket")) {
        // Binding a Unix socket to the path creates a socket file there. The path must fit
        // sun_path with room for its terminating zero, which the zeroed address supplies.
        sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(source);
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    } else if (kind == QLatin1String("link")) {
        // A link to a sound project with the category Real.
        QVERIFY(QFile::link(
            ProjectFixture::create(path(QStringLiteral("real.tdl")), { QStringLiteral("Real") }), source));
    } else if (kind == QLatin1String("dangling")) {
        // A link to a name where nothing exists.
        QVERIFY(QFile::link(path(QStringLiteral("gone.tdl")), source));
    } else {
        // The remaining kinds put a FIFO beside a sound project: as its -journal, as its -wal with
        // the file switched to WAL mode first, or as its -wal with the file left in rollback mode.
        ProjectFixture::create(source, { QStringLiteral("Real") });
        if (kind == QLatin1String("wal-fifo"))
            rawExec(source, { QStringLiteral("PRAGMA journal_mode=WAL") });
        const QString companion = source + (kind == QLatin1String("journal-fifo") ? "-journal" : "-wal");
        QCOMPARE(::mkfifo(QFile::encodeName(companion).constData(), 0600), 0);
    }

    const QString message = openMessage(source);
    // Closed only after the open, so the path stayed a socket throughout.
    if (sock >= 0)
        ::close(sock);
    if (expected.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(categoriesOf(*m_live), QStringLiteral("General,Real"));
    } else {
        QCOMPARE(message, expected.arg(source));
        QCOMPARE(categoriesOf(*m_live), QStringLiteral("General,Before"));
    }
}

void TestProjectFilesHostile::openReportsProgressOfALargeCopy()
{
    // 3000 sites with 2000-character bodies make a file large enough for several progress calls.
    const QString big = ProjectFixture::create(path(QStringLiteral("big.tdl")), {},
        QList<ProjectFixture::Site>(3000,
            { QStringLiteral("s"), 1, QStringLiteral("http://h/?q=[ZPQ-SEARCH-TERM]"),
                QString(2000, QLatin1Char('p')) }));
    QList<QPair<qint64, qint64>> calls;
    ProjectFiles::openInto(*m_live, working(), big, staging(), [&calls](qint64 done, qint64 total) {
        calls.append({ done, total });
    });
    // At least three calls, so the first report, a middle one and the last are all seen.
    QVERIFY2(calls.size() >= 3, qPrintable(QString::number(calls.size())));
    const qint64 total = calls.first().second;
    QVERIFY(total > 2000);
    // total is the same in every call, and done grows strictly from one call to the next.
    for (int i = 0; i < calls.size(); ++i) {
        QCOMPARE(calls.at(i).second, total);
        if (i > 0)
            QVERIFY(calls.at(i).first > calls.at(i - 1).first);
    }
    // The last call reports the copy finished.
    QCOMPARE(calls.last().first, total);
    QCOMPARE(m_live->query(QStringLiteral("SELECT count(*) FROM sites")).text(0, 0), QStringLiteral("3000"));
}

void TestProjectFilesHostile::openMessagesSayWhatIsWrongInPlainWords_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("damaged pages") << QStringLiteral("damaged")
                                   << QStringLiteral("The file %1 is damaged and cannot be opened.");
    QTest::newRow("damaged schema") << QStringLiteral("badschema")
                                    << QStringLiteral("The file %1 is damaged and cannot be opened.");
    QTest::newRow("text file") << QStringLiteral("text")
                               << QStringLiteral("The file %1 is not a project file.");
    QTest::newRow("empty file") << QStringLiteral("empty")
                                << QStringLiteral("The file %1 is not a project file.");
    QTest::newRow("another program's database")
        << QStringLiteral("otherdb") << QStringLiteral("The file %1 is not a project file.");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("The file %1 does not exist.");
    QTest::newRow("no permission") << QStringLiteral("noperm")
                                   << QStringLiteral("You do not have permission to read the file %1.");
}

void TestProjectFilesHostile::openMessagesSayWhatIsWrongInPlainWords()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    const QString file = path(QStringLiteral("bad.tdl"));
    if (kind == QLatin1String("damaged")) {
        // 400 sites make a file of more than eight pages.
        const QString big = ProjectFixture::create(path(QStringLiteral("big.tdl")), {},
            QList<ProjectFixture::Site>(400, { QStringLiteral("s"), 1 }));
        QByteArray bytes = fileBytes(big);
        // The page size the fixture's file is taken to have.
        const int pageSize = 4096;
        QVERIFY(bytes.size() > 8 * pageSize);
        // Overwrites 64 bytes at the start of the sixth page, inside the data but past the header
        // page.
        for (int i = 5 * pageSize; i < 5 * pageSize + 64; ++i)
            bytes[i] = char(0xA5);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    } else if (kind == QLatin1String("badschema")) {
        ProjectFixture::create(file);
        // writable_schema lets the stored CREATE text of sites be replaced with an unfinished
        // statement, so the schema cannot be parsed.
        rawExec(file,
            { QStringLiteral("PRAGMA writable_schema=ON"),
                QStringLiteral(
                    "UPDATE sqlite_master SET sql = 'CREATE TABLE sites (' WHERE name = 'sites'") });
    } else if (kind == QLatin1String("text")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("my notes\r\n");
    } else if (kind == QLatin1String("empty")) {
        QFile f(file);
        // Opening for writing creates the file with no bytes.
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("otherdb")) {
        // A sound SQLite file, but with none of the project tables.
        rawExec(file, { QStringLiteral("CREATE TABLE notes (body)") });
    } else if (kind == QLatin1String("noperm")) {
        // root reads the file whatever its mode, so this case cannot be tested then.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        ProjectFixture::create(file);
        // No permission flags at all: mode 0000.
        QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    }
    const QString message = openMessage(file);
    QCOMPARE(message, expected.arg(file));
    // The working copy is untouched, and no staging file is left.
    QCOMPARE(categoriesOf(*m_live), QStringLiteral("General,Before"));
    QVERIFY(!QFileInfo::exists(staging()));
}

void TestProjectFilesHostile::newProjectReplacesAnUnsoundWorkingCopy_data()
{
    QTest::addColumn<QStringList>("statements"); // run on the working copy
    QTest::addColumn<bool>("replaced");
    QTest::newRow("sound: kept") << QStringList {} << false;
    QTest::newRow("categories is a view") << QStringList { "DROP TABLE categories",
        "CREATE VIEW categories AS SELECT 1 AS ID, 'v' AS Category" }
                                          << true;
    QTest::newRow("trigger on sites")
        << QStringList { "CREATE TRIGGER t AFTER INSERT ON sites BEGIN DELETE FROM admin; END" } << true;
    QTest::newRow("sites lacks columns")
        << QStringList { "DROP TABLE sites", "CREATE TABLE sites (ID INTEGER PRIMARY KEY)" } << true;
    QTest::newRow("garbage bytes") << QStringList { "GARBAGE" } << true;
}

void TestProjectFilesHostile::newProjectReplacesAnUnsoundWorkingCopy()
{
    QFETCH(QStringList, statements);
    QFETCH(bool, replaced);
    // The version 7 marker tells a kept working copy from a new one.
    m_live->execute(QStringLiteral("UPDATE admin SET version = 7"));
    // Closed so that the raw edits and the garbage bytes reach a file no connection holds.
    m_live->close();
    if (statements == QStringList { QStringLiteral("GARBAGE") }) {
        QFile f(working());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 8192 bytes with no SQLite header.
        f.write(QByteArray(8192, 'x'));
    } else {
        rawExec(working(), statements);
    }
    m_live->open(working());

    // Returns true in every row, and leaves the connection open because it was open before.
    QVERIFY(ProjectFiles::resetUnsoundWorkingCopy(*m_live, working(), staging()));
    QVERIFY(m_live->isOpen());
    QVERIFY(!QFileInfo::exists(staging()));
    if (replaced) {
        // The new working copy is an empty file, which SQLite reads as an empty database.
        QCOMPARE(QFileInfo(working()).size(), 0);
    } else {
        QCOMPARE(m_live->query(QStringLiteral("SELECT version FROM admin")).text(0, 0), QStringLiteral("7"));
        QCOMPARE(categoriesOf(*m_live), QStringLiteral("General,Before"));
    }
    // With no connection open (start-up) the same holds.
    m_live->close();
    // With the connection closed beforehand, it stays closed.
    QVERIFY(ProjectFiles::resetUnsoundWorkingCopy(*m_live, working(), staging()));
    QVERIFY(!m_live->isOpen());
}

void TestProjectFilesHostile::anUnusablePerSiteTableIsLeftOut_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("kept");
    // site_id is the key and charset is there; the missing columns are added and the row is kept.
    QTest::newRow("lacking columns, which are added")
        << QStringList { "CREATE TABLE site_extras (site_id INTEGER PRIMARY KEY, charset TEXT)",
               "INSERT INTO site_extras VALUES (1, 'windows-1252')" }
        << true;
    // There is no site_id key, so the table cannot be tied to sites and is left out of the working
    // copy.
    QTest::newRow("without the site's key")
        << QStringList { "CREATE TABLE site_extras (id INTEGER, charset TEXT)",
               "INSERT INTO site_extras VALUES (1, 'windows-1252')" }
        << false;
    // The name typing is taken by a generated column, so that column cannot be added.
    QTest::newRow("a later column taken by something else")
        << QStringList { "CREATE TABLE site_extras (site_id INTEGER PRIMARY KEY, charset TEXT, typing "
                         "GENERATED ALWAYS AS (1))" }
        << false;
}

void TestProjectFilesHostile::anUnusablePerSiteTableIsLeftOut()
{
    QFETCH(QStringList, statements);
    QFETCH(bool, kept);
    const QString project
        = ProjectFixture::create(path(QStringLiteral("extras.tdl")), { QStringLiteral("X") });
    rawExec(project, statements);
    QString note;
    try {
        // A failed open would throw; a table left out only produces a note.
        note = ProjectFiles::openInto(*m_live, working(), project, staging());
    } catch (const DatabaseError &e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(categoriesOf(*m_live), QStringLiteral("General,X"));
    QCOMPARE(m_live->tableExists(QStringLiteral("site_extras")), kept);
    if (kept) {
        QCOMPARE(note, QString());
        // The row written in the file is still there, its charset intact.
        QCOMPARE(m_live->query(QStringLiteral("SELECT charset FROM site_extras")).text(0, 0),
            QStringLiteral("windows-1252"));
    } else {
        // The note names the file and begins with this sentence.
        QVERIFY2(
            note.startsWith(QStringLiteral("The file %1 holds a table of per-site details").arg(project)),
            qPrintable(note));
    }
}

void TestProjectFilesHostile::whatTheProgramWritesIsPrivate()
{
    const auto modeOf = [](const QString &file) {
        struct stat st;
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    // umask 022 would leave 0644 on a new file, so the 0600 results below must come from the
    // program. The old mask is restored at the end.
    const mode_t mask = ::umask(022);
    // A database the program creates.
    Database fresh;
    fresh.open(path(QStringLiteral("prog/new.db")));
    fresh.execute(QStringLiteral("CREATE TABLE t (x)"));
    // A database the program creates with its own connection is 0600.
    QCOMPARE(modeOf(path(QStringLiteral("prog/new.db"))), 0600);
    // The working copy an open leaves, made from a project anyone may read.
    const QString project
        = ProjectFixture::create(path(QStringLiteral("open.tdl")), { QStringLiteral("Open") });
    // In Qt's flags, 0x6644 means owner and user read and write, and group and others read: mode
    // 0644.
    QVERIFY(QFile::setPermissions(project, QFileDevice::Permissions(0x6644)));
    QCOMPARE(openMessage(project), QString());
    // The working copy is 0600 although the source was 0644.
    QCOMPARE(modeOf(working()), 0600);
    // The empty working copy of a new project.
    rawExec(working(), { QStringLiteral("CREATE VIEW v AS SELECT 1") });
    QVERIFY(ProjectFiles::resetUnsoundWorkingCopy(*m_live, working(), staging()));
    QCOMPARE(modeOf(working()), 0600);
    // A saved project keeps its own mode; a new one gets what the umask leaves.
    ProjectFiles::saveCopy(*m_live, project);
    // Saving onto the existing project keeps its 0644.
    QCOMPARE(modeOf(project), 0644);
    ProjectFiles::saveCopy(*m_live, path(QStringLiteral("new.tdl")));
    // A new file gets 0666 masked by 022, which is 0644.
    QCOMPARE(modeOf(path(QStringLiteral("new.tdl"))), 0644);
    ::umask(mask);
}

void TestProjectFilesHostile::saveUsesOneTemporaryNamePerTarget()
{
    const QString target = path(QStringLiteral("p.tdl"));
    const QString temp = ProjectFiles::saveTempPath(target);
    // One fixed hidden name per target, in the target's folder, made from the target's name.
    QCOMPARE(temp, path(QStringLiteral(".p.tdl.korvalt-save")));
    // What a save killed part-way leaves: a large, unfinished copy.
    {
        QFile f(temp);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One MiB of junk, far larger than the saved project.
        f.write(QByteArray(1 << 20, 'z'));
    }
    ProjectFiles::saveCopy(*m_live, target);
    // The leftover was overwritten and renamed onto the target, so only p.tdl remains.
    QCOMPARE(entriesOf(m_dir->path()), QStringList { QStringLiteral("p.tdl") });
    Database saved;
    saved.open(target);
    QCOMPARE(categoriesOf(saved), QStringLiteral("General,Before"));

    // A folder where the temporary name is taken by a folder: the save fails, the target stays.
    QVERIFY(QDir().mkpath(temp));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, ProjectFiles::saveCopy(*m_live, target));
    // The target saved earlier still reads the same.
    QCOMPARE(categoriesOf(saved), QStringLiteral("General,Before"));
}

void TestProjectFilesHostile::concurrentSavesToOneTargetTakeTurns()
{
    const QString target = path(QStringLiteral("shared.tdl"));
    // 2000 sites with 1000-character bodies make each save last long enough for the two threads to
    // overlap.
    ProjectFixture::create(working(), {},
        QList<ProjectFixture::Site>(
            2000, { QStringLiteral("s"), 1, QString(), QString(1000, QLatin1Char('p')) }));
    QStringList errors;
    QMutex mutex;
    auto saveMany = [&]() {
        // Each thread opens its own connection to the working copy.
        Database own;
        own.open(working());
        // Five saves per thread, ten in all, onto the same target.
        for (int i = 0; i < 5; ++i) {
            try {
                ProjectFiles::saveCopy(own, target);
            } catch (const DatabaseError &e) {
                // Both threads append to errors, so the list is guarded by the mutex.
                QMutexLocker lock(&mutex);
                errors << e.message();
            }
        }
    };
    std::unique_ptr<QThread> a(QThread::create(saveMany));
    std::unique_ptr<QThread> b(QThread::create(saveMany));
    a->start();
    b->start();
    // Waits up to sixty seconds for each thread.
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));
    QCOMPARE(errors, QStringList {});
    // No temporary file is left beside the target.
    QCOMPARE(entriesOf(m_dir->path()), QStringList { QStringLiteral("shared.tdl") });
    Database saved;
    saved.open(target);
    // The result is one whole save: no damage, and all 2000 sites present.
    QCOMPARE(saved.query(QStringLiteral("PRAGMA quick_check")).text(0, 0), QStringLiteral("ok"));
    QCOMPARE(saved.query(QStringLiteral("SELECT count(*) FROM sites")).text(0, 0), QStringLiteral("2000"));
}

void TestProjectFilesHostile::saveKeepsPermissionsGroupAndLinks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode"); // of an existing target; for a new one, the umask
    QTest::addColumn<int>("expect");
    QTest::newRow("group-writable file stays so") << QStringLiteral("file") << 0664 << 0664;
    QTest::newRow("private file stays private") << QStringLiteral("file") << 0600 << 0600;
    QTest::newRow("read-only for others") << QStringLiteral("file") << 0640 << 0640;
    QTest::newRow("new file, umask 022") << QStringLiteral("new") << 022 << 0644;
    QTest::newRow("new file, umask 002") << QStringLiteral("new") << 002 << 0664;
    QTest::newRow("link stays a link") << QStringLiteral("link") << 0664 << 0664;
    QTest::newRow("chain of links") << QStringLiteral("chain") << 0660 << 0660;
    // The link's destination does not exist, so the save makes the file there, with the mode the
    // umask gives.
    QTest::newRow("dangling link: its file is made") << QStringLiteral("dangling") << 022 << 0644;
}

void TestProjectFilesHostile::saveKeepsPermissionsGroupAndLinks()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(int, expect);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("real")));
    const QString real = path(QStringLiteral("real/p.tdl"));
    QString target = real;
    // Only these kinds start with an existing file at real, set to the row's mode.
    if (kind != QLatin1String("new") && kind != QLatin1String("dangling")) {
        ProjectFixture::create(real, { QStringLiteral("Old") });
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), mode_t(mode)), 0);
    }
    if (kind == QLatin1String("link") || kind == QLatin1String("dangling")) {
        target = path(QStringLiteral("link.tdl"));
        QVERIFY(QFile::link(real, target));
    } else if (kind == QLatin1String("chain")) {
        QVERIFY(QFile::link(real, path(QStringLiteral("first.tdl"))));
        target = path(QStringLiteral("second.tdl"));
        QVERIFY(QFile::link(path(QStringLiteral("first.tdl")), target));
    }
    // For new and dangling targets the row's mode is the umask. For existing files it is 077,
    // under which a new file would be 0600, so a kept 0664 or 0640 cannot have come from the
    // umask.
    const mode_t oldMask
        = ::umask(kind == QLatin1String("new") || kind == QLatin1String("dangling") ? mode_t(mode) : 077);
    // The umask is restored also when the save throws.
    try {
        ProjectFiles::saveCopy(*m_live, target);
    } catch (...) {
        ::umask(oldMask);
        throw;
    }
    ::umask(oldMask);

    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(target).constData(), &st), 0);
    // lstat does not follow links, so the target is still a link exactly when it differs from
    // real.
    QCOMPARE(S_ISLNK(st.st_mode), target != real);
    QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
    // The mode of the file the links lead to.
    QCOMPARE(int(st.st_mode & 07777), expect);
    Database saved;
    saved.open(real);
    // The saved content is the working copy's.
    QCOMPARE(categoriesOf(saved), QStringLiteral("General,Before"));
    // The save left no temporary file beside the real file.
    QCOMPARE(entriesOf(path(QStringLiteral("real"))), QStringList { QStringLiteral("p.tdl") });
}

void TestProjectFilesHostile::programFilesAreRecognised_data()
{
    QTest::addColumn<QString>(
        "target"); // relative to the temporary folder; "@" names a link made to prog/temp1.db
    QTest::addColumn<bool>("own");
    QTest::newRow("working copy") << QStringLiteral("prog/temp1.db") << true;
    QTest::newRow("its journal") << QStringLiteral("prog/temp1.db-journal") << true;
    QTest::newRow("staging file") << QStringLiteral("prog/staging.db") << true;
    QTest::newRow("lock") << QStringLiteral("prog/korvalt.lock") << true;
    QTest::newRow("recent list") << QStringLiteral("prog/mru.txt") << true;
    QTest::newRow("settings") << QStringLiteral("prog/settings.txt") << true;
    QTest::newRow("fan-out settings") << QStringLiteral("prog/fanout.txt") << true;
    QTest::newRow("copy of a project being opened") << QStringLiteral("prog/source.db") << true;
    QTest::newRow("browser data") << QStringLiteral("prog/browser/Cookies") << true;
    QTest::newRow("browser folder itself") << QStringLiteral("prog/browser") << true;
    // Resolves to prog/temp1.db once the . and .. parts are removed.
    QTest::newRow("through dot-dot") << QStringLiteral("p/../prog/./temp1.db") << true;
    QTest::newRow("through a link") << QStringLiteral("@") << true;
    // A file in the program folder with a name the program does not use is not its own.
    QTest::newRow("a project in the program folder") << QStringLiteral("prog/mine.tdl") << false;
    // Same name as the working copy, but outside the program folder.
    QTest::newRow("same name elsewhere") << QStringLiteral("temp1.db") << false;
}

void TestProjectFilesHostile::programFilesAreRecognised()
{
    QFETCH(QString, target);
    QFETCH(bool, own);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("p")));
    if (target == QLatin1String("@")) {
        target = QStringLiteral("innocent.tdl");
        // innocent.tdl is a link whose name hides that it leads to the working copy.
        QVERIFY(QFile::link(working(), path(target)));
    }
    // The program folder is passed with a trailing slash.
    const QString programFolder = path(QStringLiteral("prog")) + QLatin1Char('/');
    QCOMPARE(ProjectFiles::isProgramFile(programFolder, path(target)), own);
    if (own) {
        // For each path recognised as the program's own, refuseProgramFile throws.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ProjectFiles::refuseProgramFile(programFolder, path(target)));
        // The shared connection still works on the working copy.
        m_live->execute(QStringLiteral("INSERT INTO categories (Category) VALUES ('Still')"));
    }
}

QTEST_GUILESS_MAIN(TestProjectFilesHostile)
#include "tst_projectfiles_hostile.moc"
