#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// One result a result page lists: its place in the page's main list (from 1), the text of its
// main link, the link's absolute address and a short piece of the item's other text.
struct ResultItem
{
    int position = 0;
    QString title;
    QString url;
    QString snippet;

    bool operator==(const ResultItem &other) const
    {
        return position == other.position && title == other.title && url == other.url
            && snippet == other.snippet;
    }
};

// What a settled result page holds, as the page reader (resultitems.js) found it: the items of
// its main result list, the list's pattern, and the page's visible text and title for the verdict.
struct PageReading
{
    bool read = false; // false: the page could not be read (gone, not a web page)
    QVector<ResultItem> items;
    // How the list was found again or anew: JSON {"container": CSS path, "item": signature}; empty
    // when the page has no list.
    QString pattern;
    bool patternKept = false; // the list was found by the pattern it was given
    QString title;
    QString text; // the page's visible text, cut

    // Reads the reader's answer; anything else is a page that could not be read. Items without a
    // web address are left out, the rest numbered again from 1; at most maxItems are kept, and
    // texts are cut to sensible lengths.
    static PageReading fromJson(const QByteArray &json, int maxItems = kMaxItems);

    static constexpr int kMaxItems = 500;
    static constexpr int kMaxTitle = 300;
    static constexpr int kMaxSnippet = 300;
    static constexpr int kMaxText = 20000;
};
