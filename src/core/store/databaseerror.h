#pragma once

#include <QString>
#include <stdexcept>

// The one error type of the database layer; its text carries SQLite's own message, or a sentence
// for the user where the layer knows better (opening a project file).
class DatabaseError final : public std::runtime_error
{
public:
    // code: SQLite's extended result code, 0 when the error did not come from SQLite.
    explicit DatabaseError(const QString &message, int code = 0)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_code(code)
    {
    }
    QString message() const { return m_message; }
    int code() const { return m_code; }

private:
    QString m_message;
    int m_code;
};
