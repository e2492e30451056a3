/*
 * Builds the SELECT that lists the sites of the ticked categories, joined with categories, leaving
 * the ORDER BY to kSiteListOrder.
 */
#include "core/store/sitefilter.h"

#include <QVector>

// NOCASE orders names ignoring ASCII letter case. The surrounding spaces let the text be appended
// as it stands.
const char *const kSiteListOrder = " ORDER BY sites.site_name COLLATE NOCASE ";

QString generateFilterSQL(const QVector<CategoryTick> &categories)
{
    QStringList ids;
    for (const CategoryTick &category : categories) {
        if (category.ticked)
            ids << category.id;
    }
    QString sql = QStringLiteral(
        "SELECT sites.ID, sites.Category, sites.site_name, sites.site_url, sites.site_post, sites.is_post, "
        "sites.login_site_url, sites.login_site_post, sites.login_is_post FROM sites, categories ");
    // With nothing ticked the list holds -1, so the statement keeps its shape. Ticked IDs "3" and
    // "7" give " WHERE sites.Category IN (3,7) ".
    if (ids.isEmpty())
        sql += QStringLiteral(" WHERE sites.Category IN (-1) ");
    else
        sql += QStringLiteral(" WHERE sites.Category IN (") + ids.join(QLatin1Char(','))
            + QStringLiteral(") ");
    // Pairing each site with its category row means a site whose Category matches no categories.ID
    // is not listed.
    sql += QStringLiteral(" AND sites.Category = categories.ID ");
    return sql;
}
