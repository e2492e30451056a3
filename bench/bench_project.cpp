// Open and Save of a large project against a plain file copy, and start-up time.
#include "benchsupport.h"
#include "core/store/database.h"
#include "core/store/schema.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/project/projectlifecycle.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

namespace {

// Seconds since the process started, from the kernel's own record.
double processAgeMs()
{
    // Returns -1 if either proc file can't be read.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name sits in parentheses and may hold spaces, so splitting starts two characters
    // after the last ')'. Index 0 there is the state field.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!uptime.open(QIODevice::ReadOnly))
        return -1;
    // /proc/uptime begins with the seconds since boot, and field 22 of stat is the start time in
    // clock ticks since boot.
    const double up = uptime.readAll().split(' ').value(0).toDouble();
    // Age in ms: an uptime of 1000.5 s and a start at 99900 ticks, at 100 ticks per second, give
    // (1000.5 - 999) × 1000 = 1500 ms.
    return (up - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

// Fills fresh tables with the given number of sites, all in category 1 with is_post set. The URLs
// and POST data differ only by the site number.
void makeBigProject(const QString &path, int sites)
{
    Database db;
    db.open(path);
    Schema::createFreshTables(db);
    // All inserts go into one transaction, committed once at the end.
    db.execute(QStringLiteral("BEGIN"));
    // The 240 padding characters make every URL long, and %1 is filled with the site number per
    // row by url.arg(i).
    const QString url
        = QStringLiteral(
              "https://www.example-shop-%1.com/catalogue/search/results?department=all&sort=relevance"
              "&view=grid&page=1&lang=en-GB&currency=GBP&q=[ZPQ-SEARCH-TERM]&session=")
        + QString(240, QLatin1Char('s'));
    for (int i = 0; i < sites; ++i) {
        db.execute(
            QStringLiteral(
                "INSERT INTO sites (Category, site_name, site_url, site_post, is_post, login_site_url, "
                "login_site_post, login_is_post) VALUES (1, ?1, ?2, ?3, 1, '', '', 0)"),
            { QStringLiteral("Site %1").arg(i), url.arg(i),
                QStringLiteral("query=[ZPQ-SEARCH-TERM]&type=all&submit=Search&token=%1").arg(i) });
    }
    db.execute(QStringLiteral("COMMIT"));
}

} // namespace

int main(int argc, char **argv)
{
    // Taken first thing in main, so startup_before_main covers only what ran before main.
    const double atMain = processAgeMs();
    // Uses offscreen unless the caller already chose a platform.
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;

    // Start-up with an empty program folder, up to the ribbon being enabled.
    {
        // The start-up window lives in this block, so it is gone before the large project is
        // built.
        SilentPrompter prompter;
        TfrmMain::Options options;
        options.programFolder = dir.filePath(QStringLiteral("startup")) + QLatin1Char('/');
        QDir().mkpath(options.programFolder);
        TfrmMain window(
            prompter, [](const QUrl &) { return true; }, nullBrowsers(), options);
        window.show();
        window.FormActivate();
        // Process age again, so this figure runs from process start, not from main.
        const double ready = processAgeMs();
        report(QStringLiteral("startup_to_ribbon_enabled"), ready, "ms");
        report(QStringLiteral("startup_before_main"), atMain, "ms");
    }

    // The report names below say 100k, so they follow this count.
    const int sites = 100000;
    const QString project = dir.filePath(QStringLiteral("big.tdl"));
    makeBigProject(project, sites);
    report(QStringLiteral("project_size"), QFileInfo(project).size() / 1e6, "MB");

    const QString copyTarget = dir.filePath(QStringLiteral("copy.tdl"));
    // Removing the target first makes every timed copy write a new file.
    const double copyMs = bestOf(3, [&] {
        QFile::remove(copyTarget);
        QFile::copy(project, copyTarget);
    });
    report(QStringLiteral("plain_file_copy_100k_sites"), copyMs, "ms");

    SilentPrompter prompter;
    Database db;
    const QString folder = dir.filePath(QStringLiteral("prog")) + QLatin1Char('/');
    QDir().mkpath(folder);
    // Open and Save run through ProjectLifecycle on a Database of their own, which starts with a
    // new project.
    ProjectLifecycle life(db, prompter, folder);
    life.dxNewProjectClick();
    const double openMs = bestOf(3, [&] { life.OpenProjectFile(project); });
    report(QStringLiteral("open_project_100k_sites"), openMs, "ms");
    const QString saveTarget = dir.filePath(QStringLiteral("saved.tdl"));
    // Every timed save writes to the same target file.
    const double saveMs = bestOf(3, [&] { life.SaveProjectFile(saveTarget); });
    report(QStringLiteral("save_project_100k_sites"), saveMs, "ms");
    // For example, an open of 600 ms against a 40 ms copy reports 15x.
    report(QStringLiteral("open_vs_copy"), openMs / copyMs, "x");
    report(QStringLiteral("save_vs_copy"), saveMs / copyMs, "x");
    // Any shown message containing "Error" makes the run end with code 1, after printing all
    // messages joined by '|'.
    if (!prompter.shown.filter(QStringLiteral("Error")).isEmpty()) {
        std::fprintf(stderr, "unexpected messages: %s\n", qPrintable(prompter.shown.join(QLatin1Char('|'))));
        return 1;
    }
    return 0;
}
