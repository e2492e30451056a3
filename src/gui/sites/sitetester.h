#pragma once

#include "core/recipe/requestbuilder.h"
#include "gui/web/browser.h"
#include "gui/web/sitesearch.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

class Database;
class SiteListModel;
class QTimer;
class SecretStore;
class QWidget;

// Test Sites: runs every ticked site's learnt search, the way the site is searched (request, fresh
// form values or typing), with the values typed while it was learnt, each in a hidden browser of
// its own, and tells which sites no longer answer as they did: an error, a form field or typing
// field that is gone, or a result page whose title is not the one the user saw when learning. A few
// sites load at once; a site that does not answer in time fails.
//
// The sites, their search fields and their extras are read when start() is called: the project
// may change or close while the test runs without disturbing it.
class SiteTester final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SiteTester)

public:
    struct Problem
    {
        QString siteName;
        QString reason;
        bool operator==(const Problem &other) const
        {
            return siteName == other.siteName && reason == other.reason;
        }
    };

    // Browsers alive at once, and how long a site has to answer.
    static constexpr int kMaxBrowsers = 4;
    static constexpr int kTimeoutMs = 30000;

    // sites is the selection's site list; it must outlive the tester.
    SiteTester(Database &db, BrowserFactory browsers, const SiteListModel &sites, QObject *parent = nullptr);
    ~SiteTester() override;

    // A site to test: its ID and the name the verdict gives it.
    struct Target
    {
        QString id;
        QString name;
    };

    // Tests the ticked sites; a test under way is cancelled first. With no ticked site, finished
    // follows at once with no problem.
    void start();
    // The same for the given sites, whether listed or not (the sites an import has just added).
    void start(const QVector<Target> &targets);
    // Stops the test: its browsers are deleted at once and finished is not emitted.
    void cancel();
    bool isRunning() const { return m_running; }
    // The sites of the last test started.
    int total() const { return int(m_checks.size()); }
    // For tests that cannot wait half a minute.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // Where the trials read the passwords of their logins (SiteSearch::setSecrets). Not owned.
    void setSecrets(SecretStore *secrets) { m_secrets = secrets; }

signals:
    void progress(int done, int total);
    // The problems in the order of the site list; empty when every site answered.
    void finished(const QList<SiteTester::Problem> &problems);

private:
    struct Check
    {
        QString siteName;
        SiteRecipe site;
        SiteRecipe::Way way = SiteRecipe::Way::Request;
        QString notSent; // why the search cannot be sent at all; empty when it can
        QPointer<SiteSearch> trial;
        bool done = false;
        QString problem; // empty for a site that answered
    };

    void launchMore();
    void launch(int index);
    void trialEnded(int index, const SiteSearch::Result &result);
    void complete(int index, const QString &problem);
    void dropTrial(Check &check);

    Database &m_db;
    BrowserFactory m_browsers;
    const SiteListModel &m_sites;
    std::unique_ptr<QWidget> m_host; // hidden parent of the browsers
    QVector<Check> m_checks;
    int m_next = 0; // the next check to launch
    int m_done = 0;
    int m_alive = 0; // trials made and not yet destroyed
    QVector<FieldValue> m_values; // every placeholder filled with itself
    int m_timeoutMs = kTimeoutMs;
    SecretStore *m_secrets = nullptr;
    int m_generation = 0; // tells late answers of a cancelled test apart
    bool m_running = false;
};

Q_DECLARE_METATYPE(SiteTester::Problem)
