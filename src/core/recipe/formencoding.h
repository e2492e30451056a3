#pragma once

#include <QByteArray>
#include <QString>

// How a browser writes a typed value into a request, over the value's UTF-8 bytes. Learning looks
// for a value in this form in a captured request; filling writes it into a stored template. Both
// results are never null, even for an empty value.

// Inside a query or an application/x-www-form-urlencoded body: space as "+", ASCII letters, digits
// and "*-._" unchanged, every other byte as %XX (upper-case hex).
QString formEncode(const QString &value);
// The same rule over bytes already in the form's charset (see charsetencoding.h).
QString formEncodeBytes(const QByteArray &bytes);

// Inside the path of an address: space as %20, and "/", "?", "#", "%" escaped as well, so the value
// stays one path segment; unreserved characters and the sub-delimiters browsers leave alone in a
// path ("!$&'()*+,;=:@") unchanged.
QString pathEncode(const QString &value);
