#pragma once

#include <QString>

// The fixed texts shown before the database's own message when a read or a write fails.
namespace DatabaseMessages {

inline QString writeError(const QString &message)
{
    return QStringLiteral("Error writing to Database - please contact tech support.\r\n") + message;
}

inline QString readError(const QString &message)
{
    return QStringLiteral("Error Reading from Database - please contact tech support.\r\n") + message;
}

} // namespace DatabaseMessages
