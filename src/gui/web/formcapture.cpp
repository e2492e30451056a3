#include "gui/web/formcapture.h"

#include "core/recipe/charsetencoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QWebChannel>

#include <algorithm>
#include <utility>

namespace {

// How long a form navigation waits for the form's report before it is reported without a body.
constexpr qint64 kHoldMs = 1000;
// A form report that no navigation claims is forgotten after this (a page script that builds a
// FormData for its own requests also causes a report).
constexpr qint64 kReportLifeMs = 3000;
// Reports this close to the one a navigation claims belong to the same submission.
constexpr qint64 kSameSubmissionMs = 250;

bool sameTarget(const QUrl &a, const QUrl &b, bool withQuery)
{
    const QUrl::FormattingOptions drop = withQuery ? QUrl::FormattingOptions(QUrl::RemoveFragment)
                                                   : (QUrl::RemoveFragment | QUrl::RemoveQuery);
    return a.adjusted(drop) == b.adjusted(drop);
}

} // namespace

// The channel's end in C++: formcapture.js calls formSubmitted for each form submission. The
// channel publishes this object's slots only, none of FormCapture's.
class FormCaptureBridge final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormCaptureBridge)

public:
    FormCaptureBridge(FormCapture *capture, QObject *parent)
        : QObject(parent)
        , m_capture(capture)
    {
    }

public slots:
    void formSubmitted(const QString &method, const QString &action, const QString &entries,
        const QString &acceptCharset, const QString &pageCharset, const QString &enctype,
        const QString &formPage, const QString &formLocator)
    {
        if (m_capture)
            m_capture->formReported(
                method, action, entries, acceptCharset, pageCharset, enctype, formPage, formLocator);
    }

private:
    QPointer<FormCapture> m_capture;
};

FormCapture::FormCapture(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    m_heldTimer.setInterval(100);
    connect(&m_heldTimer, &QTimer::timeout, this, [this] { flushHeldNavigations(); });
}

void FormCapture::listenOn(QWebChannel *channel)
{
    channel->registerObject(QStringLiteral("korvaltFormCapture"), new FormCaptureBridge(this, channel));
}

void FormCapture::navigationRequested(const QUrl &url, bool formSubmitted, bool isMainFrame)
{
    if (!formSubmitted) {
        QByteArray body;
        if (isMainFrame)
            body = std::exchange(m_ownPostBody, QByteArray());
        tell(url, body, isMainFrame);
        return;
    }
    const qint64 now = m_clock.elapsed();
    forget(now);
    for (int i = 0; i < m_reports.size(); ++i) {
        const FormReport found = m_reports.at(i);
        if (!sameTarget(found.action, url, found.post))
            continue;
        // The first report of a submission is the one that names its submit button; reports
        // close behind it are the same submission again.
        m_reports.erase(std::remove_if(m_reports.begin(), m_reports.end(),
                            [&](const FormReport &r) {
                                return r.at - found.at <= kSameSubmissionMs
                                    && sameTarget(r.action, url, r.post);
                            }),
            m_reports.end());
        m_claimed.append(found);
        tell(url, found.post ? found.body : QByteArray(), isMainFrame, found.sent);
        return;
    }
    m_held.append({ url, isMainFrame, now });
    m_heldTimer.start();
}

void FormCapture::formReported(const QString &method, const QString &action, const QString &entries,
    const QString &acceptCharset, const QString &pageCharset, const QString &enctype, const QString &formPage,
    const QString &formLocator)
{
    FormReport formReport;
    formReport.post = method.compare(QLatin1String("post"), Qt::CaseInsensitive) == 0;
    formReport.action = QUrl(action);
    formReport.sent.charset = formCharsetFor(acceptCharset, pageCharset);
    formReport.sent.enctype
        = formReport.post ? enctype.toLower() : QStringLiteral("application/x-www-form-urlencoded");
    formReport.sent.formPage = formPage;
    formReport.sent.formLocator = formLocator;
    // The urlencoded body of the entries in the form's charset: for a GET the query it navigates
    // to, for a POST its body (or, for another enctype, the entries in the form that templates keep).
    QStringList pairs;
    const QJsonArray list = QJsonDocument::fromJson(entries.toUtf8()).array();
    for (const QJsonValue &entry : list) {
        const QJsonArray pair = entry.toArray();
        pairs << formEncodeIn(pair.at(0).toString(), formReport.sent.charset) + u'='
                + formEncodeIn(pair.at(1).toString(), formReport.sent.charset);
    }
    const QString body = pairs.join(u'&');
    formReport.body = body.toLatin1();
    if (formReport.post) {
        formReport.sent.address = action;
    } else {
        // The engine replaces the action's query by the entries and keeps its fragment.
        const qsizetype hash = action.indexOf(u'#');
        const QString fragment = hash < 0 ? QString() : action.mid(hash);
        QString base = hash < 0 ? action : action.left(hash);
        const qsizetype question = base.indexOf(u'?');
        if (question >= 0)
            base.truncate(question);
        formReport.sent.address = base + u'?' + body + fragment;
    }
    formReport.at = m_clock.elapsed();
    forget(formReport.at);
    for (const FormReport &claimed : std::as_const(m_claimed)) {
        if (formReport.at - claimed.at <= kSameSubmissionMs
            && sameTarget(claimed.action, formReport.action, formReport.post))
            return; // a second report of a submission already reported
    }
    for (int i = 0; i < m_held.size(); ++i) {
        if (!sameTarget(formReport.action, m_held.at(i).url, formReport.post))
            continue;
        const HeldNavigation navigation = m_held.takeAt(i);
        if (m_held.isEmpty())
            m_heldTimer.stop();
        tell(navigation.url, formReport.post ? formReport.body : QByteArray(), navigation.isMainFrame,
            formReport.sent);
        m_claimed.append(formReport);
        return;
    }
    m_reports.append(formReport);
}

void FormCapture::forget(qint64 now)
{
    const auto old = [now](const FormReport &r) { return now - r.at > kReportLifeMs; };
    m_reports.erase(std::remove_if(m_reports.begin(), m_reports.end(), old), m_reports.end());
    m_claimed.erase(std::remove_if(m_claimed.begin(), m_claimed.end(), old), m_claimed.end());
}

void FormCapture::flushHeldNavigations()
{
    const qint64 now = m_clock.elapsed();
    while (!m_held.isEmpty() && now - m_held.first().at >= kHoldMs) {
        const HeldNavigation navigation = m_held.takeFirst();
        tell(navigation.url, QByteArray(), navigation.isMainFrame);
    }
    if (m_held.isEmpty())
        m_heldTimer.stop();
}

void FormCapture::tell(const QUrl &url, const QByteArray &body, bool isMainFrame, const SentForm &sent)
{
    QMetaObject::invokeMethod(
        this, [this, url, body, isMainFrame, sent] { emit report(url, body, isMainFrame, sent); },
        Qt::QueuedConnection);
}

#include "formcapture.moc"
