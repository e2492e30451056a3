#pragma once

#include "core/recipe/siterecipe.h"

#include <QString>
#include <QVector>

// The texts of "Show Request...": a site's recipe in readable form.

// The term a preview fills in.
inline const QString kPreviewTerm = QStringLiteral("red shoes");

// The learnt request: method, address, body (and its fields one a line), the charset when known,
// the login step, and, given the search fields (their placeholders; values are ignored), the
// exact request a search for kPreviewTerm in every field sends. Plain text.
QString describeLearntRequest(
    const SiteRecipe &recipe, bool charsetKnown = true, const QVector<FieldValue> &previewFields = {});

// The way the site is searched: the learnt request, the form page and the fields taken from it
// afresh, or the page typed into with each field, what is typed there and how the search is set off.
QString describeReplayWay(const SiteRecipe &recipe);
