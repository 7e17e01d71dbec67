/*
 * Runs a frameless, translucent window across the whole virtual desktop and connects the
 * annotation scene in it to mouse, pen, cursor and timer. Mouse events reach the scene first; the
 * view then emits a signal that makes the window choose its cursor again. Painting goes through
 * the scene's layered path, with the ordinary view paint as the fallback. A timer drives the
 * presentation effects and runs only while a presentation tool or a click ripple needs it. Changes
 * of tool or screen mode are stored in the scene before the methods that derive click-through,
 * timer and pointer state from it are called.
 */
#include "overlay/overlay_window.h"

#include "drawing/tools.h"
#include "overlay/canvas_scene.h"
#include "overlay/live_grab.h"
#include "platform/pointer_visibility.h"
#include "system/win32_utils.h"
#include "utils/exceptions.h"
#include "utils/logger.h"

#include <QCursor>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTabletEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace {
Q_LOGGING_CATEGORY(lc_overlay_window, "app.overlay.overlay_window")

const char *bool_text(bool value)
{
    return value ? "true" : "false";
}

// A diagnostic switch, not a setting: LUMIDRAW_INK_LAYER=0 paints every
// annotation as vectors, so that the black-box latency bench can measure the
// program both ways from outside. Read when the overlay is built at start-up.
bool _ink_layer_wanted()
{
    // An unset variable differs from "0", so the layer is on by default; spaces around the 0 do
    // not matter.
    return qEnvironmentVariable("LUMIDRAW_INK_LAYER").trimmed() != QLatin1String("0");
}
}  // namespace

void _TabletAwareGraphicsView::tabletEvent(QTabletEvent *event)
{
    if (auto *canvas = qobject_cast<CanvasScene *>(scene())) {
        // Stored before Qt makes the mouse event from this one, so the tool finds the pressure in
        // place. A release puts the default back, or a later stroke with the mouse would inherit
        // the pen's last pressure.
        canvas->set_current_pressure(event->type() == QEvent::TabletRelease ? DEFAULT_PRESSURE
                                                                            : event->pressure());
    }
    // Left unaccepted, so Qt synthesizes the mouse event the tools handle.
    QGraphicsView::tabletEvent(event);
}

void _TabletAwareGraphicsView::mousePressEvent(QMouseEvent *event)
{
    // The scene handles the press before the signal goes out, because the receiver asks the tool
    // for its cursor and must see the state after the press. Move and release keep the same order.
    QGraphicsView::mousePressEvent(event);
    emit mouse_handled(event->globalPosition());
}

void _TabletAwareGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    QGraphicsView::mouseMoveEvent(event);
    emit mouse_handled(event->globalPosition());
}

void _TabletAwareGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    QGraphicsView::mouseReleaseEvent(event);
    emit mouse_handled(event->globalPosition());
}

void _TabletAwareGraphicsView::set_ink_layer_used(bool used)
{
    _ink_layer_used = used;
    viewport()->update();
}

void _TabletAwareGraphicsView::paintEvent(QPaintEvent *event)
{
    auto *canvas = qobject_cast<CanvasScene *>(scene());
    bool painted = false;
    if (canvas && _ink_layer_used) {
        const QRect view_rect = viewport()->rect();
        // Qt's view paint also clears the scene's "everything is dirty"
        // state; without it later partial updates are dropped. That state
        // comes only with an update of the whole scene, which repaints the
        // whole view, so only such a paint needs it. With an empty region
        // it paints nothing, and effects are held back meanwhile. (It opens
        // a painter on the window: about half of a pen segment's paint.)
        const QRegion &region = event->region();
        // A bounding rectangle alone proves nothing when the region has several parts: two small
        // rectangles in opposite corners are bounded by the full view yet leave most of it out.
        // The subtraction settles that case, and is skipped for a single rectangle.
        const bool whole_view = region.boundingRect().contains(view_rect) &&
                                (region.rectCount() == 1 || (QRegion(view_rect) - region).isEmpty());
        if (whole_view) {
            const bool suppressed = canvas->presentation_effects_suppressed();
            canvas->set_presentation_effects_suppressed(true);
            QPaintEvent nothing{QRegion()};
            QGraphicsView::paintEvent(&nothing);
            canvas->set_presentation_effects_suppressed(suppressed);
        }
        for (const QRectF &stale : canvas->take_stale_live_rects()) {
            const QRect area = mapFromScene(stale).boundingRect().adjusted(-2, -2, 2, 2) & view_rect;
            if (!area.isEmpty() && !event->region().contains(area))
                viewport()->update(area);
        }
        // Opened after the empty view paint and closed at the end of this block, since a widget
        // takes one painter at a time and the fallback below opens its own.
        QPainter painter(viewport());
        painter.setRenderHints(renderHints(), true);
        painter.setWorldTransform(viewportTransform());
        const QRectF exposed = mapToScene(event->region().boundingRect()).boundingRect();
        painted = canvas->paint_layered(painter, exposed, viewport(), true);
    }
    if (!painted)
        QGraphicsView::paintEvent(event);
}

OverlayWindow::OverlayWindow(HistoryManager *history, QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Lumidraw Overlay"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);

    _scene = new CanvasScene(history, this);
    _view = new _TabletAwareGraphicsView(_scene, this);
    _view->setFrameShape(QFrame::NoFrame);
    _view->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    _view->setRenderHint(QPainter::Antialiasing);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scene (0, 0) stays at the window's corner even while the view has not
    // been laid out to the full size yet.
    _view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _view->setAttribute(Qt::WA_TranslucentBackground);
    _view->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    _view->setMouseTracking(true);
    _view->viewport()->setMouseTracking(true);
    if (!_ink_layer_wanted()) {
        _view->set_ink_layer_used(false);
        qCInfo(lc_overlay_window, "Ink layer off (LUMIDRAW_INK_LAYER=0): annotations are painted as vectors.");
    }

    connect(_view, &_TabletAwareGraphicsView::mouse_handled, this,
            [this](QPointF global_pos) { _update_cursor(global_pos); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_view);

    // Matches a window just created, which takes clicks. set_click_through returns early when the
    // value is unchanged, so a wrong start value here would swallow the first real switch.
    _click_through = false;
    _click_through_setter = &::set_click_through;
    platform::pointer_visibility().recover();

    // Needs the scene, whose rectangle and ink screens it sets.
    _fit_to_virtual_desktop();

    _effects_timer = new QTimer(this);
    _effects_timer->setInterval(PRESENTATION_EFFECTS_INTERVAL_MS);
    connect(_effects_timer, &QTimer::timeout, this, &OverlayWindow::_on_effects_tick);
    // The lens lies over the square it magnifies: read the desktop beneath
    // the overlay where possible and put the annotations back on top.
    _screen_grabber = [this](QPoint global_center, int radius) {
        return grab_desktop_region_beneath(winId(), global_center, radius,
                                           [this](QPainter &painter, const QRectF &source) {
                                               _paint_annotations(painter, source);
                                           });
    };
}

OverlayWindow::~OverlayWindow()
{
    // No tick will follow to bring the pointer back, so it is shown here if this window had hidden
    // it.
    _effects_timer->stop();
    if (_pointer_hidden)
        set_pointer_hidden(false);
}

void OverlayWindow::apply_tool(ToolId tool_id)
{
    _scene->set_tool(create_tool(tool_id));
    // Stored before the sync below, which combines it with the screen mode. Likewise the
    // presentation tool is set before the timer and pointer syncs that read it, and the hover
    // refresh comes after the new tool is in place.
    _tool_click_through = tool_has(tool_id, TOOL_CLICK_THROUGH);
    _sync_click_through();
    _scene->set_presentation_tool(tool_has(tool_id, TOOL_PRESENTATION) ? std::optional<ToolId>(tool_id)
                                                                       : std::nullopt);
    _sync_effects_timer();
    _refresh_hover();
    _sync_pointer_hidden();
}

void OverlayWindow::set_click_through(bool enabled)
{
    if (enabled == _click_through)
        return;
    try {
        _click_through_setter(winId(), enabled);
        // Reached only when the setter did not throw. After a failure the old value stays, so the
        // next call with the same argument tries again instead of returning early.
        _click_through = enabled;
    } catch (const OverlayError &e) {
        log_exception(lc_overlay_window,
                      QStringLiteral("Failed to toggle overlay click-through to %1").arg(QLatin1String(bool_text(enabled))),
                      e);
    }
}

void OverlayWindow::set_color(const QString &color)
{
    _scene->set_color(color);
    _update_cursor();
}

void OverlayWindow::set_pen_size(int size)
{
    _scene->set_pen_size(size);
    _refresh_hover();
}

void OverlayWindow::set_ink_visible(bool visible)
{
    _scene->set_ink_visible(visible);
}

void OverlayWindow::set_fill_enabled(bool enabled)
{
    _scene->set_fill_enabled(enabled);
}

void OverlayWindow::set_screen_mode(const QString &mode)
{
    _scene->set_screen_mode(mode);
    _sync_click_through();
    _update_cursor();
}

void OverlayWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _update_cursor();
    _sync_pointer_hidden();
}

void OverlayWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _sync_pointer_hidden();
}

void OverlayWindow::_sync_pointer_hidden()
{
    bool wanted = isVisible() && !isMinimized() && _scene->presentation_tool() == ToolId::LASER_POINTER;
    // Over the toolbar or a dialog of ours the laser dot lies beneath it:
    // the pointer shows there, or nothing could be aimed at.
    if (wanted) {
        const QWindow *top = QGuiApplication::topLevelAt(QCursor::pos());
        if (top && top != windowHandle()) {
            try {
                wanted = !is_window_above(top->winId(), winId());
            } catch (const OverlayError &) {
                // If the stacking order cannot be read, a visible pointer is the lesser harm.
                wanted = false;
            }
        }
    }
    // The new state is recorded only when the call returns true; otherwise the two still differ
    // and the next sync repeats the attempt.
    if (wanted != _pointer_hidden && set_pointer_hidden(wanted))
        _pointer_hidden = wanted;
}

void OverlayWindow::_refresh_hover()
{
    const QPoint global = QCursor::pos();
    // A new tool or pen size gets no mouse event while the mouse rests, so the hover is replayed
    // at the current position. With a button down it is left out, to keep a gesture in progress
    // undisturbed.
    if (isVisible() && geometry().contains(global) && QGuiApplication::mouseButtons() == Qt::NoButton)
        _scene->hover_at(scene_pos_from_global(global));
    _update_cursor();
}

void OverlayWindow::_update_cursor(std::optional<QPointF> global_pos)
{
    const QPointF global = global_pos ? *global_pos : QPointF(QCursor::pos());
    const QPointF pos = scene_pos_from_global(global);
    ToolCursorLook look;
    if (const DrawingTool *tool = _scene->tool())
        look.kind = tool->cursor_at(*_scene, pos);
    look.color = _scene->color();
    look.pen_size = _scene->pen_size();
    // Drawn for the monitor under the mouse: the overlay spans them all.
    const QScreen *screen = QGuiApplication::screenAt(global.toPoint());
    look.device_pixel_ratio = screen ? screen->devicePixelRatio() : _view->viewport()->devicePixelRatioF();
    // The attribute test matters for the first call: a look equal to the default one would
    // otherwise count as already shown although no cursor was ever set.
    if (look == _cursor_look && _view->viewport()->testAttribute(Qt::WA_SetCursor))
        return;
    _cursor_look = look;
    _view->viewport()->setCursor(make_tool_cursor(look));
}

void OverlayWindow::_sync_click_through()
{
    // A board hides the desktop: a click on it must not reach the hidden
    // windows, whatever the tool.
    const bool board = _scene->screen_mode() != QLatin1String(SCREEN_MODE_NORMAL);
    set_click_through(_tool_click_through && !board);
}

QPointF OverlayWindow::scene_pos_from_global(QPointF global_pos) const
{
    const QPointF in_view = _view->viewport()->mapFromGlobal(global_pos);
    // Goes through the inverted transform because the view's own mapToScene takes whole pixels,
    // which would lose the fraction in a pen's position.
    return _view->viewportTransform().inverted().map(in_view);
}

void OverlayWindow::show_click_ripple(QPointF global_pos)
{
    _scene->add_click_ripple(scene_pos_from_global(global_pos));
    // With no presentation tool active the timer may be standing still, and the ripple would not
    // advance without it.
    _sync_effects_timer();
}

void OverlayWindow::refresh_geometry()
{
    _fit_to_virtual_desktop();
}

void OverlayWindow::stop_effects_timer()
{
    _effects_timer->stop();
}

void OverlayWindow::_fit_to_virtual_desktop()
{
    const QRect desktop = get_virtual_desktop_rect();
    setGeometry(desktop);
    _scene->setSceneRect(0, 0, desktop.width(), desktop.height());
    std::vector<InkLayer::Screen> screens;
    for (QScreen *screen : QGuiApplication::screens()) {
        // Turns global into scene coordinates. With a desktop starting at x -1920, the screen at
        // global 0 gets an area starting at 1920. What lies outside the scene is cut off, and a
        // screen with nothing left gets no layer.
        const QRectF area = QRectF(screen->geometry().translated(-desktop.topLeft())) & _scene->sceneRect();
        if (!area.isEmpty())
            screens.push_back({area, screen->devicePixelRatio()});
    }
    _scene->set_ink_screens(std::move(screens));
    qCInfo(lc_overlay_window, "Overlay sized to %s: %sx%s at (%s, %s)", "virtual desktop",
           qPrintable(QString::number(desktop.width())), qPrintable(QString::number(desktop.height())),
           qPrintable(QString::number(desktop.x())), qPrintable(QString::number(desktop.y())));
}

void OverlayWindow::_paint_annotations(QPainter &painter, const QRectF &global_source)
{
    const QRectF source(scene_pos_from_global(global_source.topLeft()), global_source.size());
    const bool suppressed = _scene->presentation_effects_suppressed();
    // The lens must not be painted into its own source. The earlier value is put back at the end
    // rather than false, since a caller may have suppressed the effects already.
    _scene->set_presentation_effects_suppressed(true);
    painter.save();
    // Moves the source's corner to the painter's origin: for a source at (500, 300), that scene
    // point lands on (0, 0). The fallback below does this mapping itself, so the painter is
    // restored before it runs.
    painter.translate(-source.topLeft());
    const bool blitted = _scene->paint_layered(painter, source);
    painter.restore();
    if (!blitted)
        _scene->render(&painter, QRectF(QPointF(0, 0), global_source.size()), source, Qt::IgnoreAspectRatio);
    _scene->set_presentation_effects_suppressed(suppressed);
}

void OverlayWindow::_on_effects_tick()
{
    const QPoint position = QCursor::pos();
    _scene->set_cursor_scene_pos(scene_pos_from_global(position));
    _scene->advance_effect_phase(LASER_POINTER_PULSE_SPEED);
    if (_scene->presentation_tool() == ToolId::MAGNIFIER) {
        std::optional<QPixmap> grabbed;
        if (_screen_grabber)
            grabbed = _screen_grabber(position, MAGNIFIER_SOURCE_RADIUS);
        // A failed grab is passed on as an empty value, so the scene is told that there is no
        // picture for this tick.
        _scene->set_magnifier_pixmap(std::move(grabbed));
    }
    // Checked each tick because the pointer may have moved onto or off another window of the
    // program. The timer sync comes last and lets the tick stop its own timer once neither tool
    // nor ripple remains.
    _sync_pointer_hidden();
    _sync_effects_timer();
}

void OverlayWindow::_sync_effects_timer()
{
    const bool needed = _scene->presentation_tool().has_value() || _scene->has_active_ripples();
    // A running timer is left alone: starting it again would restart its interval, and frequent
    // calls could keep putting off the next tick.
    if (needed && !_effects_timer->isActive())
        _effects_timer->start();
    else if (!needed && _effects_timer->isActive())
        _effects_timer->stop();
}
