/*
 * start() reads the search fields and the targets' recipes from the database once, and makes one
 * Check per target, in target order, marking any that cannot be sent. launchMore() then launches
 * checks in order while fewer than kMaxBrowsers browsers live. Each launch gives a check a browser
 * in the hidden host and a trial SiteSearch, and a browser's destruction frees its slot for the
 * next check. trialEnded() turns a trial's result into a problem text and complete() records it;
 * once every check is done, finished carries the problems. cancel() bumps m_generation, which
 * stops loops and emits already under way.
 */
#include "gui/sites/sitetester.h"

#include "core/recipe/webaddress.h"
#include "core/store/cataloguestore.h"
#include "core/store/database.h"
#include "core/store/databaseerror.h"
#include "core/store/showntext.h"
#include "core/store/sitelistmodel.h"

#include <QTimer>
#include <QWidget>

#include <utility>

SiteTester::SiteTester(Database &db, BrowserFactory browsers, const SiteListModel &sites, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_browsers(std::move(browsers))
    , m_sites(sites)
    , m_host(std::make_unique<QWidget>())
{
    // Registers Problem with Qt's meta-type system so that finished can travel through queued
    // connections.
    qRegisterMetaType<SiteTester::Problem>();
    m_host->hide();
}

SiteTester::~SiteTester()
{
    // The browsers go while the tester can still hear them go.
    cancel();
}

void SiteTester::start()
{
    // Only ticked entries are kept, in list order, which later sets the order of the reported
    // problems.
    QVector<Target> targets;
    for (int i = 0; i < m_sites.count(); ++i) {
        if (m_sites.entry(i).ticked)
            targets.append({ m_sites.entry(i).id, m_sites.entry(i).name });
    }
    start(targets);
}

void SiteTester::start(const QVector<Target> &targets)
{
    // Deletes the previous test's browsers and bumps the generation, so its late answers are
    // ignored.
    cancel();
    m_running = true;
    // m_alive is not reset: the cancel above deletes the old browsers, and their destroyed
    // handlers bring it back down.
    m_next = 0;
    m_done = 0;

    // The values typed while each site was learnt: every placeholder is filled with itself.
    m_values.clear();
    QString fieldsError;
    try {
        for (const CatalogueStore::SearchField &field : CatalogueStore(m_db).searchFields())
            m_values.append({ field.searchText, field.searchText });
    } catch (const DatabaseError &e) {
        // A read error does not abort the test: every target becomes a check that is not sent and
        // carries the error, so the verdict names each site.
        fieldsError = e.message();
    }
    // Every site's recipe, read at once; a site logs in first, as every search run does.
    QHash<QString, SiteRecipe> recipes;
    if (fieldsError.isEmpty()) {
        QStringList ids;
        for (const Target &target : targets)
            ids << target.id;
        try {
            recipes = CatalogueStore(m_db).recipes(ids);
        } catch (const DatabaseError &e) {
            fieldsError = e.message();
        }
    }

    for (const Target &site : targets) {
        Check check;
        check.siteName = site.name;
        if (!fieldsError.isEmpty())
            check.notSent = tr("not sent: %1").arg(fieldsError);
        else
            check.site = recipes.value(site.id);
        if (check.notSent.isEmpty()) {
            check.way = check.site.searchWay();
            if (check.way == SiteRecipe::Way::Request) {
                // Only the request way is checked in advance: the templates filled with the learnt
                // values must give a sendable address. Form and typing ways are left to the trial.
                const FilledRequest filled = FillPlaceholders(
                    check.site.addressTemplate, check.site.bodyTemplate, m_values, check.site.charset);
                if (!isSendableAddress(filled.address))
                    check.notSent = tr("not sent: not a web address");
            }
        }
        m_checks.append(check);
    }

    emit progress(0, int(m_checks.size()));
    // With no targets, progress 0 of 0 is followed at once by finished with an empty list.
    if (m_checks.isEmpty()) {
        m_running = false;
        emit finished({});
        return;
    }
    launchMore();
}

void SiteTester::cancel()
{
    m_running = false;
    ++m_generation;
    // m_checks is emptied before the deletes, so a finished signal from a dying trial fails
    // trialEnded's range test. A destroyed browser's handler runs launchMore, which does nothing
    // now that m_running is false.
    const QVector<Check> checks = std::exchange(m_checks, {});
    for (const Check &check : checks) {
        if (check.trial)
            delete check.trial->browser(); // at once: a cancelled test leaves no browser behind
        delete check.trial.data();
    }
}

void SiteTester::launchMore()
{
    // A check that is not sent completes inside this loop, and a slot of its signals may cancel or
    // restart the test; the captured generation then stops the loop.
    const int generation = m_generation;
    // For example, with 6 sendable checks and kMaxBrowsers 4, checks 0 to 3 launch now and check 4
    // launches when a browser is destroyed.
    while (m_running && generation == m_generation && m_next < m_checks.size() && m_alive < kMaxBrowsers)
        launch(m_next++);
}

void SiteTester::launch(int index)
{
    Check &check = m_checks[index];
    // No browser is made here, so m_alive stays the same and launchMore keeps launching.
    if (!check.notSent.isEmpty()) {
        complete(index, check.notSent);
        return;
    }
    Browser *browser = m_browsers(m_host.get());
    ++m_alive;
    // A site's turn ends when its browser is gone, so that no more than kMaxBrowsers live at once.
    connect(browser, &QObject::destroyed, this, [this] {
        --m_alive;
        launchMore();
    });
    browser->setTag(index);
    auto *trial = new SiteSearch(
        check.site, check.way, m_values, SiteSearch::Policy::Trial, [browser] { return browser; }, this);
    trial->setTimeoutMs(m_timeoutMs);
    trial->setSecrets(m_secrets);
    check.trial = trial;
    connect(trial, &SiteSearch::finished, this,
        [this, index](const SiteSearch::Result &result) { trialEnded(index, result); });
    trial->start();
}

void SiteTester::trialEnded(int index, const SiteSearch::Result &result)
{
    // Ignores an answer for a check that no longer exists after a cancel, or for one already
    // completed.
    if (index >= m_checks.size() || m_checks.at(index).done)
        return;
    const QString learntTitle = m_checks.at(index).site.resultTitle;
    // The title is compared only when one was learnt and the search succeeded.
    if (result.ok() && !learntTitle.isEmpty() && result.title != learntTitle) {
        complete(index,
            tr("the result differs from the one learnt: the page is \u201c%1\u201d, not \u201c%2\u201d")
                .arg(shownText(result.title, 120), shownText(learntTitle, 120)));
        return;
    }
    // A site searched without its login is a finding too.
    complete(index, result.ok() ? result.notice : result.problem);
}

void SiteTester::complete(int index, const QString &problem)
{
    Check &check = m_checks[index];
    // The done flag makes completion happen once per check, whatever calls it again.
    if (check.done)
        return;
    check.done = true;
    check.problem = problem;
    dropTrial(check);
    ++m_done;
    // Captured before progress is emitted, because a slot may cancel or restart the test; finished
    // is then not emitted for the old one.
    const int generation = m_generation;
    emit progress(m_done, int(m_checks.size()));
    if (generation != m_generation || m_done < m_checks.size())
        return;
    m_running = false;
    QList<Problem> problems;
    // Problems follow the order of m_checks, which is the order of the targets.
    for (const Check &c : std::as_const(m_checks)) {
        if (!c.problem.isEmpty())
            problems.append({ c.siteName, c.problem });
    }
    emit finished(problems);
}

void SiteTester::dropTrial(Check &check)
{
    if (check.trial) {
        // Cut off first so the trial's later signals no longer reach trialEnded.
        disconnect(check.trial, nullptr, this, nullptr);
        // Later: this may run inside one of the trial's own signals.
        check.trial->deleteLater();
        check.trial = nullptr;
    }
}
