#pragma once

#include "gui/web/browser.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

// Tells when a page that a typed search changes in place (a script's search, no navigation) has
// settled: once it has made no request and kept its address for kQuietMs, and at the latest
// kLongestMs after start(), since a page that polls is never quiet. A navigation of the page ends
// the watch without settled: its load tells the rest. The browser must have its requests watched
// (Browser::setWatchRequests).
class PageSettling final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageSettling)

public:
    static constexpr int kQuietMs = 600;
    static constexpr int kLongestMs = 8000;

    explicit PageSettling(Browser *browser, QObject *parent = nullptr);

    void start();
    void stop() { m_quiet.stop(); }
    bool isActive() const { return m_quiet.isActive(); }

signals:
    void settled();

private:
    void moved();

    QPointer<Browser> m_browser;
    QTimer m_quiet;
    QElapsedTimer m_since;
};
