#pragma once

#include <QVector>

// Terms and charsets shared by the encoding test (the text expected in each charset) and the
// engine test (every term in every charset, against what the browser engine really sends).
// Every canonical name a page can report. x-user-defined comes last: no page is served in it, so
// the engine test leaves it out.
inline const char *const kCanonicalNames[] = { "UTF-8", "IBM866", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4",
    "ISO-8859-5", "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "ISO-8859-8-I", "ISO-8859-10", "ISO-8859-13",
    "ISO-8859-14", "ISO-8859-15", "KOI8-R", "KOI8-U", "macintosh", "windows-874", "windows-1250",
    "windows-1251", "windows-1252", "windows-1253", "windows-1254", "windows-1255", "windows-1256",
    "windows-1257", "windows-1258", "x-mac-cyrillic", "GBK", "GB18030", "Big5", "Big5-HKSCS", "EUC-JP",
    "ISO-2022-JP", "Shift_JIS", "EUC-KR", "x-user-defined" };

struct CharsetCase
{
    const char *charset; // a label as a page or a form would give it
    const char *term; // UTF-8
    const char *expected; // the form-encoded value a browser sends
};

inline QVector<CharsetCase> charsetCases()
{
    return {
        { "windows-1252", "red shoes", "red+shoes" },
        { "windows-1252", "AT&T", "AT%26T" },
        { "windows-1252", "50% off #1", "50%25+off+%231" },
        { "windows-1252", "a+b=c", "a%2Bb%3Dc" },
        { "windows-1252", "\"quoted\"", "%22quoted%22" },
        { "windows-1252", "it's ~50*(x)!", "it%27s+%7E50*%28x%29%21" },
        { "windows-1252", "😀 €5", "%26%23128512%3B+%805" },
        { "UTF-8", "red shoes", "red+shoes" },
        { "UTF-8", "AT&T", "AT%26T" },
        { "UTF-8", "50% off #1", "50%25+off+%231" },
        { "UTF-8", "a+b=c", "a%2Bb%3Dc" },
        { "UTF-8", "\"quoted\"", "%22quoted%22" },
        { "UTF-8", "it's ~50*(x)!", "it%27s+%7E50*%28x%29%21" },
        { "UTF-8", "😀 €5", "%F0%9F%98%80+%E2%82%AC5" },
        { "windows-1252", "café crème", "caf%E9+cr%E8me" },
        { "windows-1252", "€", "%80" },
        { "windows-1252", "Ёжик", "%26%231025%3B%26%231078%3B%26%231080%3B%26%231082%3B" },
        { "latin1", "café", "caf%E9" },
        { "UTF-8", "café crème", "caf%C3%A9+cr%C3%A8me" },
        { "UTF-8", "日本語", "%E6%97%A5%E6%9C%AC%E8%AA%9E" },
        { "ISO-8859-2", "zażółć gęślą jaźń", "za%BF%F3%B3%E6+g%EA%B6l%B1+ja%BC%F1" },
        { "ISO-8859-2", "€", "%26%238364%3B" },
        { "ISO-8859-5", "Ёжик", "%A1%D6%D8%DA" },
        { "ISO-8859-7", "αβγ €", "%E1%E2%E3+%A4" },
        { "ISO-8859-15", "€ café", "%A4+caf%E9" },
        { "windows-1251", "Ёжик", "%A8%E6%E8%EA" },
        { "KOI8-R", "Ёжик", "%B3%D6%C9%CB" },
        { "Shift_JIS", "日本語", "%93%FA%96%7B%8C%EA" },
        { "sjis", "検索 テスト", "%8C%9F%8D%F5+%83e%83X%83g" },
        { "Shift_JIS", "café", "caf%26%23233%3B" },
        { "Shift_JIS", "ｱｲｳ", "%B1%B2%B3" },
        { "EUC-JP", "日本語", "%C6%FC%CB%DC%B8%EC" },
        { "ISO-2022-JP", "日本語", "%1B%24BF%7CK%5C8l%1B%28B" },
        { "ISO-2022-JP", "ｱｲｳ", "%1B%24B%25%22%25%24%25%26%1B%28B" },
        { "EUC-KR", "한국어 검색", "%C7%D1%B1%B9%BE%EE+%B0%CB%BB%F6" },
        { "ks_c_5601-1987", "€", "%26%238364%3B" },
        { "EUC-KR", "똠방각하", "%26%2346624%3B%B9%E6%B0%A2%C7%CF" },
        { "GBK", "中文搜索", "%D6%D0%CE%C4%CB%D1%CB%F7" },
        { "gb2312", "€", "%80" },
        { "gb18030", "中文 😀", "%D6%D0%CE%C4+%949%FC6" },
        { "Big5", "中文 €", "%A4%A4%A4%E5+%A3%E1" },
    };
}
