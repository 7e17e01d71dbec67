/*
 * Feeds synthetic XTest input to a running X server and checks what the listeners report through
 * platform::global_input(). Key tests count callbacks in atomics, and mouse tests collect presses
 * in a PressLog, because reports arrive on another thread. An expected report is polled for with
 * QTRY_COMPARE; an unwanted one is given time by settle() before the count is checked again.
 * Counters and logs are declared before their listener, so they outlive it.
 */
#include "platform/global_input.h"
#include "xtest_support.h"

#include <QLineEdit>
#include <QMutex>
#include <QtTest>

#include <atomic>

using platform::MouseButton;

// QTest::addColumn and QFETCH need the enum registered as a metatype to carry it in a test data
// table.
Q_DECLARE_METATYPE(MouseButton)

namespace {

struct Press {
    int x, y;
    MouseButton button;
    bool pressed;
};

// What a mouse listener reported, collected from its thread.
struct PressLog {
    QMutex lock;
    std::vector<Press> presses;
    platform::MouseCallback callback()
    {
        // The callback keeps a pointer to this log, so the log must stay in place for as long as a
        // listener may call it.
        return [this](int x, int y, MouseButton button, bool pressed) {
            QMutexLocker guard(&lock);
            presses.push_back({x, y, button, pressed});
        };
    }
    std::size_t size()
    {
        QMutexLocker guard(&lock);
        return presses.size();
    }
};

std::unique_ptr<platform::InputListener> keys(const platform::KeyBindings &bindings)
{
    return platform::global_input().keyboard_listener(bindings);
}

// Lets every event already sent reach a listener that would wrongly act on it.
void settle()
{
    // An event that should not happen cannot be polled for, so this is a plain delay that keeps
    // the Qt event loop running.
    QTest::qWait(150);
}

} // namespace

// The X11 listeners against the real server, fed with XTest input.
class TestGlobalInputX11 : public QObject {
    Q_OBJECT

    XTestInput _input;

private slots:
    void initTestCase()
    {
        QVERIFY(_input.ok());
        // Compares addresses: the general accessor must hand out the X11 object itself, or the
        // tests below would exercise another backend.
        QCOMPARE(&platform::global_input(), &platform::global_input_x11());
        QVERIFY(platform::global_input().available());
    }

    void a_combination_fires_once_per_press_with_exactly_its_modifiers()
    {
        std::atomic<int> undo{0}, toggle{0}, bang{0};
        auto listener = keys({{"<ctrl>+z", [&] { ++undo; }},
                                   {"<ctrl>+<alt>+p", [&] { ++toggle; }},
                                   {"<ctrl>+!", [&] { ++bang; }}});
        listener->start();
        _input.chord({XTestInput::CONTROL_L, 'z'});
        QTRY_COMPARE(undo.load(), 1);
        // Ctrl held, z pressed twice: two presses.
        _input.key(XTestInput::CONTROL_L, true);
        _input.chord({'z'});
        _input.chord({'z'});
        _input.key(XTestInput::CONTROL_L, false);
        // One firing from the first chord plus two from the held Ctrl makes 3.
        QTRY_COMPARE(undo.load(), 3);
        // Extra or missing modifiers are another combination.
        _input.chord({XTestInput::CONTROL_L, XTestInput::SHIFT_L, 'z'});
        _input.chord({'z'});
        _input.chord({XTestInput::ALT_L, 'p'});
        // The one chord of these four that matches a binding; the three before it must leave undo
        // at 3 and toggle at 0.
        _input.chord({XTestInput::CONTROL_L, XTestInput::ALT_L, 'p'});
        QTRY_COMPARE(toggle.load(), 1);
        settle();
        QCOMPARE(undo.load(), 3);
        // A shifted symbol needs Shift on the key that carries it ("!" on "1").
        _input.chord({XTestInput::CONTROL_L, XTestInput::SHIFT_L, '1'});
        QTRY_COMPARE(bang.load(), 1);
        _input.chord({XTestInput::CONTROL_L, '1'});
        settle();
        QCOMPARE(bang.load(), 1);
        listener->stop();
    }

    void the_focused_window_still_gets_the_keys()
    {
        QLineEdit field;
        field.show();
        field.activateWindow();
        // XTest keys go to the window that has the focus, so the field must be active before q is
        // sent.
        QVERIFY(QTest::qWaitForWindowActive(&field));
        field.setFocus();
        std::atomic<int> fired{0};
        auto listener = keys({{"q", [&] { ++fired; }}});
        listener->start();
        _input.chord({'q'});
        QTRY_COMPARE(fired.load(), 1);
        // Both the callback and the field see the same press, so listening must not take the key
        // away from other windows.
        QTRY_COMPARE(field.text(), QString("q"));
    }

    void the_later_of_two_equal_combinations_wins()
    {
        std::atomic<int> first{0}, second{0};
        // The modifiers are written in a different order but name the same combination, so the
        // second binding replaces the first.
        auto listener = keys({{"<ctrl>+<alt>+y", [&] { ++first; }}, {"<alt>+<ctrl>+y", [&] { ++second; }}});
        listener->start();
        _input.chord({XTestInput::CONTROL_L, XTestInput::ALT_L, 'y'});
        QTRY_COMPARE(second.load(), 1);
        settle();
        QCOMPARE(first.load(), 0);
    }

    void nothing_fires_after_stop_and_a_restart_listens_again()
    {
        std::atomic<int> fired{0};
        auto listener = keys({{"<ctrl>+z", [&] { ++fired; }}});
        listener->stop(); // before start: nothing to do
        listener->start();
        listener->start(); // already running
        // One stop() must undo two start() calls; a listener left over from the second start would
        // raise fired below.
        listener->stop();
        listener->stop();
        _input.chord({XTestInput::CONTROL_L, 'z'});
        settle();
        QCOMPARE(fired.load(), 0);
        listener->start();
        _input.chord({XTestInput::CONTROL_L, 'z'});
        // A count of exactly 1 also shows that the chord sent while stopped was not delivered
        // late.
        QTRY_COMPARE(fired.load(), 1);
    }

    void buttons_report_down_and_up_at_the_pointer_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<MouseButton>("button");
        // The numbers are X button numbers; 4 to 7 are missing because X uses them for wheel
        // turns.
        QTest::newRow("left") << 1 << MouseButton::LEFT;
        QTest::newRow("middle") << 2 << MouseButton::MIDDLE;
        QTest::newRow("right") << 3 << MouseButton::RIGHT;
        QTest::newRow("back") << 8 << MouseButton::BACK;
    }
    void buttons_report_down_and_up_at_the_pointer()
    {
        QFETCH(int, number);
        QFETCH(MouseButton, button);
        PressLog log;
        auto listener = platform::global_input().mouse_listener(log.callback());
        listener->start();
        _input.move(321, 234);
        _input.click(static_cast<uint8_t>(number));
        QTRY_COMPARE(log.size(), std::size_t(2));
        // Held until the test ends, so log.size(), which takes the same non-recursive mutex, must
        // not be called below. Declared after the listener, the guard is released before the
        // listener is destroyed.
        QMutexLocker guard(&log.lock);
        QCOMPARE(log.presses[0].x, 321);
        QCOMPARE(log.presses[0].y, 234);
        QCOMPARE(log.presses[0].button, button);
        QVERIFY(log.presses[0].pressed);
        QCOMPARE(log.presses[1].button, button);
        QVERIFY(!log.presses[1].pressed);
    }

    void wheel_turns_are_not_clicks()
    {
        PressLog log;
        auto listener = platform::global_input().mouse_listener(log.callback());
        listener->start();
        for (uint8_t wheel : {4, 5, 6, 7})
            _input.click(wheel);
        _input.click(1);
        // The left click alone gives two entries, down and up. If the four wheel turns counted as
        // clicks too, there would be ten.
        QTRY_COMPARE(log.size(), std::size_t(2));
        settle();
        QCOMPARE(log.size(), std::size_t(2));
    }
};

QTEST_MAIN(TestGlobalInputX11)
#include "test_global_input_x11.moc"
