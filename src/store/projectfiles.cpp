/*
 * Saves the live project to a chosen file and opens a chosen file in place of the working copy.
 * saveCopy backs the database up into a hidden temporary file in the target's folder, flushes it
 * to disk and renames it over the target. openInto copies the source to a staging path, checks and
 * upgrades it there, then closes the live connection, renames the staging file over the working
 * copy and reopens. Each failure throws DatabaseError after the temporary or staging file has been
 * removed.
 */
#include "projectfiles.h"

#include "database.h"
#include "databaseerror.h"
#include "schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Best effort: a path that cannot be opened is skipped without error, and opening with O_DIRECTORY
// lets a folder's entries be flushed.
void syncPath(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Must be called right after the failing call, before anything else can change errno.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

namespace ProjectFiles {

void saveCopy(Database &live, const QString &target)
{
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw DatabaseError(
            QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(folder)));
    if (targetInfo.isDir())
        throw DatabaseError(QStringLiteral("%1 is a folder.").arg(QDir::toNativeSeparators(target)));

    // Same folder, so the rename stays on one file system; a target /p/a.kvp gets a hidden
    // /p/.a.kvp. followed by six random characters.
    QTemporaryFile temp(folder + QStringLiteral("/.") + targetInfo.fileName() + QStringLiteral(".XXXXXX"));
    // The file has to outlive this object for the backup and the rename; the catch removes it on
    // failure.
    temp.setAutoRemove(false);
    if (!temp.open())
        throw DatabaseError(temp.errorString());
    const QString tempPath = temp.fileName();
    temp.close();
    try {
        live.backupTo(tempPath);
        // Flushed before the rename, so the target never names a file whose contents are not yet
        // on disk.
        syncPath(tempPath, false);
        if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(target).constData()) != 0)
            throw DatabaseError(systemError());
    } catch (...) {
        QFile::remove(tempPath);
        throw;
    }
    // The folder is synced so that the rename itself is also on disk.
    syncPath(folder, true);
}

void openInto(Database &live, const QString &workingCopy, const QString &source, const QString &stagingPath)
{
    if (QFileInfo(source).isDir())
        throw DatabaseError(
            QStringLiteral("%1 is a folder, not a project file.").arg(QDir::toNativeSeparators(source)));
    // QFile::copy does not overwrite an existing file, so a leftover staging file is removed
    // first.
    QFile::remove(stagingPath);
    QFile in(source);
    if (!in.copy(stagingPath)) {
        const QString reason = in.errorString();
        QFile::remove(stagingPath);
        throw DatabaseError(reason);
    }
    QFile::setPermissions(
        stagingPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    try {
        Database staged;
        staged.open(stagingPath);
        const ResultTable check = staged.query(QStringLiteral("PRAGMA quick_check"));
        // A sound file gives a single row "ok"; otherwise the first row's text becomes the reason,
        // and no rows gives an empty one.
        if (check.rowCount() == 0 || check.text(0, 0) != QLatin1String("ok"))
            throw DatabaseError(QStringLiteral("The file is damaged: %1")
                                    .arg(check.rowCount() ? check.text(0, 0) : QString()));
        if (!staged.tableExists(QStringLiteral("sites")))
            throw DatabaseError(QStringLiteral("The file is not a project: it has no table of sites."));
        // The upgrade runs on the staged copy, so a failure leaves the working copy as it was.
        Schema::upgradeProject(staged);
        staged.close();

        // No connection may hold the working copy while it is replaced: close, rename, reopen.
        // The rename is atomic, so the working copy is always either the old or the new file.
        live.close();
        if (std::rename(
                QFile::encodeName(stagingPath).constData(), QFile::encodeName(workingCopy).constData())
            != 0) {
            // The error text is taken before reopening, which could change errno.
            const QString reason = systemError();
            live.open(workingCopy);
            throw DatabaseError(reason);
        }
        live.open(workingCopy);
    } catch (...) {
        QFile::remove(stagingPath);
        // If an error left the live connection closed, one reopen is tried; its own failure is
        // swallowed so the first error is the one rethrown.
        if (!live.isOpen()) {
            try {
                live.open(workingCopy);
            } catch (const DatabaseError &) {
            }
        }
        throw;
    }
}

} // namespace ProjectFiles
