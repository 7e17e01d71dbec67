#pragma once
// The transparent, frameless, always-on-top window over every monitor that
// shows the canvas scene. It is either capturing (a drawing tool takes the
// mouse) or click-through (the Cursor and the presentation tools let every
// click reach the application beneath), and while a presentation effect or
// a click ripple is live it runs the 33 ms effects timer that polls the
// mouse, animates, and grabs the desktop under the cursor for the magnifier.
#include "config/constants.h"
#include "overlay/tool_cursor.h"

#include <QGraphicsView>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class CanvasScene;
class HistoryManager;
class QPainter;
class QTabletEvent;

// A graphics view that stores each tablet event's pressure in its canvas
// scene before Qt turns the (unaccepted) tablet event into the mouse event
// the tools receive, so a stroke point is drawn with its own pressure.
//
// On a canvas scene it paints finished ink from the scene's ink layer in one
// blit of the exposed rectangle and only what is live as vectors on top.
class _TabletAwareGraphicsView final : public QGraphicsView {
    Q_OBJECT
public:
    using QGraphicsView::QGraphicsView;

    // Off: every item painted as vectors, as Qt's view does; kept so that
    // benchmarks and tests can compare the two.
    void set_ink_layer_used(bool used);
    bool ink_layer_used() const { return _ink_layer_used; }

signals:
    // After the scene and its tool have handled a mouse event at
    // `global_pos` (device-independent desktop coordinates).
    void mouse_handled(QPointF global_pos);

protected:
    void tabletEvent(QTabletEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool _ink_layer_used = true;
};

class OverlayWindow final : public QWidget {
    Q_OBJECT
public:
    // Grabs the magnifier's source: a global point and a radius in
    // device-independent units; nothing when no image could be had.
    using ScreenGrabber = std::function<std::optional<QPixmap>(QPoint global_center, int radius)>;
    // Switches the native window's click-through; throws OverlayError.
    using ClickThroughSetter = std::function<void(WId window, bool enabled)>;

    // `history` must outlive the window; it is not owned.
    explicit OverlayWindow(HistoryManager *history, QWidget *parent = nullptr);
    ~OverlayWindow() override;

    // The document shown; owned by the window.
    CanvasScene *scene() const { return _scene; }

    // A fresh tool for `tool_id`, the matching input mode and presentation
    // effect, and the effects timer started or stopped to suit.
    void apply_tool(ToolId tool_id);
    // Does nothing when `enabled` is the current state. A failure is logged
    // and leaves the recorded state, so a later call tries again.
    void set_click_through(bool enabled);
    bool click_through() const { return _click_through; }

    void set_color(const QString &color);
    void set_pen_size(int size);
    void set_ink_visible(bool visible);
    void set_fill_enabled(bool enabled);
    // A whiteboard or black screen takes the mouse, whatever the tool.
    void set_screen_mode(const QString &mode);

    QPointF scene_pos_from_global(QPointF global_pos) const;
    // A ripple at a global desktop point, whatever the input mode.
    void show_click_ripple(QPointF global_pos);
    // Refits the window and the scene rectangle after a monitor change.
    void refresh_geometry();
    // Called at shutdown, before the window is closed.
    void stop_effects_timer();
    bool effects_timer_active() const { return _effects_timer->isActive(); }
    // The pointer the overlay shows now (the current tool's, at the mouse
    // position, colour and size).
    const ToolCursorLook &cursor_look() const { return _cursor_look; }

    // The one testing seam: the view, the effects tick without waiting for
    // its timer, and stand-ins for the platform's grab and click-through.
    class Testing {
    public:
        _TabletAwareGraphicsView *view() const { return _window._view; }
        void effects_tick() const { _window._on_effects_tick(); }
        // The default reads the desktop beneath the overlay with the
        // annotations painted back (grab_desktop_region_beneath), so the lens
        // never shows itself; plain grab_desktop_region where that cannot be done.
        void set_screen_grabber(ScreenGrabber grabber) const { _window._screen_grabber = std::move(grabber); }
        // The platform function behind set_click_through, for where the
        // platform has no such facility.
        void set_click_through_setter(ClickThroughSetter setter) const
        {
            _window._click_through_setter = std::move(setter);
        }

    private:
        friend class OverlayWindow;
        explicit Testing(OverlayWindow &window) : _window(window) {}
        OverlayWindow &_window;
    };
    Testing testing() { return Testing(*this); }

    // Whether the overlay has the desktop's pointer hidden: while the laser
    // is the tool, the overlay shows, and the mouse is not over another
    // window of ours (re-checked every effects tick).
    bool pointer_hidden() const { return _pointer_hidden; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Asks the tool for its pointer at the mouse position and sets it on
    // the viewport when it changed. After every mouse event and every change
    // of tool, colour, size or board. A mouse event gives its own position:
    // asking the X server where the mouse is takes a round trip, which on
    // every move of a stroke delays its ink.
    void _update_cursor(std::optional<QPointF> global_pos = std::nullopt);
    // A settings change with the mouse resting: hover feedback and pointer
    // follow at once.
    void _refresh_hover();
    void _sync_pointer_hidden();
    // One effects tick: cursor, phase (the tick's repaint), magnifier grab,
    // then the timer re-evaluated. Driven by the effects timer.
    void _on_effects_tick();
    void _fit_to_virtual_desktop();
    // The scene as it shows in the global rectangle `global_source`, without
    // live effects, for the magnifier's source image.
    void _paint_annotations(QPainter &painter, const QRectF &global_source);
    void _sync_effects_timer();

    CanvasScene *_scene = nullptr;
    _TabletAwareGraphicsView *_view = nullptr;
    void _sync_click_through();
    bool _click_through = false;
    // What the current tool asks for; a board overrides it.
    bool _tool_click_through = false;
    QTimer *_effects_timer = nullptr;
    ScreenGrabber _screen_grabber;
    ClickThroughSetter _click_through_setter;
    ToolCursorLook _cursor_look;
    bool _pointer_hidden = false;
};
