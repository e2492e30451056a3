#pragma once

#include "core/results/pagereading.h"

#include <QSet>
#include <QString>

// What a searched site's settled page says about the search: it found things, it found nothing, a
// bot wall or verification page stands in the way, or the page did not come.
enum class Verdict
{
    Pending, // not settled yet
    Results,
    NoResults,
    Blocked,
    Failed
};

struct SiteVerdict
{
    Verdict verdict = Verdict::Pending;
    int count = 0; // the items found, for Results
    QString reason; // why, in a few words, for the other verdicts; may be empty

    // "12 results", "1 result", "no results", "blocked", "failed"; empty while pending.
    QString shortText() const;
};

// The words of a verdict in files and the batch mode: "results", "no results", "blocked",
// "failed", "pending".
QString verdictWord(Verdict verdict);

// What a site's page looks like when a search finds nothing there: the links of its chrome
// (navigation, "popular items") that its reader lists even then, normalised (normalisedLink).
// Learnt once from a nonsense search; empty when not learnt.
struct EmptyPage
{
    QSet<QString> links;

    bool isEmpty() const { return links.isEmpty(); }
    // Kept with the site as JSON {"links": [...]}; anything else reads as not learnt.
    QString toJson() const;
    static EmptyPage fromJson(const QString &json);
};

// Judges a page that arrived (a page that failed to arrive is Failed by its load): a verification
// page is Blocked, a page that says in common words that nothing was found, or whose list holds
// nothing but what the site's empty page holds, is NoResults, any other page with items Results,
// and a page without items NoResults. The items of reading that are the empty page's are dropped.
SiteVerdict judgePage(PageReading &reading, const EmptyPage &empty = EmptyPage());

// Whether text (a page's visible text) says in common words, in any case, that a search found
// nothing ("No results found", "0 results", "keine Treffer", ...).
bool saysNoResults(const QString &text);
// Whether a page with this title and text is a bot wall, a verification or an access-denied page
// rather than results.
bool looksBlocked(const QString &title, const QString &text);
