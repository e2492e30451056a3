#include "core/store/programfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString withSeparator(QString path)
{
    path = QDir::cleanPath(QDir(path).absolutePath());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

ProgramFolders resolveProgramFolders(const QString &explicitDir)
{
    ProgramFolders folders;
    if (!explicitDir.isEmpty()) {
        folders.data = folders.config = folders.cache = withSeparator(explicitDir);
    } else {
        // The generic locations follow the XDG variables; the application's own locations would add
        // the organisation's name as well (korvalt/korvalt).
        const QString own = QStringLiteral("/korvalt");
        folders.data
            = withSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + own);
        folders.config
            = withSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + own);
        folders.cache
            = withSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + own);
    }
    // Private to the user: the working copy, the browser's cookies and the recent projects are
    // nobody else's business. A folder of Korvalt's own is made private even when an earlier
    // version made it open; a folder the user named keeps what the user gave it.
    constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    for (const QString &folder : { folders.data, folders.config, folders.cache }) {
        const bool existed = QFileInfo::exists(folder);
        QDir().mkpath(folder);
        if (!existed || explicitDir.isEmpty())
            QFile::setPermissions(folder, kPrivate);
    }
    return folders;
}

QStringList adoptEarlierSettings(const ProgramFolders &folders, const QStringList &earlierFolders)
{
    QStringList adopted;
    for (const QString &name : { QStringLiteral("mru.txt"), QStringLiteral("settings.txt") }) {
        const QString target = folders.config + name;
        if (QFileInfo::exists(target))
            continue;
        for (const QString &earlier : earlierFolders) {
            const QString source = withSeparator(earlier) + name;
            if (source == target || !QFileInfo(source).isFile())
                continue;
            if (QFile::copy(source, target)) {
                adopted << name;
                break;
            }
        }
    }
    return adopted;
}

std::unique_ptr<QLockFile> lockProgramFolder(const QString &folder, QLockFile::LockError *error)
{
    auto lock = std::make_unique<QLockFile>(folder + QStringLiteral("korvalt.lock"));
    // A lock left by a crashed copy is taken over at once; a live copy's lock never goes stale.
    lock->setStaleLockTime(0);
    const bool locked = lock->tryLock(100);
    if (error)
        *error = lock->error();
    if (!locked)
        return nullptr;
    return lock;
}
