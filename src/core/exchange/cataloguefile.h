#pragma once

#include "core/exchange/exchangesite.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

class Database;

// Korvalt's catalogue file: sites with their categories, search fields and recipes in one JSON
// document, to move or share a catalogue without the project (docs/catalogue-format.md describes
// it). It never holds a password or a cookie: a login's password is replaced by the password
// token and the login marked "passwordNeeded"; the key of a password in the secret store stays
// behind too.

inline constexpr int kCatalogueFormatVersion = 1;
inline const QString kCatalogueFormatName = QStringLiteral("korvalt-catalogue");

struct CatalogueEntry
{
    QString name;
    QString category; // the category's name
    SiteRecipe recipe;
};

QByteArray writeCatalogueFile(const QVector<ExchangeField> &fields, const QVector<CatalogueEntry> &sites);

// The sites of the file, each refused with the reason when it cannot be used (an address that is
// not a web address, a template too long); the file's error when it is not a catalogue file, is
// damaged, too deeply nested, too large or made by a newer version.
ExchangeFile readCatalogueFile(const QByteArray &bytes);

// The given sites of the project (every site when siteIds is empty), in the order of their IDs,
// with their categories' names, and every search field. Throws DatabaseError.
QVector<CatalogueEntry> catalogueEntries(Database &db, const QStringList &siteIds);
QVector<ExchangeField> catalogueFields(Database &db);
