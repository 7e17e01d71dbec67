#include "config/constants.h"

namespace {

struct ToolEntry {
    ToolId id;
    std::string_view value;
    std::string_view label;
    std::string_view shortcut;
};

constexpr std::array<ToolEntry, TOOL_ID_COUNT> TOOL_TABLE = {{
    {ToolId::CURSOR, "cursor", "Cursor Tool", "Esc"},
    {ToolId::SELECT, "select", "Select Tool", "S"},
    {ToolId::PEN, "pen", "Pen Tool", "P"},
    {ToolId::HIGHLIGHTER, "highlighter", "Highlighter", "H"},
    {ToolId::ARROW, "arrow", "Arrow Tool", "A"},
    {ToolId::LINE, "line", "Line Tool", "L"},
    {ToolId::RECTANGLE, "rectangle", "Rectangle Tool", "R"},
    {ToolId::CIRCLE, "circle", "Circle Tool", "O"},
    {ToolId::TRIANGLE, "triangle", "Triangle Tool", "3"},
    {ToolId::TEXT, "text", "Text Tool", "T"},
    {ToolId::ERASER, "eraser", "Eraser Tool", "E"},
    {ToolId::SPOTLIGHT, "spotlight", "Spotlight Tool", "F"},
    {ToolId::MAGNIFIER, "magnifier", "Magnifier Tool", "M"},
    {ToolId::LASER_POINTER, "laser_pointer", "Laser Pointer", "K"},
    {ToolId::UNDO, "undo", "Undo", "Ctrl+Z"},
    {ToolId::REDO, "redo", "Redo", "Ctrl+Y"},
    {ToolId::CLEAR, "clear", "Clear Screen", "Ctrl+Alt+C"},
    {ToolId::SCREENSHOT, "screenshot", "Capture Screen", "Ctrl+Alt+S"},
}};

const ToolEntry &entry(ToolId tool)
{
    return TOOL_TABLE[static_cast<std::size_t>(tool)];
}

} // namespace

const std::array<ToolId, TOOL_ID_COUNT> ALL_TOOL_IDS = [] {
    std::array<ToolId, TOOL_ID_COUNT> ids{};
    for (std::size_t i = 0; i < TOOL_ID_COUNT; ++i)
        ids[i] = TOOL_TABLE[i].id;
    return ids;
}();

std::string_view to_string(ToolId tool) { return entry(tool).value; }
std::string_view tool_label(ToolId tool) { return entry(tool).label; }
std::string_view tool_shortcut_label(ToolId tool) { return entry(tool).shortcut; }

std::optional<ToolId> tool_id_from_string(std::string_view value)
{
    for (const ToolEntry &e : TOOL_TABLE)
        if (e.value == value)
            return e.id;
    return std::nullopt;
}

const std::array<ToolId, 14> DRAWING_TOOLS = {
    ToolId::CURSOR, ToolId::SELECT, ToolId::PEN, ToolId::HIGHLIGHTER, ToolId::ARROW,
    ToolId::LINE, ToolId::RECTANGLE, ToolId::CIRCLE, ToolId::TRIANGLE, ToolId::TEXT,
    ToolId::ERASER, ToolId::SPOTLIGHT, ToolId::MAGNIFIER, ToolId::LASER_POINTER};
const std::array<ToolId, 3> PRESENTATION_TOOLS = {ToolId::SPOTLIGHT, ToolId::MAGNIFIER, ToolId::LASER_POINTER};
const std::array<ToolId, 4> CLICK_THROUGH_TOOLS = {ToolId::CURSOR, ToolId::SPOTLIGHT, ToolId::MAGNIFIER,
                                                   ToolId::LASER_POINTER};
const std::array<ToolId, 5> SHAPE_TOOLS = {ToolId::ARROW, ToolId::LINE, ToolId::RECTANGLE, ToolId::CIRCLE,
                                           ToolId::TRIANGLE};
const std::array<ToolId, 3> FILLABLE_SHAPE_TOOLS = {ToolId::RECTANGLE, ToolId::CIRCLE, ToolId::TRIANGLE};
const std::array<ToolId, 4> ACTION_TOOLS = {ToolId::UNDO, ToolId::REDO, ToolId::CLEAR, ToolId::SCREENSHOT};
