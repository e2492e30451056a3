#include "core/recipe/charsetencoding.h"

#include "core/recipe/formencoding.h"

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Every web encoding label with the canonical name it stands for, as the browser engine we ship
// with knows them: its names for GB18030 and Big5-HKSCS are its own, and it has no converter for
// ISO-8859-16 nor the label "koi8-ru", so those count as unknown here as they do there. UTF-16 and
// "replacement" pages submit their forms as UTF-8, so their labels lead there.
const QHash<QString, QString> &labelTable()
{
    static const QHash<QString, QString> table = [] {
        struct Group
        {
            const char *name;
            std::initializer_list<const char *> labels;
        };
        const Group groups[] = {
            { "UTF-8",
                { "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8",
                    // UTF-16 and replacement: forms go out as UTF-8
                    "unicodefffe", "utf-16be", "csunicode", "iso-10646-ucs-2", "ucs-2", "unicode",
                    "unicodefeff", "utf-16", "utf-16le", "csiso2022kr", "hz-gb-2312", "iso-2022-cn",
                    "iso-2022-cn-ext", "iso-2022-kr", "replacement" } },
            { "IBM866", { "866", "cp866", "csibm866", "ibm866" } },
            { "ISO-8859-2",
                { "csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2",
                    "iso_8859-2:1987", "l2", "latin2" } },
            { "ISO-8859-3",
                { "csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3",
                    "iso_8859-3:1988", "l3", "latin3" } },
            { "ISO-8859-4",
                { "csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4",
                    "iso_8859-4:1988", "l4", "latin4" } },
            { "ISO-8859-5",
                { "csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595",
                    "iso_8859-5", "iso_8859-5:1988" } },
            { "ISO-8859-6",
                { "arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114",
                    "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596",
                    "iso_8859-6", "iso_8859-6:1987" } },
            { "ISO-8859-7",
                { "csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126",
                    "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek" } },
            { "ISO-8859-8",
                { "csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138",
                    "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual" } },
            { "ISO-8859-8-I", { "csiso88598i", "iso-8859-8-i", "logical" } },
            { "ISO-8859-10",
                { "csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6" } },
            { "ISO-8859-13", { "iso-8859-13", "iso8859-13", "iso885913" } },
            { "ISO-8859-14", { "iso-8859-14", "iso8859-14", "iso885914" } },
            { "ISO-8859-15",
                { "csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9" } },
            { "KOI8-R", { "cskoi8r", "koi", "koi8", "koi8-r", "koi8_r" } },
            { "KOI8-U", { "koi8-u" } },
            { "macintosh", { "csmacintosh", "mac", "macintosh", "x-mac-roman" } },
            { "windows-874",
                { "dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874" } },
            { "windows-1250", { "cp1250", "windows-1250", "x-cp1250" } },
            { "windows-1251", { "cp1251", "windows-1251", "x-cp1251" } },
            { "windows-1252",
                { "ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1",
                    "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1",
                    "us-ascii", "windows-1252", "x-cp1252" } },
            { "windows-1253", { "cp1253", "windows-1253", "x-cp1253" } },
            { "windows-1254",
                { "cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
                    "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254" } },
            { "windows-1255", { "cp1255", "windows-1255", "x-cp1255" } },
            { "windows-1256", { "cp1256", "windows-1256", "x-cp1256" } },
            { "windows-1257", { "cp1257", "windows-1257", "x-cp1257" } },
            { "windows-1258", { "cp1258", "windows-1258", "x-cp1258" } },
            { "x-mac-cyrillic", { "x-mac-cyrillic", "x-mac-ukrainian" } },
            { "GBK",
                { "chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk",
                    "iso-ir-58", "x-gbk" } },
            { "GB18030", { "gb18030" } },
            { "Big5", { "big5", "cn-big5", "csbig5", "x-x-big5" } },
            { "Big5-HKSCS", { "big5-hkscs" } },
            { "EUC-JP", { "cseucpkdfmtjapanese", "euc-jp", "x-euc-jp" } },
            { "ISO-2022-JP", { "csiso2022jp", "iso-2022-jp" } },
            { "Shift_JIS",
                { "csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j",
                    "x-sjis" } },
            { "EUC-KR",
                { "cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987",
                    "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949" } },
            { "x-user-defined", { "x-user-defined" } },
        };
        QHash<QString, QString> byLabel;
        for (const Group &group : groups)
            for (const char *label : group.labels)
                byLabel.insert(QString::fromLatin1(label), QString::fromLatin1(group.name));
        return byLabel;
    }();
    return table;
}

// The converter that encodes like the browser engine does for a canonical name. Both use the
// system's ICU. The engine's GBK is Microsoft's code page 936 (euro as 0x80); its EUC-KR is plain
// KS X 1001 (no euro, no Unified Hangul Code extension), which ICU's own EUC-KR is; ISO-8859-8-I
// differs from ISO-8859-8 only in display order.
QByteArray converterName(const QString &canonical)
{
    if (canonical == QLatin1String("GBK"))
        return QByteArrayLiteral("windows-936");
    if (canonical == QLatin1String("ISO-8859-8-I"))
        return QByteArrayLiteral("ISO-8859-8");
    return canonical.toLatin1();
}

QString characterReference(char32_t codePoint)
{
    return QStringLiteral("&#") + QString::number(codePoint) + QLatin1Char(';');
}

// True when the converter holds the character both ways. A best-fit mapping (a character sent as
// a look-alike that reads back as something else) does not count: browsers send a reference there.
bool holds(const QByteArray &converter, const QString &character)
{
    QStringEncoder encoder(converter.constData());
    const QByteArray bytes = encoder.encode(character);
    if (encoder.hasError() || bytes.isEmpty())
        return false;
    QStringDecoder decoder(converter.constData());
    const QString back = decoder.decode(bytes);
    return !decoder.hasError() && back == character;
}

// Text for the x-user-defined encoding: ASCII as is, U+F780..U+F7FF as the bytes 0x80..0xFF.
QByteArray userDefinedBytes(const QList<char32_t> &codePoints)
{
    QByteArray bytes;
    for (char32_t cp : codePoints) {
        if (cp < 0x80)
            bytes += static_cast<char>(cp);
        else if (cp >= 0xF780 && cp <= 0xF7FF)
            bytes += static_cast<char>(cp - 0xF780 + 0x80);
        else
            bytes += characterReference(cp).toLatin1();
    }
    return bytes;
}

char32_t halfWidthKatakanaToFullWidth(char32_t cp)
{
    // The sound marks alone become the spacing marks, not the combining ones NFKC would give.
    if (cp == 0xFF9E)
        return 0x309B;
    if (cp == 0xFF9F)
        return 0x309C;
    const QString full = QString::fromUcs4(&cp, 1).normalized(QString::NormalizationForm_KC);
    return full.size() == 1 ? char32_t(full.at(0).unicode()) : cp;
}

QString trimmedLabel(const QString &label)
{
    // Only ASCII blanks around a label count.
    const auto isBlank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
            || c == QLatin1Char('\f') || c == QLatin1Char('\r');
    };
    int from = 0;
    int to = label.size();
    while (from < to && isBlank(label.at(from)))
        ++from;
    while (to > from && isBlank(label.at(to - 1)))
        --to;
    return label.mid(from, to - from);
}

} // namespace

bool isKnownFormCharset(const QString &label)
{
    const QString key = trimmedLabel(label);
    for (QChar c : key)
        if (c.unicode() >= 0x80)
            return false; // toLower would fold some non-ASCII letters onto ASCII ones
    return labelTable().contains(key.toLower());
}

QString formCharsetFor(const QString &acceptCharset, const QString &pageCharset)
{
    // The engine separates the labels by spaces and commas only (a tab joins two labels into one
    // unknown one).
    const QStringList labels
        = acceptCharset.split(QRegularExpression(QStringLiteral("[ ,]+")), Qt::SkipEmptyParts);
    for (const QString &label : labels)
        if (isKnownFormCharset(label))
            return canonicalFormCharset(label);
    return canonicalFormCharset(pageCharset);
}

QString canonicalFormCharset(const QString &label)
{
    if (!isKnownFormCharset(label))
        return QStringLiteral("UTF-8");
    return labelTable().value(trimmedLabel(label).toLower());
}

QString formEncodeIn(const QString &value, const QString &charset)
{
    const QString canonical = canonicalFormCharset(charset);
    if (canonical == QLatin1String("UTF-8"))
        return formEncodeBytes(value.toUtf8());

    // A lone surrogate is no character; the browser has already made it U+FFFD.
    const QList<uint> ucs4 = value.toUcs4();
    QList<char32_t> codePoints;
    codePoints.reserve(ucs4.size());
    for (uint cp : ucs4)
        codePoints << ((cp >= 0xD800 && cp <= 0xDFFF) ? char32_t(0xFFFD) : char32_t(cp));

    if (canonical == QLatin1String("x-user-defined"))
        return formEncodeBytes(userDefinedBytes(codePoints));

    const QByteArray converter = converterName(canonical);
    const bool iso2022jp = canonical == QLatin1String("ISO-2022-JP");
    QString text;
    for (char32_t cp : codePoints) {
        // ISO-2022-JP has no half-width katakana; the engine sends their full-width forms.
        if (iso2022jp && cp >= 0xFF61 && cp <= 0xFF9F)
            cp = halfWidthKatakanaToFullWidth(cp);
        const QString character = QString::fromUcs4(&cp, 1);
        text += holds(converter, character) ? character : characterReference(cp);
    }
    QStringEncoder encoder(converter.constData());
    QByteArray bytes = encoder.encode(text);
    // A stateful encoding ends in its ASCII state, as a browser's encoder does at the end of input.
    const int escape = bytes.lastIndexOf('\x1b');
    if (escape >= 0 && bytes.mid(escape, 3) != QByteArrayLiteral("\x1b(B"))
        bytes += QByteArrayLiteral("\x1b(B");
    return formEncodeBytes(bytes);
}

QString formDecodeIn(const QByteArray &bytes, const QString &charset)
{
    const QString canonical = canonicalFormCharset(charset);
    if (canonical == QLatin1String("UTF-8"))
        return QString::fromUtf8(bytes);
    if (canonical == QLatin1String("x-user-defined")) {
        QString text;
        for (const char byte : bytes) {
            const uchar b = uchar(byte);
            text += b < 0x80 ? QChar(b) : QChar(0xF780 + b - 0x80);
        }
        return text;
    }
    QStringDecoder decoder(converterName(canonical).constData());
    return decoder.decode(bytes);
}
