#pragma once

#include <QString>
#include <QStringList>

class Database;

// Small project files for tests, made with the program's own schema.
namespace ProjectFixture {

struct Site
{
    Site(const QString &name, int category,
        const QString &url = QStringLiteral("http://127.0.0.1/search?q=[ZPQ-SEARCH-TERM]"),
        const QString &post = QString())
        : name(name)
        , category(category)
        , url(url)
        , post(post)
    {
    }

    QString name;
    int category;
    QString url;
    QString post;
};

// A fresh project at path (categories other than the seeded "General" are added in order; their
// IDs follow 2, 3, ...) with the given sites. Returns the path.
QString create(const QString &path, const QStringList &extraCategories = {}, const QList<Site> &sites = {});
void addSites(Database &db, const QList<Site> &sites);

} // namespace ProjectFixture
