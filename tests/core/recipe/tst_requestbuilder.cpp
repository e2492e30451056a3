/*
 * Tests, one function at a time, the helpers that turn a learnt recipe into a request. They cover
 * placeholder filling in the form's charset, form and path encoding, outgoing bodies and headers,
 * multipart bodies read back, the POST flag, the scheme check, replacement of fresh form values,
 * and the texts a typing record types. Every slot except multipartReadsBack is data driven, its
 * rows added by the matching _data slot and read back with QFETCH. The two metatype declarations
 * let the vector and map aliases serve as test columns.
 */
#include "core/recipe/formencoding.h"
#include "core/recipe/requestbuilder.h"
#include "core/recipe/typingrecord.h"
#include "core/recipe/webaddress.h"

#include <QtTest>

using Fields = QVector<FieldValue>;
// QTest columns are stored in QVariant, so Fields must be declared as a metatype before addColumn
// and QFETCH can hold it.
Q_DECLARE_METATYPE(Fields)
using FreshValues = QMap<QString, QString>;
// The alias is needed because the comma in QMap<QString, QString> would split the macro's argument
// in two.
Q_DECLARE_METATYPE(FreshValues)

class TestRequestBuilder : public QObject
{
    Q_OBJECT

private slots:
    void fill_data();
    void fill();
    void fillInCharset_data();
    void fillInCharset();
    void outgoing_data();
    void outgoing();
    void multipartReadsBack();
    void encodings_data();
    void encodings();
    void postFlag_data();
    void postFlag();
    void sendable_data();
    void sendable();
    void replaceFormValues_data();
    void replaceFormValues();
    void typingValues_data();
    void typingValues();
};

// The rows expect each bracketed token to be matched in any letter case and wherever it appears,
// query and body values to be form-encoded with + for spaces, and path text to be percent-encoded
// with %20.
void TestRequestBuilder::fill_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("expectedAddress");
    QTest::addColumn<QString>("expectedBody");

    const Fields none;
    auto one = [](const QString &v) { return Fields { { QStringLiteral("ZPQ-SEARCH-TERM"), v } }; };
    const QString q = QStringLiteral("http://h/s?q=[ZPQ-SEARCH-TERM]&page=1");

    QTest::newRow("spaces become plus")
        << q << QString() << one("red shoes") << "http://h/s?q=red+shoes&page=1"
        << "";
    // & becomes %26, so a value such as AT&T cannot start a new query field.
    QTest::newRow("ampersand cannot split the query")
        << q << QString() << one("AT&T") << "http://h/s?q=AT%26T&page=1"
        << "";
    // Traced: % becomes %25, space +, # %23, + %2B, = %3D, and the two quote marks %22 and %27, so
    // none of them keeps its meaning in the query.
    QTest::newRow("percent, hash, plus, equals, quotes")
        << q << QString() << one("50% #1 a+b=c \"x\" 'y'")
        << "http://h/s?q=50%25+%231+a%2Bb%3Dc+%22x%22+%27y%27&page=1"
        << "";
    QTest::newRow("leading and trailing space") << q << QString() << one(" a ") << "http://h/s?q=+a+&page=1"
                                                << "";
    QTest::newRow("unchanged characters")
        << q << QString() << one("a*b-c.d_e") << "http://h/s?q=a*b-c.d_e&page=1"
        << "";
    QTest::newRow("cyrillic as UTF-8") << q << QString() << one(QStringLiteral("книга"))
                                       << "http://h/s?q=%D0%BA%D0%BD%D0%B8%D0%B3%D0%B0&page=1"
                                       << "";
    // The emoji is one code point above U+FFFF, held in QString as a surrogate pair, and must come
    // out as its four UTF-8 bytes, not as two encoded halves.
    QTest::newRow("emoji") << q << QString() << one(QStringLiteral("\U0001F600"))
                           << "http://h/s?q=%F0%9F%98%80&page=1"
                           << "";
    // An empty value still removes the token, leaving q= with nothing after it.
    QTest::newRow("empty value removes the token") << q << QString() << one("") << "http://h/s?q=&page=1"
                                                   << "";
    QTest::newRow("single space") << q << QString() << one(" ") << "http://h/s?q=+&page=1"
                                  << "";
    QTest::newRow("token in lower case, twice") << "http://h/s?q=[zpq-search-term]&again=[ZPQ-search-TERM]"
                                                << QString() << one("x y") << "http://h/s?q=x+y&again=x+y"
                                                << "";
    // With no token the templates come back unchanged, and the field's value is simply not used.
    QTest::newRow("no token") << "http://h/fixed?a=1"
                              << "b=2" << one("ignored") << "http://h/fixed?a=1"
                              << "b=2";
    QTest::newRow("body is form encoded")
        << "http://h/post"
        << "q=[ZPQ-SEARCH-TERM]&type=all&go=Search" << one("fish & chips") << "http://h/post"
        << "q=fish+%26+chips&type=all&go=Search";
    // In the path, / ? # and % must be escaped so the value cannot add a segment or start the
    // query or fragment. The same value in the query uses + for its space.
    QTest::newRow("token in the path")
        << "http://h/search/[ZPQ-SEARCH-TERM]/page?x=[ZPQ-SEARCH-TERM]" << QString() << one("a b/c?d#e%f")
        << "http://h/search/a%20b%2Fc%3Fd%23e%25f/page?x=a+b%2Fc%3Fd%23e%25f"
        << "";
    // Without a ? the whole address is path, so the space becomes %20.
    QTest::newRow("address without query: all path")
        << "http://h/[ZPQ-SEARCH-TERM]" << QString() << one("x y") << "http://h/x%20y"
        << "";
    const Fields colour { { QStringLiteral("ZPQ-SEARCH-TERM"), QStringLiteral("[Colour]") },
        { QStringLiteral("Colour"), QStringLiteral("blue") } };
    // The first field's value is itself the text [Colour], but filled text is not scanned again,
    // so it is sent as %5BColour%5D while the template's own [Colour] gets blue.
    QTest::newRow("a typed token is not filled by a later field")
        << "http://h/?q=[ZPQ-SEARCH-TERM]&c=[Colour]" << QString() << colour
        << "http://h/?q=%5BColour%5D&c=blue"
        << "";
    const Fields spaced { { QStringLiteral("ZPQ TWO WORDS"), QStringLiteral("v w") } };
    // A placeholder name may hold spaces; the body's lower-case form still matches, so matching
    // ignores case.
    QTest::newRow("placeholder with spaces, as stored") << "http://h/?q=[ZPQ TWO WORDS]"
                                                        << "b=[zpq two words]" << spaced << "http://h/?q=v+w"
                                                        << "b=v+w";
    const Fields overlap { { QStringLiteral("ZZA"), QStringLiteral("1") },
        { QStringLiteral("ZZAB"), QStringLiteral("2") } };
    // [ZZA] does not match inside [ZZAB] because the closing bracket is part of the token, so each
    // field fills only its own token.
    QTest::newRow("two fields in table order")
        << "http://h/?a=[ZZA]&b=[ZZAB]" << QString() << overlap << "http://h/?a=1&b=2"
        << "";
    // With no fields even the search token stays in the address.
    QTest::newRow("no fields") << q << "x" << none << q << "x";
}

void TestRequestBuilder::fill()
{
    QFETCH(QString, address);
    QFETCH(QString, body);
    QFETCH(Fields, fields);
    QFETCH(QString, expectedAddress);
    QFETCH(QString, expectedBody);
    const FilledRequest r = FillPlaceholders(address, body, fields);
    QCOMPARE(r.address, expectedAddress);
    QCOMPARE(r.body, expectedBody);
}

void TestRequestBuilder::fillInCharset_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expectedAddress");
    QTest::addColumn<QString>("expectedBody");

    // Query and body take the form's charset; the path stays UTF-8, as browsers send paths.
    QTest::newRow("utf-8 by default")
        << QString() << QStringLiteral("café €") << "http://h/caf%C3%A9%20%E2%82%AC/?q=caf%C3%A9+%E2%82%AC"
        << "q=caf%C3%A9+%E2%82%AC";
    // In windows-1252 é is the single byte E9 and € the byte 80, so the query and body differ from
    // the path, which keeps UTF-8.
    QTest::newRow("windows-1252") << "windows-1252" << QStringLiteral("café €")
                                  << "http://h/caf%C3%A9%20%E2%82%AC/?q=caf%E9+%80"
                                  << "q=caf%E9+%80";
    // The label, with spaces around it and in upper case, still selects ISO-8859-1. ~ becomes %7E
    // in the query but stays as it is in the path.
    QTest::newRow("a label in another case")
        << " ISO-8859-1 " << QStringLiteral("é~") << "http://h/%C3%A9~/?q=%E9%7E"
        << "q=%E9%7E";
    // é cannot be held in Shift_JIS, so it is written as the numeric reference &#233;, whose &, #
    // and ; are then form-encoded as %26%23233%3B.
    QTest::newRow("Shift_JIS, with what it cannot hold as a reference")
        << "Shift_JIS" << QStringLiteral("Ёж é") << "http://h/%D0%81%D0%B6%20%C3%A9/?q=%84F%84w+%26%23233%3B"
        << "q=%84F%84w+%26%23233%3B";
}

void TestRequestBuilder::fillInCharset()
{
    QFETCH(QString, charset);
    QFETCH(QString, value);
    QFETCH(QString, expectedAddress);
    QFETCH(QString, expectedBody);
    const Fields fields { { QStringLiteral("ZPQ"), value } };
    // A null charset picks the call without a charset argument, so the default is tested through
    // its own overload rather than by passing a value.
    const FilledRequest r = charset.isNull()
        ? FillPlaceholders(QStringLiteral("http://h/[ZPQ]/?q=[ZPQ]"), QStringLiteral("q=[zpq]"), fields)
        : FillPlaceholders(
            QStringLiteral("http://h/[ZPQ]/?q=[ZPQ]"), QStringLiteral("q=[zpq]"), fields, charset);
    QCOMPARE(r.address, expectedAddress);
    QCOMPARE(r.body, expectedBody);
}

void TestRequestBuilder::outgoing_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<QString>("enctype");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("expectedBody");
    QTest::addColumn<QString>("expectedHeaders");

    const QString form = QStringLiteral("application/x-www-form-urlencoded");
    const QString multipart = QStringLiteral("multipart/form-data");
    // A GET sends neither body nor headers even when a body text and a multipart enctype are
    // present.
    QTest::newRow("get sends no body") << false << form << "q=a" << QByteArray() << QString();
    QTest::newRow("get of a multipart site sends no body")
        << false << multipart << "q=a" << QByteArray() << QString();
    QTest::newRow("post, urlencoded, as filled") << true << form << "q=a+b%7E&x=" << QByteArray("q=a+b%7E&x=")
                                                 << "Content-Type: application/x-www-form-urlencoded\r\n";
    // A POST with an empty body is sent like a GET, with no Content-Type header.
    QTest::newRow("post without body is a get") << true << form << "" << QByteArray() << QString();
    // The enctype matches in any letter case, while the header is written in lower case. Each
    // value is form-decoded to raw bytes, so %E9 stays the single byte E9 and %0D%0A a real line
    // break. Names keep their encoded form, and both an empty value and a bare name give an empty
    // part.
    QTest::newRow("multipart: raw bytes, names escaped, empty values kept")
        << true << "Multipart/Form-Data"
        << "q=caf%E9+%26+%22x%22%0D%0Ay&a%22b=&flag"
        << QByteArray("--BND\r\nContent-Disposition: form-data; name=\"q\"\r\n\r\ncaf\xe9 & \"x\"\r\ny\r\n"
                      "--BND\r\nContent-Disposition: form-data; name=\"a%22b\"\r\n\r\n\r\n"
                      "--BND\r\nContent-Disposition: form-data; name=\"flag\"\r\n\r\n\r\n--BND--\r\n")
        << "Content-Type: multipart/form-data; boundary=BND\r\n";
}

void TestRequestBuilder::outgoing()
{
    QFETCH(bool, post);
    QFETCH(QString, enctype);
    QFETCH(QString, body);
    QFETCH(QByteArray, expectedBody);
    QFETCH(QString, expectedHeaders);
    // The boundary is fixed to BND so the expected bytes can be written out, and the address must
    // pass through untouched, %7E included.
    const OutgoingRequest r = buildOutgoingRequest(
        { QStringLiteral("http://h/?x=%7E"), body }, post, enctype, QByteArrayLiteral("BND"));
    QCOMPARE(r.address, QStringLiteral("http://h/?x=%7E"));
    QCOMPARE(r.body, expectedBody);
    QCOMPARE(r.headers, expectedHeaders);
}

void TestRequestBuilder::multipartReadsBack()
{
    // The entries test what a multipart body must survive: line breaks and boundary-like text in a
    // value, and a quote, CR and LF inside a name.
    const FormEntries entries { { "q", "two\r\nlines\r\n--not-a-boundary" }, { "n\"a\rm\ne", "" },
        { "z", "\xff\x00" } };
    // A fresh boundary is ----WebKitFormBoundary followed by 16 more characters, 38 in all, and
    // two calls must give different boundaries.
    const QByteArray boundary = newMultipartBoundary();
    QVERIFY(boundary.startsWith("----WebKitFormBoundary"));
    QCOMPARE(boundary.size(), 38);
    QVERIFY(boundary != newMultipartBoundary());
    FormEntries read;
    QVERIFY(multipartFormEntries(multipartFormBody(entries, boundary), boundary, &read));
    QCOMPARE(read, entries);
    // A body without the boundary is rejected rather than read as empty.
    QVERIFY(!multipartFormEntries("q=a", boundary, &read));
}

// formEncode and pathEncode differ only in these rows on a space (+ against %20) and ~ (%7E
// against ~). Both escape brackets and write é as UTF-8.
void TestRequestBuilder::encodings_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "abcXYZ019"
                           << "abcXYZ019"
                           << "abcXYZ019";
    QTest::newRow("space") << "a b"
                           << "a+b"
                           << "a%20b";
    QTest::newRow("brackets") << "[x]"
                              << "%5Bx%5D"
                              << "%5Bx%5D";
    QTest::newRow("tilde") << "~"
                           << "%7E"
                           << "~";
    QTest::newRow("latin-1 letter") << QStringLiteral("é") << "%C3%A9"
                                    << "%C3%A9";
}

void TestRequestBuilder::encodings()
{
    QFETCH(QString, value);
    QFETCH(QString, form);
    QFETCH(QString, path);
    QCOMPARE(formEncode(value), form);
    QCOMPARE(pathEncode(value), path);
}

void TestRequestBuilder::postFlag_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("post");
    QTest::addColumn<bool>("ok");
    // Only "1" gives POST. Another integer such as 2 gives GET, and an empty or non-numeric flag
    // gives GET with the conversion reported as failed.
    QTest::newRow("1") << "1" << true << true;
    QTest::newRow("0") << "0" << false << true;
    QTest::newRow("2 is a GET") << "2" << false << true;
    QTest::newRow("empty is no integer") << "" << false << false;
    QTest::newRow("text is no integer") << "yes" << false << false;
}

void TestRequestBuilder::postFlag()
{
    QFETCH(QString, flag);
    QFETCH(bool, post);
    QFETCH(bool, ok);
    // converted starts as the opposite of the expected result, so a call that never writes it
    // fails the second comparison.
    bool converted = !ok;
    QCOMPARE(isPostFlag(flag, &converted), post);
    QCOMPARE(converted, ok);
}

void TestRequestBuilder::sendable_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("sendable");
    // Only http and https, in any letter case, are sendable. Other schemes, an address without a
    // scheme and the empty address are not.
    QTest::newRow("http") << "http://h/?q=1" << true;
    QTest::newRow("https upper case") << "HTTPS://h/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("no scheme") << "h/?q=1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestRequestBuilder::sendable()
{
    QFETCH(QString, address);
    QFETCH(bool, sendable);
    QCOMPARE(isSendableAddress(address), sendable);
}

void TestRequestBuilder::replaceFormValues_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<FreshValues>("values");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("expectedAddress");
    QTest::addColumn<QString>("expectedBody");

    // Traced: / + and = in n3w/t+k= are all form-encoded, giving n3w%2Ft%2Bk%3D.
    const FreshValues token { { QStringLiteral("csrf"), QStringLiteral("n3w/t+k=") } };
    QTest::newRow("post body: token encoded, search token and other entries kept")
        << "http://h/find?from=%7Ehome"
        << "q=[ZPQ-SEARCH-TERM]&csrf=old&x=1" << token << "UTF-8"
        << "http://h/find?from=%7Ehome"
        << "q=[ZPQ-SEARCH-TERM]&csrf=n3w%2Ft%2Bk%3D&x=1";
    // Only the entry named exactly csrf is replaced. csrf_old, the path segment csrf and the #top
    // fragment stay as they are.
    QTest::newRow("get query: fragment and path kept, name not taken for a prefix")
        << "http://h/csrf/s?csrf_old=a&csrf=old&q=[ZPQ-SEARCH-TERM]#top" << QString() << token << "UTF-8"
        << "http://h/csrf/s?csrf_old=a&csrf=n3w%2Ft%2Bk%3D&q=[ZPQ-SEARCH-TERM]#top"
        << "";
    // Every entry of the name gets the value, including the empty csrf= and the bare csrf without
    // =.
    QTest::newRow("every entry of the name, empty and bare ones too")
        << "http://h/"
        << "csrf=&q=1&csrf" << token << "UTF-8"
        << "http://h/"
        << "csrf=n3w%2Ft%2Bk%3D&q=1&csrf=n3w%2Ft%2Bk%3D";
    // In windows-1252 é and à are the bytes E9 and E0, the space becomes +, and & in the second
    // value becomes %26.
    QTest::newRow("view state names with underscores and a value in windows-1252")
        << "http://h/a.aspx"
        << "__VIEWSTATE=old&__EVENTVALIDATION=old2&q=[ZPQ-SEARCH-TERM]"
        << FreshValues { { QStringLiteral("__VIEWSTATE"), QStringLiteral("d\u00e9j\u00e0 vu") },
               { QStringLiteral("__EVENTVALIDATION"), QStringLiteral("a&b") } }
        << "windows-1252"
        << "http://h/a.aspx"
        << "__VIEWSTATE=d%E9j%E0+vu&__EVENTVALIDATION=a%26b&q=[ZPQ-SEARCH-TERM]";
    // The map's name "my token" matches the entry sent as my+token, and the value is encoded as
    // UTF-8 café, giving caf%C3%A9.
    QTest::newRow("a name with a space matches its sent form")
        << "http://h/s?my+token=1&q=2" << QString()
        << FreshValues { { QStringLiteral("my token"), QStringLiteral("caf\u00e9") } } << "UTF-8"
        << "http://h/s?my+token=caf%C3%A9&q=2"
        << "";
    QTest::newRow("a name the request does not carry changes nothing") << "http://h/s?q=1"
                                                                       << "a=b" << token << "UTF-8"
                                                                       << "http://h/s?q=1"
                                                                       << "a=b";
    QTest::newRow("no values") << "http://h/s?csrf=1"
                               << "csrf=2" << FreshValues() << "UTF-8"
                               << "http://h/s?csrf=1"
                               << "csrf=2";
}

void TestRequestBuilder::replaceFormValues()
{
    QFETCH(QString, address);
    QFETCH(QString, body);
    QFETCH(FreshValues, values);
    QFETCH(QString, charset);
    QFETCH(QString, expectedAddress);
    QFETCH(QString, expectedBody);
    // The global qualifier is needed because this slot has the same name, so an unqualified call
    // would find the member instead.
    const FilledRequest replaced = ::replaceFormValues({ address, body }, values, charset);
    QCOMPARE(replaced.address, expectedAddress);
    QCOMPARE(replaced.body, expectedBody);
}

void TestRequestBuilder::typingValues_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QStringList>("typed");

    const Fields two { { QStringLiteral("ZPQ-SEARCH-TERM"), QStringLiteral("AT&T 100% caf\u00e9") },
        { QStringLiteral("ZPQ-2"), QStringLiteral("[ZPQ-SEARCH-TERM]") } };
    // The texts are plain, with nothing encoded. The token matches in any case, and the second
    // field's value is itself the text [ZPQ-SEARCH-TERM] but is not filled again. A value without
    // a token is kept as it is.
    QTest::newRow("plain text, nothing encoded; any letter case; a value holding a token of a later field")
        << QStringLiteral("{\"fields\":[{\"value\":\"[zpq-search-term]\"},{\"value\":\"in: "
                          "[ZPQ-2]!\"},{\"value\":\"kept\"}]}")
        << two
        << QStringList { QStringLiteral("AT&T 100% caf\u00e9"), QStringLiteral("in: [ZPQ-SEARCH-TERM]!"),
               QStringLiteral("kept") };
    // An empty value still gives one entry, an empty text, so the field count stays equal to the
    // record's.
    QTest::newRow("an empty box types nothing")
        << QStringLiteral("{\"fields\":[{\"value\":\"[ZPQ-SEARCH-TERM]\"}]}")
        << Fields { { QStringLiteral("ZPQ-SEARCH-TERM"), QString() } } << QStringList { QString() };
    // Text that is not a valid record gives no fields and so an empty list.
    QTest::newRow("not a record") << QStringLiteral("[") << two << QStringList();
}

void TestRequestBuilder::typingValues()
{
    QFETCH(QString, record);
    QFETCH(Fields, fields);
    QFETCH(QStringList, typed);
    QCOMPARE(TypingRecord::fromJson(record).texts(fields), typed);
}

// The GUI-less main runs these tests with only a core application, since nothing here needs a
// window.
QTEST_GUILESS_MAIN(TestRequestBuilder)
#include "tst_requestbuilder.moc"
