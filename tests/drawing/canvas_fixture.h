/*
 * Builds scenes for the drawing tests and plays input into them. The mouse helpers all go through
 * mouse(), which sends a hand-made Qt event straight to the scene, so no view is needed.
 * rectangle() and stroke() put finished items on the scene without a history entry, so an entry
 * found later comes from what the test did. annotations() and items_of() read the result back in
 * stacking order.
 */
#pragma once
// A canvas scene with its history, driven through real scene mouse and key
// events so that the scene's dispatch to the tool is exercised too.
#include "drawing/history.h"
#include "drawing/items.h"
#include "drawing/tools.h"
#include "overlay/canvas_scene.h"

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>

#include <memory>
#include <vector>

struct Canvas {
    // Declared before the scene, which is given its address: members are destroyed in reverse
    // order, so the scene goes first.
    HistoryManager history;
    CanvasScene scene{&history};

    Canvas()
    {
        scene.setSceneRect(0, 0, 800, 600);
        // No view activates this scene, so it is told here that it is active; Qt ties keyboard
        // focus of items to that state.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&scene, &activate);
    }

    void use(ToolId id) { scene.set_tool(create_tool(id)); }
    template <class T>
    T &tool()
    {
        return *static_cast<T *>(scene.tool());
    }

    void mouse(QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(pos);
        event.setScreenPos(pos.toPoint());
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(buttons);
        // The button-down position is the event's own position, even for a move, so a tool cannot
        // read the start of a drag from it.
        event.setButtonDownScenePos(Qt::LeftButton, pos);
        QCoreApplication::sendEvent(&scene, &event);
    }
    void press(QPointF p) { mouse(QEvent::GraphicsSceneMousePress, p, Qt::LeftButton); }
    void move(QPointF p) { mouse(QEvent::GraphicsSceneMouseMove, p, Qt::LeftButton); }
    void hover(QPointF p) { mouse(QEvent::GraphicsSceneMouseMove, p, Qt::NoButton); }
    void release(QPointF p) { mouse(QEvent::GraphicsSceneMouseRelease, p, Qt::NoButton); }
    void drag(QPointF from, QPointF to, int steps = 1)
    {
        press(from);
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * (double(i) / steps));
        release(to);
    }
    bool key(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // Events are created accepted. Clearing the flag first lets the result tell whether
        // something took the key.
        event.setAccepted(false);
        QCoreApplication::sendEvent(&scene, &event);
        return event.isAccepted();
    }

    // Annotations on the scene, bottom-most first.
    std::vector<QGraphicsItem *> annotations() const
    {
        std::vector<QGraphicsItem *> found;
        for (QGraphicsItem *item : scene.items(Qt::AscendingOrder))
            if (is_annotation_item(item))
                found.push_back(item);
        return found;
    }
    template <class T>
    std::vector<T *> items_of() const
    {
        std::vector<T *> found;
        for (QGraphicsItem *item : scene.items(Qt::AscendingOrder))
            if (auto *cast = qgraphicsitem_cast<T *>(item))
                found.push_back(cast);
        return found;
    }

    template <class Item>
    std::shared_ptr<Item> add(std::shared_ptr<Item> item)
    {
        scene.addItem(item);
        return item;
    }
    std::shared_ptr<RectangleItem> rectangle(QPointF a, QPointF b, int width = 4)
    {
        auto item = std::make_shared<RectangleItem>("#ff0000", width);
        item->set_corners(a, b);
        return add(item);
    }
    std::shared_ptr<StrokeItem> stroke(const std::vector<QPointF> &points, std::vector<double> pressures = {},
                                       int width = 4)
    {
        auto item = std::make_shared<StrokeItem>("#0000ff", width, 0.5);
        // Pads missing pressures with the default and cuts surplus ones, so that both lists have
        // one entry per point.
        pressures.resize(points.size(), DEFAULT_PRESSURE);
        item->load_points(points, pressures);
        return add(item);
    }
};

// Points from `a` to `b` in `n` equal steps (n + 1 points).
inline std::vector<QPointF> line_points(QPointF a, QPointF b, int n)
{
    std::vector<QPointF> points;
    // `n` must be above zero, as it divides. From (100, 300) to (500, 300) with n = 10 the points
    // lie 40 apart.
    for (int i = 0; i <= n; ++i)
        points.push_back(a + (b - a) * (double(i) / n));
    return points;
}
