/*
 * Turns a press, its moves and the release into one undoable erasure, changing the canvas at once.
 * on_press and on_move run _erase_at, which drops whole items or swaps a stroke for the pieces
 * from split_stroke; _finish_gesture hands the net result to a single command, whose first redo,
 * run by the push, meets a canvas already in that state. With no gesture open, moves outline what
 * erase_preview finds; its cut_path repeats the point test of split_stroke, so the two must change
 * together.
 */
#include "drawing/eraser_tool.h"

#include "drawing/commands.h"
#include "drawing/history.h"
#include "drawing/items.h"
#include "drawing/selection.h"
#include "drawing/canvas.h"

#include <QLoggingCategory>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lc_eraser_tool, "app.drawing.eraser_tool")

namespace {

// Every visible item whose shape meets `rect`, topmost first.
QList<QGraphicsItem *> items_under(DrawingCanvas &scene, const QRectF &rect)
{
    return scene.items_in(rect);
}

// Where the segments that meet point `i` paint, in the scene: `half` (the
// pen's half width) plus antialiasing around them.
QRectF segments_around(const std::vector<QPointF> &points, std::size_t i, double half, const QTransform &to_scene)
{
    double left = points[i].x(), right = left, top = points[i].y(), bottom = top;
    // For i = 0, i - 1 wraps round to the largest size_t, so the size check below skips it just as
    // it skips the neighbour past the last point.
    for (std::size_t k : {i - 1, i + 1}) {
        if (k >= points.size())
            continue;
        left = std::min(left, points[k].x());
        right = std::max(right, points[k].x());
        top = std::min(top, points[k].y());
        bottom = std::max(bottom, points[k].y());
    }
    constexpr double ANTIALIAS = 2.0;
    // The pen's half width is added before the mapping because it scales with the stroke; the
    // antialiasing margin belongs to the scene and is added after.
    return to_scene.mapRect(QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-half, -half, half, half))
        .adjusted(-ANTIALIAS, -ANTIALIAS, ANTIALIAS, ANTIALIAS);
}

} // namespace

EraserTool::~EraserTool()
{
    _clear_highlight();
}

double EraserTool::radius_for_size(int size)
{
    return ERASER_BASE_RADIUS + static_cast<double>(size) * ERASER_SIZE_MULTIPLIER;
}

QRectF EraserTool::_hit_rect(QPointF pos, double radius)
{
    // The square holds the whole circle, but its corners reach about 1.41 * radius from the
    // centre. It only preselects strokes, whose points then face the circle test; other kinds are
    // taken on this alone.
    return QRectF(pos.x() - radius, pos.y() - radius, 2.0 * radius, 2.0 * radius);
}

std::vector<std::shared_ptr<StrokeItem>> EraserTool::split_stroke(const StrokeItem &stroke, QPointF pos, double radius,
                                                                  QRectF *changed)
{
    const std::vector<QPointF> points = stroke.point_list();
    const std::vector<double> pressures = stroke.pressure_list();
    const QTransform to_scene = stroke.sceneTransform();
    const double limit = radius * radius;

    std::vector<std::shared_ptr<StrokeItem>> pieces;
    std::vector<QPointF> run_points;
    std::vector<double> run_pressures;
    // Ends the current run: 2 or more points become a stroke, a lone point is dropped. Points stay
    // in the stroke's own coordinates, so the piece needs the same transform and position to land
    // where the stroke was.
    const auto close_run = [&] {
        if (run_points.size() >= 2) {
            auto piece = std::make_shared<StrokeItem>(stroke.color, stroke.width, stroke.opacity_value);
            piece->load_points(run_points, run_pressures);
            piece->setTransform(stroke.transform());
            piece->setPos(stroke.pos());
            pieces.push_back(std::move(piece));
        }
        run_points.clear();
        run_pressures.clear();
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF d = to_scene.map(points[i]) - pos;
        // A point exactly on the circle goes too: with radius 10, an offset of (6, 8) gives 36 +
        // 64 = 100, which equals the limit. If only point 3 of 0 to 5 is erased, 0-2 and 4-5
        // become two pieces, the second closed after the loop.
        if (d.x() * d.x() + d.y() * d.y() <= limit) {
            close_run();
            if (changed)
                *changed |= segments_around(points, i, stroke.pen().widthF() / 2.0, to_scene);
            continue;
        }
        run_points.push_back(points[i]);
        // A missing pressure is filled in so that both lists of a run keep the same length.
        run_pressures.push_back(i < pressures.size() ? pressures[i] : DEFAULT_PRESSURE);
    }
    close_run();
    return pieces;
}

QPainterPath EraserTool::cut_path(const StrokeItem &stroke, QPointF pos, double radius)
{
    const std::vector<QPointF> points = stroke.point_list();
    const std::size_t n = points.size();
    const QTransform to_scene = stroke.sceneTransform();
    const double limit = radius * radius;
    std::vector<char> erased(n, 0);
    bool any_erased = false;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF d = to_scene.map(points[i]) - pos;
        erased[i] = d.x() * d.x() + d.y() * d.y() <= limit;
        any_erased = any_erased || erased[i];
    }
    if (!any_erased)
        return {};
    // A kept point lives on only in a run of at least 2, as in split_stroke.
    std::vector<char> survives(n, 0);
    bool any_survives = false;
    // Here end stops at the next erased point or at n, and i resumes just past it. With 6 points
    // and point 4 erased, 0-3 survive while 5, a run of one, does not.
    for (std::size_t i = 0; i < n;) {
        std::size_t end = i;
        while (end < n && !erased[end])
            ++end;
        if (end - i >= 2) {
            std::fill(survives.begin() + static_cast<std::ptrdiff_t>(i), survives.begin() + static_cast<std::ptrdiff_t>(end), 1);
            any_survives = true;
        }
        i = end + 1;
    }
    if (!any_survives)
        return to_scene.map(stroke.shape());

    QPainterPathStroker stroker;
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath cut;
    QPainterPath kept_caps;
    QPainterPath run;
    double run_width = 0.0;
    const auto close_run = [&] {
        if (run.elementCount() > 0) {
            stroker.setWidth(run_width);
            cut.addPath(stroker.createStroke(run));
        }
        run = QPainterPath();
    };
    // Goes by segments, since the ink lies between points: a segment stays only if both its ends
    // survive.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (survives[i] && survives[i + 1]) {
            close_run();
            continue;
        }
        // Quarter-unit widths let the segments of a pressure stroke share
        // runs; the outline is a guide, not the ink.
        const double width = std::max(0.25, std::round(stroke.width_at(i + 1) * 4.0) / 4.0);
        // A change of width starts a new path at points[i], where the last one ended, so no gap
        // opens. A width of 3.1 is 12.4 quarters, rounded to 12, and is drawn as 3.0.
        if (run.elementCount() == 0 || width != run_width) {
            close_run();
            run_width = width;
            run.moveTo(points[i]);
        }
        run.lineTo(points[i + 1]);
        // A zero-length segment strokes to nothing; its dot still goes.
        if (points[i] == points[i + 1])
            cut.addEllipse(points[i], width / 2.0, width / 2.0);
        for (const std::size_t end : {i, i + 1})
            if (survives[end])
                kept_caps.addEllipse(points[end], stroke.width_at(end) / 2.0, stroke.width_at(end) / 2.0);
    }
    close_run();
    // Winding fill makes overlapping outlines and dots add up; under the default odd-even rule,
    // areas covered twice could turn into holes.
    cut.setFillRule(Qt::WindingFill);
    kept_caps.setFillRule(Qt::WindingFill);
    return to_scene.map(cut.subtracted(kept_caps));
}

QPainterPath EraserTool::erase_preview(const DrawingCanvas &scene, QPointF pos, double radius)
{
    QPainterPath preview;
    preview.setFillRule(Qt::WindingFill);
    for (QGraphicsItem *item : scene.items_in(_hit_rect(pos, radius))) {
        if (is_chrome_item(item) || !scene.item_ref(item))
            continue;
        if (item->type() == StrokeItem::Type)
            preview.addPath(cut_path(static_cast<const StrokeItem &>(*item), pos, radius));
        else
            preview.addPath(item->sceneTransform().map(item->shape()));
    }
    return preview;
}

void EraserTool::on_press(DrawingCanvas &scene, HistoryManager &history, QPointF pos, const QString &, int size)
{
    // A press while a gesture is still open means its release never came.
    if (_active)
        _finish_gesture(scene, history);
    _removed.clear();
    _added.clear();
    _removed_ids.clear();
    _added_ids.clear();
    // Fixed here for the whole gesture; a size changed during the drag counts from the next press.
    _radius = radius_for_size(size);
    _active = true;
    _clear_highlight();
    _erase_at(scene, pos);
}

void EraserTool::on_move(DrawingCanvas &scene, QPointF pos)
{
    if (_active)
        _erase_at(scene, pos);
    else
        _update_highlight(scene, pos);
}

void EraserTool::on_release(DrawingCanvas &scene, HistoryManager &history, QPointF)
{
    // Without an open gesture both lists are empty, so nothing is pushed.
    _finish_gesture(scene, history);
}

void EraserTool::deactivate(DrawingCanvas &scene)
{
    if (_active && scene.history())
        _finish_gesture(scene, *scene.history());
    _clear_highlight();
}

void EraserTool::_finish_gesture(DrawingCanvas &scene, HistoryManager &history)
{
    _active = false;
    if (!_removed.empty() || !_added.empty()) {
        qCInfo(lc_eraser_tool, "Erased %d items, %d pieces left", static_cast<int>(_removed.size()),
               static_cast<int>(_added.size()));
        history.push(std::make_unique<EraseCommand>(&scene, _removed, _added));
    }
    _removed.clear();
    _added.clear();
    _removed_ids.clear();
    _added_ids.clear();
}

void EraserTool::_erase_at(DrawingCanvas &scene, QPointF pos)
{
    const QList<QGraphicsItem *> hits = items_under(scene, _hit_rect(pos, _radius));
    for (QGraphicsItem *item : hits) {
        if (is_chrome_item(item) || _removed_ids.count(item))
            continue;
        // Keeps the item alive for the rest of this pass. For a piece made earlier in the gesture,
        // the references held by _added and by the canvas may both go below.
        ItemPtr ref = scene.item_ref(item);
        if (!ref)
            continue;
        // A piece this gesture made leaves no trace in the record: if stroke S becomes A and B,
        // and A then becomes C, the lists end as removed S and added B, C. Its raw pointer must go
        // as well, since a later item may get the same address once the piece is dead.
        if (_added_ids.erase(item)) {
            std::erase(_added, ref);
        } else {
            _removed_ids.insert(item);
            _removed.push_back(ref);
        }
        if (item->type() != StrokeItem::Type) {
            scene.removeItem(item);
            continue;
        }
        QRectF changed;
        std::vector<ItemPtr> pieces;
        for (std::shared_ptr<StrokeItem> &piece :
             split_stroke(static_cast<const StrokeItem &>(*item), pos, _radius, &changed))
            pieces.push_back(std::move(piece));
        scene.replace_with_pieces(item, pieces, changed);
        for (ItemPtr &piece : pieces) {
            // The pointer is read first, because the move on the next line empties piece.
            _added_ids.insert(piece.get());
            _added.push_back(std::move(piece));
        }
    }
}

void EraserTool::_update_highlight(DrawingCanvas &scene, QPointF pos)
{
    const QPainterPath preview = erase_preview(scene, pos, radius_for_size(scene.pen_size()));
    if (preview.isEmpty()) {
        _clear_highlight();
        return;
    }
    if (!_highlight) {
        // Made once, then reshaped on each move until nothing lies under the eraser.
        _highlight = std::make_shared<EraserHighlight>();
        scene.add_chrome(_highlight);
    }
    _highlight->update_for_path(preview);
}

void EraserTool::_clear_highlight()
{
    detach(_highlight);
    _highlight.reset();
}
