#include "drawing/tools.h"

#include "drawing/drawing_tools.h"
#include "drawing/eraser_tool.h"
#include "drawing/select_tool.h"

#include <QLoggingCategory>

#include <array>

Q_LOGGING_CATEGORY(lc_tools, "app.drawing.tools")

void DrawingTool::deactivate(DrawingCanvas &) {}

bool DrawingTool::delete_selected(DrawingCanvas &, HistoryManager &)
{
    return false;
}

void InertTool::on_press(DrawingCanvas &, HistoryManager &, QPointF, const QString &, int)
{
    qCDebug(lc_tools, "Tool %s is not implemented yet; ignoring press.", to_string(tool_id()).data());
}

namespace {

template <class Tool>
std::unique_ptr<DrawingTool> make()
{
    return std::make_unique<Tool>();
}

template <ToolId Id>
std::unique_ptr<DrawingTool> make_inert()
{
    return std::make_unique<InertTool>(Id);
}

const std::array<std::pair<ToolId, ToolFactory>, 14> TOOL_TABLE = {{
    {ToolId::CURSOR, &make<CursorTool>},
    {ToolId::SELECT, &make<SelectTool>},
    {ToolId::PEN, &make<PenTool>},
    {ToolId::HIGHLIGHTER, &make<HighlighterTool>},
    {ToolId::ARROW, &make<ArrowTool>},
    {ToolId::LINE, &make<LineTool>},
    {ToolId::RECTANGLE, &make<RectangleTool>},
    {ToolId::CIRCLE, &make<CircleTool>},
    {ToolId::TRIANGLE, &make<TriangleTool>},
    {ToolId::TEXT, &make<TextTool>},
    {ToolId::ERASER, &make<EraserTool>},
    {ToolId::SPOTLIGHT, &make<SpotlightTool>},
    {ToolId::MAGNIFIER, &make<MagnifierTool>},
    {ToolId::LASER_POINTER, &make<LaserPointerTool>},
}};

} // namespace

std::span<const std::pair<ToolId, ToolFactory>> _FUNCTIONAL_TOOL_CLASSES()
{
    return TOOL_TABLE;
}

std::unique_ptr<DrawingTool> create_tool(ToolId tool_id)
{
    for (const auto &[id, factory] : TOOL_TABLE)
        if (id == tool_id)
            return factory();
    return std::make_unique<InertTool>(tool_id);
}
