/*
 * Tests the charset layer that form submissions rely on. canonicalFormCharset maps any label to
 * one of the names in kCanonicalNames and falls back to UTF-8, and isKnownFormCharset reports
 * whether the label was recognised. formEncodeIn form-encodes a term in a charset, sending a
 * character the charset lacks as a numeric character reference, and formDecodeIn must read those
 * bytes back. formCharsetFor picks a form's charset from its accept-charset attribute and the
 * page's charset. The charsetCases table is shared with the engine test, which checks the same
 * values against what the browser engine actually sends.
 */
#include "charsetcases.h"
#include "core/recipe/charsetencoding.h"
#include "core/recipe/formencoding.h"

#include <QtTest>

class TestCharsetEncoding : public QObject
{
    Q_OBJECT

private slots:
    void canonicalFormCharset_data();
    void canonicalFormCharset();
    void everyCharsetHasAWorkingConverter_data();
    void everyCharsetHasAWorkingConverter();
    void formEncodeIn_data();
    void formEncodeIn();
    // Reuses the encoding rows, so every encoded value in them is also decoded and sent again.
    void formDecodeInReadsWhatIsSentAgain_data() { formEncodeIn_data(); }
    void formDecodeInReadsWhatIsSentAgain();
    void utf8IsTheFormEncodingOfToday_data();
    void utf8IsTheFormEncodingOfToday();
    void formCharsetFor_data();
    void formCharsetFor();
};

namespace {

} // namespace

void TestCharsetEncoding::canonicalFormCharset_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    // Pairs of a label and its canonical name; the null pair separates the labels the engine knows
    // from those it does not, all of which map to UTF-8.
    const QList<QPair<const char *, const char *>> rows {
        { "latin1", "windows-1252" },
        { "ISO-8859-1", "windows-1252" },
        { "us-ascii", "windows-1252" },
        { "ascii", "windows-1252" },
        { " \t Windows-1252\r\n", "windows-1252" },
        { "iso-8859-9", "windows-1254" },
        { "tis-620", "windows-874" },
        { "gb2312", "GBK" },
        { "x-gbk", "GBK" },
        { "chinese", "GBK" },
        { "gb18030", "GB18030" },
        { "big5-hkscs", "Big5-HKSCS" },
        { "cn-big5", "Big5" },
        { "ks_c_5601-1987", "EUC-KR" },
        { "korean", "EUC-KR" },
        { "windows-949", "EUC-KR" },
        { "sjis", "Shift_JIS" },
        { "ms_kanji", "Shift_JIS" },
        { "windows-31j", "Shift_JIS" },
        { "x-sjis", "Shift_JIS" },
        { "x-euc-jp", "EUC-JP" },
        { "csiso2022jp", "ISO-2022-JP" },
        { "logical", "ISO-8859-8-I" },
        { "visual", "ISO-8859-8" },
        { "koi", "KOI8-R" },
        { "x-mac-ukrainian", "x-mac-cyrillic" },
        { "utf8", "UTF-8" },
        { "unicode-1-1-utf-8", "UTF-8" },
        // forms on UTF-16 and "replacement" pages go out as UTF-8
        { "utf-16", "UTF-8" },
        { "UTF-16BE", "UTF-8" },
        { "ucs-2", "UTF-8" },
        { "iso-2022-kr", "UTF-8" },
        // unknown to the engine, so unknown here
        { nullptr, nullptr },
        { "iso-8859-16", "UTF-8" },
        { "koi8-ru", "UTF-8" },
        { "", "UTF-8" },
        { "   ", "UTF-8" },
        { "no-such-charset", "UTF-8" },
        { "latin 1", "UTF-8" },
        { "utf-8;", "UTF-8" },
    };
    // Starts as true and turns false at the null sentinel, so every row after it is marked
    // unknown.
    bool known = true;
    for (const auto &row : rows) {
        if (!row.first)
            known = false; // the rows from here on are unknown labels
        else
            QTest::newRow(row.first) << QString::fromLatin1(row.first) << QString::fromLatin1(row.second)
                                     << known;
    }
    // Non-ASCII letters that lower-case to ASCII must not make a label: U+212A KELVIN SIGN is "k".
    QTest::newRow("kelvin sign") << QStringLiteral("\u212Aoi8-r") << QStringLiteral("UTF-8") << false;
    // The same rule holds for U+0130, whose lower case is an ASCII i; such a label stays unknown
    // and falls back to UTF-8.
    QTest::newRow("dotted capital I")
        << QStringLiteral("\u0130so-8859-2") << QStringLiteral("UTF-8") << false;
}

// An unknown label still maps to UTF-8, so the separate known flag is the only way to tell it from
// a real UTF-8 label.
void TestCharsetEncoding::canonicalFormCharset()
{
    QFETCH(QString, label);
    QFETCH(QString, name);
    QFETCH(bool, known);
    QCOMPARE(::canonicalFormCharset(label), name);
    QCOMPARE(::canonicalFormCharset(name), name); // a canonical name names itself
    QCOMPARE(isKnownFormCharset(label), known);
}

void TestCharsetEncoding::everyCharsetHasAWorkingConverter_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : kCanonicalNames)
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Runs over every canonical name, x-user-defined included, so each one must encode plain ASCII
// byte for byte.
void TestCharsetEncoding::everyCharsetHasAWorkingConverter()
{
    // A converter missing on this system would turn plain ASCII into references or nothing.
    QFETCH(QString, name);
    QCOMPARE(::canonicalFormCharset(name), name);
    // Letters, digits, "-", "_", "." and "*" stay as they are and the space becomes "+", while "&"
    // must still be escaped as %26.
    QCOMPARE(::formEncodeIn(QStringLiteral("Red shoes 2024-x_y.z*"), name),
        QStringLiteral("Red+shoes+2024-x_y.z*"));
    QCOMPARE(::formEncodeIn(QStringLiteral("a&b"), name), QStringLiteral("a%26b"));
}

void TestCharsetEncoding::formEncodeIn_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("expected");
    for (const CharsetCase &c : charsetCases())
        QTest::addRow("%s %s", c.charset, c.term)
            << QString::fromLatin1(c.charset) << QString::fromUtf8(c.term) << QString::fromLatin1(c.expected);
    // Lone surrogates are no characters; browsers send U+FFFD in their place.
    QTest::newRow("lone surrogate") << QStringLiteral("windows-1252") << (QStringLiteral("a") + QChar(0xD800))
                                    << QStringLiteral("a%26%2365533%3B");
    // An empty term encodes to an empty string in a multibyte charset too, with no shift or escape
    // bytes added.
    QTest::newRow("empty") << QStringLiteral("Shift_JIS") << QString() << QStringLiteral("");
    // The encoder switches back to ASCII with its escape sequence before the space, so the space
    // is still sent as "+".
    QTest::newRow("ISO-2022-JP back to ASCII") << QStringLiteral("ISO-2022-JP") << QStringLiteral("日本 x")
                                               << QStringLiteral("%1B%24BF%7CK%5C%1B%28B+x");
    // In x-user-defined, U+F780 is the byte 0x80, while é has no byte and goes out as the
    // reference for 233.
    QTest::newRow("x-user-defined") << QStringLiteral("x-user-defined")
                                    << (QStringLiteral("a") + QChar(0xF780) + QStringLiteral("é"))
                                    << QStringLiteral("a%80%26%23233%3B");
}

void TestCharsetEncoding::formEncodeIn()
{
    QFETCH(QString, charset);
    QFETCH(QString, term);
    QFETCH(QString, expected);
    QCOMPARE(::formEncodeIn(term, charset), expected);
}

void TestCharsetEncoding::formDecodeInReadsWhatIsSentAgain()
{
    // Launch posts a result page's body again from a form of decoded values: the bytes must come
    // back as they were, also where the first encoding sent a character reference.
    QFETCH(QString, charset);
    QFETCH(QString, expected);
    // Turning "+" into %20 before percent-decoding yields spaces, while a real plus arrives as
    // %2B; the bytes are then decoded in the charset and encoded again. A reference such as
    // %26%23233%3B decodes to the text "&#233;", which encodes back to the same bytes.
    const QByteArray bytes = QByteArray::fromPercentEncoding(expected.toLatin1().replace('+', "%20"));
    QCOMPARE(::formEncodeIn(::formDecodeIn(bytes, charset), charset), expected);
}

void TestCharsetEncoding::utf8IsTheFormEncodingOfToday_data()
{
    QTest::addColumn<QString>("term");
    for (const CharsetCase &c : charsetCases())
        QTest::newRow(c.term) << QString::fromUtf8(c.term);
}

// UTF-8 and an empty charset must both match plain formEncode exactly, for every term in the
// table.
void TestCharsetEncoding::utf8IsTheFormEncodingOfToday()
{
    QFETCH(QString, term);
    QCOMPARE(::formEncodeIn(term, QStringLiteral("UTF-8")), formEncode(term));
    QCOMPARE(::formEncodeIn(term, QString()), formEncode(term));
}

// accept-charset wins over the page when it names a charset. Its labels are split on spaces and
// commas, and the first known one is used. A tab does not split labels, so "bogus\tkoi8-r" is one
// unknown label and the page's charset is used. An unknown page charset falls back to UTF-8.
void TestCharsetEncoding::formCharsetFor_data()
{
    QTest::addColumn<QString>("acceptCharset");
    QTest::addColumn<QString>("pageCharset");
    QTest::addColumn<QString>("name");
    QTest::newRow("no attribute") << QString() << QStringLiteral("shift_jis") << QStringLiteral("Shift_JIS");
    QTest::newRow("attribute wins") << QStringLiteral("latin1") << QStringLiteral("UTF-8")
                                    << QStringLiteral("windows-1252");
    QTest::newRow("first known of several")
        << QStringLiteral(" bogus,,euc-kr  utf-8") << QStringLiteral("UTF-8") << QStringLiteral("EUC-KR");
    QTest::newRow("none known") << QStringLiteral("bogus iso-8859-16") << QStringLiteral("koi8-r")
                                << QStringLiteral("KOI8-R");
    QTest::newRow("tab does not separate")
        << QStringLiteral("bogus\tkoi8-r") << QStringLiteral("gbk") << QStringLiteral("GBK");
    QTest::newRow("unknown page") << QString() << QStringLiteral("bogus") << QStringLiteral("UTF-8");
}

void TestCharsetEncoding::formCharsetFor()
{
    QFETCH(QString, acceptCharset);
    QFETCH(QString, pageCharset);
    QFETCH(QString, name);
    QCOMPARE(::formCharsetFor(acceptCharset, pageCharset), name);
}

QTEST_APPLESS_MAIN(TestCharsetEncoding)
#include "tst_charsetencoding.moc"
