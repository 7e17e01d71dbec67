/*
 * Drives a ToolbarWindow through its public calls, simulated clicks and raw mouse events, then
 * checks the signals it emits, how its buttons look and what its popups do. Inner widgets are
 * reached through testing(), and last_popup() gives the popup opened most recently, even after it
 * has closed. The early tests cover state: a change made on the toolbar, in a flyout or by an
 * owner has to show in all of them and be announced once. The later ones cover popup input, where
 * a press outside a popup closes it and is passed on to the window below. For those, small logging
 * widgets stand in as the target and record what arrives.
 */
#include "config/constants.h"
#include "toolbar/color_picker.h"
#include "toolbar/screen_mode_picker.h"
#include "toolbar/size_picker.h"
#include "toolbar/tool_button.h"
#include "toolbar/tool_group_picker.h"
#include "toolbar/toolbar_buttons.h"
#include "toolbar/toolbar_window.h"
#include "ui/styles.h"

#include <QApplication>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>
#include <QLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <functional>

// Lets a ToolId travel inside a QVariant, which is how QSignalSpy stores signal arguments and how
// value<ToolId>() reads them back.
Q_DECLARE_METATYPE(ToolId)

namespace {

// The cast gives null when the latest popup is not a tool flyout, and most callers use the result
// unchecked, so open the shapes or tools flyout first. Each newly opened flyout needs a new call,
// because an earlier result still points at the old popup.
ToolGroupPicker *tool_picker(ToolbarWindow &toolbar)
{
    return qobject_cast<ToolGroupPicker *>(toolbar.testing().last_popup());
}

// Finds the first tool with a button of its own that is checked. Tools without such a button give
// null and are skipped, so nullopt is the expected answer while the current tool is one shown by
// the shapes or tools slot.
std::optional<ToolId> checked_tool(ToolbarWindow &toolbar)
{
    for (ToolId tool : ALL_TOOL_IDS)
        if (ToolButton *button = toolbar.testing().button(tool); button && button->isChecked())
            return tool;
    return std::nullopt;
}

// Looks through all rows of an open flyout, so nullopt proves that none of them is marked active.
// With several active rows the last one in iteration order would be returned.
std::optional<ToolId> highlighted_row(ToolGroupPicker *picker)
{
    std::optional<ToolId> found;
    for (const auto &[tool, row] : picker->testing().tool_rows())
        if (row->is_active())
            found = tool;
    return found;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills a table
// first, and the slot of the same name without the suffix then runs once per row. Each test builds
// its own toolbar, so no toolbar state carries over between tests or rows.
class TestToolbarWindow : public QObject {
    Q_OBJECT
private slots:
    void window_and_slots_in_order();
    void construction_shows_initial_state();
    void picking_a_shape_then_a_pen();
    void opening_a_flyout_does_not_highlight_its_slot();
    void set_active_tool_moves_the_highlight_silently();
    void clicking_the_checked_tool_again_emits_again();
    void setters_emit_once_per_change_data();
    void setters_emit_once_per_change();
    void screen_mode_toggles_data();
    void screen_mode_toggles();
    void owner_decides_the_switch_state();
    void record_entry_closes_then_reads_back();
    void open_flyout_follows_changes_from_elsewhere();
    void screen_flyout_picks_and_reports();
    void undo_redo_follow_the_history();
    void colour_and_size_pickers_report_through_the_toolbar();
    void eye_button_follows_ink_visibility();
    void popups_are_never_reused();
    void click_outside_a_popup_reaches_its_target();
    void drag_that_closes_a_popup_keeps_its_whole_gesture_data();
    void drag_that_closes_a_popup_keeps_its_whole_gesture();
    void replayed_gesture_ends_and_holds_nothing_data();
    void replayed_gesture_ends_and_holds_nothing();
    void escape_closes_a_popup_and_does_nothing_else_data();
    void escape_closes_a_popup_and_does_nothing_else();
    void tooltips_show_beside_the_toolbar();
};

void TestToolbarWindow::window_and_slots_in_order()
{
    ToolbarWindow toolbar;
    QCOMPARE(toolbar.windowTitle(), QStringLiteral("Lumidraw Toolbar"));
    QVERIFY(toolbar.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(toolbar.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The window type has to be masked out and compared whole, because the type values share bits:
    // Qt::SplashScreen (0xf) contains all bits of Qt::Tool (0xb), so testFlag(Qt::Tool) would
    // accept it as well.
    QCOMPARE(toolbar.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(toolbar.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(toolbar.testing().frame()->objectName(), QStringLiteral("ToolbarFrame"));
    QCOMPARE(toolbar.testing().frame()->styleSheet(), TOOLBAR_QSS);

    // The tooltips in layout order, with "|" for a divider. Cursor and Color appear twice: the
    // first pair, at positions 2 and 3, is the one kept for the minimised toolbar.
    const QStringList expected = {
        "Lumidraw menu — click for options, drag to move", "Minimize Toolbar", "Cursor Tool (Esc)", "Color", "|",
        "Hide Ink (V)", "Screen", "|",
        "Cursor Tool (Esc)", "Select Tool (S)", "Pen Tool (P)", "Highlighter (H)", "Rectangle Tool (R)",
        "Text Tool (T)", "Eraser Tool (E)", "Spotlight Tool (F)", "|", "Undo (Ctrl+Z)", "Redo (Ctrl+Y)",
        "Clear Screen (Ctrl+Alt+C)", "|", "Capture Screen (Ctrl+Alt+S)", "|", "Color", "Pen size"};
    QStringList actual;
    QLayout *layout = toolbar.testing().content_layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *widget = layout->itemAt(i)->widget();
        // A spacer or nested layout has no widget, so this both requires that the layout holds
        // widgets alone and stops the test before a null pointer is used below.
        QVERIFY(widget);
        actual << (widget->objectName() == QStringLiteral("Divider") ? QStringLiteral("|") : widget->toolTip());
    }
    QCOMPARE(actual, expected);
    // The layout has 25 items. The first four, which are the menu, the minimise button and the
    // hidden tool and colour pair, are not collapsible, which leaves positions 4 to 24, or 21
    // widgets, starting with the first divider.
    QCOMPARE(int(toolbar.testing().collapsible_widgets().size()), 21);
    // Between them, the current tool and colour, shown only while minimised.
    QCOMPARE(toolbar.testing().collapsible_widgets().front(), layout->itemAt(4)->widget());
    // isHidden() is used because this toolbar is not shown: isVisible() would be false for every
    // child, including those that are meant to appear.
    QVERIFY(layout->itemAt(2)->widget()->isHidden());
    QVERIFY(layout->itemAt(3)->widget()->isHidden());
    // The group slots show their highlight through is_active(). If they were checkable, the click
    // that opens a flyout would also flip a checked state.
    QVERIFY(!toolbar.testing().shapes_slot()->isCheckable());
    QVERIFY(!toolbar.testing().tools_slot()->isCheckable());
    QCOMPARE(toolbar.testing().color_button()->iconSize(), QSize(BUTTON_SIZE, BUTTON_SIZE));
}

void TestToolbarWindow::construction_shows_initial_state()
{
    // Every value that can be told apart from the others is set at construction, without any
    // setter call, so the checks below show that the constructor alone brings the widgets in line
    // with the state.
    ToolbarWindow toolbar(ToolbarState{.tool = ToolId::MAGNIFIER,
                                       .color = QStringLiteral("#00ff00"),
                                       .pen_size = 10,
                                       .ink_visible = false,
                                       .fill_enabled = true,
                                       .recent_colors = {"#123456"},
                                       .click_highlight_enabled = true,
                                       .timer_enabled = true,
                                       .teleprompter_enabled = false,
                                       .recording_enabled = true});
    QCOMPARE(toolbar.testing().tools_slot()->represented_tool(), ToolId::MAGNIFIER);
    QVERIFY(toolbar.testing().tools_slot()->is_active());
    // The starting tool belongs to the tools slot, so the shapes slot has nothing to take over and
    // falls back to its default, without a highlight.
    QCOMPARE(toolbar.testing().shapes_slot()->represented_tool(), DEFAULT_SHAPE_TOOL);
    QVERIFY(!toolbar.testing().shapes_slot()->is_active());
    QCOMPARE(checked_tool(toolbar), std::nullopt);
    // The one badge here comes from fill. On the tools slot, timer and recording are on and the
    // teleprompter is off, which gives two.
    QCOMPARE(toolbar.testing().shapes_slot()->badges().size(), size_t(1));
    QCOMPARE(toolbar.testing().tools_slot()->badges().size(), size_t(2)); // timer and recording
    QVERIFY(toolbar.testing().screen_slot()->click_highlight());
    QCOMPARE(toolbar.screen_mode(), QStringLiteral("normal"));
    // The tooltip names what the next click will do, so hidden ink reads "Show Ink".
    QCOMPARE(toolbar.testing().eye_button()->toolTip(), QStringLiteral("Show Ink (V)"));
    QCOMPARE(toolbar.recent_colors(), QStringList{"#123456"});
    // The pixel positions are for a 34-px square at a device pixel ratio of 1. The dot starts at
    // (34 - 18) / 2 = 8, so column 17 is in its middle and column 7 is the first one outside it.
    const QImage colour = toolbar.testing().color_button()->icon().pixmap(QSize(34, 34)).toImage();
    QCOMPARE(colour.pixelColor(17, 17).name(), QStringLiteral("#00ff00"));
    QCOMPARE(colour.pixelColor(7, 17).alpha(), 0); // the 18-px dot spans 8..25
    const QImage size = toolbar.testing().size_button()->icon().pixmap(QSize(34, 34)).toImage();
    // Two rows bracket the diameter: a 6-px dot would span 14..19 and miss row 13, while a 14-px
    // dot would span 10..23 and reach row 10. Both rows keep a little away from the edge, where
    // blending would blur the colour.
    QCOMPARE(size.pixelColor(17, 13).name(), QStringLiteral("#f2f2f2")); // 10-px dot spans 12..21
    QCOMPARE(size.pixelColor(17, 10).alpha(), 0);
}

// Follows the highlight from a plain button to a group slot and back. The slot takes on the picked
// shape and keeps it after another tool is chosen, but loses its highlight.
void TestToolbarWindow::picking_a_shape_then_a_pen()
{
    ToolbarWindow toolbar(ToolbarState{.tool = ToolId::PEN});
    QSignalSpy selected(&toolbar, &ToolbarWindow::tool_selected);
    toolbar.open_shapes_flyout();
    // Clicking a row has to act like clicking a tool button: one signal, the plain buttons
    // unchecked and the slot showing the new tool.
    tool_picker(toolbar)->testing().tool_rows().at(ToolId::RECTANGLE)->click();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).value<ToolId>(), ToolId::RECTANGLE);
    QCOMPARE(checked_tool(toolbar), std::nullopt);
    QVERIFY(toolbar.testing().shapes_slot()->is_active());
    QCOMPARE(toolbar.testing().shapes_slot()->toolTip(), QStringLiteral("Rectangle Tool (R)"));

    toolbar.testing().button(ToolId::PEN)->click();
    QCOMPARE(selected.count(), 2);
    QCOMPARE(selected.last().at(0).value<ToolId>(), ToolId::PEN);
    QCOMPARE(checked_tool(toolbar), ToolId::PEN);
    QVERIFY(!toolbar.testing().shapes_slot()->is_active());
    QCOMPARE(toolbar.testing().shapes_slot()->represented_tool(), ToolId::RECTANGLE);
    // The rectangle is still what the slot shows, but the pen is the current tool, so the new
    // flyout must not mark any row as active.
    toolbar.open_shapes_flyout();
    QCOMPARE(highlighted_row(tool_picker(toolbar)), std::nullopt);
}

void TestToolbarWindow::opening_a_flyout_does_not_highlight_its_slot()
{
    ToolbarWindow toolbar(ToolbarState{.tool = ToolId::PEN});
    QSignalSpy selected(&toolbar, &ToolbarWindow::tool_selected);
    toolbar.testing().shapes_slot()->click();
    QVERIFY(qobject_cast<ToolGroupPicker *>(toolbar.testing().last_popup()));
    QVERIFY(toolbar.testing().last_popup()->isVisible());
    // Opening a flyout is only browsing. The pen stays checked and no tool is announced until a
    // row is picked.
    QVERIFY(!toolbar.testing().shapes_slot()->is_active());
    QCOMPARE(checked_tool(toolbar), ToolId::PEN);
    QCOMPARE(selected.count(), 0);
}

// set_active_tool() is the way to bring the toolbar in line with a tool chosen elsewhere. If it
// emitted tool_selected, an owner that answers the signal by calling it would be sent round in a
// loop, so the spy must stay empty over all four calls.
void TestToolbarWindow::set_active_tool_moves_the_highlight_silently()
{
    ToolbarWindow toolbar(ToolbarState{.tool = ToolId::RECTANGLE});
    QSignalSpy selected(&toolbar, &ToolbarWindow::tool_selected);
    toolbar.set_active_tool(ToolId::LASER_POINTER);
    QVERIFY(toolbar.testing().tools_slot()->is_active());
    QCOMPARE(toolbar.testing().tools_slot()->represented_tool(), ToolId::LASER_POINTER);
    QCOMPARE(toolbar.testing().tools_slot()->toolTip(), QStringLiteral("Laser Pointer (K)"));
    QVERIFY(!toolbar.testing().shapes_slot()->is_active());
    QCOMPARE(checked_tool(toolbar), std::nullopt);

    // Moves from a group slot to a plain button, so the slot has to give up its highlight.
    toolbar.set_active_tool(ToolId::ERASER);
    QCOMPARE(checked_tool(toolbar), ToolId::ERASER);
    QVERIFY(!toolbar.testing().tools_slot()->is_active());
    toolbar.set_active_tool(ToolId::CIRCLE); // unchecks the eraser despite the exclusive group
    // An exclusive QButtonGroup ignores setChecked(false) on its checked button. Without special
    // handling the eraser would stay checked while the shapes slot is highlighted, and two tools
    // would look current.
    QCOMPARE(checked_tool(toolbar), std::nullopt);
    toolbar.set_active_tool(ToolId::SELECT);
    QCOMPARE(checked_tool(toolbar), ToolId::SELECT);
    QCOMPARE(selected.count(), 0);
}

// The second click changes no checked state, since the button is already checked in its group. The
// signal therefore has to follow the click itself and not a change of state.
void TestToolbarWindow::clicking_the_checked_tool_again_emits_again()
{
    ToolbarWindow toolbar(ToolbarState{.tool = ToolId::PEN});
    QSignalSpy selected(&toolbar, &ToolbarWindow::tool_selected);
    toolbar.testing().button(ToolId::PEN)->click();
    toolbar.testing().button(ToolId::PEN)->click();
    QCOMPARE(selected.count(), 2);
    QCOMPARE(checked_tool(toolbar), ToolId::PEN);
}

using Setter = void (ToolbarWindow::*)(bool);
using Toggler = void (ToolbarWindow::*)();
using Getter = bool (ToolbarWindow::*)() const;
// Table columns are stored as QVariant, so the member pointer types have to be declared as
// metatypes. Every function in the table must match these three signatures exactly.
Q_DECLARE_METATYPE(Setter)
Q_DECLARE_METATYPE(Toggler)
Q_DECLARE_METATYPE(Getter)

void TestToolbarWindow::setters_emit_once_per_change_data()
{
    // One row per switch: how to set it, flip it and read it, the signal it emits and its value in
    // a default toolbar.
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<Toggler>("toggler");
    QTest::addColumn<Getter>("getter");
    // SIGNAL() puts a code character in front of the signature, and the string constructor of
    // QSignalSpy expects it. A misspelt signal still compiles and shows up at run time as a spy
    // that records nothing.
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<bool>("initial");
    // Ink is the one switch that starts on, so this row runs the same steps with the values
    // reversed.
    QTest::newRow("ink") << &ToolbarWindow::set_ink_visible << &ToolbarWindow::toggle_ink_visibility
                         << &ToolbarWindow::ink_visible << QByteArray(SIGNAL(ink_visibility_toggled(bool))) << true;
    QTest::newRow("fill") << &ToolbarWindow::set_fill_enabled << &ToolbarWindow::toggle_fill_enabled
                          << &ToolbarWindow::fill_enabled << QByteArray(SIGNAL(fill_toggled(bool))) << false;
    QTest::newRow("click highlight") << &ToolbarWindow::set_click_highlight_enabled
                                     << &ToolbarWindow::toggle_click_highlight
                                     << &ToolbarWindow::click_highlight_enabled
                                     << QByteArray(SIGNAL(click_highlight_toggled(bool))) << false;
    QTest::newRow("timer") << &ToolbarWindow::set_timer_enabled << &ToolbarWindow::toggle_timer_enabled
                           << &ToolbarWindow::timer_enabled << QByteArray(SIGNAL(timer_toggled(bool))) << false;
    QTest::newRow("teleprompter") << &ToolbarWindow::set_teleprompter_enabled
                                  << &ToolbarWindow::toggle_teleprompter_enabled
                                  << &ToolbarWindow::teleprompter_enabled
                                  << QByteArray(SIGNAL(teleprompter_toggled(bool))) << false;
    QTest::newRow("recording") << &ToolbarWindow::set_recording_enabled << &ToolbarWindow::toggle_recording_enabled
                               << &ToolbarWindow::recording_enabled << QByteArray(SIGNAL(recording_toggled(bool)))
                               << false;
}

void TestToolbarWindow::setters_emit_once_per_change()
{
    QFETCH(Setter, setter);
    QFETCH(Toggler, toggler);
    QFETCH(Getter, getter);
    QFETCH(QByteArray, signal);
    QFETCH(bool, initial);
    // Built without a state, so the initial column has to agree with the defaults of ToolbarState.
    ToolbarWindow toolbar;
    QSignalSpy spy(&toolbar, signal.constData());
    QCOMPARE((toolbar.*getter)(), initial);
    (toolbar.*setter)(initial);
    // Setting the value it already has must be silent. For ink the whole run is: set true, no
    // signal; set false twice, one signal with false; toggle, a second signal with true.
    QCOMPARE(spy.count(), 0);
    (toolbar.*setter)(!initial);
    (toolbar.*setter)(!initial);
    // Two equal calls give one signal, because the second finds nothing to change.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), !initial);
    (toolbar.*toggler)();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), initial);
    QCOMPARE((toolbar.*getter)(), initial);
}

void TestToolbarWindow::screen_mode_toggles_data()
{
    // calls are passed to toggle_screen_mode() in turn, and emitted lists the modes that must be
    // announced, in order. An empty list means that the mode stays normal and no signal is sent.
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("emitted");
    QTest::newRow("whiteboard twice goes back to normal")
        << QStringList{"whiteboard", "whiteboard"} << QStringList{"whiteboard", "normal"};
    QTest::newRow("black while in whiteboard switches directly")
        << QStringList{"whiteboard", "black"} << QStringList{"whiteboard", "black"};
    // Asking for normal has nothing to switch off here, so it must not be announced as a change.
    QTest::newRow("normal while normal changes nothing") << QStringList{"normal"} << QStringList{};
    QTest::newRow("an unknown mode is ignored") << QStringList{"purple"} << QStringList{};
}

void TestToolbarWindow::screen_mode_toggles()
{
    QFETCH(QStringList, calls);
    QFETCH(QStringList, emitted);
    ToolbarWindow toolbar;
    QSignalSpy spy(&toolbar, &ToolbarWindow::screen_mode_changed);
    // ignoreMessage() has to come before the call that warns. It also makes the test fail if the
    // warning does not appear, so it is set for this row alone.
    if (calls == QStringList{"purple"})
        QTest::ignoreMessage(QtWarningMsg, "Ignoring unknown screen mode 'purple'");
    for (const QString &mode : calls)
        toolbar.toggle_screen_mode(mode);
    QStringList seen;
    for (const auto &args : spy)
        seen << args.at(0).toString();
    QCOMPARE(seen, emitted);
    // The last announced mode is the one that must be in force. With no announcement that is the
    // starting mode.
    const QString last = emitted.isEmpty() ? QStringLiteral("normal") : emitted.last();
    QCOMPARE(toolbar.screen_mode(), last);
    QCOMPARE(toolbar.testing().screen_slot()->screen_mode(), last);
    // A missing dynamic property reads as false, so the normal mode passes whether the property is
    // unset or set to false.
    QCOMPARE(toolbar.testing().screen_slot()->property("groupActive").toBool(), last != QStringLiteral("normal"));
}

void TestToolbarWindow::owner_decides_the_switch_state()
{
    ToolbarWindow toolbar;
    // The spy has to be connected before the handler below, because direct connections run in
    // order. The handler emits a nested false while the true is still being delivered; connected
    // later, the spy would record false first and then true.
    QSignalSpy timer(&toolbar, &ToolbarWindow::timer_toggled);
    // A handler that cannot start the timer switches it straight off again.
    connect(&toolbar, &ToolbarWindow::timer_toggled, &toolbar, [&toolbar](bool on) {
        if (on)
            toolbar.set_timer_enabled(false);
    });
    toolbar.open_tools_flyout();
    ToolGroupPicker *picker = tool_picker(toolbar);
    picker->testing().toggle_rows().value(QStringLiteral("timer"))->click();
    // The click announces true, the handler sets the timer off and that announces false, all
    // before click() returns.
    QCOMPARE(timer.count(), 2);
    QCOMPARE(timer.at(0).at(0).toBool(), true);
    QCOMPARE(timer.at(1).at(0).toBool(), false);
    QVERIFY(!toolbar.timer_enabled());
    QVERIFY(toolbar.testing().tools_slot()->badges().empty());
    // The row must show the state the toolbar ended up with. If the picker trusted its own click,
    // it would still say ON after the owner had refused.
    QCOMPARE(picker->toggle_enabled(QStringLiteral("timer")), false);
    QCOMPARE(picker->testing().toggle_pills().value(QStringLiteral("timer"))->text(), QStringLiteral("OFF"));
    QVERIFY(picker->isVisible());

    // No handler objects to this switch, so it stays on. Its badge is the only one, since the
    // timer left none behind.
    QSignalSpy teleprompter(&toolbar, &ToolbarWindow::teleprompter_toggled);
    picker->testing().toggle_rows().value(QStringLiteral("teleprompter"))->click();
    QCOMPARE(teleprompter.count(), 1);
    QCOMPARE(picker->toggle_enabled(QStringLiteral("teleprompter")), true);
    QCOMPARE(toolbar.testing().tools_slot()->badges().size(), size_t(1));
}

// Recording differs from the other switches: the flyout goes away before the signal is sent, so a
// listener that starts capturing at once does not have it on the screen.
void TestToolbarWindow::record_entry_closes_then_reads_back()
{
    ToolbarWindow toolbar;
    toolbar.open_tools_flyout();
    ToolGroupPicker *picker = tool_picker(toolbar);
    // Starts as true so that the check also fails when the signal is not sent at all.
    bool flyout_visible_at_start = true;
    connect(&toolbar, &ToolbarWindow::recording_toggled, &toolbar,
            [&](bool) { flyout_visible_at_start = picker->isVisible(); });
    picker->testing().toggle_rows().value(QStringLiteral("recording"))->click();
    QVERIFY(!flyout_visible_at_start);
    QVERIFY(toolbar.recording_enabled());
    // The picker is closed by now but not yet deleted, and it still has to take in the final
    // state.
    QCOMPARE(picker->toggle_enabled(QStringLiteral("recording")), true);
    // front() needs at least one badge. Recording is the only switch turned on here, so the first
    // badge is its own.
    QCOMPARE(toolbar.testing().tools_slot()->badges().front().second.corner, QStringLiteral("top_right"));
}

void TestToolbarWindow::open_flyout_follows_changes_from_elsewhere()
{
    ToolbarWindow toolbar;
    toolbar.open_shapes_flyout();
    ToolGroupPicker *picker = tool_picker(toolbar);
    toolbar.toggle_fill_enabled(); // a shortcut while the flyout is open
    // The change came from outside the picker, so the toolbar has to push it into the open flyout.
    QCOMPARE(picker->toggle_enabled(QStringLiteral("fill")), true);
    // Created after the toggle above, so it counts the click alone.
    QSignalSpy fill(&toolbar, &ToolbarWindow::fill_toggled);
    picker->testing().toggle_rows().value(QStringLiteral("fill"))->click();
    QCOMPARE(fill.count(), 1);
    // The row starts from the pushed value, so the click turns fill from true to false. A picker
    // with a stale value would ask for true, which is no change.
    QCOMPARE(fill.first().at(0).toBool(), false);
    QCOMPARE(picker->toggle_enabled(QStringLiteral("fill")), false);
}

void TestToolbarWindow::screen_flyout_picks_and_reports()
{
    ToolbarWindow toolbar;
    QSignalSpy modes(&toolbar, &ToolbarWindow::screen_mode_changed);
    QSignalSpy highlight(&toolbar, &ToolbarWindow::click_highlight_toggled);
    toolbar.open_screen_flyout();
    auto *picker = qobject_cast<ScreenModeGroupPicker *>(toolbar.testing().last_popup());
    // Guards the calls below, since the cast gives null if another kind of popup was opened.
    QVERIFY(picker);
    // Switching the click highlight leaves the mode alone, and the same picker is used again for
    // the next pick.
    picker->testing().click_highlight_row()->click();
    QCOMPARE(highlight.count(), 1);
    QVERIFY(picker->click_highlight_enabled());
    QVERIFY(toolbar.testing().screen_slot()->click_highlight());
    picker->testing().whiteboard_row()->click();
    QCOMPARE(modes.count(), 1);
    QCOMPARE(toolbar.screen_mode(), QStringLiteral("whiteboard"));
    toolbar.open_screen_flyout();
    // Opening again makes a new picker, so the pointer has to be fetched again before its rows are
    // read.
    picker = qobject_cast<ScreenModeGroupPicker *>(toolbar.testing().last_popup());
    QVERIFY(picker->testing().whiteboard_row()->is_active());
    picker->testing().whiteboard_row()->click(); // the active mode again: back to normal
    QCOMPARE(modes.count(), 2);
    QCOMPARE(modes.last().at(0).toString(), QStringLiteral("normal"));
}

void TestToolbarWindow::undo_redo_follow_the_history()
{
    ToolbarWindow toolbar;
    ToolButton *undo = toolbar.testing().button(ToolId::UNDO);
    ToolButton *redo = toolbar.testing().button(ToolId::REDO);
    // A new toolbar has no history to move through, while clearing does not depend on one and is
    // available from the start.
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    QVERIFY(toolbar.testing().button(ToolId::CLEAR)->isEnabled());
    // The first argument is for undo and the second for redo. One that is left out or given as
    // nullopt keeps its button as it is, so the two can be updated separately.
    toolbar.set_actions_enabled(true);
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    toolbar.set_actions_enabled(std::nullopt, true);
    QVERIFY(undo->isEnabled());
    QVERIFY(redo->isEnabled());
    QSignalSpy undone(&toolbar, &ToolbarWindow::undo_requested);
    QSignalSpy cleared(&toolbar, &ToolbarWindow::clear_requested);
    QSignalSpy shot(&toolbar, &ToolbarWindow::screenshot_requested);
    undo->click();
    toolbar.testing().button(ToolId::CLEAR)->click();
    toolbar.testing().button(ToolId::SCREENSHOT)->click();
    QCOMPARE(undone.count(), 1);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(shot.count(), 1);
    // An action fires once and is not a tool, so its button must not stay checked.
    QVERIFY(!undo->isChecked());
}

void TestToolbarWindow::colour_and_size_pickers_report_through_the_toolbar()
{
    ToolbarWindow toolbar(ToolbarState{.tool = ToolId::PEN, .color = QStringLiteral("#ff0000"), .recent_colors = {"#abcdef"}});
    QSignalSpy colours(&toolbar, &ToolbarWindow::color_selected);
    QSignalSpy previews(&toolbar, &ToolbarWindow::color_previewed);
    toolbar.open_color_picker();
    auto *picker = qobject_cast<ColorPicker *>(toolbar.testing().last_popup());
    QVERIFY(picker);
    QCOMPARE(picker->testing().hex_edit()->text(), QStringLiteral("#ff0000"));
    // Each step previews at once: green goes from 0 to 1 to 2, which turns #ff0000 into #ff0200 in
    // two previews.
    picker->testing().green_spin()->stepBy(1);
    picker->testing().green_spin()->stepBy(1);
    QCOMPARE(previews.count(), 2);
    QCOMPARE(previews.last().at(0).toString(), QStringLiteral("#ff0200"));
    // Previews must not count as a choice. The colour is committed when the picker closes, as one
    // signal for both steps.
    QCOMPARE(colours.count(), 0);
    picker->close();
    QCOMPARE(colours.count(), 1);
    QCOMPARE(colours.last().at(0).toString(), QStringLiteral("#ff0200"));
    QCOMPARE(toolbar.current_color(), QStringLiteral("#ff0200"));
    // The button has to be repainted with the committed colour, not just the stored value changed.
    QCOMPARE(toolbar.testing().color_button()->icon().pixmap(QSize(34, 34)).toImage().pixelColor(17, 17).name(),
             QStringLiteral("#ff0200"));

    QSignalSpy sizes(&toolbar, &ToolbarWindow::pen_size_selected);
    toolbar.open_size_picker();
    auto *size_picker = qobject_cast<SizePicker *>(toolbar.testing().last_popup());
    QVERIFY(size_picker);
    // findChildren() returns the dots in child order, and the sixth of them stands for size 12. A
    // change to the list of sizes or to the order of creation changes what this click picks.
    size_picker->findChildren<_SizeDot *>().at(5)->click();
    QCOMPARE(sizes.count(), 1);
    QCOMPARE(sizes.first().at(0).toInt(), 12);
    QCOMPARE(toolbar.current_pen_size(), 12);
    const QImage dot = toolbar.testing().size_button()->icon().pixmap(QSize(34, 34)).toImage();
    // The dot starts at (34 - 12) / 2 = 11, so row 12 is inside and row 9 is clear of its edge.
    QCOMPARE(dot.pixelColor(17, 12).name(), QStringLiteral("#f2f2f2")); // 12-px dot spans 11..22
    QCOMPARE(dot.pixelColor(17, 9).alpha(), 0);
}

void TestToolbarWindow::eye_button_follows_ink_visibility()
{
    ToolbarWindow toolbar;
    // A cache key changes when the icon is replaced. It shows that something changed, and the
    // image comparison at the end shows that the new icon is the closed eye.
    const qint64 open_key = toolbar.testing().eye_button()->icon().cacheKey();
    toolbar.testing().eye_button()->click();
    QVERIFY(!toolbar.ink_visible());
    QCOMPARE(toolbar.testing().eye_button()->toolTip(), QStringLiteral("Show Ink (V)"));
    QVERIFY(toolbar.testing().eye_button()->icon().cacheKey() != open_key);
    QCOMPARE(toolbar.testing().eye_button()->icon().pixmap(QSize(20, 20)).toImage(),
             QIcon(icon_file_path(QStringLiteral("eye_closed"))).pixmap(QSize(20, 20)).toImage());
}

// Each opening makes a new popup. The closed one is left alive for a while, so that code still
// running on its behalf can read it, and is deleted later.
void TestToolbarWindow::popups_are_never_reused()
{
    ToolbarWindow toolbar;
    toolbar.open_tools_flyout();
    // QPointer turns null when the object is destroyed, which makes the moment of deletion visible
    // below.
    QPointer<QWidget> first = toolbar.testing().last_popup();
    QCOMPARE(first->parentWidget(), &toolbar);
    first->close();
    QVERIFY(first); // still there for a late read-back
    toolbar.open_tools_flyout();
    // The first popup is still alive here, so the new one cannot have been given the same address
    // and the comparison is reliable.
    QVERIFY(toolbar.testing().last_popup() != first.data());
    // deleteLater() waits for the event loop, which this test does not return to. Sending the
    // DeferredDelete events by hand carries out the pending deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
}

namespace {
// Every popup the toolbar opens, by row.
void add_popup_rows()
{
    // The number is an index into the array in open_popup(), so the rows here and the entries
    // there must keep the same order.
    QTest::addColumn<int>("popup");
    QTest::newRow("shapes flyout") << 0;
    QTest::newRow("tools flyout") << 1;
    QTest::newRow("screen flyout") << 2;
    QTest::newRow("colour picker") << 3;
    QTest::newRow("size picker") << 4;
}

// The index is not checked and has to be from 0 to 4. The popup is returned as a plain QWidget,
// because the callers treat all kinds alike.
QWidget *open_popup(ToolbarWindow &toolbar, int popup)
{
    const std::function<void()> open[] = {
        [&] { toolbar.open_shapes_flyout(); }, [&] { toolbar.open_tools_flyout(); },
        [&] { toolbar.open_screen_flyout(); }, [&] { toolbar.open_color_picker(); },
        [&] { toolbar.open_size_picker(); }};
    open[popup]();
    return toolbar.testing().last_popup();
}

// A mouse event as the window system hands it to `window`, with the button
// state given whole (QTest would keep its own).
void window_event(QWindow *window, QEvent::Type type, QPoint global, Qt::MouseButtons buttons,
                  Qt::MouseButton button = Qt::NoButton)
{
    // Static, so that time keeps rising over all calls and tests. With each event a full second
    // after the last, two presses at the same place remain two single presses.
    static int timestamp = 0;
    timestamp += 1000; // never a double click
    // buttons is the state after the event and button is the one that changed: a left release has
    // NoButton and LeftButton, a move during a drag LeftButton and NoButton. Callers check the
    // result straight away, so they rely on delivery before this returns.
    qt_handleMouseEvent(window, window->mapFromGlobal(global), global, buttons, button, type, Qt::NoModifier,
                        timestamp);
}

// What reaches a widget, in order: "press left 150,150", "move 180,160", ...
class GestureLog : public QWidget {
public:
    // Has no parent and shows itself, so it is a window of its own and the tests just have to wait
    // until it is exposed.
    explicit GestureLog(const QRect &geometry)
    {
        setGeometry(geometry);
        show();
    }
    QStringList seen;

protected:
    void mousePressEvent(QMouseEvent *event) override { record("press", event); }
    // Mouse tracking is off by default, so a plain hover with no button down is not delivered here
    // and leaves no entry.
    void mouseMoveEvent(QMouseEvent *event) override { record("move", event); }
    void mouseReleaseEvent(QMouseEvent *event) override { record("release", event); }

private:
    // Writes positions in the widget's own coordinates. The button is named only when it is the
    // one that changed, so a drag gives "move 180,160" while a second button gives "press right
    // 180,160".
    void record(const char *what, QMouseEvent *event)
    {
        const QPoint at = event->position().toPoint();
        QString entry = QString::fromLatin1(what);
        if (event->button() != Qt::NoButton)
            entry += event->button() == Qt::LeftButton ? QStringLiteral(" left") : QStringLiteral(" right");
        seen << entry + QStringLiteral(" %1,%2").arg(at.x()).arg(at.y());
    }
};

// Counts presses and keeps where the latest one landed, for the test that needs no full gesture.
class PressCounter : public QWidget {
public:
    int presses = 0;
    QPoint last_press;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        last_press = event->position().toPoint();
    }
};
} // namespace

void TestToolbarWindow::click_outside_a_popup_reaches_its_target()
{
    PressCounter canvas;
    canvas.setGeometry(300, 100, 300, 300);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    ToolbarWindow toolbar(ToolbarState{.tool = ToolId::PEN});
    toolbar.move(20, 80);
    toolbar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
    toolbar.open_shapes_flyout();
    ToolGroupPicker *flyout = tool_picker(toolbar);
    QVERIFY(QTest::qWaitForWindowExposed(flyout));
    // Fill keeps the flyout open; the next press on the canvas closes it.
    const QPoint global = canvas.mapToGlobal(QPoint(150, 150));
    // The press is sent to the flyout with a position outside it, as happens while a popup holds
    // the mouse. The canvas itself is sent nothing by the test, so a press it sees must have been
    // passed on.
    QTest::mousePress(flyout, Qt::LeftButton, Qt::NoModifier, flyout->mapFromGlobal(global));
    QVERIFY(!flyout->isVisible());
    // Waits with a timeout, since the press may be passed on from the event loop and not within
    // the call above.
    QTRY_COMPARE(canvas.presses, 1);
    QCOMPARE(canvas.last_press, QPoint(150, 150));
    // A press on the slot that opened it only closes it.
    toolbar.open_shapes_flyout();
    flyout = tool_picker(toolbar);
    QVERIFY(QTest::qWaitForWindowExposed(flyout));
    // If this press were passed on like the one before, the slot would open its flyout again at
    // once and could not be used to close it.
    QWidget *slot = toolbar.testing().shapes_slot();
    QTest::mousePress(flyout, Qt::LeftButton, Qt::NoModifier,
                      flyout->mapFromGlobal(slot->mapToGlobal(slot->rect().center())));
    QVERIFY(!flyout->isVisible());
    // Gives a queued press the chance to arrive, so that the check below would catch a reopened
    // flyout.
    QCoreApplication::processEvents();
    // Asks for the latest popup again: flyout would still be the closed one even if a new one had
    // been opened.
    QVERIFY(!tool_picker(toolbar)->isVisible());
    // The slot is not on the canvas, so the count stays at the one press from the first part.
    QCOMPARE(canvas.presses, 1);
}

void TestToolbarWindow::drag_that_closes_a_popup_keeps_its_whole_gesture_data()
{
    add_popup_rows();
}

void TestToolbarWindow::drag_that_closes_a_popup_keeps_its_whole_gesture()
{
    QFETCH(int, popup);
    GestureLog canvas(QRect(100, 100, 300, 300));
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    ToolbarWindow toolbar(ToolbarState{.tool = ToolId::PEN});
    // Keeps the toolbar away from the canvas, which covers x from 100 to 399.
    toolbar.move(700, 200);
    toolbar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
    QWidget *shown = open_popup(toolbar, popup);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    // Taken while the popup is open, because the events of the drag are still addressed to this
    // window after it has closed.
    QWindow *closed = shown->windowHandle();
    const QPoint origin = canvas.mapToGlobal(QPoint(0, 0));
    // The popup held the pointer grab: the press and the whole quick drag
    // behind it, queued before the grab went, come to the popup's window.
    window_event(closed, QEvent::MouseButtonPress, origin + QPoint(150, 150), Qt::LeftButton, Qt::LeftButton);
    // The press alone closes the popup, before any move has arrived.
    QVERIFY(!shown->isVisible());
    // Its native window lives on: what the window system sends there next is not dropped.
    QVERIFY(closed->handle());
    window_event(closed, QEvent::MouseMove, origin + QPoint(180, 160), Qt::LeftButton);
    window_event(closed, QEvent::MouseMove, origin + QPoint(220, 175), Qt::LeftButton);
    window_event(closed, QEvent::MouseButtonRelease, origin + QPoint(220, 175), Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    const QStringList expected = {"press left 150,150", "move 180,160", "move 220,175", "release left 220,175"};
    // The canvas must see the drag as if it had started there: complete, in order, without repeats
    // and in its own coordinates, although all four events went to the popup's window.
    QCOMPARE(canvas.seen, expected);
    // The release ends the gesture, and a grab left behind would keep taking the mouse from other
    // widgets.
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
}

void TestToolbarWindow::replayed_gesture_ends_and_holds_nothing_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QStringList>("canvas_sees");
    QTest::addColumn<QStringList>("other_sees");
    // Each ending below shares this start. The columns then say what the canvas and the other
    // window see in total.
    const QStringList pressed = {"press left 150,150", "move 180,160"};
    QTest::newRow("released on the closed popup")
        << "release on popup" << pressed + QStringList{"release left 180,160"} << QStringList();
    // The release comes straight to the canvas this time, and must still be seen once and not
    // twice.
    QTest::newRow("released on the canvas itself")
        << "release on canvas" << pressed + QStringList{"release left 180,160"} << QStringList();
    // As the window system keeps a drag on the window it started on.
    QTest::newRow("dragged over another window of ours and released there")
        << "release on other" << pressed + QStringList{"move 50,370", "release left 50,370"} << QStringList();
    // The left button stays down throughout, so letting go of the right one must not end the
    // gesture. It ends with the left release.
    QTest::newRow("right button pressed and released mid-drag")
        << "right click, release on popup"
        << pressed + QStringList{"press right 180,160", "release right 180,160", "release left 180,160"}
        << QStringList();
    // The release went to another program: the next event says the button is up.
    QTest::newRow("release lost, then a move without the button")
        << "move without button on popup" << pressed << QStringList();
    // A new press proves that the old gesture is over. The canvas gets no made-up release, and the
    // other window gets its own press and release untouched.
    QTest::newRow("release lost, then a fresh press elsewhere")
        << "press on other" << pressed << QStringList{"press left 50,20", "release left 50,20"};
}

void TestToolbarWindow::replayed_gesture_ends_and_holds_nothing()
{
    QFETCH(QString, ending);
    QFETCH(QStringList, canvas_sees);
    QFETCH(QStringList, other_sees);
    GestureLog canvas(QRect(100, 100, 300, 300));
    // Covers y from 450 to 549, below the canvas, which ends at 399, so a point belongs to one of
    // the two at most.
    GestureLog other(QRect(100, 450, 300, 100));
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    ToolbarWindow toolbar(ToolbarState{.tool = ToolId::PEN});
    toolbar.move(700, 200);
    toolbar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
    toolbar.open_color_picker();
    QWidget *picker = toolbar.testing().last_popup();
    QVERIFY(QTest::qWaitForWindowExposed(picker));
    QWindow *closed = picker->windowHandle();
    const QPoint origin = canvas.mapToGlobal(QPoint(0, 0));
    const QPoint end = origin + QPoint(180, 160);
    // Global (150, 470): for the other window, which starts at (100, 450), this is (50, 20), and
    // for the canvas it is (50, 370), below its lower edge.
    const QPoint over_other = origin + QPoint(50, 370);
    // The press closes the picker and the move carries the drag on, so every branch below starts
    // in the middle of a passed-on gesture.
    window_event(closed, QEvent::MouseButtonPress, origin + QPoint(150, 150), Qt::LeftButton, Qt::LeftButton);
    window_event(closed, QEvent::MouseMove, end, Qt::LeftButton);
    if (ending == "release on popup") {
        window_event(closed, QEvent::MouseButtonRelease, end, Qt::NoButton, Qt::LeftButton);
    } else if (ending == "release on canvas") {
        window_event(canvas.windowHandle(), QEvent::MouseButtonRelease, end, Qt::NoButton, Qt::LeftButton);
    } else if (ending == "release on other") {
        // These events name the other window, yet they belong to a drag that began on the canvas
        // and have to be sent there.
        window_event(other.windowHandle(), QEvent::MouseMove, over_other, Qt::LeftButton);
        window_event(other.windowHandle(), QEvent::MouseButtonRelease, over_other, Qt::NoButton, Qt::LeftButton);
    } else if (ending == "right click, release on popup") {
        // Both buttons are down after this press. The next event leaves the left one down, and the
        // last leaves none.
        window_event(closed, QEvent::MouseButtonPress, end, Qt::LeftButton | Qt::RightButton, Qt::RightButton);
        window_event(closed, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::RightButton);
        window_event(closed, QEvent::MouseButtonRelease, end, Qt::NoButton, Qt::LeftButton);
    } else if (ending == "move without button on popup") {
        // A move with no button down means that the release was missed. The gesture has to end
        // here, and the position (185, 165) must not show up as a further move.
        window_event(closed, QEvent::MouseMove, end + QPoint(5, 5), Qt::NoButton);
    } else if (ending == "press on other") {
        window_event(other.windowHandle(), QEvent::MouseButtonPress, over_other, Qt::LeftButton, Qt::LeftButton);
        window_event(other.windowHandle(), QEvent::MouseButtonRelease, over_other, Qt::NoButton, Qt::LeftButton);
    } else {
        // Catches a row whose ending text matches no branch, which would otherwise run with no
        // ending at all.
        QFAIL("unknown ending");
    }
    QCOMPARE(canvas.seen, canvas_sees);
    QCOMPARE(other.seen, other_sees);

    // Nothing holds the mouse afterwards: a drag on the other window stays there.
    canvas.seen.clear();
    // Both logs are emptied, so the comparisons at the end cover the second drag alone.
    other.seen.clear();
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    // This drag goes from (50, 20) to (60, 20) in the other window. If the first gesture were
    // still being passed on, the canvas would get these events instead.
    window_event(other.windowHandle(), QEvent::MouseButtonPress, over_other, Qt::LeftButton, Qt::LeftButton);
    window_event(other.windowHandle(), QEvent::MouseMove, over_other + QPoint(10, 0), Qt::LeftButton);
    window_event(other.windowHandle(), QEvent::MouseButtonRelease, over_other + QPoint(10, 0), Qt::NoButton,
                 Qt::LeftButton);
    // The button is reported as down, but no gesture is under way for the closed popup, so the
    // move must be dropped and not start the old drag again.
    window_event(closed, QEvent::MouseMove, end, Qt::LeftButton); // a stray late one for the old popup
    QCOMPARE(other.seen, (QStringList{"press left 50,20", "move 60,20", "release left 60,20"}));
    QCOMPARE(canvas.seen, QStringList());
}

void TestToolbarWindow::escape_closes_a_popup_and_does_nothing_else_data()
{
    add_popup_rows();
}

void TestToolbarWindow::escape_closes_a_popup_and_does_nothing_else()
{
    QFETCH(int, popup);
    ToolbarWindow toolbar(ToolbarState{.tool = ToolId::PEN});
    toolbar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
    // The controller's Cursor shortcut on the toolbar.
    QShortcut escape(QKeySequence(QStringLiteral("Esc")), &toolbar);
    // This context covers the toolbar and its children. A popup has the toolbar as its parent, so
    // an Escape that it let through could also set off the shortcut.
    escape.setContext(Qt::WidgetWithChildrenShortcut);
    QSignalSpy cursor(&escape, &QShortcut::activated);
    // No colour was changed, so closing the colour picker with Escape must not commit one.
    QSignalSpy colours(&toolbar, &ToolbarWindow::color_selected);
    QWidget *shown = open_popup(toolbar, popup);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    // Where Qt sends keys while a popup is open.
    QWidget *target = shown->focusWidget() ? shown->focusWidget() : shown;
    // The key goes to the popup's focus widget if it has one, such as a text field, so Escape has
    // to work from there too and not be used up by it.
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!shown->isVisible());
    // One Escape does one thing. If the shortcut fired as well, closing a popup would also drop
    // the pen for the cursor.
    QCOMPARE(cursor.count(), 0);
    QCOMPARE(colours.count(), 0);
    QCOMPARE(checked_tool(toolbar), std::optional<ToolId>(ToolId::PEN));
}

void TestToolbarWindow::tooltips_show_beside_the_toolbar()
{
    ToolbarWindow toolbar;
    toolbar.move(40, 40);
    toolbar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
    // Covers a tool button, the minimise button and the menu button. The casts give the list a
    // single element type.
    for (QWidget *widget : {static_cast<QWidget *>(toolbar.testing().button(ToolId::PEN)),
                            static_cast<QWidget *>(toolbar.testing().minimize_button()),
                            static_cast<QWidget *>(toolbar.testing().menu_button())}) {
        // The cursor is over the middle of the button, where Qt would put the tip.
        const QPoint inside(widget->width() / 2, widget->height() / 2);
        // Sent directly, so the test need not wait for the hover delay. It carries the position
        // both in the widget and on the screen, as a real one does.
        QHelpEvent event(QEvent::ToolTip, inside, widget->mapToGlobal(inside));
        QVERIFY(QApplication::sendEvent(widget, &event));
        QWidget *tip = nullptr;
        // QTipLabel is private to Qt, so the tip is found by class name among the top-level
        // windows. The visibility check skips a hidden one that may still exist.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                tip = top;
        QVERIFY(tip);
        QCOMPARE(qobject_cast<QLabel *>(tip)->text(), widget->toolTip());
        // The expected place is 6 px to the right of the button and level with its top edge.
        const QPoint beside = widget->mapToGlobal(QPoint(widget->width() + 6, 0));
        // Qt adds its small cursor offset to the point it is given.
        QVERIFY2(tip->x() >= beside.x() && tip->x() <= beside.x() + 4, qPrintable(QString::number(tip->x())));
        // Being clear of the button is not enough: the tip also has to start past the right edge
        // of the frame, so that it covers no part of the toolbar.
        QVERIFY(tip->x() > toolbar.testing().frame()->mapToGlobal(QPoint(toolbar.testing().frame()->width(), 0)).x());
        QVERIFY(tip->y() >= beside.y());
        QToolTip::hideText();
    }
}

// Creates the QApplication that widgets need before any test runs. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestToolbarWindow)
#include "test_toolbar_window.moc"
