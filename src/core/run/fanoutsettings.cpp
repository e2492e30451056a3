#include "core/run/fanoutsettings.h"

#include "core/store/textlines.h"

#include <QStringList>

FanOutSettings FanOutSettings::read(const QString &configFolder)
{
    FanOutSettings settings;
    QStringList lines;
    TextLines::read(configFolder + QLatin1String(kFileName), lines);
    for (const QString &line : std::as_const(lines)) {
        const int eq = int(line.indexOf(QLatin1Char('=')));
        bool ok = false;
        const int value = line.mid(eq + 1).trimmed().toInt(&ok);
        if (eq <= 0 || !ok || value < 1)
            continue; // a line the user mistyped keeps the default
        const QString key = line.left(eq).trimmed();
        if (key == QLatin1String("max_loads"))
            settings.maxLoads = value;
        else if (key == QLatin1String("max_loads_per_host"))
            settings.maxLoadsPerHost = value;
        else if (key == QLatin1String("timeout_seconds"))
            settings.timeoutSeconds = value;
        else if (key == QLatin1String("renderer_processes"))
            settings.rendererProcesses = value;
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
