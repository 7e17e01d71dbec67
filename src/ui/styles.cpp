/*
 * Fills style sheet templates with the theme constants. Four sheets are built once during static
 * initialisation and then shared, while hud_frame_qss builds its text on each call because the
 * frame's object name varies. In every template the marker numbers decide which value goes where:
 * a call to arg() replaces the lowest numbers still left, so the chained calls must follow that
 * order.
 */
#include "ui/styles.h"

namespace {

QString build_toolbar_qss()
{
    // The first call uses up %1 and %2, so the radius 14 lands in %3 and the next call puts 8 in
    // %4. The last call fills %5 to %7; %6 occurs twice, which gives checked buttons and active
    // groups the same colour from one argument.
    return QStringLiteral(
               "QFrame#ToolbarFrame { background-color: %1; border: 1px solid %2; border-radius: %3px; }\n"
               "QToolButton { background-color: transparent; border: none; border-radius: %4px; padding: 4px; }\n"
               "QToolButton:hover { background-color: %5; }\n"
               "QToolButton:checked { background-color: %6; }\n"
               "QToolButton[groupActive=\"true\"] { background-color: %6; }\n"
               "QToolButton:disabled { opacity: 0.35; }\n"
               "QFrame#Divider { background-color: %7; max-height: 1px; min-height: 1px; }\n")
        .arg(QLatin1String(TOOLBAR_BACKGROUND), QLatin1String(TOOLBAR_BORDER))
        .arg(TOOLBAR_BORDER_RADIUS)
        .arg(BUTTON_BORDER_RADIUS)
        .arg(QLatin1String(BUTTON_HOVER_BG), QLatin1String(BUTTON_ACTIVE_BG), QLatin1String(DIVIDER_COLOR));
}

QString build_tooltip_qss()
{
    // The background is the toolbar's own #1b1b1f, so the lighter #55555f border is what sets a
    // tip apart when it lies over the toolbar.
    return QStringLiteral("QToolTip { color: #ffffff; background-color: %1; border: 1px solid %2; "
                          "border-radius: 4px; padding: 4px 6px; }")
        .arg(QLatin1String(TOOLBAR_BACKGROUND), QLatin1String(TOOLTIP_BORDER));
}

QString build_menu_qss()
{
    // The disabled rule sets only the text colour, so it leaves the item backgrounds from the
    // other rules alone.
    return QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                          "padding: 4px; }\n"
                          "QMenu::item { padding: 5px 18px; border-radius: 4px; background: transparent; }\n"
                          "QMenu::item:selected { background-color: %4; }\n"
                          "QMenu::item:disabled { color: #6c6c74; }\n"
                          "QMenu::separator { height: 1px; background: %5; margin: 4px 6px; }")
        .arg(QLatin1String(TOOLBAR_BACKGROUND), QLatin1String(ICON_COLOR), QLatin1String(TOOLBAR_BORDER),
             QLatin1String(BUTTON_HOVER_BG), QLatin1String(DIVIDER_COLOR));
}

QString build_dialog_qss()
{
    // TOOLBAR_BACKGROUND is passed twice, as %1 and as %8: input fields have the window's own
    // colour and stand out only by their %4 border. Where %6 (cyan) becomes a background, the text
    // changes to the near-black %7.
    return QStringLiteral(
               "QDialog, QMessageBox { background-color: %1; }\n"
               "QDialog QWidget, QMessageBox QLabel { color: %2; }\n"
               "QPushButton { color: %2; background-color: %3; border: 1px solid %4; border-radius: %5px; "
               "padding: 5px 14px; min-width: 64px; }\n"
               "QPushButton:hover { border-color: %6; }\n"
               "QPushButton:default { border-color: %6; }\n"
               "QPushButton:pressed { background-color: %6; color: %7; }\n"
               "QLineEdit, QComboBox, QListView, QTreeView { color: %2; background-color: %8; "
               "border: 1px solid %4; selection-background-color: %6; selection-color: %7; }\n"
               "QHeaderView::section { color: %2; background-color: %3; border: none; padding: 3px; }\n")
        .arg(QLatin1String(TOOLBAR_BACKGROUND), QLatin1String(ICON_COLOR), QLatin1String(BUTTON_HOVER_BG),
             QLatin1String(TOOLBAR_BORDER))
        .arg(BUTTON_BORDER_RADIUS)
        .arg(QLatin1String(BUTTON_ACTIVE_BG), QLatin1String(ICON_ACTIVE_COLOR), QLatin1String(TOOLBAR_BACKGROUND));
}

} // namespace

// The colours and sizes are constexpr, so they are ready before these run. Static initialisers in
// other source files can't rely on these four strings being filled yet.
const QString MENU_QSS = build_menu_qss();
const QString DIALOG_QSS = build_dialog_qss();
const QString TOOLBAR_QSS = build_toolbar_qss();
const QString TOOLTIP_QSS = build_tooltip_qss();

QString hud_frame_qss(const QString &frame_object_name)
{
    // %5 comes first in the text but is filled last. As the object name goes in with the final
    // call, a name containing something like %1 isn't taken for a marker.
    return QStringLiteral("QFrame#%5 { background-color: %1; border: 1px solid %2; border-radius: %3px; }\n"
                          "QLabel { color: %4; font-size: 13px; font-weight: 600; }\n"
                          "QToolButton { color: %4; background: transparent; border: 1px solid %2; "
                          "border-radius: 6px; padding: 3px 8px; }\n"
                          "QToolButton:hover { background-color: %2; }\n")
        .arg(QLatin1String(TOOLBAR_BACKGROUND), QLatin1String(TOOLBAR_BORDER))
        .arg(TOOLBAR_BORDER_RADIUS)
        .arg(QLatin1String(ICON_COLOR), frame_object_name);
}
