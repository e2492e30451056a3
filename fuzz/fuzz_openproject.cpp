// Opening arbitrary bytes as a project file: refused or opened, never a crash or a hang.
#include "core/store/database.h"
#include "core/store/databaseerror.h"
#include "core/store/projectfiles.h"
#include "core/store/schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir *scratch = nullptr;
Database *live = nullptr;

QString inScratch(const char *name)
{
    return scratch->filePath(QString::fromLatin1(name));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    scratch = new QTemporaryDir;
    live = new Database;
    live->open(inScratch("temp1.db"));
    Schema::createFreshTables(*live);
    // KORVALT_FUZZ_SEED=PATH writes a fresh project there for the corpus, then ends.
    const QByteArray seed = qgetenv("KORVALT_FUZZ_SEED");
    if (!seed.isEmpty()) {
        live->backupTo(QFile::decodeName(seed));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Small files keep every run fast; a project's structure fits in a few pages.
    if (size > 128 * 1024)
        return 0;
    const QString source = inScratch("input.tdl");
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    try {
        ProjectFiles::openInto(*live, inScratch("temp1.db"), source, inScratch("staging.db"));
        // Opened: what the program runs first must work on it.
        live->query(
            QStringLiteral("SELECT [ID],[Category] FROM categories ORDER BY [Category] COLLATE NOCASE;"));
        live->query(QStringLiteral("SELECT * FROM keywords"));
        live->query(QStringLiteral("SELECT COUNT(*) AS Num FROM sites"));
    } catch (const DatabaseError &) {
    }
    if (!live->isOpen())
        std::abort();
    QFile::remove(source);
    return 0;
}
