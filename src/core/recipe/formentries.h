#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// A form's entry list as raw bytes, already in the form's charset, and the two bodies a browser
// makes of it. A learnt template keeps the application/x-www-form-urlencoded form (the designed
// column holds it); a site whose form posts multipart/form-data gets its filled entries sent in
// that form, built here the way the browser engine builds it.
using FormEntries = QList<QPair<QByteArray, QByteArray>>;

// The entries of an application/x-www-form-urlencoded body: split at "&", each at its first "=",
// "+" read as a space and %XX as its byte. Empty pieces are skipped; a piece without "=" is a name
// with an empty value.
FormEntries formDecodeEntries(const QByteArray &urlencoded);

// A boundary as the engine makes one: "----WebKitFormBoundary" and 16 random letters and digits.
QByteArray newMultipartBoundary();

// The multipart/form-data body of entries: one part per entry with its Content-Disposition line,
// values as their raw bytes, every line ended by CR LF. In a name, '"' is sent as %22 and CR, LF as
// %0D, %0A, as the engine sends them.
QByteArray multipartFormBody(const FormEntries &entries, const QByteArray &boundary);

// The Content-Type value of such a body.
QByteArray multipartContentType(const QByteArray &boundary);

// The entries of a body multipartFormBody made (read back for a replay that must go through a
// form of the engine's own). False when body is not of that shape.
bool multipartFormEntries(const QByteArray &body, const QByteArray &boundary, FormEntries *entries);
