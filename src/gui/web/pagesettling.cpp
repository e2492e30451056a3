/*
 * start() arms a single-shot quiet timer and a clock, and address changes and requests restart the
 * timer. The browser turning busy stops it, and its expiry emits settled if the browser still
 * exists and is idle.
 */
#include "gui/web/pagesettling.h"

PageSettling::PageSettling(Browser *browser, QObject *parent)
    : QObject(parent)
    , m_browser(browser)
{
    m_quiet.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        if (m_browser && !m_browser->isBusy())
            emit settled();
    });
    connect(browser, &Browser::addressChanged, this, &PageSettling::moved);
    connect(browser, &Browser::requestMade, this, &PageSettling::moved);
    connect(browser, &Browser::busyChanged, this, [this](bool busy) {
        if (busy)
            stop();
    });
}

void PageSettling::start()
{
    m_since.start();
    m_quiet.start(kQuietMs);
}

void PageSettling::moved()
{
    // Once kLongestMs has passed, a move no longer restarts the timer, so a page that polls cannot
    // hold it off.
    if (m_quiet.isActive() && m_since.elapsed() < kLongestMs)
        m_quiet.start(kQuietMs);
}
