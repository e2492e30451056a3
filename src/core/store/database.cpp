/*
 * Wraps one SQLite connection behind Database. openRaw opens and configures each connection,
 * Statement prepares, binds and finalises one statement, and execute and query step it to the end,
 * turning SQLite failures into DatabaseError through sqliteError. The handle m_db is the shared
 * state: require() guards the methods that need it, so a call before open() or after close()
 * throws instead of reaching SQLite. restoreFrom and backupTo open a second, short-lived
 * connection, copy pages between the two with copyDatabase, and close that connection on every
 * path out.
 */
#include "core/store/database.h"

#include "core/store/databaseerror.h"

#include <QFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString lastError(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// The message and the extended code are read from the same connection, so both describe the latest
// failing call on db; it must be called before anything else runs on db.
DatabaseError sqliteError(sqlite3 *db)
{
    return DatabaseError(lastError(db), sqlite3_extended_errcode(db));
}

// A project file may come from anywhere: nothing in a file's schema may call untrusted functions
// or reach outside the file. (Triggers and views are refused when a file is opened.)
void harden(sqlite3 *db)
{
    // Double-quoted strings are accepted as literals both in schema text and in ordinary
    // statements, which the project's own statements rely on.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // With schema trust off, functions not flagged innocuous cannot be used from views, triggers,
    // defaults or check constraints stored in the file; defensive mode refuses direct writes to
    // the schema table.
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // A statement waits up to two seconds for another connection's lock before failing with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 2000);
}

void disableSchemaCode(sqlite3 *db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
}

sqlite3 *openRaw(const QString &path, int flags)
{
    sqlite3 *db = nullptr;
    // sqlite3_open_v2 can hand back a handle even when opening fails; its message is read before
    // the handle is closed, and only a null handle falls back to the fixed out-of-memory text.
    // sqlite3_close accepts null.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        const DatabaseError error
            = db ? sqliteError(db) : DatabaseError(QStringLiteral("Out of memory"), SQLITE_NOMEM);
        sqlite3_close(db);
        throw error;
    }
    // Hardening comes before any statement runs on the new connection.
    harden(db);
    return db;
}

// Finalises on every path out of a statement's use.
class Statement final
{
public:
    // Only the first statement in sql is prepared; whatever follows it (tail) is ignored.
    Statement(sqlite3 *db, const QString &sql)
        : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, &tail) != SQLITE_OK)
            throw sqliteError(db);
        // Text holding only whitespace or comments prepares without error but yields a null
        // handle, caught here rather than at the first step.
        if (!m_stmt)
            throw DatabaseError(QStringLiteral("Empty statement"));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // params[i] binds to ?(i+1). Null variants bind NULL, Int, LongLong and Bool bind as 64-bit
    // integers (true as 1), and any other type binds as its string form in UTF-8. SQLITE_TRANSIENT
    // makes SQLite copy the bytes, needed since bytes ends with each iteration.
    void bind(const QVariantList &params)
    {
        for (int i = 0; i < params.size(); ++i) {
            const QVariant &value = params.at(i);
            int rc;
            if (value.isNull()) {
                rc = sqlite3_bind_null(m_stmt, i + 1);
            } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
                || value.typeId() == QMetaType::Bool) {
                rc = sqlite3_bind_int64(m_stmt, i + 1, value.toLongLong());
            } else {
                const QByteArray bytes = value.toString().toUtf8();
                rc = sqlite3_bind_text(m_stmt, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            }
            // More values than the statement has parameters fail here with SQLITE_RANGE;
            // parameters left unbound stay NULL.
            if (rc != SQLITE_OK)
                throw sqliteError(m_db);
        }
    }

    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace

Database::~Database()
{
    close();
}

void Database::open(const QString &path)
{
    // Closing first drops the previous file even if opening the new one throws; m_path changes
    // only after the new connection is open.
    close();
    // A database the program creates is the user's alone: a project holds what the user searched
    // for and the logins of sites. SQLite gives its journals the mode of the file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The descriptor only creates the file with mode 0600 when absent (O_EXCL fails on an existing
    // file, which keeps its mode); it is closed at once and SQLite opens the path itself.
    if (fd >= 0)
        ::close(fd);
    m_db = openRaw(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    m_path = path;
}

bool Database::inTransaction() const
{
    // sqlite3_get_autocommit returns zero while a BEGIN is open, so this is true between BEGIN and
    // COMMIT or ROLLBACK, and false with no connection.
    return m_db && !sqlite3_get_autocommit(m_db);
}

void Database::disableTriggersAndViews()
{
    disableSchemaCode(require());
}

void Database::close()
{
    if (m_db) {
        // close_v2 defers the real close until unfinalised statements and backups are done, so the
        // pointer can be dropped at once.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

sqlite3 *Database::require() const
{
    if (!m_db)
        throw DatabaseError(QStringLiteral("No database is open"));
    return m_db;
}

void Database::execute(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = require();
    Statement stmt(db, sql);
    stmt.bind(params);
    const int rc = sqlite3_step(stmt.get());
    // A statement that yields a row is refused: only its first step would have run.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw sqliteError(db);
    if (rc == SQLITE_ROW)
        throw DatabaseError(QStringLiteral("Statement returned rows where none were expected"));
}

ResultTable Database::query(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = require();
    Statement stmt(db, sql);
    stmt.bind(params);
    // Names come from the prepared statement, so columns are known even when no row comes back.
    const int count = sqlite3_column_count(stmt.get());
    QStringList columns;
    columns.reserve(count);
    for (int i = 0; i < count; ++i)
        columns << QString::fromUtf8(sqlite3_column_name(stmt.get(), i));

    QVector<QVector<QVariant>> rows;
    for (;;) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw sqliteError(db);
        // A row starts as count invalid QVariants; a NULL column is left invalid.
        QVector<QVariant> row(count);
        for (int i = 0; i < count; ++i) {
            switch (sqlite3_column_type(stmt.get(), i)) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
                row[i] = QVariant(qint64(sqlite3_column_int64(stmt.get(), i)));
                break;
            case SQLITE_FLOAT:
                row[i] = QVariant(sqlite3_column_double(stmt.get(), i));
                break;
            // Text and blobs both read as text. column_text is called before column_bytes so the
            // length counts the converted text, and embedded zero bytes are kept.
            default: {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), i));
                row[i] = QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt.get(), i)));
                break;
            }
            }
        }
        rows.append(std::move(row));
    }
    return ResultTable(std::move(columns), std::move(rows));
}

bool Database::tableExists(const QString &name)
{
    // lower() on both sides: asking for Sites finds a table named sites. Views and indexes never
    // match.
    const ResultTable result = query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?1)"),
        { name });
    return result.rowCount() > 0;
}

qint64 Database::lastInsertRowId() const
{
    // The rowid of the latest successful INSERT on this connection, 0 when there has been none.
    return sqlite3_last_insert_rowid(require());
}

namespace {

// errorSource is the connection whose message is thrown when backup_init fails.
void copyDatabase(sqlite3 *from, sqlite3 *to, sqlite3 *errorSource, const Database::Progress &progress = {})
{
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throw sqliteError(errorSource);
    // Steps of a few MB: each reports progress, none holds the source long.
    const int pagesPerStep = progress ? 1024 : -1;
    int rc;
    // BUSY and LOCKED repeat the step, so the copy waits out another connection's lock; OK means
    // pages remain.
    do {
        rc = sqlite3_backup_step(backup, pagesPerStep);
        if (progress && (rc == SQLITE_OK || rc == SQLITE_DONE)) {
            const qint64 total = sqlite3_backup_pagecount(backup);
            // Example: 5000 pages in all and 1024 copied after the first step gives progress(1024,
            // 5000); total is read after each step.
            progress(total - sqlite3_backup_remaining(backup), total);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // finish releases the backup on every path; the last step's rc decides success, then the
    // destination's own error code is checked.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw DatabaseError(QString::fromUtf8(sqlite3_errstr(rc)), rc);
    if (sqlite3_errcode(to) != SQLITE_OK && sqlite3_errcode(to) != SQLITE_DONE)
        throw sqliteError(to);
}

} // namespace

void Database::restoreFrom(const QString &sourceUri, const Progress &progress)
{
    sqlite3 *to = require();
    sqlite3 *from = openRaw(sourceUri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    // The source's triggers and views stay off while it is read.
    disableSchemaCode(from);
    try {
        copyDatabase(from, to, from, progress);
    } catch (...) {
        sqlite3_close(from);
        throw;
    }
    sqlite3_close(from);
}

void Database::backupTo(const QString &path)
{
    sqlite3 *from = require();
    sqlite3 *to = openRaw(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
        // A fresh file that nobody reads before the caller has synced and renamed it: no journal
        // file (OFF is refused on a defensive connection; MEMORY writes none), no syncing page by
        // page.
        sqlite3_exec(to, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
        // A failed init here is reported from to, the destination connection.
        copyDatabase(from, to, to);
    } catch (...) {
        sqlite3_close(to);
        throw;
    }
    // A close that fails is reported with the path, since the copy may not be complete on disk.
    if (sqlite3_close(to) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Could not close %1").arg(path));
}

// Example: say "hi" becomes say ""hi""; the enclosing quotes are the caller's to add.
QString EscapeString(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return result;
}
