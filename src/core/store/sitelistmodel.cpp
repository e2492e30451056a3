/*
 * A flat Qt list model over a vector of SiteEntry that shows each site's name with a tick. fill
 * rebuilds every entry from a listing ResultTable inside one model reset. setData changes one tick
 * and emits siteTickChanged. setAllTicked changes them all with a single dataChanged and no
 * siteTickChanged.
 */
#include "core/store/sitelistmodel.h"

#include "core/store/resulttable.h"
#include "core/store/showntext.h"

SiteListModel::SiteListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int SiteListModel::rowCount(const QModelIndex &parent) const
{
    // Only the invisible root has rows, which keeps the model a flat list.
    return parent.isValid() ? 0 : m_entries.size();
}

QVariant SiteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return QVariant();
    const SiteEntry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The list shows up to 300 characters of a name and the tooltip up to 200.
        return shownText(e.name, 300);
    case Qt::ToolTipRole:
        return shownText(e.name, 200);
    case Qt::CheckStateRole:
        return e.ticked ? Qt::Checked : Qt::Unchecked;
    default:
        return QVariant();
    }
}

bool SiteListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_entries.size())
        return false;
    // Any value other than Qt::Checked, Qt::PartiallyChecked included, counts as unticked.
    const bool ticked = value.toInt() == Qt::Checked;
    SiteEntry &e = m_entries[index.row()];
    // Setting the tick it already has succeeds without any signal, so no change is reported.
    if (e.ticked == ticked)
        return true;
    e.ticked = ticked;
    emit dataChanged(index, index, { Qt::CheckStateRole });
    emit siteTickChanged(index.row());
    return true;
}

Qt::ItemFlags SiteListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

void SiteListModel::clear()
{
    // An already empty list skips the reset, so attached views are not reset for nothing.
    if (m_entries.isEmpty())
        return;
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

void SiteListModel::fill(const ResultTable &rows, const QSet<QString> &unticked)
{
    // Columns are looked up before beginResetModel. An unknown name throws DatabaseError while the
    // model is still untouched.
    const int cId = rows.fieldIndex(QStringLiteral("ID"));
    const int cName = rows.fieldIndex(QStringLiteral("site_name"));
    const int cCategory = rows.fieldIndex(QStringLiteral("Category"));

    beginResetModel();
    m_entries.clear();
    m_entries.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        SiteEntry e;
        e.id = rows.text(r, cId);
        e.name = rows.text(r, cName);
        e.category = rows.text(r, cCategory);
        // unticked holds IDs in the same text form as e.id, such as "42".
        e.ticked = !unticked.contains(e.id);
        m_entries.append(std::move(e));
    }
    endResetModel();
}

void SiteListModel::setAllTicked(bool ticked)
{
    for (SiteEntry &e : m_entries)
        e.ticked = ticked;
    // One signal spans rows 0 to count - 1 and only the check role.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(m_entries.size() - 1), { Qt::CheckStateRole });
}

bool SiteListModel::anyTicked() const
{
    for (const SiteEntry &e : m_entries) {
        if (e.ticked)
            return true;
    }
    return false;
}
