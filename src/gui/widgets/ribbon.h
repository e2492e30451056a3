#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>

class QAction;
class QBoxLayout;
class QLabel;
class QListWidget;
class QMenu;
class QTabBar;
class QToolButton;

// The application menu: commands on the left, the recent-projects pane on the right.
class ApplicationMenu final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApplicationMenu)

public:
    explicit ApplicationMenu(QWidget *parent = nullptr);

    void addAction(QAction *action);
    void addSeparator();
    void setRecentItems(const QStringList &items);
    QListWidget *recentPane() const { return m_recent; }
    void popupBelow(QWidget *anchor);

signals:
    void recentItemClicked(int position);

private:
    QBoxLayout *m_commands;
    QListWidget *m_recent;
};

// A ribbon with one tab of command groups, an application button and a quick-access toolbar.
class Ribbon final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Ribbon)

public:
    explicit Ribbon(QWidget *parent = nullptr);

    void setDocumentName(const QString &name);
    void addTab(const QString &caption);
    // Starts a new group; following addLargeButton calls fill it.
    void addGroup(const QString &caption);
    // The button carries the action's objectName too.
    QToolButton *addLargeButton(QAction *action);
    void addQuickAccess(QAction *action);
    ApplicationMenu *applicationMenu() const { return m_menu; }
    QToolButton *applicationButton() const { return m_appButton; }

    // The ribbon from the keyboard, as desktop programs have it: F10, or Alt pressed and released
    // alone, puts the focus on its first command that can be used (the application button);
    // Left and Right move along the commands, Enter or Space runs one, Escape (or a click
    // elsewhere) gives the focus back to where it was. Tab never enters the ribbon. Each command
    // also has its Alt+letter (the underlined letter of its caption).
    void enterKeyboardMode();
    void leaveKeyboardMode();
    bool inKeyboardMode() const { return m_keyboardMode; }

    // The commands moved into the "»" menu (ribbonOverflow) because the ribbon is too narrow for
    // them, in their order; the last ones go first.
    QList<QAction *> overflowActions() const;
    QMenu *overflowMenu() const { return m_overflowMenu; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The commands in their order: the application button, then the large buttons.
    QList<QToolButton *> commands() const;
    void moveFocus(int step);
    // Shows the commands that fit in the ribbon's width and moves the rest into the "»" menu.
    void fitCommands();
    void showOverflowMenu();

    static constexpr int kGroupsMargin = 4;
    static constexpr int kGroupMargin = 6;
    static constexpr int kButtonSpacing = 2;
    static constexpr int kOverflowWidth = 26;

    QLabel *m_title;
    QTabBar *m_tabs;
    QBoxLayout *m_groups;
    QBoxLayout *m_currentGroup = nullptr;
    QBoxLayout *m_quickAccess;
    QToolButton *m_appButton;
    ApplicationMenu *m_menu;
    QList<QToolButton *> m_largeButtons;
    QList<int> m_groupOf; // the group of each large button
    QList<QFrame *> m_groupFrames;
    QToolButton *m_overflow;
    QMenu *m_overflowMenu;
    bool m_keyboardMode = false;
    QPointer<QWidget> m_focusBefore;
    bool m_altAlone = false; // Alt is down and nothing else was pressed since
};
