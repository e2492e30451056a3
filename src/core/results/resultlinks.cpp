/*
 * Merges the result items of several sites into rows, one for each link. Two links are the same
 * once normalisedLink has lowered scheme and host and dropped default ports, fragments, trailing
 * slashes and tracking parameters. A row keeps the first item's address, title and snippet, and
 * its snippet changes only for a longer one. It also lists every site and position that gave the
 * link. m_rowOfLink maps a normalised link to its index in m_rows. Both are rebuilt from m_sites
 * when a known site is replaced or removed; a new site only appends.
 */
#include "core/results/resultlinks.h"

#include <QHash>
#include <QUrl>
#include <QUrlQuery>

namespace {

bool isTrackingParameter(const QString &name)
{
    // Names compare in lower case, and any name starting with utm_ counts as well.
    static const QStringList exact { QStringLiteral("gclid"), QStringLiteral("gclsrc"),
        QStringLiteral("dclid"), QStringLiteral("fbclid"), QStringLiteral("msclkid"), QStringLiteral("yclid"),
        QStringLiteral("igshid"), QStringLiteral("mc_cid"), QStringLiteral("mc_eid"), QStringLiteral("_ga"),
        QStringLiteral("_gl"), QStringLiteral("ref_src"), QStringLiteral("ref_url"), QStringLiteral("twclid"),
        QStringLiteral("ttclid"), QStringLiteral("wickedid"), QStringLiteral("oly_enc_id"),
        QStringLiteral("oly_anon_id"), QStringLiteral("vero_id"), QStringLiteral("_hsenc"),
        QStringLiteral("_hsmi"), QStringLiteral("mkt_tok") };
    const QString lower = name.toLower();
    return lower.startsWith(QLatin1String("utm_")) || exact.contains(lower);
}

} // namespace

QString normalisedLink(const QString &url)
{
    QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // An address that is invalid or not http/https comes back unchanged, so it merges only with
    // identical text.
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return url;
    parsed.setScheme(scheme);
    parsed.setHost(parsed.host().toLower());
    if ((scheme == QLatin1String("http") && parsed.port() == 80)
        || (scheme == QLatin1String("https") && parsed.port() == 443))
        parsed.setPort(-1);
    parsed.setFragment(QString());
    QString path = parsed.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    parsed.setPath(path, QUrl::StrictMode);
    if (parsed.hasQuery()) {
        const QStringList pairs
            = parsed.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts);
        QStringList kept;
        for (const QString &pair : pairs) {
            // Names are percent-decoded before the check; kept pairs keep their own encoding and
            // their order.
            const QString name = QUrl::fromPercentEncoding(pair.section(QLatin1Char('='), 0, 0).toUtf8());
            if (!isTrackingParameter(name))
                kept << pair;
        }
        parsed.setQuery(kept.isEmpty() ? QString() : kept.join(QLatin1Char('&')), QUrl::StrictMode);
        if (kept.isEmpty())
            parsed.setQuery(QString());
    }
    // A '?' that survives with nothing after it is chopped.
    QString normal = parsed.toString(QUrl::FullyEncoded);
    if (normal.endsWith(QLatin1Char('?')))
        normal.chop(1);
    return normal;
}

int MergedResults::Row::position() const
{
    int best = 0;
    // The lowest position among the row's sources; 0 for a row with no sources.
    for (const Source &source : sources) {
        if (best == 0 || source.position < best)
            best = source.position;
    }
    return best;
}

QStringList MergedResults::Row::siteNames() const
{
    QStringList names;
    for (const Source &source : sources) {
        // Each site name appears once, in the order its sources joined.
        if (!names.contains(source.siteName))
            names << source.siteName;
    }
    return names;
}

void MergedResults::setSite(int site, const QString &siteName, const QVector<ResultItem> &items)
{
    // A known site's old items may already sit in other sites' rows, so its items are replaced and
    // every row is rebuilt in site order.
    for (SiteItems &known : m_sites) {
        if (known.site == site) {
            known.name = siteName;
            known.items = items;
            rebuild();
            return;
        }
    }
    // A site read for the first time, the common case: its items join the rows as they are.
    m_sites.append({ site, siteName, items });
    addItems(m_sites.constLast());
}

void MergedResults::removeSite(int site)
{
    // An unknown site changes nothing.
    for (qsizetype i = 0; i < m_sites.size(); ++i) {
        if (m_sites.at(i).site == site) {
            m_sites.removeAt(i);
            rebuild();
            return;
        }
    }
}

void MergedResults::clear()
{
    m_sites.clear();
    m_rows.clear();
    m_rowOfLink.clear();
}

int MergedResults::itemCount() const
{
    // Counts items before merging, so a link that two sites share counts twice.
    int count = 0;
    for (const SiteItems &site : m_sites)
        count += int(site.items.size());
    return count;
}

void MergedResults::rebuild()
{
    m_rows.clear();
    m_rowOfLink.clear();
    for (const SiteItems &site : std::as_const(m_sites))
        addItems(site);
}

void MergedResults::addItems(const SiteItems &site)
{
    for (const ResultItem &item : site.items) {
        const QString link = normalisedLink(item.url);
        const auto found = m_rowOfLink.constFind(link);
        // A link seen for the first time gets a new row at the end, and its index goes into
        // m_rowOfLink.
        if (found == m_rowOfLink.constEnd()) {
            m_rowOfLink.insert(link, int(m_rows.size()));
            m_rows.append(
                { link, item.url, item.title, item.snippet, { { site.site, site.name, item.position } } });
            continue;
        }
        // A link seen again, even from the same site, adds a source; the row's address and title
        // stay those of the first item.
        Row &row = m_rows[*found];
        row.sources.append({ site.site, site.name, item.position });
        if (item.snippet.size() > row.snippet.size())
            row.snippet = item.snippet;
    }
}
