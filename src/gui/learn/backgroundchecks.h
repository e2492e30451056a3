#pragma once

#include "core/recipe/siterecipe.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class ReplayWayCheck;

// The checks of sites saved before their check had decided how they are searched: each goes on
// out of sight after the add-website dialog has closed, and its verdict is told once. The owner
// stores it (CatalogueStore::changeWay, which keeps a site the user changed meanwhile as it is)
// and tells the user.
class BackgroundChecks final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackgroundChecks)

public:
    explicit BackgroundChecks(QObject *parent = nullptr);
    ~BackgroundChecks() override;

    // Takes the check of the site saved as siteId with the recipe stored, and starts it unless it
    // is under way.
    void add(const QString &siteId, const QString &siteName, const SiteRecipe &stored,
        std::unique_ptr<ReplayWayCheck> check);
    // Drops every check: the project they belong to was closed.
    void cancelAll();
    int pending() const { return int(m_checks.size()); }

signals:
    // checked is the recipe as checked, with the way decided (and any volatile fields the check
    // found); summary is the verdict in a few words (ReplayWayCheck::summary).
    void decided(const QString &siteId, const QString &siteName, const SiteRecipe &stored,
        const SiteRecipe &checked, const QString &summary);

private:
    struct Pending
    {
        QString siteId;
        QString siteName;
        SiteRecipe stored;
        std::unique_ptr<ReplayWayCheck> check;
    };
    void finished(ReplayWayCheck *check);

    std::vector<Pending> m_checks;
};
