#pragma once

#include "gui/web/browser.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

class QWebChannel;

// Pairs the two observations of one form submission and tells each navigation once, with its body.
//
// The engine's navigation callback knows no request body; resources/js/formcapture.js reports each
// submitted form's entry list separately, over the page's web channel. The two arrive in either
// order: a form navigation waits up to a second for its report, a report up to three seconds for
// its navigation. Reports of one submission that arrive close together are told once, with the
// first, which names the submit button. The body is encoded here, in the form's charset, as the
// engine sends it.
//
// The owner feeds it every navigation request, lets it listen on the page's web channel (or feeds it
// the form reports itself) and connects report. report is
// always emitted from the event loop, never from inside navigationRequested or formReported: the
// engine calls those from its navigation callback, and a receiver may show a modal message box.
// Reports still queued when the object goes are dropped. Everything runs on the GUI thread.
class FormCapture final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormCapture)

public:
    explicit FormCapture(QObject *parent = nullptr);

    // Registers on channel the object formcapture.js reports through (korvaltFormCapture); its
    // reports come to formReported. The registration lasts as long as the channel.
    void listenOn(QWebChannel *channel);
    // The page (isMainFrame) or one of its frames is about to navigate to url; formSubmitted when
    // the engine knows it as a form submission.
    void navigationRequested(const QUrl &url, bool formSubmitted, bool isMainFrame);
    // formcapture.js's report of a submitted form: its method and action address, its entries as a
    // JSON array of [name, value] pairs, its accept-charset, its page's charset, its enctype, the
    // address of its document and its locator (SentForm::formLocator).
    void formReported(const QString &method, const QString &action, const QString &entries,
        const QString &acceptCharset, const QString &pageCharset, const QString &enctype,
        const QString &formPage, const QString &formLocator);
    // The owner itself has started a POST of body on the top page: its next navigation of the top
    // page that is no form submission is that POST, and is told with body.
    void expectOwnPost(const QByteArray &body) { m_ownPostBody = body; }

signals:
    // As Browser::beforeNavigate: body is a posting form's body or the owner's own POST body, and
    // sent tells how a form was sent (empty for other navigations).
    void report(const QUrl &url, const QByteArray &body, bool isMainFrame, const SentForm &sent);

private:
    struct FormReport
    {
        bool post = false;
        QUrl action;
        QByteArray body;
        SentForm sent;
        qint64 at = 0;
    };
    struct HeldNavigation
    {
        QUrl url;
        bool isMainFrame = true;
        qint64 at = 0;
    };

    void forget(qint64 now);
    void flushHeldNavigations();
    void tell(const QUrl &url, const QByteArray &body, bool isMainFrame, const SentForm &sent = SentForm());

    QElapsedTimer m_clock;
    QList<FormReport> m_reports; // not yet claimed by a navigation
    QList<FormReport> m_claimed; // claimed lately, to recognise repeats
    QList<HeldNavigation> m_held;
    QByteArray m_ownPostBody; // until it is told
    QTimer m_heldTimer;
};
