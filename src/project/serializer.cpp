/*
 * Turns one annotation item into a JSON record and back. Writing copies the item's state into an
 * ItemSnapshot with snapshot_item, and record_from_snapshot builds the JSON from that copy alone;
 * serialize_item runs both in turn. Reading starts at deserialize_item, which picks a builder by
 * the record's type, then lets apply_placement set position and transform. The small readers at
 * the top check single values and throw through malformed, so the builders can rely on what they
 * get. Both directions must agree on key names and on the order of numbers in lists.
 */
#include "project/serializer.h"

#include "drawing/items.h"
#include "settings/settings_manager.h"
#include "utils/exceptions.h"

#include <QFont>

#include <cmath>
#include <typeinfo>

namespace {

[[noreturn]] void malformed(const std::string &detail)
{
    throw ProjectFileError("Malformed annotation data in project file: " + detail);
}

std::string quoted(const char *key)
{
    return std::string("'") + key + "'";
}

// The reference points into `record` and must not outlive it. A key holding null passes here and
// is refused by the type check that the caller makes next.
const Json &required(const Json &record, const char *key)
{
    const auto found = record.find(key);
    if (found == record.end())
        malformed(quoted(key));
    return *found;
}

// A missing key and an explicit null both give nullptr, so the caller keeps its default. The
// pointer leads into `record`.
const Json *optional_field(const Json &record, const char *key)
{
    const auto found = record.find(key);
    return found == record.end() || found->is_null() ? nullptr : &*found;
}

double number(const Json &value, const char *what)
{
    if (!value.is_number())
        malformed(quoted(what) + " is not a number");
    const double result = value.get<double>();
    // NaN would slip through later range checks such as `size < 1.0 || size > MAX_POINT_SIZE`,
    // because both comparisons are false for it.
    if (!std::isfinite(result))
        malformed(quoted(what) + " is not a finite number");
    return result;
}

double coordinate(const Json &value, const char *what)
{
    const double result = number(value, what);
    if (std::abs(result) > MAX_COORDINATE)
        malformed(quoted(what) + " is out of range");
    return result;
}

QPointF point(const Json &value, const char *what)
{
    if (!value.is_array() || value.size() != 2)
        malformed(quoted(what) + " is not a point of two numbers");
    return {coordinate(value[0], what), coordinate(value[1], what)};
}

QString text_value(const Json &value, const char *what)
{
    if (!value.is_string())
        malformed(quoted(what) + " is not a string");
    const std::string &text = value.get_ref<const std::string &>();
    // Checked on a reference, before the text is copied. The limit counts UTF-8 bytes: 600,000
    // two-byte letters make 1,200,000 and are refused.
    if (text.size() > MAX_TEXT_LENGTH)
        malformed(quoted(what) + " is too long");
    return QString::fromStdString(text);
}

// Whole pixels, halves to even.
int pen_width(const Json &record)
{
    const double width = number(required(record, "width"), "width");
    // Must come before the cast below, since converting a double outside int's range is undefined.
    if (width < 0.0 || width > MAX_PEN_WIDTH)
        malformed("'width' is out of range");
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(width));
}

// A type value as an error shows it: a string in single quotes, anything
// else as its JSON text; cut short, since the message goes into a box.
std::string shown_type(const Json &type)
{
    constexpr std::size_t LIMIT = 80;
    std::string shown = type.is_string() ? type.get<std::string>() : to_json_text(type);
    // Cut before the quotes are added: a type name of 100 bytes shows as 80 bytes, three dots and
    // two quotes, 85 in all.
    if (shown.size() > LIMIT)
        shown = shown.substr(0, LIMIT) + "...";
    return type.is_string() ? "'" + shown + "'" : shown;
}

ItemPtr build_stroke(const Json &record)
{
    const QString color = text_value(required(record, "color"), "color");
    const int width = pen_width(record);
    double opacity = 1.0;
    if (const Json *value = optional_field(record, "opacity"))
        opacity = number(*value, "opacity");

    const Json &points_value = required(record, "points");
    if (!points_value.is_array())
        malformed("'points' is not a list");
    // Comes before the reserve, which therefore never asks for more than the limit.
    if (points_value.size() > MAX_STROKE_POINTS)
        malformed("too many points in a stroke: " + std::to_string(points_value.size()));
    std::vector<QPointF> points;
    points.reserve(points_value.size());
    for (const Json &p : points_value)
        points.push_back(point(p, "points"));

    std::vector<double> pressures;
    const Json *pressures_value = optional_field(record, "pressures");
    if (pressures_value && !pressures_value->is_array())
        malformed("'pressures' is not a list");
    // Pressures pair with points by index, so a list that isn't empty must have the same length: 3
    // points with 2 pressures is an error. A missing, null or empty list gives each point
    // DEFAULT_PRESSURE.
    if (pressures_value && !pressures_value->empty()) {
        if (pressures_value->size() != points.size())
            malformed("points and pressures length mismatch: " + std::to_string(points.size()) + " vs "
                      + std::to_string(pressures_value->size()));
        pressures.reserve(points.size());
        for (const Json &p : *pressures_value)
            pressures.push_back(number(p, "pressures"));
    } else {
        pressures.assign(points.size(), DEFAULT_PRESSURE);
    }

    auto stroke = std::make_shared<StrokeItem>(color, width, opacity);
    stroke->load_points(points, pressures);
    return stroke;
}

template <class T>
ItemPtr build_line_or_arrow(const Json &record)
{
    const QString color = text_value(required(record, "color"), "color");
    const int width = pen_width(record);
    const QPointF start = point(required(record, "start"), "start");
    const QPointF end = point(required(record, "end"), "end");
    auto item = std::make_shared<T>(color, width);
    item->set_endpoints(start, end);
    return item;
}

// T is one of the three shape classes. The four numbers are two opposite corners, not a corner and
// a size, as rect_to_list writes them.
template <class T>
ItemPtr build_shape(const Json &record)
{
    const QString color = text_value(required(record, "color"), "color");
    const int width = pen_width(record);
    const Json *filled_value = optional_field(record, "filled");
    // Missing or null means not filled; other values go by json_truth instead of a strict boolean
    // check.
    const bool filled = filled_value && json_truth(*filled_value);
    const Json &rect = required(record, "rect");
    if (!rect.is_array() || rect.size() != 4)
        malformed("'rect' is not a list of four numbers");
    const QPointF top_left(coordinate(rect[0], "rect"), coordinate(rect[1], "rect"));
    const QPointF bottom_right(coordinate(rect[2], "rect"), coordinate(rect[3], "rect"));
    auto item = std::make_shared<T>(color, width);
    item->set_corners(top_left, bottom_right);
    item->set_filled(filled, color);
    return item;
}

ItemPtr build_text(const Json &record)
{
    const QString color = text_value(required(record, "color"), "color");
    QString text;
    if (const Json *value = optional_field(record, "text"))
        text = text_value(*value, "text");
    std::optional<int> point_size;
    if (const Json *value = optional_field(record, "point_size")) {
        // The fraction is cut before the range check: 12.9 becomes 12, 10000.5 still passes as
        // 10000, and 0.5 becomes 0 and is refused.
        const double size = std::trunc(number(*value, "point_size"));
        if (size < 1.0 || size > MAX_POINT_SIZE)
            malformed("'point_size' is out of range");
        point_size = static_cast<int>(size);
    }
    auto item = point_size ? std::make_shared<TextItem>(color, TextItem::FinishCallback{}, *point_size)
                           : std::make_shared<TextItem>(color);
    item->setPlainText(text);
    return item;
}

void apply_placement(QGraphicsItem &item, const Json &record)
{
    if (const Json *pos = optional_field(record, "pos")) {
        if (!pos->is_array())
            malformed("'pos' is not a list");
        // An empty list counts as no position. Numbers after the second are ignored: [5, 6, 7]
        // places the item at (5, 6).
        if (!pos->empty()) {
            if (pos->size() < 2)
                malformed("'pos' has fewer than two numbers");
            item.setPos(coordinate((*pos)[0], "pos"), coordinate((*pos)[1], "pos"));
        }
    }
    if (const Json *t = optional_field(record, "transform")) {
        if (!t->is_array())
            malformed("'transform' is not a list");
        // Only a list of six is applied, in the order _transform_to_list writes: a plain move by
        // (30, 40) is [1, 0, 0, 1, 30, 40]. The coordinate bound holds for the scale entries as
        // well as the offsets.
        if (t->size() == 6) {
            double m[6];
            for (int i = 0; i < 6; ++i)
                m[i] = coordinate((*t)[static_cast<std::size_t>(i)], "transform");
            item.setTransform(QTransform(m[0], m[1], m[2], m[3], m[4], m[5]));
        }
    }
}

// The type number alone would also accept a subclass that inherits type(); comparing the dynamic
// class rules that out. `item` must not be null.
template <class T>
bool is_exactly(const QGraphicsItem *item)
{
    return item->type() == T::Type && typeid(*item) == typeid(T);
}

// The reverse of the name chain in deserialize_item, so a new kind needs an entry in both. An
// unlisted kind would be written as text.
std::string_view type_name(int kind)
{
    switch (kind) {
    case item_type::STROKE: return TYPE_STROKE;
    case item_type::LINE: return TYPE_LINE;
    case item_type::ARROW: return TYPE_ARROW;
    case item_type::RECTANGLE: return TYPE_RECTANGLE;
    case item_type::CIRCLE: return TYPE_CIRCLE;
    case item_type::TRIANGLE: return TYPE_TRIANGLE;
    default: return TYPE_TEXT;
    }
}

template <class T>
void snapshot_pen(const T &item, ItemSnapshot &out)
{
    out.color = item.pen().color().name();
    out.width = item.pen().widthF();
}

template <class T>
void snapshot_shape(const T &item, ItemSnapshot &out)
{
    snapshot_pen(item, out);
    // The flag is derived from the brush: any style but NoBrush counts as filled.
    out.filled = item.brush().style() != Qt::NoBrush;
    out.rect = item.rect();
}

// Corners, not a size: QRectF(10, 20, 30, 40) becomes [10, 20, 40, 60].
Json rect_to_list(const QRectF &rect)
{
    return Json::array({rect.left(), rect.top(), rect.right(), rect.bottom()});
}

} // namespace

Json _transform_to_list(const QTransform &t)
{
    return Json::array({t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()});
}

Json _point_to_list(QPointF point)
{
    return Json(Json::array_t{Json(point.x()), Json(point.y())});
}

// Tests the classes in turn and copies only the fields that the matching one uses; the others keep
// their defaults. The values common to all kinds are filled in at the end, reached only for a
// recognised item.
std::optional<ItemSnapshot> snapshot_item(const QGraphicsItem *item)
{
    if (!item)
        return std::nullopt;
    ItemSnapshot out;
    if (is_exactly<StrokeItem>(item)) {
        const auto &stroke = static_cast<const StrokeItem &>(*item);
        out.color = stroke.color;
        out.width = stroke.width;
        out.opacity = stroke.opacity_value;
        out.points = stroke.point_list();
        out.pressures = stroke.pressure_list();
    } else if (is_exactly<LineItem>(item) || is_exactly<ArrowItem>(item)) {
        const auto &line = static_cast<const QGraphicsLineItem &>(*item);
        snapshot_pen(line, out);
        out.start = line.line().p1();
        out.end = line.line().p2();
    } else if (is_exactly<RectangleItem>(item)) {
        snapshot_shape(static_cast<const RectangleItem &>(*item), out);
    } else if (is_exactly<CircleItem>(item)) {
        snapshot_shape(static_cast<const CircleItem &>(*item), out);
    } else if (is_exactly<TriangleItem>(item)) {
        snapshot_shape(static_cast<const TriangleItem &>(*item), out);
    } else if (is_exactly<TextItem>(item)) {
        const auto &text = static_cast<const TextItem &>(*item);
        out.color = text.defaultTextColor().name();
        out.text = text.toPlainText();
        out.point_size = text.font().pointSize();
    } else {
        return std::nullopt;
    }
    out.kind = item->type();
    out.pos = item->pos();
    out.transform = item->transform();
    out.visible = item->isVisible();
    return out;
}

// Needs no item, so the original may have changed or gone by now. The first keys are common to all
// kinds; the switch adds the rest under the names the builders read.
Json record_from_snapshot(const ItemSnapshot &s)
{
    Json record = Json::object();
    record["type"] = std::string(type_name(s.kind));
    record["pos"] = _point_to_list(s.pos);
    record["transform"] = _transform_to_list(s.transform);
    record["visible"] = s.visible;
    record["color"] = json_from(s.color);
    switch (s.kind) {
    case item_type::STROKE: {
        // A stroke's width goes out as a whole number, 4 and not 4.0, while lines and shapes keep
        // the double.
        record["width"] = static_cast<int>(s.width);
        record["opacity"] = s.opacity;
        Json::array_t points;
        points.reserve(s.points.size());
        for (QPointF p : s.points)
            points.push_back(_point_to_list(p));
        record["points"] = std::move(points);
        // Unless empty, this must be as long as the points, or build_stroke refuses the record.
        record["pressures"] = Json(Json::array_t(s.pressures.begin(), s.pressures.end()));
        break;
    }
    case item_type::LINE:
    case item_type::ARROW:
        record["width"] = s.width;
        record["start"] = _point_to_list(s.start);
        record["end"] = _point_to_list(s.end);
        break;
    case item_type::RECTANGLE:
    case item_type::CIRCLE:
    case item_type::TRIANGLE:
        record["width"] = s.width;
        record["filled"] = s.filled;
        record["rect"] = rect_to_list(s.rect);
        break;
    default:
        record["text"] = json_from(s.text);
        record["point_size"] = s.point_size;
        break;
    }
    return record;
}

std::optional<Json> serialize_item(const QGraphicsItem *item)
{
    const std::optional<ItemSnapshot> snapshot = snapshot_item(item);
    if (!snapshot)
        return std::nullopt;
    return record_from_snapshot(*snapshot);
}

// The object check comes first because the field readers look up keys. If a later step throws,
// `item` releases what was built so far.
ItemPtr deserialize_item(const Json &record)
{
    if (!record.is_object())
        malformed("record is not an object");
    const Json &type = required(record, "type");
    // A view into the record's own string, valid while `record` lives. A type that isn't a string
    // is refused before the name is compared.
    const std::string_view name = type.is_string() ? std::string_view(type.get_ref<const std::string &>()) : "";
    ItemPtr item;
    if (!type.is_string())
        throw ProjectFileError("Unknown annotation type in project file: " + shown_type(type));
    if (name == TYPE_STROKE)
        item = build_stroke(record);
    else if (name == TYPE_LINE)
        item = build_line_or_arrow<LineItem>(record);
    else if (name == TYPE_ARROW)
        item = build_line_or_arrow<ArrowItem>(record);
    else if (name == TYPE_RECTANGLE)
        item = build_shape<RectangleItem>(record);
    else if (name == TYPE_CIRCLE)
        item = build_shape<CircleItem>(record);
    else if (name == TYPE_TRIANGLE)
        item = build_shape<TriangleItem>(record);
    else if (name == TYPE_TEXT)
        item = build_text(record);
    else
        throw ProjectFileError("Unknown annotation type in project file: " + shown_type(type));
    apply_placement(*item, record);
    return item;
}
