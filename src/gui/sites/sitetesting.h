#pragma once

#include "gui/sites/sitetester.h"
#include "gui/web/browser.h"

#include <QObject>

class Database;
class Prompter;
class SiteListModel;
class QAction;

// The Test Sites command: runs a SiteTester over the ticked sites, shows its progress in the
// command's caption and its verdict in a message. The command is open when Add Website is (a
// project, no search on show), unless a test runs.
class SiteTesting final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SiteTesting)

public:
    // dxTestSites is the command; dxImportBacklinks the command whose state it follows. sites is the
    // selection's site list. All must outlive this object.
    SiteTesting(Database &db, Prompter &prompter, BrowserFactory browsers, const SiteListModel &sites,
        QAction *dxTestSites, QAction *dxImportBacklinks, QObject *parent = nullptr);

    void dxTestSitesClick();
    SiteTester &tester() { return *m_tester; }
    // Checks the given sites (an import's) the way Test Sites does, out of sight and apart from a
    // test the user runs; sitesChecked tells the verdict. A check under way is cancelled first.
    void checkSites(const QVector<SiteTester::Target> &sites);
    SiteTester &siteChecker() { return *m_checker; }

signals:
    // Each site that needs attention as "name — reason", in the order given; total sites checked.
    void sitesChecked(const QStringList &problems, int total);

private:
    void showProgress(int done, int total);
    void showVerdict(const QList<SiteTester::Problem> &problems);

    Prompter &m_prompter;
    // Test Sites can be used in a project open for work (as Add Website), with sites listed, and not
    // while a test runs.
    void updateEnabled();

    const SiteListModel &m_sites;
    SiteTester *m_tester = nullptr;
    SiteTester *m_checker = nullptr;
    QAction *m_dxTestSites = nullptr;
    QAction *m_dxImportBacklinks = nullptr;
};
