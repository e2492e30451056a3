#pragma once

#include "core/store/database.h"

// Runs the statements made while it lives as one transaction: commit() keeps them, leaving the
// scope without commit() (an exception on the way) rolls every one of them back. Inside another
// transaction it is a savepoint of it: what it kept is kept only when the outer one commits.
class Transaction final
{
public:
    explicit Transaction(Database &db)
        : m_db(db)
        , m_nested(db.inTransaction())
    {
        m_db.execute(m_nested ? QStringLiteral("SAVEPOINT nested") : QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~Transaction()
    {
        if (m_open) {
            try {
                if (m_nested) {
                    m_db.execute(QStringLiteral("ROLLBACK TO nested"));
                    m_db.execute(QStringLiteral("RELEASE nested"));
                } else {
                    m_db.execute(QStringLiteral("ROLLBACK"));
                }
            } catch (...) {
                // SQLite has rolled back already when a statement failed that way.
            }
        }
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit()
    {
        m_db.execute(m_nested ? QStringLiteral("RELEASE nested") : QStringLiteral("COMMIT"));
        m_open = false;
    }

private:
    Database &m_db;
    bool m_nested = false;
    bool m_open = true;
};
