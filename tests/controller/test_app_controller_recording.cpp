// The controller's recording on a real X server with the real ffmpeg: the
// Record switch, the recording window's Pause and Stop, the toasts, a start
// that fails, an encoder that dies mid-way, and a recording a crash left.
#include "controller/app_controller.h"

#include "database/db.h"
#include "platform/ffmpeg_locator.h"
#include "recorder/recorder.h"
#include "recorder/wav_file.h"
#include "settings/settings_manager.h"
#include "toolbar/recording_hud.h"
#include "toolbar/toolbar_window.h"
#include "ui/toast.h"
#include "utils/paths.h"
#include "../recorder/media_probe.h"
#include "../database/settings_fixture.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

// The temporary folder and the settings object come from the inherited fixture, which init and
// cleanup set up and tear down around each test. HUD buttons are not clicked: the tests emit the
// HUD's signals directly and read the state through testing().
class TestAppControllerRecording : public QObject, SettingsFixture {
    Q_OBJECT

    std::unique_ptr<AppController> make_controller()
    {
        // The settings must be open before the controller is built, because it gets a raw pointer
        // and _settings keeps the ownership. The controller is returned already started.
        open_settings();
        auto controller = std::make_unique<AppController>(_settings.get());
        controller->start();
        return controller;
    }

    static QString toast_text(AppController &controller) { return controller.testing().toast()->testing().label()->text(); }

    // Writes an executable shell script into the test's folder; its path can then be given to
    // set_ffmpeg_override. The shebang line is added here, so `body` holds just the commands.
    QString write_script(const QString &name, const QByteArray &body)
    {
        const QString path = _dir->filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body);
        f.close();
        // A newly created file has no execute bit, and without one the script could not be started
        // as a program.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    }

private slots:
    void init()
    {
        set_up();
        // The override is set through a free function and outlives a controller, so it is cleared
        // before and after each test. A test that stops at a failed check cannot pass its path on
        // to the next.
        set_ffmpeg_override({});
    }
    void cleanup()
    {
        set_ffmpeg_override({});
        tear_down();
    }

    void records_pauses_and_saves_from_the_window()
    {
        auto controller = make_controller();
        ToolbarWindow *bar = controller->testing().toolbar();
        RecordingHud *hud = controller->testing().recording_hud();
        bar->set_recording_enabled(true);
        QVERIFY(controller->testing().recorder()->is_recording());
        QTRY_VERIFY(hud->isVisible());
        // QRect::right() is left + width - 1: a toolbar at x = 20 that is 60 wide gives 79, so the
        // window is expected at x = 91.
        QCOMPARE(hud->pos().x(), bar->geometry().right() + 12);
        QCOMPARE(hud->pos().y(), bar->geometry().top());
        QTRY_COMPARE_WITH_TIMEOUT(hud->elapsed_text(), QString("00:01"), 3000);

        emit hud->pause_toggle_requested();
        QVERIFY(controller->testing().recorder()->is_paused());
        QCOMPARE(hud->pause_text(), QString("Resume"));
        const QString shown = hud->elapsed_text();
        // 1300 ms is longer than a full second, so a clock that ran on during the pause would have
        // changed the text at least once.
        QTest::qWait(1300);
        QCOMPARE(hud->elapsed_text(), shown);
        emit hud->pause_toggle_requested();
        QVERIFY(!controller->testing().recorder()->is_paused());
        QTRY_COMPARE_WITH_TIMEOUT(hud->elapsed_text(), QString("00:02"), 3000);

        emit hud->stop_requested();
        // These checks do not wait: the stop, the saving and the toast must be finished when the
        // emit returns.
        QVERIFY(!bar->recording_enabled());
        QVERIFY(!hud->isVisible());
        QVERIFY(!controller->testing().recorder()->is_recording());
        const QString text = toast_text(*controller);
        QVERIFY2(text.startsWith("Recording saved to Lumidraw Recordings: lumidraw_"), qPrintable(text));
        // value(0) gives an empty string when nothing matches, so a missing file fails the next
        // check instead of reading past an empty list.
        const QString file = QDir(get_default_recording_dir()).entryList({"lumidraw_*.mp4"}).value(0);
        QVERIFY(!file.isEmpty());
        QString suffix;
        if (!controller->testing().recorder()->had_audio())
            suffix = " (no audio)";
        QVERIFY2(text.endsWith(file + suffix) || controller->testing().recorder()->audio_was_silent(), qPrintable(text));
        const StreamInfo video = probe_stream(QDir(get_default_recording_dir()).filePath(file), "v");
        QCOMPARE(video.codec, QString("h264"));
        QVERIFY2(video.duration > 1.9 && video.duration < 3.5, qPrintable(QString::number(video.duration)));
        controller->shutdown();
    }

    void a_start_that_fails_turns_the_switch_back_off()
    {
        set_ffmpeg_override(_dir->filePath("no-such-ffmpeg"));
        auto controller = make_controller();
        controller->testing().toolbar()->set_recording_enabled(true);
        // A start that fails is reported within the call that flips the switch, so the state is
        // read at once, without waiting.
        QVERIFY(!controller->testing().toolbar()->recording_enabled());
        QVERIFY(!controller->testing().recorder()->is_recording());
        QVERIFY(!controller->testing().recording_hud()->isVisible());
        QCOMPARE(toast_text(*controller), QString("Recording failed to start"));
        controller->shutdown();
    }

    void an_encoder_that_dies_ends_the_recording_with_its_toast()
    {
        // The script swallows 100000 bytes of its input before it exits with 1, so the start
        // succeeds and the failure comes while the recording is under way.
        set_ffmpeg_override(write_script("dying_ffmpeg", "head -c 100000 >/dev/null; echo 'disk full' >&2; exit 1\n"));
        auto controller = make_controller();
        controller->testing().toolbar()->set_recording_enabled(true);
        QVERIFY(controller->testing().recorder()->is_recording());
        // The encoder's end is noticed through the event loop, so this check polls; once the
        // switch is off, the rest is settled and read directly.
        QTRY_VERIFY_WITH_TIMEOUT(!controller->testing().toolbar()->recording_enabled(), 5000);
        QVERIFY(!controller->testing().recorder()->is_recording());
        QCOMPARE(toast_text(*controller), QString("Recording failed"));
        // And the next one starts cleanly.
        set_ffmpeg_override({});
        controller->testing().toolbar()->set_recording_enabled(true);
        QVERIFY(controller->testing().recorder()->is_recording());
        controller->testing().toolbar()->set_recording_enabled(false);
        QVERIFY(toast_text(*controller).startsWith("Recording saved to"));
        controller->shutdown();
    }

    void exit_during_a_recording_saves_it()
    {
        auto controller = make_controller();
        controller->testing().toolbar()->set_recording_enabled(true);
        QTest::qWait(600);
        // The recorder is still running here. By the time shutdown returns, the finished file must
        // be in the recordings folder and the temporary one gone.
        controller->shutdown();
        QCOMPARE(QDir(get_default_recording_dir()).entryList({"lumidraw_*.mp4"}).size(), 1);
        QVERIFY(QDir(get_recording_temp_dir()).entryList({"lumidraw_*"}, QDir::Files).isEmpty());
    }

    void a_recording_left_by_a_crash_is_recovered_at_start()
    {
        const QString video = QDir(get_recording_temp_dir()).filePath("lumidraw_20261221_090000.video.mp4");
        // A fragmented MP4 can be read without a closing index, like a recording that was cut off.
        // Fragments of 1000000 microseconds split the three-second clip into pieces of about one
        // second.
        run_tool("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=3",
                            "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags",
                            "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "1000000", video});
        QVERIFY(QFile::exists(video));
        // Recovery takes place inside start(), so the leftover file must exist before the
        // controller is made.
        auto controller = make_controller();
        const QString recovered = QDir(get_default_recording_dir()).filePath("lumidraw_20261221_090000_recovered.mp4");
        QVERIFY(QFile::exists(recovered));
        QCOMPARE(probe_stream(recovered, "v").codec, QString("h264"));
        QCOMPARE(toast_text(*controller),
                 QString("Recovered an unfinished recording to Lumidraw Recordings: lumidraw_20261221_090000_recovered.mp4"));
        controller->shutdown();
    }
};

QTEST_MAIN(TestAppControllerRecording)
#include "test_app_controller_recording.moc"
