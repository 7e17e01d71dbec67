// The drawn overlay cursors: the eraser's circle and the pen tip are drawn
// at the size and colour they stand for, at the screen's pixel ratio.
#include "drawing/eraser_tool.h"
#include "overlay/tool_cursor.h"

#include <QBitmap>
#include <QtTest>

// Lets a ToolCursor be stored in a QVariant, which the kind columns and QFETCH rely on.
Q_DECLARE_METATYPE(ToolCursor)

namespace {

QImage image_of(const QCursor &cursor)
{
    // ARGB32 is not premultiplied, so a translucent tip still reads as its full colour and can be
    // held to the same limits as an opaque one. Coordinates in the result are device pixels.
    return cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Alpha along the row through the hot spot, `logical` units right of it.
int alpha_right_of_hot_spot(const QCursor &cursor, double logical, qreal ratio)
{
    const QImage image = image_of(cursor);
    // The hot spot is in logical units and the image in device pixels, so both it and the offset
    // are scaled: at 2x, a hot spot at 15 and an offset of 6 read column 30 + 12 = 42.
    const QPoint hot = cursor.hotSpot() * ratio;
    return qAlpha(image.pixel(hot.x() + static_cast<int>(std::floor(logical * ratio)), hot.y()));
}

} // namespace

class TestToolCursor : public QObject {
    Q_OBJECT
private slots:
    void eraser_is_a_circle_of_its_radius_data();
    void eraser_is_a_circle_of_its_radius();
    void pen_tip_shows_width_and_colour_data();
    void pen_tip_shows_width_and_colour();
    void system_shapes_data();
    void system_shapes();
};

void TestToolCursor::eraser_is_a_circle_of_its_radius_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("ratio");
    for (qreal ratio : {1.0, 2.0})
        for (int size : {2, 12})
            QTest::addRow("size %d at %gx", size, ratio) << size << ratio;
}

void TestToolCursor::eraser_is_a_circle_of_its_radius()
{
    QFETCH(int, size);
    QFETCH(qreal, ratio);
    // The expected radius comes from the eraser tool itself, so the cursor is held to the area
    // that is really erased.
    const double radius = EraserTool::radius_for_size(size);
    const QCursor cursor = make_tool_cursor({ToolCursor::ERASER, QStringLiteral("#ff0000"), size, ratio});
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.pixmap().devicePixelRatio(), ratio);
    // The pixmap must leave at least one unit around the circle, or the ring would be cut off, and
    // at most six, so that it stays close to the circle's size.
    const QSizeF logical = cursor.pixmap().deviceIndependentSize();
    QVERIFY2(logical.width() >= 2 * radius + 2 && logical.width() <= 2 * radius + 12,
             qPrintable(QString::number(logical.width())));
    // The hot spot is the centre; the ring lies on the erasing circle and
    // nothing is drawn between the centre dot and the ring.
    QCOMPARE(cursor.hotSpot().x() * 2 + 1, qRound(logical.width()));
    QVERIFY(alpha_right_of_hot_spot(cursor, radius, ratio) > 128);
    QVERIFY(alpha_right_of_hot_spot(cursor, radius + 1, ratio) > 128);
    // Halfway out must be empty, which rules out a filled disc; the next sample, three units
    // beyond the radius, limits the ring's thickness.
    QCOMPARE(alpha_right_of_hot_spot(cursor, radius / 2, ratio), 0);
    QCOMPARE(alpha_right_of_hot_spot(cursor, radius + 3, ratio), 0);
}

void TestToolCursor::pen_tip_shows_width_and_colour_data()
{
    QTest::addColumn<ToolCursor>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("alpha");
    // Width is in logical units, so the same pen expects 12 at both ratios. The highlighter gets
    // there as 4 * 3, and its alpha of 89 is about 35 % of 255.
    QTest::newRow("pen 12") << ToolCursor::PEN_TIP << 12 << 1.0 << 12.0 << 255;
    QTest::newRow("pen 12 at 2x") << ToolCursor::PEN_TIP << 12 << 2.0 << 12.0 << 255;
    QTest::newRow("highlighter 4: three times wider, translucent") << ToolCursor::HIGHLIGHTER_TIP << 4 << 1.0 << 12.0
                                                                   << 89;
}

void TestToolCursor::pen_tip_shows_width_and_colour()
{
    QFETCH(ToolCursor, kind);
    QFETCH(int, size);
    QFETCH(qreal, ratio);
    QFETCH(double, width);
    QFETCH(int, alpha);
    QCOMPARE(pen_tip_diameter(kind, size), width);
    const QCursor cursor = make_tool_cursor({kind, QStringLiteral("#00ff00"), size, ratio});
    const QImage image = image_of(cursor);
    const QPoint hot = cursor.hotSpot() * ratio;
    const QColor centre = image.pixelColor(hot);
    // A few steps of tolerance absorb rounding when a translucent colour is stored premultiplied
    // and converted back.
    QVERIFY(std::abs(centre.alpha() - alpha) <= 3);
    QCOMPARE(centre.toRgb().green() > 200 && centre.red() < 40 && centre.blue() < 40, true);
    // Still the pen's colour near the edge of the dot; the rings beyond it.
    const QColor inside = image.pixelColor(hot + QPoint(int((width / 2 - 1.5) * ratio), 0));
    // For width 12 the sample is 4.5 units out, pixel 4 at 1x and pixel 9 at 2x, still within the
    // radius of 6.
    QVERIFY(inside.green() > 200 && inside.red() < 40);
    // A light and a dark ring just outside it, for light and dark slides.
    bool light = false, dark = false;
    // Scans a span instead of fixed pixels, so neither the order nor the exact place of the two
    // rings matters: width 12 covers offsets 6 to 9 at 1x and 13 to 19 at 2x.
    for (int x = int((width / 2 + 0.5) * ratio); x <= int((width / 2 + 3.5) * ratio); ++x) {
        const QColor ring = image.pixelColor(hot + QPoint(x, 0));
        // Only nearly opaque greys count; blended edge pixels and those still tinted by the pen's
        // green are passed over.
        if (ring.alpha() < 230 || std::abs(ring.red() - ring.green()) > 10)
            continue;
        light = light || ring.red() > 230;
        dark = dark || ring.red() < 40;
    }
    QVERIFY(light && dark);
}

void TestToolCursor::system_shapes_data()
{
    QTest::addColumn<ToolCursor>("kind");
    QTest::addColumn<Qt::CursorShape>("shape");
    QTest::newRow("arrow") << ToolCursor::ARROW << Qt::ArrowCursor;
    QTest::newRow("text: I-beam") << ToolCursor::TEXT << Qt::IBeamCursor;
    QTest::newRow("move") << ToolCursor::MOVE << Qt::SizeAllCursor;
    QTest::newRow("top-left and bottom-right handles") << ToolCursor::RESIZE_FDIAG << Qt::SizeFDiagCursor;
    QTest::newRow("top-right and bottom-left handles") << ToolCursor::RESIZE_BDIAG << Qt::SizeBDiagCursor;
    QTest::newRow("laser: none") << ToolCursor::HIDDEN << Qt::BlankCursor;
    // The crosshair is the one row that expects a bitmap; the others map to shapes Qt already has.
    QTest::newRow("shapes: drawn crosshair") << ToolCursor::CROSSHAIR << Qt::BitmapCursor;
}

void TestToolCursor::system_shapes()
{
    QFETCH(ToolCursor, kind);
    QFETCH(Qt::CursorShape, shape);
    QCOMPARE(make_tool_cursor({kind, QStringLiteral("#ff0000"), 4, 1.0}).shape(), shape);
}

// Supplies the application object that must exist before pixmaps and cursors can be made.
QTEST_MAIN(TestToolCursor)
#include "test_tool_cursor.moc"
