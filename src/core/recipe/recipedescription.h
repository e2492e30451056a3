#pragma once

#include "core/recipe/siterecipe.h"

#include <QString>
#include <QVector>

// The texts of "Show Request...": a site's recipe in readable form.

// The term a preview fills in.
inline const QString kPreviewTerm = QStringLiteral("red shoes");

// Whether the password of the login step is shown or stands as kMaskedPassword (loginpassword.h).
enum class PasswordDisplay
{
    Masked,
    Shown
};

// The learnt request: method, address, body (and its fields one a line), the charset when known,
// the login step, and, given the search fields (their placeholders; values are ignored), the
// exact request a search for kPreviewTerm in every field sends. Plain text. The login's password
// values (passwordValues, with typedPassword when the user's password is known) are masked unless
// passwords says Shown.
QString describeLearntRequest(const SiteRecipe &recipe, bool charsetKnown = true,
    const QVector<FieldValue> &previewFields = {}, PasswordDisplay passwords = PasswordDisplay::Masked,
    const QString &typedPassword = {});

// The way the site is searched: the learnt request, the form page and the fields taken from it
// afresh, or the page typed into with each field, what is typed there and how the search is set off.
QString describeReplayWay(const SiteRecipe &recipe);
