#pragma once

#include "gui/web/sitesearch.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

// Decides how a newly learnt site is to be searched: repeats the user's own search out of sight,
// each way in turn (the learnt request, then fresh form values, then typing into the page), and
// keeps the first way that gives the page the user saw (no error, the same title, the result page
// at the same address apart from its query). A site whose form carries volatile fields is not
// tried by request: its values may hold for this visit and fail on the next.
class ReplayWayCheck final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReplayWayCheck)

public:
    // site.resultTitle and resultAddress describe the page the user saw; values fill every
    // placeholder with itself.
    ReplayWayCheck(BrowserFactory browsers, const SiteRecipe &site, const QVector<FieldValue> &values,
        const QUrl &resultAddress, QObject *parent = nullptr);
    ~ReplayWayCheck() override;

    // Tries the typing alone, before start(): a site learnt by typing has no request to repeat.
    // Whatever the outcome, the way decided is then typing; the message says whether it gave the
    // page the user saw.
    void setTypingOnly(bool typingOnly) { m_typingOnly = typingOnly; }
    // Before start(): first visits the form's page, out of sight, and takes its hidden fields
    // whose values differ from the learnt request's as the site's volatile fields, as learning
    // does on its second visit (for a site saved before that visit was done). recipe() then holds
    // them.
    void setFindVolatileFields(bool find) { m_findVolatileFields = find; }
    // The recipe checked, with the volatile fields found and, once decided, the way decided.
    SiteRecipe recipe() const { return m_site; }
    void start();
    bool isStarted() const { return m_started; }
    // Once the way is found, reads the user's page again for the site's result list and makes one
    // search for a nonsense term to learn what the site's empty page lists (recipe().resultList,
    // recipe().emptyPage). On by default.
    void setLearnResults(bool learn) { m_learnResults = learn; }
    static constexpr const char *kNonsenseTerm = "zqxjvkwpq";
    static constexpr int kSettleMs = 400;
    // For tests that cannot wait half a minute per way.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // Once decided: the verdict in a few words, fit to follow the site's name in a notice ("will
    // load the form first (the learnt request was refused: HTTP 403)").
    QString summary() const { return m_summary; }

    // The page a trial gave is the one the user saw.
    static bool reproduces(const SiteSearch::Result &result, const QString &title, const QUrl &address);

signals:
    // The way chosen, and a sentence for the user saying which way and why. Emitted once.
    void decided(SiteRecipe::Way way, const QString &message);

private:
    void findVolatileFields();
    void tryWays();
    void tryNext();
    void trialEnded(SiteRecipe::Way way, const SiteSearch::Result &result);
    // Why the first way that failed did not do, as the summary's reason.
    QString firstFailure() const;
    void decide(SiteRecipe::Way way, const QString &message, const QString &summary);
    void tell(SiteRecipe::Way way, const QString &message);
    void learnResults(SiteRecipe::Way way, const QPointer<Browser> &page, std::function<void()> then);
    void learnEmptyPage(SiteRecipe::Way way, std::function<void()> then);

    BrowserFactory m_browsers;
    SiteRecipe m_site;
    QVector<FieldValue> m_values;
    QUrl m_resultAddress;
    std::unique_ptr<QWidget> m_host; // hidden parent of the browsers
    QList<SiteRecipe::Way> m_ways; // still to try
    QPointer<SiteSearch> m_trial;
    QPointer<SiteSearch> m_emptyTrial;
    bool m_learnResults = true;
    bool m_resultsLearnt = false;
    QPointer<Browser> m_visit; // of the form's page, for its volatile fields
    bool m_findVolatileFields = false;
    QString m_firstProblem; // why the first way tried did not do
    SiteRecipe::Way m_firstFailed = SiteRecipe::Way::Request;
    bool m_firstRefused = false; // that way got no page (an HTTP error, no answer, a step failed)
    QString m_summary;
    bool m_typingOnly = false;
    bool m_started = false;
    int m_timeoutMs = SiteSearch::kTrialTimeoutMs;
};
