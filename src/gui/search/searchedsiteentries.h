#pragma once

#include "gui/search/searchrun.h"

#include <QCoreApplication>
#include <QString>
#include <QVector>

class QLabel;
class QListWidget;

// The entries of the searched-sites list (lstSelectSite), one per searched site in list order, each
// the site's name with its state's icon and, after a dash, why it failed or what it waits for; and
// the summary line under the list (labRunSummary). Writes the list's items, never its selection.
class SearchedSiteEntries final
{
    Q_DECLARE_TR_FUNCTIONS(SearchedSiteEntries)

public:
    // Puts labRunSummary under list, in the list's layout; both are owned by their parent widget.
    explicit SearchedSiteEntries(QListWidget *list);

    QLabel *summary() const { return m_summary; }

    // Replaces every entry by one waiting entry per target, without telling the list's watchers.
    void fill(const QVector<SearchTarget> &targets);
    // A loaded site's entry tells its verdict once its page has been read ("Library — 12 results",
    // "Shop — no results", "News — blocked"), before the reason it was searched another way.
    void show(int position, const QString &name, SearchRun::PageState state, const QString &reason,
        const QString &detail = QString(), const SiteVerdict &verdict = SiteVerdict());
    void remove(int position);
    void showSummary(const QVector<SearchRun::PageState> &states, const QVector<SiteVerdict> &verdicts);
    // Before any page is read: "12 of 30 loaded · 2 failed · 6 loading · 10 waiting"; waiting only
    // while sites wait.
    static QString runSummary(int loaded, int failed, int loading, int waiting);
    struct Counts
    {
        int results = 0, noResults = 0, blocked = 0, failed = 0;
        int unread = 0; // loaded, no verdict (yet)
        int loading = 0, waiting = 0;
    };
    // Once pages are read: "18 of 30 with results · 9 no results · 2 failed · 1 blocked", with
    // the sites still loading, waiting, or loaded and not read ("loaded") told after, when any.
    static QString verdictSummary(const Counts &counts);

private:
    QListWidget *m_list;
    QLabel *m_summary;
};
