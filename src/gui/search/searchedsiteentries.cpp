#include "gui/search/searchedsiteentries.h"

#include "core/store/showntext.h"
#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>

namespace {

QIcon stateIcon(SearchRun::PageState state)
{
    switch (state) {
    case SearchRun::PageState::Loading:
        return QIcon(QStringLiteral(":/icons/state-loading.svg"));
    case SearchRun::PageState::Loaded:
        return QIcon(QStringLiteral(":/icons/state-loaded.svg"));
    case SearchRun::PageState::Waiting: {
        // The loading icon, greyed: the site will load, it has not begun.
        const QIcon loading(QStringLiteral(":/icons/state-loading.svg"));
        return QIcon(loading.pixmap(QSize(16, 16), QIcon::Disabled));
    }
    case SearchRun::PageState::Failed:
        break;
    }
    return QIcon(QStringLiteral(":/icons/state-failed.svg"));
}

} // namespace

SearchedSiteEntries::SearchedSiteEntries(QListWidget *list)
    : m_list(list)
{
    // Under the searched-sites list, shown with it.
    m_summary = new QLabel(m_list->parentWidget());
    m_summary->setObjectName(QStringLiteral("labRunSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setContentsMargins(6, 3, 6, 3);
    m_summary->hide();
    if (auto *box = qobject_cast<QBoxLayout *>(m_list->parentWidget()->layout()))
        box->insertWidget(box->indexOf(m_list) + 1, m_summary);
}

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
    const QString &reason, const QString &detail)
{
    QListWidgetItem *item = m_list->item(position);
    if (!item)
        return;
    item->setIcon(stateIcon(state));
    // The name stays first, so the entry still reads (and sorts, and types-ahead) as the site.
    const QString shown = shownText(name, 300);
    item->setText(reason.isEmpty() ? shown : shown + QStringLiteral(" \u2014 ") + shownText(reason, 300));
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
    delete m_list->takeItem(position);
}

QString SearchedSiteEntries::runSummary(int loaded, int failed, int loading, int waiting)
{
    const QString line = tr("%1 of %2 loaded \u00b7 %3 failed \u00b7 %4 loading")
                             .arg(loaded)
                             .arg(loaded + failed + loading + waiting)
                             .arg(failed)
                             .arg(loading);
    // Sites wait only while the run fans out.
    return waiting == 0 ? line : line + tr(" \u00b7 %1 waiting").arg(waiting);
}

void SearchedSiteEntries::showSummary(const QVector<SearchRun::PageState> &states)
{
    int counts[4] = { 0, 0, 0, 0 };
    for (SearchRun::PageState state : states) {
        ++counts[state == SearchRun::PageState::Loaded   ? 0
                : state == SearchRun::PageState::Failed  ? 1
                : state == SearchRun::PageState::Loading ? 2
                                                         : 3];
    }
    m_summary->setText(runSummary(counts[0], counts[1], counts[2], counts[3]));
}
