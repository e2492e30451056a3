/*
 * Gives AddWebsiteHost a default checkInBackground that ignores the saved site and destroys the
 * check unrun.
 */
#include "gui/learn/addwebsitehost.h"

#include "gui/web/replaywaycheck.h"

void AddWebsiteHost::checkInBackground(const QString &siteId, const QString &siteName,
    const SiteRecipe &stored, std::unique_ptr<ReplayWayCheck> check)
{
    Q_UNUSED(siteId)
    Q_UNUSED(siteName)
    Q_UNUSED(stored)
    check.reset();
}
