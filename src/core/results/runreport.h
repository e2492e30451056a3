#pragma once

#include "core/results/pagereading.h"
#include "core/results/verdict.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <utility>

// A search as it is exported: the terms typed, when, and every searched site with its verdict, the
// address sent and its items. The window's Export Results and the batch mode write the same.
struct RunReport
{
    struct Site
    {
        QString name;
        QString address; // the address sent (a POST's address; its body is not told)
        Verdict verdict = Verdict::Pending;
        QString reason;
        QVector<ResultItem> items;
    };

    QVector<std::pair<QString, QString>> terms; // search field name, value typed; in field order
    QDateTime when;
    QVector<Site> sites;

    enum class Format
    {
        Json,
        Csv,
        Html
    };
    // By the file name's extension (.json, .csv, .html or .htm, any case); false for another one.
    static bool formatOf(const QString &fileName, Format *format);

    // {"terms": {"<field>": "<value>", ...}, "date": ISO 8601, "sites": [{"name", "address",
    // "verdict": "results"|"no results"|"failed"|"blocked", "reason", "count",
    // "items": [{"position", "title", "url", "snippet"}]}]}
    QByteArray toJson() const;
    // RFC 4180, UTF-8 with a byte-order mark for spreadsheets: one row per item (site, verdict,
    // position, title, url, snippet, address); a site without items has one row without an item.
    // A cell that a spreadsheet would take for a formula is kept as text.
    QByteArray toCsv() const;
    // One self-contained page (no script, no outside resource): the terms, the date, and every site
    // with its verdict, the address sent and its items as links.
    QByteArray toHtml() const;
    QByteArray to(Format format) const;
};
