#pragma once

#include "recipe/siterecipe.h"
#include "search/requestbuilder.h"
#include "ui/browser.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVector>

class PageSettling;

// One search of one site, out of sight, in a browser of its own, the way it is given: the learnt
// request as it is, the request with fresh values from a visit of its form page, or typing into
// the site's page. Test Sites runs one per ticked site; a newly learnt site is tried each way in turn
// to find the one that repeats the user's own search.
//
// finished is emitted once, unless the trial is deleted first; it may come from inside one of the
// browser's signals, or from start() itself, so a receiver deletes the trial with deleteLater.
// Deleting the trial deletes its browser.
class SiteTrial final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SiteTrial)

public:
    using Way = SiteRecipe::Way;
    using Site = SiteRecipe;

    struct Result
    {
        // Why the search did not give a page (an HTTP error, a network error, a form field or a
        // typing field that is gone, no answer in time); empty when it did.
        QString problem;
        // The page the search ended on.
        QString title;
        QUrl url;
        bool ok() const { return problem.isEmpty(); }
    };

    // How long the page has to answer. A page that a typed search changes in place counts as
    // answered once it has settled (PageSettling).
    static constexpr int kTimeoutMs = 30000;

    // host is the hidden widget the browser is made in; it must outlive the trial.
    SiteTrial(const BrowserFactory &browsers, QWidget *host, const Site &site, Way way,
        const QVector<FieldValue> &values, QObject *parent = nullptr);
    ~SiteTrial() override;

    void start();
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    Browser *browser() const { return m_browser; }

signals:
    void finished(const SiteTrial::Result &result);

private:
    enum class Step
    {
        Idle,
        Login, // the login request loads; the way starts once it has
        FormPage, // the form page loads; its volatile fields go into the request then sent
        TypingPage, // the page to type into loads
        Typing, // the terms are being typed
        Settling, // typed and set off: a navigation may follow, or the page changes in place
        Search, // the search request loads
        Done
    };

    void startWay();
    void loadEnded(const LoadOutcome &outcome);
    void formRead(const QMap<QString, QString> &fresh);
    void typed(bool ok, const QString &reason);
    void sendSearch(const FilledRequest &filled);
    void finish(const QString &problem);

    Site m_site;
    Way m_way;
    QVector<FieldValue> m_values;
    FilledRequest m_filled;
    QPointer<Browser> m_browser;
    QTimer m_timeout;
    PageSettling *m_settling = nullptr;
    Step m_step = Step::Idle;
    int m_timeoutMs = kTimeoutMs;
};

Q_DECLARE_METATYPE(SiteTrial::Result)
