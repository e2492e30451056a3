#pragma once

#include <QString>

// Form values as a browser sends them from a page in a given character set. A form is encoded in
// its accept-charset, else in the charset of its page; a learnt request only stays what the site
// expects when its filled values are encoded the same way.

// The canonical name (as document.characterSet reports it) of a web encoding label, such as a
// page's charset or a form's accept-charset gives it: letter case and surrounding blanks do not
// matter. "UTF-8" for an empty or unknown label, and for the UTF-16 and "replacement" labels,
// because a form on such a page is sent as UTF-8.
QString canonicalFormCharset(const QString &label);

// True when the engine knows label as an encoding (letter case and surrounding blanks aside).
bool isKnownFormCharset(const QString &label);

// The charset a form is sent in: the first label of its accept-charset attribute (labels separated
// by spaces or commas) that names a known encoding, else the page's charset; canonical, as above.
QString formCharsetFor(const QString &acceptCharset, const QString &pageCharset);

// application/x-www-form-urlencoded text of value in charset (any label canonicalFormCharset
// accepts): each character's bytes in that charset, space as "+", ASCII letters, digits and *-._
// unchanged, every other byte as %XX. A character the charset cannot hold is sent as its decimal
// character reference "&#N;", itself form-encoded, as browsers do. For UTF-8 this is formEncode.
QString formEncodeIn(const QString &value, const QString &charset);

// The text of bytes in charset (any label canonicalFormCharset accepts), as a browser reads a form
// value it would send as those bytes: a form with that accept-charset sends the text as the same
// bytes again. A character reference the encoding made ("&#N;") stays text.
QString formDecodeIn(const QByteArray &bytes, const QString &charset);

// Address paths are always UTF-8 in browsers, whatever the page's charset, so path tokens keep
// their one encoding and need nothing from here.
