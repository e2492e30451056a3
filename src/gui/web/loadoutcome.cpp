/*
 * Turns a load's outcome or an engine error number into the short words shown to the user.
 * LoadOutcome::reason() picks by kind, and for a network error with no text of its own it asks
 * describeNetworkError. That function maps listed numbers to words, groups a range into one
 * phrase, and otherwise falls back to the caller's text or the bare number.
 */
#include "gui/web/loadoutcome.h"

QString LoadOutcome::reason() const
{
    switch (kind) {
    case Kind::Loaded:
        return QString();
    case Kind::HttpError:
        return QStringLiteral("HTTP %1").arg(httpStatus);
    case Kind::NetworkError:
        // An empty errorText passes no fallback, so an unlisted number such as -5 comes back as
        // "network error -5".
        return errorText.isEmpty() ? describeNetworkError(errorCode) : errorText;
    case Kind::Stopped:
        break;
    }
    // Stopped ends here, and so does any value outside the four kinds.
    return QStringLiteral("stopped");
}

QString describeNetworkError(int code, const QString &fallback)
{
    switch (code) {
    case -2:
        return QStringLiteral("load failed");
    case -3:
        return QStringLiteral("stopped");
    case -6:
        return QStringLiteral("file not found");
    case -7:
    case -118:
        return QStringLiteral("timed out");
    case -10:
        return QStringLiteral("blocked");
    case -20:
    case -27:
        return QStringLiteral("blocked by the browser");
    case -106:
        return QStringLiteral("no network connection");
    case -100:
        return QStringLiteral("connection closed by the server");
    case -101:
        return QStringLiteral("connection reset");
    case -102:
        return QStringLiteral("connection refused");
    case -103:
        return QStringLiteral("connection aborted");
    case -104:
        return QStringLiteral("connection failed");
    case -105:
    case -137:
        return QStringLiteral("host not found");
    case -21:
        return QStringLiteral("network changed");
    case -108:
    case -300:
        return QStringLiteral("invalid address");
    case -109:
        return QStringLiteral("address unreachable");
    case -107:
    case -110:
    case -112:
    case -113:
    case -114:
    case -117:
        return QStringLiteral("secure connection failed");
    case -111:
    case -130:
        return QStringLiteral("proxy connection failed");
    case -301:
    case -302:
        return QStringLiteral("address scheme not supported");
    case -310:
        return QStringLiteral("too many redirects");
    case -312:
        return QStringLiteral("port blocked by the browser");
    case -311:
        return QStringLiteral("address blocked by the browser");
    case -320:
    case -321:
        return QStringLiteral("invalid answer from the server");
    case -324:
        return QStringLiteral("empty answer from the server");
    default:
        break;
    }
    // Only unlisted numbers reach this. -200 down to -299 give "certificate error" (for example
    // -250), while -300 was already taken above as "invalid address".
    if (code <= -200 && code > -300)
        return QStringLiteral("certificate error");
    // Any other number uses the caller's text when it has one.
    if (!fallback.isEmpty())
        return fallback;
    return QStringLiteral("network error %1").arg(code);
}
