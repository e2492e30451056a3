/*
 * Gives the whole application one look: the Fusion style, a light palette with a blue highlight,
 * and a single style sheet. The sheet's selectors name widgets by object name (after "#") or by
 * the ".name" form, so a rule reaches only widgets that carry that exact name; a widget whose name
 * does not match keeps the plain palette colours. The same blue, #1f5fa8, links the palette's
 * highlight and link colours with the title bar and the selected ribbon tab.
 */
#include "theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace Theme {

void apply(QApplication &app)
{
    // Fusion draws from the palette, so the colours set below show the same on every platform.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Starting from the current palette keeps the defaults of every role not set here.
    QPalette p = app.palette();
    p.setColor(QPalette::Window, QColor(236, 237, 244));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(244, 245, 250));
    // Buttons share the alternate-row colour #f4f5fa, a little lighter than the window's (236,
    // 237, 244).
    p.setColor(QPalette::Button, QColor(244, 245, 250));
    // Highlight and Link are the same blue, (31, 95, 168), which is #1f5fa8, the colour that
    // starts the title-bar gradient below.
    p.setColor(QPalette::Highlight, QColor(31, 95, 168));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(31, 95, 168));
    // Tool tips get a pale cream base instead of the style's default.
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 240));
    app.setPalette(p);
    // The sheet is set after the palette; where a rule matches, its colours take precedence over
    // the palette for that widget. The title bar fades from #1f5fa8 at the top to the darker
    // #184d8a at the bottom, and its tool buttons brighten on hover with white at 18 % opacity.
    // Disabled large ribbon buttons are greyed to #9aa0ad.
    app.setStyleSheet(QStringLiteral(
        "QWidget#dxRibbon { background: #f7f8fc; border-bottom: 1px solid #c5cad8; }"
        "QWidget#ribbonTitleBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #1f5fa8, stop:1 "
        "#184d8a); }"
        "QLabel#ribbonTitle { color: white; font-weight: 600; }"
        "QToolButton#ribbonAppButton { color: white; background: #2a9d8f; border: none; border-radius: 3px;"
        "  padding: 2px 10px; font-weight: 600; }"
        "QToolButton#ribbonAppButton:hover { background: #32b3a3; }"
        "QWidget#ribbonTitleBar QToolButton { border: none; border-radius: 3px; }"
        "QWidget#ribbonTitleBar QToolButton:hover { background: rgba(255,255,255,0.18); }"
        "QTabBar#ribbonTabs::tab { padding: 4px 16px; border: 1px solid transparent; margin-left: 4px; }"
        "QTabBar#ribbonTabs::tab:selected { background: #f7f8fc; border: 1px solid #c5cad8; border-bottom: "
        "none;"
        "  color: #1f5fa8; font-weight: 600; }"
        "QFrame.ribbonGroup { border-right: 1px solid #d6dae5; }"
        "QLabel.ribbonGroupCaption { color: #5a6173; }"
        "QToolButton.ribbonLarge { border: 1px solid transparent; border-radius: 4px; padding: 2px; }"
        "QToolButton.ribbonLarge:hover { background: #e3ecf8; border: 1px solid #b9cde8; }"
        "QToolButton.ribbonLarge:pressed { background: #cddcf1; }"
        "QToolButton.ribbonLarge:disabled { color: #9aa0ad; }"
        "QFrame.paneHeader { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #ffffff, stop:1 "
        "#dfe4ef);"
        "  border-bottom: 1px solid #c5cad8; }"
        "QFrame.paneHeader QLabel { font-weight: 700; color: #27324a; }"
        "QListView, QListWidget { border: none; background: white; }"
        "QWidget#panRecordCount { background: white; border-top: 1px solid #d6dae5; }"
        "QWidget#panTopSearch { background: #f7f8fc; border-bottom: 1px solid #c5cad8; }"
        "QLabel#panPleaseSelectSite { color: #27324a; background: #fff8e1; border: 1px solid #f0d890;"
        "  border-radius: 4px; padding-left: 10px; }"
        "QWidget#panURL { background: #f7f8fc; border-bottom: 1px solid #c5cad8; }"
        "QFrame#panDisplayURL { background: white; border: 1px solid #b8bfcf; border-radius: 3px; }"
        "QStatusBar#dxRibbonStatusBar { background: #e4e7f0; border-top: 1px solid #c5cad8; }"
        "QStatusBar#dxRibbonStatusBar QLabel { padding: 0 6px; }"
        "QFrame#dxBarApplicationMenu1 { background: white; border: 1px solid #9aa6bf; }"
        "QFrame#dxBarApplicationMenu1 QToolButton { border: none; padding: 6px 10px; text-align: left; }"
        "QFrame#dxBarApplicationMenu1 QToolButton:hover { background: #e3ecf8; }"
        "QLabel#recentTitle { font-weight: 700; color: #27324a; border-bottom: 1px solid #d6dae5; padding: "
        "4px; }"));
}

} // namespace Theme
