// Searching 1, 10 and 30 sites at once against a loopback server that answers after 200 ms:
// time to the first page on show and to all pages loaded, and the memory of the whole program
// (every browser engine process included). Then 10 sites whose forms carry one-visit values, each
// loading its form page before its search, beside the same 10 sites sent as learnt.
#include "benchsupport.h"
#include "core/store/siteextras.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/selection/siteselection.h"
#include "gui/web/browserprofile.h"
#include "httpserver.h"
#include "projectfixture.h"
#include "webbench.h"
#include "webwait.h"

#include <QApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

} // namespace

// Times three rounds of a search on 1, 10 and 30 sites, each count with its own project, program
// folder and window. Then it compares the 10 sites sent as learnt with the same sites loading a
// form page first.
int main(int argc, char **argv)
{
    prepareWebBenchmark();
    QApplication app(argc, argv);

    // One server per site: real sites are separate hosts, and a browser limits its connections
    // per host, not overall.
    std::vector<std::unique_ptr<HttpServer>> servers;
    // Thirty servers cover the largest count. Each binds with start()'s default address, and a
    // failure ends with code 1.
    for (int i = 0; i < 30; ++i) {
        auto server = std::make_unique<HttpServer>();
        if (!server->start())
            return 1;
        server->setHandler([](const HttpServer::Request &request) {
            // /form answers with a form whose hidden field t holds a new random number on every
            // visit. Every other path gets the results page.
            if (request.path() == "/form")
                return HttpServer::Response::html(
                    "<html><head><title>Search</title></head><body><form action=\"/s\"><input name=\"q\">"
                    "<input type=\"hidden\" name=\"t\" value=\""
                        + QByteArray::number(QRandomGenerator::global()->generate())
                        + "\"></form></body></html>",
                    200);
            return HttpServer::Response::html(
                "<html><head><title>Results</title></head><body><h1>Results</h1>"
                "<p>Some found items.</p></body></html>",
                200);
        });
        servers.push_back(std::move(server));
    }

    QTemporaryDir dir;
    BrowserProfile profile(dir.filePath(QStringLiteral("profile")));
    // Each count gets its own project p<n>.tdl and folder prog<n>, while the browser profile is
    // shared.
    for (int n : { 1, 10, 30 }) {
        QList<ProjectFixture::Site> sites;
        for (int i = 0; i < n; ++i)
            sites.append({ QStringLiteral("Site %1").arg(i, 2, 10, QLatin1Char('0')), 1,
                servers[i]->url(QStringLiteral("/s?q=[ZPQ-SEARCH-TERM]")).toString() });
        const QString project
            = ProjectFixture::create(dir.filePath(QStringLiteral("p%1.tdl").arg(n)), {}, sites);
        SilentPrompter prompter;
        const auto started
            = startBenchWindow(prompter, profile, dir.filePath(QStringLiteral("prog%1").arg(n)), project);
        // started owns the window for this iteration; window is only a reference to it.
        TfrmMain &window = *started;
        ResultsPane &run = window.resultsPane();
        // Only Loading counts as unfinished here, so Waiting and Failed pages both end the wait.
        auto allLoaded = [&run, n] {
            for (int i = 0; i < n; ++i) {
                if (run.pageState(i) == SearchRun::PageState::Loading)
                    return false;
            }
            return true;
        };

        // The three rounds reuse one window, so the second and third measure a repeated search.
        for (int round = 1; round <= 3; ++round) {
            waitUntil([] { return false; }, 500);
            const double before = programMemory().totalMb;
            // Each round types its own text, "round 1" to "round 3".
            window.searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("round %1").arg(round));
            QElapsedTimer t;
            t.start();
            run.bGoClick();
            const double handOver = t.nsecsElapsed() / 1e6;
            // Ends with code 2 if page 0 is still Loading after 60 s, and with code 3 if any page
            // still is after 120 s.
            if (!waitUntil([&run] { return run.pageState(0) != SearchRun::PageState::Loading; }, 60000))
                return 2;
            const double first = t.nsecsElapsed() / 1e6;
            if (!waitUntil(allLoaded, 120000))
                return 3;
            const double all = t.nsecsElapsed() / 1e6;
            // Memory after the search is read after 2 s of idling.
            waitUntil([] { return false; }, 2000);
            const double after = programMemory().totalMb;
            // For n = 10, round 1 is tagged "10_sites", round 2 "10_sites_second_search" and round
            // 3 "10_sites_third_search".
            const QString tag = QStringLiteral("%1_sites%2")
                                    .arg(n)
                                    .arg(round == 1      ? QString()
                                            : round == 2 ? QStringLiteral("_second_search")
                                                         : QStringLiteral("_third_search"));
            report(QStringLiteral("requests_handed_over_") + tag, handOver, "ms");
            report(QStringLiteral("first_page_shown_") + tag, first, "ms");
            report(QStringLiteral("all_pages_loaded_") + tag, all, "ms");
            report(QStringLiteral("memory_before_") + tag, before, "MB");
            report(QStringLiteral("memory_after_") + tag, after, "MB");
            // For example, 400 MB before and 520 MB after on 10 sites gives 12 MB per page.
            report(QStringLiteral("memory_per_page_") + tag, (after - before) / n, "MB");
            run.cxSearchAgainClick();
        }
    }

    // The same ten sites sent as learnt, then loading their form page first.
    for (const bool fresh : { false, true }) {
        // Both variants store the same URL with t=old; only the recipes written below tell them
        // apart.
        const int n = 10;
        QList<ProjectFixture::Site> sites;
        for (int i = 0; i < n; ++i)
            sites.append({ QStringLiteral("Site %1").arg(i, 2, 10, QLatin1Char('0')), 1,
                servers[i]->url(QStringLiteral("/s?q=[ZPQ-SEARCH-TERM]&t=old")).toString() });
        const QString name = fresh ? QStringLiteral("fresh") : QStringLiteral("plain");
        const QString project
            = ProjectFixture::create(dir.filePath(name + QStringLiteral(".tdl")), {}, sites);
        SilentPrompter prompter;
        const auto started
            = startBenchWindow(prompter, profile, dir.filePath(QStringLiteral("prog_") + name), project);
        TfrmMain &window = *started;
        // Only the fresh variant gets a recipe per site. The recipe holds its own server's /form
        // page, the form at index 0, t listed as volatile and the Fresh way. It is written under
        // key i + 1 for site i, after the window has opened the project.
        if (fresh) {
            for (int i = 0; i < n; ++i) {
                SiteRecipe extras;
                extras.formPage = servers[i]->url(QStringLiteral("/form")).toString();
                extras.formLocator = QStringLiteral("{\"index\":0}");
                extras.volatileFields = QStringList { QStringLiteral("t") };
                extras.way = SiteRecipe::Way::Fresh;
                SiteExtras(window.database()).write(i + 1, extras);
            }
        }
        ResultsPane &run = window.resultsPane();
        // Two rounds per variant; the second is tagged "_second_search".
        for (int round = 1; round <= 2; ++round) {
            waitUntil([] { return false; }, 500);
            window.searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("round %1").arg(round));
            QElapsedTimer t;
            t.start();
            run.bGoClick();
            // Waits up to 120 s per round, else exits with code 4. As above, only Loading counts
            // as unfinished.
            if (!waitUntil(
                    [&run, n] {
                        for (int i = 0; i < n; ++i) {
                            if (run.pageState(i) == SearchRun::PageState::Loading)
                                return false;
                        }
                        return true;
                    },
                    120000))
                return 4;
            // QString::arg with two strings fills %1 with the variant name and %2 with the suffix,
            // as in "all_pages_loaded_10_fresh_sites_second_search".
            report(QStringLiteral("all_pages_loaded_10_%1_sites%2")
                       .arg(name, round == 1 ? QString() : QStringLiteral("_second_search")),
                t.nsecsElapsed() / 1e6, "ms");
            run.cxSearchAgainClick();
        }
    }
    return 0;
}
