/*
 * Runs the built korvalt program as a child process with no display, against pages that an
 * in-process HttpServer serves on loopback, and checks its exit codes, stderr and exported files.
 * initTestCase serves every result-page fixture plus a /down page answering 503, and writes a
 * project listing them all as sites. Each test then calls korvalt(), which waits on a signal spy
 * so that this process's event loop keeps answering the child's requests. One test reads back a
 * JSON and a CSV export; the data-driven one checks that bad arguments give a status, a message
 * and no file.
 */
#include "httpserver.h"
#include "projectfixture.h"
#include "resultpages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The search without a window, as a script or a scheduler runs it: the real program on loopback
// sites, its file read back.
class TestBatch final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everySiteGetsItsVerdictAndItems();
    void badRequestsExitWithAReason_data();
    void badRequestsExitWithAReason();

private:
    // Runs korvalt with arguments; its exit code, its stderr in errors.
    int korvalt(const QStringList &arguments, QString *errors = nullptr);

    QTemporaryDir m_dir;
    HttpServer m_server;
    QString m_project;
};

void TestBatch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.start());
    QList<ProjectFixture::Site> sites;
    for (const ResultPageFixture &page : resultPageFixtures()) {
        m_server.setPage(page.path, page.html);
        // Each address carries the [ZPQ-SEARCH-TERM] placeholder; the export test expects the
        // program to put the term there, so searching "lamp" gives an address ending "?q=lamp".
        sites.append({ QString::fromLatin1(page.name), 1,
            m_server.url(QString::fromLatin1(page.path) + QStringLiteral("?q=[ZPQ-SEARCH-TERM]"))
                .toString() });
    }
    HttpServer::Response down = HttpServer::Response::html("<title>Down</title>Try later");
    down.status = 503;
    m_server.setPage("/down", down);
    // The export test expects this site after all the fixtures in the exported list and reads it
    // with sites.last().
    sites.append({ QStringLiteral("zz down"), 2,
        m_server.url(QStringLiteral("/down?q=[ZPQ-SEARCH-TERM]")).toString() });
    m_project = ProjectFixture::create(
        m_dir.filePath(QStringLiteral("sites.tdl")), { QStringLiteral("Slow") }, sites);
}

int TestBatch::korvalt(const QStringList &arguments, QString *errors)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // As a scheduler runs it: no display.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // Every run gets a --data-dir inside the temporary folder, placed ahead of the test's own
    // arguments.
    process.start(QStringLiteral(KORVALT_EXE),
        QStringList { QStringLiteral("--data-dir"), m_dir.filePath(QStringLiteral("data")) } + arguments);
    // The loopback sites answer from this process's event loop.
    QSignalSpy finished(&process, &QProcess::finished);
    // QProcess::waitForFinished would block the event loop and with it the server; the spy's wait
    // keeps it running. After 150 s the child is killed and reaped, and -1 matches no expected
    // status.
    if (!finished.wait(150000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (errors)
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    // A crashed child also counts as -1 rather than whatever exitCode holds.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestBatch::everySiteGetsItsVerdictAndItems()
{
    const QString out = m_dir.filePath(QStringLiteral("run.json"));
    QString errors;
    QCOMPARE(korvalt({ QStringLiteral("--search"), QStringLiteral("lamp"), QStringLiteral("--export"), out,
                         m_project },
                 &errors),
        0);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(json.value("terms").toObject(), (QJsonObject { { "Search Term", "lamp" } }));
    const QJsonArray sites = json.value("sites").toArray();
    QList<ResultPageFixture> pages = resultPageFixtures();
    // One entry per fixture plus the down site.
    QCOMPARE(sites.size(), pages.size() + 1);
    // Sorted case-insensitively by name, the order in which the export is expected to list its
    // sites.
    std::sort(pages.begin(), pages.end(),
        [](const ResultPageFixture &a, const ResultPageFixture &b) { return qstricmp(a.name, b.name) < 0; });
    for (int i = 0; i < pages.size(); ++i) {
        const QJsonObject site = sites.at(i).toObject();
        const ResultPageFixture &page = pages.at(i);
        QCOMPARE(site.value("name").toString(), QString::fromLatin1(page.name));
        QCOMPARE(site.value("verdict").toString(), verdictWord(page.verdict));
        QVERIFY(site.value("address").toString().endsWith(QStringLiteral("?q=lamp")));
        QStringList titles;
        for (const QJsonValue &item : site.value("items").toArray())
            titles << item.toObject().value("title").toString();
        QCOMPARE(titles, page.titles);
        QCOMPARE(site.value("count").toInt(), int(page.titles.size()));
    }
    const QJsonObject down = sites.last().toObject();
    QCOMPARE(down.value("verdict").toString(), QStringLiteral("failed"));
    QCOMPARE(down.value("reason").toString(), QStringLiteral("HTTP 503"));
    QVERIFY2(errors.contains(QStringLiteral("sites with results; wrote")), qPrintable(errors));

    // One category, and a CSV.
    const QString csv = m_dir.filePath(QStringLiteral("slow.csv"));
    // The field and category are named in lower case, unlike the project's "Search Term" and
    // "Slow", and the run must still succeed; only the down site is expected in that category.
    QCOMPARE(
        korvalt({ QStringLiteral("--field"), QStringLiteral("search term=x"), QStringLiteral("--category"),
            QStringLiteral("slow"), QStringLiteral("--export"), csv, m_project }),
        0);
    QFile table(csv);
    QVERIFY(table.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = table.readAll().split('\n');
    // Splitting on '\n' leaves an empty last element after the final newline, so a heading plus
    // one row gives 3.
    QCOMPARE(lines.size(), 3); // heading, the one site, the end
    QVERIFY(lines.at(1).startsWith("zz down,failed,"));
}

void TestBatch::badRequestsExitWithAReason_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    const QString out = m_dir.filePath(QStringLiteral("bad.json"));
    // The rows expect status 2 for a bad argument and 1 when the project file cannot be opened,
    // each with a phrase that stderr must contain.
    QTest::newRow("no export") << QStringList { QStringLiteral("--search"), QStringLiteral("x"),
        QStringLiteral("p.tdl") }
                               << 2 << "needs --export";
    QTest::newRow("wrong type") << QStringList { QStringLiteral("--search"), QStringLiteral("x"),
        QStringLiteral("--export"), m_dir.filePath(QStringLiteral("a.txt")), QStringLiteral("p.tdl") }
                                << 2 << ".json, .csv or .html";
    QTest::newRow("no project") << QStringList { QStringLiteral("--search"), QStringLiteral("x"),
        QStringLiteral("--export"), out, m_dir.filePath(QStringLiteral("missing.tdl")) }
                                << 1 << "missing.tdl";
    QTest::newRow("unknown field") << QStringList { QStringLiteral("--field"), QStringLiteral("Colour=red"),
        QStringLiteral("--export"), out, QStringLiteral("@project") }
                                   << 2 << "no search field named \"Colour\"";
    QTest::newRow("unknown category")
        << QStringList { QStringLiteral("--search"), QStringLiteral("x"), QStringLiteral("--category"),
               QStringLiteral("Nope"), QStringLiteral("--export"), out, QStringLiteral("@project") }
        << 2 << "no category named \"Nope\"";
}

void TestBatch::badRequestsExitWithAReason()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, says);
    // "@project" in a row stands for the fixture project's path.
    arguments.replaceInStrings(QStringLiteral("@project"), m_project);
    QString errors;
    QCOMPARE(korvalt(arguments, &errors), status);
    QVERIFY2(errors.contains(says), qPrintable(errors));
    // Most rows export to bad.json; a refused request must leave no file behind.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("bad.json"))));
}

QTEST_MAIN(TestBatch)
#include "tst_batch.moc"
