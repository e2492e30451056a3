#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

// The splash window: shown while the main window prepares the first project, and as the About box.
class TfrmSplash final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmSplash)

public:
    // Which of its two jobs the window is doing, which decides what a click and the timer do.
    enum class Tag
    {
        StartingUp, // start-up runs: neither a click nor the timer closes it
        StartedUp, // start-up has finished: a click or the timer closes it
        About // shown as the About box: a click closes it, the timer does not
    };
    Q_ENUM(Tag)

    // The close timer starts at once; closeAfterMs is its interval.
    explicit TfrmSplash(QWidget *parent = nullptr, int closeAfterMs = 5000);

    Tag tag = Tag::StartingUp;
    bool timerFired() const { return m_timerFired; }
    void setMessage(const QString &text);
    QString message() const;
    void setHandCursor(bool hand);
    bool hasHandCursor() const;
    // The About box's lines (version, licence, libraries) and its Close button; empty details hide
    // both, as the start-up splash has neither.
    void setAboutDetails(const QString &details);

    void timCloseTimer();
    void FormClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_panel;
    QLabel *m_image;
    QLabel *m_message;
    QLabel *m_about;
    QPushButton *m_close;
    QTimer *m_timer;
    bool m_timerFired = false;
};
