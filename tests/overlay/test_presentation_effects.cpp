/*
 * Paints each presentation effect onto a transparent in-memory image and reads single pixels back
 * to check its geometry and opacity. For the laser, the magnifier and the ripple, a size helper is
 * compared with its expected value first, and the painted pixels are then sampled at distances
 * that fit that value. Each painter is ended before its image is read. The last case instead keeps
 * one painter across four effects and checks that its pen, brush and clipping survive them.
 */
#include "overlay/presentation_effects.h"

#include <QPainter>
#include <QtTest>

namespace {

QImage canvas(int size = 200)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves new pixels uninitialised, so without this fill the alpha checks and the
    // whole-image comparison would read garbage.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with the suffix _data adds.
class TestPresentationEffects : public QObject {
    Q_OBJECT
private slots:
    void laser_radius_follows_phase_data();
    void laser_radius_follows_phase();
    void spotlight_darkens_only_outside_the_hole();
    void spotlight_near_edge_is_clipped_to_rect();
    void magnifier_without_image_draws_nothing();
    void magnifier_lens_size_data();
    void magnifier_lens_size();
    void ripple_ring_data();
    void ripple_ring();
    void painters_restore_state();
};

void TestPresentationEffects::laser_radius_follows_phase_data()
{
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("radius");
    // The rows fit 7 + 3 * sin(phase), so the radius swings between 4 and 10.
    QTest::newRow("rest") << 0.0 << 7.0;
    QTest::newRow("peak") << M_PI / 2 << 10.0;
    QTest::newRow("trough") << 3 * M_PI / 2 << 4.0;
}

void TestPresentationEffects::laser_radius_follows_phase()
{
    QFETCH(double, phase);
    QFETCH(double, radius);
    QVERIFY(qAbs(laser_pointer_radius(phase) - radius) < 1e-9);
    QImage image = canvas();
    QPainter painter(&image);
    paint_laser_pointer(painter, {100, 100}, phase);
    painter.end();
    // Two pixels inside the edge keeps the sample off the smoothed border: radius 7 reads x = 105,
    // which must be opaque.
    const QColor dot = QColor::fromRgba(image.pixel(100 + int(radius) - 2, 100));
    QCOMPARE(dot.alpha(), 255);
    QCOMPARE(qRed(image.pixel(100, 100)), 255);
    QCOMPARE(qGreen(image.pixel(100, 100)), 0x17);
    const int in_glow = qAlpha(image.pixel(100 + int(radius) + 2, 100));
    QCOMPARE(in_glow, 60);
    // The glow ends at 2.2 times the radius: for radius 7 that is 15.4, so x = 117 must be
    // untouched.
    QCOMPARE(qAlpha(image.pixel(100 + int(2.2 * radius) + 2, 100)), 0);
}

void TestPresentationEffects::spotlight_darkens_only_outside_the_hole()
{
    QImage image = canvas(400);
    QPainter painter(&image);
    paint_spotlight(painter, QRectF(0, 0, 400, 400), {200, 200});
    painter.end();
    QCOMPARE(qAlpha(image.pixel(200, 200)), 0);
    QCOMPARE(qAlpha(image.pixel(200, 60)), 0);   // 140 from the centre
    // Together with the sample at 140 this brackets the edge of the hole, which must lie between
    // 140 and 160 from the centre.
    QCOMPARE(qAlpha(image.pixel(200, 40)), 190); // 160 from the centre
    QCOMPARE(qAlpha(image.pixel(5, 5)), 190);
    QCOMPARE(qRed(image.pixel(5, 5)), 0);
}

void TestPresentationEffects::spotlight_near_edge_is_clipped_to_rect()
{
    QImage image = canvas(400);
    QPainter painter(&image);
    // Repainting only the right half: nothing left of it is touched.
    paint_spotlight(painter, QRectF(200, 0, 200, 400), {210, 200});
    painter.end();
    // About 220 from the hole's centre, so this pixel would be dark if the rectangle did not limit
    // the painting.
    QCOMPARE(qAlpha(image.pixel(100, 10)), 0);
    QCOMPARE(qAlpha(image.pixel(390, 10)), 190);
    QCOMPARE(qAlpha(image.pixel(250, 200)), 0);
}

void TestPresentationEffects::magnifier_without_image_draws_nothing()
{
    QImage image = canvas();
    QPainter painter(&image);
    paint_magnifier(painter, {100, 100}, std::nullopt);
    paint_magnifier(painter, {100, 100}, QPixmap());
    painter.end();
    QImage empty = canvas();
    QCOMPARE(image, empty);
}

void TestPresentationEffects::magnifier_lens_size_data()
{
    QTest::addColumn<double>("ratio");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("150 %") << 1.5;
    QTest::newRow("200 %") << 2.0;
}

void TestPresentationEffects::magnifier_lens_size()
{
    QFETCH(double, ratio);
    // The grab covers 120 logical units at each ratio (120, 180 or 240 pixels), so a 300 unit lens
    // means a magnification of 2.5.
    QPixmap grab(int(120 * ratio), int(120 * ratio));
    grab.fill(Qt::green);
    // Without the ratio, the 240 pixel grab would count as 240 logical units and the lens would
    // come out twice as wide.
    grab.setDevicePixelRatio(ratio);
    QCOMPARE(magnifier_lens_diameter(grab), 300.0);
    QImage image = canvas(400);
    QPainter painter(&image);
    paint_magnifier(painter, {200, 200}, grab);
    painter.end();
    QCOMPARE(image.pixel(200, 200), qRgba(0, 255, 0, 255));
    QCOMPARE(image.pixel(200, 60), qRgba(0, 255, 0, 255)); // 140 from centre: inside
    const QColor rim = QColor::fromRgba(image.pixel(200, 50)); // on the rim
    QCOMPARE(rim.red(), 0xf2);
    QCOMPARE(qAlpha(image.pixel(200, 46)), 0); // outside the lens
    // 140 left and 140 up is inside the lens's bounding square but about 198 from the centre,
    // beyond its radius of 150.
    QCOMPARE(qAlpha(image.pixel(60, 60)), 0);  // lens corner, outside the circle
}

void TestPresentationEffects::ripple_ring_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("radius");
    QTest::addColumn<int>("alpha");
    QTest::newRow("just clicked") << 0.0 << 0.0 << 255;
    // Radius grows as 40 * progress while alpha falls as 255 * (1 - progress): 127.5 rounds to 128
    // here. Progress outside 0 to 1 counts as the nearer end.
    QTest::newRow("half way") << 0.5 << 20.0 << 128;
    QTest::newRow("gone") << 1.0 << 40.0 << 0;
    QTest::newRow("past the end") << 1.5 << 40.0 << 0;
    QTest::newRow("negative is zero") << -0.3 << 0.0 << 255;
}

void TestPresentationEffects::ripple_ring()
{
    QFETCH(double, progress);
    QFETCH(double, radius);
    QFETCH(int, alpha);
    const auto [r, a] = click_ripple_ring(progress);
    QCOMPARE(r, radius);
    QCOMPARE(a, alpha);
    QImage image = canvas();
    QPainter painter(&image);
    paint_click_ripple(painter, {100, 100}, progress);
    painter.end();
    if (radius == 0.0)
        return; // Qt rasterises a zero-sized ellipse to nothing
    const int on_ring = qAlpha(image.pixel(100 + int(radius), 100));
    // The slack of 8 allows for smoothing of the stroke: half way, 120 to 136 passes.
    QVERIFY2(qAbs(on_ring - alpha) <= 8, qPrintable(QString::number(on_ring)));
    if (radius > 5)
        QCOMPARE(qAlpha(image.pixel(100, 100)), 0); // a ring, not a disc
}

void TestPresentationEffects::painters_restore_state()
{
    QImage image = canvas();
    QPainter painter(&image);
    // Neither pen nor brush is a painter's default, so an effect that reset them instead of
    // restoring them would be caught.
    const QPen pen(Qt::blue, 7);
    painter.setPen(pen);
    painter.setBrush(Qt::yellow);
    paint_laser_pointer(painter, {50, 50}, 1.0);
    paint_spotlight(painter, QRectF(0, 0, 200, 200), {50, 50});
    QPixmap grab(10, 10);
    grab.fill(Qt::red);
    paint_magnifier(painter, {50, 50}, grab);
    paint_click_ripple(painter, {50, 50}, 0.3);
    QCOMPARE(painter.pen(), pen);
    QCOMPARE(painter.brush().color(), QColor(Qt::yellow));
    QVERIFY(!painter.hasClipping());
}

QTEST_MAIN(TestPresentationEffects)
#include "test_presentation_effects.moc"
