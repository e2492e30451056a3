#pragma once

#include "core/recipe/launchpage.h"
#include "gui/widgets/shellopen.h"

#include <QString>

#include <memory>

class QTemporaryDir;

// Opens result pages in the desktop's default web browser as they were sent. A GET whose address a
// QUrl carries byte for byte goes to the shell as that address. A POST, or an address with escapes
// a QUrl would decode (%7E), goes as a launch page (launchPage) that sends the request as soon as it
// opens: a file in a folder of its own that only the user can enter, itself readable by the user
// alone. The folder and its pages go with the launcher, when the program ends.
class PageLauncher final
{
public:
    explicit PageLauncher(ShellOpener shellOpen);
    ~PageLauncher();
    PageLauncher(const PageLauncher &) = delete;
    PageLauncher &operator=(const PageLauncher &) = delete;

    // True when the shell took it. A request without an address opens nothing. When its page
    // cannot be made (no web address) or written, the address goes to the shell as a QUrl.
    bool launch(const LaunchRequest &request);

    // The folder the launch pages are written to; empty until the first is.
    QString folder() const;

private:
    QString writePage(const QByteArray &html);

    ShellOpener m_shellOpen;
    std::unique_ptr<QTemporaryDir> m_folder;
    int m_written = 0;
};
