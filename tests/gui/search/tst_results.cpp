/*
 * Checks what the window shows once a search has run, using fake browsers that hand back scripted
 * page readings. init gives every test a fresh harness and cleanup throws it away, so no window or
 * browser carries over from one case to the next. searchFourSites is the shared setup: it opens a
 * four-site project, searches for "lamp" with the load limits raised, feeds each fake browser a
 * reading or an HTTP 503, and waits until the run settles. The tests then find widgets by object
 * name through child and compare their text with the verdicts, the merged table, the find counts
 * and the exported file.
 */
#include "core/results/runreport.h"
#include "fakebrowser.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/search/resultspane.h"
#include "gui/search/resultstable.h"
#include "gui/selection/searchfieldspanel.h"
#include "mainwindowharness.h"
#include "projectfixture.h"
#include "scriptedprompter.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTableView>
#include <QtTest>

#include <memory>

// A search's results as the window shows them: each site's verdict in its entry and in the summary
// line, one merged table, a row shown in its page, and the export of the run.
class TestResults final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and cleanup after it, data rows included, so
    // every row of the export test searches again in a new window.
    void init();
    void cleanup();
    void verdictsAndTheMergedTable();
    void findInEveryPageAndMarkTheTerms();
    void exportWritesTheRunAsAsked_data();
    void exportWritesTheRunAsAsked();

private:
    // Searches four sites: A and B list results (one in common), C finds nothing, D fails.
    void searchFourSites();
    // Finds a child of the window by type and object name, and gives nullptr when none matches.
    template <typename T> T *child(const char *name) const
    {
        return m_window->findChild<T *>(QString::fromLatin1(name));
    }
    // The searched-site list's texts in row order: each site's name followed by whatever verdict
    // or count the window appends.
    QStringList entries() const;

    // The harness owns the window; m_window only points into it, so cleanup clears the pointer
    // before resetting the harness.
    std::unique_ptr<MainWindowHarness> m_h;
    TfrmMain *m_window = nullptr;
};

namespace {

QByteArray readerAnswer(const QList<std::pair<QString, QString>> &items, const QString &text = QString())
{
    QJsonArray list;
    for (const auto &[title, url] : items)
        list.append(QJsonObject { { "title", title }, { "url", url }, { "snippet", "about " + title } });
    return QJsonDocument(QJsonObject { { "title", "Results" }, { "text", text }, { "items", list } })
        .toJson();
}

} // namespace

void TestResults::init()
{
    m_h = std::make_unique<MainWindowHarness>();
}

void TestResults::cleanup()
{
    // The window is destroyed with the harness, so the raw pointer is cleared first.
    m_window = nullptr;
    m_h.reset();
}

QStringList TestResults::entries() const
{
    QStringList names;
    auto *list = child<QListWidget>("lstSelectSite");
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

void TestResults::searchFourSites()
{
    // None of the sites has an address, so each is sent to the fixture's default search address.
    const QString project = ProjectFixture::create(m_h->filePath(QStringLiteral("p.tdl")), {},
        { { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 1 }, { QStringLiteral("C"), 1 },
            { QStringLiteral("D"), 1 } });
    m_window = &m_h->start(project, QSize(1400, 900));
    // The limits are high enough that all four sites get a browser at once; with the default
    // limits, the check for four browsers below could see fewer.
    m_window->searchRun().setLoadLimits(100, 100);
    m_window->searchFields().box(QStringLiteral("1"))->setText(QStringLiteral("lamp"));
    m_window->resultsPane().bGoClick();
    // No site is still waiting for a turn, so every browser has been created, even though none has
    // finished loading.
    QTRY_COMPARE(m_window->searchRun().waitingCount(), 0);
    QList<FakeBrowser *> b;
    // created holds guarded pointers, and a destroyed browser reads as null, so only live browsers
    // are kept, in the order they were made.
    for (const auto &browser : m_h->fakeBrowsers.created) {
        if (browser)
            b << browser.data();
    }
    QCOMPARE(b.size(), 4);
    // A's second item carries a tracking parameter, and its text has "lamp" twice in different
    // cases, which later gives A 2 matches for "Lamp".
    b.at(0)->resultsJson = readerAnswer({ { "Desk lamp", "https://shop.test/lamp/1" },
                                            { "Floor lamp", "https://shop.test/lamp/2?utm_source=a" } },
        "Desk lamp, brass. Floor LAMP, oak.");
    // B's floor lamp has an upper-case scheme, a trailing slash and another title, yet the table
    // merges it with A's into one row naming both sites. B has no text, so a find gives it 0
    // matches.
    b.at(1)->resultsJson = readerAnswer({ { "Floor lamp (oak)", "HTTPS://shop.test/lamp/2/" },
        { "Lamp shade", "https://other.test/shade" } });
    // C's page lists an item, but its text says there are no results, and the verdict follows the
    // text: "no results", with the item left out of the table.
    b.at(2)->resultsJson
        = readerAnswer({ { "Popular", "https://c.test/popular" } }, "No results found for lamp");
    // The readings are set before each load ends so that they are ready when the window reads the
    // page; each load ends at the address that was sent.
    for (int i = 0; i < 3; ++i)
        b.at(i)->finishLoad(QUrl(b.at(i)->navigations.first().address), QStringLiteral("R"));
    LoadOutcome unavailable;
    unavailable.kind = LoadOutcome::Kind::HttpError;
    unavailable.httpStatus = 503;
    // D ends with HTTP 503, which the entry shows as "HTTP 503" and the summary counts as failed.
    b.at(3)->finishLoad(QUrl(b.at(3)->navigations.first().address), QStringLiteral("Busy"), unavailable);
    // The checks below need every verdict to be in, not only every load ended.
    QTRY_VERIFY(m_window->resultsPane().runSettled());
}

void TestResults::verdictsAndTheMergedTable()
{
    searchFourSites();
    QCOMPARE(entries(),
        (QStringList { QStringLiteral("A \u2014 2 results"), QStringLiteral("B \u2014 2 results"),
            QStringLiteral("C \u2014 no results"), QStringLiteral("D \u2014 HTTP 503") }));
    QCOMPARE(child<QLabel>("labRunSummary")->text(),
        QStringLiteral("2 of 4 with results \u00b7 1 no results \u00b7 1 failed"));

    // Sorted, the sites with results come first, the most first; the site on show stays on show.
    m_window->resultsPane().sortByVerdict();
    QCOMPARE(entries().first(), QStringLiteral("A \u2014 2 results"));
    QCOMPARE(entries().last(), QStringLiteral("D \u2014 HTTP 503"));
    QCOMPARE(m_window->resultsPane().currentSiteIndex(),
        m_window->resultsPane().searchedSiteIndices().at(child<QListWidget>("lstSelectSite")->currentRow()));

    // One row per result: the floor lamp of A and B is one row naming both; C's chrome is none.
    ResultsTable *table = m_window->resultsPane().resultsTable();
    // Two results each from A and B, one of them shared, give 3 rows: the desk lamp, the floor
    // lamp and the shade. C adds none.
    QCOMPARE(table->rowCount(), 3);
    auto *view = child<QTableView>("tblResults");
    const auto cell
        = [view](int row, int column) { return view->model()->index(row, column).data().toString(); };
    // The merged row keeps A's title "Floor lamp", not B's "Floor lamp (oak)".
    QCOMPARE(cell(1, ResultsTable::TitleColumn), QStringLiteral("Floor lamp"));
    QCOMPARE(cell(1, ResultsTable::SitesColumn), QStringLiteral("A, B"));
    QCOMPARE(child<QTabBar>("tabResultsView")->tabText(1), QStringLiteral("Results (3)"));

    // Ctrl+E: the table, filtered as one types; sorted by any column.
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::keyClick(m_window, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(m_window->resultsPane().showsResultsTable());
    QTRY_VERIFY(view->isVisible());
    QVERIFY(!child<QWidget>("PnlBrowsers")->isVisible());
    // The filter ignores case: "SHADE" matches only "Lamp shade".
    QTest::keyClicks(table->filterBox(), QStringLiteral("SHADE"));
    QCOMPARE(table->rowCount(), 1);
    MainWindowHarness::shot(m_window, QStringLiteral("results-table-filtered"));
    table->filterBox()->clear();
    view->sortByColumn(ResultsTable::TitleColumn, Qt::DescendingOrder);
    // Sorted by title in descending order, the rows read Lamp shade, Floor lamp, Desk lamp.
    QCOMPARE(cell(0, ResultsTable::TitleColumn), QStringLiteral("Lamp shade"));

    // Enter on a row shows its first site's page, scrolled to the item.
    const int floorRow = cell(1, ResultsTable::TitleColumn) == QLatin1String("Floor lamp") ? 1 : 2;
    // In descending order the floor lamp is row 1; floorRow would still find it in row 2.
    QCOMPARE(cell(floorRow, ResultsTable::TitleColumn), QStringLiteral("Floor lamp"));
    view->setFocus();
    view->setCurrentIndex(view->model()->index(floorRow, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(!m_window->resultsPane().showsResultsTable());
    // Row 0 is A, the first of the floor lamp's two sites.
    QCOMPARE(child<QListWidget>("lstSelectSite")->currentRow(), 0);
    auto *shown = qobject_cast<FakeBrowser *>(m_window->resultsPane().currentBrowser());
    QVERIFY(shown);
    // The floor lamp is A's second item, and the page is asked to show item 2.
    QCOMPARE(shown->shownItems, QList<int> { 2 });

    // A closed site's results leave the table.
    m_window->resultsPane().closeResult(1);
    // Closing B (position 1) removes the shade, B's alone, and takes B's name off the floor lamp,
    // which leaves 2 rows.
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(cell(0, ResultsTable::SitesColumn), QStringLiteral("A"));
}

void TestResults::findInEveryPageAndMarkTheTerms()
{
    searchFourSites();
    // The page on show marks the first term searched for, unless the user does not want it.
    auto *shown = qobject_cast<FakeBrowser *>(m_window->resultsPane().currentBrowser());
    QVERIFY(shown);
    // value() instead of last() gives an empty string while the list is still empty, so the retry
    // loop can keep polling without asserting.
    QTRY_COMPARE(shown->foundTexts.value(shown->foundTexts.size() - 1), QStringLiteral("lamp"));
    child<QCheckBox>("chkMarkTerms")->setChecked(false);
    // Turning the marking off sends an empty find to the page on show.
    QCOMPARE(shown->foundTexts.last(), QString());

    // Ctrl+F: each site's count in its entry, and the page on show marks the text.
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::keyClick(m_window, Qt::Key_F, Qt::ControlModifier);
    auto *box = child<QLineEdit>("edFindInPages");
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClicks(box, QStringLiteral("Lamp"));
    // A's text "Desk lamp, brass. Floor LAMP, oak." holds "Lamp" twice when case is ignored.
    QTRY_COMPARE(entries().value(0), QStringLiteral("A \u2014 2 results \u00b7 2 matches"));
    QCOMPARE(entries().value(1), QStringLiteral("B \u2014 2 results \u00b7 0 matches"));
    QCOMPARE(entries().value(3), QStringLiteral("D \u2014 HTTP 503")); // no page to look in
    QCOMPARE(shown->foundTexts.last(), QStringLiteral("Lamp"));
    MainWindowHarness::shot(m_window, QStringLiteral("find-in-every-page"));
    // Escape closes the bar and takes the counts away.
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!child<QWidget>("panFind")->isVisible());
    QCOMPARE(entries().value(0), QStringLiteral("A \u2014 2 results"));
}

void TestResults::exportWritesTheRunAsAsked_data()
{
    // exists writes an old file first; overwrite answers the question that follows; written says
    // whether the export may change the file.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("written");
    QTest::newRow("csv") << "run.csv" << false << false << true;
    QTest::newRow("json") << "run.json" << false << false << true;
    // The file exists and the answer is yes: it is written over.
    QTest::newRow("html over an old one") << "run.html" << true << true << true;
    // The file exists and the answer is no: the old bytes stay.
    QTest::newRow("kept when not to overwrite") << "run.html" << true << false << false;
    // An extension the report has no format for: nothing is written.
    QTest::newRow("unknown type") << "run.txt" << false << false << false;
}

void TestResults::exportWritesTheRunAsAsked()
{
    QFETCH(QString, fileName);
    QFETCH(bool, exists);
    QFETCH(bool, overwrite);
    QFETCH(bool, written);
    searchFourSites();
    const QString path = m_h->filePath(fileName);
    if (exists) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Clears what the search put into the prompter, so kinds below records only the export's own
    // prompts.
    m_h->prompter.clear();
    // The export's file dialog returns this path; the queued answer replies to the overwrite
    // question.
    m_h->prompter.fileNames = { path };
    if (exists)
        m_h->prompter.answers = { overwrite };
    m_window->resultsPane().dxExportResultsClick();
    QFile file(path);
    // A file that does not exist reads as empty bytes.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (!written) {
        QCOMPARE(bytes, exists ? QByteArray("old") : QByteArray());
        return;
    }
    // A question is asked only when the file already existed.
    QCOMPARE(m_h->prompter.kinds, exists ? QStringList { QStringLiteral("question") } : QStringList());
    RunReport::Format format;
    // The format comes from the file's extension.
    QVERIFY(RunReport::formatOf(path, &format));
    RunReport report = m_window->resultsPane().runReport();
    if (format == RunReport::Format::Json) {
        // The file is the report, with the verdict of every site and the terms under their names.
        const QJsonObject json = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(json.value("terms").toObject().value(QStringLiteral("Search Term")).toString(),
            QStringLiteral("lamp"));
        const QJsonArray sites = json.value("sites").toArray();
        QStringList verdicts;
        for (const QJsonValue &site : sites)
            verdicts << site.toObject().value("verdict").toString();
        QCOMPARE(verdicts, (QStringList { "results", "results", "no results", "failed" }));
        QCOMPARE(sites.at(0).toObject().value("count").toInt(), 2);
        QCOMPARE(sites.at(3).toObject().value("reason").toString(), QStringLiteral("HTTP 503"));
        QVERIFY(sites.at(0).toObject().value("address").toString().startsWith(QStringLiteral("http")));
        return;
    }
    report.when = QDateTime(); // the file's date is its own
    // The CSV must equal the re-rendered report byte for byte, so its bytes do not depend on the
    // report's time; HTML is only checked for an item title.
    const QByteArray expected = report.to(format);
    if (format == RunReport::Format::Csv)
        QCOMPARE(bytes, expected);
    else
        QVERIFY(bytes.contains("Desk lamp"));
}

QTEST_MAIN(TestResults)
#include "tst_results.moc"
