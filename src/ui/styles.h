#pragma once
// The program's one look: theme colours and sizes, and the two style sheets
// built from them. No other file writes these literals.
#include <QString>

// ---- Colours ----------------------------------------------------------------
inline constexpr const char *TOOLBAR_BACKGROUND = "#1b1b1f";
inline constexpr const char *TOOLBAR_BORDER = "#2e2e34";
inline constexpr const char *TOOLTIP_BORDER = "#55555f";
inline constexpr const char *BUTTON_HOVER_BG = "#2e2e34";
inline constexpr const char *BUTTON_ACTIVE_BG = "#00bcd4";
inline constexpr const char *ICON_COLOR = "#f2f2f2";
inline constexpr const char *ICON_ACTIVE_COLOR = "#0a0a0a";
inline constexpr const char *DIVIDER_COLOR = "#38383f";
inline constexpr const char *BADGE_COLOR = "#ffd600";
inline constexpr const char *TOAST_SUCCESS_COLOR = "#4caf50";
inline constexpr const char *TOAST_ERROR_COLOR = "#f44336";
// The badges follow the toast accents on purpose: one green, one red.
inline constexpr const char *TIMER_BADGE_COLOR = TOAST_SUCCESS_COLOR;
inline constexpr const char *RECORDING_BADGE_COLOR = TOAST_ERROR_COLOR;
// The teleprompter's script area, a shade darker than the window around it.
inline constexpr const char *TELEPROMPTER_SCRIPT_BACKGROUND = "#101014";
// The two rings round the drawn overlay cursors: one of them shows on any
// slide, light or dark.
inline constexpr const char *CURSOR_RING_DARK = "#1b1b1f";
inline constexpr const char *CURSOR_RING_LIGHT = "#ffffff";

// ---- Sizes (logical pixels) ---------------------------------------------------
inline constexpr int TOOLBAR_BORDER_RADIUS = 14;
inline constexpr int BUTTON_SIZE = 34;
inline constexpr int BUTTON_BORDER_RADIUS = 8;
inline constexpr int BUTTON_ICON_SIZE = 20;
inline constexpr int MIN_BUTTON_SIZE = 22;
inline constexpr int MIN_BUTTON_ICON_SIZE = 14;
inline constexpr int MIN_LAYOUT_SPACING = 2;
inline constexpr int MIN_LAYOUT_MARGIN_V = 4;
inline constexpr int MIN_LAYOUT_MARGIN_H = 3;
// Icon opacity of a disabled toolbar button (the QSS "opacity" has no effect on buttons).
inline constexpr double DISABLED_ICON_OPACITY = 0.35;

// Style sheet of the toolbar's "ToolbarFrame"; the hover rule must stay ahead
// of the two active rules so that an active button stays cyan under the mouse.
extern const QString TOOLBAR_QSS;
// The application-wide tooltip style.
extern const QString TOOLTIP_QSS;
// The toolbar menu's dark look.
extern const QString MENU_QSS;
// Message boxes and file dialogs: the toolbar's dark look.
extern const QString DIALOG_QSS;

// The rounded dark frame of the floating HUDs (stopwatch, recording window):
// the frame with `frame_object_name`, its labels and its text buttons.
QString hud_frame_qss(const QString &frame_object_name);
