#pragma once

#include "core/results/pagereading.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// The form of a result's address under which the same result from two sites is one: scheme and
// host in lower case, no default port, no fragment, no trailing slash on the path, and without the
// common tracking parameters (utm_*, gclid, fbclid, ...); the other parameters keep their order.
// An address that is no web address is returned as it is.
QString normalisedLink(const QString &url);

// Every item of a search's sites in one list: items with the same normalised link are one row that
// names every site that had it. Sites are known by an index of the caller's; a site read again
// replaces its items.
class MergedResults final
{
public:
    struct Source
    {
        int site = -1;
        QString siteName;
        int position = 0;
    };
    struct Row
    {
        QString link; // normalised
        QString url; // as the first site to list it gave it
        QString title;
        QString snippet; // the longest the sites gave
        QVector<Source> sources; // in the order the sites were added
        // The best position any site gave it.
        int position() const;
        QStringList siteNames() const;
    };

    // Puts the site's items in (in place of those it had).
    void setSite(int site, const QString &siteName, const QVector<ResultItem> &items);
    void removeSite(int site);
    void clear();

    const QVector<Row> &rows() const { return m_rows; }
    int itemCount() const; // every item of every site, before merging

private:
    struct SiteItems;
    void rebuild();
    void addItems(const SiteItems &site);

    struct SiteItems
    {
        int site;
        QString name;
        QVector<ResultItem> items;
    };
    QVector<SiteItems> m_sites; // in the order first added
    QVector<Row> m_rows;
    QHash<QString, int> m_rowOfLink;
};
