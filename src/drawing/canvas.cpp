/*
 * Finds the canvas behind an item by casting its scene, and prefers that canvas when taking the
 * item off.
 */
#include "drawing/canvas.h"

#include <QGraphicsScene>

ItemPtr detach(QGraphicsItem *item)
{
    if (!item || !item->scene())
        return nullptr;
    if (auto *canvas = dynamic_cast<DrawingCanvas *>(item->scene()))
        return canvas->removeItem(item);
    item->scene()->removeItem(item);
    return nullptr;
}

DrawingCanvas *canvas_of(const QGraphicsItem *item)
{
    return item ? dynamic_cast<DrawingCanvas *>(item->scene()) : nullptr;
}
