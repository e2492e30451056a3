#include "gui/widgets/ribbon.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>
#include <QVariant>

ApplicationMenu::ApplicationMenu(QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("dxBarApplicationMenu1"));
    setFrameShape(QFrame::StyledPanel);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(8);

    auto *left = new QWidget(this);
    m_commands = new QVBoxLayout(left);
    m_commands->setContentsMargins(0, 0, 0, 0);
    m_commands->setSpacing(0);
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

    connect(m_recent, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int position = m_recent->row(item);
        hide();
        emit recentItemClicked(position);
    });
}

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
        m_recent->item(m_recent->count() - 1)->setToolTip(QDir::toNativeSeparators(items.at(i)));
    }
}

void ApplicationMenu::popupBelow(QWidget *anchor)
{
    adjustSize();
    move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    show();
    raise();
}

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

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("ribbonTabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_tabs);

    // The commands keep their whole captions; where the window is too narrow for all of them (a
    // small screen, a large scale factor) the row scrolls instead of cutting them short.
    auto *scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("ribbonGroupsScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->viewport()->setAutoFillBackground(false);
    auto *groupArea = new QWidget(scroller);
    groupArea->setObjectName(QStringLiteral("ribbonGroups"));
    groupArea->setAutoFillBackground(false);
    m_groups = new QHBoxLayout(groupArea);
    m_groups->setContentsMargins(4, 2, 4, 2);
    m_groups->setSpacing(0);
    m_groups->addStretch(1);
    scroller->setWidget(groupArea);
    layout->addWidget(scroller, 1);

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

void Ribbon::addGroup(const QString &caption)
{
    auto *group = new QFrame(this);
    group->setProperty("class", QStringLiteral("ribbonGroup"));
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(6, 2, 6, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(2);
    column->addLayout(row, 1);
    auto *label = new QLabel(caption, group);
    label->setProperty("class", QStringLiteral("ribbonGroupCaption"));
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    m_groups->insertWidget(m_groups->count() - 1, group);
    m_currentGroup = row;
}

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
    connect(action, &QAction::changed, button, keepText);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(32, 32));
    button->setMinimumWidth(qMax(72, button->sizeHint().width()));
    // Every command of the ribbon has a key or a place in the application menu: Tab stays in the
    // window's work area.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_currentGroup->addWidget(button);
    m_largeButtons.append(button);
    return button;
}

QList<QToolButton *> Ribbon::commands() const
{
    QList<QToolButton *> all { m_appButton };
    all += m_largeButtons;
    return all;
}

void Ribbon::enterKeyboardMode()
{
    if (!isVisible())
        return;
    if (!m_keyboardMode) {
        QWidget *focus = QApplication::focusWidget();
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
    const bool hadFocus = QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget());
    for (QToolButton *button : commands())
        button->setFocusPolicy(Qt::NoFocus);
    if (hadFocus && m_focusBefore)
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    m_focusBefore = nullptr;
}

void Ribbon::moveFocus(int step)
{
    const QList<QToolButton *> all = commands();
    int at = all.indexOf(qobject_cast<QToolButton *>(QApplication::focusWidget()));
    for (int tried = 0; tried < all.size(); ++tried) {
        at = (at + step + int(all.size())) % int(all.size());
        if (all.at(at)->isEnabled() && all.at(at)->isVisible()) {
            all.at(at)->setFocus(Qt::TabFocusReason);
            // A command scrolled out of the narrow window's sight comes into it.
            if (auto *scroller = findChild<QScrollArea *>(QStringLiteral("ribbonGroupsScroller")))
                scroller->ensureWidgetVisible(all.at(at));
            return;
        }
    }
}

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
            return false;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        m_altAlone = false;
    }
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
        case Qt::Key_Enter: {
            // The command may open a dialog that keeps the focus: the ribbon is left first.
            QPointer<QToolButton> chosen = button;
            leaveKeyboardMode();
            if (chosen)
                chosen->click();
            return true;
        }
        case Qt::Key_Escape:
        case Qt::Key_F10:
            leaveKeyboardMode();
            return true;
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
