#pragma once

#include "gui/widgets/prompter.h"

#include <QPointer>
#include <QProgressDialog>
#include <QString>

class QWidget;

// Message boxes and file dialogs for the real window, titled with the application title.
class QtPrompter final : public Prompter
{
public:
    explicit QtPrompter(QWidget *parent = nullptr)
        : m_parent(parent)
    {
    }
    void setParent(QWidget *parent) { m_parent = parent; }
    // The title of every box; the application name when none is set.
    void setTitle(const QString &title) { m_title = title; }

    void warning(const QString &text) override;
    void error(const QString &text) override;
    void information(const QString &text) override;
    bool question(const QString &text) override;
    bool firmQuestion(const QString &text) override;
    SaveAnswer saveQuestion(const QString &text) override;
    bool destructiveQuestion(const QString &text) override;
    QString openFileName(const QString &title, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &filter, const QString &defaultSuffix) override;
    bool getText(const QString &title, const QString &label, QString &text) override;
    void showProgress(const QString &text, qint64 done, qint64 total) override;
    bool isAsking() const override { return m_asking > 0 || !m_progress.isNull(); }

private:
    QString title() const;

    QWidget *m_parent;
    QString m_title;
    QPointer<QProgressDialog> m_progress;
    int m_asking = 0; // boxes and dialogs on show, one inside another
};
