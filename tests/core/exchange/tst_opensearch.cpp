/*
 * Tests how OpenSearch descriptions are read into exchange sites and written back from a site
 * recipe. Each document is read with kToken standing for the search terms. A readable document
 * must give exactly one ExchangeSite. That site's name, address and body templates, POST flag and
 * charset are checked, or, for an unusable site, part of its refusal reason. Hostile, damaged,
 * foreign or oversized input must give a file error and no sites. Written output must read back to
 * the same site, and writing must give empty output for any recipe other than a GET address
 * holding only the search-terms field.
 */
#include "core/exchange/opensearch.h"
#include "core/exchange/searchtemplate.h"

#include <QtTest>

namespace {

// The placeholder for the search terms, passed to the reader and the writer; the expected
// templates show it wherever {searchTerms} stood in a description.
const QString kToken = QStringLiteral("[ZPQ-SEARCH-TERM]");

// Wraps escaped markup in an XML declaration and an OpenSearchDescription root in the OpenSearch
// 1.1 namespace and returns UTF-8 bytes, so a literal & inside a template attribute must be
// written as &amp;.
QByteArray description(const QString &inside)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\">")
        + inside + QStringLiteral("</OpenSearchDescription>"))
        .toUtf8();
}

} // namespace

class TestOpenSearch : public QObject
{
    Q_OBJECT

private slots:
    void readsDescriptions_data();
    void readsDescriptions();
    void refusesHostileDocuments_data();
    void refusesHostileDocuments();
    void writtenDescriptionReadsBack();
    void describesOnlyPlainGetSites();
};

// Each row gives a description and what its single site must turn into; when "refused" is set, the
// site's own expected address, body and charset columns are left empty and go unchecked.
void TestOpenSearch::readsDescriptions_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("refused"); // a part of the reason; empty when usable

    // As a typical site publishes it: a suggestions URL first, the page of results second, an
    // optional count and the encodings in its template.
    QTest::newRow("get with optional and encoding parameters")
        << description(QStringLiteral(
               "<ShortName>Example Search</ShortName><Description>Search example.org</Description>"
               "<InputEncoding>UTF-8</InputEncoding><Image height=\"16\" "
               "width=\"16\">https://example.org/favicon.ico</Image>"
               "<Url type=\"application/x-suggestions+json\" "
               "template=\"https://example.org/suggest?q={searchTerms}\"/>"
               "<Url type=\"text/html\" method=\"get\" "
               "template=\"https://example.org/find?q={searchTerms}&amp;n={count?}"
               "&amp;lang={language}&amp;ie={inputEncoding}&amp;oe={outputEncoding}\"/>"))
        << "Example Search"
        << "https://example.org/find?q=[ZPQ-SEARCH-TERM]&lang=*&ie=UTF-8&oe=UTF-8"
        << ""
        << "UTF-8"
        << "";
    // ISO-8859-1 comes out as windows-1252, both as the charset and where {inputEncoding} fills a
    // parameter; the space in "obere leiste" becomes "+", and the optional {startPage?} parameter
    // is left out of the body altogether.
    QTest::newRow("post with params and a legacy input encoding") << description(QStringLiteral(
        "<ShortName>Archiv</ShortName><InputEncoding>ISO-8859-1</InputEncoding>"
        "<Url type=\"text/html\" method=\"POST\" template=\"https://archiv.example.de/suche\">"
        "<Param name=\"begriff\" value=\"{searchTerms}\"/><Param name=\"quelle\" value=\"obere leiste\"/>"
        "<Param name=\"seite\" value=\"{startPage?}\"/><Param name=\"enc\" "
        "value=\"{inputEncoding}\"/></Url>")) << "Archiv"
                                                                  << "https://archiv.example.de/suche"
                                                                  << "begriff=[ZPQ-SEARCH-TERM]&quelle=obere+"
                                                                     "leiste&enc=windows-1252"
                                                                  << "windows-1252"
                                                                  << "";
    // GET parameters are appended to the template's existing query with "&" rather than starting a
    // second "?".
    QTest::newRow("get params join the query") << description(
        QStringLiteral("<ShortName>P</ShortName><Url type=\"text/html\" template=\"https://p.example/s?x=1\">"
                       "<Param name=\"q\" value=\"{searchTerms}\"/></Url>"))
                                               << "P"
                                               << "https://p.example/s?x=1&q=[ZPQ-SEARCH-TERM]"
                                               << ""
                                               << "UTF-8"
                                               << "";
    // With indexOffset="0" the first result index is 0, while {startPage} with no pageOffset given
    // is filled with 1.
    QTest::newRow("offsets of the first result and page")
        << description(QStringLiteral(
               "<ShortName>O</ShortName><Url type=\"text/html\" indexOffset=\"0\" "
               "template=\"https://o.example/s?q={searchTerms}&amp;from={startIndex}&amp;p={startPage}\"/>"))
        << "O"
        << "https://o.example/s?q=[ZPQ-SEARCH-TERM]&from=0&p=1"
        << ""
        << "UTF-8"
        << "";
    // The terms may sit in the path, not only in a query parameter.
    QTest::newRow("terms in the path")
        << description(QStringLiteral("<ShortName>W</ShortName><Url type=\"text/html\" "
                                      "template=\"https://w.example/wiki/{searchTerms}\"/>"))
        << "W"
        << "https://w.example/wiki/[ZPQ-SEARCH-TERM]"
        << ""
        << "UTF-8"
        << "";
    // The escaped name is unescaped once and kept as the literal text of a script tag, not read as
    // markup.
    QTest::newRow("markup in the name stays text") << description(
        QStringLiteral("<ShortName>&lt;script&gt;alert(1)&lt;/script&gt;</ShortName>"
                       "<Url type=\"text/html\" template=\"https://x.example/?q={searchTerms}\"/>"))
                                                   << "<script>alert(1)</script>"
                                                   << "https://x.example/?q=[ZPQ-SEARCH-TERM]"
                                                   << ""
                                                   << "UTF-8"
                                                   << "";
    // A required parameter the reader cannot fill makes the site unusable; the row checks only
    // that the reason names {count}, though {custom:thing} is required as well.
    QTest::newRow("unknown required parameter") << description(QStringLiteral(
        "<ShortName>U</ShortName><Url type=\"text/html\" "
        "template=\"https://u.example/?q={searchTerms}&amp;n={count}&amp;t={custom:thing}\"/>"))
                                                << "U"
                                                << ""
                                                << ""
                                                << "UTF-8"
                                                << "{count}";
    // A javascript: template is refused with the scheme named in parentheses in the reason, as is
    // the data: template below.
    QTest::newRow("javascript") << description(
        QStringLiteral("<ShortName>J</ShortName><Url type=\"text/html\" "
                       "template=\"javascript:alert('{searchTerms}')\"/>"))
                                << "J"
                                << ""
                                << ""
                                << "UTF-8"
                                << "(javascript:)";
    QTest::newRow("data") << description(
        QStringLiteral("<ShortName>D</ShortName><Url type=\"text/html\" "
                       "template=\"data:text/html,&lt;b&gt;{searchTerms}\"/>"))
                          << "D"
                          << ""
                          << ""
                          << "UTF-8"
                          << "(data:)";
    // A file: address is refused as not a web address, even though it holds a place for the terms.
    QTest::newRow("file") << description(QStringLiteral("<ShortName>F</ShortName><Url type=\"text/html\" "
                                                        "template=\"file:///etc/passwd?q={searchTerms}\"/>"))
                          << "F"
                          << ""
                          << ""
                          << "UTF-8"
                          << "not a web address";
    // A template without {searchTerms} is refused, since a search would send the same page
    // whatever was typed.
    QTest::newRow("no place for the terms") << description(
        QStringLiteral("<ShortName>N</ShortName><Url type=\"text/html\" template=\"https://n.example/\"/>"))
                                            << "N"
                                            << ""
                                            << ""
                                            << "UTF-8"
                                            << "no place for the search terms";
    // With no text/html Url the site is refused and the reason mentions the missing text/html
    // type.
    QTest::newRow("only a feed") << description(
        QStringLiteral("<ShortName>R</ShortName><Url type=\"application/rss+xml\" "
                       "template=\"https://r.example/?q={searchTerms}\"/>"))
                                 << "R"
                                 << ""
                                 << ""
                                 << "UTF-8"
                                 << "text/html";
    // Only GET and POST are read; the reason names any other method as it was written.
    QTest::newRow("another method") << description(
        QStringLiteral("<ShortName>M</ShortName><Url type=\"text/html\" method=\"PUT\" "
                       "template=\"https://m.example/?q={searchTerms}\"/>"))
                                    << "M"
                                    << ""
                                    << ""
                                    << "UTF-8"
                                    << "PUT";
    // An InputEncoding the reader does not know is named in the reason instead of being replaced
    // silently by UTF-8.
    QTest::newRow("unknown input encoding") << description(
        QStringLiteral("<ShortName>E</ShortName><InputEncoding>x-klingon</InputEncoding>"
                       "<Url type=\"text/html\" template=\"https://e.example/?q={searchTerms}\"/>"))
                                            << "E"
                                            << ""
                                            << ""
                                            << "UTF-8"
                                            << "x-klingon";
}

// A refused site still needs a clean file read and exactly one site with its name; for such a row
// only the reason is checked and the recipe is skipped.
void TestOpenSearch::readsDescriptions()
{
    QFETCH(QByteArray, xml);
    const ExchangeFile file = readOpenSearch(xml, kToken);
    QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
    QCOMPARE(file.sites.size(), 1);
    const ExchangeSite &site = file.sites.first();
    QTEST(site.name, "name");
    QFETCH(QString, refused);
    if (refused.isEmpty()) {
        QVERIFY2(site.usable(), qPrintable(site.refused));
    } else {
        QVERIFY2(site.refused.contains(refused), qPrintable(site.refused));
        return;
    }
    QTEST(site.recipe.addressTemplate, "address");
    QTEST(site.recipe.bodyTemplate, "body");
    // In these rows only a POST description carries parameters in a body, so the post flag must
    // match whether a body template was produced.
    QCOMPARE(site.recipe.post, !site.recipe.bodyTemplate.isEmpty());
    QTEST(site.recipe.charset, "charset");
}

// Every row must fail as a whole file with the given text in its error, not as a refused site.
void TestOpenSearch::refusesHostileDocuments_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error");

    // Any document type declaration is refused, so neither entity expansion nor an external entity
    // reaching a local file is ever resolved.
    QTest::newRow("entity expansion")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                      "<OpenSearchDescription><ShortName>&b;</ShortName></OpenSearchDescription>")
        << "document type";
    QTest::newRow("external entity") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM "
        "\"file:///etc/passwd\">]><OpenSearchDescription><ShortName>&x;"
        "</ShortName></OpenSearchDescription>")
                                     << "document type";
    // Keeping only the first 120 bytes cuts the document well before its closing root tag, so the
    // parser meets an unfinished document.
    QTest::newRow("cut short") << description(
        QStringLiteral("<ShortName>T</ShortName><Url type=\"text/html\" "
                       "template=\"https://t.example/?q={searchTerms}\"/>"))
                                      .left(120)
                               << "damaged or cut short";
    // Well-formed XML with another root, binary bytes and empty input are all reported as not a
    // search description.
    QTest::newRow("another document")
        << QByteArray("<html><body>hello</body></html>") << "not a search description";
    QTest::newRow("no XML") << QByteArray("\x89PNG\r\n\x1a\n binary") << "not a search description";
    QTest::newRow("empty") << QByteArray() << "not a search description";
    // One byte over kMaxExchangeFileBytes is refused by size; the message states the limit as 20
    // MB.
    QTest::newRow("too large") << QByteArray(kMaxExchangeFileBytes + 1, ' ') << "larger than 20 MB";
}

void TestOpenSearch::refusesHostileDocuments()
{
    QFETCH(QByteArray, xml);
    const ExchangeFile file = readOpenSearch(xml, kToken);
    QFETCH(QString, error);
    QVERIFY2(file.error.contains(error), qPrintable(file.error));
    QVERIFY(file.sites.isEmpty());
}

// Writes a description from a recipe and reads it back, checking that the name, the address and
// the charset survive the round trip.
void TestOpenSearch::writtenDescriptionReadsBack()
{
    SiteRecipe recipe;
    // The token appears here in lower case yet must read back as kToken, and the existing %20 and
    // %7B escapes must come back unchanged rather than being decoded or escaped twice.
    recipe.addressTemplate = QStringLiteral("https://shop.example/s?k=[zpq-search-term]&cat=a%20b&x=%7B");
    recipe.charset = QStringLiteral("windows-1252");
    // The name holds & and <, which the writer must escape; the last argument lists the recipe's
    // fields, here only the search term.
    const QByteArray xml = writeOpenSearch(QStringLiteral("Shop & <Co>"), recipe, kToken, { kToken });
    QVERIFY(!xml.isEmpty());
    const ExchangeFile back = readOpenSearch(xml, kToken);
    QCOMPARE(back.sites.size(), 1);
    QVERIFY2(back.sites.first().usable(), qPrintable(back.sites.first().refused));
    QCOMPARE(back.sites.first().name, QStringLiteral("Shop & <Co>"));
    QCOMPARE(back.sites.first().recipe.addressTemplate,
        QStringLiteral("https://shop.example/s?k=[ZPQ-SEARCH-TERM]&cat=a%20b&x=%7B"));
    QCOMPARE(back.sites.first().recipe.charset, QStringLiteral("windows-1252"));
}

// Each recipe below must give empty output: one is a POST, one has a second field beside the
// terms, and one has no search-terms field at all.
void TestOpenSearch::describesOnlyPlainGetSites()
{
    const QString other = QStringLiteral("[AUTHOR]");
    SiteRecipe post;
    post.addressTemplate = QStringLiteral("https://p.example/s");
    post.bodyTemplate = QStringLiteral("q=[ZPQ-SEARCH-TERM]");
    post.post = true;
    QVERIFY(writeOpenSearch(QStringLiteral("P"), post, kToken, { kToken, other }).isEmpty());
    SiteRecipe twoFields;
    twoFields.addressTemplate = QStringLiteral("https://b.example/?t=[ZPQ-SEARCH-TERM]&a=[AUTHOR]");
    QVERIFY(writeOpenSearch(QStringLiteral("B"), twoFields, kToken, { kToken, other }).isEmpty());
    SiteRecipe noTerms;
    noTerms.addressTemplate = QStringLiteral("https://n.example/?a=[AUTHOR]");
    QVERIFY(writeOpenSearch(QStringLiteral("N"), noTerms, kToken, { kToken, other }).isEmpty());
}

QTEST_GUILESS_MAIN(TestOpenSearch)
#include "tst_opensearch.moc"
