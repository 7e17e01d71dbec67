// The recorder's microphone side against a real PulseAudio server (started by
// scripts/test: a null sink playing a 440 Hz tone, its monitor the default
// source), through PortAudio, with the real ffmpeg for the mux.
#include "recorder/recorder.h"

#include "database/db.h"
#include "media_probe.h"
#include "settings/settings_manager.h"
#include "utils/paths.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// All tests share one settings store in a temporary folder, but each builds its own recorder, so
// what one recording found out about its audio never reaches the next. Each test records in real
// time, then probes the finished file.
class TestRecorderAudio : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<Database> _db;
    std::unique_ptr<SettingsManager> _settings;

    // The frame source returns a fixed 160 by 120 image, so no screen is read. The recorder is
    // handed the shared settings object, which initTestCase must have built first.
    std::unique_ptr<Recorder> make_recorder()
    {
        return std::make_unique<Recorder>(
            [] {
                QImage image(160, 120, QImage::Format_RGB32);
                image.fill(Qt::darkCyan);
                return image;
            },
            *_settings);
    }

    // A tool that can't be started, takes over 10 seconds, crashes or exits with a code other than
    // 0 gives false.
    static bool pactl(const QStringList &arguments)
    {
        QProcess p;
        p.start("pactl", arguments);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        if (!pactl({"info"}))
            QSKIP("No PulseAudio server: scripts/test starts one with a tone on its default source");
        // The variables point into the temporary folder before the settings are built, so paths
        // taken from them stay away from the user's own.
        qputenv("LOCALAPPDATA", _dir.filePath("appdata").toUtf8());
        qputenv("USERPROFILE", _dir.filePath("profile").toUtf8());
        _db = std::make_unique<Database>(_dir.filePath("settings.db"));
        _settings = std::make_unique<SettingsManager>(*_db, get_settings_defaults_path());
    }

    void records_the_tone_in_step_with_the_video()
    {
        auto recorder = make_recorder();
        const QString path = recorder->start();
        QVERIFY(recorder->mic_available());
        QTest::qWait(1000);
        recorder->pause();
        QTest::qWait(700);
        recorder->resume();
        QTest::qWait(1500);
        QVERIFY(!recorder->mic_seems_blocked());
        recorder->stop();
        QVERIFY(recorder->had_audio());
        QVERIFY(!recorder->audio_was_silent());
        const StreamInfo video = probe_stream(path, "v");
        const StreamInfo audio = probe_stream(path, "a");
        QCOMPARE(audio.codec, QString("aac"));
        // The pause lasts 0.7 s, so a track that kept running through it would differ from the
        // other by about twice this limit.
        QVERIFY2(qAbs(audio.duration - video.duration) < 0.35,
                 qPrintable(QString("audio %1 s, video %2 s").arg(audio.duration).arg(video.duration)));
        // 1.0 s before the pause and 1.5 s after it make 2.5 s; a recorded pause would bring it to
        // 3.2 s.
        QVERIFY2(video.duration > 2.2 && video.duration < 3.2, qPrintable(QString::number(video.duration)));
        const double level = mean_volume_db(path);
        QVERIFY2(level > -40 && level < 0, qPrintable(QString("mean volume %1 dB").arg(level)));
        QVERIFY(QDir(get_recording_temp_dir()).entryList({"lumidraw_*"}, QDir::Files).isEmpty());
    }

    void muted_microphone_is_reported_blocked()
    {
        QVERIFY(pactl({"set-source-mute", "@DEFAULT_SOURCE@", "1"}));
        auto recorder = make_recorder();
        recorder->start();
        QVERIFY(recorder->mic_available());
        QTRY_VERIFY_WITH_TIMEOUT(recorder->mic_seems_blocked(), 5000);
        const QString path = recorder->stop();
        // Sound comes back on before the checks, since a failed check leaves the function at once.
        pactl({"set-source-mute", "@DEFAULT_SOURCE@", "0"});
        QVERIFY(recorder->had_audio());
        QVERIFY(recorder->audio_was_silent());
        QCOMPARE(probe_stream(path, "a").codec, QString("aac"));
    }

    void no_microphone_records_video_only()
    {
        const QByteArray server = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
        auto recorder = make_recorder();
        const QString path = recorder->start();
        QTest::qWait(600);
        recorder->stop();
        // The old server goes back before the checks too; an empty value counts as unset.
        if (server.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", server);
        QVERIFY(!recorder->mic_available());
        QVERIFY(!recorder->had_audio());
        QVERIFY(probe_stream(path, "a").codec.isEmpty());
        QCOMPARE(probe_stream(path, "v").codec, QString("h264"));
    }

    // Covers the muted test ending before its own unmute line.
    void cleanupTestCase() { pactl({"set-source-mute", "@DEFAULT_SOURCE@", "0"}); }
};

QTEST_GUILESS_MAIN(TestRecorderAudio)
#include "test_recorder_audio.moc"
