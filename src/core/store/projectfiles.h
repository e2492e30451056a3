#pragma once

#include <QString>

#include <functional>

class Database;

namespace ProjectFiles {

// Writes a complete copy of the open database beside target, then renames it over target. The
// copy is written under one name per target (see saveTempPath), which an earlier save that was
// killed part-way may have left: it is replaced. Saves into one folder take turns. A target that
// is a symbolic link stays one: the file it names is replaced. The new file keeps the old one's
// permissions and group; a new target gets 0666 less the umask. On any failure the temporary copy
// is removed, target is untouched and DatabaseError is thrown.
void saveCopy(Database &live, const QString &target);

// The name saveCopy writes its copy under before renaming it: ".NAME.korvalt-save" beside target.
QString saveTempPath(const QString &target);

// (pages copied, pages in all); called on the caller's thread while a project is copied.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Reads source through SQLite (so committed rows still in its -wal count, and the user's file is
// not changed) into stagingPath, checks there that it is a project Korvalt can work on, upgrades
// it, then closes live, renames the staged file over workingCopy and reopens live on it. Only
// regular files (or links to one) are read. No other connection may hold live's file meanwhile.
// On failure throws DatabaseError whose message is a sentence for the user naming source and what
// is wrong with it; workingCopy is left exactly as it was and live is open on it. Returns a
// sentence for the user when something of the file had to be left out (a table of per-site details
// Korvalt cannot use), else an empty text.
QString openInto(Database &live, const QString &workingCopy, const QString &source,
    const QString &stagingPath, const Progress &progress = {});

// When the working copy holds anything New Project could not turn into a fresh project (triggers,
// views, damaged pages, one of our tables in another shape), replaces it with an empty file, the
// way openInto replaces it; live is reopened when it was open. True when the working copy is now
// usable (replaced or not); false when replacing failed (the steps after it report why).
bool resetUnsoundWorkingCopy(Database &live, const QString &workingCopy, const QString &stagingPath);

// True when target (after following links) is a file or folder the program keeps in its program
// folder: the working copy, the staging file, the lock, the recent list, the settings, the browser
// data, the guide or the program itself. Saving over one of them would break the running program.
bool isProgramFile(const QString &programFolder, const QString &target);
// Throws DatabaseError with a sentence for the user when isProgramFile is true.
void refuseProgramFile(const QString &programFolder, const QString &target);

} // namespace ProjectFiles
