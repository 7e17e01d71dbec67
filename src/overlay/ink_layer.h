#pragma once
// Finished ink as pixels: one premultiplied ARGB image per screen, at the
// device pixel ratio that screen is shown at, holding every finished,
// visible annotation. Painting the overlay is then one blit of the exposed
// rectangle, whatever the number of annotations; only what is live (the
// gesture in progress, chrome, effects) is painted as vectors on top.
//
// Upkeep is incremental and lazy: an item finished on top of the stack is
// queued and drawn once into its bounds; anything else that changes the ink
// (removal, a transform, a stacking change) marks the scene rectangle it
// touches, which is cleared and redrawn from the scene's items before the
// next blit. The layer knows no items itself: the scene paints them for it.
//
// The stroke being drawn lives in a small raster of its own (its bounds, at
// the layer's resolution) composited over the layer at the blit: a new
// segment clears its rectangle there and paints only the stroke into it, so
// it costs the same on a crowded canvas as on an empty one. The raster is
// painted opaque and blended once with the stroke's opacity, so a
// highlighter never darkens where it crosses itself. At the release the
// raster is blended into the layer, a cost of the stroke's bounds alone.
#include <QImage>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

class QGraphicsItem;
class QPainter;

class InkLayer final {
public:
    // One screen's part of the scene, and the ratio its pixels are made at.
    struct Screen {
        QRectF area;
        double device_pixel_ratio = 1.0;
    };
    // Paints every item of the layer that meets one of `scene_rects`, bottom
    // first and each once, on a painter set up in scene coordinates and
    // clipped to them.
    using PaintInk = std::function<void(QPainter &painter, const std::vector<QRectF> &scene_rects)>;
    // Paints one item, in scene coordinates.
    using PaintItem = std::function<void(QPainter &painter, const QGraphicsItem *item)>;
    // Paints the live item at full opacity, what of it meets `scene_rect`.
    using PaintLive = std::function<void(QPainter &painter, const QGraphicsItem *item, const QRectF &scene_rect)>;

    InkLayer(PaintInk paint_ink, PaintItem paint_item, PaintLive paint_live);

    // Replaces the screens; every layer is rebuilt at its next use.
    void set_screens(std::vector<Screen> screens);
    const std::vector<Screen> &screens() const { return _screens_given; }

    // `item` was finished above every other ink item: drawn over the layer
    // at the next update, within `rect` (scene coordinates). An item set
    // aside just before comes back as it was: its pixels are still there.
    void add_on_top(const QGraphicsItem *item, const QRectF &rect);
    // Drops a queued item that has not been drawn yet (it left the ink).
    // True when it was queued: then no pixel of it is in the layer yet.
    bool forget(const QGraphicsItem *item);
    // `item`, whose pixels the layer holds within `rect`, left the ink but
    // may come straight back unchanged (a stroke drawn into the layer while
    // it grew, handed to its command on release). Its pixels stay until any
    // other change, which clears `rect` first.
    void set_aside(const QGraphicsItem *item, const QRectF &rect);
    void invalidate(const QRectF &scene_rect);
    void invalidate_all();

    // `item`, the stroke being drawn and above all ink, changed within
    // `rect` (scene coordinates); it shows at `opacity` over the layer. A
    // different item replaces the one before without keeping its pixels.
    // Paint_ink must leave the live item out.
    void grow_live(const QGraphicsItem *item, const QRectF &rect, double opacity);
    const QGraphicsItem *live_item() const { return _live ? _live->item : nullptr; }
    // The live item is done: its pixels are blended into the layer, and it
    // is set aside (see set_aside) within all it covered.
    void finish_live();
    // The live item went without leaving its pixels.
    void drop_live();

    // Draws whatever is queued or marked. Called before every blit.
    void update_layers();

    // Readies the layers for a blit of `scene_rect` through `painter` (set
    // up in scene coordinates). False where the painter's mapping is not a
    // plain scale of whole device pixels equal to the layer's ratio; with
    // `adopt_ratio` the layers are instead rebuilt at the painter's ratio
    // (the overlay view does, since it is what shows them).
    // With `empty` (no ink at all) the images are freed instead, to come
    // back blank at the next update: an overlay without ink need not keep a
    // screen-sized image per screen; the blit must then be left out.
    bool prepare_for(QPainter &painter, const QRectF &scene_rect, bool adopt_ratio = false, bool empty = false);
    // The blit itself, after prepare_for said yes. Without `finished_ink`
    // (the layer is blank but for the live item) only the live raster is.
    void blit(QPainter &painter, const QRectF &scene_rect, bool finished_ink = true) const;
    // Whether a painter whose scene-to-device scale is `scale` can be
    // served for `scene_rect` without vectors.
    bool serves(const QRectF &scene_rect, double scale) const;

    // The image of the screen whose area is `area`, brought up to date, or
    // nothing when no layer has that area.
    std::optional<QImage> image_for(const QRectF &area);
    // Bytes held by the layer images.
    qsizetype memory_bytes() const;

private:
    struct Layer {
        Screen screen;
        QImage image;
        std::vector<QRectF> dirty;
        bool all_dirty = true;
        // The live item's pixels, and where they sit in the layer's pixels.
        QImage live;
        QPoint live_origin;
    };
    struct Pending {
        const QGraphicsItem *item;
        QRectF rect;
    };
    struct Live {
        const QGraphicsItem *item = nullptr;
        double opacity = 1.0;
        // All it covers, and what is still to draw (scene coordinates).
        QRectF rect;
        std::vector<QRectF> dirty;
    };

    std::vector<Layer> &_layers();
    void _mark(Layer &layer, const QRectF &scene_rect);
    // Clears `scene_rects` (unless the image is still blank) and draws the
    // ink there, each item once however many of them it meets.
    void _rebuild(Layer &layer, QPainter &painter, const std::vector<QRectF> &scene_rects, bool clear);
    static QImage _blank_image(QSize size);
    // Makes `device` (pixels of a premultiplied ARGB image) transparent.
    static void _clear(QImage &image, const QRect &device);
    // The item set aside did not come back: its area is redrawn without it.
    void _drop_set_aside();
    QTransform _scene_to_layer(const Layer &layer) const;
    // `rects` in groups that overlap, directly or through one another.
    static std::vector<std::vector<QRectF>> _overlapping(const std::vector<QRectF> &rects);
    // Brings the live rasters up to date.
    void _update_live();
    // Makes `layer.live` cover `device` (layer pixels), keeping what it holds.
    static void _cover_live(Layer &layer, const QRect &device);

    PaintInk _paint_ink;
    PaintItem _paint_item;
    PaintLive _paint_live;
    std::vector<Screen> _screens_given;
    std::vector<Layer> _layer_list;
    std::vector<Pending> _pending;
    std::optional<Pending> _set_aside;
    std::optional<Live> _live;
};
