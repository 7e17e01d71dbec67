/*
 * Tests the helpers and buttons from which the toolbar is put together: badge painting, the two
 * group slots, the dot and fallback icons, and the menu button. Badge and icon tests render a face
 * to an image and probe single pixels inside and just outside the expected shape. The slot tests
 * change state through setters and then read icon, tooltip and badge list back. The menu tests
 * need a whole ToolbarWindow, because a drag on the menu button moves that window and a menu entry
 * is heard as one of its signals.
 */
#include "config/constants.h"
#include "toolbar/tool_button.h"
#include "toolbar/toolbar_buttons.h"
#include "toolbar/toolbar_window.h"
#include "ui/styles.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestToolbarButtons : public QObject {
    Q_OBJECT
private slots:
    void badge_size_and_corner_data();
    void badge_size_and_corner();
    void tools_slot_shows_three_badges_at_once();
    void same_badge_twice_renders_once();
    void screen_slot_face_and_tooltip_data();
    void screen_slot_face_and_tooltip();
    void dot_icon_is_centred();
    void missing_icon_gives_blank_canvas();
    void menu_click_versus_drag_data();
    void menu_click_versus_drag();
    void menu_entries_emit_toolbar_signals_data();
    void menu_entries_emit_toolbar_signals();
};

// The diameters follow a third of the side, rounded down, and at least 5: 48 gives 16, 34 gives
// 11, 20 gives 6, while 10 would give 3 and is raised to 5.
void TestToolbarButtons::badge_size_and_corner_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("corner");
    QTest::addColumn<int>("diameter");
    QTest::newRow("48 px icon, 16 px dot, bottom right") << 48 << QStringLiteral("bottom_right") << 16;
    QTest::newRow("34 px fallback, 11 px dot, bottom left") << 34 << QStringLiteral("bottom_left") << 11;
    QTest::newRow("10 px icon keeps the 5 px floor") << 10 << QStringLiteral("top_right") << 5;
    QTest::newRow("20 px icon, top left") << 20 << QStringLiteral("top_left") << 6;
}

void TestToolbarButtons::badge_size_and_corner()
{
    QFETCH(int, side);
    QFETCH(QString, corner);
    QFETCH(int, diameter);
    QPixmap source(side, side);
    // A fresh pixmap holds undefined pixels. Clearing it means that whatever is found later was
    // painted by the badge.
    source.fill(Qt::transparent);
    const QImage badged = _with_badge(source, corner, QStringLiteral("#ff00ff")).toImage();
    QCOMPARE(badged.size(), QSize(side, side));
    const bool left = corner.endsWith(QStringLiteral("left"));
    const bool top = corner.startsWith(QStringLiteral("top"));
    // Top left of the square around the dot. For a 48-px side and a 16-px dot at the bottom right
    // it is (32, 32).
    const int x0 = left ? 0 : side - diameter;
    const int y0 = top ? 0 : side - diameter;
    // Centre of the dot is filled; just outside its square on the inner side is empty.
    QCOMPARE(badged.pixelColor(x0 + diameter / 2, y0 + diameter / 2).name(), QStringLiteral("#ff00ff"));
    // The first column past the dot on its inner side: 11 for the 34-px row at the left, and 48 -
    // 16 - 1 = 31 for the 48-px row at the right.
    const int outside_x = left ? diameter : side - diameter - 1;
    QCOMPARE(badged.pixelColor(outside_x, y0 + diameter / 2).alpha(), 0);
    // The dot reaches both edges of its corner.
    QVERIFY(badged.pixelColor(left ? 0 : side - 1, y0 + diameter / 2).alpha() > 100);
    // A round dot may only partly cover the pixel where it touches the edge, so more than 100 is
    // enough and full opacity is not asked for.
    QVERIFY(badged.pixelColor(x0 + diameter / 2, top ? 0 : side - 1).alpha() > 100);
}

void TestToolbarButtons::tools_slot_shows_three_badges_at_once()
{
    _ToolGroupButton slot(ToolId::SPOTLIGHT, _tooltip_for(ToolId::SPOTLIGHT));
    slot.set_timer_indicator(true);
    slot.set_teleprompter_indicator(true);
    slot.set_recording_indicator(true);
    for (qreal ratio : {1.0, 2.0}) {
        // The ratio asks for device pixels: the same 20-px icon comes back 20 pixels wide at 1.0
        // and 40 at 2.0.
        const QPixmap pixmap = slot.icon().pixmap(QSize(20, 20), ratio);
        const QImage face = pixmap.toImage();
        const int side = face.width();
        QCOMPARE(side, int(20 * ratio));
        // Three logical pixels in from the edges falls inside a badge. At ratio 1 the probe is at
        // 3 or 16, and a 6-px dot covers 0 to 5 or 14 to 19.
        const int inset = int(3 * ratio);
        QCOMPARE(face.pixelColor(inset, side - 1 - inset).name(), QString::fromLatin1(TIMER_BADGE_COLOR));
        QCOMPARE(face.pixelColor(side - 1 - inset, side - 1 - inset).name(), QString::fromLatin1(BADGE_COLOR));
        QCOMPARE(face.pixelColor(side - 1 - inset, inset).name(), QString::fromLatin1(RECORDING_BADGE_COLOR));
    }
    // Dropping one badge must leave the other two in place and in their order, so the
    // teleprompter, set second, moves to the front.
    slot.set_timer_indicator(false);
    QCOMPARE(slot.badges().size(), size_t(2));
    QCOMPARE(slot.badges().front().first, QStringLiteral("teleprompter"));
}

void TestToolbarButtons::same_badge_twice_renders_once()
{
    _ToolGroupButton slot(ToolId::RECTANGLE, _tooltip_for(ToolId::RECTANGLE));
    slot.set_fill_indicator(false); // off when none is recorded: nothing
    // The cache key changes when an icon is replaced, so equal keys prove that a setter left the
    // face alone and different keys prove that it drew a new one.
    const qint64 blank = slot.icon().cacheKey();
    QCOMPARE(slot.icon().cacheKey(), blank);
    slot.set_fill_indicator(true);
    const qint64 once = slot.icon().cacheKey();
    QVERIFY(once != blank);
    // Setting the state it already has must not paint a second badge over the first or rebuild the
    // icon.
    slot.set_fill_indicator(true);
    QCOMPARE(slot.icon().cacheKey(), once);
    slot.set_represented_tool(ToolId::CIRCLE, _tooltip_for(ToolId::CIRCLE));
    QCOMPARE(slot.toolTip(), QStringLiteral("Circle Tool (O)"));
    QCOMPARE(slot.badges().size(), size_t(1)); // badges stay with a new tool
}

void TestToolbarButtons::screen_slot_face_and_tooltip_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("click_highlight");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("image");
    // Normal mode borrows the whiteboard picture but is not active, so picture and active look
    // have to be tested as separate columns.
    QTest::newRow("normal") << "normal" << false << "Screen" << false << "whiteboard";
    QTest::newRow("normal with click highlight")
        << "normal" << true << QStringLiteral("Screen — Click Highlight on") << false << "whiteboard";
    QTest::newRow("whiteboard") << "whiteboard" << false << "Whiteboard Mode (W)" << true << "whiteboard";
    // The highlight note is added to the mode's own tooltip and does not replace it; the mode
    // alone decides whether the slot looks active.
    QTest::newRow("black with click highlight")
        << "black" << true << QStringLiteral("Black Screen Mode (B) — Click Highlight on") << true << "blackscreen";
}

void TestToolbarButtons::screen_slot_face_and_tooltip()
{
    QFETCH(QString, mode);
    QFETCH(bool, click_highlight);
    QFETCH(QString, tooltip);
    QFETCH(bool, active);
    QFETCH(QString, image);
    _ScreenGroupButton slot;
    // The mode is set first and the highlight second, so the second setter must keep the face and
    // tooltip the first one chose.
    slot.set_screen_mode(mode);
    slot.set_click_highlight(click_highlight);
    QCOMPARE(slot.toolTip(), tooltip);
    QCOMPARE(slot.property("groupActive").toBool(), active);
    const QImage face = slot.icon().pixmap(QSize(20, 20)).toImage();
    // QImage takes images of different formats as unequal even when their colours agree, so the
    // file's image is converted before comparing.
    const QImage expected = _load_icon_pixmap(icon_file_path(image)).toImage().convertToFormat(face.format());
    // Top-left quarter is the plain image; the bottom-right corner holds the badge or not.
    QCOMPARE(face.copy(0, 0, 10, 10), expected.copy(0, 0, 10, 10));
    // Pixel (17, 17) lies within the 6-px badge of a 20-px icon, which covers 14 to 19 both ways.
    const QColor corner = face.pixelColor(17, 17);
    if (click_highlight)
        QCOMPARE(corner.name(), QString::fromLatin1(BADGE_COLOR));
    else
        QCOMPARE(corner, expected.pixelColor(17, 17));
}

void TestToolbarButtons::dot_icon_is_centred()
{
    // (34 - 6) / 2 = 14 is the dot's first column and row, so 13 and 20 are the nearest ones that
    // must stay clear.
    const QImage dot = _make_dot_icon(QStringLiteral("#00ff00"), 6).pixmap(QSize(34, 34)).toImage();
    QCOMPARE(dot.size(), QSize(34, 34));
    QCOMPARE(dot.pixelColor(16, 16).name(), QStringLiteral("#00ff00"));
    QCOMPARE(dot.pixelColor(13, 17).alpha(), 0); // the 6-px dot spans 14..19
    QCOMPARE(dot.pixelColor(20, 17).alpha(), 0);
    QCOMPARE(dot.pixelColor(0, 0).alpha(), 0);
}

void TestToolbarButtons::missing_icon_gives_blank_canvas()
{
    // Announced before the load, since the warning is logged during the call. The full text has to
    // match, path included.
    QTest::ignoreMessage(QtWarningMsg, "Missing icon at /nowhere/none.png");
    const QPixmap blank = _load_icon_pixmap(QStringLiteral("/nowhere/none.png"));
    // A failed load still gives a pixmap of button size and not a null one, so there is a canvas
    // on which a badge can be painted.
    QCOMPARE(blank.size(), QSize(BUTTON_SIZE, BUTTON_SIZE));
    QCOMPARE(blank.toImage().pixelColor(17, 17).alpha(), 0);
}

namespace {

// Delivers one event directly and returns when the widget has handled it. The local position comes
// from where the widget is now, which matters once a drag has moved its window. The last argument
// is the set of buttons still held after the event, so a release passes none.
void send_mouse(QWidget *widget, QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

void TestToolbarButtons::menu_click_versus_drag_data()
{
    // Read from the application and not written as a number, because the platform may set its own
    // distance. The limit counts x and y together: with 10, the offset (9, 1) adds up to 10 and is
    // a click, while (10, 1) adds up to 11 and drags.
    const int distance = QApplication::startDragDistance();
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<bool>("menu_opens");
    QTest::addColumn<QPoint>("window_moved_by");
    QTest::newRow("plain click") << QList<QPoint>{} << true << QPoint();
    QTest::newRow("exactly the drag distance is still a click")
        << QList<QPoint>{QPoint(distance - 1, 1)} << true << QPoint();
    QTest::newRow("one pixel more drags") << QList<QPoint>{QPoint(distance, 1)} << false << QPoint(distance, 1);
    // Offsets count from the press point and not from the previous move, so the last one alone
    // gives the window's total shift.
    QTest::newRow("long drag follows the mouse")
        << QList<QPoint>{QPoint(20, 0), QPoint(60, 45)} << false << QPoint(60, 45);
    // Once the limit has been passed, the gesture stays a drag. The window ends where it began,
    // yet no menu opens and the position is still reported.
    QTest::newRow("away and back still counts as a drag")
        << QList<QPoint>{QPoint(40, 40), QPoint(0, 0)} << false << QPoint();
}

void TestToolbarButtons::menu_click_versus_drag()
{
    QFETCH(QList<QPoint>, moves);
    QFETCH(bool, menu_opens);
    QFETCH(QPoint, window_moved_by);
    ToolbarWindow toolbar;
    toolbar.move(100, 100);
    toolbar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
    const QPoint start = toolbar.pos();
    _MenuButton *button = toolbar.testing().menu_button();
    int menus = 0;
    QPoint menu_at;
    // The zero timer fires on the next turn of an event loop, when the menu has its place. The
    // check after the release runs no loop itself, so the timer must fire during the release,
    // inside the menu's own loop; closing the menu there lets the release return.
    connect(button, &_MenuButton::menu_about_to_open, this, [&](QMenu *menu) {
        ++menus;
        QTimer::singleShot(0, menu, [&menu_at, menu] {
            menu_at = menu->pos();
            menu->close();
        });
    });
    QSignalSpy moved(&toolbar, &ToolbarWindow::position_changed);
    // Kept in global coordinates: the button moves along with the window, so a local point would
    // shift during the drag.
    const QPoint press = button->mapToGlobal(QPoint(10, 10));
    send_mouse(button, QEvent::MouseButtonPress, press, Qt::LeftButton);
    for (const QPoint &offset : moves) {
        send_mouse(button, QEvent::MouseMove, press + offset, Qt::LeftButton);
        QCOMPARE(moved.count(), 0); // never during the drag
    }
    const QPoint release = moves.isEmpty() ? press : press + moves.last();
    send_mouse(button, QEvent::MouseButtonRelease, release, Qt::NoButton);

    QCOMPARE(menus, menu_opens ? 1 : 0);
    QCOMPARE(toolbar.pos(), start + window_moved_by);
    if (menu_opens) {
        QCOMPARE(moved.count(), 0);
        // The menu opens 6 px to the right of the button, level with its top edge.
        QCOMPARE(menu_at, button->mapToGlobal(QPoint(button->width() + 6, 0)));
    } else {
        // A whole drag reports once, at the release, and carries the final window position as x
        // and y.
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.first().at(0).toInt(), start.x() + window_moved_by.x());
        QCOMPARE(moved.first().at(1).toInt(), start.y() + window_moved_by.y());
    }
}

void TestToolbarButtons::menu_entries_emit_toolbar_signals_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("signal");
    // The order here is the order in the menu, since the index of a row picks the action. An empty
    // text with an empty signal stands for a separator.
    const QList<std::tuple<QString, QByteArray>> entries = {
        {"About Lumidraw", SIGNAL(menu_about_requested())},
        {"Open Recordings Folder", SIGNAL(menu_open_recordings_folder_requested())},
        {"Open Screenshots Folder", SIGNAL(menu_open_screenshots_folder_requested())},
        {"Open Settings Folder", SIGNAL(menu_open_settings_folder_requested())},
        {"", QByteArray()},
        {"Save Project...", SIGNAL(menu_save_project_requested())},
        {"Open Project...", SIGNAL(menu_open_project_requested())},
        {"Import...", SIGNAL(menu_import_project_requested())},
        {"Export...", SIGNAL(menu_export_requested())},
        {"", QByteArray()},
        {"Close Toolbar", SIGNAL(menu_close_requested())},
        {"Exit Lumidraw", SIGNAL(menu_exit_requested())},
    };
    for (int i = 0; i < entries.size(); ++i) {
        const auto &[text, signal] = entries[i];
        // The two separators have no text, so their position names them: "separator 4" and
        // "separator 9".
        QTest::newRow(text.isEmpty() ? qPrintable(QStringLiteral("separator %1").arg(i)) : qPrintable(text))
            << i << text << signal;
    }
}

void TestToolbarButtons::menu_entries_emit_toolbar_signals()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QByteArray, signal);
    ToolbarWindow toolbar;
    // The menu is built without being opened, so the test does not block on it.
    QMenu *menu = toolbar.testing().menu_button()->build_menu();
    // Ten entries and two separators. An entry added to the menu needs a row above and a new count
    // here.
    QCOMPARE(menu->actions().size(), 12);
    QAction *action = menu->actions().at(index);
    if (signal.isEmpty()) {
        QVERIFY(action->isSeparator());
        return;
    }
    QCOMPARE(action->text(), text);
    // The spy takes the string form that SIGNAL() produces, which lets one column hold a different
    // signal for each row.
    QSignalSpy spy(&toolbar, signal.constData());
    // Listens for a stray tool selection, since a menu entry must leave the current tool alone.
    QSignalSpy any_tool(&toolbar, &ToolbarWindow::tool_selected);
    action->trigger();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(any_tool.count(), 0);
}

QTEST_MAIN(TestToolbarButtons)
#include "test_toolbar_buttons.moc"
