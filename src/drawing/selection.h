#pragma once
// Selection chrome: feedback items that live on the canvas scene but are
// never annotations. Tools add them with CanvasScene::add_chrome (visible
// whatever the ink switch says), never wrap them in a command, and saving
// leaves them out. Every render of the scene into a file or a recording runs
// inside hidden_ui_chrome, which hides them and the live presentation effects.
#include "drawing/item_types.h"

#include <QGraphicsRectItem>
#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

class CanvasScene;

// The corner names, in the order handle_rects and handle_at use.
inline constexpr std::array<const char *, 4> HANDLE_CORNERS = {"top_left", "top_right", "bottom_left",
                                                               "bottom_right"};

// The dashed box with four square corner handles around the selected item.
// Never moved or transformed: its local coordinates are scene coordinates.
class SelectionHandles : public QGraphicsRectItem, public InstanceCounter<SelectionHandles> {
public:
    enum { Type = item_type::SELECTION_HANDLES };
    static constexpr const char *_HANDLE_COLOR = "#00bcd4";
    static constexpr const char *_BORDER_COLOR = "#00bcd4";
    static constexpr double _BORDER_WIDTH = 1.5;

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
};

// The eraser's red hover outline around the annotation it would hit.
class EraserHighlight : public QGraphicsRectItem, public InstanceCounter<EraserHighlight> {
public:
    enum { Type = item_type::ERASER_HIGHLIGHT };
    static constexpr const char *_COLOR = "#ff5252";
    static constexpr double _WIDTH = 2.0;

    EraserHighlight();
    int type() const override { return Type; }
    void update_for_rect(const QRectF &scene_rect);
};

// The corner of `rect` diagonally opposite `corner`; any name other than
// "top_left", "top_right" or "bottom_left" counts as "bottom_right".
QPointF opposite_corner(const QRectF &rect, const QString &corner);

// Scoped guard around a render of the scene into a file or a recording
// frame: hides every chrome item (remembering whether it was visible) and
// suppresses the presentation effects; the destructor restores both, also
// while a failed render unwinds. Guards do not nest: leaving any scope
// clears the suppression flag.
class hidden_ui_chrome {
public:
    explicit hidden_ui_chrome(CanvasScene &scene);
    ~hidden_ui_chrome();
    hidden_ui_chrome(const hidden_ui_chrome &) = delete;
    hidden_ui_chrome &operator=(const hidden_ui_chrome &) = delete;

private:
    struct Hidden {
        QGraphicsItem *item;
        ItemPtr ref; // keeps a shared chrome item alive until it is restored
        bool was_visible;
    };
    CanvasScene &_scene;
    std::vector<Hidden> _hidden;
};
