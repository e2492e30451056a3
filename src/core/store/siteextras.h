#pragma once

#include "core/recipe/siterecipe.h"

#include <QHash>

class ResultTable;

class Database;

// Facts about a catalogued site that the designed tables have no column for (the charset its form
// is sent in, the page the form came from, how its request is replayed, the form's enctype), kept
// in their own table keyed by the site's ID so that the designed tables stay exactly as designed.
// A site without a row, and a project without the table, behave as before it existed; so does a
// table from before a column was added (ensureTable adds the missing columns).
//
// The row holds the part of a SiteRecipe that the sites table has no column for; replay_mode is
// the recipe's way in its stored text (SiteRecipe::modeText).
//
// Holds the Database by reference; it must outlive this object. Every failure throws DatabaseError.
class SiteExtras final
{
public:
    static constexpr const char *kTable = "site_extras";
    static constexpr const char *kCreateTable
        = "CREATE TABLE IF NOT EXISTS site_extras (site_id INTEGER PRIMARY KEY, charset TEXT, "
          "form_page TEXT, replay_mode TEXT, enctype TEXT, form_locator TEXT, volatile_fields TEXT, "
          "typing TEXT, result_title TEXT, secret_ref TEXT, result_list TEXT, empty_page TEXT)";
    explicit SiteExtras(Database &db)
        : m_db(db)
    {
    }

    // Creates the table when missing and adds the columns it lacks; safe on every open.
    void ensureTable();
    // Sets the recipe's extra part from the site's row; what is not stored keeps its default.
    // Creates nothing.
    void read(qint64 siteId, SiteRecipe &recipe);
    // The extra part of the site's recipe alone (templates and login empty).
    SiteRecipe read(qint64 siteId);
    // Sets the extra part of each recipe from its site's row (keys are site IDs), with one statement.
    void readInto(QHash<QString, SiteRecipe> &recipes);
    // Inserts or replaces the site's row from the recipe's extra part, creating the table when
    // missing. An empty text is stored as NULL and reads back as its default.
    void write(qint64 siteId, const SiteRecipe &recipe);
    // Sets the site's secret_ref (SiteRecipe::loginSecret) alone, making its row when it has none.
    void writeLoginSecret(qint64 siteId, const QString &key);
    void remove(qint64 siteId);
    // Drops the rows whose site is gone.
    void removeOrphans();

private:
    // The recipe's extra part from the current row of a SELECT * on the table.
    static void apply(const ResultTable &row, SiteRecipe &extras);

    Database &m_db;
};
