/*
 * Builds a ribbon widget and its application menu. The ribbon stacks a title bar (application
 * button, quick-access buttons, document title), a tab bar, and a row of command groups whose
 * large buttons move into a "»" menu when the width runs short. addGroup creates a group frame and
 * makes it the target of later addLargeButton calls. Each button goes into m_largeButtons, with
 * its group index at the same position in m_groupOf; fitCommands reads these parallel lists after
 * every add and resize. An application-wide event filter drives keyboard mode: Alt alone toggles
 * it, arrows and Tab move between commands, Enter runs one, and focus leaving the commands ends
 * it.
 */
#include "gui/widgets/ribbon.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <QTabBar>
#include <QToolButton>
#include <QVariant>

// Qt::Popup makes the frame a top-level popup window that closes when the user clicks outside it,
// even though it has a parent.
ApplicationMenu::ApplicationMenu(QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    // The object names set here and below match the selectors of the theme's style sheet, which
    // gives the menu its background, border and button look.
    setObjectName(QStringLiteral("dxBarApplicationMenu1"));
    setFrameShape(QFrame::StyledPanel);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(8);

    auto *left = new QWidget(this);
    m_commands = new QVBoxLayout(left);
    m_commands->setContentsMargins(0, 0, 0, 0);
    m_commands->setSpacing(0);
    // The trailing stretch keeps the command buttons packed at the top. addAction and addSeparator
    // insert at count() - 1, so the stretch always stays last and commands appear in call order.
    m_commands->addStretch(1);
    left->setMinimumWidth(210);
    outer->addWidget(left);

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(tr("Recent Projects"), right);
    title->setObjectName(QStringLiteral("recentTitle"));
    rightLayout->addWidget(title);
    m_recent = new QListWidget(right);
    m_recent->setObjectName(QStringLiteral("dxBarApplicationMenu1ExtraPane"));
    m_recent->setTextElideMode(Qt::ElideMiddle);
    m_recent->setMinimumSize(380, 260);
    rightLayout->addWidget(m_recent);
    outer->addWidget(right, 1);

    // The row is read before hide(). Items are added in the order of the list given to
    // setRecentItems, so the emitted position is the index into that list.
    connect(m_recent, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int position = m_recent->row(item);
        hide();
        emit recentItemClicked(position);
    });
}

// Each action becomes a flat tool button with its text beside a 32-pixel icon. Triggering any of
// them hides the whole menu, as a menu item would.
void ApplicationMenu::addAction(QAction *action)
{
    auto *button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(32, 32));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAutoRaise(true);
    connect(button, &QToolButton::triggered, this, &QWidget::hide);
    m_commands->insertWidget(m_commands->count() - 1, button);
}

void ApplicationMenu::addSeparator()
{
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_commands->insertWidget(m_commands->count() - 1, line);
}

// Example: "/a/x.pro", "/b/x.pro" and "/c/y.pro" show as "x.pro — /a", "x.pro — /b" and "y.pro". A
// path whose file name is empty, such as one ending in a separator, also shows its folder.
void ApplicationMenu::setRecentItems(const QStringList &items)
{
    m_recent->clear();
    // By file name, the whole path in the tooltip; two files of one name say their folders.
    QStringList names;
    for (const QString &item : items)
        names << QFileInfo(item).fileName();
    for (int i = 0; i < items.size(); ++i) {
        const QString &name = names.at(i);
        const QString shown = name.isEmpty() || names.count(name) > 1
            ? QStringLiteral("%1 \u2014 %2")
                  .arg(name, QDir::toNativeSeparators(QFileInfo(items.at(i)).path()))
            : name;
        m_recent->addItem(shown);
        // The tooltip always carries the full path in native separators, whichever form the row
        // text took.
        m_recent->item(m_recent->count() - 1)->setToolTip(QDir::toNativeSeparators(items.at(i)));
    }
}

// adjustSize runs first, so the popup has its size hint before it is placed. Its top-left corner
// goes at the anchor's bottom-left corner, in global coordinates.
void ApplicationMenu::popupBelow(QWidget *anchor)
{
    adjustSize();
    move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    show();
    raise();
}

// Builds the three rows top to bottom in one vertical layout. Only the group row gets stretch 1,
// so it takes whatever height the fixed title bar and the tab bar leave.
Ribbon::Ribbon(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dxRibbon"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(159);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("ribbonTitleBar"));
    titleBar->setAttribute(Qt::WA_StyledBackground, true);
    titleBar->setFixedHeight(30);
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(4, 2, 8, 2);
    titleLayout->setSpacing(2);
    m_appButton = new QToolButton(titleBar);
    m_appButton->setObjectName(QStringLiteral("ribbonAppButton"));
    m_appButton->setText(tr("&Project"));
    m_appButton->setToolTip(tr("Application menu"));
    m_appButton->setFocusPolicy(Qt::NoFocus);
    titleLayout->addWidget(m_appButton);
    titleLayout->addSpacing(6);
    m_quickAccess = new QHBoxLayout;
    m_quickAccess->setSpacing(1);
    titleLayout->addLayout(m_quickAccess);
    titleLayout->addStretch(1);
    m_title = new QLabel(titleBar);
    m_title->setObjectName(QStringLiteral("ribbonTitle"));
    titleLayout->addWidget(m_title);
    titleLayout->addStretch(1);
    layout->addWidget(titleBar);

    // The tab bar holds captions only; addTab attaches no page, and the group row below stays the
    // same whichever tab is selected.
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("ribbonTabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_tabs);

    // The commands keep their whole captions; where the window is too narrow for all of them (a
    // small screen, a large scale factor) the last ones move into the "»" menu at the row's end, as
    // a toolbar's do.
    auto *groupRow = new QHBoxLayout;
    groupRow->setContentsMargins(0, 0, 0, 0);
    groupRow->setSpacing(0);
    auto *groupArea = new QWidget(this);
    groupArea->setObjectName(QStringLiteral("ribbonGroups"));
    groupArea->setAutoFillBackground(false);
    m_groups = new QHBoxLayout(groupArea);
    m_groups->setContentsMargins(kGroupsMargin, 2, kGroupsMargin, 2);
    m_groups->setSpacing(0);
    // Groups are inserted before this stretch, so they line up from the left and any spare width
    // stays at the right end.
    m_groups->addStretch(1);
    groupRow->addWidget(groupArea, 1);
    // The button's fixed width is kOverflowWidth. fitCommands reserves exactly that much when some
    // commands must move into the menu.
    m_overflow = new QToolButton(this);
    m_overflow->setObjectName(QStringLiteral("ribbonOverflow"));
    m_overflow->setText(QStringLiteral("\u00bb"));
    m_overflow->setToolTip(tr("More commands"));
    m_overflow->setAutoRaise(true);
    m_overflow->setFocusPolicy(Qt::NoFocus);
    m_overflow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_overflow->setFixedWidth(kOverflowWidth);
    // A menu of its own rather than the button's: the button draws no arrow beside the "»".
    m_overflowMenu = new QMenu(m_overflow);
    connect(m_overflow, &QToolButton::clicked, this, &Ribbon::showOverflowMenu);
    // The button stays hidden until fitCommands finds a command that does not fit.
    m_overflow->hide();
    groupRow->addWidget(m_overflow);
    layout->addLayout(groupRow, 1);

    m_menu = new ApplicationMenu(this);
    connect(m_appButton, &QToolButton::clicked, this, [this] { m_menu->popupBelow(m_appButton); });
    // Watches the keys of the whole program: Alt alone, and the keys of the commands in keyboard
    // mode.
    qApp->installEventFilter(this);
}

void Ribbon::setDocumentName(const QString &name)
{
    m_title->setText(name);
}

void Ribbon::addTab(const QString &caption)
{
    m_tabs->addTab(caption);
}

// Each group is a frame holding a row for buttons above a centred caption. The "class" properties
// match the QFrame.ribbonGroup and QLabel.ribbonGroupCaption selectors in the theme's style sheet.
// The group's index in m_groupFrames is the number that m_groupOf records for its buttons.
void Ribbon::addGroup(const QString &caption)
{
    auto *group = new QFrame(this);
    group->setProperty("class", QStringLiteral("ribbonGroup"));
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(kGroupMargin, 2, kGroupMargin, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(kButtonSpacing);
    column->addLayout(row, 1);
    auto *label = new QLabel(caption, group);
    label->setProperty("class", QStringLiteral("ribbonGroupCaption"));
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    m_groups->insertWidget(m_groups->count() - 1, group);
    // From here on, addLargeButton fills this row until the next addGroup call.
    m_currentGroup = row;
    m_groupFrames.append(group);
}

// The first button added without a group gets a group with an empty caption.
QToolButton *Ribbon::addLargeButton(QAction *action)
{
    if (!m_currentGroup)
        addGroup(QString());
    auto *button = new QToolButton(this);
    button->setObjectName(action->objectName());
    button->setProperty("class", QStringLiteral("ribbonLarge"));
    button->setDefaultAction(action);
    // A tool button shows its action's text without the underlined letter, and so loses the
    // letter's Alt key: it keeps the action's text, also when the action changes it.
    const auto keepText = [button, action] { button->setText(action->text()); };
    keepText();
    // The button is the connection's context object, so the connection ends when the button is
    // destroyed.
    connect(action, &QAction::changed, button, keepText);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(32, 32));
    // The button is at least 72 pixels wide, or wider when its text and icon ask for more.
    // fitCommands counts this same width.
    button->setMinimumWidth(qMax(72, button->sizeHint().width()));
    // Every command of the ribbon has a key or a place in the application menu: Tab stays in the
    // window's work area.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_currentGroup->addWidget(button);
    m_largeButtons.append(button);
    // Buttons always go into the newest group, so the group's index is the last frame's index.
    m_groupOf.append(int(m_groupFrames.size()) - 1);
    // The fit is redone after each add, so button visibility and the "»" menu always match the
    // current set of commands.
    fitCommands();
    return button;
}

// The order is the application button, the large buttons, then the overflow button. Hidden buttons
// stay in the list; moveFocus skips them.
QList<QToolButton *> Ribbon::commands() const
{
    QList<QToolButton *> all { m_appButton };
    all += m_largeButtons;
    all += m_overflow;
    return all;
}

// fitCommands hides buttons only from the end, so the result is always a tail of the large
// buttons, in ribbon order.
QList<QAction *> Ribbon::overflowActions() const
{
    QList<QAction *> moved;
    for (QToolButton *button : m_largeButtons) {
        if (button->isHidden())
            moved << button->defaultAction();
    }
    return moved;
}

void Ribbon::showOverflowMenu()
{
    // The menu's right edge lines up with the button's right edge: take the global position of the
    // button's bottom-right corner, then subtract the menu's width hint.
    QPoint at = m_overflow->mapToGlobal(QPoint(m_overflow->width(), m_overflow->height()));
    at.rx() -= m_overflowMenu->sizeHint().width();
    m_overflowMenu->popup(at);
    m_overflowMenu->setActiveAction(m_overflowMenu->actions().value(1)); // past the first group's caption
}

void Ribbon::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitCommands();
}

// Keeps as many large buttons as fit, counted in order from the first, and hides the rest. A group
// frame is shown only while it holds at least one shown button. The "»" button and its menu then
// take over the hidden ones.
void Ribbon::fitCommands()
{
    // Worked out from the widths the buttons and captions ask for, not from the layout, which
    // would squeeze them before it hid any.
    const auto groupWidth = [this](int group, int shownButtons) {
        // Example: a group showing buttons of 72 and 80 pixels with a 60-pixel caption and no
        // frame margins gives 72 + 2 + 80 = 154 for the buttons. Adding 2 * kGroupMargin gives 166
        // in all. A caption wider than the buttons sets the width instead.
        int buttons = 0;
        int counted = 0;
        for (int i = 0; i < m_largeButtons.size() && counted < shownButtons; ++i) {
            if (m_groupOf.at(i) != group)
                continue;
            buttons += qMax(m_largeButtons.at(i)->minimumWidth(), m_largeButtons.at(i)->sizeHint().width())
                + (counted > 0 ? kButtonSpacing : 0);
            ++counted;
        }
        // A group with no buttons counted adds no width, even though it has a caption.
        if (counted == 0)
            return 0;
        const QFrame *frame = m_groupFrames.at(group);
        const auto *caption = frame->findChild<QLabel *>();
        const QMargins border = frame->contentsMargins(); // the style's border between groups
        return border.left() + border.right() + 2 * kGroupMargin
            + qMax(buttons, caption ? caption->sizeHint().width() : 0);
    };
    const int buttonCount = int(m_largeButtons.size());
    // A group's buttons appear in m_largeButtons in order. So the buttons of a group that are
    // among the first `shown` are also the group's first inGroup buttons, which are the ones
    // groupWidth counts.
    const auto widthShowing = [&](int shown) {
        // The first shown buttons, in order, each group with as many of them as it holds.
        int total = 2 * kGroupsMargin;
        for (int group = 0; group < m_groupFrames.size(); ++group) {
            int inGroup = 0;
            for (int i = 0; i < shown; ++i)
                inGroup += m_groupOf.at(i) == group ? 1 : 0;
            total += groupWidth(group, inGroup);
        }
        return total;
    };
    // Example: width 500 and all buttons needing 540. Buttons are dropped from the end until the
    // total fits in 500 - 26 = 474, leaving room for the "»" button. If everything fits in 500,
    // nothing is dropped and no room is reserved. The count can fall to zero.
    int shown = buttonCount;
    if (widthShowing(shown) > width()) {
        while (shown > 0 && widthShowing(shown) > width() - kOverflowWidth)
            --shown;
    }
    for (int i = 0; i < buttonCount; ++i)
        m_largeButtons.at(i)->setVisible(i < shown);
    // A group added but never given a button also ends up hidden here.
    for (int group = 0; group < m_groupFrames.size(); ++group) {
        bool any = false;
        for (int i = 0; i < shown; ++i)
            any = any || m_groupOf.at(i) == group;
        m_groupFrames.at(group)->setVisible(any);
    }
    // The menu lists the moved commands under their groups' captions.
    QMenu *menu = m_overflowMenu;
    menu->clear();
    int lastGroup = -1;
    for (int i = shown; i < buttonCount; ++i) {
        if (m_groupOf.at(i) != lastGroup) {
            lastGroup = m_groupOf.at(i);
            const auto *caption = m_groupFrames.at(lastGroup)->findChild<QLabel *>();
            menu->addSection(caption ? caption->text() : QString());
        }
        menu->addAction(m_largeButtons.at(i)->defaultAction());
    }
    m_overflow->setVisible(shown < buttonCount);
    // Focus on the now-hidden "»" button moves back to the nearest visible, enabled command before
    // it.
    if (m_overflow->isHidden() && m_overflow->hasFocus())
        moveFocus(-1);
}

// Does nothing while the ribbon is hidden. The first call remembers the focused widget, if it lies
// outside the ribbon, and lets the commands take focus. A repeated call only puts the focus back
// on the application button.
void Ribbon::enterKeyboardMode()
{
    if (!isVisible())
        return;
    if (!m_keyboardMode) {
        QWidget *focus = QApplication::focusWidget();
        // m_focusBefore is a QPointer, so it becomes null if that widget is deleted while the mode
        // lasts.
        m_focusBefore = focus && !isAncestorOf(focus) ? focus : nullptr;
        m_keyboardMode = true;
        for (QToolButton *button : commands())
            button->setFocusPolicy(Qt::StrongFocus);
    }
    m_appButton->setFocus(Qt::ShortcutFocusReason);
}

void Ribbon::leaveKeyboardMode()
{
    if (!m_keyboardMode)
        return;
    m_keyboardMode = false;
    // Focus is given back only if it is still inside the ribbon at this point. If the user has
    // already moved it elsewhere, for example with a click, it stays there.
    const bool hadFocus = QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget());
    for (QToolButton *button : commands())
        button->setFocusPolicy(Qt::NoFocus);
    if (hadFocus && m_focusBefore)
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    m_focusBefore = nullptr;
}

// Moves one step along commands(), wrapping at both ends, and skips disabled or hidden buttons. It
// tries at most one full round, so if no command is usable the focus stays where it is. When no
// command has the focus, indexOf gives -1 and a step of 1 lands on the application button.
void Ribbon::moveFocus(int step)
{
    const QList<QToolButton *> all = commands();
    int at = all.indexOf(qobject_cast<QToolButton *>(QApplication::focusWidget()));
    for (int tried = 0; tried < all.size(); ++tried) {
        at = (at + step + int(all.size())) % int(all.size());
        if (all.at(at)->isEnabled() && all.at(at)->isVisible()) {
            all.at(at)->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// Installed on the application, so this sees events for every object in the program. Event types
// it does not handle are passed on at once.
bool Ribbon::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress
        && type != QEvent::FocusOut && type != QEvent::ShortcutOverride)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // The window's own keys (Escape stops a page, F10 enters the ribbon) yield to the commands'
        // keys while a command has the focus.
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool commandKey = key == Qt::Key_Escape || key == Qt::Key_F10 || key == Qt::Key_Return
            || key == Qt::Key_Enter || key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up
            || key == Qt::Key_Down;
        // Accepting the override tells Qt the focused widget wants the key. The key then arrives
        // as a KeyPress below instead of firing a window shortcut.
        if (m_keyboardMode && commandKey && commands().contains(qobject_cast<QToolButton *>(watched))) {
            event->accept();
            return true;
        }
        return false;
    }
    // Alt pressed and released with nothing between: the ribbon, as F10. Seen for the whole
    // program, but only for this ribbon's window while it is active.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool ours = window()->isActiveWindow();
        if (event->type() == QEvent::KeyPress) {
            // Platforms differ on whether the press of Alt carries Alt itself.
            m_altAlone = ours && key->key() == Qt::Key_Alt && (key->modifiers() & ~Qt::AltModifier) == 0
                && !key->isAutoRepeat();
        } else if (key->key() == Qt::Key_Alt && m_altAlone && ours) {
            m_altAlone = false;
            if (m_keyboardMode)
                leaveKeyboardMode();
            else
                enterKeyboardMode();
            // The Alt release is not consumed; it still reaches its target.
            return false;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        // A mouse press between Alt's press and release cancels the toggle, so Alt+click leaves
        // the mode alone.
        m_altAlone = false;
    }
    // The rest applies only to events sent to one of the ribbon's own commands while keyboard mode
    // is on.
    auto *button = qobject_cast<QToolButton *>(watched);
    if (!m_keyboardMode || !button || !commands().contains(button))
        return false;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            moveFocus(-1);
            return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
            moveFocus(1);
            return true;
        case Qt::Key_Return:
        // Each handled key returns true, so the button never also acts on it itself.
        case Qt::Key_Enter: {
            // The command may open a dialog that keeps the focus: the ribbon is left first.
            QPointer<QToolButton> chosen = button;
            if (chosen == m_overflow) {
                // The menu of moved commands takes the keys from here; the ribbon's part is done.
                leaveKeyboardMode();
                showOverflowMenu();
                return true;
            }
            leaveKeyboardMode();
            if (chosen)
                chosen->click();
            return true;
        }
        case Qt::Key_Escape:
        case Qt::Key_F10:
            leaveKeyboardMode();
            return true;
        // Tab and Backtab cycle through the commands, wrapping around, so they never move the
        // focus on to the work area while the mode is on.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            moveFocus(key->key() == Qt::Key_Tab ? 1 : -1);
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving for another command keeps the mode; for anything else, it ends.
        QMetaObject::invokeMethod(
            this,
            [this] {
                QWidget *focus = QApplication::focusWidget();
                if (m_keyboardMode && !(focus && commands().contains(qobject_cast<QToolButton *>(focus))))
                    leaveKeyboardMode();
            },
            Qt::QueuedConnection);
    }
    return false;
}

// Quick-access buttons show only an 18-pixel icon and never take focus. Each one is added after
// the previous ones in the title bar.
void Ribbon::addQuickAccess(QAction *action)
{
    auto *button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    m_quickAccess->addWidget(button);
}
