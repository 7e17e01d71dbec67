/*
 * Checks ToolButton mostly by its pixels: the icon it loads, the background it paints in each
 * state, and how its disabled face compares with the normal one. The data functions supply the
 * rows, and the test of the same name builds a fresh button for each row. Icon tests read the
 * QIcon directly, while background and size tests paint the button into an image, because style
 * sheet and widget state only show there. The last test covers the tooltip text alone and needs no
 * button.
 */
#include "config/constants.h"
#include "toolbar/tool_button.h"
#include "ui/styles.h"

#include <QFrame>
#include <QSignalSpy>
#include <QTest>

// Test columns carry their values through Qt's metatype system, so ToolId has to be declared to it
// before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(ToolId)

class TestToolButton : public QObject {
    Q_OBJECT
private slots:
    void loads_its_icon_by_tool_id_data();
    void loads_its_icon_by_tool_id();
    void active_look_wins_over_hover_data();
    void active_look_wins_over_hover();
    void disabled_face_is_dimmed();
    void disabled_face_keeps_the_size_data();
    void disabled_face_keeps_the_size();
    void tooltip_text_data();
    void tooltip_text();
};

void TestToolButton::loads_its_icon_by_tool_id_data()
{
    QTest::addColumn<ToolId>("tool");
    QTest::addColumn<bool>("checkable");
    // The six drawing and pointer tools stay pressed once chosen, so they are checkable; the four
    // below act once per click and are not.
    for (ToolId tool : {ToolId::CURSOR, ToolId::SELECT, ToolId::PEN, ToolId::HIGHLIGHTER, ToolId::TEXT,
                        ToolId::ERASER})
        QTest::newRow(qPrintable(tool_value(tool))) << tool << true;
    for (ToolId tool : {ToolId::UNDO, ToolId::REDO, ToolId::CLEAR, ToolId::SCREENSHOT})
        QTest::newRow(qPrintable(tool_value(tool))) << tool << false;
}

void TestToolButton::loads_its_icon_by_tool_id()
{
    QFETCH(ToolId, tool);
    QFETCH(bool, checkable);
    ToolButton button(tool, QStringLiteral("tip"), checkable);
    QCOMPARE(button.tool_id, tool);
    QCOMPARE(button.isCheckable(), checkable);
    QCOMPARE(button.size(), QSize(BUTTON_SIZE, BUTTON_SIZE));
    QCOMPARE(button.iconSize(), QSize(20, 20));
    QCOMPARE(button.focusPolicy(), Qt::NoFocus);
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(button.text().isEmpty());
    const QImage face = button.icon().pixmap(QSize(20, 20)).toImage();
    QVERIFY(!face.isNull());
    // White line art: some opaque white pixels, and a transparent corner.
    bool has_white = false;
    // Both conditions matter: an antialiased edge can be white but not opaque, and a dark pixel
    // can be opaque but not white. The loops stop at the first match.
    for (int y = 0; y < face.height() && !has_white; ++y)
        for (int x = 0; x < face.width() && !has_white; ++x)
            has_white = face.pixelColor(x, y).alpha() == 255 && face.pixelColor(x, y).lightness() > 240;
    QVERIFY(has_white);
    QCOMPARE(face.pixelColor(0, 0).alpha(), 0);
    // The 200 % face exists and is twice as detailed.
    QCOMPARE(button.icon().availableSizes().contains(QSize(20, 20)), true);
    QVERIFY(QFileInfo::exists(icon_file_path(tool_value(tool) + QStringLiteral("@2x"))));
}

void TestToolButton::active_look_wins_over_hover_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("group_active");
    QTest::addColumn<bool>("under_mouse");
    QTest::addColumn<QString>("expected");
    const QString background = QString::fromLatin1(TOOLBAR_BACKGROUND);
    // An idle button paints no background of its own, so the colour expected at the sample point
    // is that of the frame behind it.
    QTest::newRow("idle shows the frame") << false << false << false << background;
    QTest::newRow("hover") << false << false << true << QString::fromLatin1(BUTTON_HOVER_BG);
    QTest::newRow("checked") << true << false << false << QString::fromLatin1(BUTTON_ACTIVE_BG);
    QTest::newRow("checked under the mouse stays cyan") << true << false << true << QString::fromLatin1(BUTTON_ACTIVE_BG);
    QTest::newRow("group slot active under the mouse stays cyan")
        << false << true << true << QString::fromLatin1(BUTTON_ACTIVE_BG);
}

void TestToolButton::active_look_wins_over_hover()
{
    QFETCH(bool, checked);
    QFETCH(bool, group_active);
    QFETCH(bool, under_mouse);
    QFETCH(QString, expected);
    QFrame frame;
    frame.setObjectName(QStringLiteral("ToolbarFrame"));
    frame.setStyleSheet(TOOLBAR_QSS);
    frame.resize(60, 60);
    // The frame owns the button and deletes it. Being a child also lets the frame's style sheet
    // reach it.
    auto *button = new ToolButton(ToolId::PEN, QStringLiteral("Pen Tool (P)"), true, &frame);
    // 13 + 34 + 13 = 60, so the button sits in the middle of the frame.
    button->move(13, 13);
    button->setChecked(checked);
    // Set before the frame is shown: a style sheet does not look again at a dynamic property that
    // changes after the widget is polished, unless it is polished anew.
    button->setProperty("groupActive", group_active);
    // Qt draws hover from this attribute, so setting it stands for a resting mouse without moving
    // the real one.
    button->setAttribute(Qt::WA_UnderMouse, under_mouse);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The sample below is column 13 + 17 = 30, row 13 + 3 = 16. The 20-px icon starts at row 13 +
    // 7 = 20, so no line art can cover it.
    const QImage image = frame.grab().toImage();
    // Top middle of the button: inside the rounded face, outside the 20-px icon.
    QCOMPARE(image.pixelColor(13 + 17, 13 + 3).name(), expected);
}

void TestToolButton::disabled_face_is_dimmed()
{
    ToolButton button(ToolId::UNDO, QStringLiteral("Undo (Ctrl+Z)"), false);
    const QImage normal = button.icon().pixmap(QSize(20, 20), QIcon::Normal).toImage();
    const QImage disabled = button.icon().pixmap(QSize(20, 20), QIcon::Disabled).toImage();
    int brightest_normal = 0;
    int brightest_disabled = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // The art is white on a transparent ground, so dimming is measured by opacity and not
            // by colour.
            brightest_normal = std::max(brightest_normal, normal.pixelColor(x, y).alpha());
            brightest_disabled = std::max(brightest_disabled, disabled.pixelColor(x, y).alpha());
        }
    QCOMPARE(brightest_normal, 255);
    // Under 100 of 255 means that even the strongest pixel of the disabled face is less than two
    // fifths opaque.
    QVERIFY2(brightest_disabled < 100, qPrintable(QString::number(brightest_disabled)));
}

void TestToolButton::disabled_face_keeps_the_size_data()
{
    QTest::addColumn<double>("ratio");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("200 %") << 2.0;
}

void TestToolButton::disabled_face_keeps_the_size()
{
    QFETCH(double, ratio);
    // The extent of the drawn icon, in device pixels, as the button paints it.
    const auto inked = [ratio](bool enabled) {
        ToolButton button(ToolId::UNDO, QStringLiteral("Undo (Ctrl+Z)"), false);
        // Without background and border, the icon is all that leaves ink in the image.
        button.setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
        button.setEnabled(enabled);
        QImage image(button.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        // The ratio must be set before rendering: the painter then scales the 34-px button to fill
        // the 68 device pixels of the 200 % image.
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        button.render(&image);
        // A null rectangle united with another gives the other, so the first inked pixel starts
        // the box and later ones widen it.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 20)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect normal = inked(true);
    const QRect disabled = inked(false);
    // Two blank images would have equal boxes and pass the comparison below, so the normal icon
    // must first be shown to have ink.
    QVERIFY(normal.width() > 10 * ratio);
    // Two device pixels of slack allow for faint edge pixels which, once dimmed, fall below the
    // alpha limit of 20.
    QVERIFY2(std::abs(disabled.width() - normal.width()) <= 2 && std::abs(disabled.height() - normal.height()) <= 2,
             qPrintable(QStringLiteral("%1x%2 against %3x%4")
                            .arg(disabled.width()).arg(disabled.height()).arg(normal.width()).arg(normal.height())));
}

void TestToolButton::tooltip_text_data()
{
    QTest::addColumn<ToolId>("tool");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pen") << ToolId::PEN << QStringLiteral("Pen Tool (P)");
    // A tool name is normally followed by "Tool" and the shortcut in brackets; this row and the
    // next hold the exceptions.
    QTest::newRow("laser pointer has no Tool suffix") << ToolId::LASER_POINTER << QStringLiteral("Laser Pointer (K)");
    QTest::newRow("clear with a chord") << ToolId::CLEAR << QStringLiteral("Clear Screen (Ctrl+Alt+C)");
    QTest::newRow("cursor") << ToolId::CURSOR << QStringLiteral("Cursor Tool (Esc)");
}

void TestToolButton::tooltip_text()
{
    QFETCH(ToolId, tool);
    QFETCH(QString, expected);
    QCOMPARE(_tooltip_for(tool), expected);
}

QTEST_MAIN(TestToolButton)
#include "test_tool_button.moc"
