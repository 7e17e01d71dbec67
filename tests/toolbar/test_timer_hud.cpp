/*
 * Runs TimerHud against a clock that the test moves by hand, then checks what the window shows. A
 * typical test builds a HUD with make_hud, starts it, adds to _now_ms, calls tick() and reads the
 * label, buttons and tick timer through testing(). The clock has to move after the start and
 * before the tick, because a run is measured as the difference between two readings. The last
 * tests send raw mouse events to check dragging and read pixels from a grab to check the look.
 */
#include "toolbar/drag_frame.h"
#include "toolbar/timer_hud.h"
#include "ui/styles.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

// The stopwatch reads a clock the test holds, so nothing here waits for
// real seconds to pass.
class TestTimerHud : public QObject {
    Q_OBJECT

    qint64 _now_ms = 0;
    // The lambda reads _now_ms at the moment it is called, so a later change to the field reaches
    // the HUD at once. The HUD has no parent; the unique_ptr destroys it when the test ends, while
    // the object captured by the lambda is still alive.
    std::unique_ptr<TimerHud> make_hud()
    {
        return std::make_unique<TimerHud>(nullptr, [this] { return _now_ms; });
    }

    // A left-button gesture as the window system delivers it: the widget
    // under the press takes it, and the moves and the release with it.
    static QWidget *press_move_release(QWidget *window, QPoint global_from, QPoint global_to)
    {
        // childAt takes window coordinates and passes over children that are hidden or transparent
        // to the mouse, so the window must be shown first. It gives null where no child lies.
        QWidget *receiver = window->childAt(window->mapFromGlobal(global_from));
        if (!receiver)
            receiver = window;
        const auto send = [receiver](QEvent::Type type, QPoint global, Qt::MouseButton button,
                                     Qt::MouseButtons buttons) {
            // The local position is worked out anew for each event: once a drag has moved the
            // window, the same global point lies elsewhere in the receiver.
            QMouseEvent event(type, receiver->mapFromGlobal(QPointF(global)), QPointF(global), button, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(receiver, &event);
        };
        send(QEvent::MouseButtonPress, global_from, Qt::LeftButton, Qt::LeftButton);
        // A move names no button of its own but reports the left one as held; the release does the
        // opposite. For a drag by (100, 50) this first move stops at (50, 25).
        send(QEvent::MouseMove, (global_from + global_to) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, global_to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, global_to, Qt::LeftButton, Qt::NoButton);
        return receiver;
    }

private slots:
    // Qt Test calls this before each test function and each data row. With a start of 1,000,000
    // ms, a raw clock reading taken for a duration would show as 16:40 instead of 00:00.
    void init() { _now_ms = 1'000'000; }

    void elapsed_time_reads_as_minutes_then_hours_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "00:00";
        QTest::newRow("59 seconds") << qint64(59) << "00:59";
        QTest::newRow("the 60th second") << qint64(60) << "01:00";
        QTest::newRow("five minutes seven") << qint64(307) << "05:07";
        QTest::newRow("last second of the first hour") << qint64(3599) << "59:59";
        QTest::newRow("one hour") << qint64(3600) << "01:00:00";
        QTest::newRow("one, two, three") << qint64(3723) << "01:02:03";
        // 360061 s is 100 h and 61 s, so the hours need three digits here while minutes and
        // seconds keep two.
        QTest::newRow("a hundred hours keep every digit") << qint64(360000 + 61) << "100:01:01";
    }
    void elapsed_time_reads_as_minutes_then_hours()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(format_elapsed(seconds), text);
    }

    void a_tick_shows_the_whole_seconds_the_clock_has_run_data()
    {
        QTest::addColumn<qint64>("run_ms");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("next_tick_ms");
        // The expected wait is 1000 - run_ms % 1000: 999 leaves 1, 10,400 leaves 600 and 3,600,250
        // leaves 750. On an exact second it is a full 1000, not 0.
        QTest::newRow("a tick 1 ms early shows nothing new") << qint64(999) << "00:00" << 1;
        QTest::newRow("59 seconds") << qint64(59'000) << "00:59" << 1000;
        QTest::newRow("the 60th second") << qint64(60'000) << "01:00" << 1000;
        // Ticks that came late, or not at all, lose no time.
        QTest::newRow("one tick after ten and a half seconds") << qint64(10'400) << "00:10" << 600;
        QTest::newRow("an hour of a loaded machine") << qint64(3'600'250) << "01:00:00" << 750;
    }
    void a_tick_shows_the_whole_seconds_the_clock_has_run()
    {
        QFETCH(qint64, run_ms);
        QFETCH(QString, label);
        QFETCH(int, next_tick_ms);
        auto hud = make_hud();
        hud->set_running(true);
        _now_ms += run_ms;
        // No event loop runs between the start and this call, so the real timer cannot slip in a
        // tick of its own.
        hud->testing().tick();
        QCOMPARE(hud->testing().time_label()->text(), label);
        // The next tick is due at the next whole second of the run.
        QVERIFY(hud->testing().tick_timer()->isActive());
        QCOMPARE(hud->testing().tick_timer()->interval(), next_tick_ms);
    }

    void the_tick_timer_drives_the_label()
    {
        auto hud = make_hud();
        hud->testing().start_pause_button()->click();
        QVERIFY(hud->running());
        QCOMPARE(hud->testing().tick_timer()->interval(), 1000);
        _now_ms += 1999;
        hud->testing().tick(); // arms the next tick 1 ms ahead
        QCOMPARE(hud->testing().time_label()->text(), QString("00:01"));
        // 1999 + 3001 = 5000 ms, hence 00:05. QTRY_COMPARE spins the event loop while it waits, so
        // here the armed timer brings the update and not a call from the test.
        _now_ms += 3001;
        QTRY_COMPARE(hud->testing().time_label()->text(), QString("00:05"));
    }

    void pause_keeps_whole_seconds_and_drops_the_one_in_progress()
    {
        auto hud = make_hud();
        hud->set_running(true);
        _now_ms += 2700; // the tick at 2 s is still queued
        // No tick has run since the start, so the pause itself has to read the clock: 2700 ms
        // gives 2 whole seconds, and the other 700 ms are dropped.
        hud->testing().start_pause_button()->click();
        QVERIFY(!hud->running());
        QVERIFY(!hud->testing().tick_timer()->isActive());
        QCOMPARE(hud->testing().start_pause_button()->text(), QString("Start"));
        QCOMPARE(hud->testing().time_label()->text(), QString("00:02"));

        _now_ms += 60'000; // paused time does not count
        hud->set_running(true);
        QCOMPARE(hud->testing().start_pause_button()->text(), QString("Pause"));
        // Had the 700 ms been kept, 2700 + 900 = 3600 ms would already show 00:03.
        _now_ms += 900;
        hud->testing().tick();
        QCOMPARE(hud->testing().time_label()->text(), QString("00:02"));
        _now_ms += 100; // a fresh second from the restart
        hud->testing().tick();
        QCOMPARE(hud->testing().time_label()->text(), QString("00:03"));
        QCOMPARE(hud->elapsed_seconds(), qint64(3));
    }

    void reset_while_running_stops_at_zero()
    {
        auto hud = make_hud();
        hud->set_running(true);
        _now_ms += 75'000;
        hud->testing().tick();
        QCOMPARE(hud->testing().time_label()->text(), QString("01:15"));
        hud->testing().reset_button()->click();
        QVERIFY(!hud->running());
        QVERIFY(!hud->testing().tick_timer()->isActive());
        QCOMPARE(hud->testing().time_label()->text(), QString("00:00"));
        QCOMPARE(hud->testing().start_pause_button()->text(), QString("Start"));
        // The 75 s from before the reset must not come back: one more second gives 00:01, not
        // 01:16.
        hud->set_running(true);
        _now_ms += 1000;
        hud->testing().tick();
        QCOMPARE(hud->testing().time_label()->text(), QString("00:01"));
    }

    void a_late_tick_after_pause_changes_nothing()
    {
        auto hud = make_hud();
        hud->set_running(true);
        _now_ms += 4200;
        hud->set_running(false);
        _now_ms += 10'000;
        // The clock is now 14.2 s past the start, but the run ended at 4.2 s. A tick that still
        // measured against the clock would show 00:14.
        hud->testing().tick();
        QCOMPARE(hud->testing().time_label()->text(), QString("00:04"));
    }

    void dragging_by_the_label_or_background_moves_the_window_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("moves");
        QTest::newRow("on the time label") << "label" << true;
        QTest::newRow("on the frame's background") << "frame" << true;
        QTest::newRow("on the Start button") << "start" << false;
        QTest::newRow("on the Reset button") << "reset" << false;
    }
    void dragging_by_the_label_or_background_moves_the_window()
    {
        QFETCH(QString, where);
        QFETCH(bool, moves);
        auto hud = make_hud();
        hud->move(100, 100);
        hud->show();
        QVERIFY(QTest::qWaitForWindowExposed(hud.get()));
        QWidget *target = where == "label" ? static_cast<QWidget *>(hud->testing().time_label())
                          : where == "start" ? static_cast<QWidget *>(hud->testing().start_pause_button())
                          : where == "reset" ? static_cast<QWidget *>(hud->testing().reset_button())
                                             : static_cast<QWidget *>(hud->testing().frame());
        // The frame is pressed 4 px from its left edge at half height, a point no child may cover,
        // since the frame itself is the expected receiver below.
        const QPoint local = where == "frame" ? QPoint(4, hud->testing().frame()->height() / 2) : target->rect().center();
        const QPoint from = target->mapToGlobal(local);
        QWidget *receiver = press_move_release(hud.get(), from, from + QPoint(100, 50));
        // A press on the label lands on the frame beneath it, which does the dragging. A button
        // takes its own press, so the frame never sees that gesture.
        QCOMPARE(receiver, where == "label" ? hud->testing().frame() : target);
        QCOMPARE(hud->pos(), moves ? QPoint(200, 150) : QPoint(100, 100));
        QVERIFY(!hud->testing().frame()->dragging());
        QVERIFY(!hud->running()); // neither button was clicked by a drag off it
    }

    void looks_like_the_toolbar()
    {
        auto hud = make_hud();
        QVERIFY(hud->windowFlags().testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool));
        QVERIFY(hud->testAttribute(Qt::WA_TranslucentBackground));
        hud->show();
        QVERIFY(QTest::qWaitForWindowExposed(hud.get()));
        const QImage image = hud->grab().toImage();
        // The grab holds device pixels. At a ratio of 2 the logical point (5, 20) is pixel (10,
        // 40), so at() scales before it reads.
        const qreal ratio = image.devicePixelRatio();
        const auto at = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
        QCOMPARE(at(0, 0).alpha(), 0); // outside the rounded corner
        QCOMPARE(at(hud->width() / 2, 0).name(), QString(TOOLBAR_BORDER));
        QCOMPARE(at(5, hud->height() / 2).name(), QString(TOOLBAR_BACKGROUND));
        QCOMPARE(hud->testing().time_label()->text(), QString("00:00"));
        QCOMPARE(hud->testing().start_pause_button()->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(hud->testing().reset_button()->cursor().shape(), Qt::PointingHandCursor);
    }
};

QTEST_MAIN(TestTimerHud)
#include "test_timer_hud.moc"
