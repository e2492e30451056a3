// Searching 1, 10, 30 and 100 sites, each served from a loopback address of its own (a host of its
// own) that answers after 200 ms: how long the GUI thread stalls at worst between the click and the
// last page, how soon the first page shows, how soon all pages are loaded, and the memory of the
// whole program (browser engine processes included) before, after, and after New Search.
//
// bench_fanout [N ...] runs only the given site counts.
#include "benchsupport.h"
#include "core/store/textlines.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/web/browserprofile.h"
#include "httpserver.h"
#include "projectfixture.h"
#include "webbench.h"
#include "webwait.h"

#include <QApplication>
#include <QDir>
#include <QHostAddress>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <unistd.h>

namespace {

// Lets ms milliseconds pass inside waitUntil. Its condition never holds, so the call ends only by
// its time limit.
void idle(int ms)
{
    waitUntil([] { return false; }, ms);
}

// The worst lateness of a 10 ms repeating timer: the longest the GUI thread kept events waiting.
class StallMeter final
{
public:
    StallMeter()
    {
        // Lateness is measured against this 10 ms interval. Qt::PreciseTimer asks for millisecond
        // accuracy, so a late tick points to a busy GUI thread rather than to a coarse timer's
        // slack.
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        // Each tick takes the gap since the previous tick and subtracts the 10 ms interval. Ticks
        // at 40 ms and 75 ms give 25 ms, and m_worst keeps the largest such value.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = qMax(m_worst, (now - m_last) / 1e6 - 10.0);
            m_last = now;
        });
    }
    void start()
    {
        // Zeroing m_last together with restarting the clock makes the first tick's gap count from
        // start().
        m_worst = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        // The time since the last tick counts too.
        return qMax(m_worst, m_clock.nsecsElapsed() / 1e6 - m_last / 1e6 - 10.0);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    // Nanoseconds on m_clock at the previous tick, or 0 right after start().
    qint64 m_last = 0;
    // Largest lateness seen since start(), in milliseconds, never below 0.
    double m_worst = 0;
};

} // namespace

// Arguments that begin with "--" become lines of fanout.txt without the dashes; all others are
// site counts. "bench_fanout 10 --max_loads=4" runs one round of 10 sites with the single line
// "max_loads=4". A count that is not a number reads as 0.
int main(int argc, char **argv)
{
    prepareWebBenchmark();
    QApplication app(argc, argv);

    QList<int> counts;
    QStringList fanOut; // fanout.txt lines given as --max_loads=N, --max_loads_per_host=N
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--")))
            fanOut.append(arg.mid(2));
        else
            counts.append(arg.toInt());
    }
    if (counts.isEmpty())
        counts = { 1, 10, 30, 100 };
    // Servers are made once, for the largest count, and a round of n sites uses the first n of
    // them.
    int most = 0;
    for (int n : counts)
        most = qMax(most, n);

    std::vector<std::unique_ptr<HttpServer>> servers;
    bool ownHosts = true;
    for (int i = 0; i < most; ++i) {
        auto server = std::make_unique<HttpServer>();
        if (!server->start(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i)))) {
            ownHosts = false;
            if (!server->start())
                return 1;
        }
        server->setHandler([](const HttpServer::Request &request) {
            // Only the path /s gets the results page. Any other path, such as a favicon request,
            // gets an empty 404.
            if (request.path() != "/s") {
                HttpServer::Response none = HttpServer::Response::html(QByteArray());
                none.status = 404;
                return none;
            }
            return HttpServer::Response::html(
                "<html><head><title>Results</title></head><body><h1>Results</h1>"
                "<p>Some found items.</p></body></html>",
                200);
        });
        servers.push_back(std::move(server));
    }
    // 1 only when every server got its own loopback address.
    report(QStringLiteral("own_host_per_site"), ownHosts ? 1 : 0, "bool");

    // The temporary folder and the one browser profile serve every round.
    QTemporaryDir dir;
    BrowserProfile profile(dir.filePath(QStringLiteral("profile")));
    int round = 0;
    for (int n : counts) {
        ++round; // a project and a program folder of its own, also when a count comes twice
        QList<ProjectFixture::Site> sites;
        // Names are padded to three digits, as in "Site 007", and site i searches on server i.
        for (int i = 0; i < n; ++i)
            sites.append({ QStringLiteral("Site %1").arg(i, 3, 10, QLatin1Char('0')), 1,
                servers[i]->url(QStringLiteral("/s?q=[ZPQ-SEARCH-TERM]")).toString() });
        const QString project
            = ProjectFixture::create(dir.filePath(QStringLiteral("p%1.tdl").arg(round)), {}, sites);
        SilentPrompter prompter;
        const QString folder = dir.filePath(QStringLiteral("prog%1").arg(round));
        QDir().mkpath(folder);
        // fanout.txt goes into the round's folder before startBenchWindow opens the window on that
        // folder, and only when such lines were given.
        if (!fanOut.isEmpty())
            TextLines::write(folder + QStringLiteral("/fanout.txt"), fanOut);
        auto window = startBenchWindow(prompter, profile, folder, project);
        ResultsPane &run = window->resultsPane();
        // A page counts as finished once it is neither Loading nor Waiting, so a Failed page also
        // ends the wait.
        auto allLoaded = [&run, n] {
            for (int i = 0; i < n; ++i) {
                const SearchRun::PageState state = run.pageState(i);
                if (state == SearchRun::PageState::Loading || state == SearchRun::PageState::Waiting)
                    return false;
            }
            return true;
        };

        // The memory baseline is read after 1.5 s of idling with the new window.
        idle(1500);
        const Memory before = programMemory();
        window->searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("fan out"));
        // The stall meter and the stopwatch start just before the click, so the click's own
        // handling counts both as a stall and in handOver.
        StallMeter stalls;
        QElapsedTimer t;
        stalls.start();
        t.start();
        run.bGoClick();
        // How long bGoClick itself held the GUI thread.
        const double handOver = t.nsecsElapsed() / 1e6;
        double shown = -1;
        // Only the browser that is current right after the click is watched, and only its first
        // navigateComplete counts. Without one, shown is reported as -1.
        if (Browser *first = run.currentBrowser()) {
            QObject::connect(first, &Browser::navigateComplete, first, [&shown, &t] {
                if (shown < 0)
                    shown = t.nsecsElapsed() / 1e6;
            });
        }
        // If no site is still waiting right after the click, every page was started during it.
        // Otherwise noteStarts records the moment at the waits' checks, and -1 is reported if the
        // waiting count never reaches 0.
        double allStarted = run.run().waitingCount() == 0 ? t.nsecsElapsed() / 1e6 : -1;
        const auto noteStarts = [&] {
            if (allStarted < 0 && run.run().waitingCount() == 0)
                allStarted = t.nsecsElapsed() / 1e6;
        };
        // Any state of page 0 other than Loading ends this wait, Waiting and Failed included.
        // After 60 s without that, the program ends with code 2.
        if (!waitUntil(
                [&] {
                    noteStarts();
                    return run.pageState(0) != SearchRun::PageState::Loading;
                },
                60000))
            return 2;
        const double firstLoaded = t.nsecsElapsed() / 1e6;
        // Allows up to 300 s for every page to finish, else the program ends with exit code 3.
        if (!waitUntil(
                [&] {
                    noteStarts();
                    return allLoaded();
                },
                300000))
            return 3;
        const double all = t.nsecsElapsed() / 1e6;
        // Stopped only after the last page, so the worst stall covers the whole span from the
        // click to the last page.
        const double stall = stalls.stop();
        report(QStringLiteral("sites_waiting_at_the_end_") + QString::number(n), run.run().waitingCount(),
            "sites");
        int failed = 0;
        for (int i = 0; i < n; ++i)
            failed += run.pageState(i) == SearchRun::PageState::Failed ? 1 : 0;
        // Memory is read after 2 s of idling following the search, and after 4 s following New
        // Search.
        idle(2000);
        const Memory after = programMemory();
        run.cxSearchAgainClick();
        idle(4000);
        const Memory cleared = programMemory();
        // Counts the Browser objects still under the window after New Search.
        report(QStringLiteral("browsers_left_after_new_search_") + QString::number(n),
            window->findChildren<Browser *>().size(), "browsers");

        const QString tag = QStringLiteral("%1_sites").arg(n);
        report(QStringLiteral("longest_stall_") + tag, stall, "ms");
        report(QStringLiteral("search_click_") + tag, handOver, "ms");
        report(QStringLiteral("first_page_shown_") + tag, shown, "ms");
        report(QStringLiteral("first_page_loaded_") + tag, firstLoaded, "ms");
        report(QStringLiteral("all_pages_started_") + tag, allStarted, "ms");
        report(QStringLiteral("all_pages_loaded_") + tag, all, "ms");
        report(QStringLiteral("pages_failed_") + tag, failed, "pages");
        report(QStringLiteral("memory_before_") + tag, before.totalMb, "MB");
        report(QStringLiteral("memory_after_") + tag, after.totalMb, "MB");
        report(QStringLiteral("memory_after_new_search_") + tag, cleared.totalMb, "MB");
        // For example, 500 MB before and 800 MB after with 30 sites gives 10 MB per page.
        report(QStringLiteral("memory_per_page_") + tag, (after.totalMb - before.totalMb) / n, "MB");
        // Where the memory is: the GUI process itself, and how many engine processes run.
        report(QStringLiteral("memory_gui_process_before_") + tag, before.selfMb, "MB");
        report(QStringLiteral("memory_gui_process_after_") + tag, after.selfMb, "MB");
        report(QStringLiteral("memory_gui_process_after_new_search_") + tag, cleared.selfMb, "MB");
        report(QStringLiteral("engine_processes_after_") + tag, after.processes, "processes");
        report(QStringLiteral("engine_processes_after_new_search_") + tag, cleared.processes, "processes");
        // The window is destroyed and a second passes before the next round takes its own
        // baseline.
        window.reset();
        idle(1000);
    }
    return 0;
}
