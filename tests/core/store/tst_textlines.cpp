/*
 * Checks the plain-text line helpers. TextLines turns bytes into lines whatever their line ends,
 * and writes lines back with CR LF in the local 8-bit encoding, reporting failure through its
 * return value. RecentList::putOnTop keeps a newest-first list of paths, and shownText and
 * shownMessage cut stored texts for showing.
 */
#include "core/store/showntext.h"
#include "core/store/textlines.h"

#include <QTemporaryDir>
#include <QtTest>

class TestTextLines : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void writeUsesCrLfAndReadsBack();
    void unwritableFileIsReportedNotThrown();
    void recentList_data();
    void recentList();
    void storedTextsAreCutForShowing_data();
    void storedTextsAreCutForShowing();
};

void TestTextLines::storedTextsAreCutForShowing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line"); // shownText(text, 5)
    QTest::addColumn<QString>("message"); // shownMessage(text, 5, 2)
    // The ellipsis is a single character and counts toward the limit: with limit 5, "abcdefgh"
    // becomes four letters and the ellipsis.
    const QString more(QChar(0x2026));
    QTest::newRow("short") << "abc"
                           << "abc"
                           << "abc";
    QTest::newRow("exactly the limit") << "abcde"
                                       << "abcde"
                                       << "abcde";
    QTest::newRow("long") << "abcdefgh"
                          << "abcd" + more << "abcd" + more;
    // The emoji is a surrogate pair starting at the fourth code unit; cutting there would split
    // it, so only three letters stay.
    QTest::newRow("a pair of surrogates is never split")
        << QStringLiteral("abc\U0001F600xyz") << "abc" + more << "abc" + more;
    // shownMessage cuts each line to 5 and keeps at most 2 lines, replacing the rest with an
    // ellipsis line: "abcd…", "xy", then "…".
    QTest::newRow("lines cut one by one, and their number")
        << "abcdefgh\nxy\nzzz"
        << "abcd" + more << "abcd" + more + "\nxy\n" + more;
    QTest::newRow("a megabyte") << QString(1 << 20, QLatin1Char('t')) << "tttt" + more << "tttt" + more;
}

void TestTextLines::storedTextsAreCutForShowing()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    QFETCH(QString, message);
    QCOMPARE(shownText(text, 5), line);
    QCOMPARE(shownMessage(text, 5, 2), message);
}

void TestTextLines::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty file") << QByteArray() << QStringList {};
    // A final line break ends the last line without adding an empty entry, yet a last line with no
    // break is still kept.
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList { "a", "b" };
    QTest::newRow("mixed ends") << QByteArray("a\rb\nc\r\nd") << QStringList { "a", "b", "c", "d" };
    QTest::newRow("empty lines are entries")
        << QByteArray("a\r\n\r\n\nb\r\n") << QStringList { "a", "", "", "b" };
    // LF followed by CR is not one break, so an empty line lies between them.
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList { "a", "", "b" };
    // Bytes that are not UTF-8 are decoded with the local 8-bit codec, and the line is kept.
    QTest::newRow("non-UTF-8 byte keeps the line")
        << QByteArray("/tmp/caf\xe9.tdl\r\n/tmp/b.tdl\r\n")
        << QStringList { QString::fromLocal8Bit("/tmp/caf\xe9.tdl"), "/tmp/b.tdl" };
}

void TestTextLines::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(TextLines::parse(bytes), lines);
}

void TestTextLines::writeUsesCrLfAndReadsBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mru.txt"));
    const QStringList lines { QStringLiteral("/home/u/A.tdl"), QStringLiteral("/home/u/Ünïcode B.tdl"),
        QString() };
    QVERIFY(TextLines::write(path, lines));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QStringLiteral("/home/u/A.tdl\r\n/home/u/Ünïcode B.tdl\r\n\r\n").toLocal8Bit());
    QStringList back;
    QVERIFY(TextLines::read(path, back));
    QCOMPARE(back, lines);
    // Writing an empty list truncates the file to zero bytes.
    QVERIFY(TextLines::write(path, {}));
    QCOMPARE(QFileInfo(path).size(), 0);
}

void TestTextLines::unwritableFileIsReportedNotThrown()
{
    QStringList lines { QStringLiteral("kept") };
    QVERIFY(!TextLines::write(QStringLiteral("/nonexistent-folder/mru.txt"), lines));
    QVERIFY(!TextLines::read(QStringLiteral("/nonexistent-folder/mru.txt"), lines));
    // On failure, read leaves the list as it was.
    QCOMPARE(lines, QStringList { QStringLiteral("kept") });
}

void TestTextLines::recentList_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("new on top") << QStringList { "/b" } << "/a" << QStringList { "/a", "/b" };
    QTest::newRow("A B A") << QStringList { "/b", "/a" } << "/a" << QStringList { "/a", "/b" };
    // Paths compare by exact spelling, so a path that differs only in letter case is another
    // entry.
    QTest::newRow("other letter case is another file") << QStringList { "/x", "/P/Shop.tdl" } << "/P/shop.tdl"
                                                       << QStringList { "/P/shop.tdl", "/x", "/P/Shop.tdl" };
    QTest::newRow("only the exact spelling goes")
        << QStringList { "/A", "/a", "/c" } << "/a" << QStringList { "/a", "/A", "/c" };
    // A path containing a line break would split into two lines when written, so it is not added
    // at all.
    QTest::newRow("line feed in the name: not listed")
        << QStringList { "/a", "/b" } << "/x\n/y.tdl" << QStringList { "/a", "/b" };
    QTest::newRow("carriage return in the name: not listed")
        << QStringList { "/a" } << "/a\r.tdl" << QStringList { "/a" };
}

void TestTextLines::recentList()
{
    QFETCH(QStringList, before);
    QFETCH(QString, path);
    QFETCH(QStringList, after);
    RecentList::putOnTop(before, path);
    QCOMPARE(before, after);
    // What is listed survives being written and read back as it is.
    QCOMPARE(TextLines::parse(TextLines::format(before)), before);
}

QTEST_GUILESS_MAIN(TestTextLines)
#include "tst_textlines.moc"
