// Korvalt beside a browser: the same N loopback sites (each a host of its own, answering after
// 200 ms) searched by Korvalt's main window and opened as N tabs at once by headless Chromium
// (driven over --remote-debugging-pipe), one right after the other in the same run. A page counts
// as loaded when it reports its own load event to its server (an image beacon in the page), on both
// sides. For each side: the first page, all pages, the CPU time of the whole process tree until all
// pages were loaded, and the memory (PSS) per page; then Korvalt's figure divided by the browser's.
// Light pages, and a realistic result page (some 300 KB of HTML, a 250 KB script, a style sheet).
// At 30 sites also the reading of the result lists: from a page's load event to its items being
// read, and what reading all 30 pages once more costs.
//
// bench_sidebyside [N ...] [--light|--realistic] [--korvalt-only|--browser-only] [--fanout=KEY=VALUE]
// Without Chromium (/usr/bin/chromium or $KORVALT_BENCH_CHROMIUM) only Korvalt's side is measured.
#include "benchsupport.h"
#include "core/store/textlines.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/search/resultspane.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/web/browserprofile.h"
#include "httpserver.h"
#include "projectfixture.h"
#include "webbench.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QLineEdit>
#include <QMutex>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Passed with every /s answer and added to the CPU-based limit in main.
constexpr int kAnswerDelayMs = 200;

// Steady-clock nanoseconds. Both the server thread and the GUI thread use this clock, so load
// times and t0 compare directly.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------------------------------------
// The pages

const QByteArray kBeacon
    = "<script>addEventListener('load',function(){new Image().src='/loaded?'+Date.now();});"
      "</script>";

// The smallest page: a heading, a line of text and the load beacon.
QByteArray lightPage()
{
    return "<html><head><title>Results</title></head><body><h1>Results</h1><p>Some found items.</p>" + kBeacon
        + "</body></html>";
}

// A result page as sites make them: navigation, facets, sixty results with snippets, a footer.
QByteArray realisticPage()
{
    // Built from 40 navigation links, 60 facet checkboxes, 60 results each with 28 copies of the
    // snippet text and 8 tags, 10 page links and 30 footer links. It links /site.css and /app.js,
    // which Sites serves.
    QByteArray html = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>fan out - "
                      "Results</title><meta name=\"viewport\" content=\"width=device-width\">"
                      "<link rel=\"stylesheet\" href=\"/site.css\"></head><body class=\"serp\">";
    html
        += "<header class=\"top\"><a class=\"logo\" href=\"/\">Site</a><form action=\"/s\"><input name=\"q\" "
           "value=\"fan out\"><button>Search</button></form><nav>";
    for (int i = 0; i < 40; ++i)
        html += "<a class=\"nav-item c" + QByteArray::number(i) + "\" href=\"/section/"
            + QByteArray::number(i) + "\">Section " + QByteArray::number(i) + "</a>";
    html += "</nav></header><div class=\"layout\"><aside class=\"facets\">";
    for (int i = 0; i < 60; ++i)
        html += "<label class=\"facet\"><input type=\"checkbox\" name=\"f" + QByteArray::number(i)
            + "\"> Facet value " + QByteArray::number(i) + " <span class=\"count\">("
            + QByteArray::number(i * 7) + ")</span></label>";
    html += "</aside><main><p class=\"summary\">About 12,345 results for <b>fan out</b></p><ol "
            "class=\"results\">";
    // Repeated 28 times in every result's snippet.
    const QByteArray words = "fan out search result page item example text with several words that a snippet "
                             "of a real site would show to its reader ";
    for (int i = 0; i < 60; ++i) {
        const QByteArray n = QByteArray::number(i);
        html += "<li class=\"result\" data-id=\"r" + n + "\" data-position=\"" + n
            + "\"><div class=\"result-head\"><h3><a class=\"result-link\" href=\"/item/" + n
            + "?ref=serp&amp;pos=" + n + "\">Fan out item " + n + ": a title of some length</a></h3>"
            + "<div class=\"meta\"><span class=\"url\">https://example.test/item/" + n
            + "</span><span class=\"date\">2024-05-" + QByteArray::number(1 + i % 28)
            + "</span></div></div><div class=\"body\"><img class=\"thumb\" alt=\"\" width=\"80\" "
              "height=\"60\" "
              "src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\"><p class=\"snippet\">";
        for (int w = 0; w < 28; ++w)
            html += words;
        html += "</p><ul class=\"tags\">";
        for (int t = 0; t < 8; ++t)
            html += "<li><a href=\"/tag/" + QByteArray::number(t) + "\">tag " + QByteArray::number(t)
                + "</a></li>";
        html += "</ul></div></li>";
    }
    html += "</ol><nav class=\"pages\">";
    for (int i = 1; i <= 10; ++i)
        html += "<a href=\"/s?q=fan+out&amp;p=" + QByteArray::number(i) + "\">" + QByteArray::number(i)
            + "</a>";
    html += "</nav></main></div><footer>";
    for (int i = 0; i < 30; ++i)
        html += "<a href=\"/about/" + QByteArray::number(i) + "\">About " + QByteArray::number(i) + "</a> ";
    html += "</footer><script src=\"/app.js\"></script>" + kBeacon + "</body></html>";
    return html;
}

// Appends functions M.f0, M.f1 and so on until the text reaches 250 KB, then a function that runs
// at once over every .result element. With the realistic page's 60 results it calls only M.f0 to
// M.f59. It ends by reading offsetHeight, which makes the page lay itself out.
QByteArray realisticScript()
{
    QByteArray js = "var M={};\n";
    for (int i = 0; js.size() < 250 * 1024; ++i) {
        const QByteArray n = QByteArray::number(i);
        js += "M.f" + n + "=function(a,b){var x=a*" + n
            + "+b;for(var i=0;i<3;i++){x=(x*31+i)%1000003;}if(x<0){throw new Error('unexpected value in "
              "step "
            + n + " of the page widget');}return x.toString(36)+'-" + n + "';};\n";
    }
    js += "(function(){var items=document.querySelectorAll('.result');for(var i=0;i<items.length;i++){"
          "items[i].dataset.rank=M['f'+(i%500)](i,7);items[i].classList.add('ready');}"
          "var box=document.createElement('div');box.className='suggest';box.textContent='Suggestions';"
          "document.body.appendChild(box);return document.body.offsetHeight;})();\n";
    return js;
}

// Grows by one rule per i until the text reaches 30 KB. The colour is the last six hex digits of
// 0x100000 + 97i, so i = 1 gives #100061.
QByteArray realisticStyle()
{
    QByteArray css = "body{font:14px/1.4 sans-serif;margin:0}.top{display:flex;gap:8px;padding:8px}"
                     ".layout{display:grid;grid-template-columns:220px 1fr;gap:16px}.result{margin:12px 0}"
                     ".result h3{font-size:18px;margin:0}.snippet{color:#444;max-height:6em;overflow:hidden}"
                     ".tags li{display:inline-block;margin-right:4px}.facet{display:block}\n";
    for (int i = 0; css.size() < 30 * 1024; ++i)
        css += ".c" + QByteArray::number(i) + " .x" + QByteArray::number(i % 17)
            + "{margin:1px 2px;padding:0 3px;color:#" + QByteArray::number(0x100000 + i * 97, 16).right(6)
            + "}\n";
    return css;
}

// ---------------------------------------------------------------------------------------------
// The sites, served from a thread of their own: the server's work is on neither side, and neither
// side's GUI thread delays an answer.

class Sites final
{
public:
    // Selects which page /s serves; it is set per run through reset().
    enum class Kind
    {
        Light,
        Realistic
    };

    // Builds every page once, then starts serve() on its own thread. It polls every 5 ms until
    // m_ready, so the URLs are in place before address() is used.
    explicit Sites(int count)
        : m_count(count)
        , m_light(lightPage())
        , m_realistic(realisticPage())
        , m_script(realisticScript())
        , m_style(realisticStyle())
    {
        // One load time per site, where 0 means not loaded yet.
        m_loadedAt = std::make_unique<std::atomic<qint64>[]>(size_t(count));
        m_thread = QThread::create([this] { serve(); });
        m_thread->start();
        while (!m_ready.load())
            QThread::msleep(5);
    }
    // The quit is queued so that it runs in the server thread's own event loop. serve() then
    // returns and destroys its servers on that thread before wait() ends.
    ~Sites()
    {
        QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
        m_thread->wait();
        delete m_thread;
    }

    bool ownHosts() const { return m_ownHosts; }
    // Site i's base URL, which has no trailing slash, followed by the given path such as
    // "/s?q=fan+out".
    QString address(int i, const QString &pathAndQuery) const { return m_urls.at(i) + pathAndQuery; }
    int pageBytes(Kind kind) const { return int((kind == Kind::Light ? m_light : m_realistic).size()); }
    int scriptBytes() const { return int(m_script.size()); }

    // Must run before each side's run: it picks the page and clears every load time, since
    // answer() sets a time only while it is 0.
    void reset(Kind kind)
    {
        m_kind.store(kind);
        for (int i = 0; i < m_count; ++i)
            m_loadedAt[i].store(0);
    }
    // When site i's page reported its load event (steady clock, ns), or 0.
    qint64 loadedAt(int i) const { return m_loadedAt[i].load(); }
    // Counts among the first n sites only, since a round may use fewer sites than were started.
    int loadedCount(int n) const
    {
        int loaded = 0;
        for (int i = 0; i < n; ++i)
            loaded += loadedAt(i) ? 1 : 0;
        return loaded;
    }
    // CPU seconds the server thread has used.
    double serverCpu() const { return threadCpu(m_tid.load()); }

    // Reads utime and stime of one thread, indexes 11 and 12 after the command name, and converts
    // clock ticks to seconds. Returns 0 if the file can't be read.
    static double threadCpu(long tid)
    {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return (f.value(11).toDouble() + f.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }

private:
    // Runs on the server thread. The servers are made here, so their handlers run on this thread's
    // loop, and the thread id is kept for serverCpu().
    void serve()
    {
        m_tid.store(long(syscall(SYS_gettid)));
        QEventLoop loop;
        m_loop = &loop;
        std::vector<std::unique_ptr<HttpServer>> servers;
        for (int i = 0; i < m_count; ++i) {
            auto server = std::make_unique<HttpServer>();
            if (!server->start(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i)))) {
                m_ownHosts = false;
                server->start();
            }
            server->setHandler([this, i, s = server.get()](const HttpServer::Request &request) {
                s->clearRequests(); // the server keeps nothing across a run of thousands of requests
                return answer(i, request);
            });
            // The URL of "/" minus its final slash, so address() can append any path.
            m_urls.append(server->url(QStringLiteral("/")).toString().chopped(1));
            servers.push_back(std::move(server));
        }
        // Stored last: this atomic store after m_urls and m_ownHosts are filled lets the
        // constructor's load of m_ready see both.
        m_ready.store(true);
        loop.exec();
    }

    HttpServer::Response answer(int i, const HttpServer::Request &request)
    {
        const QByteArray path = request.path();
        // Serves the results page for the kind set by reset(), with kAnswerDelayMs passed along.
        if (path == "/s")
            return HttpServer::Response::html(
                m_kind.load() == Kind::Light ? m_light : m_realistic, kAnswerDelayMs);
        if (path == "/loaded") {
            qint64 none = 0;
            // compare_exchange_strong writes only while the slot is still 0, so a site's first
            // beacon of a run sets its time and later beacons leave it. The answer is an empty
            // 204.
            m_loadedAt[i].compare_exchange_strong(none, nowNs());
            HttpServer::Response beacon = HttpServer::Response::html(QByteArray());
            beacon.status = 204;
            return beacon;
        }
        // /app.js and /site.css are served with their content types. Any other path, such as
        // /favicon.ico, gets an empty 404.
        HttpServer::Response asset = HttpServer::Response::html(QByteArray());
        if (path == "/app.js") {
            asset.contentType = "text/javascript";
            asset.body = m_script;
        } else if (path == "/site.css") {
            asset.contentType = "text/css";
            asset.body = m_style;
        } else {
            asset.status = 404;
        }
        return asset;
    }

    const int m_count;
    // Built once in the constructor and only read afterwards, by both threads.
    const QByteArray m_light, m_realistic, m_script, m_style;
    std::unique_ptr<std::atomic<qint64>[]> m_loadedAt;
    // Atomic because main writes it through reset() while the server thread reads it.
    std::atomic<Kind> m_kind { Kind::Light };
    std::atomic<bool> m_ready { false };
    std::atomic<long> m_tid { 0 };
    // These two are written by the server thread before m_ready is set, and main reads them only
    // after that.
    bool m_ownHosts = true;
    QStringList m_urls;
    QThread *m_thread = nullptr;
    QEventLoop *m_loop = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Process trees

struct Tree
{
    double cpu = 0; // seconds, user and system, reaped children included
    // Sum of the Pss lines of the tree's smaps_rollup files, in MB.
    double pssMb = 0;
    int processes = 0;
};

// Takes one snapshot of /proc: each process's parent and its CPU (utime, stime and the reaped
// children's cutime and cstime). It then keeps the processes whose parent chain reaches root, root
// included. With root 300, pid 500 under 400 under 300 counts, while a chain reaching pid 1 or an
// unknown parent (read as 0) is left out.
Tree measureTree(int root)
{
    QHash<int, int> parentOf;
    QHash<int, double> cpuOf;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = name.toInt(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        parentOf.insert(pid, f.value(1).toInt());
        cpuOf.insert(pid,
            (f.value(11).toDouble() + f.value(12).toDouble() + f.value(13).toDouble()
                + f.value(14).toDouble())
                / tick);
    }
    Tree tree;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        int p = it.key();
        while (p > 1 && p != root)
            p = parentOf.value(p, 0);
        if (p != root)
            continue;
        ++tree.processes;
        tree.cpu += cpuOf.value(it.key());
        QFile smaps(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()));
        // A process whose smaps_rollup can't be opened still counts for CPU and the process count.
        if (!smaps.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &l : smaps.readAll().split('\n')) {
            // Pss is given in kB, so dividing by 1024 gives MB.
            if (l.startsWith("Pss:"))
                tree.pssMb += l.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return tree;
}

// Runs the event loop until done() or the timeout; done() is looked at every 20 ms (the figures
// come from the servers' clocks, not from this).
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    // Checked before the loop, so a condition that already holds costs no event loop.
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(20);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // The time limit only quits the loop. The final done() call decides the result, so a condition
    // that turned true right at the limit still counts.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

void idle(int ms)
{
    waitFor([] { return false; }, ms);
}

// ---------------------------------------------------------------------------------------------
// Headless Chromium over the DevTools pipe (fd 3: commands in, fd 4: answers out, each message
// ends with a NUL).

class Chromium final
{
public:
    // $KORVALT_BENCH_CHROMIUM wins, then /usr/bin/chromium if it exists. An empty string means
    // none, which main takes as no browser side.
    static QString program()
    {
        const QString own = qEnvironmentVariable("KORVALT_BENCH_CHROMIUM");
        if (!own.isEmpty())
            return own;
        return QFileInfo::exists(QStringLiteral("/usr/bin/chromium")) ? QStringLiteral("/usr/bin/chromium")
                                                                      : QString();
    }

    ~Chromium() { stop(); }

    bool start(const QString &profileDir)
    {
        // commands carries messages into the browser, and answers carries them back.
        int commands[2];
        int answers[2];
        if (pipe(commands) != 0 || pipe(answers) != 0)
            return false;
        QList<QByteArray> args = { program().toLocal8Bit(), "--headless", "--remote-debugging-pipe",
            "--user-data-dir=" + profileDir.toLocal8Bit(), "--no-first-run", "--no-default-browser-check",
            "--disable-background-networking", "--disable-component-update", "--window-size=1400,900",
            "about:blank" };
        // Added right after the program name when running as root.
        if (geteuid() == 0)
            args.insert(1, "--no-sandbox");
        // argv points into args, which stays alive across fork and execv.
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            // Gives the child its own process group, so stop() can signal Chromium together with
            // all its child processes.
            setpgid(0, 0);
            // Both ends are first copied to descriptors 10 or above, so the dup2 onto 3 and 4
            // can't overwrite a pipe end that happened to sit at 3 or 4.
            const int in = fcntl(commands[0], F_DUPFD, 10);
            const int out = fcntl(answers[1], F_DUPFD, 10);
            dup2(in, 3);
            dup2(out, 4);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            // Closes every other inherited descriptor, the copies made above included, leaving 0
            // to 4.
            for (int fd = 5; fd < 1024; ++fd)
                close(fd);
            execv(argv[0], argv.data());
            // Reached only if execv failed.
            _exit(127);
        }
        ::close(commands[0]);
        ::close(answers[1]);
        m_to = commands[1];
        m_from = answers[0];
        // Non-blocking, so drain() stops once the pipe is empty instead of waiting.
        fcntl(m_from, F_SETFL, O_NONBLOCK);
        m_reader = std::make_unique<QSocketNotifier>(m_from, QSocketNotifier::Read);
        QObject::connect(m_reader.get(), &QSocketNotifier::activated, m_reader.get(), [this] { drain(); });
        // start() succeeds once as many messages as commands sent have come back within 20 s, that
        // is, once the browser answers on the pipe.
        const int asked = send("Target.getTargets", "{}");
        return waitFor([this, asked] { return m_answered >= asked; }, 20000);
    }

    // Sends a command; its number.
    int send(const QByteArray &method, const QByteArray &params)
    {
        // Ids count up from 1, and params is inserted as JSON text. The first command is
        // {"id":1,"method":"Target.getTargets","params":{}} followed by a NUL.
        const QByteArray message = "{\"id\":" + QByteArray::number(++m_sent) + ",\"method\":\"" + method
            + "\",\"params\":" + params + "}" + QByteArray(1, '\0');
        qsizetype done = 0;
        // write() may take only part of the message. The loop continues from where it stopped and
        // gives up on an error.
        while (done < message.size()) {
            const ssize_t n = ::write(m_to, message.constData() + done, size_t(message.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        return m_sent;
    }
    // The URL goes into the JSON string as it is.
    void openTab(const QString &url) { send("Target.createTarget", "{\"url\":\"" + url.toUtf8() + "\"}"); }

    int pid() const { return int(m_pid); }

    // Does nothing when not started or already stopped, so the destructor after an explicit stop()
    // returns at once.
    void stop()
    {
        if (m_pid <= 0)
            return;
        m_reader.reset();
        ::close(m_to);
        ::close(m_from);
        const pid_t group = m_pid;
        m_pid = 0;
        ::kill(-group, SIGTERM);
        bool reaped = false;
        // After SIGTERM to the whole group, polls up to 100 times, 20 ms apart (2 s), for the main
        // process to exit.
        for (int i = 0; i < 100 && !reaped; ++i) {
            reaped = waitpid(group, nullptr, WNOHANG) == group;
            if (!reaped)
                QThread::msleep(20);
        }
        ::kill(-group, SIGKILL); // whatever of its group is left
        // If the main process was not reaped during the polls, waits for it without limit after
        // the SIGKILL.
        if (!reaped)
            waitpid(group, nullptr, 0);
    }

private:
    // Reads until the pipe is empty and counts NUL bytes, one per message. Contents are not
    // parsed, so events count the same as answers.
    void drain()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(m_from, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n; ++i)
                m_answered += buffer[i] == '\0' ? 1 : 0;
        }
    }

    pid_t m_pid = 0;
    int m_to = -1;
    int m_from = -1;
    // Id of the last command sent.
    int m_sent = 0;
    // NUL-ended messages received so far.
    int m_answered = 0;
    std::unique_ptr<QSocketNotifier> m_reader;
};

// ---------------------------------------------------------------------------------------------
// One run of either side.

struct Figures
{
    double first = -1; // ms from the start to the first page's load event
    double shown = -1; // Korvalt: the page on show
    double all = -1; // ms to the last page's load event
    double cpu = 0; // s of the whole process tree until all pages had loaded
    double memoryPerPage = 0; // MB
    // Sites of the run whose page never reported a load event.
    int missing = 0;
};

// first and last are the earliest and latest load times among the sites that loaded, both taken
// relative to t0. shown is site 0's time alone and stays -1 if that site never loaded.
Figures collect(const Sites &sites, int n, qint64 t0)
{
    Figures f;
    qint64 first = 0;
    qint64 last = 0;
    for (int i = 0; i < n; ++i) {
        const qint64 at = sites.loadedAt(i);
        if (!at) {
            ++f.missing;
            continue;
        }
        first = first ? qMin(first, at) : at;
        last = qMax(last, at);
    }
    f.first = (first - t0) / 1e6;
    f.all = (last - t0) / 1e6;
    if (sites.loadedAt(0))
        f.shown = (sites.loadedAt(0) - t0) / 1e6;
    return f;
}

// Uses a new Chromium and profile folder each time. A failed start reports all n pages missing and
// leaves every other figure at its default.
Figures runBrowser(Sites &sites, Sites::Kind kind, int n, const QString &profileDir)
{
    sites.reset(kind);
    Chromium chromium;
    if (!chromium.start(profileDir)) {
        Figures failed;
        failed.missing = n;
        return failed;
    }
    idle(1500);
    // The baseline, taken after 1.5 s of idling, is the browser's process tree with only
    // about:blank open.
    const Tree before = measureTree(chromium.pid());
    const qint64 t0 = nowNs();
    // All n tabs are requested back to back, without waiting for answers.
    for (int i = 0; i < n; ++i)
        chromium.openTab(sites.address(i, QStringLiteral("/s?q=fan+out")));
    // Waits up to 180 s; collect() counts sites still without a load time as missing.
    waitFor([&] { return sites.loadedCount(n) == n; }, 180000);
    const Tree done = measureTree(chromium.pid());
    Figures f = collect(sites, n, t0);
    f.cpu = done.cpu - before.cpu;
    idle(1500);
    // PSS growth after another 1.5 s of idling: 600 MB more over 30 tabs gives 20 MB per page.
    f.memoryPerPage = (measureTree(chromium.pid()).pssMb - before.pssMb) / n;
    chromium.stop();
    return f;
}

struct Reading
{
    double loadToReadMedian = -1; // ms from a page's load event to its items read
    double loadToReadMax = -1;
    double allRead = -1; // ms from the start until every page was read
    double againWall = -1; // ms to read all pages once more, at once
    double againCpu = -1; // s of the whole tree for that
};

// Builds a project of the same n sites, writes fanout.txt when given, and searches in a new window
// on the shared profile, timed by the same beacons as the browser. When reading is given, it also
// measures how the result lists are read.
Figures runKorvalt(Sites &sites, Sites::Kind kind, int n, BrowserProfile &profile, const QString &folder,
    const QStringList &fanOut, Reading *reading)
{
    sites.reset(kind);
    QList<ProjectFixture::Site> list;
    for (int i = 0; i < n; ++i)
        list.append({ QStringLiteral("Site %1").arg(i, 3, 10, QLatin1Char('0')), 1,
            sites.address(i, QStringLiteral("/s?q=[ZPQ-SEARCH-TERM]")) });
    const QString programFolder = folder + QStringLiteral("/prog");
    QDir().mkpath(programFolder);
    const QString project = ProjectFixture::create(folder + QStringLiteral("/p.tdl"), {}, list);
    if (!fanOut.isEmpty())
        TextLines::write(programFolder + QStringLiteral("/fanout.txt"), fanOut);
    SilentPrompter prompter;
    auto window = startBenchWindow(prompter, profile, programFolder, project);
    ResultsPane &pane = window->resultsPane();
    SearchRun &run = pane.run();
    QVector<qint64> readAt(n, 0);
    // Records the first moment each site is reported read while no longer being read. Indexes
    // outside 0 to n-1 are ignored.
    QObject::connect(&run, &SearchRun::siteRead, &run, [&readAt, &run, n](int siteIndex) {
        if (siteIndex >= 0 && siteIndex < n && !run.isReading(siteIndex) && !readAt[siteIndex])
            readAt[siteIndex] = nowNs();
    });
    idle(1500);
    // This process's tree includes the engine processes the window started.
    const int self = int(::getpid());
    const Tree before = measureTree(self);
    const double serverBefore = sites.serverCpu();
    window->searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("fan out"));
    const qint64 t0 = nowNs();
    pane.bGoClick();
    waitFor([&] { return sites.loadedCount(n) == n; }, 180000);
    const Tree done = measureTree(self);
    Figures f = collect(sites, n, t0);
    // The server thread lives in this process, so its CPU is subtracted: 12.0 s for the tree minus
    // 1.5 s for the server thread leaves 10.5 s.
    f.cpu = (done.cpu - before.cpu) - (sites.serverCpu() - serverBefore);
    idle(1500);
    f.memoryPerPage = (measureTree(self).pssMb - before.pssMb) / n;

    if (reading) {
        QVector<int> all;
        for (int i = 0; i < n; ++i)
            all.append(i);
        // Waits up to 60 s for every site to settle before the read times are used.
        waitFor([&] { return run.settled(all); }, 60000);
        QVector<double> delays;
        qint64 lastRead = 0;
        for (int i = 0; i < n; ++i) {
            // A delay needs both a read time and a load time, while lastRead looks at every read
            // time.
            if (readAt[i] && sites.loadedAt(i))
                delays.append((readAt[i] - sites.loadedAt(i)) / 1e6);
            lastRead = qMax(lastRead, readAt[i]);
        }
        std::sort(delays.begin(), delays.end());
        if (!delays.isEmpty()) {
            // Element size/2 of the sorted delays: with 30 delays that is index 15, the upper of
            // the two middle values.
            reading->loadToReadMedian = delays.at(delays.size() / 2);
            reading->loadToReadMax = delays.last();
        }
        reading->allRead = (lastRead - t0) / 1e6;
        // Every page read once more, all at once, as awake pages: the reading's own cost.
        QVector<Browser *> pages;
        // Each site's newest browser is unfrozen and given a second to wake before the timed
        // reading.
        for (int i = 0; i < n; ++i) {
            if (Browser *page = run.newestBrowser(i)) {
                page->setFrozen(false);
                pages.append(page);
            }
        }
        idle(1000);
        int answered = 0;
        const Tree readBefore = measureTree(self);
        const qint64 r0 = nowNs();
        // Every page is asked at once. answered counts the callbacks, and the wait ends when it
        // matches the page count or after 60 s.
        for (Browser *page : std::as_const(pages))
            page->readResults(QString(), [&answered](const QByteArray &) { ++answered; });
        waitFor([&] { return answered == int(pages.size()); }, 60000);
        reading->againWall = (nowNs() - r0) / 1e6;
        reading->againCpu = measureTree(self).cpu - readBefore.cpu;
    }
    // New Search, then the window is closed with 1.5 s to wind down before the next side or round.
    pane.cxSearchAgainClick();
    window.reset();
    idle(1500);
    return f;
}

// Set in main through references and read by reportPair.
bool g_browserSide = true;
bool g_korvaltSide = true;

// Each side's figure, and Korvalt's divided by the browser's.
void reportPair(const QString &figure, double browser, double korvalt, const char *unit, bool ratio = true)
{
    if (g_browserSide)
        report(QStringLiteral("browser_") + figure, browser, unit);
    if (g_korvaltSide)
        report(QStringLiteral("korvalt_") + figure, korvalt, unit);
    // A ratio is reported only when both sides ran and the browser figure is above 0: 900 ms
    // against 600 ms gives 1.5x.
    if (ratio && g_browserSide && g_korvaltSide && browser > 0)
        report(QStringLiteral("ratio_") + figure, korvalt / browser, "x");
}

} // namespace

int main(int argc, char **argv)
{
    prepareWebBenchmark();
    QApplication app(argc, argv);

    QList<int> counts;
    QList<Sites::Kind> kinds = { Sites::Kind::Light, Sites::Kind::Realistic };
    bool &browserSide = g_browserSide;
    bool &korvaltSide = g_korvaltSide;
    // The browser side is on only when Chromium is found. --korvalt-only turns it off, and
    // --browser-only turns off Korvalt's side.
    browserSide = !Chromium::program().isEmpty();
    QStringList fanOut;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--light"))
            kinds = { Sites::Kind::Light };
        else if (arg == QLatin1String("--realistic"))
            kinds = { Sites::Kind::Realistic };
        else if (arg == QLatin1String("--korvalt-only"))
            browserSide = false;
        else if (arg == QLatin1String("--browser-only"))
            korvaltSide = false;
        else if (arg.startsWith(QLatin1String("--fanout=")))
            fanOut.append(arg.mid(9));
        else
            counts.append(arg.toInt());
    }
    if (counts.isEmpty())
        counts = { 1, 30, 100 };
    // counts is never empty here, because of the default set above.
    const int most = *std::max_element(counts.cbegin(), counts.cend());

    // One Sites object serves the whole run, with as many servers as the largest count; smaller
    // rounds use its first sites.
    Sites sites(most);
    report(QStringLiteral("own_host_per_site"), sites.ownHosts() ? 1 : 0, "bool");
    report(QStringLiteral("realistic_page_html"), sites.pageBytes(Sites::Kind::Realistic) / 1024.0, "KB");
    report(QStringLiteral("realistic_page_script"), sites.scriptBytes() / 1024.0, "KB");
    report(QStringLiteral("cores"), double(sysconf(_SC_NPROCESSORS_ONLN)), "cores");

    QTemporaryDir dir;
    BrowserProfile profile(dir.filePath(QStringLiteral("profile")));
    int round = 0;
    for (const Sites::Kind kind : std::as_const(kinds)) {
        for (const int n : std::as_const(counts)) {
            // round numbers each side's per-round folder, so no run reuses a profile or project.
            ++round;
            const QString tag
                = QStringLiteral("%1_%2_sites")
                      .arg(kind == Sites::Kind::Light ? QStringLiteral("light") : QStringLiteral("realistic"))
                      .arg(n);
            // A side that does not run keeps the defaults: -1 for times and 0 for CPU and memory.
            Figures browser;
            Figures korvalt;
            Reading reading;
            // For each kind and count the browser runs first, then Korvalt, on the same servers.
            if (browserSide)
                browser = runBrowser(sites, kind, n, dir.filePath(QStringLiteral("chromium%1").arg(round)));
            if (korvaltSide)
                korvalt = runKorvalt(sites, kind, n, profile,
                    dir.filePath(QStringLiteral("korvalt%1").arg(round)), fanOut,
                    n == 30 ? &reading : nullptr);
            reportPair(QStringLiteral("first_page_") + tag, browser.first, korvalt.first, "ms");
            if (korvaltSide)
                report(QStringLiteral("korvalt_page_on_show_") + tag, korvalt.shown, "ms");
            reportPair(QStringLiteral("all_pages_") + tag, browser.all, korvalt.all, "ms");
            reportPair(QStringLiteral("cpu_") + tag, browser.cpu, korvalt.cpu, "s");
            reportPair(
                QStringLiteral("memory_per_page_") + tag, browser.memoryPerPage, korvalt.memoryPerPage, "MB");
            reportPair(
                QStringLiteral("pages_missing_") + tag, browser.missing, korvalt.missing, "pages", false);
            if (korvaltSide) {
                // What a run on these cores could do at best: its CPU spread over every core, plus
                // the server's delay.
                const double limit
                    = korvalt.cpu * 1000.0 / double(sysconf(_SC_NPROCESSORS_ONLN)) + kAnswerDelayMs;
                report(QStringLiteral("korvalt_cpu_limit_") + tag, limit, "ms");
                report(QStringLiteral("korvalt_all_pages_over_cpu_limit_") + tag, korvalt.all / limit, "x");
            }
            if (korvaltSide && n == 30) {
                report(QStringLiteral("korvalt_load_to_read_median_") + tag, reading.loadToReadMedian, "ms");
                report(QStringLiteral("korvalt_load_to_read_max_") + tag, reading.loadToReadMax, "ms");
                report(QStringLiteral("korvalt_all_pages_read_") + tag, reading.allRead, "ms");
                report(QStringLiteral("korvalt_reading_all_again_wall_") + tag, reading.againWall, "ms");
                report(QStringLiteral("korvalt_reading_all_again_cpu_") + tag, reading.againCpu, "s");
            }
        }
    }
    return 0;
}
