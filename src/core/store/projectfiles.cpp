#include "core/store/projectfiles.h"

#include "core/store/database.h"
#include "core/store/databaseerror.h"
#include "core/store/projectcheck.h"
#include "core/store/schema.h"
#include "core/store/siteextras.h"
#include "core/store/transaction.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

void syncPath(const QString &path, bool directory)
{
    const int fd = ::open(encoded(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The companions SQLite may keep beside a database file.
const char *const kCompanions[] = { "-journal", "-wal", "-shm" };

void removeWithCompanions(const QString &path)
{
    QFile::remove(path);
    for (const char *suffix : kCompanions)
        QFile::remove(path + QLatin1String(suffix));
}

// Follows symbolic links (a chain of them too) to the path they name, which need not exist yet.
QString followLinks(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
    }
    return current;
}

// Saves into one folder take turns: the second waits for the first to rename its copy. flock on
// the folder leaves no file behind and is released when a save is killed.
class FolderLock final
{
public:
    explicit FolderLock(const QString &folder)
        : m_fd(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            return; // no lock to be had (the save itself will report an unusable folder)
        QDeadlineTimer deadline(30000);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                return; // a file system without locks: save unlocked, as before
            if (deadline.hasExpired()) {
                ::close(m_fd);
                throw DatabaseError(QStringLiteral(
                    "Another save into the folder %1 has not finished; please try again later.")
                                        .arg(native(folder)));
            }
            QThread::msleep(20);
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_fd;
};

// --- reading a project file ---

QString notAProject(const QString &shown)
{
    return QStringLiteral("The file %1 is not a project file.").arg(shown);
}

QString damaged(const QString &shown)
{
    return QStringLiteral("The file %1 is damaged and cannot be opened.").arg(shown);
}

QString forbidden(const QString &shown)
{
    return QStringLiteral("The file %1 contains triggers, views or other database features that Korvalt "
                          "does not allow in a project, so it was not opened.")
        .arg(shown);
}

QString incomplete(const QString &shown, const QString &what)
{
    const QString part = what.contains(QLatin1Char('.'))
        ? QStringLiteral("the column %1 of the table %2")
              .arg(what.section(QLatin1Char('.'), 1), what.section(QLatin1Char('.'), 0, 0))
        : QStringLiteral("the table %1").arg(what);
    return QStringLiteral("The file %1 is not a complete project: %2 is missing or unusable.")
        .arg(shown, part);
}

QString unreadable(const QString &shown)
{
    return QStringLiteral("The file %1 cannot be read.").arg(shown);
}

// What an SQLite error while reading or checking the file means for the user. SQLite's own text
// names pages and trees, which tells the user nothing they can act on.
QString reasonFor(const DatabaseError &error, const QString &shown)
{
    switch (error.code() & 0xff) {
    case 0:
        return error.message(); // already a sentence of ours
    case SQLITE_NOTADB:
    case SQLITE_EMPTY:
    case SQLITE_FORMAT:
        return notAProject(shown);
    case SQLITE_CORRUPT:
    case SQLITE_RANGE:
    case SQLITE_MISMATCH:
        return damaged(shown);
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("You do not have permission to read the file %1.").arg(shown);
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        return unreadable(shown);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_PROTOCOL:
        return QStringLiteral("The file %1 is in use by another program or was left unfinished by one; close "
                              "that program and try again.")
            .arg(shown);
    case SQLITE_FULL:
    case SQLITE_NOMEM:
        return QStringLiteral("There is not enough free space to open the file %1.").arg(shown);
    default:
        return damaged(shown);
    }
}

// Only a regular file is read: a FIFO would block for ever, a device or socket is no project.
// The header says whether the file is a database in WAL mode.
struct SourceFile
{
    bool walMode = false;
};

SourceFile examineSource(const QString &source, const QString &shown)
{
    const int fd = ::open(encoded(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            throw DatabaseError(QStringLiteral("The file %1 does not exist.").arg(shown));
        if (err == EACCES || err == EPERM)
            throw DatabaseError(QStringLiteral("You do not have permission to read the file %1.").arg(shown));
        if (err == ENXIO) // a socket, or a FIFO nobody writes to
            throw DatabaseError(
                QStringLiteral("%1 is not a regular file, so it cannot be a project file.").arg(shown));
        throw DatabaseError(unreadable(shown));
    }
    struct stat st;
    const bool statOk = ::fstat(fd, &st) == 0;
    if (statOk && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw DatabaseError(QStringLiteral("%1 is a folder, not a project file.").arg(shown));
    }
    if (!statOk || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw DatabaseError(
            QStringLiteral("%1 is not a regular file, so it cannot be a project file.").arg(shown));
    }
    unsigned char header[100];
    const ssize_t got = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    if (got < 0)
        throw DatabaseError(unreadable(shown));
    if (got < ssize_t(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
        throw DatabaseError(notAProject(shown));
    SourceFile file;
    file.walMode = header[18] == 2 || header[19] == 2;
    return file;
}

// Why a save failed, as a sentence naming the file: errors come from the system (errno, taken when
// thrown) or from SQLite writing the copy.
QString saveFailure(const QString &target, const DatabaseError &error)
{
    QString cause;
    switch (error.code() & 0xff) {
    case SQLITE_FULL:
        cause = QStringLiteral("the disk is full");
        break;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
        cause = QStringLiteral("its folder cannot be written to");
        break;
    case SQLITE_IOERR:
        cause = QStringLiteral("the disk could not be written");
        break;
    case 0:
        // A sentence of ours already says it all; a reason of the system's (systemError) does not.
        if (!error.message().isEmpty() && error.message().at(0).isUpper())
            return error.message();
        cause = error.message();
        break;
    default:
        cause = error.message();
        break;
    }
    return QStringLiteral("The project could not be saved to %1: %2.").arg(native(target), cause);
}

// The system's reason for the last failure, in words a user can act on.
QString systemError()
{
    switch (errno) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk is full");
    case EACCES:
    case EPERM:
        return QStringLiteral("you do not have permission to write there");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    default:
        return QString::fromLocal8Bit(std::strerror(errno));
    }
}

QString fileUri(const QString &path, const char *query)
{
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"))
        + QLatin1String(query);
}

enum class Copy
{
    Done,
    Missing,
    NotRegular,
    Unreadable,
    Unwritable
};

// Copies from to to (created 0600, replaced when there), reading only a regular file: a FIFO or a
// device beside a project must not block or feed the open.
Copy copyRegularFile(const QString &from, const QString &to)
{
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Copy::Missing;
        return errno == ENXIO ? Copy::NotRegular : Copy::Unreadable;
    }
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return Copy::NotRegular;
    }
    ::unlink(encoded(to).constData());
    const int out = ::open(encoded(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return Copy::Unwritable;
    }
    Copy result = Copy::Done;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result = Copy::Unreadable;
            break;
        }
        if (got == 0)
            break;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out, buffer.constData() + written, size_t(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                result = Copy::Unwritable;
                break;
            }
            written += put;
        }
        if (result != Copy::Done)
            break;
    }
    ::close(in);
    ::close(out);
    if (result != Copy::Done)
        ::unlink(encoded(to).constData());
    return result;
}

// The project file and the companion its mode reads (-wal in WAL mode, -journal in rollback mode)
// are copied into the program folder, and SQLite opens the copies there: it may replay the -wal or
// roll back a write left unfinished there, and nothing is ever written beside the user's file. A
// -wal beside a file in rollback mode is stale (left from before the file was replaced by a save)
// and is not read, nor a -journal beside a file in WAL mode.
void readThroughSqlite(Database &staged, const QString &source, const QString &privateCopy,
    const SourceFile &file, const QString &shown, const ProjectFiles::Progress &progress)
{
    const char *companion = file.walMode ? "-wal" : "-journal";
    removeWithCompanions(privateCopy);
    const auto cleanUp = qScopeGuard([&privateCopy] { removeWithCompanions(privateCopy); });
    const auto failed = [&](Copy copy, const QString &which) {
        switch (copy) {
        case Copy::NotRegular:
            return DatabaseError(
                QStringLiteral("%1 is not a regular file, so the project %2 cannot be opened safely.")
                    .arg(native(which), shown));
        case Copy::Unwritable:
            return DatabaseError(
                QStringLiteral("The program folder cannot be written to, so the file %1 cannot be opened.")
                    .arg(shown));
        case Copy::Missing:
            return DatabaseError(QStringLiteral("The file %1 does not exist.").arg(native(which)));
        case Copy::Done:
        case Copy::Unreadable:
            break;
        }
        return DatabaseError(QStringLiteral("You do not have permission to read the file %1, or it cannot be "
                                            "read.")
                                 .arg(native(which)));
    };
    const Copy main = copyRegularFile(source, privateCopy);
    if (main != Copy::Done)
        throw failed(main, source);
    const QString beside = source + QLatin1String(companion);
    const Copy extra = copyRegularFile(beside, privateCopy + QLatin1String(companion));
    if (extra != Copy::Done && extra != Copy::Missing)
        throw failed(extra, beside);

    // Settles the copy: the first read replays its -wal or rolls back its journal, and closing
    // checkpoints. Only the header is read, so nothing of the file's schema runs.
    sqlite3 *settle = nullptr;
    if (sqlite3_open_v2(encoded(privateCopy).constData(), &settle, SQLITE_OPEN_READWRITE, nullptr)
        == SQLITE_OK)
        sqlite3_exec(settle, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    sqlite3_close(settle);

    staged.restoreFrom(fileUri(privateCopy, "?mode=ro"), progress);
}

void checkStaged(Database &staged, const QString &shown)
{
    // The schema first: nothing may run on a file whose views or triggers could run with it.
    ProjectCheck::Finding finding = ProjectCheck::checkStructure(staged);
    if (finding.verdict == ProjectCheck::Verdict::NotAProject)
        throw DatabaseError(notAProject(shown));
    if (finding.verdict == ProjectCheck::Verdict::Forbidden)
        throw DatabaseError(forbidden(shown));

    // The working copy stays in rollback-journal mode whatever the project file used.
    const ResultTable mode = staged.query(QStringLiteral("PRAGMA journal_mode=DELETE"));
    if (mode.rowCount() == 0 || mode.text(0, 0).compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        throw DatabaseError(unreadable(shown));

    const ResultTable check = staged.query(QStringLiteral("PRAGMA quick_check"));
    if (check.rowCount() == 0 || check.text(0, 0) != QLatin1String("ok"))
        throw DatabaseError(damaged(shown));

    try {
        Schema::upgradeProject(staged);
    } catch (const DatabaseError &) {
        // An upgrade fails on a file that lacks what it changes; say what that is.
        finding = ProjectCheck::checkColumns(staged);
        throw DatabaseError(finding.verdict == ProjectCheck::Verdict::Incomplete
                ? incomplete(shown, finding.what)
                : damaged(shown));
    }
    finding = ProjectCheck::checkColumns(staged);
    if (finding.verdict != ProjectCheck::Verdict::Sound)
        throw DatabaseError(incomplete(shown, finding.what));
}

// The table of facts per site is Korvalt's own addition: a file whose table lacks the site's key,
// or that cannot take the columns added since, loses the table rather than failing every search.
// Its sites are then searched by their learnt request, as before the table existed. Returns a
// sentence for the user when the table was dropped.
QString checkSiteExtras(Database &staged, const QString &shown)
{
    const QString table = QString::fromLatin1(SiteExtras::kTable);
    if (!staged.tableExists(table))
        return QString();
    bool usable = false;
    try {
        const ResultTable key = staged.query(
            QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?1) WHERE lower(name) = 'site_id'"),
            { table });
        if (key.text(0, 0) == QLatin1String("1")) {
            SiteExtras extras(staged);
            extras.ensureTable();
            // Written and read as a save and a search would, then undone.
            const Transaction probe(staged);
            extras.write(-1, SiteRecipe());
            extras.read(-1);
            usable = true;
        }
    } catch (const DatabaseError &) {
        usable = false;
    }
    if (usable)
        return QString();
    staged.execute(QStringLiteral("DROP TABLE site_extras"));
    return QStringLiteral("The file %1 holds a table of per-site details that Korvalt cannot use, so it was "
                          "left out: its sites are searched by their learnt request, and ways of searching "
                          "them chosen before (loading the form first, typing) are lost.")
        .arg(shown);
}

// The shared connection is closed while the working copy is replaced, and reopened after. The
// rename is atomic, so the working copy is always either the old or the new file; companions of
// the old file must not be applied to the new one.
void replaceWorkingCopy(Database &live, const QString &workingCopy, const QString &stagingPath, bool reopen)
{
    live.close();
    if (std::rename(encoded(stagingPath).constData(), encoded(workingCopy).constData()) != 0) {
        const QString reason = systemError();
        if (reopen)
            live.open(workingCopy);
        throw DatabaseError(reason);
    }
    for (const char *suffix : kCompanions)
        QFile::remove(workingCopy + QLatin1String(suffix));
    if (reopen)
        live.open(workingCopy);
}

void reopenIfClosed(Database &live, const QString &workingCopy)
{
    if (live.isOpen())
        return;
    try {
        live.open(workingCopy);
    } catch (const DatabaseError &) {
    }
}

// Where a project being opened is copied before SQLite reads it: beside the staging file.
QString sourceCopyPath(const QString &stagingPath)
{
    return QFileInfo(stagingPath).absolutePath() + QStringLiteral("/source.db");
}

const QStringList kProgramFiles { QStringLiteral("temp1.db"), QStringLiteral("staging.db"),
    QStringLiteral("source.db"), QStringLiteral("fanout.txt"), QStringLiteral("korvalt.lock"),
    QStringLiteral("mru.txt"), QStringLiteral("settings.txt"), QStringLiteral("user_guide.pdf"),
    QStringLiteral("korvalt"), QStringLiteral("browser"), QStringLiteral("browser-cache") };

// The canonical form of a path that need not exist: its folder made canonical.
QString canonicalOf(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

} // namespace

namespace ProjectFiles {

QString saveTempPath(const QString &target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".korvalt-save");
}

} // namespace ProjectFiles

namespace {

// saveCopy, its errors told as they come.
void saveCopyAs(Database &live, const QString &target)
{
    const QString real = followLinks(target);
    const QFileInfo targetInfo(real);
    const QString folder = targetInfo.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw DatabaseError(QStringLiteral("The folder %1 does not exist.").arg(native(folder)));
    if (targetInfo.isDir())
        throw DatabaseError(QStringLiteral("%1 is a folder.").arg(native(target)));

    const FolderLock lock(folder);
    // One name per target: a copy left by a save that was killed is replaced, never added to.
    const QString tempPath = ProjectFiles::saveTempPath(real);
    const QByteArray tempName = encoded(tempPath);
    if (::unlink(tempName.constData()) != 0 && errno != ENOENT)
        throw DatabaseError(systemError());
    for (const char *suffix : kCompanions)
        QFile::remove(tempPath + QLatin1String(suffix));
    // Private while it is written: the project's contents must not be readable by others even for
    // the moment of a save. It gets its mode once complete.
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DatabaseError(systemError());
    ::close(fd);
    const QByteArray realName = encoded(real);
    try {
        live.backupTo(tempPath);
        struct stat old;
        if (::stat(realName.constData(), &old) == 0) {
            // The replacement keeps what the user (or an administrator) gave the file.
            if (::chown(tempName.constData(), uid_t(-1), old.st_gid) != 0) {
                // not a member of that group: the file keeps the user's group
            }
            if (::chmod(tempName.constData(), old.st_mode & 07777) != 0)
                throw DatabaseError(systemError());
        } else {
            // A new file: 0666 less the umask, as for any new file of the user's.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            if (::chmod(tempName.constData(), 0666 & ~mask) != 0)
                throw DatabaseError(systemError());
        }
        syncPath(tempPath, false);
        // What SQLite kept beside the old file must not be applied to the new one: a journal would
        // be rolled back into it, a -wal replayed over it. The journal goes first (a crash right
        // after leaves the old file whole); the -wal after the rename (one left by a crash then
        // lies beside a file in rollback mode, and opening such a file ignores it).
        ::unlink(encoded(real + QStringLiteral("-journal")).constData());
        if (std::rename(tempName.constData(), realName.constData()) != 0)
            throw DatabaseError(systemError());
    } catch (...) {
        ::unlink(tempName.constData());
        throw;
    }
    ::unlink(encoded(real + QStringLiteral("-wal")).constData());
    ::unlink(encoded(real + QStringLiteral("-shm")).constData());
    syncPath(folder, true);
}

} // namespace

namespace ProjectFiles {

void saveCopy(Database &live, const QString &target)
{
    try {
        saveCopyAs(live, target);
    } catch (const DatabaseError &error) {
        throw DatabaseError(saveFailure(target, error));
    }
}

QString openInto(Database &live, const QString &workingCopy, const QString &source,
    const QString &stagingPath, const Progress &progress)
{
    QString note;
    const QString shown = native(source);
    const QString real = followLinks(source);
    const SourceFile file = examineSource(real, shown);

    removeWithCompanions(stagingPath);
    try {
        Database staged;
        try {
            staged.open(stagingPath);
            staged.disableTriggersAndViews();
        } catch (const DatabaseError &) {
            throw DatabaseError(
                QStringLiteral("The program folder cannot be written to, so the file %1 cannot be opened.")
                    .arg(shown));
        }
        try {
            readThroughSqlite(staged, real, sourceCopyPath(stagingPath), file, shown, progress);
            checkStaged(staged, shown);
            note = checkSiteExtras(staged, shown);
        } catch (const DatabaseError &e) {
            throw DatabaseError(reasonFor(e, shown));
        }
        staged.close();
        replaceWorkingCopy(live, workingCopy, stagingPath, true);
    } catch (...) {
        removeWithCompanions(stagingPath);
        reopenIfClosed(live, workingCopy);
        throw;
    }
    return note;
}

bool resetUnsoundWorkingCopy(Database &live, const QString &workingCopy, const QString &stagingPath)
{
    const QFileInfo info(workingCopy);
    if (!info.exists() && !info.isSymLink())
        return true;
    bool sound = false;
    if (info.isFile() && info.size() == 0) {
        sound = true;
    } else if (info.isFile()) {
        try {
            Database check;
            check.open(workingCopy);
            check.disableTriggersAndViews();
            const ProjectCheck::Finding structure = ProjectCheck::checkStructure(check);
            sound = structure.verdict == ProjectCheck::Verdict::Sound
                || structure.verdict == ProjectCheck::Verdict::NotAProject;
            if (sound) {
                const ResultTable quick = check.query(QStringLiteral("PRAGMA quick_check"));
                sound = quick.rowCount() > 0 && quick.text(0, 0) == QLatin1String("ok")
                    && ProjectCheck::checkColumns(check, true).verdict == ProjectCheck::Verdict::Sound;
            }
        } catch (const DatabaseError &) {
            sound = false;
        }
    }
    if (sound)
        return true;

    const bool wasOpen = live.isOpen();
    removeWithCompanions(stagingPath);
    const int empty = ::open(encoded(stagingPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (empty < 0)
        return false;
    ::close(empty);
    try {
        replaceWorkingCopy(live, workingCopy, stagingPath, wasOpen);
    } catch (const DatabaseError &) {
        removeWithCompanions(stagingPath);
        if (wasOpen)
            reopenIfClosed(live, workingCopy);
        return false;
    }
    return true;
}

bool isProgramFile(const QString &programFolder, const QString &target)
{
    const QString folder = QFileInfo(programFolder).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    const QString path = canonicalOf(followLinks(target));
    for (const QString &name : kProgramFiles) {
        const QString own = folder + QLatin1Char('/') + name;
        if (path == own || path.startsWith(own + QLatin1Char('/')))
            return true;
        for (const char *suffix : kCompanions) {
            if (path == own + QLatin1String(suffix))
                return true;
        }
    }
    return false;
}

void refuseProgramFile(const QString &programFolder, const QString &target)
{
    if (isProgramFile(programFolder, target))
        throw DatabaseError(
            QStringLiteral("%1 is one of Korvalt's own files; please save the project under another "
                           "name or in another folder.")
                .arg(native(target)));
}

} // namespace ProjectFiles
