/*
 * Tests how the toolbar fits its screen: scaling its parts, shrinking to the height at hand,
 * moving back inside the edges, folding to a minimised bar, and placing tooltips and popups beside
 * itself. The tests share no toolbar; each builds one, usually shows and moves it, then compares
 * geometry with what the screen allows. Sizes are first pinned down by applying a scale directly,
 * and later tests rely on the same limits, a 34-px button at full size and 22 px at the least.
 * Expected positions come from the real primary screen, so they follow the machine the tests run
 * on.
 */
#include "config/constants.h"
#include "toolbar/color_picker.h"
#include "toolbar/tool_button.h"
#include "toolbar/toolbar_buttons.h"
#include "toolbar/toolbar_window.h"
#include "ui/styles.h"

#include <QApplication>
#include <QFrame>
#include <QHelpEvent>
#include <QToolTip>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

class TestToolbarSizing : public QObject {
    Q_OBJECT
private slots:
    void scale_table_data();
    void scale_table();
    void rescaling_returns_to_full_size();
    void fit_to_height_data();
    void fit_to_height();
    void ensure_fits_moves_up_only_when_needed_data();
    void ensure_fits_moves_up_only_when_needed();
    void minimise_and_expand();
    void minimised_bar_fits_by_its_shown_height();
    void minimised_bar_shows_the_tool_and_colour_data();
    void minimised_bar_shows_the_tool_and_colour();
    void stays_wholly_on_its_screen_data();
    void stays_wholly_on_its_screen();
    void tooltips_take_the_side_with_room();
    void popup_opens_beside_the_toolbar_data();
    void popup_opens_beside_the_toolbar();
    void toast_targets_are_global_rectangles();
};

namespace {

// The screen less the space kept by panels and task bars. QRect's right() and bottom() name the
// last column and row inside, which is why the tests below add 1 to get the edge.
QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

} // namespace

void TestToolbarSizing::scale_table_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("margin_v");
    QTest::addColumn<int>("margin_h");
    QTest::newRow("1") << 1.0 << 34 << 20 << 4 << 10 << 6;
    // 34 x 0.9 = 30.6 rounds to 31, 4 x 0.9 = 3.6 to 4, and 6 x 0.9 = 5.4 to 5.
    QTest::newRow("0.9") << 0.9 << 31 << 18 << 4 << 9 << 5;
    // An exact half goes to the even neighbour. Plain rounding up would give a margin of 9 here
    // and of 5 for the 4.5 in the next row.
    QTest::newRow("0.85: 8.5 goes to 8") << 0.85 << 29 << 17 << 3 << 8 << 5;
    QTest::newRow("0.75: 25.5 goes to 26, 4.5 to 4") << 0.75 << 26 << 15 << 3 << 8 << 4;
    // The button meets its limit of 22 exactly, but the icon would come to 13 and is held at 14.
    QTest::newRow("floor 22/34") << 22.0 / 34.0 << 22 << 14 << 3 << 6 << 4;
    // Each measure has a floor of its own: 0.3 would give 10, 6, 1, 3 and 2, and the row expects
    // 22, 14, 2, 4 and 3.
    QTest::newRow("below the floor clamps") << 0.3 << 22 << 14 << 2 << 4 << 3;
}

void TestToolbarSizing::scale_table()
{
    QFETCH(double, scale);
    QFETCH(int, button);
    QFETCH(int, icon);
    QFETCH(int, spacing);
    QFETCH(int, margin_v);
    QFETCH(int, margin_h);
    ToolbarWindow toolbar;
    toolbar.testing().apply_scale(scale);
    // findChildren also returns hidden buttons, so the two that show only on the minimised bar
    // must be scaled along with the rest.
    for (QToolButton *b : toolbar.testing().frame()->findChildren<QToolButton *>()) {
        QCOMPARE(b->size(), QSize(button, button));
        // On these three the icon is a dot drawn on a canvas as large as the button, so icon and
        // button sizes must agree.
        const bool dot = b == toolbar.testing().color_button() || b == toolbar.testing().size_button() ||
                         b == toolbar.testing().minimized_color_button();
        QCOMPARE(b->iconSize(), dot ? QSize(button, button) : QSize(icon, icon));
    }
    QCOMPARE(toolbar.testing().content_layout()->spacing(), spacing);
    // QMargins takes left, top, right, bottom, so the horizontal margin comes first.
    QCOMPARE(toolbar.testing().content_layout()->contentsMargins(), QMargins(margin_h, margin_v, margin_h, margin_v));
    // The window must already have taken the height its layout asks for when apply_scale returns.
    QCOMPARE(toolbar.height(), toolbar.layout()->sizeHint().height());
}

void TestToolbarSizing::rescaling_returns_to_full_size()
{
    ToolbarWindow toolbar;
    const int full_height = toolbar.sizeHint().height();
    // Three scales in a row show that each is applied to the full sizes and not to the result of
    // the last. Compounded, 22/34 x 0.75 x 1 would leave the toolbar at about half its size.
    toolbar.testing().apply_scale(22.0 / 34.0);
    toolbar.testing().apply_scale(0.75);
    toolbar.testing().apply_scale(1.0);
    QCOMPARE(toolbar.testing().button(ToolId::PEN)->iconSize(), QSize(20, 20));
    QCOMPARE(toolbar.testing().menu_button()->iconSize(), QSize(20, 20));
    QCOMPARE(toolbar.testing().color_button()->iconSize(), QSize(34, 34));
    QCOMPARE(toolbar.height(), full_height);
}

void TestToolbarSizing::fit_to_height_data()
{
    QTest::addColumn<double>("fraction"); // of the natural height
    QTest::addColumn<int>("button");
    QTest::newRow("more room than needed") << 1.5 << 34;
    QTest::newRow("exactly the natural height") << 1.0 << 34;
    QTest::newRow("nine tenths") << 0.9 << 31;
    // Half is below 22/34, about 0.65, so the button stops at 22 and the toolbar stays taller than
    // the room it was given.
    QTest::newRow("half falls to the floor") << 0.5 << 22;
    // With no room or less than none, the scale would be zero or negative; the floor has to catch
    // both.
    QTest::newRow("no room at all") << 0.0 << 22;
    QTest::newRow("negative room") << -0.2 << 22;
}

void TestToolbarSizing::fit_to_height()
{
    QFETCH(double, fraction);
    QFETCH(int, button);
    ToolbarWindow toolbar;
    // Measured before the first fit, while the toolbar still has its full size.
    const int natural = toolbar.sizeHint().height();
    toolbar.fit_to_available_height(int(natural * fraction));
    QCOMPARE(toolbar.testing().natural_height(), natural);
    QCOMPARE(toolbar.testing().button(ToolId::PEN)->width(), button);
    // Every later fit scales against the first measurement.
    toolbar.fit_to_available_height(natural * 2);
    QCOMPARE(toolbar.testing().natural_height(), natural);
    // Twice the needed room brings the button back to 34 and no further: a fit shrinks the toolbar
    // but never enlarges it beyond full size.
    QCOMPARE(toolbar.testing().button(ToolId::PEN)->width(), 34);
    QCOMPARE(toolbar.testing().content_layout()->contentsMargins(), QMargins(6, 10, 6, 10));
}

void TestToolbarSizing::ensure_fits_moves_up_only_when_needed_data()
{
    QTest::addColumn<int>("top");
    QTest::newRow("near the top") << 0;
    QTest::newRow("some way down") << 76;
    QTest::newRow("half way down") << available().height() / 2;
    // The top is on the last available row, so a single row is left: the scale falls to its floor
    // and the toolbar has to move up as well.
    QTest::newRow("at the last row") << available().bottom();
}

void TestToolbarSizing::ensure_fits_moves_up_only_when_needed()
{
    QFETCH(int, top);
    ToolbarWindow toolbar;
    const int natural = toolbar.sizeHint().height();
    toolbar.move(100, top);
    toolbar.show();
    toolbar.ensure_fits_on_screen();
    const QRect area = available();
    // Rows from the toolbar's top to the last available one, both counted: with a bottom of 799
    // and a top of 76 there are 724.
    const int below = std::max(0, area.bottom() - top + 1);
    const double scale = natural <= below ? 1.0 : std::max(22.0 / 34.0, double(below) / natural);
    // nearbyint rounds halves to even in the default mode, the same rule as in the scale table.
    QCOMPARE(toolbar.testing().button(ToolId::PEN)->width(), std::max(22, int(std::nearbyint(34 * scale))));
    QCOMPARE(toolbar.x(), 100);
    QVERIFY(toolbar.frameGeometry().bottom() <= area.bottom());
    // Shrinking comes first. The toolbar keeps its place if the shrunken height fits below its
    // top; otherwise it moves up just until its lower edge meets the end of the area.
    if (top + toolbar.height() <= area.bottom() + 1)
        QCOMPARE(toolbar.y(), top);
    else
        QCOMPARE(toolbar.y() + toolbar.height(), area.bottom() + 1);
}

void TestToolbarSizing::minimise_and_expand()
{
    ToolbarWindow toolbar;
    toolbar.show();
    const int full = toolbar.height();
    toolbar.set_minimized(true);
    QVERIFY(toolbar.is_minimized());
    for (QWidget *widget : toolbar.testing().collapsible_widgets())
        QVERIFY(widget->isHidden());
    QVERIFY(toolbar.testing().menu_button()->isVisible());
    QVERIFY(toolbar.testing().minimize_button()->isVisible());
    QCOMPARE(toolbar.testing().minimize_button()->toolTip(), QStringLiteral("Expand Toolbar"));
    QVERIFY(toolbar.testing().minimized_tool_button()->isVisible());
    QVERIFY(toolbar.testing().minimized_color_button()->isVisible());
    // Rim, frame border, margin, the two top buttons, the current tool and
    // colour, three spacings, and back out.
    const int four_buttons = 8 + 1 + 10 + 4 * 34 + 3 * 4 + 10 + 1 + 8;
    // The sum comes to 186 px, so the height also proves that no collapsed widget still takes up
    // space.
    QCOMPARE(toolbar.height(), four_buttons);
    // Minimising twice must change nothing, or the height to return to could be lost.
    toolbar.set_minimized(true);
    QCOMPARE(toolbar.height(), four_buttons);
    QVERIFY(toolbar.ink_visible());

    // Expands by the button and not by the setter, so the click path is covered too. The full
    // height must come back exactly.
    toolbar.testing().minimize_button()->click();
    QVERIFY(!toolbar.is_minimized());
    QCOMPARE(toolbar.height(), full);
    QCOMPARE(toolbar.testing().minimize_button()->toolTip(), QStringLiteral("Minimize Toolbar"));
    for (QWidget *widget : toolbar.testing().collapsible_widgets())
        QVERIFY(widget->isVisible());
    QVERIFY(toolbar.testing().minimized_tool_button()->isHidden());
    QVERIFY(toolbar.testing().minimized_color_button()->isHidden());
    QVERIFY(toolbar.ink_visible());
}

void TestToolbarSizing::minimised_bar_shows_the_tool_and_colour_data()
{
    QTest::addColumn<QString>("how");
    // Held as int because this program does not declare ToolId as a metatype; the test casts it
    // back.
    QTest::addColumn<int>("tool"); // a ToolId
    QTest::addColumn<QString>("color");
    QTest::newRow("as built") << "" << int(ToolId::PEN) << "#00ff00";
    QTest::newRow("a tool by its shortcut") << "tool" << int(ToolId::HIGHLIGHTER) << "#00ff00";
    QTest::newRow("a shape") << "tool" << int(ToolId::RECTANGLE) << "#00ff00";
    QTest::newRow("a presentation tool") << "tool" << int(ToolId::LASER_POINTER) << "#00ff00";
    QTest::newRow("a colour set elsewhere") << "color" << int(ToolId::PEN) << "#ff00ff";
    QTest::newRow("black, on the dark bar") << "color" << int(ToolId::PEN) << "#000000";
    QTest::newRow("a swatch of the minimised bar's picker") << "swatch" << int(ToolId::PEN) << "#0000ff";
}

void TestToolbarSizing::minimised_bar_shows_the_tool_and_colour()
{
    QFETCH(QString, how);
    QFETCH(int, tool);
    QFETCH(QString, color);
    const auto tool_id = static_cast<ToolId>(tool);
    ToolbarWindow toolbar(ToolbarState{.tool = ToolId::PEN, .color = QStringLiteral("#00ff00")});
    toolbar.show();
    // Minimised before the change, so the two faces must follow a tool or colour set while they
    // are already on show.
    toolbar.set_minimized(true);
    QToolButton *tool_face = toolbar.testing().minimized_tool_button();
    QToolButton *color_face = toolbar.testing().minimized_color_button();
    QSignalSpy selected(&toolbar, &ToolbarWindow::color_selected);
    if (how == QLatin1String("tool")) {
        toolbar.set_active_tool(tool_id);
    } else if (how == QLatin1String("color")) {
        toolbar.set_current_color(color);
    } else if (how == QLatin1String("swatch")) {
        // Takes the user's path: the click opens the picker, and the swatch clicked below must
        // pass its colour on to the toolbar and from there to the signal.
        QTest::mouseClick(color_face, Qt::LeftButton);
        // The cast gives null if the last popup is of another kind, and the check after it then
        // stops the test.
        auto *picker = qobject_cast<ColorPicker *>(toolbar.testing().last_popup());
        QVERIFY(picker);
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        // Beside the minimised bar, level with its colour.
        QCOMPARE(picker->y(), color_face->mapToGlobal(QPoint(0, 0)).y());
        for (_Swatch *swatch : picker->testing().swatches())
            if (swatch->color == color)
                QTest::mouseClick(swatch, Qt::LeftButton);
        QCOMPARE(selected.count(), 1);
    }
    // Lets queued repaints and layout work run before visibility and pixels are read.
    QApplication::processEvents();
    QVERIFY(tool_face->isVisible());
    QVERIFY(color_face->isVisible());
    QCOMPARE(tool_face->toolTip(), _tooltip_for(tool_id));
    const QSize icon(BUTTON_ICON_SIZE, BUTTON_ICON_SIZE);
    QCOMPARE(tool_face->icon().pixmap(icon).toImage(),
             QIcon(icon_file_path(tool_icon_name(tool_id))).pixmap(icon).toImage());
    // The tool sits on the active cyan face; the colour fills the dot's middle.
    const QImage tool_shot = tool_face->grab().toImage();
    // Column 3 at half height is inside the button but left of the icon, which starts at column 7,
    // so it shows the background alone.
    QCOMPARE(tool_shot.pixelColor(3, tool_shot.height() / 2), QColor(QLatin1String(BUTTON_ACTIVE_BG)));
    const QImage color_shot = color_face->grab().toImage();
    QCOMPARE(color_shot.pixelColor(color_shot.rect().center()), QColor(color));
    // Whatever the colour, the dot stands out from the bar.
    const QColor bar{QLatin1String(TOOLBAR_BACKGROUND)};
    // Holds the largest difference in a single colour channel between the bar and any pixel along
    // the dot's middle row. A black fill hardly differs from the dark bar, so there the dot's rim
    // has to supply the 150.
    int contrast = 0;
    for (int x = 0; x < color_shot.width(); ++x) {
        const QColor seen = color_shot.pixelColor(x, color_shot.height() / 2);
        contrast = std::max({contrast, std::abs(seen.red() - bar.red()), std::abs(seen.green() - bar.green()),
                             std::abs(seen.blue() - bar.blue())});
    }
    QVERIFY2(contrast >= 150, qPrintable(QStringLiteral("the %1 dot hardly shows").arg(color)));
    // A click on the tool expands the bar.
    QTest::mouseClick(tool_face, Qt::LeftButton);
    QVERIFY(!toolbar.is_minimized());
    QVERIFY(toolbar.testing().button(ToolId::PEN)->isVisible());
}

void TestToolbarSizing::minimised_bar_fits_by_its_shown_height()
{
    const QRect area = available();
    ToolbarWindow toolbar;
    toolbar.move(100, 0);
    toolbar.show();
    // This first fit sees the expanded bar, so the full natural height is known before the bar is
    // minimised.
    toolbar.ensure_fits_on_screen(); // as at start-up, expanded
    toolbar.set_minimized(true);
    const int minimised = toolbar.height();
    // Dragged low: room for the minimised bar but not for the expanded one.
    toolbar.move(100, area.bottom() + 1 - minimised - 20);
    toolbar.ensure_fits_on_screen();
    // The room left is the minimised height plus 20 px. Measured against the expanded height, the
    // bar would shrink; a button of full size shows that the visible height was used.
    QCOMPARE(toolbar.testing().minimize_button()->width(), BUTTON_SIZE);
    QCOMPARE(toolbar.height(), minimised);
    // Expanding refits: the whole bar, every slot, on the screen.
    toolbar.set_minimized(false);
    // No fit is called between expanding and this check, so set_minimized(false) has to do it
    // itself.
    QVERIFY2(toolbar.y() + toolbar.height() <= area.bottom() + 1,
             qPrintable(QStringLiteral("bottom %1 on %2").arg(toolbar.y() + toolbar.height()).arg(area.bottom() + 1)));
    QVERIFY(toolbar.y() >= area.top());
}

void TestToolbarSizing::stays_wholly_on_its_screen_data()
{
    QTest::addColumn<QPoint>("dropped"); // relative to the available area's corners
    // x counts back from the right edge and y down from the top, so here only 20 px of the
    // toolbar's width are on the screen.
    QTest::newRow("half off the right edge") << QPoint(-20, 10);
    // -5000 would lie far beyond any common screen, so the test limits it to 30 px left of the
    // area.
    QTest::newRow("off the left edge") << QPoint(-5000, 10);
    QTest::newRow("above the top") << QPoint(-3000, -40);
}

void TestToolbarSizing::stays_wholly_on_its_screen()
{
    QFETCH(QPoint, dropped);
    const QRect area = available();
    ToolbarWindow toolbar;
    toolbar.show();
    // x counted back from the right edge; beyond the left edge it is clamped there.
    const int x = std::max(area.left() - 30, area.right() + 1 + dropped.x());
    toolbar.move(x, area.top() + dropped.y());
    toolbar.ensure_fits_on_screen();
    QVERIFY(toolbar.x() >= area.left());
    QVERIFY(toolbar.x() + toolbar.width() <= area.right() + 1);
    QVERIFY(toolbar.y() >= area.top());
}

void TestToolbarSizing::tooltips_take_the_side_with_room()
{
    const QRect area = available();
    ToolbarWindow toolbar;
    toolbar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
    // Flush with the right edge, the toolbar leaves no room for a tooltip on its usual side.
    toolbar.move(area.right() + 1 - toolbar.width(), area.top() + 10);
    QWidget *pen = toolbar.testing().button(ToolId::PEN);
    const QPoint inside(pen->width() / 2, pen->height() / 2);
    // Sent straight to the button, the event asks for the tooltip at once, without the hover delay
    // or a real mouse.
    QHelpEvent event(QEvent::ToolTip, inside, pen->mapToGlobal(inside));
    QVERIFY(QApplication::sendEvent(pen, &event));
    QWidget *tip = nullptr;
    // Qt shows tooltips in a private top-level widget with no public accessor, so it has to be
    // found by its class name. Hidden ones are passed over.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            tip = top;
    QVERIFY(tip);
    // Wholly on the screen, left of the toolbar's frame.
    QVERIFY2(tip->x() >= area.left() && tip->x() + tip->width() <= toolbar.testing().frame()->mapToGlobal(QPoint(0, 0)).x(),
             qPrintable(QStringLiteral("tip %1..%2, toolbar at %3").arg(tip->x()).arg(tip->x() + tip->width()).arg(toolbar.x())));
    // Closes the tooltip so that it does not stay on the screen into the next test.
    QToolTip::hideText();
}

void TestToolbarSizing::popup_opens_beside_the_toolbar_data()
{
    QTest::addColumn<bool>("at_right_edge");
    QTest::addColumn<bool>("lowest_slot");
    QTest::newRow("right of the toolbar, level with the slot") << false << false;
    QTest::newRow("flips left at the right edge") << true << false;
    QTest::newRow("pushed up from the bottom") << false << true;
}

void TestToolbarSizing::popup_opens_beside_the_toolbar()
{
    QFETCH(bool, at_right_edge);
    QFETCH(bool, lowest_slot);
    const QRect area = available();
    ToolbarWindow toolbar;
    toolbar.fit_to_available_height(0); // a short toolbar so that it fits the test screen
    toolbar.show();
    // Flush with an edge means right() - width + 1: with a right of 1279 and a width of 60 the
    // toolbar starts at 1220 and ends on column 1279.
    const int x = at_right_edge ? area.right() - toolbar.width() + 1 : 50;
    const int y = lowest_slot ? area.bottom() - toolbar.height() + 1 : 20;
    toolbar.move(x, y);
    QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
    // The slot the popup belongs to. The size button is used as the low one, where a popup level
    // with it would run off the bottom.
    QWidget *anchor = lowest_slot ? static_cast<QWidget *>(toolbar.testing().size_button()) : toolbar.testing().tools_slot();
    lowest_slot ? toolbar.open_size_picker() : toolbar.open_tools_flyout();
    QWidget *popup = toolbar.testing().last_popup();
    QVERIFY(popup->isVisible());
    // Popups keep their distance from the visible frame and not from the window, which has a rim
    // around it, so the frame is mapped to the screen.
    const QRect frame(toolbar.testing().frame()->mapToGlobal(QPoint(0, 0)), toolbar.testing().frame()->size());
    // The gap is 6 px on either side: the popup's right edge ends 6 px before the frame, or its
    // left edge starts 6 px after it.
    if (at_right_edge)
        QCOMPARE(popup->x() + popup->width(), frame.left() - 6);
    else
        QCOMPARE(popup->x(), frame.left() + frame.width() + 6);
    // At the bottom the popup gives up being level with its slot and ends exactly on the last
    // available row.
    if (lowest_slot)
        QCOMPARE(popup->y() + popup->height(), area.bottom() + 1);
    else
        QCOMPARE(popup->y(), anchor->mapToGlobal(QPoint(0, 0)).y());
}

void TestToolbarSizing::toast_targets_are_global_rectangles()
{
    ToolbarWindow toolbar;
    // A position away from the origin makes window and screen coordinates differ, so a rectangle
    // that was never mapped would not match.
    toolbar.move(30, 40);
    toolbar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
    QWidget *shot = toolbar.testing().button(ToolId::SCREENSHOT);
    QCOMPARE(toolbar.screenshot_toast_target(), QRect(shot->mapToGlobal(QPoint(0, 0)), shot->size()));
    QCOMPARE(toolbar.presentation_toast_target(),
             QRect(toolbar.testing().tools_slot()->mapToGlobal(QPoint(0, 0)), QSize(34, 34)));
    // The window starts at x 30 and the slot lies inside it, so its global left edge must be
    // further right.
    QVERIFY(toolbar.presentation_toast_target().left() > 30);
}

QTEST_MAIN(TestToolbarSizing)
#include "test_toolbar_sizing.moc"
