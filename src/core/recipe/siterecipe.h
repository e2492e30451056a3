#pragma once

#include "core/recipe/typingrecord.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// Everything needed to search one site: its learnt request in template form, the login request sent
// before it, how its form encodes what is filled in, and the facts of the other ways of searching
// it (a fresh visit of its form page, typing into its page). The catalogue keeps a recipe as the
// site's row and its row of extras; CatalogueStore reads and writes it whole.
//
// The way a site is searched is decided here and nowhere else (searchWay), and so is the text a
// way is stored as.
struct SiteRecipe
{
    enum class Way
    {
        Request, // the learnt request, filled and sent as it is
        Fresh, // the form page first; its volatile fields go into the request then sent
        Typing // the record's page, the terms typed into it as the user typed the placeholders
    };

    QString addressTemplate;
    QString bodyTemplate; // form entries of a POST; empty for a GET
    bool post = false;
    // The login request sent before every search; none when the address is empty.
    QString loginAddress;
    QString loginBody;
    // The key of the login's password in the desktop's secret store, when the login holds the
    // token in its place (loginpassword.h); empty when the password, if any, is in the login itself.
    QString loginSecret;
    QString charset = QStringLiteral("UTF-8");
    QString enctype = QStringLiteral("application/x-www-form-urlencoded");
    // The page the learnt form came from, how to find the form there again (JSON {id, name,
    // action, index}) and the form's fields whose values change from one visit to the next.
    QString formPage;
    QString formLocator;
    QStringList volatileFields;
    TypingRecord typing;
    // The title of the result page the user saw when the site was learnt.
    QString resultTitle;
    // The site's result list as found (or picked) on that page, JSON {"container", "item"}, read
    // first on its result pages; and what its empty result page lists even when nothing is found,
    // JSON {"links": [...]}, learnt from a nonsense search. Empty when not learnt: found afresh.
    QString resultList;
    QString emptyPage;
    // The way chosen for the site (when learnt, or in Edit Site); searchWay() tells whether it can
    // be taken.
    Way way = Way::Request;

    bool hasLogin() const { return !loginAddress.isEmpty(); }
    // Whether the recipe has what a way needs: templates, a form page and volatile fields, a typing
    // record. Addresses are not looked at.
    bool canTry(Way candidate) const;
    // The way chosen when the recipe has what it needs for it, else the learnt request.
    Way chosenWay() const;
    // The way a search of this site takes: the chosen way when the recipe has what it needs, else
    // the learnt request. Its first page may still be no web address: the search says so.
    Way searchWay() const;
    // The way to try when a search by after failed at the site's end (refused, a page plainly not
    // the learnt one): the first of the ways that follow it (the request, then fresh form values,
    // then typing) whose needs the recipe has and whose first page is a web address; none after the
    // last.
    std::optional<Way> nextWay(Way after) const;
    // The page a way loads before it searches: the form page, the typing record's page; empty for
    // the request.
    QString firstPage(Way candidate) const;

    // The stored text of a way (column replay_mode) and back; an unknown text is the request.
    static QString modeText(Way way);
    static Way wayFromMode(const QString &mode);
    // The plain words for a way, for messages and lists.
    static QString describe(Way way);

    bool operator==(const SiteRecipe &other) const;
    bool operator!=(const SiteRecipe &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(SiteRecipe::Way)
