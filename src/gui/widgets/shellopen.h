#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Opens an address or a document with the desktop's default handler; true when a handler took it.
// Replaceable so tests never start a real browser or viewer. The system's opener answers false for
// a local file whose type the desktop has no program for (xdg-mime names none), so that the caller
// can show it another way.
using ShellOpener = std::function<bool(const QUrl &)>;

ShellOpener systemShellOpener();

// Whether the desktop names a program for files of path's type (xdg-mime). The opener itself
// starts without waiting, so it succeeds even when nothing can show the file: asking first is the
// only way to know. True when the desktop cannot be asked.
bool desktopHandlesFile(const QString &path);
