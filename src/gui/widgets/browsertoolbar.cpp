/*
 * Builds four image buttons and an address frame in one of two looks, and routes clicks to the
 * Browser that bind last gave it. Each click handler calls the bound browser first, then emits its
 * signal, so the owner hears every click whether or not a browser is bound. bind keeps the
 * connections it made in m_following so the next bind cuts exactly those, leaving Refresh and the
 * owner's own connections alone.
 */
#include "gui/widgets/browsertoolbar.h"

#include "gui/web/browser.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace {

struct ButtonLook
{
    int iconSize;
    QSize size;
};

QToolButton *imageButton(
    QWidget *parent, const char *name, const char *icon, const QString &hint, const ButtonLook &look)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
    button->setIconSize(QSize(look.iconSize, look.iconSize));
    button->setAutoRaise(true);
    button->setFixedSize(look.size);
    button->setEnabled(false);
    return button;
}

} // namespace

BrowserToolbar::BrowserToolbar(Look look, QWidget *parent)
    : QWidget(parent)
{
    const bool strip = look == Look::ResultStrip;
    const ButtonLook buttons = strip ? ButtonLook { 22, QSize(38, 36) } : ButtonLook { 20, QSize(32, 32) };
    m_back = imageButton(this, "bBack1", "back", QStringLiteral("Back"), buttons);
    m_forward = imageButton(this, "bNext1", "forward", QStringLiteral("Forward"), buttons);
    m_stop = imageButton(this, "bStop1", "stop", QStringLiteral("Stop"), buttons);
    m_refresh = imageButton(this, "bRefresh1", "refresh", QStringLiteral("Refresh"), buttons);
    m_addressFrame = new QFrame(this);
    m_address = new QLineEdit(m_addressFrame);

    // The strip uses no layout. Buttons 38 wide at x 2, 42, 80 and 120 end at 40, 80, 118 and 158,
    // and at y 2 with height 36 they end at 38, inside the fixed 39. The edit leaves 683 − 8 − 665
    // = 10 pixels at the frame's right and 33 − 5 − 23 = 5 below.
    if (strip) {
        // A plain QWidget paints a style-sheet background only with this attribute.
        setAttribute(Qt::WA_StyledBackground, true);
        setFixedHeight(39);
        m_back->move(2, 2);
        m_forward->move(42, 2);
        m_stop->move(80, 2);
        m_refresh->move(120, 2);
        m_addressFrame->setObjectName(QStringLiteral("panDisplayURL"));
        m_addressFrame->setGeometry(306, 4, 683, 33);
        m_address->setObjectName(QStringLiteral("edLink2"));
        m_address->setReadOnly(true);
        m_address->setFrame(false);
        m_address->setGeometry(8, 5, 665, 23);
    } else {
        // Stretch factor 1 gives the address frame all the width left after the buttons and the
        // 6-pixel gap.
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        for (QToolButton *button : { m_back, m_forward, m_stop, m_refresh })
            row->addWidget(button);
        row->addSpacing(6);
        m_addressFrame->setObjectName(QStringLiteral("panAddress"));
        auto *frameLayout = new QHBoxLayout(m_addressFrame);
        frameLayout->setContentsMargins(8, 1, 4, 1);
        m_address->setObjectName(QStringLiteral("edAddress"));
        frameLayout->addWidget(m_address);
        row->addWidget(m_addressFrame, 1);
    }

    // m_browser is a guarded pointer, so once the browser is destroyed this test fails and the
    // click only emits its signal.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_browser)
            m_browser->goBack();
        emit backClicked();
    });
    connect(m_forward, &QToolButton::clicked, this, [this] {
        if (m_browser)
            m_browser->goForward();
        emit forwardClicked();
    });
    connect(m_stop, &QToolButton::clicked, this, [this] {
        if (m_browser)
            m_browser->stop();
        emit stopClicked();
    });
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (m_browser)
            m_browser->refresh();
        emit refreshClicked();
    });
}

void BrowserToolbar::setBackEnabled(bool enabled)
{
    m_back->setEnabled(enabled);
}

void BrowserToolbar::setForwardEnabled(bool enabled)
{
    m_forward->setEnabled(enabled);
}

void BrowserToolbar::setStopEnabled(bool enabled)
{
    m_stop->setEnabled(enabled);
}

void BrowserToolbar::setRefreshEnabled(bool enabled)
{
    m_refresh->setEnabled(enabled);
}

void BrowserToolbar::disableButtons()
{
    for (QToolButton *button : { m_back, m_forward, m_stop, m_refresh })
        button->setEnabled(false);
}

void BrowserToolbar::bind(Browser *browser)
{
    // Cutting the previous browser's connections first keeps a still-loading old browser from
    // toggling buttons that now serve the new one.
    for (const QMetaObject::Connection &connection : std::as_const(m_following))
        disconnect(connection);
    m_following.clear();
    m_browser = browser;
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    // Busy state can be read now, but history only arrives through later signals, so Back and
    // Forward start off. A null browser turns Stop off too.
    m_stop->setEnabled(browser && browser->isBusy());
    if (!browser)
        return;
    m_following << connect(browser, &Browser::busyChanged, m_stop, &QToolButton::setEnabled)
                << connect(browser, &Browser::canGoBackChanged, m_back, &QToolButton::setEnabled)
                << connect(browser, &Browser::canGoForwardChanged, m_forward, &QToolButton::setEnabled)
                << connect(browser, &QObject::destroyed, this, [this] {
                       // Refresh is left as the owner set it.
                       for (QToolButton *button : { m_back, m_forward, m_stop })
                           button->setEnabled(false);
                   });
}
