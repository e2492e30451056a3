#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class Browser;
class QFrame;
class QLineEdit;
class QToolButton;

// Back, Forward, Stop and Refresh for one embedded browser, and the frame with its address box.
// Clicks go to the browser bound with bind, if any, and are signalled either way. Stop, Back and
// Forward follow the bound browser; Refresh, and the buttons while no browser is bound, are the
// owner's to enable. Buttons start disabled.
//
// Two looks share the buttons and their names (bBack1, bNext1, bStop1, bRefresh1):
// - ResultStrip: the result area's strip, 39 pixels high, with every control at its designed place;
//   the address frame panDisplayURL holds the read-only address box edLink2. The owner places its
//   own buttons on the strip and keeps the frame's width (addressFrame()) in step with the strip.
// - AddressRow: a row laid out by itself with the frame panAddress stretching, holding the editable
//   address box edAddress.
class BrowserToolbar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserToolbar)

public:
    enum class Look
    {
        ResultStrip,
        AddressRow
    };

    explicit BrowserToolbar(Look look, QWidget *parent = nullptr);

    QToolButton *backButton() const { return m_back; }
    QToolButton *forwardButton() const { return m_forward; }
    QToolButton *stopButton() const { return m_stop; }
    QToolButton *refreshButton() const { return m_refresh; }
    QFrame *addressFrame() const { return m_addressFrame; }
    QLineEdit *addressBox() const { return m_address; }

    void setBackEnabled(bool enabled);
    void setForwardEnabled(bool enabled);
    void setStopEnabled(bool enabled);
    void setRefreshEnabled(bool enabled);
    void disableButtons();

    // From now on Back, Forward, Stop and Refresh call goBack, goForward, stop and refresh of
    // browser, which the toolbar does not own; nullptr unbinds. A browser that goes is unbound.
    // The clicked signals still follow each click, once the browser has been told: an owner that
    // binds a browser does not pass them on to it as well.
    // Stop is enabled at once exactly when browser is busy, and then follows its busyChanged; Back
    // and Forward follow its canGoBackChanged and canGoForwardChanged, starting disabled (a
    // browser's history is known only once it tells: an owner that knows it sets them after bind).
    // Only the bound browser's signals reach the buttons: a browser bound before, still loading,
    // changes none of them. Unbound, the three are disabled.
    void bind(Browser *browser);

signals:
    void backClicked();
    void forwardClicked();
    void stopClicked();
    void refreshClicked();

private:
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_stop = nullptr;
    QToolButton *m_refresh = nullptr;
    QFrame *m_addressFrame = nullptr;
    QLineEdit *m_address = nullptr;
    QPointer<Browser> m_browser;
    QList<QMetaObject::Connection> m_following; // the bound browser's signals the buttons follow
};
