#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

// Links inside a PDF and its outline (bookmarks), added to a file that QPdfWriter wrote.
//
// QPdfWriter writes links only to web addresses, and places them after the glyphs' metrics rather
// than the text's box. addNavigation appends an incremental update to the file instead: link
// annotations with the rectangles and places given, new versions of the pages that carry them, an
// outline, a new version of the catalog that names it, and a cross-reference section whose trailer
// points back to the original one. The original bytes stay as they are.
namespace PdfNavigation {

// A place in the document: a page (0 for the first) and a point on it in PDF units (points from
// the page's bottom-left corner).
struct Target
{
    int page = 0;
    QPointF at;
};

// A rectangle on a page (PDF units, as above) that goes to targets[target] when clicked.
struct Link
{
    int page = 0;
    QRectF rect;
    int target = 0;
};

struct OutlineItem
{
    QString title;
    int target = 0; // index into the targets
    QList<OutlineItem> children; // shown folded
};

// Adds the links and the outline to pdf, a complete file as QPdfWriter writes it (one
// cross-reference table, a flat page tree, no outline). Returns an empty string on success;
// otherwise what was wrong, with pdf unchanged.
QString addNavigation(QByteArray &pdf, const QList<Target> &targets, const QList<Link> &links,
    const QList<OutlineItem> &outline);

} // namespace PdfNavigation
