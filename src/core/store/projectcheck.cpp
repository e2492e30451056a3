#include "core/store/projectcheck.h"

#include "core/store/database.h"

namespace ProjectCheck {

namespace {

// Looked up without regard to case, as SQLite resolves table names.
const QStringList kOwnTables { QStringLiteral("admin"), QStringLiteral("categories"), QStringLiteral("sites"),
    QStringLiteral("keywords") };

bool isOwnTable(const QString &name)
{
    return kOwnTables.contains(name, Qt::CaseInsensitive);
}

} // namespace

QList<QStringList> requiredColumns()
{
    // The columns named in the program's statements; admin is only ever tested for existence.
    return {
        { QStringLiteral("admin") },
        { QStringLiteral("categories"), QStringLiteral("ID"), QStringLiteral("Category") },
        { QStringLiteral("sites"), QStringLiteral("ID"), QStringLiteral("Category"),
            QStringLiteral("site_name"), QStringLiteral("site_url"), QStringLiteral("site_post"),
            QStringLiteral("is_post"), QStringLiteral("login_site_url"), QStringLiteral("login_site_post"),
            QStringLiteral("login_is_post") },
        { QStringLiteral("keywords"), QStringLiteral("ID"), QStringLiteral("Keyword"),
            QStringLiteral("Search_Text"), QStringLiteral("Type"), QStringLiteral("Form_Order") },
    };
}

Finding checkStructure(Database &db)
{
    // Every schema object is examined, indexes included; one trigger or view anywhere refuses the
    // file.
    ResultTable schema = db.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master"));
    bool hasSites = false;
    for (; !schema.eof(); schema.next()) {
        const QString type = schema.text(QStringLiteral("type"));
        const QString name = schema.text(QStringLiteral("name"));
        // simplified() collapses whitespace, so CREATE followed by several spaces and VIRTUAL
        // still matches.
        const QString sql = schema.text(QStringLiteral("sql")).simplified();
        if (type == QLatin1String("trigger") || type == QLatin1String("view"))
            return { Verdict::Forbidden, type + QLatin1Char(' ') + name };
        if (type == QLatin1String("table")
            && sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            return { Verdict::Forbidden, QStringLiteral("virtual table ") + name };
        // Example: an index named Keywords is refused, since index and table names share one
        // namespace.
        if (isOwnTable(name) && type != QLatin1String("table"))
            return { Verdict::Forbidden, type + QLatin1Char(' ') + name };
        if (type == QLatin1String("table") && name.compare(QLatin1String("sites"), Qt::CaseInsensitive) == 0)
            hasSites = true;
    }
    // Tested after the loop, so a forbidden object is reported even in a file without sites.
    if (!hasSites)
        return { Verdict::NotAProject, QStringLiteral("sites") };

    // Rows are added without an ID and found again by the rowid they got: the four tables must be
    // ordinary rowid tables.
    ResultTable tables = db.query(QStringLiteral("SELECT name, type, wr FROM pragma_table_list"));
    for (; !tables.eof(); tables.next()) {
        const QString name = tables.text(QStringLiteral("name"));
        if (!isOwnTable(name))
            continue;
        // type is table for ordinary tables, and wr is 1 for WITHOUT ROWID tables; own names with
        // another type (shadow, virtual, view) are refused.
        if (tables.text(QStringLiteral("type")) != QLatin1String("table")
            || tables.text(QStringLiteral("wr")) != QLatin1String("0"))
            return { Verdict::Forbidden, QStringLiteral("table ") + name };
    }
    return {};
}

Finding checkColumns(Database &db, bool missingTablesAllowed)
{
    for (const QStringList &required : requiredColumns()) {
        const QString &table = required.first();
        ResultTable info
            = db.query(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"), { table });
        if (info.rowCount() == 0) {
            if (missingTablesAllowed)
                continue;
            return { Verdict::Incomplete, table };
        }
        QStringList present;
        bool idIsRowid = false;
        int keyColumns = 0;
        for (; !info.eof(); info.next()) {
            const QString name = info.text(QStringLiteral("name"));
            present << name.toLower();
            // pk is 0 outside the primary key and the column's position within it otherwise, so
            // keyColumns counts the key's columns.
            if (info.text(QStringLiteral("pk")) != QLatin1String("0"))
                ++keyColumns;
            if (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
                idIsRowid = info.text(QStringLiteral("pk")) == QLatin1String("1")
                    && info.text(QStringLiteral("type"))
                            .compare(QLatin1String("INTEGER"), Qt::CaseInsensitive)
                        == 0;
        }
        // ID aliases the rowid only when it alone is the key and is declared exactly INTEGER: INT
        // PRIMARY KEY, or a composite key starting with ID, fails.
        idIsRowid = idIsRowid && keyColumns == 1;
        // Names are compared in lower case; admin's entry holds only its name, so it never reaches
        // the ID test.
        for (int i = 1; i < required.size(); ++i) {
            if (!present.contains(required.at(i).toLower()))
                return { Verdict::Incomplete, table + QLatin1Char('.') + required.at(i) };
        }
        // New rows get their ID from the rowid; an ID that is not the rowid would stay empty.
        if (required.size() > 1 && !idIsRowid)
            return { Verdict::Incomplete, table + QStringLiteral(".ID") };
    }
    return {};
}

} // namespace ProjectCheck
