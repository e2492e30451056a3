#pragma once

#include "gui/widgets/prompter.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>

// Records every message and answers questions and dialogs from prepared lists. A question or
// dialog with no prepared answer fails the test loudly instead of hanging.
class ScriptedPrompter final : public Prompter
{
public:
    QStringList shown; // every text shown, in order, questions included
    QStringList kinds; // "warning", "error", "information", "question" for each shown text
    QList<bool> answers; // answers to questions, in order
    // Save questions answered Cancel before the answers above are used; counts down.
    int cancels = 0;
    QStringList fileNames; // answers to file dialogs, in order ("" = cancelled)
    QStringList texts; // answers to text prompts, in order; a null QString = cancelled
    // Every progress report as (done, total), in order; not counted as shown.
    QList<QPair<qint64, qint64>> progress;
    // Runs while a message is on show, as events that arrive during a real message box do;
    // isAsking() is true meanwhile.
    std::function<void(const QString &)> whileShown;

    void warning(const QString &text) override { record(QStringLiteral("warning"), text); }
    void error(const QString &text) override { record(QStringLiteral("error"), text); }
    void information(const QString &text) override { record(QStringLiteral("information"), text); }
    bool question(const QString &text) override;
    SaveAnswer saveQuestion(const QString &text) override
    {
        if (cancels > 0) {
            record(QStringLiteral("question"), text);
            --cancels;
            return SaveAnswer::Cancel;
        }
        return question(text) ? SaveAnswer::Yes : SaveAnswer::No;
    }
    QString openFileName(const QString &title, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &filter, const QString &defaultSuffix) override;
    bool getText(const QString &title, const QString &label, QString &text) override;
    void showProgress(const QString &, qint64 done, qint64 total) override
    {
        progress.append({ done, total });
    }
    bool isAsking() const override { return m_asking > 0; }

    void clear()
    {
        shown.clear();
        kinds.clear();
    }

private:
    void record(const QString &kind, const QString &text)
    {
        kinds << kind;
        shown << text;
        if (whileShown) {
            ++m_asking;
            whileShown(text);
            --m_asking;
        }
    }

    int m_asking = 0;
};
