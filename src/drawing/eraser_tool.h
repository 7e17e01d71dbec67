#pragma once
// The Eraser tool: a press-drag-release erases whatever it passes over.
// Strokes are split around the eraser (the points within the radius go,
// what is left survives as new strokes); every other kind goes whole. The
// gesture works on the canvas directly and keeps only its net effect: the
// items it took that existed before it (_removed) and the pieces it created
// that are still on the canvas (_added), so the release pushes exactly one
// EraseCommand. With no button held, a red outline previews what a press
// at the mouse would take: the parts of strokes it would cut and every
// other annotation it would remove whole.
#include "drawing/item_types.h"
#include "drawing/tools.h"

#include <QPainterPath>
#include <QRectF>

#include <memory>
#include <unordered_set>
#include <vector>

class EraserHighlight;
class StrokeItem;

class EraserTool final : public DrawingTool {
public:
    EraserTool() : DrawingTool(ToolId::ERASER) {}
    ~EraserTool() override;

    // ERASER_BASE_RADIUS + size * ERASER_SIZE_MULTIPLIER.
    static double radius_for_size(int size);
    // The one testing seam.
    struct Testing {
        static QRectF hit_rect(QPointF pos, double radius) { return EraserTool::_hit_rect(pos, radius); }
    };
    // The runs of at least 2 points of `stroke` that lie outside the circle
    // (recorded points only, mapped through the stroke's position and
    // transform), each a new stroke with the same look, position and
    // transform, in stroke order. Not added to any scene. With `changed`,
    // also the scene area where the pieces paint other than the stroke:
    // the segments that lost a point, padded by the pen.
    static std::vector<std::shared_ptr<StrokeItem>> split_stroke(const StrokeItem &stroke, QPointF pos,
                                                                 double radius, QRectF *changed = nullptr);
    // What split_stroke takes away, as the area it covered on screen, in
    // scene coordinates: the segments that lose an end point, less the caps
    // the surviving pieces keep. Empty when nothing would change.
    static QPainterPath cut_path(const StrokeItem &stroke, QPointF pos, double radius);
    // What a press at `pos` with `radius` would erase, in scene coordinates.
    static QPainterPath erase_preview(const DrawingCanvas &scene, QPointF pos, double radius);

    void on_press(DrawingCanvas &scene, HistoryManager &history, QPointF pos, const QString &color,
                  int size) override;
    // Without a gesture: the hover outline, at the radius of the canvas's
    // current size (what the next press will use).
    void on_move(DrawingCanvas &scene, QPointF pos) override;
    void on_release(DrawingCanvas &scene, HistoryManager &history, QPointF pos) override;
    // Removes the outline. A gesture still in progress is recorded first,
    // so what it erased stays undoable.
    void deactivate(DrawingCanvas &scene) override;

    double radius() const { return _radius; }
    bool is_active() const { return _active; }
    const std::vector<ItemPtr> &removed() const { return _removed; }
    const std::vector<ItemPtr> &added() const { return _added; }
    const std::shared_ptr<EraserHighlight> &highlight() const { return _highlight; }

private:
    // The square centred on `pos` with side 2 * radius.
    static QRectF _hit_rect(QPointF pos, double radius);
    void _erase_at(DrawingCanvas &scene, QPointF pos);
    void _update_highlight(DrawingCanvas &scene, QPointF pos);
    void _clear_highlight();
    void _finish_gesture(DrawingCanvas &scene, HistoryManager &history);

    std::vector<ItemPtr> _removed;
    std::vector<ItemPtr> _added;
    std::unordered_set<const QGraphicsItem *> _removed_ids;
    std::unordered_set<const QGraphicsItem *> _added_ids;
    double _radius = ERASER_BASE_RADIUS;
    bool _active = false;
    std::shared_ptr<EraserHighlight> _highlight;
};
