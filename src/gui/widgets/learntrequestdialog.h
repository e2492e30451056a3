#pragma once

#include <QString>

class QDialog;
class QWidget;

// Shows text (a learnt request in readable form) in a small read-only window over parent:
// dlgLearntRequest with the text in txtLearntRequest. Window-modal, returns at once; the window
// deletes itself when closed.
QDialog *showLearntRequest(QWidget *parent, const QString &text);
