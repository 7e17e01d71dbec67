#pragma once
// The drawing tools: freehand (Pen, Highlighter), the five shapes and Text.
// Freehand and shape tools keep the item of the gesture in progress; only
// the release pushes a command, so one gesture is at most one undo step.
#include "drawing/items.h"
#include "drawing/tools.h"

#include <memory>
#include <optional>

// Press starts a stroke at the scene's current pressure, moves extend it,
// release pushes it as "<Tool> stroke" unless it is only a click.
class FreehandTool : public DrawingTool {
public:
    FreehandTool(ToolId tool_id, double opacity, int size_multiplier);
    // A stroke still in progress stays on the scene as drawn.
    ~FreehandTool() override;

    double opacity() const { return _opacity; }
    int size_multiplier() const { return _size_multiplier; }
    const std::shared_ptr<StrokeItem> &current_item() const { return _current_item; }

    void on_press(DrawingCanvas &scene, HistoryManager &history, QPointF pos, const QString &color,
                  int size) override;
    void on_move(DrawingCanvas &scene, QPointF pos) override;
    void on_release(DrawingCanvas &scene, HistoryManager &history, QPointF pos) override;
    // A tool change in mid-stroke ends the stroke as a release would, so it
    // can still be undone.
    void deactivate(DrawingCanvas &scene) override;

private:
    const double _opacity;
    const int _size_multiplier;
    std::shared_ptr<StrokeItem> _current_item;
};

class PenTool final : public FreehandTool {
public:
    PenTool() : FreehandTool(ToolId::PEN, 1.0, 1) {}
};

class HighlighterTool final : public FreehandTool {
public:
    HighlighterTool() : FreehandTool(ToolId::HIGHLIGHTER, HIGHLIGHTER_OPACITY, HIGHLIGHTER_SIZE_MULTIPLIER) {}
};

// Press places a rubber-band item at the press point, moves reshape it from
// the press point to the mouse, release pushes it as "<Tool> shape" unless
// it is empty. Width is the pen size; fill is read at the press.
class ShapeTool : public DrawingTool {
public:
    using DrawingTool::DrawingTool;

    const ItemPtr &current_item() const { return _current_item; }

    void on_press(DrawingCanvas &scene, HistoryManager &history, QPointF pos, const QString &color,
                  int size) override;
    void on_move(DrawingCanvas &scene, QPointF pos) override;
    void on_release(DrawingCanvas &scene, HistoryManager &history, QPointF pos) override;
    // A tool change in mid-drag ends the shape as a release would.
    void deactivate(DrawingCanvas &scene) override;

protected:
    virtual ItemPtr _make_item(const QString &color, int width, bool fill) const = 0;
    virtual void _feed(QGraphicsItem &item, QPointF start, QPointF end) const = 0;

private:
    ItemPtr _current_item;
    std::optional<QPointF> _start;
};

// The per-class half of a shape tool: which item it makes and how the two
// points become its geometry.
template <class Item>
class ShapeToolFor : public ShapeTool {
public:
    using ShapeTool::ShapeTool;

protected:
    ItemPtr _make_item(const QString &color, int width, bool fill) const override
    {
        auto item = std::make_shared<Item>(color, width);
        if constexpr (requires(Item &i) { i.set_filled(true, color); })
            item->set_filled(fill, color);
        return item;
    }

    void _feed(QGraphicsItem &item, QPointF start, QPointF end) const override
    {
        auto &shape = static_cast<Item &>(item);
        if constexpr (requires(Item &i) { i.set_corners(start, end); })
            shape.set_corners(start, end);
        else
            shape.set_endpoints(start, end);
    }
};

class LineTool final : public ShapeToolFor<LineItem> {
public:
    LineTool() : ShapeToolFor(ToolId::LINE) {}
};

class ArrowTool final : public ShapeToolFor<ArrowItem> {
public:
    ArrowTool() : ShapeToolFor(ToolId::ARROW) {}
};

class RectangleTool final : public ShapeToolFor<RectangleItem> {
public:
    RectangleTool() : ShapeToolFor(ToolId::RECTANGLE) {}
};

class CircleTool final : public ShapeToolFor<CircleItem> {
public:
    CircleTool() : ShapeToolFor(ToolId::CIRCLE) {}
};

class TriangleTool final : public ShapeToolFor<TriangleItem> {
public:
    TriangleTool() : ShapeToolFor(ToolId::TRIANGLE) {}
};

// Press opens a focused text at the press point. The text finishes at its
// first focus loss, through a callback bound to the scene and the history
// (not to this tool, which may be gone by then): blank text is dropped,
// anything else pushed as "Text annotation".
class TextTool final : public DrawingTool {
public:
    TextTool() : DrawingTool(ToolId::TEXT) {}
    void on_press(DrawingCanvas &scene, HistoryManager &history, QPointF pos, const QString &color,
                  int size) override;
    void on_move(DrawingCanvas &, QPointF) override {}
    void on_release(DrawingCanvas &, HistoryManager &, QPointF) override {}

    // The finish step, bound to `scene` and `history`.
    static TextItem::FinishCallback finish_callback(DrawingCanvas &scene, HistoryManager &history);
};
