#pragma once

#include <QString>
#include <QStringList>

class Database;

// Facts about a catalogued site that the designed tables have no column for (the charset its form
// is sent in, the page the form came from, how its request is replayed, the form's enctype), kept
// in their own table keyed by the site's ID so that the designed tables stay exactly as designed.
// A site without a row, and a project without the table, behave as before it existed; so does a
// table from before a column was added (ensureTable adds the missing columns).
//
// Replay modes: empty, the learnt request is sent as it is; kReplayFresh, the form page is loaded
// first and the volatile fields (one-time tokens, view state) are read from it into the request;
// kReplayTyping, the typing page is loaded and the terms are typed into it as the user typed the
// placeholders while learning.
//
// Holds the Database by reference; it must outlive this object. Every failure throws DatabaseError.
class SiteExtras final
{
public:
    static constexpr const char *kTable = "site_extras";
    static constexpr const char *kCreateTable
        = "CREATE TABLE IF NOT EXISTS site_extras (site_id INTEGER PRIMARY KEY, charset TEXT, "
          "form_page TEXT, replay_mode TEXT, enctype TEXT, form_locator TEXT, volatile_fields TEXT, "
          "typing TEXT, result_title TEXT)";
    static constexpr const char *kReplayFresh = "fresh";
    static constexpr const char *kReplayTyping = "typing";

    struct Extras
    {
        QString charset = QStringLiteral("UTF-8");
        QString formPage;
        QString replayMode;
        QString enctype = QStringLiteral("application/x-www-form-urlencoded");
        // How to find the form on its page again: JSON {id, name, action, index}.
        QString formLocator;
        // Names of the form's fields whose values change from one visit to the next; stored as a
        // JSON list.
        QStringList volatileFields;
        // Where the user typed the placeholders and how the search was set off (Browser's typing
        // record, each field's value with its placeholders replaced by their tokens).
        QString typing;
        // The title of the result page the user saw when the site was learnt.
        QString resultTitle;

        bool operator==(const Extras &other) const
        {
            return charset == other.charset && formPage == other.formPage && replayMode == other.replayMode
                && enctype == other.enctype && formLocator == other.formLocator
                && volatileFields == other.volatileFields && typing == other.typing
                && resultTitle == other.resultTitle;
        }
        // Sent by loading the form page first; only with the page and something to refresh.
        bool replaysFresh() const
        {
            return replayMode == QLatin1String(kReplayFresh) && !formPage.isEmpty()
                && !volatileFields.isEmpty();
        }
        // Searched by typing into the site's page; only with a record to play.
        bool replaysByTyping() const
        {
            return replayMode == QLatin1String(kReplayTyping) && !typing.isEmpty();
        }
        bool operator!=(const Extras &other) const { return !(*this == other); }
    };

    // The address of the page a typing record was made on; empty for a record that cannot be read.
    static QString typingPage(const QString &recordJson);

    explicit SiteExtras(Database &db)
        : m_db(db)
    {
    }

    // Creates the table when missing and adds the columns it lacks; safe on every open.
    void ensureTable();
    // The site's extras, defaults for what is not stored. Creates nothing.
    Extras read(qint64 siteId);
    // Inserts or replaces the site's row, creating the table when missing. An empty text is stored
    // as NULL and reads back as its default.
    void write(qint64 siteId, const Extras &extras);
    void remove(qint64 siteId);
    // Drops the rows whose site is gone.
    void removeOrphans();

private:
    Database &m_db;
};
