#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "core/results/verdict.h"

// Result pages of the kinds real sites serve, each with the items a reader must find on it and
// the verdict it must get; served by a test's loopback server at path. Links are site-relative,
// so the items' addresses are the server's.
struct ResultPageFixture
{
    const char *name;
    QByteArray path;
    QByteArray html;
    Verdict verdict;
    QStringList titles; // the items in order
    QStringList paths; // each item's link path, in the same order
};

QList<ResultPageFixture> resultPageFixtures();
