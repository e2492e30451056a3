#pragma once

#include <QString>

#include <QStringList>

// Where Korvalt keeps its files. Each folder exists and ends with a separator.
struct ProgramFolders
{
    QString data; // the working copy and its staging copy, the lock, the browser profile
    QString config; // mru.txt and settings.txt
    QString cache; // the browser cache
};

// explicitDir, when given, holds everything. Otherwise the per-user folders of the desktop:
// $XDG_DATA_HOME/korvalt/, $XDG_CONFIG_HOME/korvalt/ and $XDG_CACHE_HOME/korvalt/ (by default
// ~/.local/share/korvalt/, ~/.config/korvalt/, ~/.cache/korvalt/), wherever the program is installed.
ProgramFolders resolveProgramFolders(const QString &explicitDir);

// Earlier versions kept mru.txt and settings.txt beside the executable or in a per-user folder of
// their own. Copies each one found there into folders.config when it has none yet; returns the names
// of the files copied. Never changes or removes the old files.
QStringList adoptEarlierSettings(const ProgramFolders &folders, const QStringList &earlierFolders);

#include <QLockFile>
#include <memory>

// Only one running copy may own a program folder. Null when the lock cannot be taken; error then
// tells why (LockFailedError: another live copy holds it; PermissionError: the folder is not
// writable).
std::unique_ptr<QLockFile> lockProgramFolder(const QString &folder, QLockFile::LockError *error = nullptr);
