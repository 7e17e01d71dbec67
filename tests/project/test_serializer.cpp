/*
 * Checks that drawing items turn into JSON records and back without loss, and that hand-written
 * records get the expected defaults, rounding or error text. Items go through serialize_item,
 * which yields an optional record, and deserialize_item, which yields an item or throws
 * ProjectFileError. A slot whose name ends in _data is not a test: Qt Test calls it to build a
 * table, then runs the test of the same name once per row. The tests build their own items and
 * share no member state, so none depends on another having run.
 */
#include "drawing/history.h"
#include "drawing/items.h"
#include "overlay/canvas_scene.h"
#include "project/serializer.h"
#include "utils/exceptions.h"

#include <QtTest>

namespace {

Json parse(const char *text)
{
    return Json::parse(text);
}

// Keys come out in the record's own iteration order, which is what makes the field order testable.
// "type" before "pos" is not alphabetical, so a JSON type that sorted its keys would fail.
std::vector<std::string> keys_of(const Json &record)
{
    std::vector<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Returns the message of the ProjectFileError that reading throws. Other exception types are not
// caught here and fail the running test, so a raw JSON or conversion error cannot pass for a
// proper message.
QString error_of(const Json &record)
{
    try {
        deserialize_item(record);
    } catch (const ProjectFileError &error) {
        return QString::fromStdString(error.what());
    }
    return QStringLiteral("(no error)");
}

// Claims the rectangle's type number without being a RectangleItem.
class ImpostorRect : public QGraphicsRectItem {
public:
    // qgraphicsitem_cast goes by type() alone, so a writer that relied on it would take this
    // object for a RectangleItem and read members it does not have.
    int type() const override { return item_type::RECTANGLE; }
};

} // namespace

class TestSerializer : public QObject {
    Q_OBJECT
private slots:
    void records_have_the_fields_in_order_data();
    void records_have_the_fields_in_order();
    void pen_stroke_round_trip_keeps_every_field();
    void line_record_text_form();
    void widths_round_halves_to_even_data();
    void widths_round_halves_to_even();
    void optional_fields_take_their_defaults();
    void rectangle_dragged_backwards_is_stored_normalised();
    void filled_triangle_reads_back_in_its_pen_colour();
    void position_and_transform_survive();
    void saved_visible_false_does_not_hide();
    void only_the_seven_exact_classes_are_written();
    void malformed_records_fail_with_their_message_data();
    void malformed_records_fail_with_their_message();
};

void TestSerializer::records_have_the_fields_in_order_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("keys");
    // The four fields that open the record of each kind, ahead of the kind's own.
    const QStringList common = {"type", "pos", "transform", "visible"};
    // The cast to int matters because QTest requires a streamed value to have exactly the column's
    // type.
    QTest::newRow("stroke") << int(item_type::STROKE)
                            << common + QStringList{"color", "width", "opacity", "points", "pressures"};
    QTest::newRow("line") << int(item_type::LINE) << common + QStringList{"color", "width", "start", "end"};
    QTest::newRow("arrow") << int(item_type::ARROW) << common + QStringList{"color", "width", "start", "end"};
    const QStringList shape = common + QStringList{"color", "width", "filled", "rect"};
    QTest::newRow("rectangle") << int(item_type::RECTANGLE) << shape;
    QTest::newRow("circle") << int(item_type::CIRCLE) << shape;
    QTest::newRow("triangle") << int(item_type::TRIANGLE) << shape;
    QTest::newRow("text") << int(item_type::TEXT) << common + QStringList{"color", "text", "point_size"};
}

void TestSerializer::records_have_the_fields_in_order()
{
    QFETCH(int, kind);
    QFETCH(QStringList, keys);
    ItemPtr item;
    // The text kind is built by the default branch. A row for a new kind needs its own case here,
    // or it would get a TextItem and fail on the key list.
    switch (kind) {
    case item_type::STROKE: item = std::make_shared<StrokeItem>("#ff0000", 4); break;
    case item_type::LINE: item = std::make_shared<LineItem>("#ff0000", 4); break;
    case item_type::ARROW: item = std::make_shared<ArrowItem>("#ff0000", 4); break;
    case item_type::RECTANGLE: item = std::make_shared<RectangleItem>("#ff0000", 4); break;
    case item_type::CIRCLE: item = std::make_shared<CircleItem>("#ff0000", 4); break;
    case item_type::TRIANGLE: item = std::make_shared<TriangleItem>("#ff0000", 4); break;
    default: item = std::make_shared<TextItem>("#ff0000"); break;
    }
    // The item is as constructed, with no points, corners or text set, so fields have to be
    // written even when they are empty or hold defaults.
    const std::optional<Json> record = serialize_item(item.get());
    QVERIFY(record);
    QStringList got;
    for (const std::string &key : keys_of(*record))
        got << QString::fromStdString(key);
    QCOMPARE(got, keys);
    // Reading a written record gives the same record again.
    QCOMPARE(serialize_item(deserialize_item(*record).get()), record);
}

void TestSerializer::pen_stroke_round_trip_keeps_every_field()
{
    StrokeItem stroke("#00ff00", 6, HIGHLIGHTER_OPACITY);
    // Fractions, a negative coordinate and three different pressures, so that rounding, a lost
    // sign or a swapped pressure would show.
    stroke.load_points({{1, 2}, {3.5, 4.25}, {10, -7}}, {0.2, 0.5, 1.0});
    const ItemPtr back = deserialize_item(*serialize_item(&stroke));
    auto *read = qgraphicsitem_cast<StrokeItem *>(back.get());
    QVERIFY(read);
    QCOMPARE(read->color, QString("#00ff00"));
    QCOMPARE(read->width, 6);
    // The record's opacity must reach two places: the item's own field and the opacity Qt paints
    // with.
    QCOMPARE(read->opacity_value, HIGHLIGHTER_OPACITY);
    QCOMPARE(read->opacity(), HIGHLIGHTER_OPACITY);
    QCOMPARE(read->point_list(), stroke.point_list());
    QCOMPARE(read->pressure_list(), stroke.pressure_list());
    // The path is not among the record's fields, so reading has to rebuild it from what was
    // stored.
    QCOMPARE(read->path(), stroke.path());
}

void TestSerializer::line_record_text_form()
{
    // Upper-case hex goes in and lower case is expected out. Whole numbers must keep their
    // decimal, so the width 4 is written as 4.0. The comparison is of the full text, which also
    // fixes the spacing and the key order.
    LineItem line("#FF8800", 4);
    line.set_endpoints({1, 2}, {30.5, 40});
    QCOMPARE(QString::fromStdString(to_json_text(*serialize_item(&line))),
             QString(R"({"type": "line", "pos": [0.0, 0.0], "transform": [1.0, 0.0, 0.0, 1.0, 0.0, 0.0], )"
                     R"("visible": true, "color": "#ff8800", "width": 4.0, "start": [1.0, 2.0], "end": [30.5, 40.0]})"));
}

void TestSerializer::widths_round_halves_to_even_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("expected");
    for (const char *type : {"line", "stroke"}) {
        QTest::addRow("%s 4.0", type) << type << 4.0 << 4;
        // 2.5 is the telling row: halves to even gives 2, while the usual rounding up gives 3. The
        // 3.5 row gives 4 either way but catches plain truncation.
        QTest::addRow("%s 2.5", type) << type << 2.5 << 2;
        QTest::addRow("%s 3.5", type) << type << 3.5 << 4;
    }
}

void TestSerializer::widths_round_halves_to_even()
{
    QFETCH(QString, type);
    QFETCH(double, width);
    QFETCH(int, expected);
    // One record serves both types: a line needs start and end, a stroke needs points. Each reader
    // therefore has to ignore the fields meant for the other.
    Json record = parse(R"({"color": "#ff0000", "start": [0, 0], "end": [5, 5], "points": [[0, 0], [1, 1]]})");
    record["type"] = type.toStdString();
    record["width"] = width;
    const ItemPtr item = deserialize_item(record);
    // The cast gives null for a line, which sends it to the other branch. A stroke keeps its width
    // as an int, while a line's is read from its pen.
    if (auto *stroke = qgraphicsitem_cast<StrokeItem *>(item.get()))
        QCOMPARE(stroke->width, expected);
    else
        QCOMPARE(static_cast<LineItem *>(item.get())->pen().widthF(), double(expected));
}

void TestSerializer::optional_fields_take_their_defaults()
{
    // Absent, empty and null pressures must mean the same thing. Each fragment starts with a comma
    // because it is spliced in just before the record's closing brace.
    for (const char *pressures : {"", R"(, "pressures": [])", R"(, "pressures": null)"}) {
        const std::string text = std::string(R"({"type": "stroke", "color": "#123456", "width": 3, "points": [[0, 0], [1, 1], [2, 0]])")
                                 + pressures + "}";
        const ItemPtr item = deserialize_item(Json::parse(text));
        auto *stroke = qgraphicsitem_cast<StrokeItem *>(item.get());
        // The default is repeated once per point, so three points give three pressures and the two
        // lists keep equal length.
        QCOMPARE(stroke->pressure_list(), std::vector<double>(3, DEFAULT_PRESSURE));
        QCOMPARE(stroke->opacity_value, 1.0);
        QCOMPARE(stroke->pos(), QPointF(0, 0));
        QCOMPARE(stroke->transform(), QTransform());
    }
    const ItemPtr text = deserialize_item(parse(R"({"type": "text", "color": "#123456"})"));
    auto *read = qgraphicsitem_cast<TextItem *>(text.get());
    QCOMPARE(read->font().pointSize(), 20);
    QCOMPARE(read->toPlainText(), QString());
    // Point sizes are cut, not rounded: 31.9 gives 31. Widths follow the other rule, halves to
    // even.
    const ItemPtr sized = deserialize_item(parse(R"({"type": "text", "color": "#123456", "point_size": 31.9})"));
    QCOMPARE(static_cast<TextItem *>(sized.get())->font().pointSize(), 31);
    const ItemPtr plain = deserialize_item(parse(R"({"type": "triangle", "color": "#123456", "width": 2, "rect": [0, 0, 10, 10]})"));
    QCOMPARE(static_cast<TriangleItem *>(plain.get())->brush().style(), Qt::NoBrush);
    // Another length of transform keeps the identity.
    const ItemPtr odd = deserialize_item(parse(R"({"type": "line", "color": "#123456", "width": 2, "start": [0, 0], "end": [1, 1], "transform": [2, 0, 0, 2]})"));
    QCOMPARE(odd->transform(), QTransform());
}

void TestSerializer::rectangle_dragged_backwards_is_stored_normalised()
{
    RectangleItem rect("#ff0000", 4);
    // The drag starts at the bottom right corner. The record holds left, top, right and bottom,
    // here 100, 100, 200, 150, while QRectF takes a width and height: 200 - 100 = 100 and 150 -
    // 100 = 50.
    rect.set_corners({200, 150}, {100, 100});
    const Json record = *serialize_item(&rect);
    QCOMPARE(record["rect"], parse("[100.0, 100.0, 200.0, 150.0]"));
    QCOMPARE(static_cast<RectangleItem *>(deserialize_item(record).get())->rect(), QRectF(100, 100, 100, 50));
}

void TestSerializer::filled_triangle_reads_back_in_its_pen_colour()
{
    TriangleItem triangle("#00bcd4", 3);
    triangle.set_corners({10, 10}, {60, 40});
    // The record has only a true or false for the fill and no fill colour, so a filled shape comes
    // back with its pen colour. The same colour is used for both here, which makes the round trip
    // exact.
    triangle.set_filled(true, "#00bcd4");
    const Json record = *serialize_item(&triangle);
    QCOMPARE(record["filled"], Json(true));
    const ItemPtr back = deserialize_item(record);
    auto *read = static_cast<TriangleItem *>(back.get());
    QCOMPARE(read->brush().style(), Qt::SolidPattern);
    QCOMPARE(read->brush().color(), QColor("#00bcd4"));
    QCOMPARE(read->rect(), triangle.rect());
    // The polygon is not stored either; it has to be derived again from the rectangle.
    QCOMPARE(read->polygon(), triangle.polygon());
}

void TestSerializer::position_and_transform_survive()
{
    CircleItem circle("#ff0000", 4);
    circle.set_corners({0, 0}, {40, 20});
    circle.setPos(12.5, -3);
    circle.setTransform(QTransform(1.5, 0, 0, 0.75, 4, 8));
    const ItemPtr back = deserialize_item(*serialize_item(&circle));
    QCOMPARE(back->pos(), QPointF(12.5, -3));
    QCOMPARE(back->transform(), QTransform(1.5, 0, 0, 0.75, 4, 8));
    // Checks position and transform together. The 40 by 20 ellipse scales to 60 by 15 and moves by
    // (4 + 12.5, 8 - 3), so its rectangle starts at (16.5, 5) before any pen width is added.
    QCOMPARE(back->sceneBoundingRect(), circle.sceneBoundingRect());
}

void TestSerializer::saved_visible_false_does_not_hide()
{
    // Declared before the scene, which is given its address, so that it is destroyed after it.
    HistoryManager history;
    CanvasScene scene(&history);
    Json record = parse(R"({"type": "line", "visible": false, "color": "#ff0000", "width": 2, "start": [0, 0], "end": [9, 9]})");
    const ItemPtr item = deserialize_item(record);
    scene.addItem(item);
    QVERIFY(item->isVisible());
}

// An item with the right type number, a plain Qt item and a null pointer are each refused with an
// empty optional, not an exception, so a caller can skip them.
void TestSerializer::only_the_seven_exact_classes_are_written()
{
    ImpostorRect impostor;
    QGraphicsRectItem plain(0, 0, 5, 5);
    QVERIFY(!serialize_item(&impostor));
    QVERIFY(!serialize_item(&plain));
    QVERIFY(!serialize_item(nullptr));
}

void TestSerializer::malformed_records_fail_with_their_message_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("message");
    const QString bad = "Malformed annotation data in project file: ";
    QTest::newRow("3 points and 2 pressures")
        << R"({"type": "stroke", "color": "#ff0000", "width": 2, "points": [[0, 0], [1, 1], [2, 2]], "pressures": [1, 1]})"
        << bad + "points and pressures length mismatch: 3 vs 2";
    // The record has no other field, so the type must be checked before the colour is missed. The
    // unknown value is echoed as it was written: a string in quotes, the number 5 without.
    QTest::newRow("hexagon") << R"({"type": "hexagon"})" << "Unknown annotation type in project file: 'hexagon'";
    QTest::newRow("type as a number") << R"({"type": 5})" << "Unknown annotation type in project file: 5";
    QTest::newRow("no color") << R"({"type": "line", "width": 2, "start": [0, 0], "end": [1, 1]})" << bad + "'color'";
    QTest::newRow("no type") << R"({"color": "#ff0000"})" << bad + "'type'";
    QTest::newRow("not an object") << R"([1, 2])" << bad + "record is not an object";
    QTest::newRow("width as a string") << R"({"type": "line", "color": "#ff0000", "width": "2", "start": [0, 0], "end": [1, 1]})"
                                       << bad + "'width' is not a number";
    QTest::newRow("point of three numbers")
        << R"({"type": "stroke", "color": "#ff0000", "width": 2, "points": [[0, 0, 0]]})"
        << bad + "'points' is not a point of two numbers";
    QTest::newRow("rect of three numbers") << R"({"type": "circle", "color": "#ff0000", "width": 2, "rect": [0, 0, 1]})"
                                           << bad + "'rect' is not a list of four numbers";
    QTest::newRow("pos with one number")
        << R"({"type": "line", "color": "#ff0000", "width": 2, "start": [0, 0], "end": [1, 1], "pos": [4]})"
        << bad + "'pos' has fewer than two numbers";
    // Six entries is the right length, so the list is read and the string is an error. A list of
    // another length is ignored instead.
    QTest::newRow("transform with a string")
        << R"({"type": "line", "color": "#ff0000", "width": 2, "start": [0, 0], "end": [1, 1], "transform": [1, 0, 0, 1, 0, "x"]})"
        << bad + "'transform' is not a number";
    QTest::newRow("coordinate far off any screen")
        << R"({"type": "rectangle", "color": "#ff0000", "width": 2, "rect": [0, 0, 1e300, 1]})"
        << bad + "'rect' is out of range";
    // A stroke's width is an int, and converting 1e300 to int is undefined in C++, so the range
    // has to be checked before the conversion.
    QTest::newRow("huge width") << R"({"type": "stroke", "color": "#ff0000", "width": 1e300, "points": []})"
                                << bad + "'width' is out of range";
    QTest::newRow("negative width") << R"({"type": "stroke", "color": "#ff0000", "width": -3, "points": []})"
                                    << bad + "'width' is out of range";
    // 0.5 is above zero but is cut to 0, so the limit applies to the whole number.
    QTest::newRow("point size zero") << R"({"type": "text", "color": "#ff0000", "point_size": 0.5})"
                                     << bad + "'point_size' is out of range";
    // Null and an empty list count as no pressures, but a bare number is an error.
    QTest::newRow("pressures not a list")
        << R"({"type": "stroke", "color": "#ff0000", "width": 2, "points": [[0, 0]], "pressures": 1})"
        << bad + "'pressures' is not a list";
    // One character past the limit, so a check that is off by one would let it through.
    QTest::newRow("text too long") << QString(R"({"type": "text", "color": "#ff0000", "text": "%1"})")
                                          .arg(QString(int(MAX_TEXT_LENGTH) + 1, 'a'))
                                   << bad + "'text' is too long";
    // Only 80 of the 500 characters are shown, with the dots inside the quotes, so a damaged file
    // cannot produce an endless message.
    QTest::newRow("long unknown type is cut short")
        << QString(R"({"type": "%1"})").arg(QString(500, 'x')) << "Unknown annotation type in project file: '"
               + QString(80, 'x') + "...'";
}

void TestSerializer::malformed_records_fail_with_their_message()
{
    QFETCH(QString, record);
    QFETCH(QString, message);
    // Compared with the count before, not with zero, since the counter may include items from
    // elsewhere. A reader that fails halfway must release the item it had begun.
    const int before = annotation_items_alive();
    QCOMPARE(error_of(Json::parse(record.toStdString())), message);
    QCOMPARE(annotation_items_alive(), before);
}

// This main creates an application object before the tests run, which the text items and the scene
// need for fonts and painting.
QTEST_MAIN(TestSerializer)
#include "test_serializer.moc"
