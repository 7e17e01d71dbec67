/*
 * Exercises the colour and size popups, alone and opened from the toolbar, through key presses,
 * clicks, spin steps and rendered pixels. The colour popup reports in two stages: color_changed
 * for a live edit and color_selected for a commit, and most of its cases count both to prove that
 * nothing is reported twice or without being entered. Helpers show the popup, focus the HEX field
 * and type into it, while others grab the whole popup and decide from its pixels what is marked or
 * how wide a stroke is. Cases about focus activate a FocusHost before the popup opens, since
 * closing must have a window to give the focus back to.
 */
#include "config/constants.h"
#include "toolbar/color_picker.h"
#include "toolbar/size_picker.h"
#include "toolbar/toolbar_window.h"
#include "ui/styles.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

namespace {

// Takes every tool button in the popup for a swatch, in child order. The section test relies on
// that order: it treats the first four as the top row of presets.
QList<QToolButton *> swatches(const ColorPicker &picker)
{
    return picker.findChildren<QToolButton *>();
}

// The window that has the focus while a popup is open (the toolbar, the
// presenter's slides): closing the popup hands the focus back to it, so the
// HEX field really loses the focus, as on screen.
struct FocusHost {
    // A line edit serves as the window because it can hold the keyboard focus itself.
    QLineEdit window;
    // Call this before showing a popup. It gives false when the window does not become active in
    // time, and the callers then stop.
    bool activate()
    {
        window.show();
        window.activateWindow();
        window.setFocus();
        return QTest::qWaitForWindowActive(&window);
    }
};

// Shows the picker with the HEX field focused, as after a click into it.
void focus_hex(ColorPicker &picker)
{
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    picker.testing().hex_edit()->setFocus(Qt::MouseFocusReason);
    // Selecting the whole text lets the next key replace it instead of adding to the old colour.
    picker.testing().hex_edit()->selectAll();
}

// Leaves the text in the field without entering it. Backspace deletes the selection made by
// focus_hex, so the field is truly emptied even when the text to type is empty.
void type_hex(ColorPicker &picker, const QString &text)
{
    focus_hex(picker);
    QTest::keyClick(picker.testing().hex_edit(), Qt::Key_Backspace);
    QTest::keyClicks(picker.testing().hex_edit(), text);
}

// Like type_hex, but Return then commits the text.
void enter_hex(ColorPicker &picker, const QString &text)
{
    type_hex(picker, text);
    QTest::keyClick(picker.testing().hex_edit(), Qt::Key_Return);
}

// Compares tooltips exactly, including upper and lower case, and returns the first match or null
// when there is none.
QToolButton *swatch_of(const ColorPicker &picker, const QString &color)
{
    for (QToolButton *swatch : swatches(picker))
        if (swatch->toolTip() == color)
            return swatch;
    return nullptr;
}

// Compares channel by channel with an inclusive limit and ignores alpha. With the default of 8, a
// red of 100 matches 108 but not 109; the slack absorbs antialiased edges.
bool near(const QColor &a, const QColor &b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// What the user sees of each swatch in a grab of the whole popup: a marked
// one has the light ring at its rim, the popup's dark between ring and disc,
// and its colour further in.
QList<int> marked_swatches(ColorPicker &picker)
{
    // Pending updates are handled first so that the grab shows the popup's current state.
    QApplication::processEvents();
    const QImage shot = picker.grab().toImage();
    QList<int> marked;
    const QList<_Swatch *> &all = picker.testing().swatches();
    for (int i = 0; i < all.size(); ++i) {
        // The top centre of the swatch in popup coordinates. The three samples go straight down
        // from here: 1 pixel for the ring, 3 for the gap, 6 for the disc.
        const QPoint top = all[i]->mapTo(&picker, QPoint(_SWATCH_SIZE / 2, 0));
        const bool ring = near(shot.pixelColor(top + QPoint(0, 1)), QColor(QLatin1String(ICON_COLOR)));
        const bool gap = near(shot.pixelColor(top + QPoint(0, 3)), QColor(QLatin1String(TOOLBAR_BACKGROUND)), 4);
        const bool disc = near(shot.pixelColor(top + QPoint(0, 6)), QColor(all[i]->color));
        // A swatch with a wrong colour only warns here, but it is also left out of the result, so
        // a case that expects it to be marked fails.
        if (!disc)
            qWarning("swatch %d (%s) does not show its colour", i, qPrintable(all[i]->color));
        if (ring && gap && disc)
            marked << i;
    }
    return marked;
}

// Returns null when the toolbar's last popup is of another type or is not exposed in time, so
// callers check the pointer before they use it.
ColorPicker *open_color_picker(ToolbarWindow &toolbar)
{
    toolbar.open_color_picker();
    auto *picker = qobject_cast<ColorPicker *>(toolbar.testing().last_popup());
    return picker && QTest::qWaitForWindowExposed(picker) ? picker : nullptr;
}

// The pixels of one size entry, as the open popup shows it.
QImage entry_shot(SizePicker &picker, const _SizeDot *entry)
{
    // The popup is grabbed as a whole and then cropped, which keeps whatever the popup paints
    // behind the entry. The result starts at the entry's own corner, so positions such as
    // sample_line apply to it directly.
    QApplication::processEvents();
    return picker.grab().toImage().copy(QRect(entry->mapTo(&picker, QPoint(0, 0)), entry->size()));
}

// The run of rows in the pen's colour through the middle of the stroke
// sample: its real width, whatever lies around it.
int stroke_thickness(const QImage &entry, QPoint middle, const QColor &pen)
{
    // Walks up from the middle while the next row still has the pen's colour, and stops at the
    // image's edge.
    int top = middle.y();
    while (top > 0 && near(entry.pixelColor(middle.x(), top - 1), pen, 12))
        --top;
    int bottom = middle.y();
    while (bottom + 1 < entry.height() && near(entry.pixelColor(middle.x(), bottom + 1), pen, 12))
        ++bottom;
    // Both ends are part of the stroke, hence the added one: rows 12 to 17 give 6. If the middle
    // itself is not in the pen's colour there is no stroke, and the result is 0 whatever the walks
    // found.
    return near(entry.pixelColor(middle), pen, 12) ? bottom - top + 1 : 0;
}

} // namespace

// The cases build their own popup or toolbar. What they do share is the desktop's focus, pointer
// and clipboard, so a case sets these itself where it depends on them.
class TestPickers : public QObject {
    Q_OBJECT
private slots:
    void hex_field_data();
    void hex_field();
    void spin_step_emits_once_and_stays_open();
    void hex_pattern_data();
    void hex_pattern();
    void recent_colours_section_data();
    void recent_colours_section();
    void swatch_click_picks_and_closes();
    void swatch_wins_over_the_hex_field_data();
    void swatch_wins_over_the_hex_field();
    void unentered_text_is_never_applied_data();
    void unentered_text_is_never_applied();
    void enter_then_focus_loss_commits_once();
    void live_edit_commits_when_the_popup_closes();
    void escape_takes_a_live_edit_back();
    void pasted_colour_is_trimmed_before_it_is_cut();
    void marked_swatch_follows_the_colour_data();
    void marked_swatch_follows_the_colour();
    void marked_swatch_moves_with_the_colour_data();
    void marked_swatch_moves_with_the_colour();
    void spin_boxes_show_their_arrows();
    void size_picker_lists_the_pen_sizes();
    void size_entries_show_real_widths_in_the_pen_colour_data();
    void size_entries_show_real_widths_in_the_pen_colour();
    void size_entries_show_their_numbers();
    void current_size_is_marked_data();
    void current_size_is_marked();
    void open_size_picker_follows_the_pen();
};

void TestPickers::hex_field_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("emitted"); // empty: nothing
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::newRow("six digits without a hash") << "00ff7f" << "#00ff7f" << "#00ff7f" << 0 << 255 << 127;
    QTest::newRow("upper case comes back lower") << "#A0B0C0" << "#a0b0c0" << "#a0b0c0" << 160 << 176 << 192;
    // The blank is dropped and the hash added, then each pair of digits feeds one spin box: 12, 3a
    // and bc in hex are 18, 58 and 188.
    QTest::newRow("a leading blank is trimmed") << " 123abc" << "#123abc" << "#123abc" << 18 << 58 << 188;
    // Rejected text is replaced by the colour the picker was opened with, and nothing is emitted.
    QTest::newRow("five digits restore the colour") << "#12345" << "" << "#ff0000" << 255 << 0 << 0;
    QTest::newRow("letters that are not hex") << "xyz" << "" << "#ff0000" << 255 << 0 << 0;
    QTest::newRow("empty field") << "" << "" << "#ff0000" << 255 << 0 << 0;
}

void TestPickers::hex_field()
{
    QFETCH(QString, typed);
    QFETCH(QString, emitted);
    QFETCH(QString, shown);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    // Opens with red, the colour that the rejected rows of the table expect back.
    ColorPicker picker(QStringLiteral("#ff0000"));
    QSignalSpy selected(&picker, &ColorPicker::color_selected);
    enter_hex(picker, typed);
    // Three spin boxes change, yet only the one HEX result is reported.
    QCOMPARE(selected.count(), emitted.isEmpty() ? 0 : 1);
    if (!emitted.isEmpty())
        QCOMPARE(selected.first().at(0).toString(), emitted);
    QCOMPARE(picker.testing().hex_edit()->text(), shown);
    QCOMPARE(picker.testing().red_spin()->value(), red);
    QCOMPARE(picker.testing().green_spin()->value(), green);
    QCOMPARE(picker.testing().blue_spin()->value(), blue);
    // The preview has to follow the same colour as the field, for accepted and for rejected text
    // alike.
    QVERIFY(picker.testing().preview()->styleSheet().startsWith(QStringLiteral("background-color: ") + shown));
    // Return commits the colour but leaves the popup open, unlike a click on a swatch.
    QVERIFY(picker.isVisible());
}

void TestPickers::spin_step_emits_once_and_stays_open()
{
    ColorPicker picker(QStringLiteral("#ff0000"));
    picker.show();
    QSignalSpy selected(&picker, &ColorPicker::color_selected);
    QSignalSpy changed(&picker, &ColorPicker::color_changed);
    // Red goes from 255 to 254, which is fe in hex. That is a live edit: it updates the HEX field
    // and emits color_changed, while the commit stays out until the popup closes.
    picker.testing().red_spin()->stepBy(-1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toString(), QStringLiteral("#fe0000"));
    QCOMPARE(selected.count(), 0);
    QCOMPARE(picker.testing().hex_edit()->text(), QStringLiteral("#fe0000"));
    QVERIFY(picker.isVisible());
}

void TestPickers::hex_pattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("hash and six") << "#a1B2c3" << true;
    QTest::newRow("six alone") << "a1b2c3" << true;
    QTest::newRow("seven digits") << "a1b2c3d" << false;
    QTest::newRow("two hashes") << "##a1b2c3" << false;
    QTest::newRow("three-digit shorthand") << "#abc" << false;
    QTest::newRow("trailing junk") << "#a1b2c3x" << false;
}

// The pattern has to cover the whole text: an optional single hash and exactly six hex digits in
// either case. Matching only a part would let the seven-digit row through.
void TestPickers::hex_pattern()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(_HEX_RE.match(text).hasMatch(), accepted);
}

void TestPickers::recent_colours_section_data()
{
    QTest::addColumn<QStringList>("recent");
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << QStringList{} << 0;
    QTest::newRow("two") << QStringList{"#111111", "#222222"} << 1;
    QStringList nine;
    // Produces #000011, #000022 and so on up to #000099. The nine colours are distinct, so every
    // one needs its own swatch, and with four columns they fill rows of 4, 4 and 1.
    for (int i = 1; i <= 9; ++i)
        nine << QStringLiteral("#0000%1").arg(i * 11, 2, 10, QLatin1Char('0'));
    QTest::newRow("nine in three rows") << nine << 3;
}

void TestPickers::recent_colours_section()
{
    QFETCH(QStringList, recent);
    QFETCH(int, rows);
    ColorPicker picker(QStringLiteral("#ff0000"), recent);
    picker.show();
    // Positions are compared below, and they are settled only once the popup has been laid out and
    // shown.
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    const QList<QToolButton *> all = swatches(picker);
    QCOMPARE(all.size(), int(SUPPORTED_COLORS.size()) + recent.size());
    bool has_caption = false;
    for (QLabel *label : picker.findChildren<QLabel *>())
        has_caption = has_caption || label->text() == QStringLiteral("Recent");
    QCOMPARE(has_caption, !recent.isEmpty());
    int dividers = 0;
    // Labels are frames too, so this loop meets them as well; the style sheet's first colour
    // singles out the dividers. One is always there, and the recent section adds a second.
    for (QFrame *frame : picker.findChildren<QFrame *>())
        dividers += frame->styleSheet().startsWith(QStringLiteral("background-color: #38383f")) ? 1 : 0;
    QCOMPARE(dividers, recent.isEmpty() ? 1 : 2);
    // Swatches in one row share their y, so the number of distinct values is the number of rows.
    QSet<int> recent_rows;
    QList<int> recent_columns;
    for (QToolButton *swatch : all)
        if (recent.contains(swatch->toolTip())) {
            recent_rows.insert(swatch->y());
            recent_columns << swatch->x();
        }
    QCOMPARE(recent_rows.size(), rows);
    // Recent swatches line up under the preset columns.
    for (int x : recent_columns)
        QVERIFY(std::any_of(all.begin(), all.begin() + 4, [x](QToolButton *preset) { return preset->x() == x; }));
}

void TestPickers::swatch_click_picks_and_closes()
{
    // The HEX field is not given the focus in this case; a click made while it is being edited is
    // tested separately below.
    ColorPicker picker(QStringLiteral("#ff0000"), {QStringLiteral("#ABCDEF")});
    picker.show();
    QSignalSpy selected(&picker, &ColorPicker::color_selected);
    QToolButton *white = nullptr;
    for (QToolButton *swatch : swatches(picker))
        if (swatch->toolTip() == QStringLiteral("#ffffff"))
            white = swatch;
    QVERIFY(white);
    QCOMPARE(white->size(), QSize(_SWATCH_SIZE, _SWATCH_SIZE));
    white->click();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toString(), QStringLiteral("#ffffff"));
    QVERIFY(!picker.isVisible());
}

void TestPickers::swatch_wins_over_the_hex_field_data()
{
    QTest::addColumn<QString>("typed"); // in the field, never entered
    // With an empty string the test only focuses the field and leaves its text alone.
    QTest::newRow("field only focused") << QString();
    QTest::newRow("another colour typed") << "#123456";
}

// A click on a swatch while the HEX field is being edited also takes the focus from that field.
// Only the swatch's colour may come out: one commit and no live change for the text left behind.
void TestPickers::swatch_wins_over_the_hex_field()
{
    QFETCH(QString, typed);
    FocusHost host;
    QVERIFY(host.activate());
    ColorPicker picker(QStringLiteral("#ff0000"));
    QSignalSpy selected(&picker, &ColorPicker::color_selected);
    QSignalSpy changed(&picker, &ColorPicker::color_changed);
    focus_hex(picker);
    if (!typed.isEmpty())
        type_hex(picker, typed);
    QToolButton *blue = swatch_of(picker, QStringLiteral("#0000ff"));
    QVERIFY(blue);
    // A real mouse press and release goes through Qt's event delivery, which calling click() on
    // the button would bypass.
    QTest::mouseClick(blue, Qt::LeftButton);
    // Lets focus changes caused by the closing popup arrive before the signals are counted; a late
    // commit would otherwise be missed.
    QCoreApplication::processEvents();
    QVERIFY(!picker.isVisible());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toString(), QStringLiteral("#0000ff"));
    QCOMPARE(changed.count(), 0);
}

void TestPickers::unentered_text_is_never_applied_data()
{
    QTest::addColumn<bool>("escape"); // else the popup closes as by a click outside
    QTest::newRow("Escape") << true;
    QTest::newRow("closed from outside") << false;
}

// Text that was typed but not confirmed by Return is dropped, whichever way the popup closes.
void TestPickers::unentered_text_is_never_applied()
{
    QFETCH(bool, escape);
    FocusHost host;
    QVERIFY(host.activate());
    ColorPicker picker(QStringLiteral("#ff0000"));
    QSignalSpy selected(&picker, &ColorPicker::color_selected);
    QSignalSpy changed(&picker, &ColorPicker::color_changed);
    type_hex(picker, QStringLiteral("#00ff00"));
    if (escape)
        QTest::keyClick(picker.testing().hex_edit(), Qt::Key_Escape);
    else
        picker.close();
    // The focus may return to the host only now, and that is when a commit on focus loss would
    // show up.
    QCoreApplication::processEvents();
    QVERIFY(!picker.isVisible());
    QCOMPARE(selected.count(), 0);
    QCOMPARE(changed.count(), 0);
}

// After Return has committed, the field still loses the focus and the popup still closes. Neither
// may report the same colour again.
void TestPickers::enter_then_focus_loss_commits_once()
{
    FocusHost host;
    QVERIFY(host.activate());
    ColorPicker picker(QStringLiteral("#ff0000"));
    QSignalSpy selected(&picker, &ColorPicker::color_selected);
    enter_hex(picker, QStringLiteral("#00ff00"));
    picker.testing().red_spin()->setFocus(Qt::TabFocusReason);
    QVERIFY(!picker.testing().hex_edit()->hasFocus());
    picker.close();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toString(), QStringLiteral("#00ff00"));
}

void TestPickers::live_edit_commits_when_the_popup_closes()
{
    ColorPicker picker(QStringLiteral("#ff0000"));
    picker.show();
    QSignalSpy selected(&picker, &ColorPicker::color_selected);
    QSignalSpy changed(&picker, &ColorPicker::color_changed);
    // Holding the arrow key: many live edits, no commit yet.
    for (int i = 0; i < 20; ++i)
        picker.testing().green_spin()->stepBy(1);
    // Each step is reported live, but the commit waits for the close and carries the final colour
    // alone: 20 steps up from 0 make 14 in hex, so #ff1400.
    QCOMPARE(changed.count(), 20);
    QCOMPARE(selected.count(), 0);
    picker.close();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toString(), QStringLiteral("#ff1400"));
}

void TestPickers::escape_takes_a_live_edit_back()
{
    FocusHost host;
    QVERIFY(host.activate());
    ColorPicker picker(QStringLiteral("#ff0000"));
    focus_hex(picker);
    QSignalSpy selected(&picker, &ColorPicker::color_selected);
    QSignalSpy changed(&picker, &ColorPicker::color_changed);
    // One call that moves blue from 0 to 5 counts as a single change, however large the step.
    picker.testing().blue_spin()->stepBy(5);
    QTest::keyClick(&picker, Qt::Key_Escape);
    QVERIFY(!picker.isVisible());
    QCOMPARE(selected.count(), 0);
    // The first change is the edit to #ff0005. The second comes from Escape and brings the opening
    // colour back, so a listener that followed the live edit returns to it without any commit.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toString(), QStringLiteral("#ff0000"));
}

void TestPickers::pasted_colour_is_trimmed_before_it_is_cut()
{
    ColorPicker picker(QStringLiteral("#ff0000"));
    QSignalSpy selected(&picker, &ColorPicker::color_selected);
    focus_hex(picker);
    // The two blanks in front matter: a cut to seven characters before the trim would leave only "
    // #00ff", which is not a full colour.
    QApplication::clipboard()->setText(QStringLiteral("  #00ff7f "));
    QTest::keyClick(picker.testing().hex_edit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(picker.testing().hex_edit()->text(), QStringLiteral("#00ff7f"));
    QTest::keyClick(picker.testing().hex_edit(), Qt::Key_Return);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toString(), QStringLiteral("#00ff7f"));
}

void TestPickers::marked_swatch_follows_the_colour_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<QStringList>("recent");
    QTest::addColumn<QList<int>>("marked"); // presets 0-7, then the recent ones
    QTest::newRow("a preset") << "#0000ff" << QStringList{} << QList<int>{2};
    QTest::newRow("black on the dark popup") << "#000000" << QStringList{} << QList<int>{4};
    // The mark has to ignore the case of the spelling, since this preset is listed in lower case.
    QTest::newRow("upper-case spelling") << "#FF00FF" << QStringList{"#123456"} << QList<int>{6};
    // The eight presets take indexes 0 to 7, so the first recent colour is 8 and the second 9.
    QTest::newRow("a recent colour") << "#123456" << QStringList{"#abcdef", "#123456"} << QList<int>{9};
    // A colour found in both lists is marked twice, as preset 5 and as recent swatch 8, although
    // the recent one is spelled in capitals.
    QTest::newRow("white in both lists") << "#ffffff" << QStringList{"#FFFFFF", "#123456"} << QList<int>{5, 8};
    QTest::newRow("a colour of no swatch") << "#101010" << QStringList{"#123456"} << QList<int>{};
}

void TestPickers::marked_swatch_follows_the_colour()
{
    QFETCH(QString, color);
    QFETCH(QStringList, recent);
    QFETCH(QList<int>, marked);
    ColorPicker picker(color, recent);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QCOMPARE(marked_swatches(picker), marked);
}

void TestPickers::marked_swatch_moves_with_the_colour_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("color"); // the toolbar's colour afterwards
    QTest::addColumn<QList<int>>("marked");
    QTest::newRow("HEX entered") << "hex" << "#00ff00" << QList<int>{1};
    QTest::newRow("spin boxes reach a preset") << "spin" << "#0000ff" << QList<int>{2};
    // One step away from a preset is already a different colour, so the mark disappears instead of
    // staying on the nearest swatch.
    QTest::newRow("a live edit leaves every swatch") << "step" << "#fe0000" << QList<int>{};
    QTest::newRow("changed elsewhere while open") << "elsewhere" << "#ffff00" << QList<int>{3};
    QTest::newRow("a swatch, then the next opening") << "swatch" << "#ff00ff" << QList<int>{6};
}

// Runs one way of changing the colour per row, then compares the toolbar's colour and the marks in
// the popup. It goes through a real toolbar because the popup and its owner have to stay in step.
void TestPickers::marked_swatch_moves_with_the_colour()
{
    QFETCH(QString, how);
    QFETCH(QString, color);
    QFETCH(QList<int>, marked);
    ToolbarWindow toolbar;
    toolbar.show();
    ColorPicker *picker = open_color_picker(toolbar);
    QVERIFY(picker);
    // A new toolbar starts with the first preset, so the mark has a known place to move away from.
    QCOMPARE(marked_swatches(*picker), QList<int>{0});
    QSignalSpy selected(&toolbar, &ToolbarWindow::color_selected);
    if (how == QLatin1String("hex")) {
        enter_hex(*picker, color);
    } else if (how == QLatin1String("spin")) {
        // Going from red to blue passes through #000000, itself a preset, so a mark left on that
        // swatch would show in the final comparison.
        picker->testing().red_spin()->setValue(0);
        picker->testing().blue_spin()->setValue(255);
    } else if (how == QLatin1String("step")) {
        picker->testing().red_spin()->stepBy(-1);
    } else if (how == QLatin1String("elsewhere")) {
        // A change made on the toolbar reaches the open popup, but it must not be echoed as if the
        // user had picked a colour.
        toolbar.set_current_color(color);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(picker->testing().hex_edit()->text(), color);
    } else {
        // The click closes the popup, so the mark can only be seen in a newly opened one; the
        // pointer is replaced for the comparison below.
        QTest::mouseClick(swatch_of(*picker, color), Qt::LeftButton);
        QVERIFY(!picker->isVisible());
        picker = open_color_picker(toolbar);
        QVERIFY(picker);
    }
    // This holds for a mere live edit too: the toolbar has already taken over #fe0000 while the
    // popup is open and nothing is committed.
    QCOMPARE(toolbar.current_color(), color);
    QCOMPARE(marked_swatches(*picker), marked);
}

void TestPickers::spin_boxes_show_their_arrows()
{
    // Mid grey sets green to 128, which leaves room to step both up and down.
    ColorPicker picker(QStringLiteral("#808080"));
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSpinBox *spin = picker.testing().green_spin();
    QApplication::processEvents();
    const QImage shot = spin->grab().toImage();
    // The arrows sit in the right-hand buttons: light pixels there, above
    // and below the middle, and none in the same place of the text area.
    auto light_rows = [&](int from_x, int to_x, bool upper) {
        // Counts the rows of one half that hold at least one light pixel between the given
        // columns. The outermost rows and the middle one are skipped, so a border or a dividing
        // line is not taken for an arrow.
        int rows = 0;
        const int mid = shot.height() / 2;
        for (int y = upper ? 1 : mid + 1; y < (upper ? mid : shot.height() - 1); ++y) {
            bool any = false;
            for (int x = from_x; x < to_x; ++x)
                any = any || qGray(shot.pixel(x, y)) > 180;
            rows += any ? 1 : 0;
        }
        return rows;
    };
    const int w = shot.width();
    QVERIFY2(light_rows(w - 13, w - 2, true) >= 2, "no up arrow");
    QVERIFY2(light_rows(w - 13, w - 2, false) >= 2, "no down arrow");
    // The button under the mouse lightens, a pressed one turns cyan.
    const QPoint up(spin->width() - 7, 4);
    const QPoint down(spin->width() - 7, spin->height() - 4);
    // Reads the button's background 4 pixels to the right of the point, beside the arrow, after
    // pending repaints are done.
    auto face = [&](QPoint at) {
        QApplication::processEvents();
        return spin->grab().toImage().pixelColor(at.x() + 4, at.y());
    };
    const QColor plain = face(up);
    QTest::mouseMove(spin, down);
    // Hover arrives through events, so the check is repeated until the lower button is lighter.
    // The upper one must then still look as before, as only the half under the mouse reacts.
    QTRY_VERIFY(qGray(face(down).rgb()) > qGray(plain.rgb()) + 10);
    QCOMPARE(face(up), plain);
    // The value steps on the press, from 128 to 129. The colour is read before the release because
    // the pressed look ends with it.
    QTest::mousePress(spin, Qt::LeftButton, {}, up);
    QCOMPARE(face(up), QColor(QLatin1String(BUTTON_ACTIVE_BG)));
    QTest::mouseRelease(spin, Qt::LeftButton, {}, up);
    // Clicking the upper button steps the value up, the lower one down.
    QCOMPARE(spin->value(), 129);
    // Two clicks on the lower button take 129 down to 127, past the starting value, so stepping
    // down is proven on its own.
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() - 7, spin->height() - 4));
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() - 7, spin->height() - 4));
    QCOMPARE(spin->value(), 127);
}

void TestPickers::size_picker_lists_the_pen_sizes()
{
    SizePicker picker;
    picker.show();
    const QList<_SizeDot *> dots = picker.findChildren<_SizeDot *>();
    QCOMPARE(dots.size(), 6);
    for (int i = 0; i < dots.size(); ++i) {
        // The entries follow the order of PEN_SIZES, and their rising y shows that they are
        // stacked from top to bottom in that order.
        QCOMPARE(dots[i]->size_value, PEN_SIZES[i]);
        if (i > 0)
            QVERIFY(dots[i]->y() > dots[i - 1]->y());
    }
    QSignalSpy selected(&picker, &SizePicker::size_selected);
    // The third entry stands for size 6; picking it reports the size and closes the popup.
    dots[2]->click();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toInt(), 6);
    QVERIFY(!picker.isVisible());
}

void TestPickers::size_entries_show_real_widths_in_the_pen_colour_data()
{
    QTest::addColumn<QString>("color");
    QTest::newRow("red") << "#ff0000";
    QTest::newRow("white") << "#ffffff";
    QTest::newRow("black") << "#000000";
    QTest::newRow("dark blue") << "#0000ff";
    // The hardest case: the stroke itself cannot be told from the popup, so the contrast check
    // below passes only if something else sets it off.
    QTest::newRow("the popup's own colour") << "#1b1b1f";
}

void TestPickers::size_entries_show_real_widths_in_the_pen_colour()
{
    QFETCH(QString, color);
    const QColor pen(color);
    const QColor background{QLatin1String(TOOLBAR_BACKGROUND)};
    SizePicker picker(DEFAULT_PEN_SIZE, color);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    // Moves the pointer away from the popup so that no entry is drawn in its hover state, which
    // would change the sampled pixels.
    QCursor::setPos(picker.mapToGlobal(QPoint(-50, -50)));
    int previous = 0;
    for (_SizeDot *entry : picker.testing().entries()) {
        const QImage shot = entry_shot(picker, entry);
        const int x = int(entry->sample_line().center().x());
        const int mid = int(entry->sample_line().center().y());
        const int thickness = stroke_thickness(shot, QPoint(x, mid), pen);
        // One pixel either way is allowed for antialiased edges.
        QVERIFY2(std::abs(thickness - entry->size_value) <= 1,
                 qPrintable(QStringLiteral("size %1 drawn %2 px thick").arg(entry->size_value).arg(thickness)));
        // The tolerance alone is not enough: sizes 6 and 8 could both be drawn 7 pixels thick and
        // pass. Each entry must therefore also be thicker than the one before.
        QVERIFY2(thickness > previous, qPrintable(QStringLiteral("size %1 looks no wider").arg(entry->size_value)));
        previous = thickness;
        QVERIFY(near(shot.pixelColor(x, mid), pen, 2));
        // Something of the stroke stands out from the popup, whatever the colour.
        int contrast = 0;
        // Looks from two pixels above the stroke to two below, so its surroundings count as well.
        // For size 6 that is 5 rows to either side of the middle. The largest difference in a
        // single channel is kept.
        for (int y = mid - entry->size_value / 2 - 2; y <= mid + entry->size_value / 2 + 2; ++y) {
            const QColor seen = shot.pixelColor(x, y);
            contrast = std::max({contrast, std::abs(seen.red() - background.red()),
                                 std::abs(seen.green() - background.green()),
                                 std::abs(seen.blue() - background.blue())});
        }
        QVERIFY2(contrast >= 150, qPrintable(QStringLiteral("size %1 hardly shows").arg(entry->size_value)));
    }
}

void TestPickers::size_entries_show_their_numbers()
{
    SizePicker picker(DEFAULT_PEN_SIZE, QStringLiteral("#ff0000"));
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QCursor::setPos(picker.mapToGlobal(QPoint(-50, -50)));
    // Right of the stroke sample: text that stands out, one digit narrower than two.
    const QColor background{QLatin1String(TOOLBAR_BACKGROUND)};
    QList<QImage> numbers;
    QList<int> inked_columns;
    for (_SizeDot *entry : picker.testing().entries()) {
        const QImage shot = entry_shot(picker, entry);
        // The sample's end is moved on by half of _MAX_DOT, so that the end of a wide stroke is
        // not mistaken for part of the number.
        const int from = int(entry->sample_line().p2().x()) + _MAX_DOT / 2;
        const QImage number = shot.copy(from, 0, shot.width() - from, shot.height());
        int columns = 0;
        // Counts the columns with at least one pixel that differs clearly from the background,
        // which measures how wide the number is without reading it.
        for (int x = 0; x < number.width(); ++x) {
            bool inked = false;
            for (int y = 0; y < number.height(); ++y)
                inked = inked || !near(number.pixelColor(x, y), background, 100);
            columns += inked ? 1 : 0;
        }
        numbers << number;
        inked_columns << columns;
    }
    // Every number must be visible and differ from all earlier ones, so a label repeated on
    // several entries is caught.
    for (int i = 0; i < numbers.size(); ++i) {
        QVERIFY2(inked_columns[i] > 0, qPrintable(QStringLiteral("no number by size %1").arg(PEN_SIZES[i])));
        for (int j = 0; j < i; ++j)
            QVERIFY(numbers[i] != numbers[j]);
    }
    QVERIFY(inked_columns[4] > inked_columns[3]); // "10" against "8"
}

void TestPickers::current_size_is_marked_data()
{
    QTest::addColumn<int>("current");
    QTest::newRow("the smallest") << 2;
    QTest::newRow("the default") << DEFAULT_PEN_SIZE;
    QTest::newRow("the largest") << 12;
    // Size 5 lies between offered sizes. No entry may be outlined then, not even the closest.
    QTest::newRow("a size the picker does not offer") << 5;
}

void TestPickers::current_size_is_marked()
{
    QFETCH(int, current);
    SizePicker picker(current, QStringLiteral("#00ff00"));
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QCursor::setPos(picker.mapToGlobal(QPoint(-50, -50)));
    const QColor accent{QLatin1String(BUTTON_ACTIVE_BG)};
    for (_SizeDot *entry : picker.testing().entries()) {
        const QImage shot = entry_shot(picker, entry);
        // The cyan outline runs along the entry's left edge and its top.
        const bool outlined = near(shot.pixelColor(0, shot.height() / 2), accent, 40) &&
                              near(shot.pixelColor(shot.width() / 2, 0), accent, 40);
        // Compares both ways: the current size must have the outline and every other entry must be
        // without it. Two sampled edges are needed for an outline, so a coloured bar on one side
        // alone does not count.
        QCOMPARE(outlined, entry->size_value == current);
    }
}

void TestPickers::open_size_picker_follows_the_pen()
{
    ToolbarWindow toolbar(ToolbarState{.color = QStringLiteral("#00ff00"), .pen_size = 6});
    toolbar.show();
    toolbar.open_size_picker();
    auto *picker = qobject_cast<SizePicker *>(toolbar.testing().last_popup());
    QVERIFY(picker);
    QVERIFY(QTest::qWaitForWindowExposed(picker));
    QCursor::setPos(picker->mapToGlobal(QPoint(-50, -50)));
    // Grabs the popup afresh on each call, so the same lambda serves before and after the toolbar
    // changes.
    auto marked = [&] {
        QList<int> sizes;
        for (_SizeDot *entry : picker->testing().entries())
            if (near(entry_shot(*picker, entry).pixelColor(0, entry->height() / 2),
                     QColor(QLatin1String(BUTTON_ACTIVE_BG)), 40))
                sizes << entry->size_value;
        return sizes;
    };
    auto sample = [&](int index) {
        _SizeDot *entry = picker->testing().entries()[index];
        return entry_shot(*picker, entry).pixelColor(entry->sample_line().center().toPoint());
    };
    QCOMPARE(marked(), QList<int>{6});
    QVERIFY(near(sample(0), Qt::green, 2));
    // Both values change while the popup stays open; the mark has to move from 6 to 10 and the
    // samples from green to blue without reopening it.
    toolbar.set_current_color(QStringLiteral("#0000ff"));
    toolbar.set_current_pen_size(10);
    QCOMPARE(marked(), QList<int>{10});
    QVERIFY(near(sample(0), Qt::blue, 2));
    QSignalSpy selected(&toolbar, &ToolbarWindow::pen_size_selected);
    // The last entry is size 12. The toolbar has to report the pick once and also adopt it as its
    // own current size.
    QTest::mouseClick(picker->testing().entries()[5], Qt::LeftButton);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toInt(), 12);
    QCOMPARE(toolbar.current_pen_size(), 12);
}

QTEST_MAIN(TestPickers)
#include "test_pickers.moc"
