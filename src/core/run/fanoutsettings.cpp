#include "core/run/fanoutsettings.h"

#include "core/store/textlines.h"

#include <QCoreApplication>

namespace {

struct Key
{
    const char *name;
    int FanOutSettings::*value;
    int least;
    int most;
};

// Beyond these a value does harm rather than good: more loads at once than the engine can lay out
// only queue inside the engine, and a time limit of a second or two fails every slow site.
constexpr Key kKeys[] = {
    { "max_loads", &FanOutSettings::maxLoads, 1, 100 },
    { "max_loads_per_host", &FanOutSettings::maxLoadsPerHost, 1, 16 },
    { "timeout_seconds", &FanOutSettings::timeoutSeconds, 5, 600 },
    { "renderer_processes", &FanOutSettings::rendererProcesses, 0, 64 },
};

} // namespace

FanOutSettings FanOutSettings::read(const QString &configFolder)
{
    FanOutSettings settings;
    QStringList lines;
    TextLines::read(configFolder + QLatin1String(kFileName), lines);
    for (const QString &line : std::as_const(lines)) {
        const int eq = int(line.indexOf(QLatin1Char('=')));
        bool ok = false;
        const qlonglong value = line.mid(eq + 1).trimmed().toLongLong(&ok);
        if (eq <= 0 || !ok)
            continue; // a line the user mistyped keeps the default
        const QString key = line.left(eq).trimmed();
        for (const Key &known : kKeys) {
            if (key != QLatin1String(known.name))
                continue;
            const int used = int(qBound(qlonglong(known.least), value, qlonglong(known.most)));
            if (used != value) {
                settings.adjustments.append((value < known.least
                        ? QCoreApplication::translate("FanOutSettings", "%1=%2 is less than %3: %3 is used")
                        : QCoreApplication::translate("FanOutSettings", "%1=%2 is more than %3: %3 is used"))
                                                .arg(key)
                                                .arg(value)
                                                .arg(used));
            }
            settings.*known.value = used;
        }
    }
    return settings;
}

bool FanOutSettings::write(const QString &configFolder) const
{
    // renderer_processes=0 lets the engine give every site a process of its own; a small number
    // makes sites share them.
    return TextLines::write(configFolder + QLatin1String(kFileName),
        { QStringLiteral("max_loads=%1").arg(maxLoads),
            QStringLiteral("max_loads_per_host=%1").arg(maxLoadsPerHost),
            QStringLiteral("timeout_seconds=%1").arg(timeoutSeconds),
            QStringLiteral("renderer_processes=%1").arg(rendererProcesses) });
}
