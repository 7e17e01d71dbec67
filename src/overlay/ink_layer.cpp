#include "overlay/ink_layer.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// More marked rectangles than this on one layer are merged into their
// bounding rectangle: redrawing a little more beats walking many lists.
// An item taken off marks the few rectangles its ink lies in (up to 33 for
// an ellipse), so there is room for a handful of them.
constexpr std::size_t MAX_DIRTY_RECTS = 64;
constexpr double PIXEL_EPSILON = 1e-6;

bool is_whole(double value)
{
    return std::abs(value - std::round(value)) < PIXEL_EPSILON;
}

// Bounds what painters on `image` may touch, as Qt bounds a widget's paint
// by its exposed region. A painter's own clip only drops pixels: the stroker
// and the rasterizer still work over the whole image, so a short segment
// clipped out of a screen-sized layer costs about what it costs unclipped.
// Set before the painter begins; cleared when the guard goes, after it ends.
// The image is made its own first (a painter would do it at begin), so the
// bounds never stay on an engine that a copy of the image still shares.
class PaintBounds {
public:
    PaintBounds(QImage &image, const QRect &device) : _image(image)
    {
        if (!image.isNull())
            image.bits();
        if (!device.isEmpty() && !device.contains(image.rect()) && image.paintEngine())
            image.paintEngine()->setSystemClip(QRegion(device & image.rect()));
        else
            _set = false;
    }
    ~PaintBounds()
    {
        if (_set)
            _image.paintEngine()->setSystemClip(QRegion());
    }
    PaintBounds(const PaintBounds &) = delete;
    PaintBounds &operator=(const PaintBounds &) = delete;

private:
    QImage &_image;
    bool _set = true;
};

} // namespace

InkLayer::InkLayer(PaintInk paint_ink, PaintItem paint_item, PaintLive paint_live)
    : _paint_ink(std::move(paint_ink)), _paint_item(std::move(paint_item)), _paint_live(std::move(paint_live))
{
}

void InkLayer::set_screens(std::vector<Screen> screens)
{
    _screens_given = std::move(screens);
    _layer_list.clear();
    for (const Screen &screen : _screens_given)
        if (!screen.area.isEmpty() && screen.device_pixel_ratio > 0.0)
            _layer_list.push_back(Layer{screen, {}, {}, true, {}, {}});
    _pending.clear();
    _set_aside.reset();
    // The new layers have no live raster yet: the live item is drawn whole.
    if (_live)
        _live->dirty.assign(1, _live->rect);
}

std::vector<InkLayer::Layer> &InkLayer::_layers()
{
    return _layer_list;
}

void InkLayer::add_on_top(const QGraphicsItem *item, const QRectF &rect)
{
    if (_set_aside && _set_aside->item == item) {
        _set_aside.reset();
        return;
    }
    _drop_set_aside();
    _pending.push_back({item, rect});
}

bool InkLayer::forget(const QGraphicsItem *item)
{
    return std::erase_if(_pending, [item](const Pending &p) { return p.item == item; }) > 0;
}

void InkLayer::set_aside(const QGraphicsItem *item, const QRectF &rect)
{
    _drop_set_aside();
    _set_aside = Pending{item, rect};
}

void InkLayer::_drop_set_aside()
{
    if (!_set_aside)
        return;
    const QRectF rect = _set_aside->rect;
    _set_aside.reset();
    invalidate(rect);
}

void InkLayer::invalidate(const QRectF &scene_rect)
{
    _drop_set_aside();
    if (scene_rect.isEmpty())
        return;
    for (Layer &layer : _layer_list)
        _mark(layer, scene_rect);
}

void InkLayer::invalidate_all()
{
    _set_aside.reset();
    for (Layer &layer : _layer_list) {
        layer.all_dirty = true;
        layer.dirty.clear();
    }
    _pending.clear();
}

void InkLayer::grow_live(const QGraphicsItem *item, const QRectF &rect, double opacity)
{
    if (_live && _live->item != item)
        drop_live();
    if (!_live)
        _live = Live{item, opacity, {}, {}};
    _live->opacity = opacity;
    if (rect.isEmpty())
        return;
    _live->rect |= rect;
    for (const QRectF &r : _live->dirty)
        if (r.contains(rect))
            return;
    _live->dirty.push_back(rect);
    if (_live->dirty.size() > MAX_DIRTY_RECTS) {
        QRectF merged;
        for (const QRectF &r : _live->dirty)
            merged |= r;
        _live->dirty.assign(1, merged);
    }
}

void InkLayer::finish_live()
{
    if (!_live)
        return;
    update_layers();
    for (Layer &layer : _layer_list) {
        if (!layer.live.isNull() && !layer.image.isNull()) {
            // Only where the stroke is: the raster's room to grow is blank.
            const QRect part = _scene_to_layer(layer).mapRect(_live->rect & layer.screen.area).toAlignedRect() &
                               QRect(layer.live_origin, layer.live.size());
            if (!part.isEmpty()) {
                QPainter painter(&layer.image);
                painter.setOpacity(_live->opacity);
                painter.drawImage(part.topLeft(), layer.live, part.translated(-layer.live_origin));
            }
        }
        layer.live = QImage();
    }
    const Pending done{_live->item, _live->rect};
    _live.reset();
    set_aside(done.item, done.rect);
}

void InkLayer::drop_live()
{
    _live.reset();
    for (Layer &layer : _layer_list)
        layer.live = QImage();
}

void InkLayer::_cover_live(Layer &layer, const QRect &device)
{
    const QRect held(layer.live_origin, layer.live.size());
    if (!layer.live.isNull() && held.contains(device))
        return;
    // Room only on the sides the stroke grows past, as much as half of what
    // is wanted that way: a stroke growing across the screen moves to a
    // larger raster only a few times, and a flat one keeps a flat raster.
    // A move costs a page fault per 4 KiB and a copy: several ms for a
    // square of a screen's height at 4K, on the path of the next point.
    constexpr int ROOM = 64;
    QRect want;
    if (layer.live.isNull()) {
        want = device.adjusted(-ROOM, -ROOM, ROOM, ROOM);
    } else {
        want = held | device;
        const int across = std::max(ROOM, want.width() / 2), down = std::max(ROOM, want.height() / 2);
        want.adjust(device.left() < held.left() ? -across : 0, device.top() < held.top() ? -down : 0,
                    device.right() > held.right() ? across : 0, device.bottom() > held.bottom() ? down : 0);
    }
    want &= layer.image.rect();
    QImage bigger = _blank_image(want.size());
    if (!layer.live.isNull()) {
        // The old raster lies inside the new one: a copy row by row.
        const QPoint at = layer.live_origin - want.topLeft();
        const std::size_t row_bytes = std::size_t(layer.live.width()) * 4;
        for (int y = 0; y < layer.live.height(); ++y)
            std::memcpy(bigger.scanLine(y + at.y()) + std::size_t(at.x()) * 4, layer.live.constScanLine(y), row_bytes);
    }
    layer.live = std::move(bigger);
    layer.live_origin = want.topLeft();
}

void InkLayer::_update_live()
{
    if (!_live)
        return;
    for (Layer &layer : _layer_list) {
        if (layer.image.isNull())
            continue;
        const QTransform to_layer = _scene_to_layer(layer);
        // A layer without its raster (new, or made at another ratio) gets
        // all of the live item.
        const std::vector<QRectF> whole{_live->rect};
        const std::vector<QRectF> &rects = layer.live.isNull() ? whole : _live->dirty;
        std::vector<QRect> devices;
        QRect bounds;
        for (const QRectF &r : rects) {
            const QRect device = to_layer.mapRect(r & layer.screen.area).toAlignedRect() & layer.image.rect();
            if (device.isEmpty())
                continue;
            devices.push_back(device);
            bounds |= device;
        }
        if (devices.empty())
            continue;
        _cover_live(layer, bounds);
        // The usual single rectangle is cleared row by row before the
        // painter begins (transparent is all zero bits; a painter's fill
        // costs more), and the painter's bounds are its clip. Several are
        // each cleared just before their paint: where two overlap, the
        // second must not blend over the first.
        const bool one = devices.size() == 1;
        if (one)
            _clear(layer.live, devices.front().translated(-layer.live_origin));
        const PaintBounds paint_bounds(layer.live, bounds.translated(-layer.live_origin));
        QPainter painter(&layer.live);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QTransform to_live = to_layer * QTransform::fromTranslate(-layer.live_origin.x(), -layer.live_origin.y());
        const QTransform to_scene = to_layer.inverted();
        if (one) {
            painter.setWorldTransform(to_live);
            _paint_live(painter, _live->item, to_scene.mapRect(QRectF(devices.front())));
            continue;
        }
        for (const QRect &device : devices) {
            const QRect in_live = device.translated(-layer.live_origin);
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(in_live, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setClipRect(in_live);
            painter.setWorldTransform(to_live);
            _paint_live(painter, _live->item, to_scene.mapRect(QRectF(device)));
            painter.restore();
        }
    }
    _live->dirty.clear();
}

void InkLayer::_mark(Layer &layer, const QRectF &scene_rect)
{
    if (layer.all_dirty)
        return;
    const QRectF part = scene_rect & layer.screen.area;
    if (part.isEmpty())
        return;
    for (const QRectF &r : layer.dirty)
        if (r.contains(part))
            return;
    layer.dirty.push_back(part);
    if (layer.dirty.size() > MAX_DIRTY_RECTS) {
        QRectF merged;
        for (const QRectF &r : layer.dirty)
            merged |= r;
        layer.dirty.assign(1, merged);
    }
}

std::vector<std::vector<QRectF>> InkLayer::_overlapping(const std::vector<QRectF> &rects)
{
    // At most MAX_DIRTY_RECTS of them: a plain merge of groups will do.
    std::vector<std::vector<QRectF>> clusters;
    for (const QRectF &rect : rects) {
        std::vector<QRectF> joined{rect};
        for (auto it = clusters.begin(); it != clusters.end();) {
            const bool meets = std::any_of(it->begin(), it->end(), [&](const QRectF &r) {
                return std::any_of(joined.begin(), joined.end(), [&](const QRectF &j) { return j.intersects(r); });
            });
            if (meets) {
                joined.insert(joined.end(), it->begin(), it->end());
                it = clusters.erase(it);
            } else {
                ++it;
            }
        }
        clusters.push_back(std::move(joined));
    }
    return clusters;
}

QTransform InkLayer::_scene_to_layer(const Layer &layer) const
{
    const double ratio = layer.screen.device_pixel_ratio;
    return QTransform::fromTranslate(-layer.screen.area.left(), -layer.screen.area.top()) *
           QTransform::fromScale(ratio, ratio);
}

QImage InkLayer::_blank_image(QSize size)
{
    // Zeroed memory is transparent premultiplied ARGB. Taken from calloc, a
    // screen-sized image costs resident memory only where ink is drawn, as
    // the system maps its pages in on first touch.
    const qsizetype stride = qsizetype(size.width()) * 4;
    void *bits = std::calloc(std::size_t(stride) * std::size_t(std::max(size.height(), 0)) + 1, 1);
    if (!bits)
        throw std::bad_alloc();
    return QImage(static_cast<uchar *>(bits), size.width(), size.height(), stride, QImage::Format_ARGB32_Premultiplied,
                  [](void *data) { std::free(data); }, bits);
}

void InkLayer::_clear(QImage &image, const QRect &device)
{
    const QRect part = device & image.rect();
    if (part.isEmpty())
        return;
    uchar *bits = image.bits();
    const qsizetype line = image.bytesPerLine();
    const std::size_t bytes = std::size_t(part.width()) * 4;
    for (int y = part.top(); y <= part.bottom(); ++y)
        std::memset(bits + y * line + qsizetype(part.left()) * 4, 0, bytes);
}

void InkLayer::_rebuild(Layer &layer, QPainter &painter, const std::vector<QRectF> &scene_rects, bool clear)
{
    const QTransform to_layer = _scene_to_layer(layer);
    const QTransform to_scene = to_layer.inverted();
    QRegion region;
    std::vector<QRectF> scene_parts;
    for (const QRectF &rect : scene_rects) {
        const QRect device = to_layer.mapRect(rect).toAlignedRect() & layer.image.rect();
        if (device.isEmpty())
            continue;
        region += device;
        // Whole device pixels, in scene units, so items are asked for all
        // they touch there.
        scene_parts.push_back(to_scene.mapRect(QRectF(device)));
    }
    if (scene_parts.empty())
        return;
    painter.save();
    painter.resetTransform();
    if (clear) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &device : region)
            painter.fillRect(device, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.setClipRegion(region);
    painter.setWorldTransform(to_layer);
    _paint_ink(painter, scene_parts);
    painter.restore();
}

void InkLayer::update_layers()
{
    _drop_set_aside();
    for (Layer &layer : _layer_list) {
        const double ratio = layer.screen.device_pixel_ratio;
        bool fresh = false;
        if (layer.image.isNull()) {
            const QSize size(static_cast<int>(std::ceil(layer.screen.area.width() * ratio - PIXEL_EPSILON)),
                             static_cast<int>(std::ceil(layer.screen.area.height() * ratio - PIXEL_EPSILON)));
            layer.image = _blank_image(size);
            layer.live = QImage();
            layer.all_dirty = true;
            fresh = true;
        }
        if (layer.all_dirty)
            layer.dirty.assign(1, layer.screen.area);
        // A queued item that meets a marked area is drawn by the redraw
        // of that area; drawing it twice would double a translucent one.
        for (const Pending &p : _pending) {
            if (!p.rect.intersects(layer.screen.area))
                continue;
            for (const QRectF &r : layer.dirty)
                if (r.intersects(p.rect)) {
                    _mark(layer, p.rect);
                    break;
                }
        }
        std::vector<const Pending *> draw;
        for (const Pending &p : _pending) {
            if (!p.rect.intersects(layer.screen.area))
                continue;
            bool covered = false;
            for (const QRectF &r : layer.dirty)
                covered = covered || r.intersects(p.rect);
            if (!covered)
                draw.push_back(&p);
        }
        if (!layer.dirty.empty() || !draw.empty()) {
            const QTransform to_layer = _scene_to_layer(layer);
            QRect bounds;
            for (const QRectF &r : layer.dirty)
                bounds |= to_layer.mapRect(r).toAlignedRect();
            for (const Pending *p : draw)
                bounds |= to_layer.mapRect(p->rect).toAlignedRect();
            const PaintBounds paint_bounds(layer.image, bounds);
            // One painter for every change of this layer: setting one up on
            // a screen-sized image costs more than a small redraw.
            QPainter painter(&layer.image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            // Overlapping marks are redrawn together: an item under two of
            // them is painted once.
            for (const std::vector<QRectF> &cluster : _overlapping(layer.dirty))
                _rebuild(layer, painter, cluster, !fresh);
            painter.setWorldTransform(_scene_to_layer(layer));
            for (const Pending *p : draw)
                _paint_item(painter, p->item);
        }
        layer.all_dirty = false;
        layer.dirty.clear();
    }
    _pending.clear();
    _update_live();
}

bool InkLayer::serves(const QRectF &scene_rect, double scale) const
{
    // Screens do not overlap, so their parts of the rectangle cover it
    // exactly when their areas add up to its own.
    double covered = 0.0;
    for (const Layer &layer : _layer_list) {
        const QRectF part = layer.screen.area & scene_rect;
        if (part.isEmpty())
            continue;
        if (std::abs(layer.screen.device_pixel_ratio - scale) > PIXEL_EPSILON)
            return false;
        covered += part.width() * part.height();
    }
    return covered >= scene_rect.width() * scene_rect.height() * (1.0 - PIXEL_EPSILON);
}

bool InkLayer::prepare_for(QPainter &painter, const QRectF &scene_rect, bool adopt_ratio, bool empty)
{
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || std::abs(device.m11() - device.m22()) > PIXEL_EPSILON)
        return false;
    const double scale = device.m11();
    if (!serves(scene_rect, scale)) {
        if (!adopt_ratio)
            return false;
        // A part that no screen covers is shown nowhere; the rest is
        // rebuilt at the painter's ratio.
        for (Layer &layer : _layer_list)
            if (layer.screen.area.intersects(scene_rect) && layer.screen.device_pixel_ratio != scale) {
                layer.screen.device_pixel_ratio = scale;
                layer.image = QImage();
                layer.live = QImage();
            }
    }
    for (const Layer &layer : _layer_list) {
        const QPointF origin = device.map(layer.screen.area.topLeft());
        if (layer.screen.area.intersects(scene_rect) && (!is_whole(origin.x()) || !is_whole(origin.y())))
            return false;
    }
    if (!empty) {
        update_layers();
        return true;
    }
    for (Layer &layer : _layer_list) {
        layer.image = QImage();
        layer.live = QImage();
    }
    invalidate_all();
    return true;
}

void InkLayer::blit(QPainter &painter, const QRectF &scene_rect, bool finished_ink) const
{
    const QTransform device = painter.deviceTransform();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    // Undo the device's own ratio too: the blit is device pixel for pixel.
    painter.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
    painter.setOpacity(1.0);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const Layer &layer : _layer_list) {
        const QRectF part = scene_rect & layer.screen.area;
        if (part.isEmpty())
            continue;
        const QPoint origin = device.map(layer.screen.area.topLeft()).toPoint();
        const QRect target = device.mapRect(part).toAlignedRect() & QRect(origin, layer.image.size());
        if (!target.isEmpty() && finished_ink)
            painter.drawImage(target.topLeft(), layer.image, target.translated(-origin));
        if (layer.live.isNull() || !_live)
            continue;
        const QRect live_target = target & QRect(origin + layer.live_origin, layer.live.size());
        if (live_target.isEmpty())
            continue;
        // A painter's state change costs about as much as a small blit.
        if (_live->opacity < 1.0)
            painter.setOpacity(_live->opacity);
        painter.drawImage(live_target.topLeft(), layer.live, live_target.translated(-origin - layer.live_origin));
        if (_live->opacity < 1.0)
            painter.setOpacity(1.0);
    }
    painter.restore();
}

std::optional<QImage> InkLayer::image_for(const QRectF &area)
{
    for (const Layer &layer : _layer_list)
        if (layer.screen.area == area) {
            update_layers();
            return layer.image;
        }
    return std::nullopt;
}

qsizetype InkLayer::memory_bytes() const
{
    qsizetype bytes = 0;
    for (const Layer &layer : _layer_list)
        bytes += layer.image.sizeInBytes() + layer.live.sizeInBytes();
    return bytes;
}
