// The catalogue commands in the main window: an engine list imported into a new category, checked
// in the background and undone; nothing written when the list is cancelled or the file is bad; a
// catalogue exported and imported into a new project without its password; Save ends the Undo.
#include "core/exchange/browserengines.h"
#include "core/exchange/cataloguefile.h"
#include "core/store/cataloguestore.h"
#include "core/store/sitelistmodel.h"
#include "fakebrowser.h"
#include "gui/exchange/catalogueexchange.h"
#include "gui/exchange/importsites.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/selection/siteselection.h"
#include "gui/sites/sitetesting.h"
#include "mainwindowharness.h"
#include "projectfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Builds the LoadOutcome a fake browser reports at the end of a load. A status of 400 or above
// becomes HttpError and anything lower becomes Loaded; the status itself is kept. For example,
// answer(404) is an HttpError carrying 404 and answer(200) is Loaded.
LoadOutcome answer(int status)
{
    LoadOutcome outcome;
    outcome.kind = status >= 400 ? LoadOutcome::Kind::HttpError : LoadOutcome::Kind::Loaded;
    outcome.httpStatus = status;
    return outcome;
}

// Builds a browser engine list and compresses it with compressMozLz4, in the form the import reads
// from a search.json.mozlz4 file. Alpha is a plain GET template. Beta has markup in its name and
// sends its term as the POST parameter q. Bookmarklet has a javascript: address, which the import
// lists but cannot use.
QByteArray engineList()
{
    // Each address entry carries template, method, params and an empty rels array. Without further
    // arguments it is a GET with no parameters.
    const auto url = [](const QString &templateText, const QString &method = QStringLiteral("GET"),
                         const QJsonArray &params = {}) {
        return QJsonObject { { "template", templateText }, { "method", method }, { "params", params },
            { "rels", QJsonArray() } };
    };
    const QJsonArray engines {
        QJsonObject {
            { "_name", "Alpha" }, { "_urls", QJsonArray { url("http://alpha.test/?q={searchTerms}") } } },
        QJsonObject { { "_name", "Beta <b>" },
            { "_urls",
                QJsonArray { url("http://beta.test/find", "POST",
                    { QJsonObject { { "name", "q" }, { "value", "{searchTerms}" } } }) } } },
        QJsonObject {
            { "_name", "Bookmarklet" }, { "_urls", QJsonArray { url("javascript:go('{searchTerms}')") } } },
    };
    return compressMozLz4(QJsonDocument(QJsonObject { { "engines", engines } }).toJson());
}

// Returns the path when every byte was written, and an empty string when the file cannot be opened
// or the write comes up short. Callers push the result straight into the prompter's queue of file
// names.
QString write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QStringList siteNames(Database &db)
{
    QStringList names;
    for (const CatalogueEntry &entry : catalogueEntries(db, {}))
        names << entry.category + QStringLiteral(" | ") + entry.name;
    return names;
}

} // namespace

class TestImportSites : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void importsEnginesChecksThemAndUndoes();
    void writesNothingWhenCancelledOrBad();
    void catalogueTravelsWithoutPassword();
    void replacesSitesPresentWhenAsked();

private:
    // Looks an action up by its object name in the main window and returns null when no action has
    // that name.
    QAction *action(const char *name) const
    {
        return m_window->findChild<QAction *>(QString::fromLatin1(name));
    }
    // Reads the status-bar label that marks the project as changed. The tests expect "Modified"
    // after an import and an empty text when nothing was written or after a save.
    QString modifiedMark() const
    {
        return m_window->findChild<QLabel *>(QStringLiteral("panModified"))->text();
    }

    // m_window points into the window that m_h owns, so the pointer is valid only while the
    // harness lives. destroyWindow followed by start replaces it.
    std::unique_ptr<MainWindowHarness> m_h;
    TfrmMain *m_window = nullptr;
};

// Each test function gets its own harness and window, so prompter queues, fake browsers and the
// database do not carry over from one test to the next.
void TestImportSites::init()
{
    m_h = std::make_unique<MainWindowHarness>();
    m_window = &m_h->start();
}

// Clears the window pointer before the harness and its window are destroyed.
void TestImportSites::cleanup()
{
    m_window = nullptr;
    m_h.reset();
}

void TestImportSites::importsEnginesChecksThemAndUndoes()
{
    // Queues the path the file prompt will hand back when the import command asks which file to
    // read.
    m_h->prompter.fileNames << write(m_h->filePath(QStringLiteral("search.json.mozlz4")), engineList());
    QStringList listed;
    // Runs in place of the modal import dialog and records each row as a tick mark with columns 0,
    // 1 and 3. "[x]" or "[ ]" is used when the row can be ticked, and "---" when it cannot. Typing
    // "Web engines" as the category sends the import into a new category, and returning true
    // accepts the dialog.
    m_window->catalogueExchange().setDialogRunner([&](TfrmImportSites &dialog) {
        QTreeWidget *list = dialog.list();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list->topLevelItem(i);
            listed << QStringLiteral("%1 %2 | %3 | %4")
                          .arg(item->flags() & Qt::ItemIsUserCheckable
                                  ? (item->checkState(0) == Qt::Checked ? "[x]" : "[ ]")
                                  : "---",
                              item->text(0), item->text(1), item->text(3));
        }
        dialog.findChild<QComboBox *>(QStringLiteral("cbImportCategory"))
            ->setEditText(QStringLiteral("Web engines"));
        dialog.show();
        MainWindowHarness::shot(&dialog, QStringLiteral("import-list"));
        return true;
    });
    // A long timeout makes the background checks wait for the fake loads finished below instead of
    // giving up first.
    m_window->siteTesting().siteChecker().setTimeoutMs(5000);
    // Counts the browsers that exist already, so the two created by the import's checks can be
    // picked out by index.
    const int browsersBefore = int(m_h->fakeBrowsers.created.size());
    QVERIFY(action("dxImportSites")->isEnabled());
    action("dxImportSites")->trigger();

    // {searchTerms} has become the [ZPQ-SEARCH-TERM] placeholder. Beta's note says it is searched
    // by POST. The bookmarklet cannot be ticked, and its row names the javascript: scheme as the
    // reason.
    QCOMPARE(listed,
        (QStringList { "[x] Alpha | http://alpha.test/?q=[ZPQ-SEARCH-TERM] | ",
            "[x] Beta <b> | http://beta.test/find | searched by POST",
            "--- Bookmarklet |  | cannot be used: its address is not a web address (javascript:)" }));
    QCOMPARE(
        siteNames(m_window->database()), (QStringList { "Web engines | Alpha", "Web engines | Beta <b>" }));
    // Recipe "2" is Beta, the POST engine. Its parameter list q={searchTerms} has been turned into
    // a body template.
    QCOMPARE(CatalogueStore(m_window->database()).recipe(QStringLiteral("2")).bodyTemplate,
        QStringLiteral("q=[ZPQ-SEARCH-TERM]"));
    // The new category is ticked, so the sites are on show; the project is modified.
    QCOMPARE(m_window->selection().sites().count(), 2);
    // The project is marked as modified and Undo Import is offered.
    QCOMPARE(modifiedMark(), QStringLiteral("Modified"));
    QVERIFY(action("dxUndoImport")->isEnabled());

    // Each new site is tried in the background, as Test Sites does.
    QCOMPARE(m_h->fakeBrowsers.created.size(), browsersBefore + 2);
    // No message appears while the checks are still running.
    QVERIFY(m_h->prompter.shown.isEmpty());
    // Alpha's check answers 200 and Beta's answers 404. Only Beta should appear in the single
    // warning that sums up both checks.
    m_h->fakeBrowsers.created.at(browsersBefore)
        ->finishLoad(QUrl(QStringLiteral("http://alpha.test/")), QString(), answer(200));
    m_h->fakeBrowsers.created.at(browsersBefore + 1)
        ->finishLoad(QUrl(QStringLiteral("http://beta.test/find")), QString(), answer(404));
    QTRY_COMPARE(m_h->prompter.shown.size(), 1);
    QCOMPARE(m_h->prompter.kinds.first(), QStringLiteral("warning"));
    QCOMPARE(m_h->prompter.shown.first(),
        QStringLiteral("2 sites imported; each was tried with a test search.\n1 need attention:\nBeta <b> "
                       "\u2014 HTTP 404"));

    // Empties the prompter's record and queues a yes for the confirmation that Undo Import asks.
    m_h->prompter.clear();
    m_h->prompter.answers << true;
    action("dxUndoImport")->trigger();
    // The question counts the sites it will remove: 2 here.
    QCOMPARE(m_h->prompter.shown, QStringList { "Remove the 2 imported sites?" });
    QCOMPARE(siteNames(m_window->database()), QStringList());
    QCOMPARE(m_window->selection().sites().count(), 0);
    // The category the import created goes along with its sites, which leaves the one category the
    // project had before.
    QCOMPARE(CatalogueStore(m_window->database()).categories().size(), 1);
    QVERIFY(!action("dxUndoImport")->isEnabled());
}

void TestImportSites::writesNothingWhenCancelledOrBad()
{
    bool asked = false;
    // Returning false acts as Cancel. The test checks that nothing is written and the project
    // stays unmodified.
    m_window->catalogueExchange().setDialogRunner([&](TfrmImportSites &) {
        asked = true;
        return false;
    });
    m_h->prompter.fileNames << write(m_h->filePath(QStringLiteral("search.json.mozlz4")), engineList());
    action("dxImportSites")->trigger();
    QVERIFY(asked);
    QCOMPARE(CatalogueStore(m_window->database()).countSites(), 0);
    QCOMPARE(modifiedMark(), QString());
    QVERIFY(!action("dxUndoImport")->isEnabled());

    asked = false;
    // The catalogue text is cut off in the middle of a site, so the file cannot be parsed.
    m_h->prompter.fileNames << write(m_h->filePath(QStringLiteral("broken.json")),
        QByteArray(R"({"format": "korvalt-catalogue", "version": 1, "sites": [{"name": )"));
    action("dxImportCatalogue")->trigger();
    // The bad file is rejected before the list dialog is built. The user sees only one warning
    // that names the file.
    QVERIFY(!asked);
    QCOMPARE(m_h->prompter.kinds, QStringList { "warning" });
    QVERIFY2(m_h->prompter.shown.first().startsWith(
                 QStringLiteral("broken.json cannot be imported.\nThe file is not a "
                                "catalogue file, or it is damaged or cut short")),
        qPrintable(m_h->prompter.shown.first()));
    QCOMPARE(CatalogueStore(m_window->database()).countSites(), 0);
    QCOMPARE(modifiedMark(), QString());
}

void TestImportSites::catalogueTravelsWithoutPassword()
{
    // Builds a project on disk before the window opens it. Shop ends up under Books and Archive
    // under General. Archive also has a body template, which makes it a POST site.
    m_h->destroyWindow();
    const QString project = ProjectFixture::create(m_h->filePath(QStringLiteral("mine.tdl")), { "Books" },
        { { "Shop", 2, "http://shop.test/?q=[ZPQ-SEARCH-TERM]" },
            { "Archive", 1, "http://archive.test/s", "term=[ZPQ-SEARCH-TERM]" } });
    {
        // This block ends the Database's life before the window opens the same project file.
        Database db;
        db.open(project);
        CatalogueStore store(db);
        // Holds a catalogue entry as "category | name". The tests compare these lists in order, so
        // they also check the order catalogueEntries returns with an empty filter.
        SiteRecipe recipe = store.recipe(QStringLiteral("1"));
        recipe.loginAddress = QStringLiteral("http://shop.test/login");
        recipe.loginBody = QStringLiteral("user=alice&password=hunter2");
        store.updateSite(QStringLiteral("1"), { QStringLiteral("2"), QStringLiteral("Shop"), recipe, true });
    }
    // Opens the window on the project that was just built.
    m_window = &m_h->start(project);
    // A short timeout lets the check that follows the import end quickly, with no fake load
    // answered. That gives the single verdict the QTRY below waits for.
    m_window->siteTesting().siteChecker().setTimeoutMs(50);

    const QString exported = m_h->filePath(QStringLiteral("shared.json"));
    m_h->prompter.fileNames << exported;
    // The export message counts the sites and says that one site's password was left out. The file
    // keeps the user name but not the password.
    action("dxExportCatalogue")->trigger();
    QCOMPARE(m_h->prompter.shown,
        QStringList {
            "2 sites exported to shared.json.\nPasswords were left out: 1 site will ask for theirs again." });
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.contains("hunter2"));
    QVERIFY(bytes.contains("alice"));

    // Into a new project, and once more with Replace.
    m_h->prompter.clear();
    // A new project starts empty. Importing the exported file into it, with everything accepted,
    // brings both sites back under their own categories.
    action("dxNewProject")->trigger();
    QCOMPARE(CatalogueStore(m_window->database()).countSites(), 0);
    m_h->prompter.fileNames << exported;
    m_window->catalogueExchange().setDialogRunner([](TfrmImportSites &) { return true; });
    action("dxImportCatalogue")->trigger();
    QCOMPARE(siteNames(m_window->database()), (QStringList { "Books | Shop", "General | Archive" }));
    const SiteRecipe shop = CatalogueStore(m_window->database()).recipe(QStringLiteral("1"));
    // The password in the login body has been replaced by the URL-encoded [ZPQ-PASSWORD]
    // placeholder. %5B and %5D are the brackets.
    QCOMPARE(shop.loginBody, QStringLiteral("user=alice&password=%5BZPQ-PASSWORD%5D"));
    QTRY_COMPARE(m_h->prompter.shown.size(), 1); // the background check's verdict

    // Saving ends what Undo can take back.
    QVERIFY(action("dxUndoImport")->isEnabled());
    // Saving asks for a file name. Once saved, the project is no longer marked as modified and the
    // import can no longer be undone.
    m_h->prompter.fileNames << m_h->filePath(QStringLiteral("copy.tdl"));
    action("dxSaveProject")->trigger();
    QCOMPARE(modifiedMark(), QString());
    QVERIFY(!action("dxUndoImport")->isEnabled());
}

void TestImportSites::replacesSitesPresentWhenAsked()
{
    m_h->destroyWindow();
    // The project holds one site, Mine, whose address is the same as the shared site Theirs. The
    // shared catalogue also has a site that is new to the project.
    const QString project = ProjectFixture::create(m_h->filePath(QStringLiteral("mine.tdl")), {},
        { { "Mine", 1, "http://a.test/?q=[ZPQ-SEARCH-TERM]" } });
    m_window = &m_h->start(project);
    QVector<CatalogueEntry> shared;
    SiteRecipe b;
    b.addressTemplate = QStringLiteral("http://b.test/?q=[ZPQ-SEARCH-TERM]");
    shared.append({ QStringLiteral("New"), QStringLiteral("General"), b });
    SiteRecipe a;
    a.addressTemplate = QStringLiteral("http://a.test/?q=[ZPQ-SEARCH-TERM]");
    a.charset = QStringLiteral("windows-1252");
    shared.append({ QStringLiteral("Theirs"), QStringLiteral("General"), a });
    m_h->prompter.fileNames << write(
        m_h->filePath(QStringLiteral("shared.json")), writeCatalogueFile({}, shared));
    QStringList present;
    // Records each row as its name, column 2 and a tick mark. It then ticks Replace and accepts
    // only when both rows are ticked.
    m_window->catalogueExchange().setDialogRunner([&](TfrmImportSites &dialog) {
        QTreeWidget *list = dialog.list();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list->topLevelItem(i);
            present << item->text(0) + QLatin1Char(' ') + item->text(2)
                    + (item->checkState(0) == Qt::Checked ? QStringLiteral(" [x]") : QStringLiteral(" [ ]"));
        }
        // Ticking Replace is what ticks Theirs. tickedCount then reaches 2.
        dialog.findChild<QCheckBox *>(QStringLiteral("chkImportReplace"))->setChecked(true);
        return dialog.tickedCount() == 2;
    });
    const int browsersBefore = int(m_h->fakeBrowsers.created.size());
    action("dxImportCatalogue")->trigger();
    // A site present is not ticked until Replace is.
    QCOMPARE(present, (QStringList { "New  [x]", "Theirs yes [ ]" }));
    // Theirs has taken Mine's place, including its position and id 1, and its windows-1252 charset
    // came with it.
    QCOMPARE(siteNames(m_window->database()), (QStringList { "General | Theirs", "General | New" }));
    QCOMPARE(CatalogueStore(m_window->database()).recipe(QStringLiteral("1")).charset,
        QStringLiteral("windows-1252"));

    // The new site's check comes first, then the replaced one's; each verdict names its own site.
    QCOMPARE(m_h->fakeBrowsers.created.size(), browsersBefore + 2);
    // The new site's check answers 200 and the replaced site's check answers 500, so only Theirs
    // needs attention.
    m_h->fakeBrowsers.created.at(browsersBefore)
        ->finishLoad(QUrl(QStringLiteral("http://b.test/")), QString(), answer(200));
    m_h->fakeBrowsers.created.at(browsersBefore + 1)
        ->finishLoad(QUrl(QStringLiteral("http://a.test/")), QString(), answer(500));
    QTRY_COMPARE(m_h->prompter.shown.size(), 1);
    QVERIFY2(
        m_h->prompter.shown.first().endsWith(QStringLiteral("1 need attention:\nTheirs \u2014 HTTP 500")),
        qPrintable(m_h->prompter.shown.first()));

    // Undo removes the new site and puts Mine back with its own UTF-8 charset. The question counts
    // both parts.
    m_h->prompter.clear();
    m_h->prompter.answers << true;
    action("dxUndoImport")->trigger();
    QCOMPARE(
        m_h->prompter.shown, QStringList { "Remove the imported site and put back the 1 site replaced?" });
    QCOMPARE(siteNames(m_window->database()), QStringList { "General | Mine" });
    QCOMPARE(
        CatalogueStore(m_window->database()).recipe(QStringLiteral("1")).charset, QStringLiteral("UTF-8"));
}

QTEST_MAIN(TestImportSites)
#include "tst_importsites.moc"
