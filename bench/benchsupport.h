/*
 * Shared helpers for benchmarks. They time a callable once or as the best of several runs, print
 * each result as a flushed "BENCH name value unit" line, and supply a prompter that only records
 * messages and a browser factory that yields no browser. They also add up proportional set size
 * over this process and its descendants by walking /proc, and wait on a condition while pumping
 * events. The helpers share no state.
 */
#pragma once

#include "gui/web/browser.h"
#include "gui/widgets/prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <unistd.h>

// Answers nothing interactively: benchmarks never show a dialog.
class SilentPrompter final : public Prompter
{
public:
    // Every text passed to the prompter, questions included, in the order received.
    QStringList shown;
    void warning(const QString &t) override { shown << t; }
    void error(const QString &t) override { shown << t; }
    void information(const QString &t) override { shown << t; }
    bool question(const QString &t) override
    {
        shown << t;
        // Every question is answered no.
        return false;
    }
    QString openFileName(const QString &, const QString &) override { return QString(); }
    QString saveFileName(const QString &, const QString &, const QString &) override { return QString(); }
    bool getText(const QString &, const QString &, QString &) override { return false; }
};

inline void report(const QString &name, double value, const char *unit)
{
    std::printf("BENCH %s %.2f %s\n", qPrintable(name), value, unit);
    std::fflush(stdout);
}

template <typename F> double millis(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    // Nanoseconds become milliseconds, e.g. 2,500,000 ns gives 2.5.
    return t.nsecsElapsed() / 1e6;
}

// Best of n runs, in milliseconds.
template <typename F> double bestOf(int n, F &&f)
{
    // Starts far above any real timing so the first run always replaces it; an n of zero or less
    // returns 1e300.
    double best = 1e300;
    for (int i = 0; i < n; ++i)
        best = qMin(best, millis(f));
    return best;
}

// For benchmarks that never search: no browser is ever asked for.
inline BrowserFactory nullBrowsers()
{
    return [](QWidget *) -> Browser * { return nullptr; };
}

struct Memory
{
    double totalMb = 0; // this process and all its descendants
    double selfMb = 0; // this process alone
    int processes = 0; // descendants
};

// Proportional set size of this process and all its descendants.
inline Memory programMemory()
{
    QHash<int, int> parentOf;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : pids) {
        bool ok = false;
        const int p = pid.toInt(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name in parentheses may hold spaces, so fields start two bytes after the
        // last ')'; field 0 is then the state and field 1 the parent pid.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        parentOf.insert(p, fields.value(1).toInt());
    }
    const int self = int(::getpid());
    Memory memory;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        int p = it.key();
        // Climbs parents until reaching this process, pid 1 or an unknown pid (value 0); only
        // chains ending at self are counted, self included.
        while (p > 1 && p != self)
            p = parentOf.value(p, 0);
        if (p != self)
            continue;
        if (it.key() != self)
            ++memory.processes;
        QFile smaps(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()));
        if (!smaps.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &l : smaps.readAll().split('\n')) {
            if (!l.startsWith("Pss:"))
                continue;
            // The Pss value is in kB, e.g. "Pss:  20480 kB" adds 20.0 MB.
            const double mb = l.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
            memory.totalMb += mb;
            if (it.key() == self)
                memory.selfMb += mb;
        }
    }
    return memory;
}

inline bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // Events run for at most 10 ms per pass before done is checked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
