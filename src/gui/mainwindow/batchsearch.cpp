/*
 * Runs a whole project search from the command line without a window. run checks the export file's
 * kind, opens a working copy of the project in the program folder, maps the term and the named
 * fields onto the project's search fields, and picks the sites of the chosen categories. It then
 * drives one SearchRun over hidden browsers in a local event loop until every site has settled or
 * an overall time limit passes. The report is written in the format given by the export file's
 * extension, and the working copy and its staging file are removed on each return after the file
 * check.
 */
#include "gui/mainwindow/batchsearch.h"

#include "core/run/fanoutsettings.h"
#include "core/store/cataloguestore.h"
#include "core/store/database.h"
#include "core/store/databaseerror.h"
#include "core/store/projectfiles.h"
#include "core/store/sitefilter.h"
#include "core/store/textlines.h"
#include "gui/search/resultspane.h"
#include "gui/search/searchrun.h"

#include <QEventLoop>
#include <QFile>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "korvalt: %s\n", qPrintable(text));
}

QStringList names(const QStringList &list)
{
    // Wraps each name in double quotes for the messages that list what the project knows.
    QStringList quoted;
    for (const QString &name : list)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return quoted;
}

} // namespace

BatchSearch::BatchSearch(
    const QString &programFolder, const QString &configFolder, BrowserFactory browsers, SecretStore *secrets)
    : m_programFolder(programFolder)
    , m_configFolder(configFolder)
    , m_browsers(std::move(browsers))
    , m_secrets(secrets)
{
}

int BatchSearch::run(const BatchRequest &request)
{
    RunReport::Format format;
    // An export file whose name maps to no format is refused with status 2 before any file is
    // touched.
    if (!RunReport::formatOf(request.exportFile, &format)) {
        say(QStringLiteral("--export needs a file ending in .json, .csv or .html: %1")
                .arg(request.exportFile));
        return 2;
    }

    // A working copy of its own: the window's is left as it is.
    const QString workingCopy = m_programFolder + QStringLiteral("batch.db");
    const QString staging = m_programFolder + QStringLiteral("batch-staging.db");
    // A working copy left by an earlier run is removed first, so the project is opened into a
    // fresh file.
    QFile::remove(workingCopy);
    Database db;
    // Each return from here on calls cleanUp, which closes the database before removing its file
    // and the staging file.
    const auto cleanUp = [&] {
        db.close();
        QFile::remove(workingCopy);
        QFile::remove(staging);
    };
    QVector<SearchTarget> targets;
    QVector<FieldValue> values;
    QVector<std::pair<QString, QString>> terms;
    try {
        db.open(workingCopy);
        ProjectFiles::openInto(db, workingCopy, request.project, staging);
        CatalogueStore store(db);

        // The terms: the first field takes TERM, a named field its value.
        const QVector<CatalogueStore::SearchField> fields = store.searchFields();
        if (fields.isEmpty()) {
            say(QStringLiteral("%1 has no search fields").arg(request.project));
            cleanUp();
            return 2;
        }
        // Holds one entry per search field, all empty at first. The term goes to the first field,
        // then each --field overwrites the field it names, so a --field on the first field wins
        // over the term: with fields Title and Author, term "x" and --field author=y, this gives
        // ["x", "y"].
        QStringList typed(fields.size());
        if (!request.term.isEmpty())
            typed[0] = request.term;
        for (const auto &[name, value] : request.fields) {
            qsizetype found = -1;
            // Names are matched to keywords without regard to case, and the loop does not stop at
            // a match, so if two keywords match, the last one takes the value.
            for (qsizetype i = 0; i < fields.size(); ++i) {
                if (fields.at(i).keyword.compare(name, Qt::CaseInsensitive) == 0)
                    found = i;
            }
            if (found < 0) {
                QStringList known;
                for (const CatalogueStore::SearchField &field : fields)
                    known << field.keyword;
                say(QStringLiteral("%1 has no search field named \"%2\"; its fields are %3")
                        .arg(request.project, name, names(known).join(QStringLiteral(", "))));
                cleanUp();
                return 2;
            }
            typed[found] = value;
        }
        // A request that leaves every field empty is refused with status 2.
        if (std::all_of(typed.cbegin(), typed.cend(), [](const QString &t) { return t.isEmpty(); })) {
            say(QStringLiteral("nothing to search for: give a term, or --field NAME=VALUE"));
            cleanUp();
            return 2;
        }
        // values feed the run, each field's placeholder text paired with what was typed; terms
        // keep each keyword with its value for the report.
        for (qsizetype i = 0; i < fields.size(); ++i) {
            values.append({ fields.at(i).searchText, typed.at(i) });
            terms.append({ fields.at(i).keyword, typed.at(i) });
        }

        // The sites: of the named categories, else of those ticked when the window last closed,
        // else of every category.
        const QVector<CatalogueStore::Category> categories = store.categories();
        QVector<CategoryTick> ticks;
        if (!request.categories.isEmpty()) {
            // Each named category is matched without regard to case against all categories, so two
            // that share a name are both ticked; a name that matches none ends the run with status
            // 2 and the list of known names.
            for (const QString &wanted : request.categories) {
                bool found = false;
                for (const CatalogueStore::Category &category : categories) {
                    if (category.name.compare(wanted, Qt::CaseInsensitive) == 0) {
                        ticks.append({ category.id, true });
                        found = true;
                    }
                }
                if (!found) {
                    QStringList known;
                    for (const CatalogueStore::Category &category : categories)
                        known << category.name;
                    say(QStringLiteral("%1 has no category named \"%2\"; its categories are %3")
                            .arg(request.project, wanted, names(known).join(QStringLiteral(", "))));
                    cleanUp();
                    return 2;
                }
            }
        } else {
            QStringList lastTicked;
            // A line of settings.txt equal to a category's id ticks that category; when no line
            // does, every category is searched.
            TextLines::read(m_configFolder + QStringLiteral("settings.txt"), lastTicked);
            for (const CatalogueStore::Category &category : categories) {
                if (lastTicked.contains(category.id))
                    ticks.append({ category.id, true });
            }
            if (ticks.isEmpty()) {
                for (const CatalogueStore::Category &category : categories)
                    ticks.append({ category.id, true });
            }
        }
        // The filter built from the ticks, followed by the window's site order, picks and orders
        // the sites; each target takes its row as its index, along with the site's ID and name.
        ResultTable sites = store.listSites(generateFilterSQL(ticks) + QString::fromLatin1(kSiteListOrder));
        for (int row = 0; row < sites.rowCount(); ++row)
            targets.append({ row, sites.text(row, sites.fieldIndex(QStringLiteral("ID"))),
                sites.text(row, sites.fieldIndex(QStringLiteral("site_name"))) });
    } catch (const DatabaseError &e) {
        // Any database failure while opening or reading the project ends the run with status 1.
        say(e.message());
        cleanUp();
        return 1;
    }

    // The pages: laid out at a window's size, never on screen.
    QStackedWidget pages;
    // WA_DontShowOnScreen together with show() gives the pages a real 1280 by 900 geometry without
    // a window appearing.
    pages.setAttribute(Qt::WA_DontShowOnScreen);
    pages.resize(1280, 900);
    pages.show();
    // Each browser the run asks for is added to the stack, which takes ownership of it and lays it
    // out at the stack's size.
    SearchRun run(db, [&](int) {
        Browser *browser = m_browsers(&pages);
        pages.addWidget(browser);
        return browser;
    });
    const FanOutSettings settings = FanOutSettings::read(m_configFolder);
    run.setLoadLimits(settings.maxLoads, settings.maxLoadsPerHost);
    // fanout.txt gives the timeout in seconds, and the run takes milliseconds.
    run.setTimeoutMs(settings.timeoutSeconds * 1000);
    run.setSecrets(m_secrets);

    QVector<int> order;
    for (const SearchTarget &target : std::as_const(targets))
        order.append(target.siteIndex);
    QEventLoop loop;
    // Quits the loop once every site in order has settled; the queued connections run it from the
    // event loop after the emitting call has returned.
    const auto settleCheck = [&] {
        if (run.settled(order))
            loop.quit();
    };
    QObject::connect(&run, &SearchRun::stateChanged, &loop, settleCheck, Qt::QueuedConnection);
    QObject::connect(&run, &SearchRun::siteRead, &loop, settleCheck, Qt::QueuedConnection);
    try {
        run.start(targets, values);
    } catch (const DatabaseError &e) {
        say(e.message());
        cleanUp();
        return 1;
    }
    // Every site is bounded by the time limit; this bounds the whole in case one is not.
    const int rounds = int(order.size()) / qMax(1, run.maxLoads()) + 2;
    // When the limit passes, the loop ends anyway, and sites without a verdict go into the report
    // as they stand.
    QTimer::singleShot(qMax(60000, rounds * qMax(settings.timeoutSeconds, 30) * 1000 + 30000), &loop, [&] {
        say(QStringLiteral("some sites gave no verdict in time; they are written as they stand"));
        loop.quit();
    });
    // With no sites there is nothing to wait for: the loop is never entered and an empty report is
    // written.
    if (!order.isEmpty())
        QTimer::singleShot(0, &loop, settleCheck);
    if (!order.isEmpty() && !run.settled(order))
        loop.exec();

    RunReport report;
    report.terms = terms;
    report.when = QDateTime::currentDateTime();
    report.sites = run.report(order);
    // The run is cleared before cleanUp closes the database it was given.
    run.clear();
    cleanUp();
    // writeReport returns an empty string on success and the reason otherwise; by then the working
    // copy has already been removed either way.
    const QString trouble = ResultsPane::writeReport(report, request.exportFile);
    if (!trouble.isEmpty()) {
        say(QStringLiteral("cannot write %1: %2").arg(request.exportFile, trouble));
        return 1;
    }
    // Only sites whose verdict is Results count in the summary line.
    int withResults = 0;
    for (const RunReport::Site &site : std::as_const(report.sites))
        withResults += site.verdict == Verdict::Results ? 1 : 0;
    say(QStringLiteral("%1 of %2 sites with results; wrote %3")
            .arg(withResults)
            .arg(report.sites.size())
            .arg(request.exportFile));
    // Status 0 even when sites timed out or found nothing, since the file was written.
    return 0;
}
