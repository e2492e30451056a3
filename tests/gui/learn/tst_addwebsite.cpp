/*
 * Tests the Learn and Add Website dialog without a real browser or network. Each test builds a
 * Fixture: a fresh database in a temporary folder, a scripted prompter that records messages and
 * answers questions from a queue, a recording host, and a fake browser factory. It then drives the
 * dialog by emitting the fake browser's signals, such as page loads, requests, typing records and
 * form details, in the order a real page would. The tests check which panels are shown, the state
 * the dialog reports, and what Save writes to the sites table, to the extras table and to the
 * secret store. The newest fake browser stands for the page; the replay check creates others
 * later.
 */
#include "core/recipe/recipedescription.h"
#include "core/store/cataloguestore.h"
#include "core/store/database.h"
#include "core/store/schema.h"
#include "core/store/siteextras.h"
#include "fakebrowser.h"
#include "fakesecretstore.h"
#include "gui/learn/addweb.h"
#include "gui/learn/addwebsitehost.h"
#include "gui/learn/keywordgrid.h"
#include "gui/web/replaywaycheck.h"
#include "gui/widgets/loginsecrets.h"
#include "scriptedprompter.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlTableModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Stands in for the window that hosts the dialog. It supplies the category names and ids and
// counts each callback, so tests can check how often the dialog ticked a category, marked the
// project as changed, added a site or changed the search fields.
class RecordingHost final : public AddWebsiteHost
{
public:
    QStringList names { QStringLiteral("General"), QStringLiteral("News") };
    // The ids line up with names by position. Choosing index 1 in the category box picks News,
    // which is stored as Category 2.
    QStringList ids { QStringLiteral("1"), QStringLiteral("2") };
    QList<int> ticked;
    int dirty = 0;
    int sitesAdded = 0;
    int fieldsChanged = 0;

    QStringList categoryNames() const override { return names; }
    QStringList categoryIds() const override { return ids; }
    void tickCategory(int index) override { ticked << index; }
    void SetDirty() override { ++dirty; }
    void siteAdded() override { ++sitesAdded; }
    void searchFieldsChanged() override { ++fieldsChanged; }
};

// A fresh project in a temporary program folder, the dialog over it, and a fake browser.
struct Fixture
{
    QTemporaryDir dir;
    QString path;
    Database db;
    ScriptedPrompter prompter;
    RecordingHost host;
    FakeBrowserFactory browsers;
    std::unique_ptr<TfrmAddWebsite> dialog;

    Fixture()
    {
        // The database file sits inside the temporary folder, which goes away when the fixture is
        // destroyed.
        path = dir.filePath(QStringLiteral("temp1.db"));
        db.open(path);
        Schema::createFreshTables(db);
        // Adds a News row to the fresh tables.
        db.execute(
            QStringLiteral("INSERT INTO categories(Category) VALUES (?1)"), { QStringLiteral("News") });
        // The dialog works on this database, prompter, browser factory, file path and host.
        dialog = std::make_unique<TfrmAddWebsite>(db, prompter, browsers.factory(), path, host);
    }

    // Stops the test run when a widget name is wrong, so a mistyped name fails at once instead of
    // handing back a null pointer.
    template <typename T> T *find(const char *name) const
    {
        T *widget = dialog->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    // Asks whether the widget would be visible if the dialog were shown. This works the same
    // whether or not the dialog is on screen.
    bool shown(const char *name) const { return find<QWidget>(name)->isVisibleTo(dialog.get()); }
    // The most recently created fake browser. After openAndArm this is the dialog's page.
    FakeBrowser *browser() const { return browsers.latest(); }

    // Opens the dialog, goes to the search page and lets it load, which arms the learner.
    void openAndArm(const QString &title = QStringLiteral("Search - Books - Example"))
    {
        // The first Enter sends the typed address. The finished load then moves the dialog to the
        // step where it waits for a search.
        QVERIFY(dialog->prepare());
        dialog->show();
        find<QLineEdit>("edAddress")->setText(QStringLiteral("shop.example/search"));
        QTest::keyClick(find<QLineEdit>("edAddress"), Qt::Key_Return);
        browser()->finishLoad(QUrl(QStringLiteral("http://shop.example/search")), title);
        QVERIFY(shown("panTellSearch"));
    }

    // Reports a navigation the page is about to make, with its body, in the same way a real
    // request would reach the dialog.
    void request(const QString &address, const QByteArray &body = QByteArray())
    {
        emit browser()->beforeNavigate(QUrl(address), body, true);
    }

    ResultTable sites() { return db.query(QStringLiteral("SELECT * FROM sites")); }
};

// A typing record as the browser reports it: the user typed value into the page's field q and
// pressed Enter.
QString typedRecord(const QString &value)
{
    return QStringLiteral("{\"page\":\"http://shop.example/search\",\"fields\":[{\"value\":\"%1\","
                          "\"locator\":{\"id\":\"q\",\"name\":\"q\",\"index\":0}}],"
                          "\"submit\":{\"how\":\"enter\",\"field\":0}}")
        .arg(value);
}

} // namespace

class TestAddWebsite final : public QObject
{
    Q_OBJECT

private slots:
    void savedLoginKeepsItsPasswordInTheSecretStore();
    void walksThroughItsStates();
    void learnsAndSaves_data();
    void learnsAndSaves();
    void keepsHowTheFormSends_data();
    void keepsHowTheFormSends();
    void saveNeedsNameAndCategory();
    void abandoningALearntSiteAsks();
    void canBeLeftBeforeAnythingIsLearnt_data();
    void canBeLeftBeforeAnythingIsLearnt();
    void enterInSiteNameSaves();
    void addressBoxFollowsThePage();
    void unusableAddressesGetAPlainMessage_data();
    void unusableAddressesGetAPlainMessage();
    void goAfterLearningStartsOver();
    void gridPostsReachLearnerAndHost();
    void gridThatCannotOpenKeepsDialogShut();
    void keywordReadErrorWarnsOnce();
    void failedInsertWarnsAndAsks();
    void theAddressBoxKeysAreABrowsers();
    void learnsByTyping_data();
    void learnsByTyping();
    void aLearntRequestGoesBeforeTyping();
    void checkDecidesTheWay_data();
    void checkDecidesTheWay();
};

// Follows one session from the empty dialog through the first page to the search step, checking
// the widgets at each stage.
void TestAddWebsite::walksThroughItsStates()
{
    Fixture f;
    // The dialog starts at the address step with tag 0. The browser's buttons are disabled because
    // there is nothing to go back to, stop or refresh.
    QVERIFY(f.dialog->prepare());
    f.dialog->show();
    QCOMPARE(f.dialog->windowTitle(), QStringLiteral("Learn and Add Website"));
    QCOMPARE(f.dialog->tag(), 0);
    QCOMPARE(f.dialog->step(), TfrmAddWebsite::Step::EnterAddress);
    auto *address = f.find<QLineEdit>("edAddress");
    QVERIFY(address->isEnabled());
    // Focus goes to the address box, unless the test's window has no focus at all.
    QVERIFY(address->hasFocus() || !QApplication::focusWidget());
    for (const char *name : { "bBack1", "bNext1", "bStop1", "bRefresh1" })
        QVERIFY2(!f.find<QToolButton>(name)->isEnabled(), name);
    QVERIFY(f.shown("panEnterURL"));
    QVERIFY(!f.shown("panTellSearch"));
    QVERIFY(!f.shown("panWBBack"));
    QVERIFY(!f.shown("panBottom"));
    // Both of the host's categories are listed and none is chosen, so Save cannot be used until
    // the user picks one.
    QCOMPARE(f.find<QComboBox>("lstCategories")->count(), 2);
    QCOMPARE(f.find<QComboBox>("lstCategories")->currentIndex(), -1);
    // The keyword grid shows one row.
    QCOMPARE(f.find<QTableView>("DBGrid1")->model()->rowCount(), 1);
    // Pop-ups are refused both by the setting and by an explicit request.
    QVERIFY(!f.browser()->popupsAllowed());
    QVERIFY(!f.browser()->requestPopup(QUrl(QStringLiteral("http://ads.example/"))));

    // Enter with a blank address starts nothing; otherwise the text goes as typed.
    address->setText(QStringLiteral("   "));
    // A blank address sends nothing.
    QTest::keyClick(address, Qt::Key_Return);
    QVERIFY(f.browser()->navigations.isEmpty());
    // The address goes to the browser with its leading space kept, and with no body.
    address->setText(QStringLiteral(" shop.example/search"));
    QTest::keyClick(address, Qt::Key_Return);
    QCOMPARE(f.browser()->navigations.size(), 1);
    QCOMPARE(f.browser()->navigations.first().address, QStringLiteral(" shop.example/search"));
    QVERIFY(f.browser()->navigations.first().body.isEmpty());
    QVERIFY(f.dialog->isVisible());

    // The start page's own request is never taken as the search.
    f.request(QStringLiteral("http://shop.example/search?q=ZPQ-SEARCH-TERM"));
    // Before any page has loaded, a request that carries the placeholder is not learnt.
    QVERIFY(!f.shown("panBottom"));

    // The browser's progress, busy and history signals drive the progress bar and the Stop, Back
    // and Forward buttons.
    emit f.browser()->progressChange(30, 100);
    QCOMPARE(f.find<QProgressBar>("ProgressBar1")->value(), 30);
    f.browser()->busy = true;
    emit f.browser()->busyChanged(true);
    QVERIFY(f.find<QToolButton>("bStop1")->isEnabled());
    emit f.browser()->canGoBackChanged(true);
    QVERIFY(f.find<QToolButton>("bBack1")->isEnabled());
    QVERIFY(!f.find<QToolButton>("bNext1")->isEnabled());

    // The page commits: the browser replaces the placeholder and the address box shows the
    // address as sent; the search is asked for only once the document is there.
    f.browser()->commitLoad(QUrl(QStringLiteral("http://shop.example/search?q=red shoes&t=\u00e9")));
    // Once the page has committed, the browser panel is shown and Refresh is enabled.
    QVERIFY(f.shown("panWBBack"));
    QVERIFY(f.find<QToolButton>("bRefresh1")->isEnabled());
    // The address box shows the address as it was sent. The space becomes %20, and é becomes
    // %C3%A9, its UTF-8 bytes.
    QCOMPARE(address->text(), QStringLiteral("http://shop.example/search?q=red%20shoes&t=%C3%A9"));
    // The dialog stays at the address step until the document has finished loading.
    QCOMPARE(f.dialog->step(), TfrmAddWebsite::Step::EnterAddress);
    // Only after the page has finished loading does the dialog ask for a search, and the login
    // note stays hidden.
    f.browser()->endLoad(QStringLiteral("Search"));
    QVERIFY(f.shown("panTellSearch"));
    QVERIFY(!f.shown("panEnterURL"));
    QVERIFY(!f.shown("labLoginInfo"));
    QCOMPARE(f.dialog->step(), TfrmAddWebsite::Step::PerformSearch);

    // Back and Refresh are passed on to the browser once each.
    f.find<QToolButton>("bBack1")->click();
    f.find<QToolButton>("bRefresh1")->click();
    QCOMPARE(f.browser()->backCalls, 1);
    QCOMPARE(f.browser()->refreshCalls, 1);

    // A later page of the site keeps the dialog armed; no message was ever shown.
    f.browser()->finishLoad(QUrl(QStringLiteral("http://shop.example/other")), QStringLiteral("Other"));
    // A page the user visits after the search page keeps the dialog waiting for the search.
    QVERIFY(f.shown("panTellSearch"));
    QVERIFY(f.prompter.shown.isEmpty());
}

void TestAddWebsite::learnsAndSaves_data()
{
    // In each row, a login request is made before the search when loginAddress is not empty, and a
    // null name keeps the name the dialog proposes.
    QTest::addColumn<QString>("loginAddress"); // a login request sent before the search, or none
    QTest::addColumn<QByteArray>("loginBody");
    QTest::addColumn<QString>("searchAddress");
    QTest::addColumn<QByteArray>("searchBody");
    QTest::addColumn<QString>("name"); // typed over the proposed name, or null to keep it
    // The values expected in the sites columns, in the order the test reads them back. "0" and "1"
    // are the stored POST flags for the search and for the login.
    QTest::addColumn<QStringList>("row"); // site_name, site_url, site_post, is_post, login url, post, is_post

    // A GET search: the placeholder in the query is wrapped in brackets, and the other parameters
    // stay as they were.
    QTest::newRow("get") << QString() << QByteArray() << "http://shop.example/find?q=ZPQ-SEARCH-TERM&x=1"
                         << QByteArray() << QString()
                         << QStringList { "Example", "http://shop.example/find?q=[ZPQ-SEARCH-TERM]&x=1", "",
                                "0", "", "", "0" };
    // A POST login followed by a POST search. The login body is stored as it was sent, and the
    // search body gets the bracketed placeholder.
    QTest::newRow("post after a login")
        << "http://shop.example/login" << QByteArray("user=alice&pass=s3cret") << "http://shop.example/find"
        << QByteArray("q=ZPQ-SEARCH-TERM&go=1") << QString()
        << QStringList { "Example", "http://shop.example/find", "q=[ZPQ-SEARCH-TERM]&go=1", "1",
               "http://shop.example/login", "user=alice&pass=s3cret", "1" };
    QTest::newRow("login by get") << "http://shop.example/login?user=alice&pass=s3cret" << QByteArray()
                                  << "http://shop.example/find?q=ZPQ-SEARCH-TERM" << QByteArray() << QString()
                                  << QStringList { "Example", "http://shop.example/find?q=[ZPQ-SEARCH-TERM]",
                                         "", "0", "http://shop.example/login?user=alice&pass=s3cret", "",
                                         "0" };
    // The name is stored with its quotes and its outer spaces.
    QTest::newRow("name with quotes and blanks kept as typed")
        << QString() << QByteArray() << "http://shop.example/find?q=ZPQ-SEARCH-TERM" << QByteArray()
        << " My \"Best\" Shop "
        << QStringList { " My \"Best\" Shop ", "http://shop.example/find?q=[ZPQ-SEARCH-TERM]", "", "0", "",
               "", "0" };
    // A site name that is also a column name is stored as an ordinary value.
    QTest::newRow("name that is a column name")
        << QString() << QByteArray() << "http://shop.example/find?q=ZPQ-SEARCH-TERM" << QByteArray()
        << "site_url"
        << QStringList { "site_url", "http://shop.example/find?q=[ZPQ-SEARCH-TERM]", "", "0", "", "", "0" };
}

void TestAddWebsite::learnsAndSaves()
{
    QFETCH(QString, loginAddress);
    QFETCH(QByteArray, loginBody);
    QFETCH(QString, searchAddress);
    QFETCH(QByteArray, searchBody);
    QFETCH(QString, name);
    QFETCH(QStringList, row);

    Fixture f;
    // Typing a user name and password before the login request is what lets the dialog recognise
    // that request as a login.
    f.openAndArm();
    if (!loginAddress.isEmpty()) {
        f.find<QLineEdit>("txtUser")->setText(QStringLiteral("alice"));
        f.find<QLineEdit>("txtPassword")->setText(QStringLiteral("s3cret"));
        f.request(loginAddress, loginBody);
        // The login request is answered with a message and a note. The dialog keeps waiting for
        // the search.
        QCOMPARE(
            f.prompter.shown, QStringList { QStringLiteral("Got Login info - please now perform a search") });
        QVERIFY(f.shown("labLoginInfo"));
        QVERIFY(f.shown("panTellSearch"));
    }
    // The search request ends learning. The address box is locked and the name and category panel
    // opens.
    f.request(searchAddress, searchBody);
    QVERIFY(f.shown("panBottom"));
    QVERIFY(!f.shown("panTellSearch"));
    QVERIFY(!f.find<QLineEdit>("edAddress")->isEnabled());
    // The proposed name comes from the page title. With "Search - Books - Example" it is
    // "Example".
    QCOMPARE(f.find<QLineEdit>("edName")->text(), QStringLiteral("Example"));
    QVERIFY(f.find<QLineEdit>("edName")->hasFocus() || !QApplication::focusWidget());
    // Later navigations, the result page's own included, change nothing.
    f.request(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM&page=2"));
    // Once learning is over, a later request or page load leaves the learnt site as it is.
    f.browser()->finishLoad(QUrl(searchAddress), QStringLiteral("Results - Other"));
    QVERIFY(!f.shown("panTellSearch"));

    // What was learnt can be seen before it is saved: the templates as Save writes them, with a
    // preview of the exact request.
    f.find<QPushButton>("bShowRequest")->click();
    // The preview dialog's text is read, and the dialog closed, before anything is saved.
    auto *shown = f.dialog->findChild<QDialog *>(QStringLiteral("dlgLearntRequest"));
    QVERIFY(shown && shown->isVisible());
    const QString text
        = shown->findChild<QPlainTextEdit *>(QStringLiteral("txtLearntRequest"))->toPlainText();
    shown->close();
    // Even though the login body in the "post after a login" row carries s3cret, the preview does
    // not show it.
    QVERIFY2(!text.contains(QStringLiteral("s3cret")), qPrintable(text)); // the login's password is masked
    // The preview's Address and Body lines match the values Save writes. The Body line appears
    // only when there is a body.
    QVERIFY2(text.contains(QStringLiteral("Address:  ") + row.at(1) + QLatin1Char('\n')), qPrintable(text));
    QCOMPARE(
        text.contains(QStringLiteral("Body:     ") + row.at(2) + QLatin1Char('\n')), !row.at(2).isEmpty());
    // "Method:   POST" appears whenever either the search or the login step is a POST.
    QCOMPARE(text.contains(QStringLiteral("Method:   POST")),
        row.at(3) == QLatin1String("1") || row.at(6) == QLatin1String("1"));
    // Without a login there is a single "none" line. With a login, its own Method line follows the
    // heading.
    if (row.at(4).isEmpty())
        QVERIFY(text.contains(QStringLiteral("Login step: none\n")));
    else
        QVERIFY(text.contains(QStringLiteral("Login step (sent before the search in every search run)\n"
                                             "  Method:   ")
            + (row.at(6) == QLatin1String("1") ? QStringLiteral("POST") : QStringLiteral("GET"))));
    // Fills the stored templates with the preview term, in the same way as a real search run, to
    // predict the exact address the preview shows.
    const FilledRequest exact
        = FillPlaceholders(row.at(1), row.at(2), { { QStringLiteral("ZPQ-SEARCH-TERM"), kPreviewTerm } });
    QVERIFY2(text.contains(QStringLiteral("Exact request for the term \"red shoes\"\n  ")
                 + (row.at(2).isEmpty() ? QStringLiteral("GET ") : QStringLiteral("POST ")) + exact.address
                 + QLatin1Char('\n')),
        qPrintable(text));

    // Types over the proposed name only when the row supplies one.
    if (!name.isNull())
        f.find<QLineEdit>("edName")->setText(name);
    auto *save = f.find<QPushButton>("bOK");
    // Save stays disabled until a category is chosen. Index 1 picks News.
    QVERIFY(!save->isEnabled()); // no category yet
    f.find<QComboBox>("lstCategories")->setCurrentIndex(1);
    QVERIFY(save->isEnabled());
    save->click();

    // After saving, the dialog closes with tag 1. The host is asked to tick category 1, and it
    // counts two dirty marks.
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.dialog->tag(), 1);
    QCOMPARE(f.host.ticked, QList<int> { 1 });
    QCOMPARE(f.host.dirty, 2);
    ResultTable sites = f.sites();
    QCOMPARE(sites.rowCount(), 1);
    // Category 2 is the id of News, the host category at index 1.
    QCOMPARE(sites.integer(QStringLiteral("Category")), 2);
    const QStringList columns { "site_name", "site_url", "site_post", "is_post", "login_site_url",
        "login_site_post", "login_is_post" };
    QStringList stored;
    for (const QString &column : columns)
        stored << sites.text(column);
    QCOMPARE(stored, row);
    // The user name and password are not stored in the sites table, and no question was asked.
    QCOMPARE(sites.text(QStringLiteral("login_username")), QString());
    QCOMPARE(sites.text(QStringLiteral("login_password")), QString());
    QVERIFY(f.prompter.kinds.count(QStringLiteral("question")) == 0);
}

void TestAddWebsite::keepsHowTheFormSends_data()
{
    // The address as the browser reports it, which can still hold escapes that the QUrl given to
    // the navigation has lost.
    QTest::addColumn<QString>("exactAddress"); // as the browser reports the form's request
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("enctype");
    QTest::addColumn<QString>("storedUrl");
    // Whether the save should create the extras table.
    QTest::addColumn<bool>("extrasRow");

    // The navigation's QUrl (below) has lost the escape the form sent.
    QTest::newRow("form in windows-1252, multipart")
        << "http://shop.example/find?q=ZPQ-SEARCH-TERM&x=%7E"
        << "windows-1252"
        << "multipart/form-data"
        << "http://shop.example/find?q=[ZPQ-SEARCH-TERM]&x=%7E" << true;
    // A UTF-8 form still stores its charset and enctype.
    QTest::newRow("utf-8 form") << "http://shop.example/find?q=ZPQ-SEARCH-TERM&x=%7E"
                                << "UTF-8"
                                << "application/x-www-form-urlencoded"
                                << "http://shop.example/find?q=[ZPQ-SEARCH-TERM]&x=%7E" << true;
    // With no form details, the address comes from the navigation's QUrl, where ~ is no longer
    // escaped as %7E.
    QTest::newRow("no form: the navigation's address")
        << QString() << QString() << QString() << "http://shop.example/find?q=[ZPQ-SEARCH-TERM]&x=~" << false;
}

void TestAddWebsite::keepsHowTheFormSends()
{
    QFETCH(QString, exactAddress);
    QFETCH(QString, charset);
    QFETCH(QString, enctype);
    QFETCH(QString, storedUrl);
    QFETCH(bool, extrasRow);

    // A site saved before the extras table exists. Once the new site is saved, that site must
    // still read back as having no extras.
    Fixture f;
    // A site saved earlier without extras keeps having none.
    f.db.execute(
        QStringLiteral("INSERT INTO sites(Category, site_name, site_url) VALUES (1, 'old', 'http://o/')"));
    f.openAndArm();
    // The details of the form as the page sent it. When they are empty, the navigation is reported
    // as an ordinary request.
    SentForm sent;
    sent.address = exactAddress;
    sent.charset = charset;
    sent.enctype = enctype;
    emit f.browser()->beforeNavigate(
        QUrl(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM&x=~")), QByteArray(), true, sent);
    QVERIFY(f.shown("panBottom"));
    // Saves into the first category. Tag 1 shows that the save went through.
    f.find<QComboBox>("lstCategories")->setCurrentIndex(0);
    f.find<QPushButton>("bOK")->click();
    QCOMPARE(f.dialog->tag(), 1);

    // Reads the new site by leaving out the earlier one.
    const ResultTable site
        = f.db.query(QStringLiteral("SELECT ID, site_url FROM sites WHERE site_name <> 'old'"));
    QCOMPARE(site.text(QStringLiteral("site_url")), storedUrl);
    SiteExtras extras(f.db);
    const SiteRecipe saved = extras.read(site.integer(QStringLiteral("ID")));
    // The extras table exists only when the new site had form details to keep.
    QCOMPARE(f.db.tableExists(QString::fromLatin1(SiteExtras::kTable)), extrasRow);
    // The expected recipe holds only the charset and enctype, and only when there was a form.
    SiteRecipe expected;
    if (extrasRow) {
        expected.charset = charset;
        expected.enctype = enctype;
    }
    QCOMPARE(saved, expected);
    // Reading the earlier site, id 1, gives an empty recipe, whether or not the table now exists.
    QCOMPARE(extras.read(1), SiteRecipe());
}

void TestAddWebsite::saveNeedsNameAndCategory()
{
    {
        // The first block checks the name rule, and the second checks a project with no
        // categories.
        Fixture f;
        // A page title made only of dashes gives the dialog no name to propose.
        f.openAndArm(QStringLiteral("---"));
        f.request(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM"));
        // A title of separators only proposes no name.
        QCOMPARE(f.find<QLineEdit>("edName")->text(), QString());
        f.find<QComboBox>("lstCategories")->setCurrentIndex(0);
        auto *save = f.find<QPushButton>("bOK");
        // With a category chosen, an empty name or a name of spaces alone keeps Save disabled. Any
        // other character, even after a space, enables it.
        QVERIFY(!save->isEnabled());
        f.find<QLineEdit>("edName")->setText(QStringLiteral("   "));
        QVERIFY(!save->isEnabled());
        f.find<QLineEdit>("edName")->setText(QStringLiteral(" x"));
        QVERIFY(save->isEnabled());
    }
    {
        Fixture f;
        // With no categories, the box is empty and Save cannot be used even after a site has been
        // learnt.
        f.host.names.clear();
        f.host.ids.clear();
        f.openAndArm();
        f.request(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM"));
        QCOMPARE(f.find<QComboBox>("lstCategories")->count(), 0);
        QVERIFY(!f.find<QPushButton>("bOK")->isEnabled());
    }
}

void TestAddWebsite::abandoningALearntSiteAsks()
{
    // Closing before anything is learnt asks nothing. Once a site is learnt, Cancel asks first.
    Fixture f;
    f.openAndArm();
    // Not learnt yet: the close box closes without a question.
    f.dialog->close();
    QVERIFY(!f.dialog->isVisible());
    QVERIFY(f.prompter.shown.isEmpty());

    f.openAndArm();
    f.request(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM"));
    // The first answer is no, which keeps the dialog open. The second is yes, which closes it.
    f.prompter.answers = { false, true };
    f.find<QPushButton>("bCancel")->click();
    QVERIFY(f.dialog->isVisible());
    f.find<QPushButton>("bCancel")->click();
    QVERIFY(!f.dialog->isVisible());
    // Each Cancel asks the same question. Abandoning stores nothing, leaves tag at 0, and tells
    // the host nothing.
    QCOMPARE(f.prompter.shown, QStringList(2, QStringLiteral("Are you sure you wish to abandon this site?")));
    QCOMPARE(f.dialog->tag(), 0);
    QCOMPARE(f.sites().rowCount(), 0);
    QCOMPARE(f.host.dirty, 0);
    QCOMPARE(f.host.fieldsChanged, 0);

    // Escape leaves as Cancel does: at once before anything is learnt, after the question once a
    // site is learnt.
    f.prompter.clear();
    f.openAndArm();
    // Before anything is learnt, Escape closes the dialog without asking.
    QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
    QVERIFY(!f.dialog->isVisible());
    QVERIFY(f.prompter.shown.isEmpty());
    f.openAndArm();
    f.request(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM"));
    // Once a site is learnt, Escape asks, and a no keeps the dialog open.
    f.prompter.answers = { false };
    QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.prompter.shown, QStringList { QStringLiteral("Are you sure you wish to abandon this site?") });
}

void TestAddWebsite::canBeLeftBeforeAnythingIsLearnt_data()
{
    // The dialog is tested both before any page has loaded and after the search page has loaded.
    QTest::addColumn<bool>("armed");
    QTest::newRow("no page yet") << false;
    QTest::newRow("search page loaded") << true;
}

void TestAddWebsite::canBeLeftBeforeAnythingIsLearnt()
{
    QFETCH(bool, armed);
    Fixture f;
    if (armed) {
        f.openAndArm();
    } else {
        QVERIFY(f.dialog->prepare());
        f.dialog->show();
    }
    QVERIFY(!f.shown("panBottom"));
    // Close is offered while nothing is learnt. It closes without asking and leaves tag at 0.
    QVERIFY(f.shown("bClose"));
    f.find<QPushButton>("bClose")->click();
    QVERIFY(!f.dialog->isVisible());
    QVERIFY(f.prompter.shown.isEmpty());
    QCOMPARE(f.dialog->tag(), 0);
}

void TestAddWebsite::enterInSiteNameSaves()
{
    Fixture f;
    f.openAndArm();
    f.request(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM"));
    QVERIFY(f.shown("panBottom"));
    // Once a site is learnt, the Close button gives way to Save and Cancel.
    QVERIFY(!f.shown("bClose"));
    auto *name = f.find<QLineEdit>("edName");
    // No category yet: Save is disabled and Enter does nothing.
    QTest::keyClick(name, Qt::Key_Return);
    // Enter in the name box saves only when Save is enabled. With no category chosen it stores
    // nothing.
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.sites().rowCount(), 0);
    f.find<QComboBox>("lstCategories")->setCurrentIndex(1);
    QVERIFY(f.find<QPushButton>("bOK")->isEnabled());
    // After a category is chosen, Enter saves and closes the dialog with tag 1.
    QTest::keyClick(name, Qt::Key_Return);
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.dialog->tag(), 1);
    QCOMPARE(f.sites().rowCount(), 1);
}

void TestAddWebsite::addressBoxFollowsThePage()
{
    Fixture f;
    f.openAndArm();
    auto *address = f.find<QLineEdit>("edAddress");
    // The address box shows the address of the page that loaded, not what was typed, and it
    // follows later pages.
    QCOMPARE(address->text(), QStringLiteral("http://shop.example/search"));
    f.browser()->finishLoad(
        QUrl(QStringLiteral("https://shop.example/search/books")), QStringLiteral("Books"));
    QCOMPARE(address->text(), QStringLiteral("https://shop.example/search/books"));
}

void TestAddWebsite::unusableAddressesGetAPlainMessage_data()
{
    QTest::addColumn<QString>("address");
    // Only the web address is sent to the browser. The file address, the plain path and the other
    // scheme are refused before anything loads.
    QTest::addColumn<bool>("sent"); // whether the browser was asked to load it
    QTest::newRow("does not load") << QStringLiteral("http://nowhere.invalid/") << true;
    QTest::newRow("file address") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("plain path") << QStringLiteral("/etc/passwd") << false;
    QTest::newRow("other scheme") << QStringLiteral("ftp://files.example/") << false;
}

void TestAddWebsite::unusableAddressesGetAPlainMessage()
{
    QFETCH(QString, address);
    QFETCH(bool, sent);
    Fixture f;
    QVERIFY(f.dialog->prepare());
    f.dialog->show();
    f.find<QLineEdit>("edAddress")->setText(address);
    QTest::keyClick(f.find<QLineEdit>("edAddress"), Qt::Key_Return);
    QCOMPARE(f.browser()->navigations.size(), sent ? 1 : 0);
    // The load of a host that does not exist ends in failure.
    if (sent)
        f.browser()->finishLoad(QUrl(address), QString(), false);
    QVERIFY(f.prompter.shown.isEmpty());
    // The problem is explained in a label inside the dialog, not in a message box, and the dialog
    // stays at the address step.
    QVERIFY(f.shown("labAddressProblem"));
    QVERIFY(!f.find<QLabel>("labAddressProblem")->text().isEmpty());
    QVERIFY(!f.shown("panTellSearch"));
    QCOMPARE(f.dialog->step(), TfrmAddWebsite::Step::EnterAddress);

    // A good address afterwards puts the guidance back and arms the learner.
    f.find<QLineEdit>("edAddress")->setText(QStringLiteral("shop.example/search"));
    QTest::keyClick(f.find<QLineEdit>("edAddress"), Qt::Key_Return);
    // A page that loads afterwards hides the label and moves on to waiting for a search.
    f.browser()->finishLoad(QUrl(QStringLiteral("http://shop.example/search")), QStringLiteral("Search"));
    QVERIFY(!f.shown("labAddressProblem"));
    QVERIFY(f.shown("panTellSearch"));
}

void TestAddWebsite::goAfterLearningStartsOver()
{
    Fixture f;
    f.openAndArm();
    f.request(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM"));
    QVERIFY(f.shown("panBottom"));

    // Go throws away what was learnt. The name, the template and the panels go back to the address
    // step, and the address is sent again, which makes it the second navigation.
    f.find<QPushButton>("bGo")->click();
    QVERIFY(!f.shown("panBottom"));
    QVERIFY(!f.shown("panTellSearch"));
    QVERIFY(f.shown("panEnterURL"));
    QVERIFY(f.find<QLineEdit>("edAddress")->isEnabled());
    QCOMPARE(f.find<QLineEdit>("edName")->text(), QString());
    QCOMPARE(f.dialog->addressTemplate(), QString());
    QCOMPARE(f.browser()->navigations.size(), 2);

    // Nothing is learnt until the next page has loaded; then the next search is.
    f.request(QStringLiteral("http://shop.example/search?q=ZPQ-SEARCH-TERM"));
    // A request made before the new page has loaded is not learnt.
    QVERIFY(!f.shown("panBottom"));
    f.browser()->finishLoad(
        QUrl(QStringLiteral("http://shop.example/search")), QStringLiteral("Shop | Books"));
    QVERIFY(f.shown("panTellSearch"));
    // The new search is learnt with its own parameter s. The name comes from the title "Shop |
    // Books".
    f.request(QStringLiteral("http://shop.example/find?s=ZPQ-SEARCH-TERM"));
    QCOMPARE(f.dialog->addressTemplate(), QStringLiteral("http://shop.example/find?s=[ZPQ-SEARCH-TERM]"));
    QCOMPARE(f.find<QLineEdit>("edName")->text(), QStringLiteral("Books"));
}

void TestAddWebsite::gridPostsReachLearnerAndHost()
{
    Fixture f;
    f.openAndArm();
    // The keyword grid's model is a QSqlTableModel over the keywords table.
    auto *grid = f.dialog->keywordGrid();
    QSqlTableModel *model = qobject_cast<QSqlTableModel *>(grid->view()->model());
    QVERIFY(model);
    const int searchText = model->fieldIndex(QStringLiteral("Search_Text"));

    // Typed but not posted: the learner still scans the stored value.
    QVERIFY(model->setData(model->index(0, searchText), QStringLiteral("ZPQ-NEW")));
    // A value typed into the grid but not posted is not used yet, so this request is not learnt.
    f.request(QStringLiteral("http://shop.example/find?q=ZPQ-NEW"));
    QVERIFY(!f.shown("panBottom"));

    // Posting the row writes it to the table. After that the same request is learnt, with the new
    // value as its placeholder.
    f.dialog->findChild<QToolButton *>(QStringLiteral("nbPost"))->click();
    QCOMPARE(
        f.db.query(QStringLiteral("SELECT Search_Text FROM keywords")).text(0, 0), QStringLiteral("ZPQ-NEW"));
    f.request(QStringLiteral("http://shop.example/find?q=ZPQ-NEW"));
    QCOMPARE(f.dialog->addressTemplate(), QStringLiteral("http://shop.example/find?q=[ZPQ-NEW]"));

    // The panel is rebuilt at the close attempt, also when the close is refused, and only once.
    f.prompter.answers = { false, true };
    // The first close is refused by a no. The host is told once that the search fields changed and
    // once that the project changed, and the second close does not tell it again.
    f.dialog->close();
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.host.fieldsChanged, 1);
    QCOMPARE(f.host.dirty, 1);
    f.dialog->close();
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.host.fieldsChanged, 1);

    // A cell still being edited when the dialog closes is posted, not lost.
    f.openAndArm();
    model = qobject_cast<QSqlTableModel *>(f.dialog->keywordGrid()->view()->model());
    // Changes a cell without posting it. Closing the dialog writes the value, and the host is told
    // about the fields again.
    QVERIFY(model->setData(
        model->index(0, model->fieldIndex(QStringLiteral("Keyword"))), QStringLiteral("Title")));
    f.dialog->close();
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.db.query(QStringLiteral("SELECT Keyword FROM keywords")).text(0, 0), QStringLiteral("Title"));
    QCOMPARE(f.host.fieldsChanged, 2);
    // Closed dialog, closed connection.
    QVERIFY(!f.dialog->keywordGrid()->isOpen());
}

void TestAddWebsite::gridThatCannotOpenKeepsDialogShut()
{
    Fixture f;
    // Without a keywords table, the dialog does not open. execAddWebsite returns false after one
    // warning, and no site is added.
    f.db.execute(QStringLiteral("DROP TABLE keywords"));
    QVERIFY(!f.dialog->execAddWebsite());
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.prompter.shown,
        QStringList {
            QStringLiteral("Unable to read keyword table, database may be corrupt - Please try again") });
    QCOMPARE(f.prompter.kinds, QStringList { QStringLiteral("warning") });
    QCOMPARE(f.host.sitesAdded, 0);
}

void TestAddWebsite::keywordReadErrorWarnsOnce()
{
    Fixture f;
    f.openAndArm();
    // Renaming the table makes reading the keywords fail while a request is being checked.
    f.db.execute(QStringLiteral("ALTER TABLE keywords RENAME TO keywords_old"));
    f.request(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM"));
    // Two failing requests produce a single warning. Its text starts with the fixed message and
    // goes on to name the table.
    f.request(QStringLiteral("http://shop.example/frame?q=ZPQ-SEARCH-TERM"));
    QVERIFY(!f.shown("panBottom"));
    QCOMPARE(f.prompter.kinds, QStringList { QStringLiteral("warning") });
    QVERIFY(f.prompter.shown.first().startsWith(
        QStringLiteral("Error Reading from Database - please contact tech support.\r\n")));
    QVERIFY(f.prompter.shown.first().contains(QStringLiteral("keywords")));

    // With the table restored, the same request is learnt.
    f.db.execute(QStringLiteral("ALTER TABLE keywords_old RENAME TO keywords"));
    f.request(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM"));
    QVERIFY(f.shown("panBottom"));
}

void TestAddWebsite::savedLoginKeepsItsPasswordInTheSecretStore()
{
    Fixture f;
    // The dialog is given the login secrets, which are backed by a fake store, before any login is
    // learnt.
    FakeSecretStore store;
    LoginSecrets secrets(f.db, store);
    f.dialog->setLoginSecrets(&secrets);
    f.openAndArm();
    f.find<QLineEdit>("txtUser")->setText(QStringLiteral("alice"));
    f.find<QLineEdit>("txtPassword")->setText(QStringLiteral("s3cr&t"));
    // A field whose name says nothing: the typed password tells where it is.
    f.request(QStringLiteral("http://shop.example/login"), "user=alice&k=s3cr%26t&go=1");
    f.request(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM"));
    f.find<QComboBox>("lstCategories")->setCurrentIndex(1);
    f.find<QPushButton>("bOK")->click();
    QCOMPARE(f.dialog->tag(), 1);

    ResultTable sites = f.sites();
    QCOMPARE(sites.text(QStringLiteral("login_site_url")), QStringLiteral("http://shop.example/login"));
    // The stored body keeps the other fields. The password is replaced by the encoded
    // [ZPQ-PASSWORD] placeholder.
    QCOMPARE(sites.text(QStringLiteral("login_site_post")),
        QStringLiteral("user=alice&k=%5BZPQ-PASSWORD%5D&go=1"));
    // The recipe names a secret, and the store ends up holding the password as typed. The test
    // waits up to 2000 ms for it to arrive.
    const SiteRecipe stored = CatalogueStore(f.db).recipe(sites.text(QStringLiteral("ID")));
    QVERIFY(!stored.loginSecret.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(store.secrets.value(stored.loginSecret), QStringLiteral("s3cr&t"), 2000);
}

void TestAddWebsite::failedInsertWarnsAndAsks()
{
    Fixture f;
    f.openAndArm();
    f.find<QLineEdit>("txtUser")->setText(QStringLiteral("alice"));
    f.find<QLineEdit>("txtPassword")->setText(QStringLiteral("s3cret"));
    f.request(QStringLiteral("http://shop.example/login"), "u=alice&p=s3cret");
    f.request(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM"));
    f.find<QComboBox>("lstCategories")->setCurrentIndex(0);
    // Renaming the sites table makes the insert fail at Save.
    f.db.execute(QStringLiteral("ALTER TABLE sites RENAME TO sites_old"));
    f.prompter.clear();
    // The single no refuses the abandon question that follows the warning.
    f.prompter.answers = { false };
    f.find<QPushButton>("bOK")->click();

    // A failed save shows the database error and then asks whether to abandon the site.
    QCOMPARE(f.prompter.kinds, (QStringList { QStringLiteral("warning"), QStringLiteral("question") }));
    QVERIFY(f.prompter.shown.first().startsWith(
        QStringLiteral("Error writing to Database - please contact tech support.\r\nno such table")));
    QCOMPARE(f.prompter.shown.last(), QStringLiteral("Are you sure you wish to abandon this site?"));
    // After refusing, the dialog stays open with tag 0. The host has one dirty mark and no tick,
    // and the learnt login has been cleared.
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.dialog->tag(), 0);
    QCOMPARE(f.host.dirty, 1);
    QVERIFY(f.host.ticked.isEmpty());
    QVERIFY(!f.shown("labLoginInfo"));
    QCOMPARE(f.dialog->loginAddress(), QString());
    QCOMPARE(f.dialog->loginBody(), QString());
}

void TestAddWebsite::theAddressBoxKeysAreABrowsers()
{
    Fixture f;
    QVERIFY(f.dialog->prepare());
    f.dialog->show();
    // The window has to be active before focus changes can be seen.
    QApplication::setActiveWindow(f.dialog.get());
    QVERIFY(QTest::qWaitForWindowActive(f.dialog.get()));
    auto *address = f.find<QLineEdit>("edAddress");
    address->setFocus();
    address->setText(QStringLiteral("shop.example/search"));
    // Enter loads the page, and the keys go to the page once it is there: the placeholder is typed
    // into the site's search box, not the address.
    QTest::keyClick(address, Qt::Key_Return);
    // Enter leaves the focus in the address box while the page loads.
    QVERIFY(address->hasFocus());
    f.browser()->finishLoad(QUrl(QStringLiteral("http://shop.example/search")), QStringLiteral("Search"));
    // Once the page has loaded, the focus moves to the browser, so typed keys reach the page.
    QTRY_VERIFY(f.browser()->hasFocus());

    // Ctrl+L selects the address; Escape gives up what was typed there.
    QTest::keyClick(f.browser(), Qt::Key_L, Qt::ControlModifier);
    // Ctrl+L in the browser moves the focus to the address box and selects the whole address.
    QVERIFY(address->hasFocus());
    QCOMPARE(address->selectedText(), QStringLiteral("http://shop.example/search"));
    QTest::keyClicks(address, QStringLiteral("elsewhere"));
    QCOMPARE(address->text(), QStringLiteral("elsewhere"));
    // Escape puts back the page's address in place of what was typed, without closing the dialog
    // or asking anything.
    QTest::keyClick(address, Qt::Key_Escape);
    QCOMPARE(address->text(), QStringLiteral("http://shop.example/search"));
    QVERIFY(f.dialog->isVisible());
    QVERIFY(f.prompter.shown.isEmpty());
}

void TestAddWebsite::learnsByTyping_data()
{
    QTest::addColumn<QString>("typed");
    // Each sign is a kind followed by an address. The kind chooses which browser signal the test
    // emits after, or before, the typing record.
    QTest::addColumn<QString>("sign"); // what follows the typed search
    QTest::addColumn<bool>("learnt");

    // A script's request whose address carries the placeholder, in lower case, counts as the
    // search.
    QTest::newRow("a script's fetch carries the placeholder, lower-cased")
        << "ZPQ-SEARCH-TERM"
        << "request http://shop.example/api?q=zpq-search-term" << true;
    QTest::newRow("the page's address changes in place") << "ZPQ-SEARCH-TERM"
                                                         << "address http://shop.example/search?q=1" << true;
    QTest::newRow("a page loads that no request learnt")
        << "ZPQ-SEARCH-TERM"
        << "load http://shop.example/find?q=zpq-search-term" << true;
    QTest::newRow("a script's post carrying it in its body") << "ZPQ-SEARCH-TERM"
                                                             << "body http://shop.example/api/search" << true;
    QTest::newRow("a script's post that overtook the report of the typing")
        << "ZPQ-SEARCH-TERM"
        << "early-body http://shop.example/api/search" << true;
    // A POST whose body lacks the placeholder is not taken as the search.
    QTest::newRow("a cookie banner's post, its body without it")
        << "ZPQ-SEARCH-TERM"
        << "post http://shop.example/consent" << false;
    QTest::newRow("a new address that overtook the report of the typing")
        << "ZPQ-SEARCH-TERM"
        << "early-address http://shop.example/search#q=1" << true;
    QTest::newRow("a request that does not carry it") << "ZPQ-SEARCH-TERM"
                                                      << "request http://shop.example/pixel.gif" << false;
    // Typing that lacks the placeholder teaches nothing, even when the address then changes.
    QTest::newRow("typing without the placeholder") << "something else"
                                                    << "address http://shop.example/search?q=1" << false;
}

void TestAddWebsite::learnsByTyping()
{
    QFETCH(QString, typed);
    QFETCH(QString, sign);
    QFETCH(bool, learnt);
    Fixture f;
    f.openAndArm();
    FakeBrowser *browser = f.browser();
    // The page must be watching its requests once the dialog is armed. Otherwise the signals below
    // would not be looked at.
    QVERIFY(browser->watchingRequests);
    // Splits the sign at the first space into its kind and its address.
    const QString kind = sign.section(QLatin1Char(' '), 0, 0);
    const QUrl url(sign.section(QLatin1Char(' '), 1));
    // The page's request, or its new address, may reach Korvalt before the report of the typing
    // that set it off.
    const QString searchBody = QStringLiteral("{\"query\":\"ZPQ-SEARCH-TERM\"}");
    // The early kinds send their signal before the typing record, which is emitted next.
    if (kind == QLatin1String("early-body"))
        emit browser->bodySent(url, searchBody);
    if (kind == QLatin1String("early-address"))
        emit browser->addressChanged(url);
    emit browser->typingRecorded(typedRecord(typed));
    if (kind == QLatin1String("request")) {
        emit browser->requestMade(url);
    } else if (kind == QLatin1String("post")) {
        emit browser->requestMade(url, "POST");
        emit browser->bodySent(url, QStringLiteral("consent=all"));
    } else if (kind == QLatin1String("body")) {
        emit browser->requestMade(url, "POST");
        emit browser->bodySent(url, searchBody);
    } else if (kind == QLatin1String("address")) {
        // The browser's current address is updated along with the signal, as a real page's would
        // be.
        browser->currentUrl = url;
        emit browser->addressChanged(url);
    } else if (kind == QLatin1String("load")) {
        // The form's request, with the text the page's script changed: nothing to learn from it.
        emit browser->beforeNavigate(url, QByteArray(), true);
        // The results page loads without any request having been learnt.
        browser->finishLoad(url, QStringLiteral("Results - Books - Example"));
    }
    // When nothing is learnt, the dialog is not left waiting, it keeps asking for a search, and it
    // does not report that the site was learnt by typing.
    if (!learnt) {
        QVERIFY(!f.dialog->awaitingTypedSearch());
        QVERIFY(f.shown("panTellSearch"));
        QVERIFY(!f.dialog->learntByTyping());
        return;
    }
    // Learning may finish only after the signal has been handled, so the test waits for the panel.
    QTRY_VERIFY(f.shown("panBottom"));
    QVERIFY(f.dialog->learntByTyping());
    QVERIFY(f.find<QLabel>("labReplayWay")->text().startsWith(QStringLiteral("Site learnt (by typing)")));
    QCOMPARE(f.dialog->replayMode(), SiteRecipe::modeText(SiteRecipe::Way::Typing));
    f.find<QComboBox>("lstCategories")->setCurrentIndex(0);
    f.find<QPushButton>("bOK")->click();
    QCOMPARE(f.dialog->tag(), 1);
    const ResultTable site = f.sites();
    // A site learnt by typing is stored with the page's address and no body. The typing record,
    // with the typed value replaced by [ZPQ-SEARCH-TERM], goes into the extras.
    QCOMPARE(site.text(QStringLiteral("site_url")), QStringLiteral("http://shop.example/search"));
    QVERIFY(site.text(QStringLiteral("site_post")).isEmpty());
    const SiteRecipe extras = SiteExtras(f.db).read(site.integer(QStringLiteral("ID")));
    QVERIFY(extras.chosenWay() == SiteRecipe::Way::Typing);
    QCOMPARE(extras.typing.toJson(),
        QStringLiteral("{\"fields\":[{\"locator\":{\"id\":\"q\",\"index\":0,\"name\":\"q\"},"
                       "\"value\":\"[ZPQ-SEARCH-TERM]\"}],\"page\":\"http://shop.example/search\","
                       "\"submit\":{\"field\":0,\"how\":\"enter\"}}"));
}

void TestAddWebsite::aLearntRequestGoesBeforeTyping()
{
    Fixture f;
    f.openAndArm();
    FakeBrowser *browser = f.browser();
    // The engine sees the form's request before the form's report pairs with its navigation.
    emit browser->typingRecorded(typedRecord(QStringLiteral("ZPQ-SEARCH-TERM")));
    // The request that follows the typing has the placeholder in its address, and the form's
    // navigation then reports it.
    emit browser->requestMade(QUrl(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM")));
    f.request(QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM"));
    QVERIFY(f.shown("panBottom"));
    // The request is learnt. The typing is not what the dialog learnt, and no replay way has been
    // chosen yet.
    QVERIFY(!f.dialog->awaitingTypedSearch());
    QVERIFY(!f.dialog->learntByTyping());
    QCOMPARE(f.dialog->addressTemplate(), QStringLiteral("http://shop.example/find?q=[ZPQ-SEARCH-TERM]"));
    // Typing stays at hand should the site later refuse its request.
    QVERIFY(f.dialog->typingRecord().toJson().contains(QStringLiteral("[ZPQ-SEARCH-TERM]")));
    QVERIFY(f.dialog->replayMode().isEmpty());
}

void TestAddWebsite::checkDecidesTheWay_data()
{
    // Whether the replay check gives its verdict before Save.
    QTest::addColumn<bool>("verdictBeforeSave");
    QTest::addColumn<QString>("storedMode");
    QTest::newRow("the check picks typing") << true << SiteRecipe::modeText(SiteRecipe::Way::Typing);
    QTest::newRow("a save before the verdict keeps what is known") << false << QString();
}

void TestAddWebsite::checkDecidesTheWay()
{
    QFETCH(bool, verdictBeforeSave);
    QFETCH(QString, storedMode);
    const QString results = QStringLiteral("http://shop.example/find?q=ZPQ-SEARCH-TERM");
    const QString resultTitle = QStringLiteral("Results - Books - Example");
    Fixture f;
    f.openAndArm();
    FakeBrowser *page = f.browser();
    // The typing record and then the form's request are learnt before the results page has loaded.
    emit page->typingRecorded(typedRecord(QStringLiteral("ZPQ-SEARCH-TERM")));
    f.request(results);
    // The check waits for the page the user is shown: a repeat must give the same.
    QVERIFY(!f.dialog->checkingReplay());
    // The check has not started yet, and no second browser exists.
    QCOMPARE(f.browsers.created.size(), 1);
    page->finishLoad(QUrl(results), resultTitle);
    // When the results page loads, the check starts and its label says so.
    QVERIFY(f.dialog->checkingReplay());
    QCOMPARE(f.find<QLabel>("labReplayWay")->text(),
        QStringLiteral("Checking that this search can be repeated\u2026"));
    QPointer<ReplayWayCheck> check = f.dialog->findChild<ReplayWayCheck *>();
    QVERIFY(check);
    // First the learnt request, filled with the placeholders the user searched for.
    QPointer<FakeBrowser> request = f.browsers.latest();
    // The check's first browser is a new one. It loads the learnt address once, as it is.
    QVERIFY(request != page);
    QCOMPARE(request->navigations.size(), 1);
    QCOMPARE(request->navigations.first().address, results);
    if (verdictBeforeSave) {
        // The site refuses the repeated request; typing into its page gives the user's page.
        request->finishLoad(QUrl(results), QStringLiteral("Session expired"));
        // Once the repeated request is refused, the check opens another busy browser on the search
        // page.
        QPointer<FakeBrowser> typing;
        QTRY_VERIFY((typing = f.browsers.latest()) && typing != request && typing->busy);
        QCOMPARE(typing->navigations.first().address, QStringLiteral("http://shop.example/search"));
        typing->finishLoad(QUrl(QStringLiteral("http://shop.example/search")), QStringLiteral("Search"));
        // The typing browser gets one typing, with the value that was learnt. Its results page has
        // the same title as the one the user saw.
        QTRY_COMPARE(typing->typings.size(), 1);
        QCOMPARE(typing->typings.first().values, QStringList { QStringLiteral("ZPQ-SEARCH-TERM") });
        typing->finishLoad(QUrl(results), resultTitle);
        // The verdict says the site will be searched by typing, and the dialog's replay message
        // has the same text.
        QTRY_VERIFY(!f.dialog->checkingReplay());
        QCOMPARE(f.find<QLabel>("labReplayWay")->text(),
            QStringLiteral("This site does not accept a repeated request; Korvalt will type the terms into "
                           "its page."));
        QCOMPARE(f.dialog->replayMessage(), f.find<QLabel>("labReplayWay")->text());
    }
    // Saves in both rows, with or without a verdict.
    f.find<QComboBox>("lstCategories")->setCurrentIndex(0);
    f.find<QPushButton>("bOK")->click();
    QCOMPARE(f.dialog->tag(), 1);
    // The check is over either way: it goes, and its browsers with it.
    QTRY_VERIFY(!check);
    // Saving ends the check. The check and its request browser are destroyed, as the QPointers
    // becoming null show.
    QTRY_VERIFY(!request);
    const ResultTable site = f.sites();
    const SiteRecipe extras = SiteExtras(f.db).read(site.integer(QStringLiteral("ID")));
    // The mode stored is Typing when the verdict came first, and empty when it did not. The result
    // title and the typing record are stored either way.
    QCOMPARE(SiteRecipe::modeText(extras.way), storedMode);
    QCOMPARE(extras.resultTitle, resultTitle);
    QVERIFY(extras.typing.toJson().contains(QStringLiteral("[ZPQ-SEARCH-TERM]")));
}

QTEST_MAIN(TestAddWebsite)
#include "tst_addwebsite.moc"
