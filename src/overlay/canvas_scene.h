#pragma once
// The document of the overlay: every annotation item, the current tool (a
// strategy object that receives the raw mouse input), the drawing settings
// the tools read, the screen-mode background, ink visibility, and the live
// presentation effects and click ripples painted on top.
//
// Item ownership: the scene holds a shared reference (ItemPtr) to each item
// added through addItem(ItemPtr) or add_chrome(ItemPtr) and gives it up in
// removeItem. Its destructor takes those items off before QGraphicsScene's
// destructor runs, so Qt never deletes an item that a command still shares.
//
// Annotations are children of a few groups of the scene's own, each holding
// a run of neighbouring stacking places, rather than top-level items: Qt
// walks every top-level item after any change of any item, so a canvas of
// thousands of annotations would pay for all of them at each stroke. The
// groups are plain containers at the scene's origin and never show in
// items(), canvas_items() or the hit tests. Chrome and the items of a
// gesture in progress stay top-level.
#include "config/constants.h"
#include "drawing/canvas.h"
#include "drawing/item_types.h"
#include "overlay/ink_layer.h"

#include <QGraphicsScene>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class DrawingTool;
class HistoryManager;

class CanvasScene final : public QGraphicsScene, public DrawingCanvas {
    Q_OBJECT
public:
    // Seconds on a monotonic clock; replaceable so tests need not sleep.
    using Clock = std::function<double()>;

    // `history` must outlive every tool call; it is not owned.
    explicit CanvasScene(HistoryManager *history, QObject *parent = nullptr);
    ~CanvasScene() override;

    HistoryManager *history() const override;

    // ---- tool and settings
    // Deactivates the current tool, then installs `tool` (null installs a
    // fresh Cursor tool).
    void set_tool(std::unique_ptr<DrawingTool> tool);
    DrawingTool *tool() const { return _tool.get(); }
    void deactivate_current_tool();
    void set_color(const QString &color) { _color = color; }
    QString color() const override { return _color; }
    void set_pen_size(int size) { _pen_size = size; }
    int pen_size() const override { return _pen_size; }
    void set_fill_enabled(bool enabled) { _fill_enabled = enabled; }
    bool fill_enabled() const override { return _fill_enabled; }
    // Clamped to 0..1; called for every tablet event before its mouse event.
    void set_current_pressure(double pressure);
    double current_pressure() const override { return _current_pressure; }
    void set_screen_mode(const QString &mode);
    QString screen_mode() const { return _screen_mode; }
    // The mouse rests at `pos` with no gesture open: the tool gets the
    // hover move it would have had, so hover feedback (the eraser's
    // outline) follows a change of size or tool without a mouse move.
    void hover_at(QPointF pos);

    // ---- items (see DrawingCanvas)
    // Hides QGraphicsScene::addItem, so a raw pointer cannot be handed over
    // by mistake; Qt-owned items go through QGraphicsScene::addItem.
    void addItem(const ItemPtr &item) override;
    void put_back(const ItemPtr &item) override;
    void add_chrome(const ItemPtr &item) override;
    void add_live(const ItemPtr &item) override;
    void lift(const QGraphicsItem *item) override;
    void put_down(const QGraphicsItem *item) override;
    void item_changed(const QGraphicsItem *item) override;
    // A stroke being drawn is drawn into the ink layer's live raster as it
    // grows, so its release finds its pixels already there.
    void live_item_grew(const QGraphicsItem *item, const QRectF &scene_rect) override;
    // The pieces take the stroke's place; an opaque stroke keeps its pixels
    // but for the cut.
    void replace_with_pieces(QGraphicsItem *item, const std::vector<ItemPtr> &pieces, const QRectF &changed) override;
    // A focused text is unfocused first, so it finishes while it is still
    // whole.
    ItemPtr removeItem(QGraphicsItem *item) override;
    ItemPtr removeItem(const ItemPtr &item) { return removeItem(item.get()); }
    ItemPtr item_ref(const QGraphicsItem *item) const override;
    bool holds(const QGraphicsItem *item) const override { return item && item->scene() == this; }
    using QGraphicsScene::items;
    // Every item but the scene's own groups.
    QList<QGraphicsItem *> items(Qt::SortOrder order = Qt::DescendingOrder) const;
    QList<QGraphicsItem *> canvas_items(Qt::SortOrder order = Qt::DescendingOrder) const override
    {
        return items(order);
    }
    QList<QGraphicsItem *> items_in(const QRectF &rect) const override
    {
        return _without_groups(items(rect, Qt::IntersectsItemShape, Qt::DescendingOrder));
    }
    QList<QGraphicsItem *> items_at(QPointF pos) const override
    {
        return _without_groups(items(pos, Qt::IntersectsItemShape, Qt::DescendingOrder));
    }
    QObject *lifetime_object() override { return this; }
    // Takes every item off (shared items are released, Qt-owned ones deleted).
    // Hides QGraphicsScene::clear, which would delete shared items.
    void clear();
    // True while the destructor runs; text finish callbacks then do nothing.
    bool is_closing() const override { return _closing; }

    void set_ink_visible(bool visible);
    bool ink_visible() const { return _ink_visible; }

    // ---- painting through the ink layer
    // The finished ink as pixels, one image per screen (scene rectangle and
    // device pixel ratio). Until set_ink_screens is called the scene
    // rectangle is one screen at the application's ratio.
    void set_ink_screens(std::vector<InkLayer::Screen> screens);
    InkLayer &ink_layer() { return _ink; }
    // Paints `scene_rect` as the scene shows it (background, finished ink,
    // live items, foreground) on `painter`, set up in scene coordinates, with
    // the finished ink blitted from the layer. False, painting nothing, when
    // the layer cannot serve this painter's scale (paint the vectors then);
    // `adopt_ratio` rebuilds the layer at the painter's scale instead.
    bool paint_layered(QPainter &painter, const QRectF &scene_rect, QWidget *widget = nullptr,
                       bool adopt_ratio = false);
    // Where live items were painted and are no more (they moved, shrank or
    // were hidden): Qt only repaints such places for views that let it
    // paint the items, so a layered view asks for them before each paint.
    std::vector<QRectF> take_stale_live_rects();

    // ---- presentation effects (driven by the overlay's effects timer)
    void set_presentation_tool(std::optional<ToolId> tool);
    std::optional<ToolId> presentation_tool() const { return _presentation_tool; }
    void set_cursor_scene_pos(QPointF pos) { _cursor_scene_pos = pos; }
    // The one repaint request of an effects tick.
    void advance_effect_phase(double delta);
    // Requests no repaint: the tick's advance_effect_phase already did.
    void set_magnifier_pixmap(std::optional<QPixmap> pixmap) { _magnifier_pixmap = std::move(pixmap); }
    void add_click_ripple(QPointF pos);
    bool has_active_ripples() const;
    // Set by hidden_ui_chrome around renders into files and recordings.
    void set_presentation_effects_suppressed(bool suppressed) override { _effects_suppressed = suppressed; }
    bool presentation_effects_suppressed() const { return _effects_suppressed; }

    void set_clock(Clock clock);

    // The one testing seam: the effects' state and the geometry behind each tick's repaint area.
    class Testing {
    public:
        static QRectF rect_around(QPointF center, double radius) { return CanvasScene::_rect_around(center, radius); }
        QRectF effects_dirty_rect() const { return _scene._effects_dirty_rect(); }
        std::optional<QRectF> last_effects_rect() const { return _scene._last_effects_rect; }
        int ripple_count() const { return static_cast<int>(_scene._click_ripples.size()); }
        double effect_phase() const { return _scene._effect_phase; }
        QPointF cursor_scene_pos() const { return _scene._cursor_scene_pos; }
        const std::optional<QPixmap> &magnifier_pixmap() const { return _scene._magnifier_pixmap; }

    private:
        friend class CanvasScene;
        explicit Testing(const CanvasScene &scene) : _scene(scene) {}
        const CanvasScene &_scene;
    };
    Testing testing() const { return Testing(*this); }

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static constexpr double _CLICK_RIPPLE_DURATION_S = CLICK_HIGHLIGHT_RIPPLE_DURATION_MS / 1000.0;
    static constexpr double _EFFECT_RECT_MARGIN = 6.0;
    static constexpr double _LASER_POINTER_MAX_RADIUS =
        (LASER_POINTER_BASE_RADIUS + LASER_POINTER_PULSE_AMPLITUDE) * 2.2;
    static constexpr double _SPOTLIGHT_HOLE_RADIUS = SPOTLIGHT_RADIUS;
    static constexpr double _MAGNIFIER_MAX_LENS_RADIUS = MAGNIFIER_SOURCE_RADIUS * MAGNIFIER_ZOOM_FACTOR;
    static constexpr double _CLICK_RIPPLE_MAX_RADIUS = CLICK_HIGHLIGHT_RIPPLE_MAX_RADIUS;
    // The button whose press opened the gesture in progress, or none.
    Qt::MouseButton _gesture_button = Qt::NoButton;

    struct Ripple {
        QPointF pos;
        double started;
    };

    // The square centred on `center` with side 2 * (radius + margin).
    static QRectF _rect_around(QPointF center, double radius);
    // This tick's effects area: the active effect and every live ripple.
    QRectF _effects_dirty_rect() const;
    void _invalidate_effects_region();
    void _release_all_items();
    // Where an item stands in the stacking, as a path of numbers compared
    // in order: this canvas's serial first, then a number above every item
    // before it; the pieces of an erased item take its path with their
    // index added, so they sort where it did. Kept on the item, so an item
    // taken off returns to its place. Qt's own stacking (insertion order
    // among equal z) is kept in step with it.
    using StackRank = QList<quint64>;
    // Adds `item` to Qt's scene with a new rank above all, or with `rank`,
    // or (`in_place`) with the rank it had here. True when no ink lies above it.
    bool _register(const ItemPtr &item, bool in_place = false, StackRank rank = {});
    // The group that holds `rank`'s place, made when the top one is full.
    class Group;
    Group *_group_for(const StackRank &rank);
    static QList<QGraphicsItem *> _without_groups(QList<QGraphicsItem *> list);
    StackRank _stored_rank(const QGraphicsItem *item) const;
    // Whether `item` belongs in the ink layer: a visible, finished item of
    // ours that no gesture holds.
    bool _in_ink(const QGraphicsItem *item) const;
    // Whether drawForeground() would paint anything.
    bool _has_foreground() const;
    // In the ink layer's pixels: finished ink, and the stroke being drawn
    // (in its live raster).
    bool _in_layer(const QGraphicsItem *item) const { return _in_ink(item) || _growing.count(item); }
    void _enter_ink(const QGraphicsItem *item, bool on_top);
    void _leave_ink(const QGraphicsItem *item);
    void _refill_ink();
    void _on_focus_item_changed(QGraphicsItem *new_focus, QGraphicsItem *old_focus);
    void _paint_item(QPainter &painter, const QGraphicsItem *item, const QRectF &scene_rect, QWidget *widget) const;
    // With `to_painter` as the item's transform to the painter; `opaque`
    // paints it at full opacity, for a raster blended at the item's own.
    void _paint_item_at(QPainter &painter, const QGraphicsItem *item, const QTransform &to_painter,
                        const QRectF &scene_rect, QWidget *widget, bool opaque = false) const;
    // Paints a lifted item from an image made at the painter's device
    // scale, made again only when it is scaled, turned or lands on another
    // sub-pixel phase. False where it cannot (then paint the vectors).
    bool _paint_lifted(QPainter &painter, const QGraphicsItem *item, const QRectF &scene_rect, QWidget *widget) const;
    void _paint_ink(QPainter &painter, const std::vector<QRectF> &scene_rects) const;
    void _paint_live(QPainter &painter, const QRectF &scene_rect, QWidget *widget) const;
    template <class Call>
    bool _call_tool(const char *operation, Call &&call);

    QPointer<HistoryManager> _history;
    std::unique_ptr<DrawingTool> _tool;
    QString _color = QString::fromLatin1(DEFAULT_COLOR);
    int _pen_size = DEFAULT_PEN_SIZE;
    bool _fill_enabled = DEFAULT_FILL_ENABLED;
    double _current_pressure = DEFAULT_PRESSURE;
    bool _ink_visible = true;
    QString _screen_mode = QString::fromLatin1(SCREEN_MODE_NORMAL);
    std::optional<ToolId> _presentation_tool;
    QPointF _cursor_scene_pos;
    double _effect_phase = 0.0;
    std::optional<QPixmap> _magnifier_pixmap;
    std::vector<Ripple> _click_ripples;
    std::optional<QRectF> _last_effects_rect;
    bool _effects_suppressed = false;
    bool _closing = false;
    Clock _clock;
    std::unordered_map<const QGraphicsItem *, ItemPtr> _refs;
    // The items on the canvas by rank, and each one's rank.
    std::map<StackRank, const QGraphicsItem *> _ranked;
    std::unordered_map<const QGraphicsItem *, StackRank> _rank;
    quint64 _next_rank = 0;
    // The groups bottom first, each with the lowest rank it may hold: a
    // group holds the ranks from its own up to the next group's.
    std::vector<std::pair<StackRank, Group *>> _groups;
    const quint64 _serial;
    std::unordered_set<const QGraphicsItem *> _chrome;
    std::unordered_set<const QGraphicsItem *> _live;
    // Live strokes drawn into the layer as they grow (a subset of _live).
    std::unordered_set<const QGraphicsItem *> _growing;
    // Finished items a gesture moves or resizes (a subset of _live).
    std::unordered_set<const QGraphicsItem *> _lifted;
    // The lifted item as device pixels.
    struct LiftedImage {
        const QGraphicsItem *item = nullptr;
        // The item's transform to the device, with the whole pixels of its
        // translation taken off, and the bounds it was made for.
        QTransform at_phase;
        QRectF bounds;
        QImage image;
        QPoint origin;
    };
    mutable LiftedImage _lifted_image;
    // The items in the layer, with the scene rectangle their pixels cover.
    std::unordered_map<const QGraphicsItem *, QRectF> _drawn;
    // For items in the layer whose ink lies in a few rectangles much smaller
    // than their bounds (see ink_cover), those rectangles in the scene, as
    // the item was when drawn: what its removal redraws.
    std::unordered_map<const QGraphicsItem *, std::vector<QRectF>> _cover;
    InkLayer _ink;
    bool _ink_screens_given = false;
    // Scene rectangle of each live item at its last layered paint.
    mutable std::unordered_map<const QGraphicsItem *, QRectF> _live_painted;
};
