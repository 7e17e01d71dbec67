/*
 * Drives a real teleprompter window through its public calls and through the widgets and timer
 * that testing() exposes, then checks text, scroll position, playing state and appearance. Most
 * cases get an exposed window from shown(), because layout, scroll range and key input depend on
 * it. Playing ties three things together: the timer runs, the script is read-only and the button
 * reads Pause; pausing reverses all of them. Scrolling is checked both by calling single steps
 * with the timer stopped and by letting the timer run.
 */
#include "config/constants.h"
#include "toolbar/teleprompter_window.h"
#include "ui/styles.h"

#include <QScrollBar>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

class TestTeleprompterWindow : public QObject {
    Q_OBJECT

    // Enough lines that the script area can scroll a long way.
    static QString long_script()
    {
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("Line %1 of the talk").arg(i);
        return lines.join('\n');
    }

    static std::unique_ptr<TeleprompterWindow> shown(const QString &text)
    {
        auto window = std::make_unique<TeleprompterWindow>(text);
        window->show();
        // QVERIFY returns without a value, so it can't be used in this non-void helper. A null
        // result reports the timeout instead, and callers must check it before touching the
        // window.
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

private slots:
    void starts_with_the_given_script_at_the_default_settings()
    {
        TeleprompterWindow window("Good morning");
        QCOMPARE(window.windowTitle(), QString("Lumidraw Teleprompter"));
        // testFlags passes only when all the given bits are set, so losing either the tool type or
        // the on-top hint fails here.
        QVERIFY(window.windowFlags().testFlags(Qt::Tool | Qt::WindowStaysOnTopHint));
        QCOMPARE(window.size(), QSize(480, 320));
        QCOMPARE(window.text(), QString("Good morning"));
        QCOMPARE(window.testing().speed_slider()->value(), TELEPROMPTER_DEFAULT_SPEED);
        QCOMPARE(window.testing().size_slider()->value(), TELEPROMPTER_DEFAULT_FONT_SIZE);
        QCOMPARE(window.testing().script_area()->document()->defaultFont().pointSize(), TELEPROMPTER_DEFAULT_FONT_SIZE);
        QCOMPARE(window.testing().play_button()->text(), QString("Play"));
        QVERIFY(!window.playing());
    }

    void every_edit_reports_the_whole_text_and_the_initial_text_does_not()
    {
        auto window = std::make_unique<TeleprompterWindow>("Hello");
        // The spy counts from this point, so the zero below covers showing and exposing the
        // window.
        QSignalSpy changed(window.get(), &TeleprompterWindow::text_changed);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(changed.count(), 0);
        // Keys go in at the text cursor; without this move the exclamation mark would not land
        // after Hello.
        window->testing().script_area()->moveCursor(QTextCursor::End);
        QTest::keyClick(window->testing().script_area(), Qt::Key_Exclam);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QString("Hello!"));
        QTest::keyClick(window->testing().script_area(), Qt::Key_Backspace);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toString(), QString("Hello"));
    }

    void playing_makes_the_script_read_only_until_paused()
    {
        auto window = shown("Script");
        QVERIFY(window);
        QSignalSpy changed(window.get(), &TeleprompterWindow::text_changed);
        window->testing().play_button()->click();
        QVERIFY(window->playing());
        QCOMPARE(window->testing().play_button()->text(), QString("Pause"));
        QVERIFY(window->testing().scroll_timer()->isActive());
        QCOMPARE(window->testing().scroll_timer()->interval(), TELEPROMPTER_TICK_INTERVAL_MS);
        // The cursor is put at the end now and is still there after pausing, which is why the
        // later keystroke gives Script! and not !Script.
        window->testing().script_area()->moveCursor(QTextCursor::End);
        QTest::keyClicks(window->testing().script_area(), "xyz");
        QCOMPARE(window->text(), QString("Script"));
        QCOMPARE(changed.count(), 0);

        window->testing().play_button()->click();
        QVERIFY(!window->playing());
        QVERIFY(!window->testing().scroll_timer()->isActive());
        QCOMPARE(window->testing().play_button()->text(), QString("Play"));
        QTest::keyClicks(window->testing().script_area(), "!");
        QCOMPARE(window->text(), QString("Script!"));
        QCOMPARE(changed.count(), 1);
    }

    void each_tick_scrolls_by_the_current_speed_and_stops_at_the_end()
    {
        auto window = shown(long_script());
        QVERIFY(window);
        QScrollBar *bar = window->testing().script_area()->verticalScrollBar();
        // The steps below need room: a short range would clamp them at the end and hide the real
        // step size.
        QVERIFY(bar->maximum() > 100);
        window->testing().speed_slider()->setValue(TELEPROMPTER_MAX_SPEED);
        window->set_playing(true);
        // A live timer could add its own steps between the calls and spoil the exact positions.
        window->testing().scroll_timer()->stop(); // the steps below are the ticks
        window->testing().scroll_step();
        QCOMPARE(bar->value(), 10);
        // The bar stands at 10, so a step at the new speed must land on 13; a speed stored when
        // playing began would give 20.
        window->testing().speed_slider()->setValue(3); // read at every tick
        window->testing().scroll_step();
        QCOMPARE(bar->value(), 13);

        // Only 2 units remain and the speed is 3, so the step must stop at the maximum. A further
        // step changes nothing, and reaching the end does not pause playback.
        bar->setValue(bar->maximum() - 2);
        window->testing().scroll_step();
        QCOMPARE(bar->value(), bar->maximum());
        window->testing().scroll_step();
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(window->playing());
    }

    void the_scroll_timer_moves_the_text()
    {
        auto window = shown(long_script());
        QVERIFY(window);
        window->set_playing(true);
        // Polls while running the event loop, so real timer ticks arrive. At the default speed,
        // two steps are needed to reach this position; a single tick is not enough.
        QTRY_VERIFY(window->testing().script_area()->verticalScrollBar()->value() >= 2 * TELEPROMPTER_DEFAULT_SPEED);
    }

    void a_close_request_pauses_hides_and_keeps_the_window()
    {
        auto window = shown(long_script());
        QVERIFY(window);
        QSignalSpy closed(window.get(), &TeleprompterWindow::closed);
        window->set_playing(true);
        // The event loop does not run between starting playback and closing, so no timer tick can
        // move the bar away from 120.
        window->testing().script_area()->verticalScrollBar()->setValue(120);
        window->testing().size_slider()->setValue(30);
        QVERIFY(!window->close()); // refused: the window lives on
        QCOMPARE(closed.count(), 1);
        // Refusing a close event does not hide a widget, so the window has to hide itself as well
        // as report closed.
        QVERIFY(!window->isVisible());
        QVERIFY(!window->playing());
        QVERIFY(!window->testing().script_area()->isReadOnly());
        QCOMPARE(window->testing().play_button()->text(), QString("Play"));

        // Showing the same object again must bring back the script, position and font size without
        // any reloading.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->text(), long_script());
        QCOMPARE(window->testing().script_area()->verticalScrollBar()->value(), 120);
        QCOMPARE(window->testing().size_slider()->value(), 30);
    }

    void hiding_without_a_close_request_keeps_playing()
    {
        auto window = shown(long_script());
        QVERIFY(window);
        QSignalSpy closed(window.get(), &TeleprompterWindow::closed);
        window->set_playing(true);
        // hide() sends no close event, so it bypasses the pausing and the closed signal that a
        // close request triggers.
        window->hide();
        QVERIFY(window->playing());
        QCOMPARE(closed.count(), 0);
    }

    void the_size_slider_sets_the_script_size()
    {
        auto window = shown(long_script());
        QVERIFY(window);
        QTextDocument *document = window->testing().script_area()->document();
        // Measured before the slider moves, as the baseline for the growth check. From 22 to 48
        // points is a factor of about 2.18, so requiring 1.8 leaves slack for font metrics while
        // still proving that the text was laid out again.
        const qreal height_at_22 = document->size().height();
        window->testing().size_slider()->setValue(TELEPROMPTER_MAX_FONT_SIZE);
        QCOMPARE(document->defaultFont().pointSize(), 48);
        QVERIFY(document->size().height() > 1.8 * height_at_22);
        window->testing().size_slider()->setValue(TELEPROMPTER_MIN_FONT_SIZE);
        QCOMPARE(document->defaultFont().pointSize(), 14);
    }

    void looks_like_the_toolbar()
    {
        auto window = shown("Script");
        QVERIFY(window);
        const QImage image = window->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // Maps a point in a widget to the window, then scales it to image pixels, since the grab
        // has the screen's pixel ratio: at ratio 2, point (2, 2) reads pixel (4, 4). The colour
        // comes back as lowercase #rrggbb, so the style constants must be written that way to
        // match.
        const auto at = [&](QWidget *w, QPoint p) {
            const QPoint in_window = w->mapTo(window.get(), p);
            return image.pixelColor(int(in_window.x() * ratio), int(in_window.y() * ratio)).name();
        };
        QTextEdit *script = window->testing().script_area();
        QCOMPARE(at(window.get(), {2, 2}), QString(TOOLBAR_BACKGROUND));
        // The single line of text sits at the top, so a point near the bottom shows plain
        // background. Row 0 in the next check is the border.
        QCOMPARE(at(script, {script->width() / 2, script->height() - 4}), QString(TELEPROMPTER_SCRIPT_BACKGROUND));
        QCOMPARE(at(script, {script->width() / 2, 0}), QString(TOOLBAR_BORDER));
        QCOMPARE(window->testing().play_button()->cursor().shape(), Qt::PointingHandCursor);
    }
};

QTEST_MAIN(TestTeleprompterWindow)
#include "test_teleprompter_window.moc"
