/*
 * Turns mouse presses, moves and releases into moving or resizing one selected annotation. A press
 * first closes any open drag, then tries the corner handles, then the items under the mouse, and
 * stores the starting position and transform. Moves change the item directly, always measured from
 * that starting state, and refit the handles. The release compares start and end and pushes a
 * single command if they differ. Lifting, the paint cache and the mode last only for a drag, so
 * every way out of one has to undo them.
 */
#include "drawing/select_tool.h"

#include "drawing/commands.h"
#include "drawing/history.h"
#include "drawing/selection.h"
#include "drawing/canvas.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lc_select_tool, "app.drawing.select_tool")

SelectTool::~SelectTool()
{
    _put_down();
    _end_drag_cache();
    detach(_handles);
}

// Abandons whatever drag is open without recording it, because _mode is emptied here. Callers that
// want the drag to be undoable run _finish_drag first.
void SelectTool::_clear_selection()
{
    _put_down();
    _end_drag_cache();
    detach(_handles);
    _handles.reset();
    _selected_item.reset();
    _mode.reset();
}

void SelectTool::_select(DrawingCanvas &scene, const ItemPtr &item)
{
    _clear_selection();
    _selected_item = item;
    _handles = std::make_shared<SelectionHandles>();
    scene.add_chrome(_handles);
    _fit_handles();
    qCDebug(lc_select_tool, "Selected an item of type %d", item->type());
}

void SelectTool::_fit_handles()
{
    if (_handles && _selected_item)
        _handles->update_for_rect(_selected_item->sceneBoundingRect());
}

void SelectTool::_drop_stale_selection(DrawingCanvas &scene)
{
    // A hidden item (ink hidden) is not editable through its handles.
    if (_selected_item && (!scene.holds(_selected_item.get()) || !_selected_item->isVisible()))
        _clear_selection();
    else
        _fit_handles();
}

void SelectTool::on_press(DrawingCanvas &scene, HistoryManager &history, QPointF pos, const QString &, int)
{
    // A press while a drag is still open means its release never came.
    _finish_drag(history);
    _drop_stale_selection(scene);
    if (_selected_item && _handles) {
        // Handles are tried before items, so a corner square lying over another annotation still
        // starts a resize.
        if (const std::optional<QString> corner = _handles->handle_at(pos)) {
            _begin_resize(scene, *corner);
            return;
        }
    }

    const ItemPtr hit = _pick(scene, pos);
    if (!hit) {
        _clear_selection();
        return;
    }
    // Pressing the item that is already selected keeps its handles. _select also clears _mode, the
    // lift and the cache, so these are set up only after it.
    if (hit != _selected_item)
        _select(scene, hit);
    _mode = Mode::Move;
    _lift(scene);
    _begin_drag_cache();
    _move_start_mouse = pos;
    _move_start_item_pos = _selected_item->pos();
    _drag_old_pos = _selected_item->pos();
    _drag_old_transform = _selected_item->transform();
}

ItemPtr SelectTool::_pick(const DrawingCanvas &scene, QPointF pos)
{
    for (QGraphicsItem *item : scene.items_at(pos)) {
        if (is_chrome_item(item))
            continue;
        // An item without a shared reference is passed over and the search goes on below it, since
        // the selection and the commands hold an ItemPtr.
        if (ItemPtr ref = scene.item_ref(item))
            return ref;
    }
    return nullptr;
}

namespace {

ToolCursor resize_cursor(const QString &corner)
{
    return corner == QLatin1String("top_left") || corner == QLatin1String("bottom_right") ? ToolCursor::RESIZE_FDIAG
                                                                                            : ToolCursor::RESIZE_BDIAG;
}

} // namespace

ToolCursor SelectTool::cursor_at(const DrawingCanvas &scene, QPointF pos) const
{
    if (_mode == Mode::Resize)
        return resize_cursor(_resize_corner);
    if (_mode == Mode::Move)
        return ToolCursor::MOVE;
    // This method is const and cannot drop a stale selection, so it repeats the tests of
    // _drop_stale_selection instead.
    const bool selection_live = _selected_item && _handles && scene.holds(_selected_item.get()) &&
                                _selected_item->isVisible();
    if (selection_live)
        if (const std::optional<QString> corner = _handles->handle_at(pos))
            return resize_cursor(*corner);
    return _pick(scene, pos) ? ToolCursor::MOVE : ToolCursor::ARROW;
}

void SelectTool::_begin_resize(DrawingCanvas &scene, const QString &corner)
{
    _mode = Mode::Resize;
    _resize_corner = corner;
    _lift(scene);
    _resize_orig_scene_rect = _selected_item->sceneBoundingRect();
    _resize_anchor_scene = opposite_corner(_resize_orig_scene_rect, corner);
    // Taken before the transform changes; _apply_resize later checks where this local point has
    // ended up.
    _resize_anchor_local = _selected_item->mapFromScene(_resize_anchor_scene);
    _drag_old_pos = _selected_item->pos();
    _drag_old_transform = _selected_item->transform();
}

void SelectTool::on_move(DrawingCanvas &, QPointF pos)
{
    if (!_selected_item || !_mode)
        return;
    // The offset is counted from the press, not from the last move: pressed at (10, 10) with the
    // item at (0, 0), a mouse at (25, 10) puts the item at (15, 0).
    if (*_mode == Mode::Move)
        _selected_item->setPos(_move_start_item_pos + (pos - _move_start_mouse));
    else
        _apply_resize(pos);
    _fit_handles();
}

void SelectTool::_apply_resize(QPointF pos)
{
    // A flat item, such as one without height, would otherwise cause a division by zero.
    const double w = _resize_orig_scene_rect.width() != 0.0 ? _resize_orig_scene_rect.width() : 1.0;
    const double h = _resize_orig_scene_rect.height() != 0.0 ? _resize_orig_scene_rect.height() : 1.0;
    const QPointF anchor = _resize_anchor_scene;
    // The absolute distance keeps the factor positive, so the item never flips. With an anchor at
    // x = 50 and a width of 100, a mouse at x = 200 gives 1.5, and so does one at x = -100.
    const double sx = std::max(SELECTION_MIN_SCALE, std::abs(pos.x() - anchor.x()) / w);
    const double sy = std::max(SELECTION_MIN_SCALE, std::abs(pos.y() - anchor.y()) / h);
    // Scene point = position + transform(local); scale about the anchor
    // while the position stays at its drag-start value.
    const QPointF a = anchor - _drag_old_pos;
    // QTransform products apply from left to right: move the anchor to the origin, scale, move it
    // back.
    const QTransform scaling =
        QTransform::fromTranslate(-a.x(), -a.y()) * QTransform::fromScale(sx, sy) * QTransform::fromTranslate(a.x(), a.y());
    // Built on the drag-start transform, so the factors of successive moves replace each other
    // rather than multiply.
    _selected_item->setTransform(_drag_old_transform * scaling);
    _selected_item->setPos(_drag_old_pos);
    // Whatever distance is left between the anchor and its local point is taken out through the
    // position, which keeps the opposite corner still.
    const QPointF drift = anchor - _selected_item->mapToScene(_resize_anchor_local);
    if (drift != QPointF())
        _selected_item->setPos(_selected_item->pos() + drift);
}

// A move only translates the item: painting it once into a device pixmap
// and blitting that for every step keeps dragging a long pressure stroke
// from repainting thousands of segments per frame.
void SelectTool::_begin_drag_cache()
{
    // With a cache already set, a second pass would store DeviceCoordinateCache as the mode to
    // give back.
    if (!_selected_item || _cached_item)
        return;
    _cached_item = _selected_item;
    _cached_item_mode = _selected_item->cacheMode();
    _selected_item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
}

void SelectTool::_end_drag_cache()
{
    if (ItemPtr item = std::exchange(_cached_item, nullptr))
        item->setCacheMode(_cached_item_mode);
}

void SelectTool::_lift(DrawingCanvas &scene)
{
    // One item at most is lifted, so an earlier one is put down before the members are
    // overwritten.
    _put_down();
    if (!_selected_item)
        return;
    _lifted_item = _selected_item;
    _lifted_on = CanvasRef(&scene);
    scene.lift(_lifted_item.get());
}

void SelectTool::_put_down()
{
    ItemPtr item = std::exchange(_lifted_item, nullptr);
    // A closing canvas gets no call, but both references are released in either case.
    if (item && _lifted_on && !_lifted_on->is_closing())
        _lifted_on->put_down(item.get());
    _lifted_on = CanvasRef();
}

void SelectTool::_finish_drag(HistoryManager &history)
{
    _end_drag_cache();
    // Emptying _mode while reading it means a drag is recorded once, even if a late release
    // follows.
    const std::optional<Mode> mode = std::exchange(_mode, std::nullopt);
    if (!mode || !_selected_item) {
        _put_down();
        return;
    }
    const QPointF new_pos = _selected_item->pos();
    const QTransform new_transform = _selected_item->transform();
    // A plain click selects without leaving an empty undo step.
    if (new_pos == _drag_old_pos && new_transform == _drag_old_transform) {
        _put_down();
        return;
    }
    const QString text = *mode == Mode::Move ? QStringLiteral("Move annotation") : QStringLiteral("Resize annotation");
    history.push(std::make_unique<TransformItemCommand>(_selected_item, _drag_old_pos, _drag_old_transform, new_pos,
                                                        new_transform, text));
    _put_down();
    qCInfo(lc_select_tool, "%s", qPrintable(text));
}

void SelectTool::on_release(DrawingCanvas &, HistoryManager &history, QPointF)
{
    _finish_drag(history);
}

void SelectTool::deactivate(DrawingCanvas &scene)
{
    // Without a history the item stays where the drag left it, and nothing is recorded.
    if (_mode && scene.history())
        _finish_drag(*scene.history());
    _clear_selection();
}

bool SelectTool::delete_selected(DrawingCanvas &scene, HistoryManager &history)
{
    _drop_stale_selection(scene);
    if (!_selected_item)
        return false;
    // An open drag becomes its own undo step ahead of the deletion, so undoing the deletion brings
    // the item back where it was dragged to.
    if (_mode)
        _finish_drag(history);
    // _clear_selection resets _selected_item, so this copy keeps the item alive for the command.
    ItemPtr item = _selected_item;
    _clear_selection();
    history.push(std::make_unique<RemoveItemsCommand>(&scene, std::vector<ItemPtr>{item},
                                                      QStringLiteral("Delete annotation")));
    qCInfo(lc_select_tool, "Deleted the selected annotation");
    return true;
}
