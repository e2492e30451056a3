/*
 * Reads a PDF with a single cross-reference table, checks the requested targets, links and outline
 * against its catalog and flat page tree, and appends an incremental update after the existing
 * bytes. Reader finds each object through the table named by the last startxref. Writer appends
 * new objects, or new versions under old numbers, to a copy of the file, and remembers their
 * offsets for a new cross-reference section. addNavigation first reads and checks everything, then
 * writes the annotations, the pages that carry them, the outline, the catalog, the table and a
 * trailer with /Prev. Every failure raises Broken, which becomes the returned message, and pdf is
 * assigned only after the last step.
 */
#include "pdfnavigation.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <map>
#include <stdexcept>

namespace PdfNavigation {

namespace {

// The one exception type raised here; addNavigation catches only this type and returns its text.
struct Broken : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void broken(const QString &what)
{
    throw Broken(what.toStdString());
}

// The objects of a PDF with a single cross-reference table, as QPdfWriter writes it.
class Reader
{
public:
    explicit Reader(const QByteArray &pdf)
        : m_pdf(pdf)
    {
        // The last startxref in the file is the one read.
        const qsizetype start = pdf.lastIndexOf("startxref");
        if (start < 0)
            broken(QStringLiteral("no startxref"));
        bool ok = false;
        // Skips the 9 bytes of "startxref" and parses the first line of the next 24 bytes, e.g.
        // "startxref\n1234\n%%EOF" gives 1234.
        m_xref = pdf.mid(start + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
        // The offset must lie inside the file and point at the keyword xref; anything else, such
        // as a cross-reference stream, is refused.
        if (!ok || m_xref <= 0 || m_xref >= pdf.size() || !pdf.mid(m_xref).startsWith("xref"))
            broken(QStringLiteral("no cross-reference table at startxref"));
        readTable();
    }

    qint64 xrefOffset() const { return m_xref; }
    const QByteArray &trailer() const { return m_trailer; }
    int size() const { return m_size; }

    // The text between "N 0 obj" and "endobj".
    QByteArray object(int number) const
    {
        // Only entries marked in use ('n') were stored, so free objects are refused here too.
        const auto it = m_offsets.constFind(number);
        if (it == m_offsets.constEnd())
            broken(QStringLiteral("object %1 is not in the cross-reference table").arg(number));
        // Only generation 0 is accepted, as every reference built or parsed in this file assumes "
        // 0 R".
        const QByteArray head = QByteArray::number(number) + " 0 obj";
        if (!m_pdf.mid(*it, head.size()).startsWith(head))
            broken(QStringLiteral("object %1 is not where the table says").arg(number));
        // The body runs to the first endobj after the header and is returned trimmed.
        const qsizetype end = m_pdf.indexOf("endobj", *it);
        if (end < 0)
            broken(QStringLiteral("object %1 has no end").arg(number));
        return m_pdf.mid(*it + head.size(), end - *it - head.size()).trimmed();
    }

private:
    void readTable()
    {
        // Starts just past the 4 bytes of "xref".
        qsizetype at = m_xref + 4;
        static const QRegularExpression section(QStringLiteral("^\\s*(\\d+) (\\d+)\\s*$"));
        for (;;) {
            // Line endings are skipped so that each pass starts on a subsection header or on the
            // trailer keyword.
            while (at < m_pdf.size() && (m_pdf.at(at) == '\r' || m_pdf.at(at) == '\n'))
                ++at;
            const qsizetype eol = m_pdf.indexOf('\n', at);
            if (eol < 0)
                broken(QStringLiteral("the cross-reference table has no end"));
            const QByteArray line = m_pdf.mid(at, eol - at).trimmed();
            if (line.startsWith("trailer"))
                break;
            // A subsection header is "first count", e.g. "0 12" for objects 0 to 11.
            const auto match = section.match(QString::fromLatin1(line));
            if (!match.hasMatch())
                broken(QStringLiteral("bad cross-reference section \"%1\"").arg(QString::fromLatin1(line)));
            const int first = match.captured(1).toInt();
            const int count = match.captured(2).toInt();
            at = eol + 1;
            for (int i = 0; i < count; ++i) {
                // Each entry is 20 bytes: 10 digits of offset, 5 of generation, n or f, two of end.
                const QByteArray entry = m_pdf.mid(at, 20);
                if (entry.size() != 20)
                    broken(QStringLiteral("short cross-reference entry"));
                // Entry bytes 0-9 hold the offset and byte 17 the type; free ('f') entries are
                // left out of the map.
                if (entry.at(17) == 'n')
                    m_offsets.insert(first + i, entry.left(10).toLongLong());
                at += 20;
            }
        }
        // The trailer dictionary is taken as everything from the first "<<" after the table up to
        // the next startxref.
        const qsizetype open = m_pdf.indexOf("<<", at);
        const qsizetype close = m_pdf.indexOf("startxref", at);
        if (open < 0 || close < 0 || open > close)
            broken(QStringLiteral("no trailer dictionary"));
        m_trailer = m_pdf.mid(open, close - open).trimmed();
        // A /Prev means the file already has an update; only a file with one table is handled.
        if (m_trailer.contains("/Prev"))
            broken(QStringLiteral("the file was already updated"));
        // Writer hands out new object numbers from this value, so they start after the numbers the
        // table covers.
        m_size = integer(m_trailer, "/Size");
    }

public:
    static int integer(const QByteArray &dict, const char *key)
    {
        const QRegularExpression re(
            QRegularExpression::escape(QString::fromLatin1(key)) + QStringLiteral("\\s+(\\d+)"));
        const auto match = re.match(QString::fromLatin1(dict));
        if (!match.hasMatch())
            broken(QStringLiteral("no %1").arg(QString::fromLatin1(key)));
        return match.captured(1).toInt();
    }

    // Returns -1 when the key is not followed by an indirect reference "N 0 R", which lets callers
    // tell a referenced value from a direct one.
    static int reference(const QByteArray &dict, const char *key)
    {
        const QRegularExpression re(
            QRegularExpression::escape(QString::fromLatin1(key)) + QStringLiteral("\\s+(\\d+)\\s+0\\s+R"));
        const auto match = re.match(QString::fromLatin1(dict));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    // Each "N 0 R" in order, e.g. "3 0 R 7 0 R" gives 3 and 7.
    static QList<int> references(const QByteArray &array)
    {
        static const QRegularExpression re(QStringLiteral("(\\d+)\\s+0\\s+R"));
        QList<int> numbers;
        for (auto it = re.globalMatch(QString::fromLatin1(array)); it.hasNext();)
            numbers << it.next().captured(1).toInt();
        return numbers;
    }

    // The array after key, itself or through a reference.
    QByteArray array(const QByteArray &dict, const char *key) const
    {
        const int number = reference(dict, key);
        // With a reference the array is searched in the referenced object; otherwise in the
        // dictionary text from the key onward.
        QByteArray text = number >= 0 ? object(number) : dict.mid(dict.indexOf(key));
        const qsizetype open = text.indexOf('[');
        // The result is the text between the first '[' and the next ']', brackets excluded.
        const qsizetype close = text.indexOf(']', open);
        if (open < 0 || close < 0)
            broken(QStringLiteral("no array for %1").arg(QString::fromLatin1(key)));
        return text.mid(open + 1, close - open - 1);
    }

private:
    // Holds the caller's bytes by reference: they must outlive the Reader and stay unchanged while
    // it is used.
    const QByteArray &m_pdf;
    qint64 m_xref = 0;
    QMap<int, qint64> m_offsets;
    QByteArray m_trailer;
    int m_size = 0;
};

// Fixed notation with two decimals, e.g. 72.5 gives "72.50".
QByteArray number(qreal value)
{
    return QByteArray::number(value, 'f', 2);
}

// A text string of any characters: UTF-16BE with its byte order mark, in hexadecimal.
QByteArray textString(const QString &text)
{
    // E.g. "Ab" becomes FE FF 00 41 00 62, written as <feff00410062>; each QChar is one UTF-16
    // unit, so surrogate pairs carry over as they are.
    QByteArray bytes("\xfe\xff", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xff));
    }
    return '<' + bytes.toHex() + '>';
}

class Writer
{
public:
    // firstFree is the old trailer's /Size, so new numbers follow the existing ones.
    Writer(QByteArray &out, int firstFree)
        : m_out(out)
        , m_next(firstFree)
    {
    }

    int allocate() { return m_next++; }
    int size() const { return m_next; }

    // The offset is taken before appending; since out holds the whole file, it is the object's
    // offset in the file, and writing an old number again records the new version.
    void write(int number, const QByteArray &body)
    {
        m_offsets[number] = m_out.size();
        m_out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    }

    // The cross-reference section of what was written, in runs of consecutive numbers.
    void writeTable()
    {
        m_out += "xref\n";
        // Groups runs of consecutive numbers, e.g. objects 5, 6, 7 and 12 give "5 3" with three
        // entries, then "12 1".
        for (auto it = m_offsets.begin(); it != m_offsets.end();) {
            auto end = it;
            int count = 0;
            for (int n = it->first; end != m_offsets.end() && end->first == n; ++end, ++n)
                ++count;
            m_out += QByteArray::number(it->first) + ' ' + QByteArray::number(count) + '\n';
            for (; it != end; ++it)
                m_out += QByteArray::number(it->second).rightJustified(10, '0') + " 00000 n \n";
        }
    }

private:
    QByteArray &m_out;
    int m_next;
    std::map<int, qint64> m_offsets;
};

// Writes the items of one level under parent; returns the object numbers of the first and the last.
QPair<int, int> writeOutline(
    Writer &writer, const QList<OutlineItem> &items, int parent, const std::function<QByteArray(int)> &dest)
{
    // All siblings get numbers before any is written so that /Prev and /Next can name later
    // siblings; items must not be empty, because first() and last() need one.
    QList<int> objects;
    for (int i = 0; i < items.size(); ++i)
        objects << writer.allocate();
    for (int i = 0; i < items.size(); ++i) {
        const OutlineItem &item = items.at(i);
        QByteArray body = "<<\n/Title " + textString(item.title) + "\n/Parent " + QByteArray::number(parent)
            + " 0 R\n/Dest " + dest(item.target) + '\n';
        if (i > 0)
            body += "/Prev " + QByteArray::number(objects.at(i - 1)) + " 0 R\n";
        if (i + 1 < items.size())
            body += "/Next " + QByteArray::number(objects.at(i + 1)) + " 0 R\n";
        if (!item.children.isEmpty()) {
            // The children name this item's number as their /Parent and get numbers allocated
            // after all of its siblings.
            const auto [first, last] = writeOutline(writer, item.children, objects.at(i), dest);
            // The negative /Count keeps the item folded; its size counts only the direct children.
            body += "/First " + QByteArray::number(first) + " 0 R\n/Last " + QByteArray::number(last)
                + " 0 R\n/Count -" + QByteArray::number(item.children.size()) + '\n';
        }
        writer.write(objects.at(i), body + ">>");
    }
    return { objects.first(), objects.last() };
}

// Walks every level so that dest() is only called with indexes inside targets.
void checkTargets(const QList<OutlineItem> &items, const QList<Target> &targets)
{
    for (const OutlineItem &item : items) {
        if (item.target < 0 || item.target >= targets.size())
            broken(QStringLiteral("outline item \"%1\" has no target").arg(item.title));
        checkTargets(item.children, targets);
    }
}

} // namespace

QString addNavigation(QByteArray &pdf, const QList<Target> &targets, const QList<Link> &links,
    const QList<OutlineItem> &outline)
{
    try {
        const Reader reader(pdf);
        // /Info is optional; when present it is repeated in the new trailer.
        const int root = Reader::reference(reader.trailer(), "/Root");
        const int info = Reader::reference(reader.trailer(), "/Info");
        if (root < 0)
            broken(QStringLiteral("the trailer names no catalog"));
        const QByteArray catalog = reader.object(root);
        // An existing outline is refused, not merged.
        if (catalog.contains("/Outlines"))
            broken(QStringLiteral("the catalog has an outline already"));
        // The pages are the /Kids of the catalog's /Pages node, as a direct or a referenced array.
        const QList<int> pages
            = Reader::references(reader.array(reader.object(Reader::reference(catalog, "/Pages")), "/Kids"));
        // \b(?!s) keeps /Type /Pages from matching, so a kid that is an intermediate node makes
        // the tree count as not flat.
        static const QRegularExpression pageType(QStringLiteral("/Type\\s*/Page\\b(?!s)"));
        for (const int page : pages) {
            if (!pageType.match(QString::fromLatin1(reader.object(page))).hasMatch())
                broken(QStringLiteral("the page tree is not flat"));
        }
        // All checks run before the copy is made, so a refusal writes nothing.
        for (const Target &target : targets) {
            if (target.page < 0 || target.page >= pages.size())
                broken(
                    QStringLiteral("a target lies on page %1 of %2").arg(target.page + 1).arg(pages.size()));
        }
        for (const Link &link : links) {
            if (link.page < 0 || link.page >= pages.size())
                broken(QStringLiteral("a link lies on page %1 of %2").arg(link.page + 1).arg(pages.size()));
            if (link.target < 0 || link.target >= targets.size())
                broken(QStringLiteral("a link goes to target %1 of %2").arg(link.target).arg(targets.size()));
        }
        checkTargets(outline, targets);
        // E.g. a target on page 0, whose page object is 4, at (72, 700) gives "[4 0 R /XYZ 72.00
        // 700.00 null]"; the null leaves the zoom as it is.
        const auto dest = [&](int index) {
            const Target &target = targets.at(index);
            return "[" + QByteArray::number(pages.at(target.page)) + " 0 R /XYZ " + number(target.at.x())
                + ' ' + number(target.at.y()) + " null]";
        };

        // The update is written after a copy of the file, so that its offsets are the file's.
        QByteArray whole = pdf;
        // The first appended "N 0 obj" must start on a line of its own after the existing %%EOF.
        if (!whole.endsWith('\n'))
            whole += '\n';
        Writer writer(whole, reader.size());

        // Each page with links: its annotations so far and the new ones, in a new version of the page.
        static const QRegularExpression annots(QStringLiteral("/Annots\\s*(\\d+\\s+0\\s+R|\\[[^\\]]*\\])"));
        // For each page, its new annotation objects are written first, then the new version of the
        // page.
        for (int page = 0; page < pages.size(); ++page) {
            QList<int> added;
            for (const Link &link : links) {
                if (link.page != page)
                    continue;
                // After normalizing, top is the smaller y, which in PDF units is the lower edge,
                // so /Rect lists the lower-left then the upper-right corner.
                const QRectF r = link.rect.normalized();
                const int annotation = writer.allocate();
                // /Border [0 0 0] draws no frame around the link.
                writer.write(annotation,
                    "<<\n/Type /Annot\n/Subtype /Link\n/Rect [" + number(r.left()) + ' ' + number(r.top())
                        + ' ' + number(r.right()) + ' ' + number(r.bottom()) + "]\n/Border [0 0 0]\n/Dest "
                        + dest(link.target) + "\n>>");
                added << annotation;
            }
            // Pages without links are not rewritten.
            if (added.isEmpty())
                continue;
            QByteArray dict = reader.object(pages.at(page));
            QList<int> all;
            // An existing /Annots, direct or referenced, keeps its annotations ahead of the new
            // ones, and its entry is cut from the page copy so that only one /Annots remains.
            const auto old = annots.match(QString::fromLatin1(dict));
            if (old.hasMatch()) {
                all = Reader::references(reader.array(dict, "/Annots"));
                dict.remove(old.capturedStart(), old.capturedLength());
            }
            all += added;
            QByteArray list = "/Annots [";
            for (const int annotation : all)
                list += ' ' + QByteArray::number(annotation) + " 0 R";
            // The list is inserted before the dictionary's last ">>", e.g. "/Annots [ 20 0 R 21 0
            // R ]".
            const qsizetype end = dict.lastIndexOf(">>");
            if (!dict.startsWith("<<") || end < 0)
                broken(QStringLiteral("page %1 is not a dictionary").arg(page + 1));
            dict.insert(end, list + " ]\n");
            // Written under the page's own number, so the new table gives the new version for that
            // page.
            writer.write(pages.at(page), dict);
        }

        QByteArray newCatalog = catalog;
        const qsizetype end = newCatalog.lastIndexOf(">>");
        if (!newCatalog.startsWith("<<") || end < 0)
            broken(QStringLiteral("the catalog is not a dictionary"));
        if (!outline.isEmpty()) {
            // The outline root gets its number before the items so that they can name it as
            // /Parent.
            const int outlines = writer.allocate();
            const auto [first, last] = writeOutline(writer, outline, outlines, dest);
            writer.write(outlines,
                "<<\n/Type /Outlines\n/First " + QByteArray::number(first) + " 0 R\n/Last "
                    + QByteArray::number(last) + " 0 R\n/Count " + QByteArray::number(outline.size())
                    + "\n>>");
            // /PageMode /UseOutlines asks the viewer to open with the bookmarks shown.
            newCatalog.insert(
                end, "/Outlines " + QByteArray::number(outlines) + " 0 R\n/PageMode /UseOutlines\n");
        }
        // The catalog is always rewritten, even with no outline, so the update holds at least one
        // object.
        writer.write(root, newCatalog);

        // The table's offset is the file size before it is written; startxref names it.
        const qint64 table = whole.size();
        writer.writeTable();
        // writer.size() is the next unallocated number, covering both old and new objects.
        whole += "trailer\n<<\n/Size " + QByteArray::number(writer.size()) + "\n/Root "
            + QByteArray::number(root) + " 0 R\n";
        if (info >= 0)
            whole += "/Info " + QByteArray::number(info) + " 0 R\n";
        // /Prev leads back to the original table, where every object not rewritten is still found.
        whole += "/Prev " + QByteArray::number(reader.xrefOffset()) + "\n>>\nstartxref\n"
            + QByteArray::number(table) + "\n%%EOF\n";
        // The caller's bytes change only here, after every step succeeded.
        pdf = whole;
        return {};
    } catch (const Broken &error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace PdfNavigation
