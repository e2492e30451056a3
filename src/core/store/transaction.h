#pragma once

#include "core/store/database.h"

// Runs the statements made while it lives as one transaction: commit() keeps them, leaving the
// scope without commit() (an exception on the way) rolls every one of them back.
class Transaction final
{
public:
    explicit Transaction(Database &db)
        : m_db(db)
    {
        m_db.execute(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~Transaction()
    {
        if (m_open) {
            try {
                m_db.execute(QStringLiteral("ROLLBACK"));
            } catch (...) {
                // SQLite has rolled back already when a statement failed that way.
            }
        }
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit()
    {
        m_db.execute(QStringLiteral("COMMIT"));
        m_open = false;
    }

private:
    Database &m_db;
    bool m_open = true;
};
