#include "overlay/canvas_scene.h"

#include "drawing/history.h"
#include "drawing/tools.h"
#include "overlay/presentation_effects.h"
#include "utils/logger.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <chrono>

Q_LOGGING_CATEGORY(lc_canvas_scene, "app.overlay.canvas_scene")

namespace {

double steady_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

CanvasScene::CanvasScene(HistoryManager *history, QObject *parent)
    : QGraphicsScene(parent), _history(history), _tool(create_tool(ToolId::CURSOR)), _clock(&steady_seconds)
{
    if (!history)
        qCWarning(lc_canvas_scene, "Canvas scene built without a history; tool input will be ignored");
}

CanvasScene::~CanvasScene()
{
    _closing = true;
    // The tool may still hold an item in mid-gesture; let it go while the
    // scene is whole.
    _tool.reset();
    _release_all_items();
}

void CanvasScene::_release_all_items()
{
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        if (item->parentItem() || item->scene() != this)
            continue;
        if (_refs.count(item))
            QGraphicsScene::removeItem(item);
    }
    // Items still referenced by commands survive this; the rest die here.
    _refs.clear();
}

HistoryManager *CanvasScene::history() const
{
    return _history.data();
}

// ---- tool and settings --------------------------------------------------------

void CanvasScene::set_tool(std::unique_ptr<DrawingTool> tool)
{
    deactivate_current_tool();
    _tool = tool ? std::move(tool) : create_tool(ToolId::CURSOR);
    qCDebug(lc_canvas_scene, "Active drawing tool set to %s", to_string(_tool->tool_id()).data());
}

void CanvasScene::deactivate_current_tool()
{
    if (_tool)
        _call_tool("deactivate", [this] { _tool->deactivate(*this); });
}

void CanvasScene::set_current_pressure(double pressure)
{
    _current_pressure = std::clamp(pressure, 0.0, 1.0);
}

void CanvasScene::set_screen_mode(const QString &mode)
{
    _screen_mode = mode;
    update();
}

// ---- items ----------------------------------------------------------------------

void CanvasScene::addItem(const ItemPtr &item)
{
    if (!item)
        return;
    add_chrome(item);
    item->setVisible(_ink_visible);
}

void CanvasScene::add_chrome(const ItemPtr &item)
{
    if (!item)
        return;
    if (item->scene() && item->scene() != this)
        detach(item);
    _refs[item.get()] = item;
    QGraphicsScene::addItem(item.get());
}

ItemPtr CanvasScene::removeItem(QGraphicsItem *item)
{
    if (!item)
        return nullptr;
    ItemPtr ref = item_ref(item);
    // Finishing a text may take it off and put it back on; do it first,
    // while the item is whole and this function holds a reference.
    if (item->hasFocus())
        item->clearFocus();
    if (item->scene() == this)
        QGraphicsScene::removeItem(item);
    _refs.erase(item);
    return ref;
}

ItemPtr CanvasScene::item_ref(const QGraphicsItem *item) const
{
    const auto found = _refs.find(item);
    return found == _refs.end() ? nullptr : found->second;
}

void CanvasScene::clear()
{
    std::vector<ItemPtr> held;
    held.reserve(_refs.size());
    for (const auto &entry : _refs)
        held.push_back(entry.second);
    for (const ItemPtr &item : held)
        removeItem(item.get());
    QGraphicsScene::clear();
}

void CanvasScene::set_ink_visible(bool visible)
{
    // Hidden ink is not editable: an open gesture ends and the selection
    // and eraser outline go.
    if (!visible && _ink_visible)
        deactivate_current_tool();
    _ink_visible = visible;
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all)
        item->setVisible(visible);
    qCDebug(lc_canvas_scene, "Ink visibility set to %s", visible ? "true" : "false");
}

// ---- presentation effects ---------------------------------------------------------

void CanvasScene::set_presentation_tool(std::optional<ToolId> tool)
{
    _presentation_tool = tool;
    update();
    _last_effects_rect.reset();
}

void CanvasScene::advance_effect_phase(double delta)
{
    _effect_phase += delta;
    _invalidate_effects_region();
}

void CanvasScene::add_click_ripple(QPointF pos)
{
    _click_ripples.push_back({pos, _clock()});
    update();
}

bool CanvasScene::has_active_ripples() const
{
    const double now = _clock();
    return std::any_of(_click_ripples.begin(), _click_ripples.end(),
                       [now](const Ripple &r) { return now - r.started < _CLICK_RIPPLE_DURATION_S; });
}

void CanvasScene::set_clock(Clock clock)
{
    _clock = clock ? std::move(clock) : Clock(&steady_seconds);
}

QRectF CanvasScene::_rect_around(QPointF center, double radius)
{
    const double half = radius + _EFFECT_RECT_MARGIN;
    return QRectF(center.x() - half, center.y() - half, 2.0 * half, 2.0 * half);
}

QRectF CanvasScene::_effects_dirty_rect() const
{
    QRectF area;
    if (_presentation_tool == ToolId::LASER_POINTER)
        area = _rect_around(_cursor_scene_pos, _LASER_POINTER_MAX_RADIUS);
    else if (_presentation_tool == ToolId::SPOTLIGHT)
        area = _rect_around(_cursor_scene_pos, _SPOTLIGHT_HOLE_RADIUS);
    else if (_presentation_tool == ToolId::MAGNIFIER)
        area = _rect_around(_cursor_scene_pos, _MAGNIFIER_MAX_LENS_RADIUS);
    const double now = _clock();
    for (const Ripple &ripple : _click_ripples)
        if (now - ripple.started < _CLICK_RIPPLE_DURATION_S)
            area |= _rect_around(ripple.pos, _CLICK_RIPPLE_MAX_RADIUS);
    return area;
}

void CanvasScene::_invalidate_effects_region()
{
    const QRectF now = _effects_dirty_rect();
    if (!_last_effects_rect) {
        if (!now.isEmpty())
            update();
    } else if (!now.isEmpty() || !_last_effects_rect->isEmpty()) {
        update(now | *_last_effects_rect);
    }
    _last_effects_rect = now;
}

// ---- painting ----------------------------------------------------------------------

void CanvasScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    QColor fill(0, 0, 0, OVERLAY_HIT_TEST_ALPHA);
    if (_screen_mode == QLatin1String(SCREEN_MODE_WHITEBOARD))
        fill = QColor(QLatin1String(WHITEBOARD_COLOR));
    else if (_screen_mode == QLatin1String(SCREEN_MODE_BLACK))
        fill = QColor(QLatin1String(BLACK_SCREEN_COLOR));
    painter->fillRect(rect, fill);
    QGraphicsScene::drawBackground(painter, rect);
}

void CanvasScene::drawForeground(QPainter *painter, const QRectF &rect)
{
    QGraphicsScene::drawForeground(painter, rect);
    if (_effects_suppressed)
        return;
    if (_presentation_tool == ToolId::LASER_POINTER)
        paint_laser_pointer(*painter, _cursor_scene_pos, _effect_phase);
    else if (_presentation_tool == ToolId::SPOTLIGHT)
        paint_spotlight(*painter, rect, _cursor_scene_pos);
    else if (_presentation_tool == ToolId::MAGNIFIER)
        paint_magnifier(*painter, _cursor_scene_pos, _magnifier_pixmap);
    if (_click_ripples.empty())
        return;
    const double now = _clock();
    std::erase_if(_click_ripples, [now](const Ripple &r) { return now - r.started >= _CLICK_RIPPLE_DURATION_S; });
    for (const Ripple &ripple : _click_ripples)
        paint_click_ripple(*painter, ripple.pos, (now - ripple.started) / _CLICK_RIPPLE_DURATION_S);
}

// ---- input ---------------------------------------------------------------------------

template <class Call>
bool CanvasScene::_call_tool(const char *operation, Call &&call)
{
    const char *name = _tool ? _tool->class_name() : "DrawingTool";
    try {
        call();
        return true;
    } catch (const std::exception &error) {
        log_exception(lc_canvas_scene(), QStringLiteral("Error in %1.%2").arg(QLatin1String(name), QLatin1String(operation)),
                      error);
    } catch (...) {
        qCCritical(lc_canvas_scene, "Error in %s.%s: unknown exception", name, operation);
    }
    return false;
}

void CanvasScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Another button pressed while a gesture's button is held belongs to
    // that gesture: it neither ends it nor starts a second one.
    if (_gesture_button != Qt::NoButton && (event->buttons() & _gesture_button) && event->button() != _gesture_button) {
        event->accept();
        return;
    }
    _gesture_button = event->button();
    if (_tool && _history) {
        const QPointF pos = event->scenePos();
        _call_tool("on_press", [&] { _tool->on_press(*this, *_history, pos, _color, _pen_size); });
    }
    QGraphicsScene::mousePressEvent(event);
}

void CanvasScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (_tool) {
        const QPointF pos = event->scenePos();
        _call_tool("on_move", [&] { _tool->on_move(*this, pos); });
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void CanvasScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (_gesture_button != Qt::NoButton && event->button() != _gesture_button && (event->buttons() & _gesture_button)) {
        event->accept();
        return;
    }
    _gesture_button = Qt::NoButton;
    if (_tool && _history) {
        const QPointF pos = event->scenePos();
        _call_tool("on_release", [&] { _tool->on_release(*this, *_history, pos); });
    }
    QGraphicsScene::mouseReleaseEvent(event);
}

void CanvasScene::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && _tool && _history) {
        bool deleted = false;
        _call_tool("delete_selected", [&] { deleted = _tool->delete_selected(*this, *_history); });
        if (deleted) {
            event->accept();
            return;
        }
    }
    QGraphicsScene::keyPressEvent(event);
}
