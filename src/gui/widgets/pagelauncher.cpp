/*
 * Opens a launch request through the injected shell opener, either as a URL or by writing a
 * generated HTML page to a private temporary folder and opening that file.
 */
#include "gui/widgets/pagelauncher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

PageLauncher::PageLauncher(ShellOpener shellOpen)
    : m_shellOpen(std::move(shellOpen))
{
}

// Defined here, where QTemporaryDir is complete, so the unique_ptr can delete it; that removes the
// folder and its pages.
PageLauncher::~PageLauncher() = default;

QString PageLauncher::folder() const
{
    return m_folder && m_folder->isValid() ? m_folder->path() : QString();
}

bool PageLauncher::launch(const LaunchRequest &request)
{
    if (request.address.isEmpty())
        return false;
    // If no page is made or it cannot be written, control falls through to opening the address as
    // a URL.
    if (!launchesAsUrl(request)) {
        const QByteArray html = launchPage(request);
        const QString path = html.isEmpty() ? QString() : writePage(html);
        if (!path.isEmpty())
            return m_shellOpen(QUrl::fromLocalFile(path));
    }
    return m_shellOpen(QUrl::fromUserInput(request.address));
}

QString PageLauncher::writePage(const QByteArray &html)
{
    // QTemporaryDir makes its folder for the owner alone (0700).
    if (!m_folder)
        m_folder
            = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/korvalt-launch-XXXXXX"));
    // A folder that could not be made is not retried; every later launch falls back to the URL.
    if (!m_folder->isValid())
        return QString();
    // Names count up per launcher: result-1.html, result-2.html. NewOnly refuses an existing file,
    // and a short write removes the partial page.
    const QString path = m_folder->filePath(QStringLiteral("result-%1.html").arg(++m_written));
    QFile file(path);
    if (!file.open(
            QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return QString();
    if (file.write(html) != html.size() || !file.flush()) {
        file.remove();
        return QString();
    }
    return path;
}
