#pragma once
// What the annotation model needs from the document that holds it: the item
// registry (add, remove, the shared reference of an item on it, queries),
// and the drawing state a tool reads at a press. Commands, tools and the
// render guard see only this; the canvas scene implements it, so drawing/
// sits below the scene instead of beside it.
#include "drawing/item_types.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

class HistoryManager;

class DrawingCanvas {
public:
    virtual ~DrawingCanvas() = default;

    // ---- item registry
    // Adds with the ink switch in force; an item on another scene is taken
    // off that one first.
    virtual void addItem(const ItemPtr &item) = 0;
    // Puts back an item that was taken off this canvas where it stood in the
    // stacking (undo and redo bring back what they took); an item new to
    // the canvas goes on top, as with addItem.
    virtual void put_back(const ItemPtr &item) { addItem(item); }
    // Selection chrome: added visible whatever the ink switch says.
    virtual void add_chrome(const ItemPtr &item) = 0;
    // Takes the item off without destroying it and gives up the canvas's
    // reference, which is returned: the item dies here if the caller keeps
    // none.
    virtual ItemPtr removeItem(QGraphicsItem *item) = 0;
    ItemPtr removeItem(const ItemPtr &item) { return removeItem(item.get()); }
    // The canvas's reference to an item on it, or null.
    virtual ItemPtr item_ref(const QGraphicsItem *item) const = 0;
    virtual bool holds(const QGraphicsItem *item) const = 0;
    // Every item, hidden ones included.
    virtual QList<QGraphicsItem *> canvas_items(Qt::SortOrder order = Qt::DescendingOrder) const = 0;
    // The visible items whose shape meets `rect` or holds `pos`, topmost first.
    virtual QList<QGraphicsItem *> items_in(const QRectF &rect) const = 0;
    virtual QList<QGraphicsItem *> items_at(QPointF pos) const = 0;

    // ---- what is live: finished ink is kept as pixels, so the canvas must
    // know which items a gesture is still changing.
    // Adds an item of a gesture in progress (a stroke being drawn, a shape
    // being dragged out, a text being typed): painted above the finished ink
    // until it is taken off.
    virtual void add_live(const ItemPtr &item) = 0;
    // Takes an item on the canvas out of the finished ink while a gesture
    // moves or resizes it, and gives it back. Removal puts it down too.
    virtual void lift(const QGraphicsItem *item) = 0;
    virtual void put_down(const QGraphicsItem *item) = 0;
    // A finished item's position or transform changed outside a gesture.
    virtual void item_changed(const QGraphicsItem *item) = 0;
    // A live item grew, changing nothing of itself outside `scene_rect` (a
    // stroke being drawn got a segment).
    virtual void live_item_grew(const QGraphicsItem *item, const QRectF &scene_rect)
    {
        (void)item;
        (void)scene_rect;
    }
    // Takes `item` off and adds `pieces` (what an eraser left of it) in its
    // place in the stacking, in their order; put back later, they return
    // there. The pieces paint what the item painted except within `changed`
    // (scene coordinates), so a canvas may redraw only that.
    virtual void replace_with_pieces(QGraphicsItem *item, const std::vector<ItemPtr> &pieces, const QRectF &changed)
    {
        (void)changed;
        removeItem(item);
        for (const ItemPtr &piece : pieces)
            addItem(piece);
    }

    // ---- drawing state a tool reads
    virtual QString color() const = 0;
    virtual int pen_size() const = 0;
    virtual bool fill_enabled() const = 0;
    // 0..1; DEFAULT_PRESSURE for mouse input.
    virtual double current_pressure() const = 0;
    virtual HistoryManager *history() const = 0;
    // True while the canvas is being destroyed.
    virtual bool is_closing() const = 0;
    // Set by hidden_ui_chrome around renders into files and recordings.
    virtual void set_presentation_effects_suppressed(bool suppressed) = 0;

    // The QObject whose destruction ends this canvas (for CanvasRef).
    virtual QObject *lifetime_object() = 0;
};

// A weak reference to a canvas: null once the canvas is destroyed.
class CanvasRef final {
public:
    CanvasRef() = default;
    explicit CanvasRef(DrawingCanvas *canvas) : _canvas(canvas), _alive(canvas ? canvas->lifetime_object() : nullptr) {}
    DrawingCanvas *get() const { return _alive ? _canvas : nullptr; }
    DrawingCanvas *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    DrawingCanvas *_canvas = nullptr;
    QPointer<QObject> _alive;
};

// Takes `item` off whatever scene holds it (through the canvas interface
// when that scene is a canvas, so its reference is released too). Returns
// the canvas's reference, or null.
ItemPtr detach(QGraphicsItem *item);
// The canvas that holds `item`, or null.
DrawingCanvas *canvas_of(const QGraphicsItem *item);
inline ItemPtr detach(const ItemPtr &item)
{
    return detach(item.get());
}
