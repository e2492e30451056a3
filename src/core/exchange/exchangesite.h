#pragma once

#include "core/recipe/siterecipe.h"

#include <QString>
#include <QStringList>
#include <QVector>

// What the readers of other programs' search lists and of catalogue files find: sites ready to be
// added, each with its recipe or the reason it cannot be used. Nothing here touches a project.

// Files larger than this are not read at all, and no list shows more entries than this: a file
// that lists more is cut, and says so.
inline constexpr qint64 kMaxExchangeFileBytes = 20 * 1024 * 1024;
inline constexpr int kMaxExchangeEntries = 10000;
// A site's name is cut to this many characters; an address template longer than this is refused.
inline constexpr int kMaxSiteNameLength = 255;
inline constexpr int kMaxTemplateLength = 16384;

struct ExchangeSite
{
    QString name;
    // A catalogue file's category name for the site; empty for the other formats, whose sites go
    // to the category the user chooses.
    QString category;
    SiteRecipe recipe;
    QString icon; // the address of its icon, when the source names one; never loaded by the readers
    // The site logs in, and its password was left out: the user types it again (Edit Site).
    bool passwordNeeded = false;
    // Why the site cannot be added (a template Korvalt cannot fill, no web address...); empty when
    // it can.
    QString refused;

    bool usable() const { return refused.isEmpty(); }
};

// A search field as a catalogue file carries it.
struct ExchangeField
{
    QString keyword; // the caption
    QString searchText; // the placeholder text its token is made of
    int type = 0;
};

struct ExchangeFile
{
    QString format; // what was read, in words ("search description", "catalogue file", ...)
    QVector<ExchangeSite> sites;
    QVector<ExchangeField> fields; // catalogue files only
    // Why nothing could be read (not a known format, damaged, too large); sites is then empty.
    QString error;
    // Something the user should know about what was read (the list was cut); empty when nothing.
    QString notice;
};

// A name as the lists show it: blanks at either end and control characters taken out, at most
// kMaxSiteNameLength characters. Markup in it stays text.
QString cleanSiteName(const QString &name);
