#pragma once
// Product constants: the only place that writes their values.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

// ---- Product ---------------------------------------------------------------
inline constexpr const char *APP_NAME = "Lumidraw";
inline constexpr const char *APP_VERSION = "1.8.3";
inline constexpr const char *ORG_NAME = "Lumidraw";
inline constexpr int TARGET_RAM_USAGE_MB = 150;
inline constexpr double TARGET_STARTUP_TIME_SECONDS = 2.0;
inline constexpr int TARGET_DRAWING_FPS = 60;

// ---- Tool identifiers --------------------------------------------------------
enum class ToolId {
    CURSOR,
    SELECT,
    PEN,
    HIGHLIGHTER,
    ARROW,
    LINE,
    RECTANGLE,
    CIRCLE,
    TRIANGLE,
    TEXT,
    ERASER,
    SPOTLIGHT,
    MAGNIFIER,
    LASER_POINTER,
    UNDO,
    REDO,
    CLEAR,
    SCREENSHOT,
};

inline constexpr std::size_t TOOL_ID_COUNT = 18;

// Every member in declaration order.
extern const std::array<ToolId, TOOL_ID_COUNT> ALL_TOOL_IDS;

// The stored string value ("laser_pointer"), which also names the icon file.
std::string_view to_string(ToolId tool);
// Fails (nullopt) for anything but one of the eighteen values, exactly.
std::optional<ToolId> tool_id_from_string(std::string_view value);

// Display names and key names, indexed by ToolId.
std::string_view tool_label(ToolId tool);
std::string_view tool_shortcut_label(ToolId tool);

// ---- Tool groups (ordered as the toolbar shows them) --------------------------
extern const std::array<ToolId, 14> DRAWING_TOOLS;
extern const std::array<ToolId, 3> PRESENTATION_TOOLS;
inline constexpr ToolId DEFAULT_PRESENTATION_TOOL = ToolId::SPOTLIGHT;
extern const std::array<ToolId, 4> CLICK_THROUGH_TOOLS;
extern const std::array<ToolId, 5> SHAPE_TOOLS;
extern const std::array<ToolId, 3> FILLABLE_SHAPE_TOOLS;
inline constexpr ToolId DEFAULT_SHAPE_TOOL = ToolId::RECTANGLE;
extern const std::array<ToolId, 4> ACTION_TOOLS;

// Membership test for the groups above.
template <std::size_t N>
bool tool_in(const std::array<ToolId, N> &group, ToolId tool)
{
    for (ToolId member : group)
        if (member == tool)
            return true;
    return false;
}

// ---- Screen modes -----------------------------------------------------------
inline constexpr const char *SCREEN_MODE_NORMAL = "normal";
inline constexpr const char *SCREEN_MODE_WHITEBOARD = "whiteboard";
inline constexpr const char *SCREEN_MODE_BLACK = "black";
inline constexpr const char *WHITEBOARD_COLOR = "#ffffff";
inline constexpr const char *BLACK_SCREEN_COLOR = "#000000";

// ---- Local single-key shortcuts -------------------------------------------------
inline constexpr const char *INK_VISIBILITY_SHORTCUT = "V";
inline constexpr const char *WHITEBOARD_SHORTCUT = "W";
inline constexpr const char *BLACK_SCREEN_SHORTCUT = "B";
inline constexpr const char *CLICK_HIGHLIGHT_SHORTCUT = "C";
inline constexpr const char *TIMER_SHORTCUT = "I";
inline constexpr const char *TELEPROMPTER_SHORTCUT = "G";
inline constexpr const char *RECORDING_SHORTCUT = "D";

// ---- Default global hotkeys (action name, binding), in this order ----------------
inline constexpr std::array<std::pair<const char *, const char *>, 5> DEFAULT_HOTKEYS = {{
    {"toggle_overlay", "<ctrl>+<alt>+p"},
    {"clear_screen", "<ctrl>+<alt>+c"},
    {"undo", "<ctrl>+z"},
    {"redo", "<ctrl>+y"},
    {"screenshot", "<ctrl>+<alt>+s"},
}};

// ---- Colours, sizes and defaults ------------------------------------------------
inline constexpr std::array<const char *, 8> SUPPORTED_COLORS = {
    "#ff0000", "#00ff00", "#0000ff", "#ffff00", "#000000", "#ffffff", "#ff00ff", "#00ffff"};
inline constexpr int RECENT_COLORS_MAX = 8;
inline constexpr std::array<int, 6> PEN_SIZES = {2, 4, 6, 8, 10, 12};
inline constexpr int DEFAULT_PEN_SIZE = 4;
inline constexpr const char *DEFAULT_COLOR = "#ff0000";
inline constexpr ToolId DEFAULT_TOOL = ToolId::CURSOR;
inline constexpr bool DEFAULT_FILL_ENABLED = false;
inline constexpr bool DEFAULT_CLICK_HIGHLIGHT_ENABLED = false;

// ---- Drawing ------------------------------------------------------------------
inline constexpr double HIGHLIGHTER_OPACITY = 0.35;
inline constexpr int HIGHLIGHTER_SIZE_MULTIPLIER = 3;
inline constexpr int ERASER_BASE_RADIUS = 10;
inline constexpr int ERASER_SIZE_MULTIPLIER = 2;
inline constexpr int SELECTION_HANDLE_SIZE = 10;
inline constexpr double SELECTION_MIN_SCALE = 0.1;
inline constexpr double PRESSURE_MIN_WIDTH_FACTOR = 0.3;
inline constexpr double DEFAULT_PRESSURE = 1.0;

// ---- Presentation effects and click highlight -------------------------------------
inline constexpr int PRESENTATION_EFFECTS_INTERVAL_MS = 33;
inline constexpr const char *LASER_POINTER_COLOR = "#ff1744";
inline constexpr double LASER_POINTER_BASE_RADIUS = 7.0;
inline constexpr double LASER_POINTER_PULSE_AMPLITUDE = 3.0;
inline constexpr double LASER_POINTER_PULSE_SPEED = 0.12;
inline constexpr double SPOTLIGHT_RADIUS = 150.0;
inline constexpr int SPOTLIGHT_DARKNESS_ALPHA = 190;
inline constexpr int MAGNIFIER_SOURCE_RADIUS = 60;
inline constexpr double MAGNIFIER_ZOOM_FACTOR = 2.5;
inline constexpr const char *MAGNIFIER_BORDER_COLOR = "#f2f2f2";
inline constexpr const char *CLICK_HIGHLIGHT_COLOR = "#ffd600";
inline constexpr int CLICK_HIGHLIGHT_RIPPLE_DURATION_MS = 500;
inline constexpr double CLICK_HIGHLIGHT_RIPPLE_MAX_RADIUS = 40.0;

// ---- Timer, teleprompter and recording ----------------------------------------------
inline constexpr int TIMER_TICK_INTERVAL_MS = 1000;
inline constexpr int TELEPROMPTER_TICK_INTERVAL_MS = 50;
inline constexpr int TELEPROMPTER_MIN_SPEED = 1;
inline constexpr int TELEPROMPTER_MAX_SPEED = 10;
inline constexpr int TELEPROMPTER_DEFAULT_SPEED = 4;
inline constexpr int TELEPROMPTER_MIN_FONT_SIZE = 14;
inline constexpr int TELEPROMPTER_MAX_FONT_SIZE = 48;
inline constexpr int TELEPROMPTER_DEFAULT_FONT_SIZE = 22;
inline constexpr const char *DEFAULT_SCREENSHOT_FORMAT = "PNG";
inline constexpr int RECORDING_FPS = 10;
inline constexpr const char *RECORDING_CODEC = "libx264";
inline constexpr int RECORDING_AUDIO_CHANNELS = 1;
inline constexpr const char *RECORDING_AUDIO_CODEC = "aac";
inline constexpr const char *RECORDING_AUDIO_LEVEL_FILTER = "dynaudnorm=f=250:g=15:p=0.9:m=10";
inline constexpr int RECORDING_AUDIO_WARNING_TOAST_MS = 6000;

// ---- Overlay and toolbar --------------------------------------------------------
inline constexpr int OVERLAY_HIT_TEST_ALPHA = 1;
inline constexpr int TOOLBAR_RAISE_INTERVAL_MS = 200;
inline constexpr int TOOLBAR_DEFAULT_X = 20;
inline constexpr int TOOLBAR_DEFAULT_Y = 80;

// ---- Crash recovery -------------------------------------------------------------
// The canvas is copied to the per-user data folder this long after it last changed.
inline constexpr int AUTOSAVE_DELAY_MS = 3000;
inline constexpr const char *RECOVERY_FILE_NAME = "recovery.lumlog";

// ToolId as a key of unordered containers.
template <>
struct std::hash<ToolId> {
    std::size_t operator()(ToolId tool) const noexcept { return static_cast<std::size_t>(tool); }
};
