#pragma once

#include "core/recipe/requestbuilder.h"

#include <QString>
#include <QUrl>
#include <QVector>

// Whether a page a search gave is plainly not the result page the site was learnt with, so that
// another way of searching the site is worth a try. A search page may change its title from one
// search to the next (a count of results, the terms in other letter case or escaped), and a site
// may send its results to an address of their own (a redirect after a POST): either alone proves
// nothing. Only a title unlike the learnt one at another place than the address asked for counts.

// The title fits the learnt one: the same text, letter case and runs of white space aside, where
// each placeholder of values (as the user typed it while learning) may stand for any text. An
// empty learnt title fits every title.
bool titleFitsLearnt(const QString &learntTitle, const QString &title, const QVector<FieldValue> &values);

// The two addresses are at one place: the same host (letter case aside) and path (a trailing "/"
// aside). Scheme, port, query and fragment are not looked at.
bool isSamePlace(const QUrl &a, const QUrl &b);

// The page at url titled title, the answer to a search sent to asked, is plainly another page than
// the learnt one.
bool isPlainlyAnotherPage(const QString &learntTitle, const QVector<FieldValue> &values, const QUrl &asked,
    const QString &title, const QUrl &url);
