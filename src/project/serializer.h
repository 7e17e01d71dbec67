#pragma once
// One annotation item <-> one plain JSON record. Persistence lives here, not
// in the item classes. Reading fails loudly: an unknown type or a missing or
// malformed field raises ProjectFileError, so a file never loads partly.
//
// Writing goes in two steps so that the autosave can do the costly half off
// the main thread: snapshot_item copies what a record needs out of the item
// (cheap, main thread), record_from_snapshot builds the JSON (any thread).
#include "drawing/item_types.h"
#include "utils/json_text.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>
#include <string_view>
#include <vector>

inline constexpr std::string_view TYPE_STROKE = "stroke";
inline constexpr std::string_view TYPE_LINE = "line";
inline constexpr std::string_view TYPE_ARROW = "arrow";
inline constexpr std::string_view TYPE_RECTANGLE = "rectangle";
inline constexpr std::string_view TYPE_CIRCLE = "circle";
inline constexpr std::string_view TYPE_TRIANGLE = "triangle";
inline constexpr std::string_view TYPE_TEXT = "text";

// What a hostile record may ask for. Far above any real drawing (a long
// freehand stroke has some thousands of points), low enough that building
// the item stays bounded in time and memory.
inline constexpr std::size_t MAX_STROKE_POINTS = 10'000'000;
inline constexpr std::size_t MAX_TEXT_LENGTH = 1'000'000;   // UTF-8 bytes of "text" or "color"
inline constexpr double MAX_COORDINATE = 1e7;               // |x| of any point, position or transform entry
inline constexpr double MAX_PEN_WIDTH = 10'000.0;
inline constexpr int MAX_POINT_SIZE = 10'000;

// The plain values of one annotation, detached from the item.
struct ItemSnapshot {
    int kind = 0; // item_type::STROKE ... item_type::TEXT
    QPointF pos;
    QTransform transform;
    bool visible = true;
    QString color;
    double width = 0.0;
    double opacity = 1.0;                 // stroke
    std::vector<QPointF> points;          // stroke
    std::vector<double> pressures;        // stroke
    QPointF start, end;                   // line, arrow
    bool filled = false;                  // shapes
    QRectF rect;                          // shapes
    QString text;                         // text
    int point_size = 0;                   // text
};

// Null when `item` is not exactly one of the seven annotation classes.
std::optional<ItemSnapshot> snapshot_item(const QGraphicsItem *item);
Json record_from_snapshot(const ItemSnapshot &snapshot);
// Null when `item` is not exactly one of the seven annotation classes.
std::optional<Json> serialize_item(const QGraphicsItem *item);

// A new item, on no scene. Raises ProjectFileError.
ItemPtr deserialize_item(const Json &record);

// Internal helpers, exposed for the tests.
Json _transform_to_list(const QTransform &transform);
Json _point_to_list(QPointF point);
