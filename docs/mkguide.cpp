// Turns the user guide, written in Markdown, into a PDF file.
//
//     mkguide INPUT.md OUTPUT.pdf
//
// Pictures named in the guide (![caption](pictures/x.png)) are read relative to the guide's folder
// and printed as wide as the text. The contents list the sections with their pages and link to
// them, and the PDF has an outline of the sections and their subsections.
//
// Needs a QGuiApplication, so run it with QT_QPA_PLATFORM=offscreen where there is no display.
// Returns 0 on success, 1 when the guide or a picture cannot be read or the PDF cannot be written
// (the output is then left as it was), 2 on a wrong command line.

#include "pdfnavigation.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <cstdio>

namespace {

const QString kTitle = QStringLiteral("Korvalt User Guide");
const QColor kAccent(0x1f, 0x5f, 0xa8);
const QColor kText(0x26, 0x32, 0x3a);
const QColor kMuted(0x6b, 0x7b, 0x88);
const QColor kRule(0xc9, 0xd3, 0xdb);
const QColor kHeaderFill(0xe6, 0xef, 0xf8);
const QColor kCodeFill(0xef, 0xf2, 0xf5);

// The document is laid out at this resolution and scaled to the PDF writer's when painted, so
// that every pixel measure (margins, indents, padding) keeps its usual screen meaning.
constexpr qreal kLayoutDpi = 96.0;
constexpr qreal kFooterHeight = 30.0; // layout pixels kept free at the foot of each page

int fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "mkguide: %s: %s\n", what, qPrintable(detail));
    return 1;
}

bool isFixedPitch(const QTextCharFormat &format)
{
    return format.fontFixedPitch() || format.font().fixedPitch();
}

// True for a code block (fenced or indented) as the Markdown reader marks it.
bool isCodeBlock(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(QTextFormat::BlockCodeLanguage)
        || format.hasProperty(QTextFormat::BlockCodeFence);
}

void styleBlocks(QTextDocument &doc)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextBlockFormat blockFormat = block.blockFormat();
        const int level = blockFormat.headingLevel();
        if (level > 0) {
            blockFormat.setTopMargin(level == 1 ? 0 : level == 2 ? 18 : 10);
            blockFormat.setBottomMargin(level == 1 ? 4 : level == 2 ? 6 : 4);
            cursor.setBlockFormat(blockFormat);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat heading;
            heading.setForeground(level <= 2 ? kAccent : kText);
            cursor.mergeCharFormat(heading);
            continue;
        }
        if (isCodeBlock(block)) {
            blockFormat.setBackground(kCodeFill);
            blockFormat.setLeftMargin(12);
            blockFormat.setTopMargin(4);
            blockFormat.setBottomMargin(8);
            cursor.setBlockFormat(blockFormat);
            continue;
        }
        // Inline code gets a light tint, links the accent colour.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QTextCharFormat extra;
            if (isFixedPitch(fragment.charFormat()))
                extra.setBackground(kCodeFill);
            else if (fragment.charFormat().isAnchor())
                extra.setForeground(kAccent);
            else
                continue;
            QTextCursor run(&doc);
            run.setPosition(fragment.position());
            run.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            run.mergeCharFormat(extra);
        }
    }
}

void styleTables(QTextFrame *frame)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            QTextTableFormat format = table->format();
            format.setBorder(0.75);
            format.setBorderBrush(kRule);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderCollapse(true);
            format.setCellSpacing(0);
            format.setCellPadding(5);
            format.setTopMargin(4);
            format.setBottomMargin(10);
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            table->setFormat(format);
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(0, column);
                QTextCharFormat cellFormat = cell.format();
                cellFormat.setBackground(kHeaderFill);
                cell.setFormat(cellFormat);
            }
        }
        styleTables(child);
    }
}

void breakBefore(const QTextBlock &block)
{
    QTextBlockFormat format = block.blockFormat();
    format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor(block).setBlockFormat(format);
}

bool breaksBefore(const QTextBlock &block)
{
    return block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

void collectTables(QTextFrame *frame, QList<QTextTable *> &tables)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child))
            tables.append(table);
        collectTables(child, tables);
    }
}

// One pass of page-flow fixes; true when something moved, so the layout must be looked at again.
// A heading never ends a page, and a short table is not split: it moves to the next page with
// the paragraph that introduces it (one ending in a colon) and that paragraph's heading.
bool keepTogetherOnce(QTextDocument &doc, qreal bodyHeight, qreal lineHeight)
{
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    layout->documentSize(); // completes the layout
    const auto pageOf = [bodyHeight](qreal y) { return int(y / bodyHeight); };

    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0 || breaksBefore(block))
            continue;
        const QRectF box = layout->blockBoundingRect(block);
        if (box.top() > 0 && pageOf(box.top()) != pageOf(box.bottom() + 3 * lineHeight)) {
            breakBefore(block);
            return true;
        }
    }

    QList<QTextTable *> tables;
    collectTables(doc.rootFrame(), tables);
    for (QTextTable *table : tables) {
        const QRectF box = layout->frameBoundingRect(table);
        if (box.height() > bodyHeight / 2 || pageOf(box.top()) == pageOf(box.bottom() - 1))
            continue;
        QTextBlock first = doc.findBlock(table->firstPosition());
        QTextBlock intro = doc.findBlock(table->firstPosition() - 1);
        if (intro.isValid() && intro != first && !QTextCursor(intro).currentTable()
            && intro.text().trimmed().endsWith(QLatin1Char(':'))) {
            first = intro;
            const QTextBlock heading = intro.previous();
            if (heading.isValid() && heading.blockFormat().headingLevel() > 0)
                first = heading;
            if (breaksBefore(first))
                continue;
            breakBefore(first);
        } else {
            QTextTableFormat format = table->format();
            if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                continue;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            table->setFormat(format);
        }
        return true;
    }
    return false;
}

// A heading of the guide that the contents, the links and the outline lead to.
struct Section
{
    QTextBlock heading;
    int level = 2; // 2: a section, 3: a subsection
};

QList<Section> collectSections(const QTextDocument &doc)
{
    QList<Section> sections;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level == 2 || level == 3)
            sections.append({ block, level });
    }
    return sections;
}

// Where a heading's first line lies, in layout pixels from the top of the first page's body.
qreal headingTop(QTextDocument &doc, const QTextBlock &heading)
{
    const QTextLayout *lines = heading.layout();
    const qreal lineTop = lines && lines->lineCount() > 0 ? lines->lineAt(0).y() : 0.0;
    return doc.documentLayout()->blockBoundingRect(heading).top() + lineTop;
}

int pageOf(QTextDocument &doc, const QTextBlock &heading, qreal bodyHeight)
{
    return int(headingTop(doc, heading) / bodyHeight);
}

struct ContentsEntry
{
    int section; // index into the sections
    QTextTableCell nameCell;
    QTextTableCell pageCell;
};

// A table of the guide's sections with their page numbers, placed before the first section. The
// numbers are written once the pages are laid out (setContentsPages); each row links to its section.
QList<ContentsEntry> insertContents(const QList<Section> &sections)
{
    QList<int> listed;
    for (int i = 0; i < sections.size(); ++i) {
        if (sections.at(i).level == 2)
            listed << i;
    }
    if (listed.isEmpty())
        return {};

    // After the introduction, so that no section heading is split.
    QTextCursor cursor(sections.at(listed.first()).heading.previous());
    cursor.movePosition(QTextCursor::EndOfBlock);
    QTextBlockFormat titleFormat;
    titleFormat.setTopMargin(14);
    titleFormat.setBottomMargin(4);
    QTextCharFormat titleChars;
    titleChars.setFontWeight(QFont::Bold);
    titleChars.setForeground(kAccent);
    cursor.insertBlock(titleFormat, titleChars);
    cursor.insertText(QStringLiteral("Contents"));

    QTextTableFormat tableFormat;
    tableFormat.setBorder(0);
    tableFormat.setCellPadding(1);
    tableFormat.setCellSpacing(0);
    tableFormat.setBottomMargin(12);
    tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    tableFormat.setColumnWidthConstraints(
        { QTextLength(QTextLength::PercentageLength, 90), QTextLength(QTextLength::PercentageLength, 10) });
    QTextTable *table = cursor.insertTable(int(listed.size()), 2, tableFormat);
    QList<ContentsEntry> entries;
    for (int row = 0; row < listed.size(); ++row) {
        QTextCharFormat plain;
        plain.setForeground(kText);
        QTextCursor name = table->cellAt(row, 0).firstCursorPosition();
        name.insertText(sections.at(listed.at(row)).heading.text(), plain);
        QTextCursor number = table->cellAt(row, 1).firstCursorPosition();
        QTextBlockFormat right = number.blockFormat();
        right.setAlignment(Qt::AlignRight);
        number.setBlockFormat(right);
        number.insertText(QStringLiteral("00"), plain); // as wide as the numbers to come
        entries.append({ listed.at(row), table->cellAt(row, 0), table->cellAt(row, 1) });
    }
    return entries;
}

void setContentsPages(
    QTextDocument &doc, const QList<ContentsEntry> &entries, const QList<Section> &sections, qreal bodyHeight)
{
    for (const ContentsEntry &entry : entries) {
        const int page = pageOf(doc, sections.at(entry.section).heading, bodyHeight) + 1;
        QTextCursor cell = entry.pageCell.firstCursorPosition();
        cell.setPosition(entry.pageCell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        cell.insertText(QString::number(page));
    }
}

// From the layout's pixels to PDF units on the page: points from the paper's bottom-left corner.
class PageMapping
{
public:
    PageMapping(const QPageLayout &page, qreal bodyHeight)
        : m_paper(page.fullRect(QPageLayout::Point))
        , m_body(page.paintRect(QPageLayout::Point))
        , m_bodyHeight(bodyHeight)
    {
    }

    int page(qreal y) const { return int(y / m_bodyHeight); }
    qreal x(qreal x) const { return m_body.left() + x * 72.0 / kLayoutDpi; }
    // y on the given page.
    qreal y(int page, qreal y) const
    {
        return m_paper.height() - m_body.top() - (y - page * m_bodyHeight) * 72.0 / kLayoutDpi;
    }
    qreal paperHeight() const { return m_paper.height(); }

private:
    QRectF m_paper;
    QRectF m_body;
    qreal m_bodyHeight;
};

// Each section's place in the PDF, and the outline: sections with their subsections.
void sectionPlaces(QTextDocument &doc, const QList<Section> &sections, const PageMapping &mapping,
    QList<PdfNavigation::Target> &targets, QList<PdfNavigation::OutlineItem> &outline)
{
    for (int i = 0; i < sections.size(); ++i) {
        const qreal top = headingTop(doc, sections.at(i).heading);
        const int page = mapping.page(top);
        // A little above the heading's line, so that a viewer shows it whole.
        targets.append(
            { page, QPointF(mapping.x(0), qMin(mapping.paperHeight(), mapping.y(page, top) + 6)) });
        PdfNavigation::OutlineItem item { sections.at(i).heading.text().trimmed(), i, {} };
        if (sections.at(i).level == 3 && !outline.isEmpty())
            outline.last().children.append(item);
        else
            outline.append(item);
    }
}

// A link over each row of the contents, from the start of the name to the end of the number.
QList<PdfNavigation::Link> contentsLinks(
    QTextDocument &doc, const QList<ContentsEntry> &entries, const PageMapping &mapping)
{
    QList<PdfNavigation::Link> links;
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    for (const ContentsEntry &entry : entries) {
        const QRectF name = layout->blockBoundingRect(entry.nameCell.firstCursorPosition().block());
        const QRectF number = layout->blockBoundingRect(entry.pageCell.firstCursorPosition().block());
        const QRectF row = name.united(number);
        const int page = mapping.page(row.top());
        links.append({ page,
            QRectF(QPointF(mapping.x(row.left()), mapping.y(page, row.bottom())),
                QPointF(mapping.x(row.right()), mapping.y(page, row.top()))),
            entry.section });
    }
    return links;
}

// Every picture read from the guide's folder and printed as wide as the text at most, none taller
// than a page. False, with what was wrong, when a picture cannot be read.
bool placePictures(QTextDocument &doc, const QDir &folder, qreal width, qreal maxHeight, QString &error)
{
    struct Picture
    {
        int position;
        int length;
        QTextImageFormat format;
    };
    // Found first and sized after, so that no fragment changes while the blocks are walked.
    QList<Picture> pictures;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                pictures.append(
                    { fragment.position(), fragment.length(), fragment.charFormat().toImageFormat() });
        }
    }
    for (Picture &picture : pictures) {
        const QString path = folder.filePath(picture.format.name());
        const QImage image(path);
        if (image.isNull()) {
            error = path;
            return false;
        }
        doc.addResource(QTextDocument::ImageResource, QUrl(picture.format.name()), image);
        qreal w = qMin(width, qreal(image.width()));
        qreal h = w * image.height() / image.width();
        if (h > maxHeight) {
            w *= maxHeight / h;
            h = maxHeight;
        }
        picture.format.setWidth(w);
        picture.format.setHeight(h);
        QTextCursor cursor(&doc);
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(picture.format);
    }
    return true;
}

void drawFooter(
    QPainter &painter, const QFont &base, qreal deviceDpi, qreal width, qreal bodyHeight, int page, int pages)
{
    // The painter is scaled from layout pixels to the device: size the font to match.
    QFont font = base;
    font.setPointSizeF(8.0 * kLayoutDpi / deviceDpi);
    painter.setFont(font);
    const qreal top = bodyHeight + 10;
    painter.setPen(QPen(kRule, 0.75));
    painter.drawLine(QPointF(0, top), QPointF(width, top));
    painter.setPen(kMuted);
    const QRectF line(0, top + 4, width, kFooterHeight - 14);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, kTitle);
    painter.drawText(
        line, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page %1 of %2").arg(page).arg(pages));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: mkguide INPUT.md OUTPUT.pdf\n");
        return 2;
    }
    const QString inputPath = args.at(1);
    const QString outputPath = args.at(2);

    QFile input(inputPath);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(
            "cannot read", inputPath + QStringLiteral(" (") + input.errorString() + QStringLiteral(")"));
    const QString markdown = QString::fromUtf8(input.readAll());
    if (markdown.trimmed().isEmpty())
        return fail("nothing to print in", inputPath);

    // Printed into memory first: the file is written only once the whole guide is there.
    QBuffer printed;
    printed.open(QIODevice::WriteOnly);
    QPdfWriter writer(&printed);
    writer.setTitle(kTitle);
    writer.setCreator(QStringLiteral("Korvalt mkguide"));
    writer.setResolution(600);
    if (!writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
            QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter)))
        return fail("cannot set the page layout for", outputPath);

    // Lay the text out on a stand-in device of known resolution.
    QImage layoutDevice(1, 1, QImage::Format_RGB32);
    layoutDevice.setDotsPerMeterX(qRound(kLayoutDpi / 0.0254));
    layoutDevice.setDotsPerMeterY(qRound(kLayoutDpi / 0.0254));

    const QSizeF paintPoints = writer.pageLayout().paintRect(QPageLayout::Point).size();
    const qreal width = paintPoints.width() * kLayoutDpi / 72.0;
    const qreal height = paintPoints.height() * kLayoutDpi / 72.0;
    const qreal bodyHeight = height - kFooterHeight;

    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&layoutDevice);
    doc.setUseDesignMetrics(true);
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPointSizeF(10);
    doc.setDefaultFont(base);
    doc.setDocumentMargin(0);
    doc.setIndentWidth(22);
    doc.setMetaInformation(QTextDocument::DocumentTitle, kTitle);
    doc.setMarkdown(markdown);
    if (doc.isEmpty())
        return fail("no text in", inputPath);
    QString missing;
    if (!placePictures(doc, QFileInfo(inputPath).absoluteDir(), width, bodyHeight * 0.8, missing))
        return fail("cannot read the picture", missing);
    styleBlocks(doc);
    styleTables(doc.rootFrame());
    const QList<Section> sections = collectSections(doc);
    const QList<ContentsEntry> contents = insertContents(sections);

    doc.setPageSize(QSizeF(width, bodyHeight));
    const qreal lineHeight = QFontMetricsF(base, &layoutDevice).lineSpacing();
    for (int pass = 0; pass < 50 && keepTogetherOnce(doc, bodyHeight, lineHeight); ++pass) { }
    setContentsPages(doc, contents, sections, bodyHeight);
    const int pages = doc.pageCount();
    const qreal scale = writer.resolution() / kLayoutDpi;

    QPainter painter;
    if (!painter.begin(&writer))
        return fail("cannot print", outputPath);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !writer.newPage()) {
            painter.end();
            return fail("cannot start a new page in", outputPath);
        }
        painter.save();
        painter.scale(scale, scale);

        painter.save();
        const QRectF clip(0, page * bodyHeight, width, bodyHeight);
        painter.translate(0, -clip.top());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        context.palette.setColor(QPalette::Text, kText);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();

        drawFooter(painter, base, writer.resolution(), width, bodyHeight, page + 1, pages);
        painter.restore();
    }
    if (!painter.end())
        return fail("cannot finish", outputPath);

    const PageMapping mapping(writer.pageLayout(), bodyHeight);
    QList<PdfNavigation::Target> targets;
    QList<PdfNavigation::OutlineItem> outline;
    sectionPlaces(doc, sections, mapping, targets, outline);
    QByteArray pdf = printed.data();
    const QString wrong
        = PdfNavigation::addNavigation(pdf, targets, contentsLinks(doc, contents, mapping), outline);
    if (!wrong.isEmpty())
        return fail("cannot add the links and the outline", wrong);

    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly) || output.write(pdf) != pdf.size() || !output.commit())
        return fail(
            "cannot write", outputPath + QStringLiteral(" (") + output.errorString() + QStringLiteral(")"));
    return 0;
}
