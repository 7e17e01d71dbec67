#pragma once
// Selection chrome: feedback items that live on the canvas scene but are
// never annotations. Tools add them with DrawingCanvas::add_chrome (visible
// whatever the ink switch says), never wrap them in a command, and saving
// leaves them out. Every render of the scene into a file or a recording runs
// inside hidden_ui_chrome (render_guard.h), which hides them.
#include "drawing/item_types.h"

#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>


// The corner names, in the order handle_rects and handle_at use.
inline constexpr std::array<const char *, 4> HANDLE_CORNERS = {"top_left", "top_right", "bottom_left",
                                                               "bottom_right"};

// The dashed box with four square corner handles around the selected item.
// Never moved or transformed: its local coordinates are scene coordinates.
class SelectionHandles final : public QGraphicsRectItem, public InstanceCounter<SelectionHandles> {
public:
    enum { Type = item_type::SELECTION_HANDLES };

    SelectionHandles();
    int type() const override { return Type; }

    // `scene_rect`: the selected item's current scene bounding rectangle.
    void update_for_rect(const QRectF &scene_rect);
    // Corner name and its square (side SELECTION_HANDLE_SIZE, centred on the
    // corner), in HANDLE_CORNERS order.
    std::vector<std::pair<QString, QRectF>> handle_rects() const;
    // The first corner, in HANDLE_CORNERS order, whose square holds the
    // point (edges included).
    std::optional<QString> handle_at(QPointF scene_pos) const;

    // Grown by half a handle plus the pen width, so the corner squares that
    // stick out of the box are repainted and erased with it.
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    static constexpr const char *_HANDLE_COLOR = "#00bcd4";
    static constexpr const char *_BORDER_COLOR = "#00bcd4";
    static constexpr double _BORDER_WIDTH = 1.5;
};

// The eraser's red hover outline round what a press would erase, with the
// area inside washed out, so that the cut shows on red ink too. Never moved
// or transformed: its path is in scene coordinates.
class EraserHighlight final : public QGraphicsPathItem, public InstanceCounter<EraserHighlight> {
public:
    enum { Type = item_type::ERASER_HIGHLIGHT };

    EraserHighlight();
    int type() const override { return Type; }
    void update_for_path(const QPainterPath &scene_path);

private:
    static constexpr const char *_COLOR = "#ff5252";
    static constexpr double _WIDTH = 2.0;
    static constexpr const char *_WASH_COLOR = "#ffffff";
    static constexpr double _WASH_ALPHA = 0.55;
};

// The corner of `rect` diagonally opposite `corner`; any name other than
// "top_left", "top_right" or "bottom_left" counts as "bottom_right".
QPointF opposite_corner(const QRectF &rect, const QString &corner);
