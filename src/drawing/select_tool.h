#pragma once
// The Select tool: a press picks the topmost annotation under the mouse (by
// its shape), a drag moves it, a drag on a corner handle resizes it about
// the opposite corner (each axis on its own, never mirrored), Delete or
// Backspace removes it. Each finished move, resize or deletion is one undo
// step; the drag itself changes the item directly and the command pushed at
// the release only records what the drag did.
#include "drawing/canvas.h"
#include "drawing/item_types.h"
#include "drawing/tools.h"

#include <QTransform>

#include <memory>
#include <optional>

class SelectionHandles;

class SelectTool final : public DrawingTool {
public:
    enum class Mode { Move, Resize };

    SelectTool() : DrawingTool(ToolId::SELECT) {}
    ~SelectTool() override;

    void on_press(DrawingCanvas &scene, HistoryManager &history, QPointF pos, const QString &color,
                  int size) override;
    void on_move(DrawingCanvas &scene, QPointF pos) override;
    void on_release(DrawingCanvas &scene, HistoryManager &history, QPointF pos) override;
    // Drops the selection and its box. A drag still in progress is
    // recorded first, so what it did stays undoable.
    void deactivate(DrawingCanvas &scene) override;
    // With a selection: drops it and pushes "Delete annotation" (which takes
    // the item off); returns whether anything was deleted.
    bool delete_selected(DrawingCanvas &scene, HistoryManager &history) override;
    // A resize cursor over a handle of the selection (and for the whole of a
    // resize drag), the move cursor over any annotation a press would pick
    // up (and during a move), the arrow elsewhere.
    ToolCursor cursor_at(const DrawingCanvas &scene, QPointF pos) const override;

    const ItemPtr &selected_item() const { return _selected_item; }
    const std::shared_ptr<SelectionHandles> &handles() const { return _handles; }
    std::optional<Mode> mode() const { return _mode; }

private:
    // The annotation a press at `pos` would pick: the topmost visible one
    // under it by shape, chrome left out.
    static ItemPtr _pick(const DrawingCanvas &scene, QPointF pos);
    void _clear_selection();
    void _select(DrawingCanvas &scene, const ItemPtr &item);
    void _fit_handles();
    // A selection whose item left the scene (an undo took it off) is no
    // selection any more.
    void _drop_stale_selection(DrawingCanvas &scene);
    void _begin_resize(DrawingCanvas &scene, const QString &corner);
    // The dragged item is painted live for the length of the drag.
    void _lift(DrawingCanvas &scene);
    void _put_down();
    void _apply_resize(QPointF pos);
    void _finish_drag(HistoryManager &history);
    void _begin_drag_cache();
    void _end_drag_cache();

    std::shared_ptr<SelectionHandles> _handles;
    ItemPtr _selected_item;
    std::optional<Mode> _mode;
    QPointF _move_start_mouse;
    QPointF _move_start_item_pos;
    QPointF _resize_anchor_scene;
    QPointF _resize_anchor_local;
    QRectF _resize_orig_scene_rect;
    QPointF _drag_old_pos;
    QTransform _drag_old_transform;
    QString _resize_corner;
    ItemPtr _lifted_item;
    CanvasRef _lifted_on;
    // The item whose cache mode a move changed, and the mode to give back.
    ItemPtr _cached_item;
    QGraphicsItem::CacheMode _cached_item_mode = QGraphicsItem::NoCache;
};
