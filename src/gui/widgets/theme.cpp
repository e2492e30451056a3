/*
 * Chooses a light or dark scheme from an environment override or the desktop's palette, then
 * installs three things on the application: a Fusion-based style with stronger tick-box frames, a
 * matching palette, and a style sheet. The sheet's @-placeholders are filled from one of two
 * colour tables. Its selectors target object names and "class" properties set by the widgets, such
 * as the ribbon's.
 */
#include "gui/widgets/theme.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace Theme {

namespace {

// Fusion draws the frame of a tick box only a little darker than the window, about 2:1 against the
// box; the frame here mixes the text colour into the box colour for at least 3:1 in either scheme.
class ContrastStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    // Fusion draws the indicator first; a one-pixel frame then goes over it for check boxes and
    // item-view checks only. The frame uses the highlight colour only when the focus came from the
    // keyboard, and is half transparent on disabled indicators.
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorItemViewItemCheck)
            return;
        const QPalette &p = option->palette;
        const bool focused = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
        QColor frame = focused ? p.color(QPalette::Highlight)
                               : mixed(p.color(QPalette::Text), p.color(QPalette::Base));
        if (!(option->state & State_Enabled))
            frame.setAlphaF(0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(frame);
        painter->setBrush(Qt::NoBrush);
        // Fusion draws its box in a square at the left of the indicator rectangle.
        QRect box = option->rect;
        const int side = qMin(box.width(), box.height());
        box.setSize(QSize(side, side));
        // An item-view check is centred in its rectangle; a check box keeps its square at the
        // left.
        if (element == PE_IndicatorItemViewItemCheck)
            box.moveCenter(option->rect.center());
        // Shrinking by one pixel keeps a one-pixel pen inside the square: a 16x16 box is outlined
        // from 0 to 15.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->restore();
    }

private:
    // Each channel is three fifths text plus two fifths base, with integer division. Black text on
    // a white base gives (0 + 510) / 5 = 102; 228 on 33 gives (684 + 66) / 5 = 150.
    static QColor mixed(const QColor &text, const QColor &base)
    {
        const auto mix = [](int a, int b) { return (a * 3 + b * 2) / 5; };
        return QColor(
            mix(text.red(), base.red()), mix(text.green(), base.green()), mix(text.blue(), base.blue()));
    }
};

// Each field fills the style-sheet placeholder of the same name. kLight and kDark give their
// values by position in this field order.
struct Colours
{
    const char *panel; // ribbon, search area, address strip
    const char *border;
    const char *groupBorder;
    const char *caption;
    const char *accentText;
    const char *hover;
    const char *hoverBorder;
    const char *pressed;
    const char *disabled;
    const char *headerTop;
    const char *headerBottom;
    const char *headerText;
    const char *statusBar;
    const char *frameBorder;
    const char *noteText;
    const char *noteBackground;
    const char *noteBorder;
};

const Colours kLight
    = { "#f7f8fc", "#c5cad8", "#d6dae5", "#5a6173", "#1f5fa8", "#e3ecf8", "#b9cde8", "#cddcf1", "#9aa0ad",
          "#ffffff", "#dfe4ef", "#27324a", "#e4e7f0", "#b8bfcf", "#27324a", "#fff8e1", "#f0d890" };
const Colours kDark
    = { "#2b2e36", "#454a57", "#3d414c", "#a9afbd", "#8fb8ea", "#34465e", "#4d6a91", "#2d4160", "#6d7382",
          "#3a3e48", "#2c2f37", "#e4e7ee", "#25282f", "#5a6070", "#f3e6bd", "#4a3f1e", "#7a6428" };

} // namespace

// Lightness runs from 0 to 255. A window colour of (45, 48, 56) has lightness (56 + 45) / 2 = 50,
// so it counts as dark.
bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

Scheme chooseScheme(const QByteArray &override, const QPalette &desktop)
{
    // Trimmed and lowercased, so " Dark" and "LIGHT" both match. Any other value, including an
    // empty one, leaves the choice to the desktop.
    const QByteArray wanted = override.trimmed().toLower();
    if (wanted == "dark")
        return Scheme::Dark;
    if (wanted == "light")
        return Scheme::Light;
    return isDark(desktop) ? Scheme::Dark : Scheme::Light;
}

// Dark on a dark desktop keeps the desktop's palette as it is. Dark on a light desktop builds a
// full palette. The nine constructor arguments are, in order: window text, button, light, dark,
// mid, text, bright text, base, window.
QPalette palette(Scheme scheme, const QPalette &desktop)
{
    QPalette p = desktop;
    if (scheme == Scheme::Dark) {
        if (isDark(desktop))
            return desktop;
        const QColor window(45, 48, 56), base(33, 35, 41), text(228, 231, 238), button(55, 59, 68);
        p = QPalette(text, button, button.lighter(130), QColor(20, 21, 25), QColor(40, 43, 50), text, text,
            base, window);
        p.setColor(QPalette::AlternateBase, QColor(40, 43, 50));
        p.setColor(QPalette::ButtonText, text);
        p.setColor(QPalette::Highlight, QColor(52, 116, 196));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Link, QColor(143, 184, 234));
        p.setColor(QPalette::LinkVisited, QColor(180, 160, 230));
        p.setColor(QPalette::ToolTipBase, QColor(55, 59, 68));
        p.setColor(QPalette::ToolTipText, text);
        p.setColor(QPalette::PlaceholderText, QColor(150, 155, 168));
        for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
            p.setColor(QPalette::Disabled, role, QColor(120, 125, 138));
        // Disabled input fields take the window colour, so they stand apart from the enabled base.
        p.setColor(QPalette::Disabled, QPalette::Base, window);
        return p;
    }
    // Light starts from the desktop's palette and replaces only the backgrounds, the highlight,
    // the link and the tooltip colours. It keeps the desktop's text colours unless the desktop is
    // dark.
    p.setColor(QPalette::Window, QColor(236, 237, 244));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(244, 245, 250));
    p.setColor(QPalette::Button, QColor(244, 245, 250));
    p.setColor(QPalette::Highlight, QColor(31, 95, 168));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(31, 95, 168));
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 240));
    if (isDark(desktop)) {
        // Forced light on a dark desktop: the desktop's light texts would vanish on light windows.
        for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                 QPalette::ToolTipText, QPalette::BrightText })
            p.setColor(role, Qt::black);
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    }
    return p;
}

QString styleSheet(Scheme scheme)
{
    const Colours &c = scheme == Scheme::Dark ? kDark : kLight;
    QString sheet = QStringLiteral(
        "QWidget#dxRibbon { background: @panel; border-bottom: 1px solid @border; }"
        "QWidget#ribbonTitleBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #1f5fa8, stop:1 "
        "#184d8a); }"
        "QLabel#ribbonTitle { color: white; font-weight: 600; }"
        "QToolButton#ribbonAppButton { color: white; background: #2a9d8f; border: none; border-radius: 3px;"
        "  padding: 2px 10px; font-weight: 600; }"
        "QToolButton#ribbonAppButton:hover { background: #32b3a3; }"
        "QWidget#ribbonTitleBar QToolButton { border: none; border-radius: 3px; }"
        "QWidget#ribbonTitleBar QToolButton:hover { background: rgba(255,255,255,0.18); }"
        "QTabBar#ribbonTabs::tab { padding: 4px 16px; border: 1px solid transparent; margin-left: 4px; }"
        "QTabBar#ribbonTabs::tab:selected { background: @panel; border: 1px solid @border; border-bottom: "
        "none;"
        "  color: @accentText; font-weight: 600; }"
        "QWidget#ribbonGroups { background: transparent; }"
        "QToolButton#ribbonOverflow { font-size: 16px; font-weight: 600; }"
        "QFrame.ribbonGroup { border-right: 1px solid @groupBorder; }"
        "QLabel.ribbonGroupCaption { color: @caption; }"
        "QToolButton.ribbonLarge { border: 1px solid transparent; border-radius: 4px; padding: 2px; }"
        "QToolButton.ribbonLarge:hover { background: @hover; border: 1px solid @hoverBorder; }"
        "QToolButton.ribbonLarge:pressed { background: @pressed; }"
        "QToolButton.ribbonLarge:disabled { color: @disabled; }"
        "QFrame.paneHeader { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 @headerTop, stop:1 "
        "@headerBottom);"
        "  border-bottom: 1px solid @border; }"
        "QFrame.paneHeader QLabel { font-weight: 700; color: @headerText; }"
        // A list shows that it has the focus by its frame; the transparent frame keeps the items
        // where they are when the focus comes and goes.
        "QListView, QListWidget { border: 1px solid transparent; background: palette(base); }"
        "QListView:focus, QListWidget:focus { border: 1px solid palette(highlight); }"
        "QLineEdit#edLink2:focus { border: 1px solid palette(highlight); }"
        "QWidget#panRecordCount { background: palette(base); border-top: 1px solid @groupBorder; }"
        "QWidget#panTopSearch { background: @panel; border-bottom: 1px solid @border; }"
        "QLabel#panPleaseSelectSite { color: @noteText; background: @noteBackground; border: 1px solid "
        "@noteBorder;"
        "  border-radius: 4px; padding-left: 10px; }"
        "QWidget#panURL { background: @panel; border-bottom: 1px solid @border; }"
        "QFrame#panDisplayURL { background: palette(base); border: 1px solid @frameBorder; border-radius: "
        "3px; }"
        "QStatusBar#dxRibbonStatusBar { background: @statusBar; border-top: 1px solid @border; }"
        "QStatusBar#dxRibbonStatusBar QLabel { padding: 0 6px; }"
        "QFrame#dxBarApplicationMenu1 { background: palette(base); border: 1px solid @frameBorder; }"
        "QFrame#dxBarApplicationMenu1 QToolButton { border: none; padding: 6px 10px; text-align: left; }"
        "QFrame#dxBarApplicationMenu1 QToolButton:hover, QFrame#dxBarApplicationMenu1 QToolButton:focus "
        "{ background: @hover; }"
        "QLabel#recentTitle { font-weight: 700; color: @headerText; border-bottom: 1px solid @groupBorder; "
        "padding: "
        "4px; }");
    // "@hoverBorder" comes before "@hover". Since "@hover" is a prefix of it, replacing "@hover"
    // first would leave "Border" stuck to a colour.
    const std::pair<const char *, const char *> names[] = { { "@panel", c.panel }, { "@border", c.border },
        { "@groupBorder", c.groupBorder }, { "@caption", c.caption }, { "@accentText", c.accentText },
        { "@hoverBorder", c.hoverBorder }, { "@hover", c.hover }, { "@pressed", c.pressed },
        { "@disabled", c.disabled }, { "@headerTop", c.headerTop }, { "@headerBottom", c.headerBottom },
        { "@headerText", c.headerText }, { "@statusBar", c.statusBar }, { "@frameBorder", c.frameBorder },
        { "@noteText", c.noteText }, { "@noteBackground", c.noteBackground },
        { "@noteBorder", c.noteBorder } };
    for (const auto &[name, colour] : names)
        sheet.replace(QLatin1String(name), QLatin1String(colour));
    return sheet;
}

void apply(QApplication &app)
{
    // The desktop's palette, before Fusion replaces it with its own.
    const QPalette desktop = QApplication::palette();
    const Scheme scheme = chooseScheme(qgetenv("KORVALT_THEME"), desktop);
    // The proxy wraps a newly created Fusion style, and setStyle takes it over. The palette and
    // style sheet that follow are built for the chosen scheme.
    app.setStyle(new ContrastStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    app.setPalette(palette(scheme, desktop));
    app.setStyleSheet(styleSheet(scheme));
}

} // namespace Theme
