/*
 * Shows a frameless, always-on-top dialog that serves both as the start-up splash and as the About
 * box. The picture comes from an SVG resource drawn over a solid fill. A message label, an about
 * label and a Close button sit over the picture. A single-shot timer is started at construction.
 * The public tag decides whether a click, Escape or the timer closes the window.
 */
#include "gui/mainwindow/splash.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>

TfrmSplash::TfrmSplash(QWidget *parent, int closeAfterMs)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("TfrmSplash"));
    setFixedSize(577, 402);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("panSplash"));
    // The panel covers the whole dialog and lets mouse events through, so every press reaches the
    // dialog's own mousePressEvent.
    m_panel->setGeometry(rect());
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_image = new QLabel(m_panel);
    m_image->setObjectName(QStringLiteral("imgSplash"));
    m_image->setGeometry(rect());
    const qreal ratio = qGuiApp->devicePixelRatio();
    // The pixmap is sized in device pixels so the SVG stays sharp on high-DPI screens: with ratio
    // 2 it is 1154×802 pixels but still lays out as 577×401.
    QPixmap picture(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(QColor(31, 95, 168));
    QSvgRenderer renderer(QStringLiteral(":/splash.svg"));
    // A missing or unreadable SVG leaves just the plain fill.
    if (renderer.isValid()) {
        QPainter painter(&picture);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size())));
    }
    m_image->setPixmap(picture);

    m_message = new QLabel(m_panel);
    m_message->setObjectName(QStringLiteral("labMessage"));
    m_message->setGeometry(16, 344, 545, 24);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setStyleSheet(QStringLiteral("color: white; font-size: 13px; background: transparent;"));

    m_about = new QLabel(m_panel);
    m_about->setObjectName(QStringLiteral("labAbout"));
    m_about->setGeometry(16, 262, 545, 76);
    m_about->setAlignment(Qt::AlignCenter);
    m_about->setStyleSheet(QStringLiteral("color: white; font-size: 12px; background: transparent;"));
    m_about->hide();
    // Not on the panel: the panel lets every click through to the window, which closes on it.
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("bClose"));
    m_close->setGeometry(width() - 100, height() - 42, 84, 28);
    m_close->setDefault(true);
    m_close->hide();
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);

    // Centres on the primary screen's available area; with no screen the window keeps its default
    // position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("timClose"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(closeAfterMs);
    connect(m_timer, &QTimer::timeout, this, &TfrmSplash::timCloseTimer);
    m_timer->start();
}

void TfrmSplash::setMessage(const QString &text)
{
    m_message->setText(text);
}

void TfrmSplash::setAboutDetails(const QString &details)
{
    m_about->setText(details);
    // Empty details hide both the about text and the Close button, leaving the splash layout.
    m_about->setVisible(!details.isEmpty());
    m_close->setVisible(!details.isEmpty());
}

QString TfrmSplash::message() const
{
    return m_message->text();
}

void TfrmSplash::setHandCursor(bool hand)
{
    if (hand)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

bool TfrmSplash::hasHandCursor() const
{
    // setCursor sets WA_SetCursor and unsetCursor clears it, so an inherited hand cursor does not
    // count.
    return testAttribute(Qt::WA_SetCursor) && cursor().shape() == Qt::PointingHandCursor;
}

void TfrmSplash::timCloseTimer()
{
    m_timer->stop();
    // Recorded whatever the tag is, so timerFired() can be checked later even when the timer did
    // not close the window.
    m_timerFired = true;
    if (tag == Tag::StartedUp) {
        tag = Tag::StartingUp;
        close();
    }
}

void TfrmSplash::FormClick()
{
    // While start-up runs a click does nothing.
    if (tag == Tag::StartedUp || tag == Tag::About)
        close();
}

void TfrmSplash::mousePressEvent(QMouseEvent *)
{
    FormClick();
}

void TfrmSplash::keyPressEvent(QKeyEvent *event)
{
    // Escape must not close the splash while start-up runs; it acts like a click.
    if (event->key() == Qt::Key_Escape) {
        FormClick();
        return;
    }
    QDialog::keyPressEvent(event);
}
