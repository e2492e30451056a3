/*
 * Runs the catalogue's import, undo-import and export actions between Prompter dialogs and the
 * database. An import reads a file into an ExchangeFile, lets TfrmImportSites pick sites and
 * writes them with CatalogueImport::apply. It keeps the returned ImportRecord in m_record so that
 * dxUndoImportClick can reverse it. m_dxUndoImport is enabled only while such a record is kept. An
 * export writes either one JSON catalogue or OpenSearch XML descriptions, of the ticked sites or
 * of all. Each step catches DatabaseError and shows it. A change marks the project dirty through
 * m_setDirty and emits catalogueChanged.
 */
#include "gui/exchange/catalogueexchange.h"

#include "core/exchange/cataloguefile.h"
#include "core/exchange/opensearch.h"
#include "core/recipe/learner.h"
#include "core/store/cataloguestore.h"
#include "core/store/database.h"
#include "core/store/databaseerror.h"
#include "core/store/databasemessages.h"
#include "core/store/sitelistmodel.h"
#include "gui/exchange/importsites.h"
#include "gui/widgets/prompter.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString sitesText(int count)
{
    // For example, 1 gives "1 site", 3 gives "3 sites" and 0 gives "0 sites".
    return count == 1 ? QStringLiteral("1 site") : QStringLiteral("%1 sites").arg(count);
}

// A name that can stand in a file name.
QString fileNamePart(const QString &name)
{
    QString part;
    for (const QChar c : name)
        part += (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-')) ? c
                                                                                         : QLatin1Char('_');
    part = part.simplified().left(60);
    return part.isEmpty() ? QStringLiteral("site") : part;
}

bool writeWhole(const QString &path, const QByteArray &bytes, QString &error)
{
    QSaveFile file(path);
    // A short write counts as a failure. The error text comes from the QSaveFile, and the old file
    // stays unless commit succeeds.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

CatalogueExchange::CatalogueExchange(Database &db, Prompter &prompter, const SiteListModel &sites,
    std::function<void()> setDirty, QAction *dxUndoImport, QWidget *window)
    : QObject(window)
    , m_db(db)
    , m_prompter(prompter)
    , m_sites(sites)
    , m_setDirty(std::move(setDirty))
    , m_dxUndoImport(dxUndoImport)
    , m_dialog(new TfrmImportSites(window))
    , m_runDialog([](TfrmImportSites &dialog) { return dialog.exec() == QDialog::Accepted; })
{
    // The action starts disabled because no import record is kept yet.
    m_dxUndoImport->setEnabled(false);
}

CatalogueExchange::~CatalogueExchange() = default;

void CatalogueExchange::dxImportSitesClick()
{
    const QString path = m_prompter.openFileName(QStringLiteral("Import Search Descriptions"),
        QStringLiteral(
            "Search descriptions and browsers' engine lists (*.xml *.mozlz4 Web?Data);;All files (*)"));
    if (path.isEmpty())
        return;
    QString token;
    try {
        // A read failure here stops the import before the chosen file is parsed.
        token = CatalogueImport::firstFieldToken(m_db);
    } catch (const DatabaseError &e) {
        m_prompter.error(DatabaseMessages::readError(e.message()));
        return;
    }
    importFile(readSearchFiles({ path }, token), QFileInfo(path).fileName());
}

void CatalogueExchange::dxImportCatalogueClick()
{
    const QString path = m_prompter.openFileName(
        QStringLiteral("Import Catalogue"), QStringLiteral("Korvalt catalogue (*.json);;All files (*)"));
    if (path.isEmpty())
        return;
    importFile(readCatalogue(path), QFileInfo(path).fileName());
}

void CatalogueExchange::importFile(const ExchangeFile &file, const QString &source)
{
    // A file error is reported before the empty check, so a broken file is never called empty.
    if (!file.error.isEmpty()) {
        m_prompter.warning(QStringLiteral("%1 cannot be imported.\n%2").arg(source, file.error));
        return;
    }
    if (file.sites.isEmpty()) {
        m_prompter.information(QStringLiteral("%1 lists no sites.").arg(source));
        return;
    }
    QSet<QString> present;
    QStringList categories;
    try {
        // Only the keys are used: the addresses of sites already in the catalogue, passed to the
        // dialog as present.
        const QHash<QString, QString> byAddress = CatalogueImport::sitesByAddress(m_db);
        for (auto it = byAddress.cbegin(); it != byAddress.cend(); ++it)
            present.insert(it.key());
        for (const CatalogueStore::Category &category : CatalogueStore(m_db).categories())
            categories << category.name;
    } catch (const DatabaseError &e) {
        m_prompter.error(DatabaseMessages::readError(e.message()));
        return;
    }
    m_dialog->setFile(file, present, categories, source);
    if (!m_runDialog(*m_dialog))
        return;
    const ImportChoice choice = m_dialog->choice();
    // An accepted dialog with no site chosen writes nothing.
    if (choice.sites.isEmpty())
        return;

    ImportRecord record;
    QStringList shownCategories;
    QStringList names;
    try {
        // When apply throws, m_record keeps the earlier import, so that one can still be undone.
        record = CatalogueImport::apply(m_db, file, choice);
    } catch (const DatabaseError &e) {
        m_prompter.error(DatabaseMessages::writeError(e.message()));
        return;
    }
    // Names are read in their own try block. A read failure after the sites are written still
    // keeps the record and reports the import.
    try {
        // Each site's name for its check, in the order of the IDs, and the categories to show.
        for (const QString &id : record.siteIds()) {
            const ResultTable row = m_db.query(
                QStringLiteral("SELECT Category, site_name FROM sites WHERE ID = ?1"), { id.toLongLong() });
            // A row that is not found adds an empty name, so names stays aligned with siteIds.
            // Each category is listed once, in first-seen order.
            names << (row.rowCount() ? row.text(0, 1) : QString());
            if (row.rowCount() && !shownCategories.contains(row.text(0, 0)))
                shownCategories << row.text(0, 0);
        }
    } catch (const DatabaseError &) {
        // The sites are written: they are checked and listed all the same, under no name.
    }
    // A count of 0 means every chosen site was skipped. The previous record and its undo stay.
    if (record.count() == 0) {
        m_prompter.information(
            QStringLiteral("Nothing was imported: the ticked sites are in the catalogue already."));
        return;
    }
    // A new import replaces the kept record, so only the latest import can be undone.
    m_record = record;
    m_dxUndoImport->setEnabled(true);
    m_setDirty();
    emit catalogueChanged(shownCategories);
    emit sitesImported(record.siteIds(), names);
}

void CatalogueExchange::showCheckVerdict(const QStringList &problems, int total)
{
    QString text = QStringLiteral("%1 imported; each was tried with a test search.").arg(sitesText(total));
    // The note about sites left out appears only when a record is kept and its skipped count is
    // non-zero.
    if (m_record && m_record->skipped)
        text += QStringLiteral("\n%1 already in the catalogue left out.").arg(sitesText(m_record->skipped));
    if (problems.isEmpty()) {
        m_prompter.information(text + QStringLiteral("\nAll of them answered."));
        return;
    }
    m_prompter.warning(text + QStringLiteral("\n%1 need attention:\n").arg(problems.size())
        + problems.join(QLatin1Char('\n')));
}

void CatalogueExchange::dxUndoImportClick()
{
    if (!m_record)
        return;
    // For example, 3 added and 1 replaced ask "Remove the 3 imported sites and put back the 1 site
    // replaced?".
    const int added = int(m_record->added.size());
    const int replaced = int(m_record->replaced.size());
    const QString imported = added == 1 ? QStringLiteral("the imported site")
                                        : QStringLiteral("the %1 imported sites").arg(added);
    QString question = QStringLiteral("Remove %1?").arg(imported);
    if (replaced)
        question
            = QStringLiteral("Remove %1 and put back the %2 replaced?").arg(imported, sitesText(replaced));
    if (!m_prompter.destructiveQuestion(question))
        return;
    try {
        // When undo throws, the record and the enabled action stay, so the undo can be tried
        // again.
        CatalogueImport::undo(m_db, *m_record);
    } catch (const DatabaseError &e) {
        m_prompter.error(DatabaseMessages::writeError(e.message()));
        return;
    }
    forgetImport();
    m_setDirty();
    // An empty list means there are no particular categories to show.
    emit catalogueChanged({});
}

void CatalogueExchange::forgetImport()
{
    m_record.reset();
    m_dxUndoImport->setEnabled(false);
}

void CatalogueExchange::dxExportCatalogueClick()
{
    QStringList ticked;
    // Ticked IDs are taken in list order from the model before any query runs.
    for (int i = 0; i < m_sites.count(); ++i) {
        if (m_sites.entry(i).ticked)
            ticked << m_sites.entry(i).id;
    }
    int total = 0;
    try {
        total = CatalogueStore(m_db).countSites();
    } catch (const DatabaseError &e) {
        m_prompter.error(DatabaseMessages::readError(e.message()));
        return;
    }
    if (total == 0) {
        m_prompter.information(QStringLiteral("The project has no sites to export."));
        return;
    }
    QStringList ids; // empty: every site
    // The question is asked only when some sites, but not all, are ticked. With 4 of 10 ticked it
    // reads "Export only the 4 sites ticked?". Answering No, or having no ticks, leaves ids empty,
    // which exports every site.
    if (!ticked.isEmpty() && ticked.size() < total
        && m_prompter.question(QStringLiteral("Export only the %1 ticked?\nNo exports all %2 of the project.")
                                   .arg(sitesText(int(ticked.size())), sitesText(total))))
        ids = ticked;
    const QString path = m_prompter.saveFileName(QStringLiteral("Export Catalogue"),
        QStringLiteral("Korvalt catalogue (*.json);;Search descriptions, one file a site (*.xml)"),
        QStringLiteral("json"));
    if (path.isEmpty())
        return;
    // The extension picks the format, in any letter case. Any other name is written as a JSON
    // catalogue.
    if (path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
        exportDescriptions(path, ids);
        return;
    }
    QVector<CatalogueEntry> entries;
    QByteArray bytes;
    try {
        entries = catalogueEntries(m_db, ids);
        bytes = writeCatalogueFile(catalogueFields(m_db), entries);
    } catch (const DatabaseError &e) {
        m_prompter.error(DatabaseMessages::readError(e.message()));
        return;
    }
    QString error;
    if (!writeWhole(path, bytes, error)) {
        m_prompter.error(QStringLiteral("The catalogue could not be written to %1:\n%2").arg(path, error));
        return;
    }
    int logins = 0;
    for (const CatalogueEntry &entry : entries)
        logins += entry.recipe.hasLogin() ? 1 : 0;
    QString text = QStringLiteral("%1 exported to %2.")
                       .arg(sitesText(int(entries.size())), QFileInfo(path).fileName());
    if (logins)
        text += QStringLiteral("\nPasswords were left out: %1 will ask for theirs again.")
                    .arg(sitesText(logins));
    m_prompter.information(text);
}

void CatalogueExchange::exportDescriptions(const QString &path, const QStringList &ids)
{
    QVector<CatalogueEntry> entries;
    QVector<ExchangeField> fields;
    try {
        entries = catalogueEntries(m_db, ids);
        fields = catalogueFields(m_db);
    } catch (const DatabaseError &e) {
        m_prompter.error(DatabaseMessages::readError(e.message()));
        return;
    }
    QStringList tokens;
    for (const ExchangeField &field : fields)
        tokens << PlaceholderToken(field.searchText);
    QVector<QPair<QString, QByteArray>> described; // name, description
    for (const CatalogueEntry &entry : entries) {
        // Tokens are tried in field order, and the first non-empty description is kept. A site
        // thus gives at most one description, and an empty result means that token cannot describe
        // it.
        for (const QString &token : tokens) {
            const QByteArray xml = writeOpenSearch(entry.name, entry.recipe, token, tokens);
            if (!xml.isEmpty()) {
                described.append({ entry.name, xml });
                break;
            }
        }
    }
    if (described.isEmpty()) {
        m_prompter.warning(
            QStringLiteral("None of these sites can be described: a description holds sites searched "
                           "by GET whose address takes one search field."));
        return;
    }
    const QFileInfo chosen(path);
    QStringList written;
    for (const auto &[name, xml] : described) {
        // A single description goes to the chosen path. Several are written beside it as "<base> -
        // <name>.xml", so "out.xml" and site "My Shop" give "out - My Shop.xml".
        const QString target = described.size() == 1
            ? path
            : chosen.dir().filePath(chosen.completeBaseName() + QStringLiteral(" - ") + fileNamePart(name)
                + QStringLiteral(".xml"));
        QString error;
        if (!writeWhole(target, xml, error)) {
            m_prompter.error(
                QStringLiteral("The description could not be written to %1:\n%2").arg(target, error));
            // Writing stops at the first failure, and the files written before it stay.
            return;
        }
        written << QFileInfo(target).fileName();
    }
    QString text
        = QStringLiteral("%1 described in %2.")
              .arg(sitesText(int(described.size())),
                  written.size() == 1 ? written.first() : QStringLiteral("%1 files").arg(written.size()));
    // The sites left out are those for which no token gave a description.
    if (described.size() < entries.size())
        text += QStringLiteral(
            "\n%1 left out: only sites searched by GET with one search field can be described.")
                    .arg(sitesText(int(entries.size() - described.size())));
    m_prompter.information(text);
}
