#include "config/constants.h"
#include "toolbar/color_picker.h"
#include "toolbar/size_picker.h"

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

QList<QToolButton *> swatches(const ColorPicker &picker)
{
    return picker.findChildren<QToolButton *>();
}

// The window that has the focus while a popup is open (the toolbar, the
// presenter's slides): closing the popup hands the focus back to it, so the
// HEX field really loses the focus, as on screen.
struct FocusHost {
    QLineEdit window;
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
    picker.hex_edit()->setFocus(Qt::MouseFocusReason);
    picker.hex_edit()->selectAll();
}

void type_hex(ColorPicker &picker, const QString &text)
{
    focus_hex(picker);
    QTest::keyClick(picker.hex_edit(), Qt::Key_Backspace);
    QTest::keyClicks(picker.hex_edit(), text);
}

void enter_hex(ColorPicker &picker, const QString &text)
{
    type_hex(picker, text);
    QTest::keyClick(picker.hex_edit(), Qt::Key_Return);
}

QToolButton *swatch_of(const ColorPicker &picker, const QString &color)
{
    for (QToolButton *swatch : swatches(picker))
        if (swatch->toolTip() == color)
            return swatch;
    return nullptr;
}

} // namespace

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
    void size_picker_lists_the_pen_sizes();
    void small_sizes_share_the_smallest_dot();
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
    QTest::newRow("a leading blank is trimmed") << " 123abc" << "#123abc" << "#123abc" << 18 << 58 << 188;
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
    ColorPicker picker(QStringLiteral("#ff0000"));
    QSignalSpy selected(&picker, &ColorPicker::color_selected);
    enter_hex(picker, typed);
    // Three spin boxes change, yet only the one HEX result is reported.
    QCOMPARE(selected.count(), emitted.isEmpty() ? 0 : 1);
    if (!emitted.isEmpty())
        QCOMPARE(selected.first().at(0).toString(), emitted);
    QCOMPARE(picker.hex_edit()->text(), shown);
    QCOMPARE(picker.red_spin()->value(), red);
    QCOMPARE(picker.green_spin()->value(), green);
    QCOMPARE(picker.blue_spin()->value(), blue);
    QVERIFY(picker.preview()->styleSheet().startsWith(QStringLiteral("background-color: ") + shown));
    QVERIFY(picker.isVisible());
}

void TestPickers::spin_step_emits_once_and_stays_open()
{
    ColorPicker picker(QStringLiteral("#ff0000"));
    picker.show();
    QSignalSpy selected(&picker, &ColorPicker::color_selected);
    QSignalSpy changed(&picker, &ColorPicker::color_changed);
    picker.red_spin()->stepBy(-1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toString(), QStringLiteral("#fe0000"));
    QCOMPARE(selected.count(), 0);
    QCOMPARE(picker.hex_edit()->text(), QStringLiteral("#fe0000"));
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
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    const QList<QToolButton *> all = swatches(picker);
    QCOMPARE(all.size(), int(SUPPORTED_COLORS.size()) + recent.size());
    bool has_caption = false;
    for (QLabel *label : picker.findChildren<QLabel *>())
        has_caption = has_caption || label->text() == QStringLiteral("Recent");
    QCOMPARE(has_caption, !recent.isEmpty());
    int dividers = 0;
    for (QFrame *frame : picker.findChildren<QFrame *>())
        dividers += frame->styleSheet().startsWith(QStringLiteral("background-color: #38383f")) ? 1 : 0;
    QCOMPARE(dividers, recent.isEmpty() ? 1 : 2);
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
    QTest::newRow("field only focused") << QString();
    QTest::newRow("another colour typed") << "#123456";
}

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
    QTest::mouseClick(blue, Qt::LeftButton);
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
        QTest::keyClick(picker.hex_edit(), Qt::Key_Escape);
    else
        picker.close();
    QCoreApplication::processEvents();
    QVERIFY(!picker.isVisible());
    QCOMPARE(selected.count(), 0);
    QCOMPARE(changed.count(), 0);
}

void TestPickers::enter_then_focus_loss_commits_once()
{
    FocusHost host;
    QVERIFY(host.activate());
    ColorPicker picker(QStringLiteral("#ff0000"));
    QSignalSpy selected(&picker, &ColorPicker::color_selected);
    enter_hex(picker, QStringLiteral("#00ff00"));
    picker.red_spin()->setFocus(Qt::TabFocusReason);
    QVERIFY(!picker.hex_edit()->hasFocus());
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
        picker.green_spin()->stepBy(1);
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
    picker.blue_spin()->stepBy(5);
    QTest::keyClick(&picker, Qt::Key_Escape);
    QVERIFY(!picker.isVisible());
    QCOMPARE(selected.count(), 0);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toString(), QStringLiteral("#ff0000"));
}

void TestPickers::pasted_colour_is_trimmed_before_it_is_cut()
{
    ColorPicker picker(QStringLiteral("#ff0000"));
    QSignalSpy selected(&picker, &ColorPicker::color_selected);
    focus_hex(picker);
    QApplication::clipboard()->setText(QStringLiteral("  #00ff7f "));
    QTest::keyClick(picker.hex_edit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(picker.hex_edit()->text(), QStringLiteral("#00ff7f"));
    QTest::keyClick(picker.hex_edit(), Qt::Key_Return);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toString(), QStringLiteral("#00ff7f"));
}

void TestPickers::size_picker_lists_the_pen_sizes()
{
    SizePicker picker;
    picker.show();
    const QList<_SizeDot *> dots = picker.findChildren<_SizeDot *>();
    QCOMPARE(dots.size(), 6);
    for (int i = 0; i < dots.size(); ++i) {
        QCOMPARE(dots[i]->size_value, PEN_SIZES[i]);
        QCOMPARE(dots[i]->size(), QSize(32, 28));
        if (i > 0)
            QVERIFY(dots[i]->y() > dots[i - 1]->y());
    }
    QSignalSpy selected(&picker, &SizePicker::size_selected);
    dots[2]->click();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toInt(), 6);
    QVERIFY(!picker.isVisible());
}

void TestPickers::small_sizes_share_the_smallest_dot()
{
    SizePicker picker;
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    const QList<_SizeDot *> dots = picker.findChildren<_SizeDot *>();
    for (_SizeDot *dot : dots)
        dot->setAttribute(Qt::WA_UnderMouse, false);
    const QImage two = dots[0]->grab().toImage();
    const QImage four = dots[1]->grab().toImage();
    const QImage twelve = dots[5]->grab().toImage();
    QCOMPARE(two, four);
    QVERIFY(two != twelve);
    // The 12-px dot's box starts at (15 - 6, 13 - 6).
    QCOMPARE(twelve.pixelColor(15, 13).name(), QStringLiteral("#ffffff"));
    QCOMPARE(twelve.pixelColor(15, 5).name(), twelve.pixelColor(0, 0).name());
    QCOMPARE(twelve.pixelColor(15, 8).name(), QStringLiteral("#ffffff"));
}

QTEST_MAIN(TestPickers)
#include "test_pickers.moc"
