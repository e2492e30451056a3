#pragma once

#include "core/exchange/exchangesite.h"
#include "core/store/cataloguestore.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class Database;

// Reading a file the user chose for an import, whatever it is: a search description, a browser's
// engine list or a catalogue file. token is the placeholder token of the project's first search
// field, where the terms of other programs' templates go.
//
// Several description files make one list; a file that cannot be read is listed as a refused entry
// named after the file. A file over kMaxExchangeFileBytes is not read (a browser's profile database
// may be larger: it is copied and only its engine table read).
ExchangeFile readSearchFiles(const QStringList &paths, const QString &token);
ExchangeFile readCatalogue(const QString &path);

// What the user chose in the import list.
struct ImportChoice
{
    QVector<int> sites; // indexes into ExchangeFile::sites; refused ones are passed over
    // The category's name for the sites (found without regard to case, else made). For a catalogue
    // file with useFileCategories, each site goes to its own category instead (found or made the
    // same way) and only a site without one goes here.
    QString category;
    bool useFileCategories = false;
    // A site whose address template a site of the catalogue has already: replaced when true (its
    // category and its password in the secret store stay), else left out.
    bool replace = false;
};

// What an import did, so that it can be undone.
struct ImportRecord
{
    QStringList added; // IDs of the new sites
    QVector<QPair<QString, CatalogueStore::Site>> replaced; // each replaced site's ID and what it was
    QStringList categoriesMade;
    QStringList fieldsMade; // search field IDs
    int skipped = 0; // ticked, but already in the catalogue
    QStringList siteIds() const;
    int count() const { return int(added.size() + replaced.size()); }
};

namespace CatalogueImport {

// The IDs of the catalogue's sites by address template.
QHash<QString, QString> sitesByAddress(Database &db);

// The placeholder token of the project's first search field (by form order).
QString firstFieldToken(Database &db);

// Writes the chosen sites in one transaction: all of them, or none when a statement fails (throws
// DatabaseError). A catalogue file's search fields are matched to the project's by placeholder text,
// then by caption, without regard to case; a site's tokens follow the field it was matched to, and
// a field no match was found for is added when a chosen site uses it.
ImportRecord apply(Database &db, const ExchangeFile &file, const ImportChoice &choice);

// Takes the import back in one transaction: its new sites go, replaced ones get back what they
// were, and the categories and search fields it made go when nothing uses them any more.
void undo(Database &db, const ImportRecord &record);

} // namespace CatalogueImport
