/*
 * Keeps the searched-sites list and the summary label under it in step with a search run. fill
 * writes one waiting entry per target; show rewrites one entry's icon, text and tooltip from its
 * page state and verdict; remove drops one entry; showSummary counts the sites' states and
 * verdicts and writes one of two summary lines. Entries are addressed by list row, so a caller's
 * position must match the row that fill gave the target, and removing a row moves each later row
 * up by one. fill and remove block the list's signals, so the list's watchers hear nothing of
 * these changes.
 */
#include "gui/search/searchedsiteentries.h"

#include "core/store/showntext.h"
#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>

namespace {

// The icon greyed, at the sizes a list may ask for, so that it takes the room the others take.
QIcon greyed(const QString &file)
{
    // Each size is drawn in Disabled mode and added to a new icon in its Normal mode, so the list
    // shows the greyed image as the entry's ordinary icon.
    const QIcon icon(file);
    QIcon grey;
    for (int size : { 16, 20, 24, 32, 48 })
        grey.addPixmap(icon.pixmap(QSize(size, size), QIcon::Disabled));
    return grey;
}

// Loaded and Blocked gives the failed icon; Loaded and NoResults gives the loaded icon greyed;
// Failed, like any state not handled above, falls through to the failed icon.
QIcon stateIcon(SearchRun::PageState state, Verdict verdict = Verdict::Pending)
{
    if (state == SearchRun::PageState::Loaded && verdict == Verdict::Blocked)
        return QIcon(QStringLiteral(":/icons/state-failed.svg"));
    if (state == SearchRun::PageState::Loaded && verdict == Verdict::NoResults) {
        // Loaded, greyed: nothing to read there.
        return greyed(QStringLiteral(":/icons/state-loaded.svg"));
    }
    switch (state) {
    case SearchRun::PageState::Loading:
        return QIcon(QStringLiteral(":/icons/state-loading.svg"));
    case SearchRun::PageState::Loaded:
        return QIcon(QStringLiteral(":/icons/state-loaded.svg"));
    case SearchRun::PageState::Waiting: {
        // The loading icon, greyed: the site will load, it has not begun.
        return greyed(QStringLiteral(":/icons/state-loading.svg"));
    }
    case SearchRun::PageState::Failed:
        break;
    }
    return QIcon(QStringLiteral(":/icons/state-failed.svg"));
}

} // namespace

// The label is parented to the list's parent widget; it is placed just after the list only when
// that widget's layout is a QBoxLayout, and it stays hidden until it is shown.
SearchedSiteEntries::SearchedSiteEntries(QListWidget *list)
    : m_list(list)
{
    // Under the searched-sites list, shown with it.
    m_summary = new QLabel(m_list->parentWidget());
    m_summary->setObjectName(QStringLiteral("labRunSummary"));
    // Plain text, so a site name with markup in it shows as written.
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setContentsMargins(6, 3, 6, 3);
    m_summary->hide();
    if (auto *box = qobject_cast<QBoxLayout *>(m_list->parentWidget()->layout()))
        box->insertWidget(box->indexOf(m_list) + 1, m_summary);
}

// Names are cut by shownText to 300 in the entry and to 300 characters in the tooltip, which adds
// "waiting" on its own line.
void SearchedSiteEntries::fill(const QVector<SearchTarget> &targets)
{
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const SearchTarget &target : targets) {
        const QString waiting = tr("waiting");
        auto *item = new QListWidgetItem(stateIcon(SearchRun::PageState::Waiting),
            shownText(target.name, 300) + QStringLiteral(" \u2014 ") + waiting);
        item->setToolTip(target.name.left(300) + QLatin1Char('\n') + waiting);
        m_list->addItem(item);
    }
}

void SearchedSiteEntries::show(int position, const QString &name, SearchRun::PageState state,
    const QString &shownReason, const QString &detail, const SiteVerdict &verdict)
{
    // A position outside the list changes nothing.
    QListWidgetItem *item = m_list->item(position);
    if (!item)
        return;
    item->setIcon(stateIcon(state, verdict.verdict));
    QString reason = shownReason;
    // Once a loaded page has a verdict, its short text leads the reason, joined by " · "; a
    // blocked verdict adds its own reason in parentheses. An empty reason with a no-results
    // verdict gives just the verdict's text, as in "Shop — no results".
    if (state == SearchRun::PageState::Loaded && verdict.verdict != Verdict::Pending) {
        reason = reason.isEmpty() ? verdict.shortText()
                                  : verdict.shortText() + QStringLiteral(" \u00b7 ") + reason;
        if (verdict.verdict == Verdict::Blocked && !verdict.reason.isEmpty())
            reason += QStringLiteral(" (") + verdict.reason + QLatin1Char(')');
    }
    // The name stays first, so the entry still reads (and sorts, and types-ahead) as the site.
    const QString shown = shownText(name, 300);
    item->setText(reason.isEmpty() ? shown : shown + QStringLiteral(" \u2014 ") + shownText(reason, 300));
    // The tooltip holds the name, then the reason and the detail on lines of their own, each only
    // when not empty.
    QString tip = name.left(300);
    if (!reason.isEmpty())
        tip += QLatin1Char('\n') + reason;
    if (!detail.isEmpty())
        tip += QLatin1Char('\n') + detail;
    item->setToolTip(tip);
}

void SearchedSiteEntries::remove(int position)
{
    const QSignalBlocker block(m_list);
    // takeItem gives back the removed item, which is deleted here; a position out of range gives
    // null, and deleting null does nothing.
    delete m_list->takeItem(position);
}

QString SearchedSiteEntries::runSummary(int loaded, int failed, int loading, int waiting)
{
    // The total is the sum of all four counts: 12 loaded, 2 failed, 6 loading and 10 waiting read
    // "12 of 30 loaded · 2 failed · 6 loading · 10 waiting".
    const QString line = tr("%1 of %2 loaded \u00b7 %3 failed \u00b7 %4 loading")
                             .arg(loaded)
                             .arg(loaded + failed + loading + waiting)
                             .arg(failed)
                             .arg(loading);
    // Sites wait only while the run fans out.
    return waiting == 0 ? line : line + tr(" \u00b7 %1 waiting").arg(waiting);
}

QString SearchedSiteEntries::verdictSummary(const Counts &counts)
{
    // The total counts all seven kinds; blocked, unread, loading and waiting are added only when
    // above zero.
    const int total = counts.results + counts.noResults + counts.blocked + counts.failed + counts.unread
        + counts.loading + counts.waiting;
    QString line = tr("%1 of %2 with results \u00b7 %3 no results \u00b7 %4 failed")
                       .arg(counts.results)
                       .arg(total)
                       .arg(counts.noResults)
                       .arg(counts.failed);
    if (counts.blocked > 0)
        line += tr(" \u00b7 %1 blocked").arg(counts.blocked);
    if (counts.unread > 0)
        line += tr(" \u00b7 %1 loaded").arg(counts.unread);
    if (counts.loading > 0)
        line += tr(" \u00b7 %1 loading").arg(counts.loading);
    if (counts.waiting > 0)
        line += tr(" \u00b7 %1 waiting").arg(counts.waiting);
    return line;
}

void SearchedSiteEntries::showSummary(
    const QVector<SearchRun::PageState> &states, const QVector<SiteVerdict> &verdicts)
{
    // A state without a matching verdict is counted with a default SiteVerdict, from value(i).
    Counts counts;
    bool anyRead = false;
    for (qsizetype i = 0; i < states.size(); ++i) {
        const Verdict verdict = verdicts.value(i).verdict;
        switch (states.at(i)) {
        case SearchRun::PageState::Loaded:
            // A loaded site is counted by its verdict; Pending and any verdict not named here go
            // to unread. The verdict line is used once any loaded site has left Pending; before
            // that every loaded site is unread, so unread is passed as the loaded count of the run
            // line.
            anyRead = anyRead || verdict != Verdict::Pending;
            ++(verdict == Verdict::Results          ? counts.results
                    : verdict == Verdict::NoResults ? counts.noResults
                    : verdict == Verdict::Blocked   ? counts.blocked
                                                    : counts.unread);
            break;
        case SearchRun::PageState::Failed:
            ++counts.failed;
            break;
        case SearchRun::PageState::Loading:
            ++counts.loading;
            break;
        case SearchRun::PageState::Waiting:
            ++counts.waiting;
            break;
        }
    }
    m_summary->setText(anyRead ? verdictSummary(counts)
                               : runSummary(counts.unread, counts.failed, counts.loading, counts.waiting));
}
