#pragma once

#include "core/recipe/formentries.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// One search field as filling sees it: its placeholder text and what the user typed for it.
struct FieldValue
{
    QString placeholder; // Search_Text, as stored
    QString value; // the input box's text, as typed (empty when the box is missing)
};

struct FilledRequest
{
    QString address;
    QString body;
};

// Replaces every token "[" + placeholder + "]" (letter case ignored, left to right, not
// overlapping) by the encoded value, one field after the other in the order given. A token in the
// address before its first "?" gets the path encoding (always UTF-8, as browsers encode paths),
// every other one the form encoding in charset, the charset the site's form is sent in.
FilledRequest FillPlaceholders(const QString &addressTemplate, const QString &bodyTemplate,
    const QVector<FieldValue> &fields, const QString &charset = QStringLiteral("UTF-8"));

// The request with the value of every entry named in values replaced by that value, form-encoded in
// charset: the entries of the body (urlencoded) and of the address's query. Names compare with the
// entry's name as the form sends it (encoded in charset); every entry of that name gets the value,
// and entries of names not in values, the address's path and its fragment stay byte for byte. A
// name the request does not carry adds nothing.
FilledRequest replaceFormValues(
    const FilledRequest &request, const QMap<QString, QString> &values, const QString &charset);

// A filled request as it goes to the browser: Browser::navigate's three arguments.
struct OutgoingRequest
{
    QString address;
    QByteArray body; // empty for a GET
    QString headers;
};

// The request a site's own form would send: a GET of the address, or for post a POST of the body
// in the site's enctype. A multipart/form-data site gets its filled entries as a multipart body
// with the given boundary; any other enctype the urlencoded body as it is.
OutgoingRequest buildOutgoingRequest(const FilledRequest &filled, bool post, const QString &enctype,
    const QByteArray &boundary = newMultipartBoundary());

// A stored post flag: true exactly for the integer 1. ok is false when the text is no integer.
bool isPostFlag(const QString &isPost, bool *ok = nullptr);

// The header a form POST carries.
inline const QByteArray kFormContentType = QByteArrayLiteral("application/x-www-form-urlencoded");
