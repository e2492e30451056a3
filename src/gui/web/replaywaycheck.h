#pragma once

#include "gui/web/sitesearch.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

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

    void start();
    // For tests that cannot wait half a minute per way.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // The page a trial gave is the one the user saw.
    static bool reproduces(const SiteSearch::Result &result, const QString &title, const QUrl &address);

signals:
    // The way chosen, and a sentence for the user saying which way and why. Emitted once.
    void decided(SiteRecipe::Way way, const QString &message);

private:
    void tryNext();
    void trialEnded(SiteRecipe::Way way, const SiteSearch::Result &result);

    BrowserFactory m_browsers;
    SiteRecipe m_site;
    QVector<FieldValue> m_values;
    QUrl m_resultAddress;
    std::unique_ptr<QWidget> m_host; // hidden parent of the browsers
    QList<SiteRecipe::Way> m_ways; // still to try
    QPointer<SiteSearch> m_trial;
    QString m_firstProblem; // why the first way tried did not do
    int m_timeoutMs = SiteSearch::kTrialTimeoutMs;
};
