#pragma once

#include "recipe/siterecipe.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>

// A newly learnt site, as the background check of how to search it needs it.
struct ReplayCheckRequest
{
    // With the typing record and the title of the page the user saw.
    SiteRecipe recipe;
    QUrl resultAddress; // where that page was
    QStringList searchTexts; // every search field's placeholder text, in table order
};

// Tries a newly learnt site's search out of sight and decides how it is to be searched; the search
// run does it, so the main window hands one in. Returns the object doing the check: deleting it
// cancels. done is called once with the way and a sentence for the user.
using ReplayChecker = std::function<QObject *(const ReplayCheckRequest &request,
    std::function<void(SiteRecipe::Way way, const QString &message)> done)>;
