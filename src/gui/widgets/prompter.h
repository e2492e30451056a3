#pragma once

#include <QString>
#include <QtGlobal>

// Every message box and file dialog of the program goes through this, so tests can script them.
class Prompter
{
public:
    virtual ~Prompter() = default;
    virtual void warning(const QString &text) = 0;
    virtual void error(const QString &text) = 0;
    virtual void information(const QString &text) = 0;
    virtual bool question(const QString &text) = 0; // true for Yes
    // A Yes/No question where No loses something (unsaved changes): Escape and the window's close
    // box do not answer it, only Yes or No do.
    virtual bool firmQuestion(const QString &text) { return question(text); }
    // The question before unsaved changes would be lost: Yes saves, No goes on without saving,
    // Cancel (also Escape and the window's close box) goes back to where the user was.
    enum class SaveAnswer
    {
        Yes,
        No,
        Cancel
    };
    virtual SaveAnswer saveQuestion(const QString &text)
    {
        return firmQuestion(text) ? SaveAnswer::Yes : SaveAnswer::No;
    }
    // A Yes/No question whose Yes destroys something (delete a site, abandon a learnt one): Enter
    // alone answers No.
    virtual bool destructiveQuestion(const QString &text) { return question(text); }
    // Empty when cancelled. filter is in Qt's form, e.g. "Tandrel (*.tdl)".
    virtual QString openFileName(const QString &title, const QString &filter) = 0;
    // Asks nothing by itself about an existing file; adds defaultSuffix to a bare name.
    virtual QString saveFileName(const QString &title, const QString &filter, const QString &defaultSuffix)
        = 0;
    // Progress of a long task that runs on the GUI thread (copying a large project): called with a
    // growing done out of total; a call with done == total ends it. Shown only when the task lasts.
    virtual void showProgress(const QString &text, qint64 done, qint64 total)
    {
        Q_UNUSED(text);
        Q_UNUSED(done);
        Q_UNUSED(total);
    }
    // Free-text input (category names); false when cancelled.
    virtual bool getText(const QString &title, const QString &label, QString &text) = 0;
    // True while one of these boxes or dialogs waits for the user, or a task shows its progress.
    // Events that arrive meanwhile run inside the command that asked, before it has the answer:
    // whatever would change the project under it must wait until this is false.
    virtual bool isAsking() const { return false; }
};
