/*
 * Turns mouse gestures into items and hands each finished one to the history as an AddItemCommand.
 * A press creates the item and adds it live, moves reshape it, and the release takes it off the
 * canvas before pushing, because the command's redo does the lasting add. Freehand and shape tools
 * empty _current_item at the start of a release, so a later release or deactivate finds nothing to
 * do. Text ends through a callback instead, which takes off and pushes in the same way.
 */
#include "drawing/drawing_tools.h"

#include "drawing/commands.h"
#include "drawing/history.h"
#include "drawing/canvas.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lc_drawing_tools, "app.drawing.drawing_tools")

namespace {

// "pen" -> "Pen stroke"
QString command_text(ToolId id, const char *suffix)
{
    QString name = QString::fromLatin1(to_string(id).data(), static_cast<int>(to_string(id).size()));
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name + QLatin1Char(' ') + QLatin1String(suffix);
}

} // namespace

// ---- FreehandTool -----------------------------------------------------------

FreehandTool::FreehandTool(ToolId tool_id, double opacity, int size_multiplier)
    : DrawingTool(tool_id), _opacity(opacity), _size_multiplier(size_multiplier)
{
}

FreehandTool::~FreehandTool()
{
    if (_current_item)
        _current_item->settle();
}

void FreehandTool::on_press(DrawingCanvas &scene, HistoryManager &history, QPointF pos, const QString &color, int size)
{
    // A press while a stroke is still open means its release never came:
    // the open stroke is kept as its own step.
    if (_current_item)
        on_release(scene, history, pos);
    // Keeps the width at 1 or more: a size of 0 would otherwise give a width of 0.
    const int width = std::max(1, size * _size_multiplier);
    auto stroke = std::make_shared<StrokeItem>(color, width, _opacity);
    stroke->start(pos, scene.current_pressure());
    scene.add_live(stroke);
    _current_item = std::move(stroke);
}

void FreehandTool::on_move(DrawingCanvas &scene, QPointF pos)
{
    if (!_current_item)
        return;
    // extend_to reports the grown area in item coordinates, while live_item_grew expects scene
    // coordinates, hence the mapping.
    const QRectF grown = _current_item->extend_to(pos, scene.current_pressure());
    if (!grown.isEmpty())
        scene.live_item_grew(_current_item.get(), _current_item->mapRectToScene(grown));
}

void FreehandTool::on_release(DrawingCanvas &scene, HistoryManager &history, QPointF)
{
    std::shared_ptr<StrokeItem> stroke = std::exchange(_current_item, nullptr);
    if (!stroke)
        return;
    // A click without movement is a dot: the point twice, painted round.
    // Grown while still on the canvas, which may already hold its pixels.
    if (stroke->is_empty() && stroke->is_started()) {
        // Reuses the pressure of the press, since the current pressure may have changed by the
        // time of the release.
        const QRectF grown = stroke->extend_to(stroke->point_list().front(), stroke->pressure_list().front());
        scene.live_item_grew(stroke.get(), stroke->mapRectToScene(grown));
    }
    scene.removeItem(stroke.get());
    if (stroke->is_empty())
        return;
    history.push(std::make_unique<AddItemCommand>(&scene, stroke, command_text(tool_id(), "stroke")));
}

void FreehandTool::deactivate(DrawingCanvas &scene)
{
    // The empty position is harmless because on_release ignores that argument. Without a history
    // the stroke stays open and on the canvas.
    if (_current_item && scene.history())
        on_release(scene, *scene.history(), {});
}

// ---- ShapeTool --------------------------------------------------------------

void ShapeTool::on_press(DrawingCanvas &scene, HistoryManager &history, QPointF pos, const QString &color, int size)
{
    if (_current_item)
        on_release(scene, history, pos);
    ItemPtr item = _make_item(color, size, scene.fill_enabled());
    // Both points start at the press position, so the item has its geometry before the canvas
    // first sees it.
    _feed(*item, pos, pos);
    scene.add_live(item);
    // Set after the on_release call above, which resets _start; set earlier, it would be lost and
    // moves would no longer reshape the item.
    _start = pos;
    _current_item = std::move(item);
}

void ShapeTool::on_move(DrawingCanvas &, QPointF pos)
{
    if (_current_item && _start)
        _feed(*_current_item, *_start, pos);
}

void ShapeTool::on_release(DrawingCanvas &scene, HistoryManager &history, QPointF)
{
    ItemPtr item = std::exchange(_current_item, nullptr);
    _start.reset();
    if (!item)
        return;
    scene.removeItem(item.get());
    if (is_annotation_empty(item.get()))
        return;
    history.push(std::make_unique<AddItemCommand>(&scene, item, command_text(tool_id(), "shape")));
}

void ShapeTool::deactivate(DrawingCanvas &scene)
{
    if (_current_item && scene.history())
        on_release(scene, *scene.history(), {});
}

// ---- TextTool ---------------------------------------------------------------

void TextTool::on_press(DrawingCanvas &scene, HistoryManager &history, QPointF pos, const QString &color, int)
{
    auto text = std::make_shared<TextItem>(color, finish_callback(scene, history));
    text->setPos(pos);
    scene.add_live(text);
    // Focus in Qt is handled by the scene, so the item is added before it asks for it.
    text->setFocus(Qt::MouseFocusReason);
}

TextItem::FinishCallback TextTool::finish_callback(DrawingCanvas &scene, HistoryManager &history)
{
    // The callback may run long after the press, so it holds the canvas and history weakly and
    // checks both before use.
    CanvasRef scene_ref(&scene);
    QPointer<HistoryManager> history_ref(&history);
    return [scene_ref, history_ref](TextItem *text) {
        if (!scene_ref || scene_ref->is_closing())
            return;
        // Takes a second owner before detach releases the canvas's reference; otherwise the item
        // could be destroyed while its own handler is still running.
        std::shared_ptr<TextItem> item = text->weak_from_this().lock();
        if (!item) {
            qCWarning(lc_drawing_tools, "A finished text item has no owner; leaving it alone");
            return;
        }
        detach(item);
        // A vanished history is treated like blank text, as no undo step could hold the item. The
        // timer's lambda owns a copy of the pointer, which delays the destruction.
        if (item->is_empty() || !history_ref) {
            // We are inside the item's own focus-out handler: let it die
            // once control is back in the event loop.
            QTimer::singleShot(0, scene_ref->lifetime_object(), [item]() {});
            return;
        }
        history_ref->push(std::make_unique<AddItemCommand>(scene_ref.get(), item, QStringLiteral("Text annotation")));
    };
}
