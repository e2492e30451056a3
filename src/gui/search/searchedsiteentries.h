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
    void show(int position, const QString &name, SearchRun::PageState state, const QString &reason,
        const QString &detail = QString());
    void remove(int position);
    void showSummary(const QVector<SearchRun::PageState> &states);
    // "12 of 30 loaded · 2 failed · 6 loading · 10 waiting"; waiting only while sites wait.
    static QString runSummary(int loaded, int failed, int loading, int waiting);

private:
    QListWidget *m_list;
    QLabel *m_summary;
};
