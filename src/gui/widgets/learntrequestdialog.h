#pragma once

#include <QString>

class QDialog;
class QWidget;

// Shows text (a learnt request in readable form, its passwords masked) in a small read-only window
// over parent: dlgLearntRequest with the text in txtLearntRequest. When revealedText (the same with
// its passwords) differs from text, btnShowPassword switches between the two. Window-modal, returns
// at once; the window deletes itself when closed.
QDialog *showLearntRequest(QWidget *parent, const QString &text, const QString &revealedText = {});
