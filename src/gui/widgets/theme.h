#pragma once

#include <QByteArray>

class QApplication;
class QPalette;
class QString;

namespace Theme {

enum class Scheme
{
    Light,
    Dark
};

// A palette is dark when its window colour is: Qt 6.4 has no colour-scheme query, and a dark
// desktop theme (platform theme, -platform palette) shows itself there.
bool isDark(const QPalette &palette);
// override is KORVALT_THEME ("dark" or "light" force a scheme; anything else follows the desktop).
Scheme chooseScheme(const QByteArray &override, const QPalette &desktop);
// The light scheme is the program's own palette; the dark one is the desktop's when the desktop is
// dark, the program's dark palette otherwise.
QPalette palette(Scheme scheme, const QPalette &desktop);
QString styleSheet(Scheme scheme);

// Fusion with the chosen palette and style sheet, for every window and dialog.
void apply(QApplication &app);

} // namespace Theme
