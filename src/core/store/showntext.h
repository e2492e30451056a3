#pragma once

#include <QString>

// Texts from a project file (site names, page titles, addresses) have no length limit, and Qt lays
// out every character of a label, a list entry or a message box: a megabyte of title froze the
// window for seconds. What is shown to the user is cut.

// At most maxChars characters of text, "…" in place of the rest; a character outside the Basic
// Multilingual Plane is never split.
QString shownText(const QString &text, int maxChars = 200);
// A message for a box: each line cut at lineChars characters, at most maxLines lines, "…" on a
// line of its own in place of the others.
QString shownMessage(const QString &text, int lineChars = 400, int maxLines = 40);
