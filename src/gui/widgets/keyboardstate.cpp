/*
 * Shows the Caps, Num and Scroll lock states and an insert/overwrite flag as rich text in a
 * status-bar label. refresh rebuilds the label from the X11 indicator state and m_overwrite. It
 * runs at construction, each second from a timer, and from an application-wide event filter after
 * Insert or a lock key is released. Off X11, or when the query fails, the lock flags stay false
 * and show grey.
 */
#include "gui/widgets/keyboardstate.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <X11/XKBlib.h>
// Xlib's macros collide with Qt's enum names.
#undef KeyPress
#undef KeyRelease
#undef Success
#undef None
#undef Bool

namespace {

// Returns false without touching the flags when there is no X11 display or the query returns
// nonzero; refresh starts all three at false.
bool readLocks(bool &caps, bool &num, bool &scroll)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return false;
    unsigned int state = 0;
    if (XkbGetIndicatorState(x11->display(), XkbUseCoreKbd, &state) != 0)
        return false;
    caps = state & 0x1;
    num = state & 0x2;
    scroll = state & 0x4;
    return true;
}

QString mark(const QString &text, bool on)
{
    // Example: caps on gives <b>CAPS</b>; num off gives NUM in the grey span.
    return on ? QStringLiteral("<b>%1</b>").arg(text)
              : QStringLiteral("<span style='color:#9aa0ad'>%1</span>").arg(text);
}

} // namespace

KeyboardState::KeyboardState(QLabel *panel, QObject *parent)
    : QObject(parent)
    , m_panel(panel)
{
    m_panel->setTextFormat(Qt::RichText);
    qApp->installEventFilter(this);
    // Lock lights can change while another program has the keyboard.
    auto *timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &KeyboardState::refresh);
    timer->start();
    refresh();
}

void KeyboardState::refresh()
{
    bool caps = false, num = false, scroll = false;
    readLocks(caps, num, scroll);
    const QString text = mark(QStringLiteral("CAPS"), caps) + QStringLiteral("&nbsp;&nbsp;")
        + mark(QStringLiteral("NUM"), num) + QStringLiteral("&nbsp;&nbsp;")
        + mark(QStringLiteral("SCRL"), scroll) + QStringLiteral("&nbsp;&nbsp;")
        + QStringLiteral("<b>%1</b>").arg(m_overwrite ? QStringLiteral("OVR") : QStringLiteral("INS"));
    // Comparing first skips resetting identical text on each one-second tick.
    if (m_panel->text() != text)
        m_panel->setText(text);
}

bool KeyboardState::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease && watched->isWidgetType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Auto-repeat releases are skipped, so holding Insert toggles the mode once.
        if (!key->isAutoRepeat()) {
            if (key->key() == Qt::Key_Insert)
                m_overwrite = !m_overwrite;
            if (key->key() == Qt::Key_Insert || key->key() == Qt::Key_CapsLock
                || key->key() == Qt::Key_NumLock || key->key() == Qt::Key_ScrollLock)
                refresh();
        }
    }
    // The filter only watches; every event passes on.
    return QObject::eventFilter(watched, event);
}
