#pragma once

#include <QString>

namespace AppInfo {
inline const QString kTitle = QStringLiteral("Korvalt!");
inline const QString kCaption = QStringLiteral("Korvalt by Thessamer");
// The desktop entry and icon name, so the window matches its menu entry.
inline const QString kDesktopId = QStringLiteral("org.korvalt.Korvalt");
inline const QString kVersion = QStringLiteral("1.0.0");
} // namespace AppInfo
