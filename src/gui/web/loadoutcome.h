#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

// How the top page's load ended, told once per load after documentComplete. A page that arrives
// with an HTTP error status (403, 404, 500, ...) is shown as it came, but did not give what was
// asked for; a network error leaves the browser's own error page on show.
struct LoadOutcome
{
    enum class Kind
    {
        Loaded, // the page arrived (HTTP status below 400, or none known)
        HttpError, // the page arrived with httpStatus 400 or above
        NetworkError, // no answer: errorText says why in plain words
        Stopped // the user, or the owner, stopped the load before it finished
    };

    Kind kind = Kind::Loaded;
    QUrl url;
    int httpStatus = 0; // the main frame's status when known, else 0
    int errorCode = 0; // the engine's network error number (negative) for NetworkError, else 0
    QString errorText; // plain words for NetworkError; may be empty otherwise

    bool failed() const { return kind != Kind::Loaded; }
    // A short reason for the user ("HTTP 403", "host not found", "stopped"); empty when loaded.
    QString reason() const;
};

Q_DECLARE_METATYPE(LoadOutcome)

// Plain words for one of the engine's network error numbers (the Chromium numbering: -105 name not
// resolved, -102 connection refused, -2xx certificate errors, ...). fallback is used for a number
// with no words of its own (the engine's own text, or empty for "network error N").
QString describeNetworkError(int code, const QString &fallback = QString());
