#pragma once

#include "core/exchange/catalogueimport.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class Database;
class Prompter;
class SiteListModel;
class TfrmImportSites;
class QAction;
class QWidget;

// The catalogue's ways in and out: Import Search Descriptions (a description file, a Chromium
// profile's Web Data, Firefox's search.json.mozlz4), Import Catalogue and Export Catalogue, and
// the Undo of the last import until the project is saved or replaced.
//
// An import shows the file's sites in the import list and writes nothing until the user accepts
// it; then every ticked site is written at once (or none), the project is marked modified, and
// sitesImported asks for the new sites to be checked. The verdict comes back to showCheckVerdict.
class CatalogueExchange final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CatalogueExchange)

public:
    // Shows the import list and tells whether the user accepted it: exec() unless a test says
    // otherwise.
    using DialogRunner = std::function<bool(TfrmImportSites &)>;

    // sites is the selection's site list (its ticks choose what Export writes); dxUndoImport is the
    // Undo command, enabled while there is an import to undo. All must outlive this object.
    CatalogueExchange(Database &db, Prompter &prompter, const SiteListModel &sites,
        std::function<void()> setDirty, QAction *dxUndoImport, QWidget *window);
    ~CatalogueExchange() override;

    void dxImportSitesClick();
    void dxImportCatalogueClick();
    void dxExportCatalogueClick();
    void dxUndoImportClick();
    // The project was saved or replaced: its last import can no longer be undone.
    void forgetImport();
    bool canUndo() const { return m_record.has_value(); }
    // problems: each imported site that needs attention, as "name — reason"; total: sites checked.
    void showCheckVerdict(const QStringList &problems, int total);

    void setDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }
    TfrmImportSites *importDialog() const { return m_dialog; }

signals:
    // Sites were added, replaced or removed: the lists are to be read again, with the given
    // categories (those holding imported sites) ticked.
    void catalogueChanged(const QStringList &categoryIds);
    // The sites an import wrote, to be checked as Test Sites does (IDs and names, in order).
    void sitesImported(const QStringList &ids, const QStringList &names);

private:
    void importFile(const ExchangeFile &file, const QString &source);
    void exportDescriptions(const QString &path, const QStringList &ids);

    Database &m_db;
    Prompter &m_prompter;
    const SiteListModel &m_sites;
    std::function<void()> m_setDirty;
    QAction *m_dxUndoImport;
    TfrmImportSites *m_dialog;
    DialogRunner m_runDialog;
    std::optional<ImportRecord> m_record;
};
