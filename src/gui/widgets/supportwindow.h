#pragma once

#include <QString>

class QDialog;
class QWidget;

// Technical Support, carried by the program: a short diagnostic report (versions, the desktop, the
// folders in use) in a read-only box, with a button that copies it for a message to support.
// dlgSupport holds the report in txtSupportReport and the copy button bCopyReport. Window-modal,
// returns at once; the window deletes itself when closed.
QDialog *showSupportWindow(QWidget *parent, const QString &report);
