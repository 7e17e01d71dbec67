/*
 * Sends synthetic key chords and clicks through one shared XTestInput and checks which signals the
 * bridges emit. If initTestCase fails, Qt Test runs none of the other tests. Signals reach the
 * main thread through its event loop, so a test has to let that loop run: QTRY_COMPARE waits for a
 * signal that must come, settle() for one that must not.
 */
#include "hotkeys/click_watcher.h"
#include "hotkeys/hotkey_manager.h"
#include "utils/exceptions.h"
#include "xtest_support.h"

#include <QtTest>

#include <chrono>
#include <thread>

namespace {

// Bindings from literals, in order.
inline HotkeyBindings bindings_of(std::initializer_list<std::pair<const char *, const char *>> list)
{
    HotkeyBindings bindings;
    for (const auto &[action, binding] : list)
        bindings.emplace_back(QString::fromLatin1(action), QString::fromLatin1(binding));
    return bindings;
}

// Builds the manager's list from DEFAULT_HOTKEYS in table order; the log line expected in the
// first test depends on that order.
HotkeyBindings default_bindings()
{
    HotkeyBindings bindings;
    for (const auto &[action, binding] : DEFAULT_HOTKEYS)
        bindings.emplace_back(QString::fromLatin1(action), QString::fromLatin1(binding));
    return bindings;
}

// Lets every event already sent reach a bridge that would wrongly act on it.
void settle()
{
    // qWait keeps the event loop running, which a plain sleep would not, so queued signals are
    // delivered during the 150 ms.
    QTest::qWait(150);
}

} // namespace

// The two bridges over the real X11 listeners; the signals arrive on the
// main thread, in the order of the presses.
class TestHotkeysX11 : public QObject {
    Q_OBJECT

    XTestInput _input;

private slots:
    void initTestCase() { QVERIFY(_input.ok()); }

    void the_defaults_fire_their_actions_on_the_main_thread()
    {
        HotkeyManager manager(default_bindings());
        // Has to be registered before start(), which logs the line. Qt Test also fails a test
        // whose announced message does not appear, so this checks the text as well as hiding it.
        QTest::ignoreMessage(QtInfoMsg, "Global hotkeys active: toggle_overlay=<ctrl>+<alt>+p, "
                                        "clear_screen=<ctrl>+<alt>+c, undo=<ctrl>+z, redo=<ctrl>+y, "
                                        "screenshot=<ctrl>+<alt>+s");
        manager.start();
        QStringList seen;
        // With this as context, Qt runs the lambda in the test object's thread. A failed QCOMPARE
        // returns from the lambda alone, before the action is added to seen.
        connect(&manager, &HotkeyManager::triggered, this, [&seen](const QString &action) {
            QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
            seen << action;
        });
        _input.chord({XTestInput::CONTROL_L, XTestInput::ALT_L, 'p'});
        _input.chord({XTestInput::CONTROL_L, XTestInput::ALT_L, 'c'});
        _input.chord({XTestInput::CONTROL_L, 'z'});
        _input.chord({XTestInput::CONTROL_L, 'y'});
        _input.chord({XTestInput::CONTROL_L, XTestInput::ALT_L, 's'});
        QTRY_COMPARE(seen, QStringList({"toggle_overlay", "clear_screen", "undo", "redo", "screenshot"}));
    }

    void an_empty_binding_is_left_out()
    {
        HotkeyManager manager(bindings_of({{"undo", "<ctrl>+z"}, {"redo", ""}, {"clear_screen", "<ctrl>+<alt>+c"}}));
        QTest::ignoreMessage(QtInfoMsg, "Global hotkeys active: undo=<ctrl>+z, clear_screen=<ctrl>+<alt>+c");
        manager.start();
        QSignalSpy spy(&manager, &HotkeyManager::triggered);
        // Presses the binding behind the empty one, so leaving out redo must not shift an action
        // onto the wrong keys.
        _input.chord({XTestInput::CONTROL_L, XTestInput::ALT_L, 'c'});
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("clear_screen"));
    }

    void the_same_binding_twice_fires_only_the_later_action()
    {
        HotkeyManager manager(bindings_of({{"undo", "<ctrl>+z"}, {"clear_screen", "<ctrl>+z"}}));
        manager.start();
        QSignalSpy spy(&manager, &HotkeyManager::triggered);
        _input.chord({XTestInput::CONTROL_L, 'z'});
        QTRY_COMPARE(spy.count(), 1);
        // The first signal is already in; this gives a second one, for undo, time to show up
        // before the count is checked again.
        settle();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("clear_screen"));
    }

    void one_bad_binding_leaves_every_hotkey_inactive()
    {
        HotkeyManager manager(bindings_of({{"undo", "<ctrl>+z"}, {"redo", "<ctrl>+<why>"}}));
        try {
            manager.start();
            QFAIL("started");
        } catch (const HotkeyError &error) {
            QCOMPARE(QString(error.what()),
                     QString("Could not register global hotkeys: Invalid hotkey binding '<ctrl>+<why>': "
                             "<why> is not a key name this program knows"));
        }
        QVERIFY(!manager.is_listening());
        QSignalSpy spy(&manager, &HotkeyManager::triggered);
        // undo is valid and stands before the bad entry, so its chord shows that no part of the
        // list was registered.
        _input.chord({XTestInput::CONTROL_L, 'z'});
        settle();
        QCOMPARE(spy.count(), 0);
    }

    void nothing_bound_warns_and_listens_for_nothing()
    {
        HotkeyManager manager(bindings_of({{"undo", ""}}));
        QTest::ignoreMessage(QtWarningMsg, "No hotkeys configured; HotkeyManager will not listen for anything.");
        // Having nothing to bind is not an error: start() returns normally and the manager just
        // stays stopped.
        manager.start();
        QVERIFY(!manager.is_listening());
    }

    void stop_silences_the_manager_and_may_be_repeated()
    {
        HotkeyManager manager(bindings_of({{"undo", "<ctrl>+z"}}));
        manager.start();
        QVERIFY(manager.is_listening());
        QSignalSpy spy(&manager, &HotkeyManager::triggered);
        manager.stop();
        manager.stop();
        _input.chord({XTestInput::CONTROL_L, 'z'});
        settle();
        QCOMPARE(spy.count(), 0);
    }

    void a_click_is_one_signal_for_any_button_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("left") << 1;
        QTest::newRow("middle") << 2;
        QTest::newRow("right") << 3;
    }
    void a_click_is_one_signal_for_any_button()
    {
        QFETCH(int, button);
        ClickWatcher watcher;
        QTest::ignoreMessage(QtInfoMsg, "Global click watcher active (Mouse Click Highlight).");
        watcher.start();
        watcher.start(); // one listener: still one signal per click
        QSignalSpy spy(&watcher, &ClickWatcher::clicked);
        // The pointer is placed first because the signal carries its position, compared below as
        // 640, 360.
        _input.move(640, 360);
        _input.click(static_cast<uint8_t>(button));
        QTRY_COMPARE(spy.count(), 1);
        settle();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0), QVariantList({640, 360}));
    }

    void a_stopped_watcher_reports_nothing_and_can_start_again()
    {
        ClickWatcher watcher;
        watcher.start();
        watcher.stop();
        // The spy stays attached across the restart. Going from 0 to exactly 1 shows that the
        // click made while stopped is not delivered late.
        QSignalSpy spy(&watcher, &ClickWatcher::clicked);
        _input.click(1);
        settle();
        QCOMPARE(spy.count(), 0);
        watcher.start();
        _input.click(1);
        QTRY_COMPARE(spy.count(), 1);
    }

    void a_press_reaching_a_destroyed_watcher_is_dropped()
    {
        // Held by pointer so that the test can end the watcher's life before the event loop runs;
        // the spy outlives it.
        auto watcher = std::make_unique<ClickWatcher>();
        QSignalSpy spy(watcher.get(), &ClickWatcher::clicked);
        watcher->start();
        _input.click(1);
        // The press is queued for the main thread, which does not look yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        watcher.reset();
        // The loop runs for the first time since the click. A press still queued for the dead
        // watcher would be handled here.
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
    }
};

QTEST_MAIN(TestHotkeysX11)
#include "test_hotkeys_x11.moc"
