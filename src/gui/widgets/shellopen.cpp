/*
 * Opens URLs through QDesktopServices. Before opening a local file, it asks xdg-mime whether the
 * desktop has a default program for the file's MIME type.
 */
#include "gui/widgets/shellopen.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>

bool desktopHandlesFile(const QString &path)
{
    const QString mimeType = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), { QStringLiteral("query"), QStringLiteral("default"), mimeType });
    // Each wait is limited to three seconds. A query that starts but hangs is killed and counted
    // as handled.
    if (!query.waitForStarted(3000))
        return true; // no way to ask: the opener is left to try, as before
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    // Only a clean exit that prints a non-blank program name counts as a handler.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

ShellOpener systemShellOpener()
{
    return [](const QUrl &url) {
        if (url.isLocalFile() && !desktopHandlesFile(url.toLocalFile()))
            return false;
        return QDesktopServices::openUrl(url);
    };
}
