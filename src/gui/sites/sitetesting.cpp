/*
 * Runs two separate SiteTesters. m_tester serves the Test Sites command, with its progress shown
 * in the command's caption and its verdict in a message. m_checker serves checkSites, and its
 * verdict goes out as sitesChecked lines. The command's enabled state is worked out again whenever
 * the followed action changes, the site list is reset or gains or loses rows, and after each
 * verdict.
 */
#include "gui/sites/sitetesting.h"

#include "core/store/sitelistmodel.h"
#include "gui/widgets/prompter.h"

#include <QAction>

SiteTesting::SiteTesting(Database &db, Prompter &prompter, BrowserFactory browsers,
    const SiteListModel &sites, QAction *dxTestSites, QAction *dxImportBacklinks, QObject *parent)
    : QObject(parent)
    , m_prompter(prompter)
    , m_sites(sites)
    , m_dxTestSites(dxTestSites)
    , m_dxImportBacklinks(dxImportBacklinks)
{
    // Two testers, so that a check of imported sites and a test the user runs never cancel each
    // other. The factory is copied into the first tester and moved into the second.
    m_tester = new SiteTester(db, browsers, sites, this);
    m_checker = new SiteTester(db, std::move(browsers), sites, this);
    connect(
        m_checker, &SiteTester::finished, this,
        [this](const QList<SiteTester::Problem> &problems) {
            QStringList lines;
            for (const SiteTester::Problem &problem : problems)
                lines << QStringLiteral("%1 \u2014 %2").arg(problem.siteName, problem.reason);
            emit sitesChecked(lines, m_checker->total());
        },
        Qt::QueuedConnection);
    connect(m_dxImportBacklinks, &QAction::changed, this, &SiteTesting::updateEnabled);
    // Nothing to test in a project (or a choice of categories) without sites.
    connect(&m_sites, &SiteListModel::modelReset, this, &SiteTesting::updateEnabled);
    connect(&m_sites, &SiteListModel::rowsInserted, this, &SiteTesting::updateEnabled);
    connect(&m_sites, &SiteListModel::rowsRemoved, this, &SiteTesting::updateEnabled);
    connect(m_dxTestSites, &QAction::triggered, this, &SiteTesting::dxTestSitesClick);
    connect(m_tester, &SiteTester::progress, this, &SiteTesting::showProgress);
    // Queued: the result is shown once the last site's browser has finished its own signals.
    connect(m_tester, &SiteTester::finished, this, &SiteTesting::showVerdict, Qt::QueuedConnection);
}

void SiteTesting::updateEnabled()
{
    // All three conditions are needed. Site-list changes during a test land here too and keep the
    // command closed while m_tester runs.
    m_dxTestSites->setEnabled(
        m_dxImportBacklinks->isEnabled() && !m_tester->isRunning() && m_sites.count() > 0);
}

void SiteTesting::dxTestSitesClick()
{
    int ticked = 0;
    for (int i = 0; i < m_sites.count(); ++i)
        ticked += m_sites.entry(i).ticked ? 1 : 0;
    // Checked here so that the command never starts a test that would end at once with no sites.
    if (ticked == 0) {
        m_prompter.error(QStringLiteral("No Sites Selected - Please Select one or more"));
        return;
    }
    // Closed before start(), and only showVerdict's call to updateEnabled opens it again.
    m_dxTestSites->setEnabled(false);
    m_tester->start();
}

void SiteTesting::checkSites(const QVector<SiteTester::Target> &sites)
{
    m_checker->start(sites);
}

void SiteTesting::showProgress(int done, int total)
{
    const QString text = QStringLiteral("Testing sites: %1 of %2").arg(done).arg(total);
    m_dxTestSites->setText(text);
    m_dxTestSites->setIconText(text);
}

void SiteTesting::showVerdict(const QList<SiteTester::Problem> &problems)
{
    // The number of checks in the last test started, including those that could not be sent.
    const int total = m_tester->total();
    m_dxTestSites->setText(QStringLiteral("&Test Sites"));
    m_dxTestSites->setIconText(QStringLiteral("Test Sites"));
    updateEnabled();
    if (problems.isEmpty()) {
        m_prompter.information(
            QStringLiteral("All %1 ticked sites answered as when they were learnt.").arg(total));
        return;
    }
    // For example, 2 problems among 5 sites give "2 of 5 sites need attention:" followed by one
    // line per site.
    QStringList lines { QStringLiteral("%1 of %2 sites need attention:").arg(problems.size()).arg(total) };
    for (const SiteTester::Problem &problem : problems)
        lines << QStringLiteral("%1 \u2014 %2").arg(problem.siteName, problem.reason);
    m_prompter.warning(lines.join(QLatin1Char('\n')));
}
