#pragma once
// Product constants: the only place that writes their values.
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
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

inline constexpr std::size_t TOOL_ID_COUNT = static_cast<std::size_t>(ToolId::SCREENSHOT) + 1;

// The toolbar row a tool belongs to: a mode of the overlay, or a one-shot
// action that is never the current tool.
enum class ToolGroup { DRAWING, ACTION };

// What a tool is, for the code that treats kinds of tools alike.
enum ToolFlag : unsigned {
    TOOL_SHAPE = 1u << 0,         // under the toolbar's Shapes slot
    TOOL_PRESENTATION = 1u << 1,  // paints a live effect that follows the mouse
    TOOL_CLICK_THROUGH = 1u << 2, // the overlay lets mouse input through
    TOOL_FILLABLE = 1u << 3,      // the fill setting applies
};

class DrawingTool;
// Makes a fresh strategy object for the tool id it is given.
using ToolFactory = std::unique_ptr<DrawingTool> (*)(ToolId);

// The factories, defined beside the tool classes (drawing/).
std::unique_ptr<DrawingTool> make_pass_through_tool(ToolId);
std::unique_ptr<DrawingTool> make_select_tool(ToolId);
std::unique_ptr<DrawingTool> make_pen_tool(ToolId);
std::unique_ptr<DrawingTool> make_highlighter_tool(ToolId);
std::unique_ptr<DrawingTool> make_arrow_tool(ToolId);
std::unique_ptr<DrawingTool> make_line_tool(ToolId);
std::unique_ptr<DrawingTool> make_rectangle_tool(ToolId);
std::unique_ptr<DrawingTool> make_circle_tool(ToolId);
std::unique_ptr<DrawingTool> make_triangle_tool(ToolId);
std::unique_ptr<DrawingTool> make_text_tool(ToolId);
std::unique_ptr<DrawingTool> make_eraser_tool(ToolId);

struct ToolRow {
    ToolId id;
    std::string_view value;    // stored in the settings
    std::string_view label;    // tooltips and flyout rows
    std::string_view shortcut; // key name; a local shortcut for drawing tools
    std::string_view icon;     // icon file name without ".png"
    ToolGroup group;
    unsigned flags;
    const char *class_name;    // in the scene's error log lines; null for the actions
    ToolFactory factory;       // null for the actions: they get an inert tool
};

// Every tool and action, in declaration order (also the toolbar's order).
inline constexpr std::array<ToolRow, TOOL_ID_COUNT> TOOL_TABLE = {{
    // clang-format off
    {ToolId::CURSOR, "cursor", "Cursor Tool", "Esc", "cursor", ToolGroup::DRAWING, TOOL_CLICK_THROUGH, "CursorTool", &make_pass_through_tool},
    {ToolId::SELECT, "select", "Select Tool", "S", "select", ToolGroup::DRAWING, 0, "SelectTool", &make_select_tool},
    {ToolId::PEN, "pen", "Pen Tool", "P", "pen", ToolGroup::DRAWING, 0, "PenTool", &make_pen_tool},
    {ToolId::HIGHLIGHTER, "highlighter", "Highlighter", "H", "highlighter", ToolGroup::DRAWING, 0, "HighlighterTool", &make_highlighter_tool},
    {ToolId::ARROW, "arrow", "Arrow Tool", "A", "arrow", ToolGroup::DRAWING, TOOL_SHAPE, "ArrowTool", &make_arrow_tool},
    {ToolId::LINE, "line", "Line Tool", "L", "line", ToolGroup::DRAWING, TOOL_SHAPE, "LineTool", &make_line_tool},
    {ToolId::RECTANGLE, "rectangle", "Rectangle Tool", "R", "rectangle", ToolGroup::DRAWING, TOOL_SHAPE | TOOL_FILLABLE, "RectangleTool", &make_rectangle_tool},
    {ToolId::CIRCLE, "circle", "Circle Tool", "O", "circle", ToolGroup::DRAWING, TOOL_SHAPE | TOOL_FILLABLE, "CircleTool", &make_circle_tool},
    {ToolId::TRIANGLE, "triangle", "Triangle Tool", "3", "triangle", ToolGroup::DRAWING, TOOL_SHAPE | TOOL_FILLABLE, "TriangleTool", &make_triangle_tool},
    {ToolId::TEXT, "text", "Text Tool", "T", "text", ToolGroup::DRAWING, 0, "TextTool", &make_text_tool},
    {ToolId::ERASER, "eraser", "Eraser Tool", "E", "eraser", ToolGroup::DRAWING, 0, "EraserTool", &make_eraser_tool},
    {ToolId::SPOTLIGHT, "spotlight", "Spotlight Tool", "F", "spotlight", ToolGroup::DRAWING, TOOL_PRESENTATION | TOOL_CLICK_THROUGH, "SpotlightTool", &make_pass_through_tool},
    {ToolId::MAGNIFIER, "magnifier", "Magnifier Tool", "M", "magnifier", ToolGroup::DRAWING, TOOL_PRESENTATION | TOOL_CLICK_THROUGH, "MagnifierTool", &make_pass_through_tool},
    {ToolId::LASER_POINTER, "laser_pointer", "Laser Pointer", "K", "laser_pointer", ToolGroup::DRAWING, TOOL_PRESENTATION | TOOL_CLICK_THROUGH, "LaserPointerTool", &make_pass_through_tool},
    {ToolId::UNDO, "undo", "Undo", "Ctrl+Z", "undo", ToolGroup::ACTION, 0, nullptr, nullptr},
    {ToolId::REDO, "redo", "Redo", "Ctrl+Y", "redo", ToolGroup::ACTION, 0, nullptr, nullptr},
    {ToolId::CLEAR, "clear", "Clear Screen", "Ctrl+Alt+C", "clear", ToolGroup::ACTION, 0, nullptr, nullptr},
    {ToolId::SCREENSHOT, "screenshot", "Capture Screen", "Ctrl+Alt+S", "screenshot", ToolGroup::ACTION, 0, nullptr, nullptr},
    // clang-format on
}};

namespace tool_table_detail {
consteval bool rows_agree()
{
    for (std::size_t i = 0; i < TOOL_TABLE.size(); ++i) {
        const ToolRow &row = TOOL_TABLE[i];
        if (static_cast<std::size_t>(row.id) != i || row.value.empty() || row.label.empty() || row.icon.empty())
            return false;
        if ((row.group == ToolGroup::ACTION) != (row.class_name == nullptr))
            return false;
        if ((row.flags & TOOL_FILLABLE) && !(row.flags & TOOL_SHAPE))
            return false;
        if ((row.flags & TOOL_PRESENTATION) && !(row.flags & TOOL_CLICK_THROUGH))
            return false;
        if (row.group == ToolGroup::ACTION && row.flags != 0)
            return false;
    }
    return true;
}
static_assert(rows_agree(), "TOOL_TABLE: one row per ToolId, in declaration order, with consistent flags");

template <class Keep>
consteval std::size_t count(Keep keep)
{
    std::size_t n = 0;
    for (const ToolRow &row : TOOL_TABLE)
        n += keep(row) ? 1 : 0;
    return n;
}

template <std::size_t N, class Keep>
consteval std::array<ToolId, N> select(Keep keep)
{
    std::array<ToolId, N> ids{};
    std::size_t n = 0;
    for (const ToolRow &row : TOOL_TABLE)
        if (keep(row))
            ids[n++] = row.id;
    return ids;
}

inline constexpr auto is_drawing = [](const ToolRow &row) { return row.group == ToolGroup::DRAWING; };
inline constexpr auto is_action = [](const ToolRow &row) { return row.group == ToolGroup::ACTION; };
template <unsigned Flag>
inline constexpr auto has = [](const ToolRow &row) { return (row.flags & Flag) != 0; };
// The ids of the rows that `Keep` keeps, in table order.
template <auto Keep>
inline constexpr auto where = select<count(Keep)>(Keep);
} // namespace tool_table_detail

constexpr const ToolRow &tool_row(ToolId tool)
{
    return TOOL_TABLE[static_cast<std::size_t>(tool)];
}
constexpr bool tool_has(ToolId tool, unsigned flag)
{
    return (tool_row(tool).flags & flag) != 0;
}

// Every member in declaration order.
inline constexpr std::array<ToolId, TOOL_ID_COUNT> ALL_TOOL_IDS =
    tool_table_detail::select<TOOL_ID_COUNT>([](const ToolRow &) { return true; });

// The stored string value ("laser_pointer").
constexpr std::string_view to_string(ToolId tool)
{
    return tool_row(tool).value;
}
// Fails (nullopt) for anything but one of the eighteen values, exactly.
std::optional<ToolId> tool_id_from_string(std::string_view value);

constexpr std::string_view tool_label(ToolId tool)
{
    return tool_row(tool).label;
}
constexpr std::string_view tool_shortcut_label(ToolId tool)
{
    return tool_row(tool).shortcut;
}
constexpr std::string_view tool_icon(ToolId tool)
{
    return tool_row(tool).icon;
}

// ---- Tool groups (ordered as the toolbar shows them), read off the table ------
inline constexpr auto DRAWING_TOOLS = tool_table_detail::where<tool_table_detail::is_drawing>;
inline constexpr auto PRESENTATION_TOOLS = tool_table_detail::where<tool_table_detail::has<TOOL_PRESENTATION>>;
inline constexpr auto CLICK_THROUGH_TOOLS = tool_table_detail::where<tool_table_detail::has<TOOL_CLICK_THROUGH>>;
inline constexpr auto SHAPE_TOOLS = tool_table_detail::where<tool_table_detail::has<TOOL_SHAPE>>;
inline constexpr auto FILLABLE_SHAPE_TOOLS = tool_table_detail::where<tool_table_detail::has<TOOL_FILLABLE>>;
inline constexpr auto ACTION_TOOLS = tool_table_detail::where<tool_table_detail::is_action>;
inline constexpr ToolId DEFAULT_PRESENTATION_TOOL = ToolId::SPOTLIGHT;
inline constexpr ToolId DEFAULT_SHAPE_TOOL = ToolId::RECTANGLE;

// Membership test for the groups above.
template <std::size_t N>
constexpr bool tool_in(const std::array<ToolId, N> &group, ToolId tool)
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
// Space between the toolbar's right edge and a HUD shown beside it.
inline constexpr int HUD_TOOLBAR_GAP = 12;

// ---- Crash recovery -------------------------------------------------------------
// The canvas is copied to the per-user data folder this long after it last changed.
inline constexpr int AUTOSAVE_DELAY_MS = 3000;
inline constexpr const char *RECOVERY_FILE_NAME = "recovery.lumlog";

// ToolId as a key of unordered containers.
template <>
struct std::hash<ToolId> {
    std::size_t operator()(ToolId tool) const noexcept { return static_cast<std::size_t>(tool); }
};
