// The guide printer: a guide with sections, subsections and a picture is printed to a PDF that a
// PDF reader opens, with an outline of its sections and contents rows that link to them; a guide
// that cannot be printed leaves the output as it was.
#include <QImage>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One level-two heading of the test guide, with its count of filler paragraphs and its level-three
// headings; each level-three heading gets three filler paragraphs.
struct Section
{
    QString title;
    int paragraphs;
    QStringList subsections;
};

// The paragraph counts differ so that the sections fall on different pages; the test needs at
// least three pages in use.
const QList<Section> kSections = {
    { QStringLiteral("Section Alpha"), 6,
        { QStringLiteral("Part Alpha One"), QStringLiteral("Part Alpha Two") } },
    { QStringLiteral("Section Bravo"), 30, {} },
    { QStringLiteral("Section Charlie"), 2, { QStringLiteral("Part Charlie One") } },
    { QStringLiteral("Section Delta"), 45, {} },
    { QStringLiteral("Section Echo"), 3, {} },
};

QString filler(int paragraphs)
{
    QString text;
    for (int i = 0; i < paragraphs; ++i)
        text += QStringLiteral("Some plain words that fill the page with nothing of note, line after line, "
                               "so that the sections fall on several pages of the guide.\n\n");
    return text;
}

// Builds the guide's Markdown: a level-one title and an introduction, each section with its
// subsections, and at the end a picture linked relative to the guide. The test creates that
// picture before printing.
QString guide()
{
    QString text = QStringLiteral("# Test Guide\n\nAn introduction.\n\n");
    for (const Section &section : kSections) {
        text += QStringLiteral("## ") + section.title + QStringLiteral("\n\n") + filler(section.paragraphs);
        for (const QString &part : section.subsections)
            text += QStringLiteral("### ") + part + QStringLiteral("\n\n") + filler(3);
    }
    text += QStringLiteral("![A picture](pictures/picture.png)\n");
    return text;
}

// Runs the guide printer whose path the build supplies as a macro and returns its exit code. It
// returns -1 if the printer does not finish within 60 seconds or crashes, so those cases never
// match an expected code.
int mkguide(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(KORVALT_MKGUIDE), arguments);
    if (!process.waitForFinished(60000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only if every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The newest version of every object of a PDF, as a reader sees it after its incremental updates.
QHash<int, QByteArray> newestObjects(const QByteArray &pdf)
{
    QHash<int, QByteArray> objects;
    // Matches object headers "N 0 obj" at the start of a line; only generation 0 is read.
    static const QRegularExpression head(QStringLiteral("(?:^|\\n)(\\d+) 0 obj\\b"));
    // Latin-1 maps each byte to one character, so string offsets equal byte offsets in pdf.
    const QString text = QString::fromLatin1(pdf);
    for (auto it = head.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const qsizetype end = text.indexOf(QStringLiteral("endobj"), match.capturedEnd());
        // An object is its text up to the next endobj. A later copy of the same number overwrites
        // the earlier one in the hash, so the last one in the file wins.
        objects.insert(match.captured(1).toInt(), pdf.mid(match.capturedEnd(), end - match.capturedEnd()));
    }
    return objects;
}

QList<double> numbers(const QString &text)
{
    QList<double> values;
    // Matches signed integers and decimals, so "[72 700 300 714]" gives 72, 700, 300 and 714.
    static const QRegularExpression number(QStringLiteral("-?\\d+(?:\\.\\d+)?"));
    for (auto it = number.globalMatch(text); it.hasNext();)
        values << it.next().captured().toDouble();
    return values;
}

// One internal link found on page 0: where it sits and where it leads.
struct Link
{
    QRectF rect; // in points from the page's top-left corner, as QPdfDocument measures
    int page = -1; // where it goes
    double top = 0; // the height it goes to, from the top of that page
};

// The links of page 0 that go to a place in the document.
QList<Link> contentsLinks(const QByteArray &pdf, double pageHeight)
{
    const QHash<int, QByteArray> objects = newestObjects(pdf);
    static const QRegularExpression kids(QStringLiteral("/Kids\\s*\\[([^\\]]*)\\]"));
    static const QRegularExpression annots(QStringLiteral("/Annots\\s*\\[([^\\]]*)\\]"));
    static const QRegularExpression ref(QStringLiteral("(\\d+) 0 R"));
    static const QRegularExpression rect(QStringLiteral("/Rect\\s*\\[([^\\]]*)\\]"));
    static const QRegularExpression dest(
        QStringLiteral("/Dest\\s*\\[\\s*(\\d+) 0 R\\s*/XYZ\\s+([^\\]]*)\\]"));
    QList<int> pages;
    // Page object numbers come from the /Kids array of the /Type /Pages object; a page's index is
    // its position in that list.
    for (const QByteArray &object : objects) {
        const auto match = kids.match(QString::fromLatin1(object));
        if (match.hasMatch() && object.contains("/Type /Pages")) {
            for (auto it = ref.globalMatch(match.captured(1)); it.hasNext();)
                pages << it.next().captured(1).toInt();
        }
    }
    QList<Link> links;
    if (pages.isEmpty())
        return links;
    // Only the first page's /Annots array is read, since the contents are on page 0.
    const auto list = annots.match(QString::fromLatin1(objects.value(pages.first())));
    for (auto it = ref.globalMatch(list.captured(1)); it.hasNext();) {
        const QString annotation = QString::fromLatin1(objects.value(it.next().captured(1).toInt()));
        const auto to = dest.match(annotation);
        // Annotations that are not links, or whose link has no /Dest with an XYZ place, are
        // skipped.
        if (!annotation.contains(QStringLiteral("/Subtype /Link")) || !to.hasMatch())
            continue;
        const QList<double> r = numbers(rect.match(annotation).captured(1));
        if (r.size() != 4)
            continue;
        // PDF measures up from the bottom, so y is flipped with the page height: on a page 842
        // high, /Rect [72 700 300 714] becomes a rectangle from (72, 128) to (300, 142). The XYZ
        // arguments are left, top and zoom, so value(1) is the target's top, flipped the same way.
        // A target page missing from the list gives -1.
        links.append({ QRectF(QPointF(r[0], pageHeight - r[3]), QPointF(r[2], pageHeight - r[1])),
            int(pages.indexOf(to.captured(1).toInt())), pageHeight - numbers(to.captured(2)).value(1) });
    }
    return links;
}

} // namespace

class TestMkGuide : public QObject
{
    Q_OBJECT

private slots:
    void printsOutlineAndLinkedContents();
    void failureLeavesTheOutputAlone_data();
    void failureLeavesTheOutputAlone();
};

void TestMkGuide::printsOutlineAndLinkedContents()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pictures")));
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(dir.filePath(QStringLiteral("pictures/picture.png"))));
    QVERIFY(write(dir.filePath(QStringLiteral("guide.md")), guide().toUtf8()));
    const QString output = dir.filePath(QStringLiteral("guide.pdf"));
    QCOMPARE(mkguide({ dir.filePath(QStringLiteral("guide.md")), output }), 0);

    QPdfDocument document;
    QCOMPARE(document.load(output), QPdfDocument::Error::None);
    // The failure message shows the page count.
    QVERIFY2(document.pageCount() >= 4, qPrintable(QString::number(document.pageCount())));

    // Where each heading is: the last mention of its title on the last page that names it (the
    // contents name them first), and how far down that page.
    const auto headingAt = [&document](const QString &title) {
        // Scanning from the last page finds the heading itself rather than its row in the
        // contents.
        for (int page = document.pageCount() - 1; page >= 0; --page) {
            const QString text = document.getAllText(page).text();
            const int at = int(text.lastIndexOf(title));
            if (at >= 0)
                return qMakePair(
                    page, document.getSelectionAtIndex(page, at, int(title.size())).boundingRectangle());
        }
        return qMakePair(-1, QRectF());
    };

    // The outline: every section, in order, with its subsections, each at the page of its heading.
    QPdfBookmarkModel outline;
    outline.setDocument(&document);
    // Top-level entries are the sections only; the level-one title is not one of them.
    QCOMPARE(outline.rowCount(), kSections.size());
    const auto pageRole = int(QPdfBookmarkModel::Role::Page);
    const auto titleRole = int(QPdfBookmarkModel::Role::Title);
    QSet<int> pagesUsed;
    for (int row = 0; row < kSections.size(); ++row) {
        const Section &section = kSections.at(row);
        const QModelIndex item = outline.index(row, 0);
        QCOMPARE(item.data(titleRole).toString(), section.title);
        QCOMPARE(item.data(pageRole).toInt(), headingAt(section.title).first);
        pagesUsed << item.data(pageRole).toInt();
        QCOMPARE(outline.rowCount(item), section.subsections.size());
        for (int sub = 0; sub < section.subsections.size(); ++sub) {
            const QModelIndex child = outline.index(sub, 0, item);
            QCOMPARE(child.data(titleRole).toString(), section.subsections.at(sub));
            QCOMPARE(child.data(pageRole).toInt(), headingAt(section.subsections.at(sub)).first);
        }
    }
    QVERIFY2(pagesUsed.size() >= 3, "the sections should fall on several pages");

    // The contents, on the first page: each row a link over its name and number, to its heading.
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Link targets are read from the raw file, with page 0's height turning PDF coordinates into
    // QPdfDocument's.
    const QList<Link> links = contentsLinks(file.readAll(), document.pagePointSize(0).height());
    // Page 0 carries exactly one internal link per section and none for the subsections.
    QCOMPARE(links.size(), kSections.size());
    const QString contents = document.getAllText(0).text();
    for (const Section &section : kSections) {
        const int at = int(contents.indexOf(section.title));
        QVERIFY2(at >= 0, qPrintable(section.title));
        const QRectF name
            = document.getSelectionAtIndex(0, at, int(section.title.size())).boundingRectangle();
        const auto [page, heading] = headingAt(section.title);
        const QRegularExpression number(
            QRegularExpression::escape(section.title) + QStringLiteral("\\s+(\\d+)"));
        // The number after the title is the heading's page counted from 1, so a heading on page
        // index 2 shows 3.
        QCOMPARE(number.match(contents).captured(1).toInt(), page + 1);
        int hits = 0;
        for (const Link &link : links) {
            // A link belongs to a row when it contains the centre of that row's title.
            if (!link.rect.contains(name.center()))
                continue;
            ++hits;
            QCOMPARE(link.page, page);
            QVERIFY2(link.rect.height() < 2 * name.height(), "a link covers one row");
            // The target top must lie between 20 points above the heading's top and 1 point below
            // it: for a heading at 300, the link may go to 280 through 301.
            QVERIFY2(link.top <= heading.top() + 1 && link.top >= heading.top() - 20,
                qPrintable(QStringLiteral("%1: link to %2, heading at %3")
                               .arg(section.title)
                               .arg(link.top)
                               .arg(heading.top())));
        }
        QVERIFY2(hits == 1, qPrintable(QStringLiteral("%1: %2 links").arg(section.title).arg(hits)));
    }
}

void TestMkGuide::failureLeavesTheOutputAlone_data()
{
    QTest::addColumn<QByteArray>("markdown"); // empty: no input file
    QTest::addColumn<bool>("withOutput"); // the output is named on the command line
    QTest::addColumn<int>("exitCode");

    QTest::newRow("no such guide") << QByteArray() << true << 1;
    QTest::newRow("nothing to print") << QByteArray(" \n\n") << true << 1;
    QTest::newRow("a picture that is not there")
        << QByteArray("# Guide\n\n## One\n\n![Gone](pictures/gone.png)\n") << true << 1;
    // Without an output argument the exit code is 2; the other failures give 1.
    QTest::newRow("no output named") << QByteArray("# Guide\n") << false << 2;
}

void TestMkGuide::failureLeavesTheOutputAlone()
{
    QFETCH(QByteArray, markdown);
    QFETCH(bool, withOutput);
    QFETCH(int, exitCode);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("guide.md"));
    if (!markdown.isEmpty())
        QVERIFY(write(input, markdown));
    const QString output = dir.filePath(QStringLiteral("guide.pdf"));
    // The output already exists, and every failure must leave these bytes as they were.
    QVERIFY(write(output, "the guide printed before"));
    QStringList arguments { input };
    if (withOutput)
        arguments << output;
    QCOMPARE(mkguide(arguments), exitCode);
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("the guide printed before"));
    // Hidden files are counted too, so a failure must leave no partial or temporary file behind:
    // only the output, plus the input when one was written.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), markdown.isEmpty() ? 1 : 2);
}

QTEST_MAIN(TestMkGuide)
#include "tst_mkguide.moc"
