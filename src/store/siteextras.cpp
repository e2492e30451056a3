/*
 * Reads, writes and removes a site's row in site_extras. read, remove and removeOrphans first
 * check that the table exists, so a project without it behaves as if no site had extras, while
 * write creates the table. Empty texts are written as NULL, so reading them back gives the
 * defaults.
 */
#include "siteextras.h"

#include "database.h"

namespace {

QVariant textOrNull(const QString &text)
{
    // NULL rather than an empty string, so read falls back to the Extras default.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

void SiteExtras::ensureTable()
{
    m_db.execute(QString::fromLatin1(kCreateTable));
}

SiteExtras::Extras SiteExtras::read(qint64 siteId)
{
    Extras extras;
    // Without the table every field keeps its default.
    if (!m_db.tableExists(QString::fromLatin1(kTable)))
        return extras;
    const ResultTable row = m_db.query(
        QStringLiteral("SELECT charset, form_page, replay_mode, enctype FROM site_extras WHERE site_id = ?1"),
        { siteId });
    if (row.eof())
        return extras;
    // A NULL or empty charset keeps the default UTF-8; formPage and replayMode default to empty,
    // so they are copied as they are.
    if (!row.text(QStringLiteral("charset")).isEmpty())
        extras.charset = row.text(QStringLiteral("charset"));
    extras.formPage = row.text(QStringLiteral("form_page"));
    extras.replayMode = row.text(QStringLiteral("replay_mode"));
    if (!row.text(QStringLiteral("enctype")).isEmpty())
        extras.enctype = row.text(QStringLiteral("enctype"));
    return extras;
}

void SiteExtras::write(qint64 siteId, const Extras &extras)
{
    ensureTable();
    // On conflict only these four columns are overwritten, and the row's other columns keep their
    // stored values.
    m_db.execute(QStringLiteral("INSERT INTO site_extras (site_id, charset, form_page, replay_mode, enctype) "
                                "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (site_id) DO UPDATE SET "
                                "charset = excluded.charset, form_page = excluded.form_page, "
                                "replay_mode = excluded.replay_mode, enctype = excluded.enctype"),
        { siteId, textOrNull(extras.charset), textOrNull(extras.formPage), textOrNull(extras.replayMode),
            textOrNull(extras.enctype) });
}

void SiteExtras::remove(qint64 siteId)
{
    if (m_db.tableExists(QString::fromLatin1(kTable)))
        m_db.execute(QStringLiteral("DELETE FROM site_extras WHERE site_id = ?1"), { siteId });
}

void SiteExtras::removeOrphans()
{
    if (!m_db.tableExists(QString::fromLatin1(kTable)))
        return;
    // With no sites table at all, every row is an orphan.
    if (m_db.tableExists(QStringLiteral("sites")))
        m_db.execute(QStringLiteral("DELETE FROM site_extras WHERE site_id NOT IN (SELECT ID FROM sites)"));
    else
        m_db.execute(QStringLiteral("DELETE FROM site_extras"));
}
