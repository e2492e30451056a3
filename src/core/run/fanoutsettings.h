#pragma once

#include "core/run/fanoutqueue.h"

#include <QString>
#include <QStringList>

// fanout.txt in the config folder: how many result pages load at once, overall and per host, how
// long a site's search may take before it is stopped as timed out, and how many engine processes the
// sites share (0: a process per site; read at start). A line the user mistyped (no "=", not a
// number) keeps the default; a number out of its key's range is clamped to the range, and
// adjustments says so; unknown keys are ignored.
struct FanOutSettings
{
    static constexpr const char *kFileName = "fanout.txt";

    int maxLoads = FanOutQueue::kDefaultMaxLoads;
    int maxLoadsPerHost = FanOutQueue::kDefaultMaxLoadsPerHost;
    int timeoutSeconds = 30;
    int rendererProcesses = 0;

    // One text per value read out of range ("max_loads=500 is more than 100: 100 is used").
    QStringList adjustments;

    // configFolder ends with a slash. A missing or unreadable file gives the defaults.
    static FanOutSettings read(const QString &configFolder);
    // Written back whole, so that the user finds the keys to change. False when it cannot be written.
    bool write(const QString &configFolder) const;
};
