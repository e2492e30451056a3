/*
 * Runs New, Open, Save and Save As against one working-copy database at programFolder +
 * "temp1.db". ProjectFiles copies a project file into that copy or out of it. Commands that
 * replace the project call ConfirmSave first. A success then sets the shown name, clears the
 * modified flag and updates the recent list, in that order. The main window learns of changes
 * through the signals and through the ProjectHooks calls that rebuild its lists. The recent list
 * is kept in memory and mirrored to mru.txt in the config folder.
 */
#include "gui/project/projectlifecycle.h"

#include "core/store/database.h"
#include "core/store/databaseerror.h"
#include "core/store/databasemessages.h"
#include "core/store/projectfiles.h"
#include "core/store/schema.h"
#include "core/store/textlines.h"
#include "gui/project/projecthooks.h"
#include "gui/widgets/loginsecrets.h"
#include "gui/widgets/prompter.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

// Joins a message's heading to the error text on a new line.
const QString kCrLf = QStringLiteral("\r\n");
// File dialog filter and default suffix for project files.
const QString kFilter = QStringLiteral("Tandrel (*.tdl)");
const QString kSuffix = QStringLiteral("tdl");

} // namespace

ProjectLifecycle::ProjectLifecycle(
    Database &db, Prompter &prompter, const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_prompter(prompter)
    , m_programFolder(programFolder)
    , m_configFolder(programFolder)
{
}

// A failed New Project or open must not leave the program without a connection.
void ProjectLifecycle::ensureConnection()
{
    // An open connection is left as it is.
    if (m_db.isOpen())
        return;
    try {
        m_db.open(workingCopyPath());
    } catch (const DatabaseError &) {
        // Nothing more to try; the next command reports it.
        return;
    }
    // A working copy left by an earlier version may be readable by others: it is ours to close.
    QFile::setPermissions(workingCopyPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The steps run in order: ask to save, empty the lists, reset the working copy, drop the catalogue
// tables and close, reopen, create fresh tables, then reload the categories. A failure before the
// reopen ends with ensureConnection, so the program keeps a connection.
void ProjectLifecycle::dxNewProjectClick()
{
    if (!ConfirmSave())
        return;
    if (m_hooks)
        m_hooks->emptyLists();

    ProjectFiles::resetUnsoundWorkingCopy(
        m_db, workingCopyPath(), m_programFolder + QStringLiteral("staging.db"));
    // Tables are dropped only when there is a file and an open connection to drop them through.
    if (QFileInfo::exists(workingCopyPath()) && m_db.isOpen()) {
        try {
            Schema::dropCatalogueTables(m_db);
            m_db.close();
        } catch (const DatabaseError &e) {
            m_prompter.warning(QStringLiteral("Error deleting temp Database - please contact tech support.")
                + kCrLf + e.message());
            // Reopens the working copy only if the connection is no longer open at this point.
            ensureConnection();
            return;
        }
    }

    if (!OpenProject(workingCopyPath())) {
        m_prompter.warning(QStringLiteral("Unable to Create New Project - Please check File Permissions"));
        ensureConnection();
        return;
    }

    try {
        Schema::createFreshTables(m_db);
        if (m_hooks)
            m_hooks->populateFilterCategories();
    } catch (const DatabaseError &e) {
        m_prompter.warning(QStringLiteral("Error Writing to Project Database - please contact tech support.")
            + kCrLf + e.message());
        // The reopen succeeded, so the connection stays open; the file name and the modified state
        // are left as they were.
        return;
    }

    // With no project file name, a later Save goes through Save As.
    m_projectFileName.clear();
    ShowFileName(QString());
    SetClean();
    if (m_hooks) {
        m_hooks->searchFieldsReplaced();
        m_hooks->checkIfOneOrMoreSitesSelected();
    }
}

void ProjectLifecycle::dxOpenProjectClick()
{
    if (!ConfirmSave())
        return;
    QString path = m_prompter.openFileName(QStringLiteral("Open Project"), kFilter);
    // Typed without its extension, as the file dialog lets one: the project file it names.
    if (!path.isEmpty() && !QFileInfo::exists(path) && QFileInfo::exists(path + QStringLiteral(".tdl")))
        path += QStringLiteral(".tdl");
    if (!path.isEmpty())
        OpenProjectFile(QFileInfo(path).absoluteFilePath());
}

void ProjectLifecycle::dropFromRecent(const QString &path)
{
    RecentList::remove(m_recent, path);
    UpdateMRU();
}

// Callers run ConfirmSave first; this method replaces the working copy without asking.
void ProjectLifecycle::OpenProjectFile(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (!info.exists()) {
        // Gone, not forbidden: the user is told which.
        m_prompter.warning(QStringLiteral("Unable to open file ") + path
            + (info.isSymLink()
                    ? QStringLiteral(" - it is a link to %1, which does not exist").arg(info.symLinkTarget())
                    : QStringLiteral(" - it does not exist (it may have been moved, renamed or deleted)")));
        // A file that no longer exists is removed from the recent list.
        dropFromRecent(path);
        return;
    }

    const QString progressText = QStringLiteral("Opening %1\u2026").arg(QFileInfo(path).fileName());
    QString note;
    try {
        // Ends before any message about the outcome appears.
        const auto endProgress = qScopeGuard([&] { m_prompter.showProgress(progressText, 1, 1); });
        // The returned note, if not empty, is shown last, after the lists have been refreshed.
        note = ProjectFiles::openInto(m_db, workingCopyPath(), path,
            m_programFolder + QStringLiteral("staging.db"),
            [&](qint64 done, qint64 total) { m_prompter.showProgress(progressText, done, total); });
    } catch (const DatabaseError &e) {
        m_prompter.warning(QStringLiteral("Error Opening File") + kCrLf + e.message());
        dropFromRecent(path);
        return;
    }

    ShowFileName(path);
    m_projectFileName = path;
    SetClean();
    UpdateMRU(path);
    if (m_hooks) {
        // A failed category load is only reported; the site list and search fields are still
        // refreshed.
        try {
            m_hooks->populateFilterCategories();
        } catch (const DatabaseError &e) {
            m_prompter.warning(DatabaseMessages::readError(e.message()));
        }
        m_hooks->refreshSites();
        m_hooks->searchFieldsReplaced();
        m_hooks->checkIfOneOrMoreSitesSelected();
    }
    if (!note.isEmpty())
        m_prompter.information(note);
}

// On failure the user is warned here and false tells the caller not to go on.
bool ProjectLifecycle::OpenProject(const QString &path)
{
    try {
        m_db.open(path);
        return true;
    } catch (const DatabaseError &e) {
        m_prompter.warning(QStringLiteral("Error Opening Project Database - please contact tech support.")
            + kCrLf + e.message());
        return false;
    }
}

void ProjectLifecycle::dxSaveProjectClick()
{
    if (!m_projectFileName.isEmpty())
        SaveProjectFile(m_projectFileName);
    else
        dxSaveProjectAsClick();
}

void ProjectLifecycle::dxSaveProjectAsClick()
{
    const QString chosen = m_prompter.saveFileName(QStringLiteral("Save Project"), kFilter, kSuffix);
    if (chosen.isEmpty())
        return;
    const QString path = QFileInfo(chosen).absoluteFilePath();
    // If the user declines to overwrite, nothing is saved and the project stays modified.
    if (QFileInfo::exists(path)
        && !m_prompter.question(QStringLiteral("Do you want to overwrite ") + path + QStringLiteral("?")))
        return;
    SaveProjectFile(path);
}

void ProjectLifecycle::SaveProjectFile(const QString &path)
{
    if (path.isEmpty())
        return;
    // Stays 0 when no secret store is set or no login held a password.
    int movedPasswords = 0;
    try {
        // A throw from either check reaches the catch below, so the copy is never written.
        ProjectFiles::refuseProgramFile(m_programFolder, path);
        // The second check is skipped when both folders are the same.
        if (m_configFolder != m_programFolder)
            ProjectFiles::refuseProgramFile(m_configFolder, path);
        // A project from elsewhere may hold passwords in its logins: the copy must not.
        if (m_secrets)
            movedPasswords = m_secrets->moveAllToStore();
        // Written only after the passwords have been moved, so the copy no longer holds them.
        ProjectFiles::saveCopy(m_db, path);
    } catch (const DatabaseError &e) {
        m_prompter.warning(QStringLiteral("Error Saving File") + kCrLf + e.message());
        return;
    }
    m_projectFileName = path;
    ShowFileName(path);
    SetClean();
    UpdateMRU(path);
    if (m_hooks)
        m_hooks->checkIfOneOrMoreSitesSelected();
    if (movedPasswords > 0)
        m_prompter.information(QStringLiteral("Project Saved!") + kCrLf + kCrLf
            + QStringLiteral(
                "The login passwords of %1 site(s) are now kept in this computer's secret store, "
                "no longer in the project file.")
                  .arg(movedPasswords));
    else
        m_prompter.information(QStringLiteral("Project Saved!"));
}

void ProjectLifecycle::SetDirty()
{
    // The signal fires only on a real change, so repeated calls emit nothing.
    if (m_modified)
        return;
    m_modified = true;
    emit modifiedChanged(true);
}

void ProjectLifecycle::SetClean()
{
    if (!m_modified)
        return;
    m_modified = false;
    emit modifiedChanged(false);
}

bool ProjectLifecycle::ConfirmSave(const QString &question)
{
    // Not modified: returns true without asking. A successful save calls SetClean, which ends the
    // loop and returns true.
    while (m_modified) {
        switch (m_prompter.saveQuestion(
            question.isEmpty() ? QStringLiteral("Save Changes to Active Project?") : question)) {
        case Prompter::SaveAnswer::Cancel:
            return false;
        case Prompter::SaveAnswer::No:
            return true;
        case Prompter::SaveAnswer::Yes:
            // A save that fails or whose file dialog is cancelled asks again.
            dxSaveProjectClick();
            break;
        }
    }
    return true;
}

void ProjectLifecycle::ShowFileName(const QString &text)
{
    m_shownFileName = text;
    emit fileNameShown(text);
}

void ProjectLifecycle::RefreshMRU(bool reload)
{
    if (reload) {
        const QString path = m_configFolder + QStringLiteral("mru.txt");
        // A missing file keeps the current list; a file that cannot be read empties it. The list
        // is emitted either way.
        if (QFileInfo::exists(path) && !TextLines::read(path, m_recent))
            m_recent.clear();
    }
    emit recentListChanged(m_recent);
}

void ProjectLifecycle::UpdateMRU(const QString &path)
{
    // With no path, the list is only written back and emitted.
    if (!path.isEmpty())
        RecentList::putOnTop(m_recent, path);
    TextLines::write(m_configFolder + QStringLiteral("mru.txt"), m_recent);
    RefreshMRU(false);
}

void ProjectLifecycle::dxBarApplicationMenu1ExtraPaneItemClick(int index)
{
    if (index < 0 || index >= m_recent.size())
        return;
    // Copied before ConfirmSave, because a save there puts its own path on top and shifts the row
    // this index named.
    const QString path = m_recent.at(index);
    if (!ConfirmSave())
        return;
    OpenProjectFile(path);
}
