// The three ways a site is searched, ten sites each on one loopback server that answers after
// 100 ms: sent as learnt (a plain form), sent from a fresh visit of its form page (a token spent on
// use), and typed into its page (a search page without a form). For each way on its own: the time
// from the search click until every page has loaded and the server has answered every search, the
// requests the server saw, and the searches it refused. The ten sites share one host, so they load
// as many at a time as one host is allowed.
//
// A way that does not finish within a minute prints "timeout" in place of its time, and one whose
// every page failed prints "failed".
#include "benchsupport.h"
#include "core/store/database.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/selection/siteselection.h"
#include "gui/web/browserprofile.h"
#include "httpserver.h"
#include "projectfixture.h"
#include "trickysites.h"
#include "webbench.h"
#include "webwait.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kSitesPerWay = 10;
constexpr int kTimeoutMs = 60000;

struct Way
{
    const char *name; // in the BENCH lines
    const char *category;
    TrickySites::Kind kind;
};

void idle(int ms)
{
    waitUntil([] { return false; }, ms);
}

// Ticks the category alone, as the user does in the category list.
void tickOnly(SiteSelection &selection, const QString &categoryId)
{
    selection.setCategoriesTicked(selection.categoryIds(), false);
    selection.setCategoriesTicked({ categoryId }, true);
    selection.showFilteredRecords();
    selection.CheckIfOneOrMoreSitesSelected();
}

int requestsSeen(const HttpServer &server)
{
    int seen = 0;
    for (const HttpServer::Request &request : server.requests())
        seen += request.path() != "/favicon.ico" ? 1 : 0;
    return seen;
}

} // namespace

int main(int argc, char **argv)
{
    prepareWebBenchmark();
    QApplication app(argc, argv);

    HttpServer server;
    if (!server.start())
        return 1;
    TrickySites sites;
    sites.answerDelayMs = 100;
    server.setHandler([&sites](const HttpServer::Request &request) { return sites.answer(request); });

    const Way ways[] = { { "request", "Request", TrickySites::Kind::Plain },
        { "fresh", "Fresh", TrickySites::Kind::Once }, { "typing", "Typing", TrickySites::Kind::Spa } };
    QTemporaryDir dir;
    const QString project = ProjectFixture::create(dir.filePath(QStringLiteral("ways.tdl")),
        { QStringLiteral("Request"), QStringLiteral("Fresh"), QStringLiteral("Typing") });
    {
        Database db;
        db.open(project);
        int category = 2; // after the seeded "General"
        for (const Way &way : ways) {
            for (int i = 0; i < kSitesPerWay; ++i)
                TrickySites::store(db, way.kind, server,
                    QStringLiteral("%1 %2").arg(QLatin1String(way.category)).arg(i, 2, 10, QLatin1Char('0')),
                    QString::number(category));
            ++category;
        }
    }

    BrowserProfile profile(dir.filePath(QStringLiteral("profile")));
    SilentPrompter prompter;
    auto window = startBenchWindow(prompter, profile, dir.filePath(QStringLiteral("prog")), project);
    ResultsPane &run = window->resultsPane();
    SiteSelection &selection = window->selection();
    const auto settled = [&run] {
        for (int i = 0; i < kSitesPerWay; ++i) {
            const SearchRun::PageState state = run.pageState(i);
            if (state == SearchRun::PageState::Loading || state == SearchRun::PageState::Waiting)
                return false;
        }
        return true;
    };

    // A first search that nobody times: the engine's processes start during it.
    tickOnly(selection, QStringLiteral("2"));
    window->searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("warm up"));
    run.bGoClick();
    if (!waitUntil(settled, kTimeoutMs))
        return 2;
    run.cxSearchAgainClick();

    int category = 2;
    for (const Way &way : ways) {
        tickOnly(selection, QString::number(category++));
        if (selection.sites().count() != kSitesPerWay)
            return 3;
        idle(1000);
        server.clearRequests();
        sites.searchStatuses.clear();
        sites.searchTerms.clear();
        window->searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("red shoes"));
        QElapsedTimer t;
        t.start();
        run.bGoClick();
        int failed = 0;
        const auto countFailed = [&run, &failed] {
            failed = 0;
            for (int i = 0; i < kSitesPerWay; ++i)
                failed += run.pageState(i) == SearchRun::PageState::Failed ? 1 : 0;
            return failed;
        };
        // Every page failed: nothing more is coming.
        const bool ended = waitUntil(
            [&] {
                return settled()
                    && (sites.searchStatuses.size() >= kSitesPerWay || countFailed() == kSitesPerWay);
            },
            kTimeoutMs);
        const double all = t.nsecsElapsed() / 1e6;
        countFailed();
        const QString tag = QStringLiteral("replay_%1_10_sites_").arg(QLatin1String(way.name));
        if (ended && failed < kSitesPerWay) {
            report(tag + QStringLiteral("all_loaded_ms"), all, "ms");
        } else {
            std::printf("BENCH %sall_loaded_ms %s\n", qPrintable(tag), ended ? "failed" : "timeout");
            std::fflush(stdout);
        }
        report(tag + QStringLiteral("pages_failed"), failed, "pages");
        int refused = 0;
        for (const int status : std::as_const(sites.searchStatuses))
            refused += status != 200 ? 1 : 0;
        report(tag + QStringLiteral("requests"), requestsSeen(server), "requests");
        report(tag + QStringLiteral("searches_answered"), sites.searchStatuses.size(), "searches");
        report(tag + QStringLiteral("searches_refused"), refused, "searches");
        run.cxSearchAgainClick();
    }
    window.reset();
    idle(500);
    return 0;
}
