/*
 * Maps a ToolId to a new tool object and supplies the behaviour that tools inherit when they do
 * not override it. create_tool looks up the id's row and calls its factory with the id; the make_
 * functions have that same signature, so each can serve as a row's factory. The cursor and class
 * name defaults also depend on the stored id alone, so nothing here keeps state between calls.
 */
#include "drawing/tools.h"

#include "drawing/drawing_tools.h"
#include "drawing/eraser_tool.h"
#include "drawing/select_tool.h"

#include <QLoggingCategory>


Q_LOGGING_CATEGORY(lc_tools, "app.drawing.tools")

void DrawingTool::deactivate(DrawingCanvas &) {}

bool DrawingTool::delete_selected(DrawingCanvas &, HistoryManager &)
{
    return false;
}

void InertTool::on_press(DrawingCanvas &, HistoryManager &, QPointF, const QString &, int)
{
    qCDebug(lc_tools, "\"%s\" is an action, not a drawing tool; ignoring the press.", to_string(tool_id()).data());
}

ToolCursor DrawingTool::cursor_at(const DrawingCanvas &, QPointF) const
{
    // The position is ignored, so a tool whose pointer depends on what lies under it must override
    // this. MOVE and the RESIZE values are never returned here.
    switch (_tool_id) {
    case ToolId::PEN:
        return ToolCursor::PEN_TIP;
    case ToolId::HIGHLIGHTER:
        return ToolCursor::HIGHLIGHTER_TIP;
    case ToolId::TEXT:
        return ToolCursor::TEXT;
    case ToolId::ERASER:
        return ToolCursor::ERASER;
    case ToolId::LASER_POINTER:
        return ToolCursor::HIDDEN;
    default:
        return tool_has(_tool_id, TOOL_SHAPE) ? ToolCursor::CROSSHAIR : ToolCursor::ARROW;
    }
}

const char *DrawingTool::class_name() const
{
    // A row may have no class name; the fallback keeps callers from receiving a null pointer.
    const char *name = tool_row(_tool_id).class_name;
    return name ? name : "DrawingTool";
}

namespace {

// Drops the id: Tool is default-constructed and has to hand its own id to DrawingTool.
template <class Tool>
std::unique_ptr<DrawingTool> make(ToolId)
{
    return std::make_unique<Tool>();
}

} // namespace

std::unique_ptr<DrawingTool> make_pass_through_tool(ToolId id)
{
    // Passes the id on, unlike make(), because one class stands for several ids.
    return std::make_unique<_NoOpTool>(id);
}
std::unique_ptr<DrawingTool> make_select_tool(ToolId id) { return make<SelectTool>(id); }
std::unique_ptr<DrawingTool> make_pen_tool(ToolId id) { return make<PenTool>(id); }
std::unique_ptr<DrawingTool> make_highlighter_tool(ToolId id) { return make<HighlighterTool>(id); }
std::unique_ptr<DrawingTool> make_arrow_tool(ToolId id) { return make<ArrowTool>(id); }
std::unique_ptr<DrawingTool> make_line_tool(ToolId id) { return make<LineTool>(id); }
std::unique_ptr<DrawingTool> make_rectangle_tool(ToolId id) { return make<RectangleTool>(id); }
std::unique_ptr<DrawingTool> make_circle_tool(ToolId id) { return make<CircleTool>(id); }
std::unique_ptr<DrawingTool> make_triangle_tool(ToolId id) { return make<TriangleTool>(id); }
std::unique_ptr<DrawingTool> make_text_tool(ToolId id) { return make<TextTool>(id); }
std::unique_ptr<DrawingTool> make_eraser_tool(ToolId id) { return make<EraserTool>(id); }

std::unique_ptr<DrawingTool> create_tool(ToolId tool_id)
{
    if (const ToolFactory factory = tool_row(tool_id).factory)
        return factory(tool_id);
    return std::make_unique<InertTool>(tool_id);
}
