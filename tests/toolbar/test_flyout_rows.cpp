/*
 * Builds flyout pickers with the tools or switches a case needs, drives their rows by clicks or
 * synthesized events, and reads back signals, palettes and grabbed pixels. A picker only reports
 * what was clicked: a tool or screen mode closes it, while a switch keeps its shown state until
 * the owner answers through set_toggle_enabled. Inner labels, pills and rows are reached through
 * the testing() accessors, so the checks cover what is drawn as well as what is emitted. The test
 * cases create their own pickers and share no state, so they can run in any order.
 */
#include "config/constants.h"
#include "toolbar/flyout_rows.h"
#include "toolbar/screen_mode_picker.h"
#include "toolbar/tool_group_picker.h"
#include "ui/styles.h"

#include <QApplication>
#include <QFrame>
#include <QHelpEvent>
#include <QToolTip>
#include <QSignalSpy>
#include <QTest>

// Lets a ToolId travel inside a QVariant: the data table hands it over through QFETCH, and
// tool_row_picks_and_closes takes it back out of a recorded signal argument.
Q_DECLARE_METATYPE(ToolId)

namespace {

// Scans row by row from the top left and returns the first pixel with full alpha. Half-transparent
// edge pixels are passed over, since antialiasing would distort the icon's colour there. A pixmap
// without an opaque pixel gives an invalid QColor.
QColor opaque_colour(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() == 255)
                return image.pixelColor(x, y);
    return {};
}

std::vector<ToolId> shapes() { return {SHAPE_TOOLS.begin(), SHAPE_TOOLS.end()}; }

// Describes one switch row. An empty label makes the picker derive the text from the key, and
// keep_open false makes a click close the picker; the cases below vary just these and the starting
// state.
ToggleOption fill_option(bool enabled, const QString &label = QStringLiteral("Fill"), bool keep_open = true)
{
    ToggleOption option;
    option.key = QStringLiteral("fill");
    option.icon_name = QStringLiteral("fill");
    option.tooltip = QStringLiteral("Fill Shapes — click to turn on/off");
    option.enabled = enabled;
    option.label = label;
    option.keep_open = keep_open;
    return option;
}

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which then runs once for
// each row.
class TestFlyoutRows : public QObject {
    Q_OBJECT
private slots:
    void readable_text_on_data();
    void readable_text_on();
    void pill_follows_its_state();
    void rows_of_the_tool_groups_data();
    void rows_of_the_tool_groups();
    void active_row_looks_active_under_the_mouse();
    void highlights_only_a_listed_tool();
    void divider_only_with_switches();
    void switch_label_falls_back_to_title_case();
    void switch_click_is_only_reported();
    void closing_switch_closes_before_reporting();
    void tool_row_picks_and_closes();
    void screen_picker_rows_data();
    void screen_picker_rows();
    void row_tooltip_shows_below_the_row();
};

void TestFlyoutRows::readable_text_on_data()
{
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("text");
    const QString dark = QString::fromLatin1(ICON_ACTIVE_COLOR);
    QTest::newRow("badge yellow") << QString::fromLatin1(BADGE_COLOR) << dark;
    QTest::newRow("timer green") << QString::fromLatin1(TIMER_BADGE_COLOR) << dark;
    QTest::newRow("recording red") << QString::fromLatin1(RECORDING_BADGE_COLOR) << dark;
    QTest::newRow("pure blue") << "#0000ff" << "#ffffff";
    QTest::newRow("black") << "#000000" << "#ffffff";
    // This grey and the next bracket the switch of text colour: 117 in each channel still gets
    // white, 118 already gets the dark text. A threshold moved by a single grey step fails one of
    // the two rows.
    QTest::newRow("mid grey just under the threshold") << "#757575" << "#ffffff";
    QTest::newRow("mid grey just over the threshold") << "#767676" << dark;
}

void TestFlyoutRows::readable_text_on()
{
    QFETCH(QString, background);
    QFETCH(QString, text);
    QCOMPARE(_readable_text_on(QColor(background)), text);
}

// Takes the pill from off to on and back, because the return trip shows whether a colour of the on
// state is left behind.
void TestFlyoutRows::pill_follows_its_state()
{
    StatePill pill(false, QString::fromLatin1(RECORDING_BADGE_COLOR));
    QCOMPARE(pill.size(), QSize(40, 18));
    QCOMPARE(pill.text(), QStringLiteral("OFF"));
    // Samples the left end of the 40 by 18 pill at half its height, to read the fill rather than a
    // letter. The grab renders the pill without it being shown.
    auto fill_of = [&pill] { return pill.grab().toImage().pixelColor(4, 9).name(); };
    QCOMPARE(fill_of(), QString::fromLatin1(_PILL_OFF_BG));
    QVERIFY(pill.styleSheet().contains(QLatin1String(_PILL_OFF_TEXT)));

    pill.set_enabled_state(true);
    QCOMPARE(pill.text(), QStringLiteral("ON"));
    QCOMPARE(pill.property("on").toBool(), true);
    QCOMPARE(fill_of(), QString::fromLatin1(RECORDING_BADGE_COLOR));
    // The text colour comes from the palette, as pixels of thin letters are blended with the fill
    // and would not match exactly.
    QCOMPARE(pill.palette().color(QPalette::WindowText).name(), QString::fromLatin1(ICON_ACTIVE_COLOR));

    pill.set_enabled_state(false);
    QCOMPARE(pill.text(), QStringLiteral("OFF"));
    QCOMPARE(fill_of(), QString::fromLatin1(_PILL_OFF_BG));
    QCOMPARE(pill.palette().color(QPalette::WindowText).name(), QString::fromLatin1(_PILL_OFF_TEXT));
}

void TestFlyoutRows::rows_of_the_tool_groups_data()
{
    QTest::addColumn<ToolId>("tool");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("arrow") << ToolId::ARROW << "Arrow" << "A" << "Arrow Tool (A)";
    QTest::newRow("line") << ToolId::LINE << "Line" << "L" << "Line Tool (L)";
    QTest::newRow("rectangle") << ToolId::RECTANGLE << "Rectangle" << "R" << "Rectangle Tool (R)";
    QTest::newRow("circle") << ToolId::CIRCLE << "Circle" << "O" << "Circle Tool (O)";
    QTest::newRow("triangle") << ToolId::TRIANGLE << "Triangle" << "3" << "Triangle Tool (3)";
    QTest::newRow("spotlight") << ToolId::SPOTLIGHT << "Spotlight" << "F" << "Spotlight Tool (F)";
    QTest::newRow("magnifier") << ToolId::MAGNIFIER << "Magnifier" << "M" << "Magnifier Tool (M)";
    // The one tooltip here without the word "Tool": it is the plain name plus the shortcut.
    QTest::newRow("laser pointer") << ToolId::LASER_POINTER << "Laser Pointer" << "K" << "Laser Pointer (K)";
}

void TestFlyoutRows::rows_of_the_tool_groups()
{
    QFETCH(ToolId, tool);
    QFETCH(QString, name);
    QFETCH(QString, shortcut);
    QFETCH(QString, tooltip);
    // A picker for a single tool is enough, since the texts of a row depend on its tool and not on
    // its neighbours.
    ToolGroupPicker picker({tool});
    FlyoutRow *row = picker.testing().tool_rows().at(tool);
    QCOMPARE(row->testing().name_label()->text(), name);
    QCOMPARE(row->testing().trailing()->text(), shortcut);
    QCOMPARE(row->testing().trailing()->objectName(), QStringLiteral("RowShortcut"));
    QCOMPARE(row->toolTip(), tooltip);
    QCOMPARE(row->height(), ROW_HEIGHT);
    // The picker is never shown in this case, so the layout has not settled the row's width; the
    // size hint tells what the row asks for.
    QVERIFY(row->sizeHint().width() >= ROW_MIN_WIDTH);
    QVERIFY(!row->testing().icon_label()->pixmap().isNull());
    // The label covers part of the row. Without this attribute it would take the mouse events
    // itself instead of leaving them to the row beneath.
    QVERIFY(row->testing().name_label()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Active has to win over hover: with the same forced hover, the active row keeps its active
// background while the idle one turns to the hover background.
void TestFlyoutRows::active_row_looks_active_under_the_mouse()
{
    ToolGroupPicker picker(shapes(), nullptr, {}, ToolId::RECTANGLE);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    FlyoutRow *row = picker.testing().tool_rows().at(ToolId::RECTANGLE);
    FlyoutRow *idle = picker.testing().tool_rows().at(ToolId::LINE);
    QVERIFY(row->is_active());
    QVERIFY(!idle->is_active());
    // Setting the attribute by hand puts the row into its hover state without moving the real
    // pointer, so the result does not depend on where the mouse happens to be. The sampled pixel
    // lies near the left edge at mid height.
    row->setAttribute(Qt::WA_UnderMouse, true);
    QCOMPARE(row->grab().toImage().pixelColor(3, ROW_HEIGHT / 2).name(), QString::fromLatin1(BUTTON_ACTIVE_BG));
    idle->setAttribute(Qt::WA_UnderMouse, true);
    QCOMPARE(idle->grab().toImage().pixelColor(3, ROW_HEIGHT / 2).name(), QString::fromLatin1(BUTTON_HOVER_BG));
    const QString dark = QString::fromLatin1(ICON_ACTIVE_COLOR);
    QCOMPARE(row->testing().name_label()->palette().color(QPalette::WindowText).name(), dark);
    QCOMPARE(row->testing().trailing()->palette().color(QPalette::WindowText).name(), dark);
    QCOMPARE(opaque_colour(row->testing().icon_label()->pixmap()).name(), dark);
    QCOMPARE(idle->testing().name_label()->palette().color(QPalette::WindowText).name(), QString::fromLatin1(ICON_COLOR));
    // Lightness runs from 0 to 255, so this asks for a nearly white icon without fixing its exact
    // shade.
    QVERIFY(opaque_colour(idle->testing().icon_label()->pixmap()).lightness() > 240);

    // Deactivating must recolour both the text and the icon, which was rendered dark for the
    // active state.
    row->set_active(false);
    QCOMPARE(row->testing().name_label()->palette().color(QPalette::WindowText).name(), QString::fromLatin1(ICON_COLOR));
    QVERIFY(opaque_colour(row->testing().icon_label()->pixmap()).lightness() > 240);
}

void TestFlyoutRows::highlights_only_a_listed_tool()
{
    // PEN is passed as the current tool although the picker lists the shapes; no row may light up
    // in its place.
    ToolGroupPicker picker(shapes(), nullptr, {}, ToolId::PEN);
    for (const auto &[tool, row] : picker.testing().tool_rows())
        QVERIFY2(!row->is_active(), qPrintable(row->testing().name_label()->text()));
}

void TestFlyoutRows::divider_only_with_switches()
{
    ToolGroupPicker bare(shapes());
    // The divider is found by its object name, and its count follows the switches: none without
    // them, one with them.
    QCOMPARE(bare.findChildren<QFrame *>(QStringLiteral("RowDivider")).size(), 0);
    ToolGroupPicker with_fill(shapes(), nullptr, {fill_option(false)});
    QCOMPARE(with_fill.findChildren<QFrame *>(QStringLiteral("RowDivider")).size(), 1);
}

void TestFlyoutRows::switch_label_falls_back_to_title_case()
{
    // With an empty label the row shows the key in title case, so "fill" becomes "Fill".
    ToolGroupPicker picker(shapes(), nullptr, {fill_option(false, QString())});
    QCOMPARE(picker.testing().toggle_rows().value(QStringLiteral("fill"))->testing().name_label()->text(), QStringLiteral("Fill"));
    QCOMPARE(_title_case(QStringLiteral("click highlight")), QStringLiteral("Click Highlight"));
    // Title case also lowers the letters after the first one, so a key in capitals does not stay
    // in capitals.
    QCOMPARE(_title_case(QStringLiteral("TELEPROMPTER")), QStringLiteral("Teleprompter"));
}

// The click emits the key and leaves the switch off; the shown state changes when
// set_toggle_enabled is called from outside, as an owner of the picker would do.
void TestFlyoutRows::switch_click_is_only_reported()
{
    ToolGroupPicker picker(shapes(), nullptr, {fill_option(false)});
    picker.show();
    const QString key = QStringLiteral("fill");
    QSignalSpy picked(&picker, &ToolGroupPicker::toggle_picked);
    FlyoutRow *row = picker.testing().toggle_rows().value(key);
    // The cache key identifies the pixmap's content, so an unchanged key later proves that the
    // icon was not replaced.
    const qint64 off_icon = row->testing().icon_label()->pixmap().cacheKey();
    row->click();
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.first().at(0).toString(), key);
    QVERIFY(picker.isVisible());
    QCOMPARE(picker.toggle_enabled(key), false); // the owner decides
    picker.set_toggle_enabled(key, false);       // already shown: nothing changes
    QCOMPARE(row->testing().icon_label()->pixmap().cacheKey(), off_icon);
    picker.set_toggle_enabled(key, true);
    QCOMPARE(picker.toggle_enabled(key), true);
    QCOMPARE(picker.testing().toggle_pills().value(key)->text(), QStringLiteral("ON"));
    QVERIFY(row->testing().icon_label()->pixmap().cacheKey() != off_icon);
    // Compared as images, because equal pictures held in separate pixmaps can have different cache
    // keys.
    QCOMPARE(row->testing().icon_label()->pixmap().toImage(), icon_pixmap(QStringLiteral("fill_on")).toImage());
}

void TestFlyoutRows::closing_switch_closes_before_reporting()
{
    ToolGroupPicker picker(shapes(), nullptr, {fill_option(false, QStringLiteral("Record"), false)});
    picker.show();
    // Starts as true so that the case also fails when the signal never arrives.
    bool visible_when_reported = true;
    // The lambda runs during the emission itself, which captures the visibility at the very moment
    // of the report. Checking after the click could not tell which came first.
    connect(&picker, &ToolGroupPicker::toggle_picked, this,
            [&] { visible_when_reported = picker.isVisible(); });
    picker.testing().toggle_rows().value(QStringLiteral("fill"))->click();
    QVERIFY(!visible_when_reported);
    picker.set_toggle_enabled(QStringLiteral("fill"), true); // read back after closing
    QCOMPARE(picker.toggle_enabled(QStringLiteral("fill")), true);
}

void TestFlyoutRows::tool_row_picks_and_closes()
{
    ToolGroupPicker picker(shapes(), nullptr, {fill_option(false)});
    picker.show();
    QSignalSpy picked(&picker, &ToolGroupPicker::tool_picked);
    QSignalSpy toggled(&picker, &ToolGroupPicker::toggle_picked);
    picker.testing().tool_rows().at(ToolId::CIRCLE)->click();
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.first().at(0).value<ToolId>(), ToolId::CIRCLE);
    // A tool row must not report itself as a switch as well, even in a picker that has both kinds.
    QCOMPARE(toggled.count(), 0);
    QVERIFY(!picker.isVisible());
}

void TestFlyoutRows::screen_picker_rows_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("whiteboard_active");
    QTest::addColumn<bool>("black_active");
    QTest::newRow("normal highlights neither") << "normal" << false << false;
    QTest::newRow("whiteboard") << "whiteboard" << true << false;
    QTest::newRow("black") << "black" << false << true;
}

void TestFlyoutRows::screen_picker_rows()
{
    QFETCH(QString, mode);
    QFETCH(bool, whiteboard_active);
    QFETCH(bool, black_active);
    // The first argument is the starting state of click highlighting, read back below; the mode
    // decides which row, if any, is highlighted.
    ScreenModeGroupPicker picker(true, nullptr, mode);
    QCOMPARE(picker.testing().whiteboard_row()->is_active(), whiteboard_active);
    QCOMPARE(picker.testing().black_screen_row()->is_active(), black_active);
    QCOMPARE(picker.testing().whiteboard_row()->toolTip(), QStringLiteral("Whiteboard Mode (W)"));
    QCOMPARE(picker.testing().black_screen_row()->toolTip(), QStringLiteral("Black Screen Mode (B)"));
    QCOMPARE(picker.testing().click_highlight_row()->toolTip(), QStringLiteral("Mouse Click Highlight (C) — click to turn on/off"));
    QVERIFY(picker.click_highlight_enabled());
    picker.show();
    QSignalSpy toggled(&picker, &ScreenModeGroupPicker::click_highlight_toggled);
    // The highlight row is clicked before the black screen row, because the latter closes the
    // picker.
    picker.testing().click_highlight_row()->click();
    QCOMPARE(toggled.count(), 1);
    QVERIFY(picker.isVisible());
    QVERIFY(picker.click_highlight_enabled()); // unchanged until the owner answers
    QSignalSpy picked(&picker, &ScreenModeGroupPicker::screen_mode_picked);
    picker.testing().black_screen_row()->click();
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.first().at(0).toString(), QStringLiteral("black"));
    QVERIFY(!picker.isVisible());
}

void TestFlyoutRows::row_tooltip_shows_below_the_row()
{
    ToolGroupPicker picker(shapes());
    picker.move(100, 100);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    FlyoutRow *row = picker.testing().tool_rows().at(ToolId::LINE);
    const QPoint inside(row->width() / 2, row->height() / 2);
    // A tooltip normally needs the pointer to rest on the row. Sending the help event directly
    // skips that wait, and it needs the same point in both local and global coordinates.
    QHelpEvent event(QEvent::ToolTip, inside, row->mapToGlobal(inside));
    QVERIFY(QApplication::sendEvent(row, &event));
    QWidget *tip = nullptr;
    // Qt's tooltip widget is a private class without a public header, so it is recognised by its
    // class name among the top-level windows.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            tip = top;
    QVERIFY(tip);
    // The tip belongs 6 pixels under the row and starts at its left edge, wherever in the row the
    // pointer was; here the event came from the middle.
    const QPoint below = row->mapToGlobal(QPoint(0, row->height() + 6));
    // Qt adds its small cursor offset to the point it is given.
    QVERIFY2(tip->x() >= below.x() && tip->x() <= below.x() + 4, qPrintable(QString::number(tip->x())));
    QVERIFY2(tip->y() >= below.y(), qPrintable(QString::number(tip->y())));
    // The tooltip belongs to the whole application, so it is hidden before the picker it describes
    // goes away.
    QToolTip::hideText();
}

QTEST_MAIN(TestFlyoutRows)
#include "test_flyout_rows.moc"
