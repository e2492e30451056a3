// Which way a search tries after another failed at the site's end.
#include "core/recipe/siterecipe.h"

#include <QtTest>

using Way = SiteRecipe::Way;
using MaybeWay = std::optional<Way>;

// QTest columns need a registered metatype. The "next" column holds std::optional<Way>, where an
// empty optional means no way is left to try.
Q_DECLARE_METATYPE(MaybeWay)

class TestSiteRecipe final : public QObject
{
    Q_OBJECT

private slots:
    void nextWay_data();
    void nextWay();
};

void TestSiteRecipe::nextWay_data()
{
    QTest::addColumn<QString>("formPage"); // with a volatile field; empty for none
    QTest::addColumn<QString>("typingPage"); // the typing record's page; empty for no record
    QTest::addColumn<Way>("after");
    QTest::addColumn<MaybeWay>("next");
    const QString page = QStringLiteral("http://s.test/");
    // With both a volatile form page and a typing record, the rows chain Request, then Fresh, then
    // Typing, then nothing.
    QTest::newRow("request, then fresh values") << page << page << Way::Request << MaybeWay(Way::Fresh);
    QTest::newRow("fresh values, then typing") << page << page << Way::Fresh << MaybeWay(Way::Typing);
    QTest::newRow("nothing after typing") << page << page << Way::Typing << MaybeWay();
    // Without a form page, Fresh is skipped and Request goes straight to Typing.
    QTest::newRow("no volatile fields: typing next")
        << QString() << page << Way::Request << MaybeWay(Way::Typing);
    // Without a typing record, nothing follows Fresh.
    QTest::newRow("no typing record") << page << QString() << Way::Fresh << MaybeWay();
    QTest::newRow("only the request") << QString() << QString() << Way::Request << MaybeWay();
    // A typing page with a file: address counts as no typing record. With no form page either,
    // nothing follows Request.
    QTest::newRow("a typing page that is no web address")
        << QString() << QStringLiteral("file:///tmp/page.html") << Way::Request << MaybeWay();
    // A javascript: form page rules out Fresh, but a typing record on a web page still offers
    // Typing.
    QTest::newRow("a form page that is no web address, typing next")
        << QStringLiteral("javascript:void(0)") << page << Way::Request << MaybeWay(Way::Typing);
}

void TestSiteRecipe::nextWay()
{
    QFETCH(QString, formPage);
    QFETCH(QString, typingPage);
    QFETCH(Way, after);
    QFETCH(MaybeWay, next);
    SiteRecipe recipe;
    // The address template is the same in every row; only the form page, its volatile field and
    // the typing record change from row to row.
    recipe.addressTemplate = QStringLiteral("http://s.test/find?q=[ZPQ-SEARCH-TERM]");
    recipe.formPage = formPage;
    // The volatile field list is filled only alongside a form page, so a row with an empty
    // formPage leaves both empty.
    if (!formPage.isEmpty())
        recipe.volatileFields = QStringList { QStringLiteral("token") };
    if (!typingPage.isEmpty()) {
        // The record has one field, found by id "q" and holding the placeholder, submitted by
        // Enter on field 0. The %1 puts the row's page into the JSON.
        recipe.typing = TypingRecord::fromJson(QStringLiteral(
            "{\"page\":\"%1\",\"fields\":[{\"value\":\"[ZPQ-SEARCH-TERM]\",\"locator\":{\"id\":\"q\"}}],"
            "\"submit\":{\"how\":\"enter\",\"field\":0}}")
                                                   .arg(typingPage));
        // This guards the test itself: if the JSON stopped parsing, an empty record would make
        // every typing row look like the no-record case.
        QVERIFY(!recipe.typing.isEmpty());
    }
    QCOMPARE(recipe.nextWay(after), next);
}

QTEST_APPLESS_MAIN(TestSiteRecipe)
#include "tst_siterecipe.moc"
