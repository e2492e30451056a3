// Makes the user guide's pictures from the real program: the main window with a small project of
// loopback sites, the add-website dialog with a site's page loaded, and a search with its result
// pages and the searched-sites list.
//
//     guideshots FOLDER
//
// Needs a display that paints web pages (scripts/guide-pictures runs it under xvfb-run). Writes
// main-window.png, add-website.png and search.png into FOLDER. Returns 0 when every picture was
// saved, 1 when a step did not come about in time or a picture could not be written, 2 on a wrong
// command line.

#include "core/store/cataloguestore.h"
#include "gui/learn/addweb.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/selection/siteselection.h"
#include "gui/web/webenginebrowser.h"
#include "httpserver.h"
#include "mainwindowharness.h"
#include "projectfixture.h"
#include "webwait.h"

#include <QApplication>
#include <QDir>
#include <QHostAddress>
#include <QLineEdit>
#include <QTest>
#include <QUrlQuery>
#include <QWebEnginePage>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Typed into the main window's first search field, and echoed by every site that answers the
// search.
const QString kTerm = QStringLiteral("garden design");
const QSize kWindowSize(1200, 800);
const QSize kDialogSize(1100, 760);
// Each waitFor gets this whole time for its own step, so a slow run can wait up to three times 30
// s.
constexpr int kLoadTimeoutMs = 30000;
// Time for the engine to paint a page that has loaded; a picture taken at once may show it blank.
constexpr int kPaintMs = 1500;

// One made-up site, served on a loopback host of its own; its fields shape both the HTML it serves
// and the project row that points at it.
struct GuideSite
{
    QString name;
    int category; // 1 General, 2 Libraries, 3 News, 4 Shops
    QString colour;
    // When true, the site's form and its project row send the term as POST data instead of in the
    // URL query.
    bool post = false;
    // False sites are unticked in the main window before the first picture, so the search leaves
    // them out.
    bool ticked = true;
    int status = 200; // what its searches are answered with
};

const QStringList kCategories
    = { QStringLiteral("Libraries"), QStringLiteral("News"), QStringLiteral("Shops") };

// Order matters: index i picks host 127.0.0.(i+2), so the eight sites use .2 to .9. The first site
// is also the one Add Website opens, and Metro Classifieds answers searches with 503 so that the
// search picture shows a failed page.
std::vector<GuideSite> guideSites()
{
    return {
        { QStringLiteral("Northwind Books"), 4, QStringLiteral("#2e6b4f") },
        { QStringLiteral("Harbour Hardware"), 4, QStringLiteral("#a4502a"), true },
        { QStringLiteral("Parts Depot"), 4, QStringLiteral("#4a5a6a"), false, false },
        { QStringLiteral("Metro Classifieds"), 4, QStringLiteral("#7a6a20"), false, true, 503 },
        { QStringLiteral("City Library Catalogue"), 2, QStringLiteral("#3b4f8f") },
        { QStringLiteral("Old Town Archive"), 2, QStringLiteral("#6b4a7a") },
        { QStringLiteral("Daily Ledger"), 3, QStringLiteral("#8a1f2b") },
        { QStringLiteral("Riverside Journal"), 3, QStringLiteral("#1f6b7a"), false, false },
    };
}

// The colour fills the header and button and tints the result links. Only the title and the site
// name are HTML-escaped.
QByteArray pageHead(const GuideSite &site, const QString &title)
{
    return QStringLiteral(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title><style>"
        "body{margin:0;font-family:'DejaVu Sans',sans-serif;color:#222;background:#f6f6f3}"
        "header{background:%2;color:#fff;padding:14px 28px;font-size:22px;font-weight:bold}"
        "main{padding:18px 28px;max-width:760px}"
        "form{margin:10px 0 18px}input[type=text]{font-size:16px;padding:6px;width:320px}"
        "button{font-size:16px;padding:6px 14px;background:%2;color:#fff;border:0;border-radius:3px}"
        ".hit{background:#fff;border:1px solid #ddd;border-radius:4px;padding:10px 14px;margin:8px 0}"
        ".hit a{color:%2;font-size:17px;text-decoration:none;font-weight:bold}"
        ".hit p{margin:4px 0 0;color:#555;font-size:14px}.count{color:#666}"
        "</style></head><body><header>%3</header><main>")
        .arg(title.toHtmlEscaped(), site.colour, site.name.toHtmlEscaped())
        .toUtf8();
}

QByteArray searchForm(const GuideSite &site, const QString &value)
{
    return QStringLiteral("<form action=\"/search\" method=\"%1\"><input type=\"text\" name=\"q\" "
                          "value=\"%2\" placeholder=\"Search the catalogue\"> <button>Search</button></form>")
        .arg(site.post ? QStringLiteral("post") : QStringLiteral("get"), value.toHtmlEscaped())
        .toUtf8();
}

// Takes q from the body of a POST or from the URL query of a GET. QUrlQuery leaves '+' as it is,
// so plus signs are turned into spaces first: "q=garden+design" gives "garden design".
QString termOf(const HttpServer::Request &request)
{
    QByteArray query = request.method == "POST" ? request.body : request.query();
    query.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(query)).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
}

// "/" gives the empty search form, and "/search" gives six hits or the site's error status. Any
// other path gets status 0.
HttpServer::Response answer(const GuideSite &site, const HttpServer::Request &request)
{
    if (request.path() == "/") {
        return HttpServer::Response::html(pageHead(site, site.name) + searchForm(site, QString())
            + "<p class=\"count\">Type what you are looking for and press Search.</p></main></body></html>");
    }
    if (request.path() != "/search") {
        HttpServer::Response elsewhere;
        elsewhere.status = 0; // to the table of pages, which is empty: 404
        return elsewhere;
    }
    const QString term = termOf(request);
    // Checked only after the path, so a failing site still shows its home page and only its
    // searches fail.
    if (site.status != 200) {
        HttpServer::Response busy
            = HttpServer::Response::html(pageHead(site, QStringLiteral("Service unavailable"))
                + "<p>The service is busy. Please try again later.</p></main></body></html>");
        busy.status = site.status;
        return busy;
    }
    static const QStringList titles
        = { QStringLiteral("%1: a practical guide"), QStringLiteral("Small spaces, big ideas in %1"),
              QStringLiteral("%1 through the seasons"), QStringLiteral("The history of %1"),
              QStringLiteral("%1 on a budget"), QStringLiteral("Ten common mistakes in %1") };
    // The count is the number of titles, six, and the term is shown in curly quotes.
    QString text = QStringLiteral("<p class=\"count\">%1 results for \u201c%2\u201d</p>")
                       .arg(titles.size())
                       .arg(term.toHtmlEscaped());
    for (int i = 0; i < titles.size(); ++i) {
        const QString title = titles.at(i).arg(term);
        // Capitalises the first letter of each title: "garden design: a practical guide" becomes
        // "Garden design: a practical guide". The item numbers run 1040, 1057, … up to 1125 for i
        // from 0 to 5.
        text += QStringLiteral("<div class=\"hit\"><a href=\"/item/%1\">%2</a><p>From the %3 collection, "
                               "item %4. Available now.</p></div>")
                    .arg(i)
                    .arg(title.left(1).toUpper() + title.mid(1))
                    .arg(site.name.toHtmlEscaped())
                    .arg(1040 + 17 * i);
    }
    return HttpServer::Response::html(pageHead(site, term + QStringLiteral(" - ") + site.name)
        + searchForm(site, term) + text.toUtf8() + "</main></body></html>");
}

// QTest::qWaitFor keeps processing events while it polls done. On timeout the step is named on
// stderr and false is returned.
bool waitFor(const std::function<bool()> &done, const char *what)
{
    if (QTest::qWaitFor(done, kLoadTimeoutMs))
        return true;
    std::fprintf(stderr, "guideshots: %s did not happen in time\n", what);
    return false;
}

bool save(QWidget *widget, const QString &path)
{
    // As the user sees it: the layouts asked for have run (nested ones after the outer) and the
    // engine has painted its pages.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QTest::qWait(kPaintMs);
    // grab() renders the widget off screen, so the picture does not depend on window stacking. A
    // null image counts as a failed write.
    const QImage picture = widget->grab().toImage();
    if (picture.isNull() || !picture.save(path, "PNG")) {
        std::fprintf(stderr, "guideshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s (%dx%d)\n", qPrintable(path), picture.width(), picture.height());
    return true;
}

// The steps run in a fixed order: serve the sites, make and open the project, take the main
// window, then Add Website, then the search. Any failure returns 1 at once. The servers live in
// servers until run returns, since each later step fetches their pages.
int run(const QString &folder)
{
    const std::vector<GuideSite> sites = guideSites();
    // Each site on a loopback host of its own, as sites on the web are.
    std::vector<std::unique_ptr<HttpServer>> servers;
    QList<ProjectFixture::Site> rows;
    for (size_t i = 0; i < sites.size(); ++i) {
        auto server = std::make_unique<HttpServer>();
        if (!server->start(QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 2)))) {
            std::fprintf(stderr, "guideshots: cannot listen on loopback\n");
            return 1;
        }
        const GuideSite site = sites.at(i);
        // The site is captured by value, so each handler keeps its own copy after the loop.
        server->setHandler([site](const HttpServer::Request &request) { return answer(site, request); });
        const QString search = server->url(QStringLiteral("/search")).toString();
        // POST sites keep the term pattern apart from the URL, while GET sites carry it in the
        // query. The rows go in the same order as sites.
        rows << (site.post ? ProjectFixture::Site(
                     site.name, site.category, search, QStringLiteral("q=[ZPQ-SEARCH-TERM]"))
                           : ProjectFixture::Site(
                               site.name, site.category, search + QStringLiteral("?q=[ZPQ-SEARCH-TERM]")));
        servers.push_back(std::move(server));
    }

    MainWindowHarness h;
    h.useRealBrowsers();
    const QString project
        = ProjectFixture::create(h.filePath(QStringLiteral("Research.tdl")), kCategories, rows);
    TfrmMain &window = h.start(project, kWindowSize);
    // The list must also be non-empty, so the sites are in place before any are unticked.
    if (!waitFor([&window] { return window.isInitialised() && window.selection().sites().count() > 0; },
            "opening the project"))
        return 1;

    // A few sites ticked, as a user leaves them, and the term typed.
    SiteListModel &list = window.selection().sites();
    // Rows are matched to sites by name, so the list's order need not match that of sites.
    for (int row = 0; row < list.count(); ++row) {
        for (const GuideSite &site : sites) {
            if (site.name == list.entry(row).name && !site.ticked)
                list.setData(list.index(row), Qt::Unchecked, Qt::CheckStateRole);
        }
    }
    window.searchFields().box(QStringLiteral("1"))->setText(kTerm);
    window.activateWindow();
    if (!save(&window, folder + QStringLiteral("/main-window.png")))
        return 1;

    // Add Website, the site's page loaded and the placeholder typed into its search box.
    TfrmAddWebsite *dialog = h.openAddWebsite(servers.front()->url(QStringLiteral("/")));
    if (!dialog)
        return 1;
    dialog->resize(kDialogSize);
    if (!waitFor([dialog] { return dialog->step() == TfrmAddWebsite::Step::PerformSearch; },
            "loading the site in Add Website"))
        return 1;
    // The static_cast relies on the dialog's browser being a WebEngineBrowser.
    auto *page = static_cast<WebEngineBrowser *>(dialog->browser())->page();
    // Fills the page's q box and focuses it, so the picture shows the box in use.
    runJavaScript(page,
        QStringLiteral("var box = document.querySelector('[name=q]');"
                       "box.value = 'ZPQ-SEARCH-TERM'; box.focus();"));
    if (!save(dialog, folder + QStringLiteral("/add-website.png")))
        return 1;
    // Closed before the search, so the third picture shows the main window alone.
    dialog->reject();

    // The search: every ticked site's page, one of them failed.
    window.resultsPane().bGoClick();
    // Read right after the click, and the wait below checks only these page indices.
    const int searched = int(window.resultsPane().searchedSiteIndices().size());
    if (!waitFor(
            [&window, searched] {
                for (int i = 0; i < searched; ++i) {
                    const auto state = window.resultsPane().pageState(i);
                    if (state == SearchRun::PageState::Loading || state == SearchRun::PageState::Waiting)
                        return false;
                }
                // Requiring searched > 0 keeps a search that started no pages from passing as
                // finished.
                return searched > 0;
            },
            "the search"))
        return 1;
    // Picks the first searched site, so its result page is the one in the picture.
    window.resultsPane().selectSearchedSite(SiteSelection::BrowseStep::First);
    if (!save(&window, folder + QStringLiteral("/search.png")))
        return 1;
    return 0;
}

} // namespace

// Returns 2 on a wrong argument count, 1 when the folder cannot be made or run fails, and
// otherwise run's result.
int main(int argc, char **argv)
{
    prepareWebEngineForTests();
    WebTestHome home;
    // Qt needs this attribute set before the application object is created, which is why it comes
    // before app.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: guideshots FOLDER\n");
        return 2;
    }
    // A relative folder is made absolute first. mkpath also succeeds when the folder already
    // exists.
    const QString folder = QDir(args.at(1)).absolutePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "guideshots: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    return run(folder);
}
