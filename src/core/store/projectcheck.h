#pragma once

#include <QString>
#include <QStringList>

class Database;

// What a project file must be before the program runs a statement of its own on it. Korvalt writes
// four plain tables (admin, categories, sites, keywords) and their indexes, nothing else.
namespace ProjectCheck {

enum class Verdict
{
    Sound,
    NotAProject, // no table of sites
    Forbidden, // triggers, views, virtual tables, or one of the four tables is not a plain table
    Incomplete, // a table or column the program uses is missing
};

struct Finding
{
    Verdict verdict = Verdict::Sound;
    QString what; // the object at fault, e.g. "sites.site_url" or "trigger t1"
};

// Reads sqlite_master only, so it is safe on any file and must come before anything else runs on
// it. Throws DatabaseError when the schema cannot be read (not a database, damaged).
Finding checkStructure(Database &db);

// Every table and column the program reads or writes, after the upgrade has run; with
// missingTablesAllowed only the tables that are there are checked (a working copy that New Project
// completes). Throws DatabaseError when the schema cannot be read.
Finding checkColumns(Database &db, bool missingTablesAllowed = false);

// The columns checkColumns requires, table by table (table name first).
QList<QStringList> requiredColumns();

} // namespace ProjectCheck
