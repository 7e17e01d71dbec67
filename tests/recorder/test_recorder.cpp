// The recorder with the real ffmpeg and ffprobe: frame timing on an injected
// clock, pause, odd sizes, a failing or slow encoder, stale scratch files and
// recovery after a crash. The microphone is off here (test_recorder_audio
// covers it).
#include "recorder/recorder.h"

#include "database/db.h"
#include "media_probe.h"
#include "platform/ffmpeg_locator.h"
#include "recorder/frame_queue.h"
#include "recorder/wav_file.h"
#include "settings/settings_manager.h"
#include "utils/exceptions.h"
#include "utils/paths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <filesystem>
#include <memory>

// Drives a Recorder by hand: the tests move a fake clock and call capture_frame themselves, so
// timing does not depend on the speed of the machine, while the encoder is a real process. The
// fixture members outlive the single tests. init() resets the encoder override and the desktop
// size before each one, but the clock and the grab counter run on, so tests may rely only on
// differences in time.
class TestRecorder : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // The settings are built on the database, so they are declared after it and destroyed first.
    // The temporary directory comes before both and is removed last, once the database file is no
    // longer in use.
    std::unique_ptr<Database> _db;
    std::unique_ptr<SettingsManager> _settings;
    // Seconds, moved only by the tests. The start is not 0, so code that took a clock reading for
    // an elapsed time would show up.
    double _now = 100.0;
    QSize _desktop{320, 240};
    int _grabs = 0;

    // The lambdas hold this and read the members when called, so a test can change the clock or
    // the desktop size after the recorder exists. The size has to be set before start(), which
    // fixes the video size.
    std::unique_ptr<Recorder> make_recorder()
    {
        auto recorder = std::make_unique<Recorder>(
            [this] {
                QImage image(_desktop, QImage::Format_RGB32);
                // The hue moves on by 37 degrees per grab and wraps at 360, so neighbouring
                // pictures differ clearly in colour.
                image.fill(QColor::fromHsv((_grabs++ * 37) % 360, 200, 220));
                return image;
            },
            *_settings);
        recorder->testing().set_clock([this] { return _now; });
        recorder->testing().set_microphone_enabled(false);
        return recorder;
    }

    // Ticks every `step` seconds of active time for `seconds`, each grab a
    // little into its slot and none in the slot where the run ends.
    void run_for(Recorder &recorder, double seconds, double step = 0.1)
    {
        // For 0.5 seconds the grabs fall at 0.04, 0.14, 0.24, 0.34 and 0.44, one in each of slots
        // 0 to 4. The next, at 0.54, would be in slot 5, which begins at 0.45; the 0.05 in the
        // loop condition keeps it out.
        const double end = _now + seconds;
        for (double t = _now + 0.04; t < end - 0.05; t += step) {
            _now = t;
            recorder.testing().capture_frame();
        }
        // Leaves the clock exactly at the end, so that a following run, pause or stop counts the
        // full length and not just the time up to the last grab.
        _now = end;
    }

    // Makes a shell script that stands in for ffmpeg and returns its path. A second call with the
    // same name replaces the content, as the rows of failing_encoder do.
    QString write_script(const QString &name, const QByteArray &body)
    {
        const QString path = _dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body);
        // The file must be closed before it is run: the text has to be on disk, and Linux refuses
        // to execute a file that is open for writing.
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    // Only names with the recorder's prefix are listed, so other files in the directory do not
    // disturb the checks for leftovers.
    QStringList scratch_files() const
    {
        return QDir(get_recording_temp_dir()).entryList({"lumidraw_*"}, QDir::Files);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // Set before anything else is built, so code that reads these variables finds the
        // temporary directory and not the user's own profile.
        qputenv("LOCALAPPDATA", _dir.filePath("appdata").toUtf8());
        qputenv("USERPROFILE", _dir.filePath("profile").toUtf8());
        _db = std::make_unique<Database>(_dir.filePath("settings.db"));
        _settings = std::make_unique<SettingsManager>(*_db, get_settings_defaults_path());
        // A failure in initTestCase skips the tests, so a missing ffmpeg is reported once and by
        // name.
        QVERIFY2(!locate_ffmpeg().isEmpty(), "ffmpeg must be installed");
    }

    // Qt Test calls this before each test and each data row. It also cleans up after a test that
    // failed halfway and left its fake encoder set.
    void init()
    {
        set_ffmpeg_override({});
        _desktop = QSize(320, 240);
    }

    // There are ten slots a second, and a moment belongs to slot moment * 10, rounded half up.
    // Slots that were passed over are filled when the next grab arrives, so the video keeps pace
    // with the clock.
    void slot_placement_data()
    {
        QTest::addColumn<QList<double>>("moments");
        QTest::addColumn<int>("written");
        QTest::addColumn<QList<int>>("source_of_frame");  // index into moments per written frame
        QTest::newRow("steady ticks") << QList<double>{0.0, 0.1, 0.2} << 3 << QList<int>{0, 1, 2};
        // 0.3 is slot 3. There is no earlier picture for slots 0 to 2, so this one fills them as
        // well and four frames are written.
        QTest::newRow("first grab late fills the slots before it")
            << QList<double>{0.3} << 4 << QList<int>{0, 0, 0, 0};
        // 0.1 and 0.12 both belong to slot 1, and 0.1 takes it. The grab at 0.12 is not lost,
        // though: it is then the latest picture, so it fills the empty slot 2 when 0.3 arrives for
        // slot 3.
        QTest::newRow("two grabs in one slot write only the first")
            << QList<double>{0.0, 0.1, 0.12, 0.3} << 4 << QList<int>{0, 1, 2, 3};
        // 0.45 is 4.5 slots and rounds up to 5. Slots 2, 3 and 4 repeat the grab from 0.1, which
        // makes six frames.
        QTest::newRow("a tick delayed by 350 ms repeats the previous picture")
            << QList<double>{0.0, 0.1, 0.45} << 6 << QList<int>{0, 1, 1, 1, 1, 2};
        // 0.149 is 1.49 slots and stays in slot 1, while 0.15 is 1.5 and goes to slot 2.
        QTest::newRow("slots round half up") << QList<double>{0.0, 0.149, 0.15} << 3 << QList<int>{0, 1, 2};
    }
    void slot_placement()
    {
        QFETCH(QList<double>, moments);
        QFETCH(int, written);
        QFETCH(QList<int>, source_of_frame);
        auto recorder = make_recorder();
        std::vector<Frame> grabbed;
        for (double moment : moments) {
            grabbed.push_back(std::make_shared<const QByteArray>(QByteArray::number(moment)));
            // Frames are placed without start(), so no encoder runs to drain the queue and
            // take_queued() can return the frames that were written.
            recorder->testing().place_frame(grabbed.back(), moment);
        }
        QCOMPARE(recorder->frames_written(), written);
        const std::vector<Frame> queued = recorder->testing().take_queued();
        // Checked before the loop, which indexes the queue up to this count. The loop then
        // compares shared pointers, so a repeated frame must be the very same buffer and not a
        // copy.
        QCOMPARE(int(queued.size()), written);
        for (int i = 0; i < written; ++i)
            QVERIFY2(queued[i] == grabbed[source_of_frame[i]], qPrintable(QString("frame %1").arg(i)));
    }

    void records_three_seconds_as_thirty_frames()
    {
        auto recorder = make_recorder();
        const QString path = recorder->start();
        QVERIFY(recorder->is_recording());
        // Irregular ticks: the video still follows the active clock.
        for (double step : {0.05, 0.17, 0.08, 0.3, 0.1, 0.1, 0.25, 0.05, 0.4, 0.1, 0.2, 0.3, 0.2, 0.2, 0.2, 0.1}) {
            _now += step;
            recorder->testing().capture_frame();
        }
        // The steps above add up to 2.8, so the last grab is in slot 28. Stopping at 3.0 must
        // still fill slot 29 to reach 30 frames.
        _now += 3.0 - 2.8;
        QCOMPARE(recorder->stop(), path);
        QVERIFY(!recorder->is_recording());
        const StreamInfo video = probe_stream(path, "v");
        QCOMPARE(video.codec, QString("h264"));
        QCOMPARE(video.pix_fmt, QString("yuv420p"));
        QCOMPARE(video.frame_rate, QString("10/1"));
        QCOMPARE(QSize(video.width, video.height), _desktop);
        QCOMPARE(video.frames, 30);
        QVERIFY2(!is_fragmented(path), "the finished file is an ordinary MP4");
        QVERIFY2(probe_stream(path, "a").codec.isEmpty(), "no microphone, no audio track");
        QVERIFY(!recorder->had_audio());
        QVERIFY2(scratch_files().isEmpty(), qPrintable(scratch_files().join(", ")));
    }

    void paused_time_is_left_out()
    {
        auto recorder = make_recorder();
        const QString path = recorder->start();
        run_for(*recorder, 2.0);
        recorder->pause();
        QVERIFY(recorder->is_paused());
        // The ticks go on during the pause, as a timer would, and must write nothing: the count
        // stays at the 20 frames of the first two seconds.
        run_for(*recorder, 5.0);
        QCOMPARE(recorder->frames_written(), 20);
        recorder->resume();
        run_for(*recorder, 1.0);
        // Eight seconds passed on the clock, but only 2 + 1 of them were active, which gives 30
        // frames.
        QCOMPARE(recorder->active_elapsed(), 3.0);
        recorder->stop();
        QCOMPARE(probe_stream(path, "v").frames, 30);
    }

    void odd_desktop_sizes_are_cropped_to_even()
    {
        // yuv420p stores colour at half the width and height, so both sides must be even. The last
        // column and row are dropped: 1365 becomes 1364 and 767 becomes 766.
        _desktop = QSize(1365, 767);
        auto recorder = make_recorder();
        const QString path = recorder->start();
        QCOMPARE(recorder->video_size(), QSize(1364, 766));
        run_for(*recorder, 0.5);
        recorder->stop();
        const StreamInfo video = probe_stream(path, "v");
        QCOMPARE(QSize(video.width, video.height), QSize(1364, 766));
        QCOMPARE(video.frames, 5);
    }

    void stop_right_after_start_queues_nothing()
    {
        auto recorder = make_recorder();
        recorder->start();
        // start() grabs a picture of its own, as failed_first_grab_is_a_recording_error shows, but
        // does not count it as written. With no active time there is no slot to fill at stop()
        // either, yet a file must still be there.
        QCOMPARE(recorder->frames_written(), 0);
        const QString path = recorder->stop();
        QCOMPARE(recorder->frames_written(), 0);
        QVERIFY(QFile::exists(path));
        QVERIFY(!recorder->is_recording());
    }

    void state_errors()
    {
        auto recorder = make_recorder();
        QVERIFY_THROWS_EXCEPTION(RecordingError, recorder->stop());
        // Without a recording, pause and resume do nothing, whereas stop throws.
        recorder->pause();
        recorder->resume();
        QVERIFY(!recorder->is_paused());
        recorder->start();
        run_for(*recorder, 0.3);
        try {
            recorder->start();
            QFAIL("a second start must fail");
        } catch (const RecordingError &e) {
            QCOMPARE(QString(e.what()), QString("A recording is already in progress."));
        }
        // The refused start must leave the running recording alone: it goes on and ends with the
        // three frames of its 0.3 seconds.
        QVERIFY(recorder->is_recording());
        QCOMPARE(probe_stream(recorder->stop(), "v").frames, 3);
    }

    void failing_encoder_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("message");
        // This encoder swallows its whole input and fails only at the end, so the exit code is the
        // only sign.
        QTest::newRow("non-zero exit") << QByteArray("cat >/dev/null; echo 'bad option' >&2; exit 3\n")
                                       << "Recording failed: ffmpeg exited with code 3: bad option";
        // This one exits without reading, so writing frames to it may fail first. The report must
        // still give the exit code and the encoder's own text, not a pipe error.
        QTest::newRow("dies at once") << QByteArray("echo 'no codec' >&2; exit 1\n")
                                      << "Recording failed: ffmpeg exited with code 1: no codec";
    }
    void failing_encoder()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        set_ffmpeg_override(write_script("bad_ffmpeg", script));
        auto recorder = make_recorder();
        // start() succeeds, since the process can be launched; its failure comes out at stop().
        recorder->start();
        run_for(*recorder, 0.5);
        try {
            recorder->stop();
            QFAIL("stop must report the encoder's failure");
        } catch (const RecordingError &e) {
            QCOMPARE(QString(e.what()), message);
        }
        QVERIFY(!recorder->is_recording());
        QVERIFY(scratch_files().isEmpty());
        // The next recording starts cleanly with the real encoder.
        set_ffmpeg_override({});
        // The same Recorder is used again, so a failed run must not leave it with old frames or an
        // old error.
        const QString path = recorder->start();
        run_for(*recorder, 0.5);
        recorder->stop();
        QCOMPARE(probe_stream(path, "v").frames, 5);
    }

    void missing_encoder_fails_at_start()
    {
        // Unlike an encoder that fails later, one that cannot be launched at all is reported by
        // start().
        set_ffmpeg_override(_dir.filePath("no-such-ffmpeg"));
        auto recorder = make_recorder();
        QVERIFY_THROWS_EXCEPTION(RecordingError, recorder->start());
        QVERIFY(!recorder->is_recording());
    }

    void failed_first_grab_is_a_recording_error()
    {
        // The return type is spelled out because the body only throws. start() has to turn the
        // capture error into a RecordingError and keep its text.
        Recorder recorder([]() -> QImage { throw ScreenCaptureError("Could not capture the screen: gone"); },
                          *_settings);
        recorder.testing().set_microphone_enabled(false);
        try {
            recorder.start();
            QFAIL("start must fail");
        } catch (const RecordingError &e) {
            QVERIFY(QString(e.what()).contains("Could not capture the screen: gone"));
        }
        QVERIFY(!recorder.is_recording());
    }

    // An encoder that falls behind must not grow the queue without bound; the
    // video still lasts as long as the active clock ran.
    void backlog_is_bounded()
    {
        // The sleep is in real time, while the ten seconds of ticks below pass on the fake clock
        // almost at once, so nearly all frames arrive before anything reads them. The exec then
        // gives the script's input to the real ffmpeg.
        set_ffmpeg_override(write_script("slow_ffmpeg", "sleep 2\nexec ffmpeg \"$@\"\n"));
        // Larger pictures make the backlog heavy: at three bytes a pixel one frame is 921,600
        // bytes, about 92 MB for the hundred.
        _desktop = QSize(640, 480);
        auto recorder = make_recorder();
        const QString path = recorder->start();
        run_for(*recorder, 10.0);
        QVERIFY2(recorder->frames_dropped() > 0, "the encoder was asleep: frames must have been repeated");
        // A dropped picture still uses its slot, filled by a repeat, so the count remains 10
        // seconds * 10.
        QCOMPARE(recorder->frames_written(), 100);
        recorder->stop();
        QCOMPARE(probe_stream(path, "v").frames, 100);
    }

    void stale_scratch_files()
    {
        const QString temp = get_recording_temp_dir();
        const auto make = [&](const QString &name, int age_days) {
            const QString path = QDir(temp).filePath(name);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("x");
            f.close();
            // Qt can set a file's time only while the file is open. This is done in a second pass
            // after the write, because writing would set the time to now again.
            f.open(QIODevice::ReadWrite);
            f.setFileTime(QDateTime::currentDateTime().addDays(-age_days), QFileDevice::FileModificationTime);
            f.close();
            return path;
        };
        // The age limit lies between the 6 and 8 days used here. The third file is far older but
        // has a foreign name, so it must stay.
        const QString old_ours = make("lumidraw_20200101_000000.video.mp4", 8);
        const QString young_ours = make("lumidraw_20991231_000000.audio.wav", 6);
        const QString old_other = make("notes.txt", 30);
        _clear_stale_temp_files(temp);
        QVERIFY(!QFile::exists(old_ours));
        QVERIFY(QFile::exists(young_ours));
        QVERIFY(QFile::exists(old_other));
        // Left in place, this file would be listed by scratch_files().
        QFile::remove(young_ours);
        QFile::remove(old_other);
    }

    // Rows of 9 pixels: two runs of four and a tail, and rows that are
    // cropped by one pixel (the even-size crop).
    void packs_bgra_rows_to_rgb()
    {
        QImage image(9, 3, QImage::Format_RGB32);
        QByteArray expected, cropped;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 9; ++x) {
                // Red stays within 0 to 28, green within 100 to 128 and blue within 200 to 228, so
                // swapped channels cannot match. Red also differs for each pixel, which exposes a
                // shifted one.
                const int r = 10 * y + x, g = 100 + r, b = 200 + (r % 50);
                image.setPixel(x, y, qRgb(r, g, b));
                const char bytes[3] = {char(r), char(g), char(b)};
                const QByteArray rgb(bytes, 3);
                expected += rgb;
                if (x < 8 && y < 2)
                    cropped += rgb;
            }
        // Rows must follow each other without padding: 9 pixels are 27 bytes, where an image
        // format aligned to four bytes would use 28.
        QCOMPARE(_qimage_to_rgb_array(image), expected);
        QCOMPARE(_qimage_to_rgb_array(image, QSize(8, 2)), cropped);
    }

    // A buffer returns to the pool only once no queued frame holds it; at
    // most `keep` wait there, and one that outlives its pool is just freed.
    void frame_buffers_are_reused_only_once_released()
    {
        FramePool pool(2);
        std::shared_ptr<QByteArray> taken = pool.take(64);
        // Kept only to recognise the buffer later by its address.
        const char *first = taken->constData();
        Frame queued = taken;
        // The queued frame still shares the buffer, so giving up this reference must not return it
        // to the pool.
        taken.reset();
        QCOMPARE(pool.kept(), std::size_t(0));
        std::shared_ptr<QByteArray> other = pool.take(64);
        QVERIFY2(other->constData() != first, "a queued frame's buffer was handed out again");
        queued.reset();
        QCOMPARE(pool.kept(), std::size_t(1));
        std::shared_ptr<QByteArray> again = pool.take(64);
        QCOMPARE(again->constData(), first);
        QCOMPARE(pool.take(32)->size(), qsizetype(32)); // another size is a new buffer
        // With the 32-byte buffer from the line above, three buffers have now been released to a
        // pool that keeps two.
        again.reset();
        other.reset();
        std::shared_ptr<QByteArray> third = pool.take(64);
        third.reset();
        QCOMPARE(pool.kept(), std::size_t(2));
        pool.clear();
        QCOMPARE(pool.kept(), std::size_t(0));

        // Nothing is compared here. Releasing the frame after its pool is gone must simply not
        // reach into the destroyed pool.
        auto short_lived = std::make_unique<FramePool>();
        Frame outliving = short_lived->take(16);
        short_lived.reset();
        outliving.reset();
    }

#if !defined(_WIN32)
    // ffmpeg gets the heap tunables, and a user's own value of one stays.
    void encoder_environment_keeps_the_users_tunables()
    {
        const QByteArray saved = qgetenv("GLIBC_TUNABLES");
        qputenv("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=4096:glibc.malloc.arena_max=2");
        const QStringList tunables = ffmpeg_environment().value("GLIBC_TUNABLES").split(':');
        // The variable is restored before the checks, because a failed QCOMPARE returns from the
        // test at once. Null means it was not set at all, which differs from set but empty.
        if (saved.isNull())
            qunsetenv("GLIBC_TUNABLES");
        else
            qputenv("GLIBC_TUNABLES", saved);
        // Joining the matches also catches a duplicate: a second entry for the threshold would
        // make the text longer.
        QCOMPARE(tunables.filter("glibc.malloc.mmap_threshold=").join(':'), QString("glibc.malloc.mmap_threshold=4096"));
        QVERIFY(tunables.contains("glibc.malloc.arena_max=2"));
        // The user gave no value for this one, so it must have been added, and just once.
        QCOMPARE(tunables.filter("glibc.malloc.trim_threshold=").size(), 1);
    }
#endif

    void retries_only_operating_system_errors()
    {
        int runs = 0;
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error, _retry_on_os_error(
                                                                         [&]() -> int {
                                                                             ++runs;
                                                                             throw std::filesystem::filesystem_error(
                                                                                 "busy", std::make_error_code(std::errc::device_or_resource_busy));
                                                                         },
                                                                         std::chrono::milliseconds(0)));
        // An error that does not go away is tried five times, and then the last exception reaches
        // the caller. The zero delay keeps the test fast.
        QCOMPARE(runs, 5);
        runs = 0;
        QVERIFY_THROWS_EXCEPTION(RecordingError, _retry_on_os_error(
                                                     [&]() -> int {
                                                         ++runs;
                                                         throw RecordingError("not the file system");
                                                     },
                                                     std::chrono::milliseconds(0)));
        // A RecordingError is not a system error, so it passes through after a single run.
        QCOMPARE(runs, 1);
        runs = 0;
        const int result = _retry_on_os_error(
            [&] {
                // The first two runs throw and the third returns 42, so the result of the
                // successful try is handed back.
                if (++runs < 3)
                    throw std::system_error(std::make_error_code(std::errc::permission_denied));
                return 42;
            },
            std::chrono::milliseconds(0));
        QCOMPARE(result, 42);
        QCOMPARE(runs, 3);
    }

    // What a crash (or power cut) leaves: a fragmented scratch video cut off
    // mid-write and a WAV whose header never got its sizes.
    void recovers_what_a_crash_left()
    {
        const QString temp = _dir.filePath("crash-temp");
        const QString out = _dir.filePath("crash-out");
        QDir().mkpath(temp);
        QDir().mkpath(out);
        const QString video = QDir(temp).filePath("lumidraw_20261221_101010.video.mp4");
        // Fragments of one second (1000000 microseconds) with the header at the front, so the part
        // before a cut stays readable. An MP4 with its index at the end would be lost entirely.
        run_tool("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=4",
                            "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags",
                            "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "1000000", video});
        QFile v(video);
        QVERIFY(v.size() > 0);
        // Three quarters of four seconds at ten frames each, so the last fragment is probably
        // broken. The check below asks for only 10 frames, one full second, because the size of
        // the fragments varies.
        v.resize(v.size() * 3 / 4);
        // Same stem as the video, which is how the two files can be matched as one recording.
        const QString wav = QDir(temp).filePath("lumidraw_20261221_101010.audio.wav");
        {
            // Written as the recorder writes it, and never finished.
            WavWriter writer;
            QVERIFY(writer.open(wav, 48000));
            std::vector<std::int16_t> tone(48000 * 3);
            for (std::size_t i = 0; i < tone.size(); ++i)
                tone[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * double(i) / 48000));
            QVERIFY(writer.append(tone.data(), tone.size()));
        }
        const QStringList saved = recover_unfinished_recordings(temp, out);
        // One entry for the pair: the sound goes into the recovered video and is not saved as a
        // second file.
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved[0].endsWith("lumidraw_20261221_101010_recovered.mp4"));
        const StreamInfo recovered = probe_stream(saved[0], "v");
        QCOMPARE(recovered.codec, QString("h264"));
        QVERIFY2(recovered.frames >= 10, qPrintable(QString::number(recovered.frames)));
        QCOMPARE(probe_stream(saved[0], "a").codec, QString("aac"));
        QVERIFY(QDir(temp).entryList(QDir::Files).isEmpty());
    }

    // The levelling filter of Debian's ffmpeg 5.1 crashes at the end of some
    // inputs (this tone length is one); the microphone must still be kept.
    void mux_keeps_the_microphone_data()
    {
        QTest::addColumn<QByteArray>("script");  // empty: the real ffmpeg
        QTest::addColumn<bool>("has_audio");
        QTest::newRow("real ffmpeg, a length its levelling may crash on") << QByteArray() << true;
        // The script kills itself only when the levelling filter is among its arguments and
        // otherwise becomes the real ffmpeg. A second try without the filter therefore succeeds,
        // and the sound is kept.
        QTest::newRow("levelling crashes")
            << QByteArray("case \"$*\" in *dynaudnorm*) kill -SEGV $$;; esac\nexec ffmpeg \"$@\"\n") << true;
        QTest::newRow("every run crashes") << QByteArray("kill -SEGV $$\n") << false;
    }
    void mux_keeps_the_microphone()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, has_audio);
        const QString video = _dir.filePath("mux.video.mp4");
        run_tool("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i", "color=c=darkcyan:size=160x120:rate=10",
                            "-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags",
                            "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "1000000", video});
        QVERIFY(QFileInfo(video).size() > 0);
        // 7633 samples at 44100 a second last about 0.17 seconds, far less than the 3 seconds of
        // video, so the sound has to be extended as well.
        std::vector<std::int16_t> tone(7633);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * double(i) / 44100));
        const QString wav = _dir.filePath("mux.audio.wav");
        _write_audio_wav(wav, tone, 44100);
        const QString out = _dir.filePath("mux.muxed.mp4");
        // An output left by the previous row could otherwise satisfy the probes below.
        QFile::remove(out);
        if (!script.isEmpty())
            set_ffmpeg_override(write_script("crashing_ffmpeg", script));
        try {
            _mux_audio_and_video(video, wav, out, 3.0);
            // Reached only if the mux succeeded, which is wrong for the row where each run
            // crashes.
            QVERIFY(has_audio);
        } catch (const RecordingError &e) {
            QVERIFY2(!has_audio, e.what());
            QVERIFY2(QString(e.what()).startsWith("Audio/video mux failed: ffmpeg crashed"), e.what());
            // The expected failure ends the row here, since there is no finished file to probe.
            return;
        }
        const StreamInfo audio = probe_stream(out, "a");
        QCOMPARE(audio.codec, QString("aac"));
        const StreamInfo picture = probe_stream(out, "v");
        QCOMPARE(picture.codec, QString("h264"));
        QVERIFY2(qAbs(audio.duration - picture.duration) < 0.35,
                 qPrintable(QString("audio %1 s, video %2 s").arg(audio.duration).arg(picture.duration)));
    }
};

// No display is needed: the pictures are QImages made in memory, so a core application is enough.
QTEST_GUILESS_MAIN(TestRecorder)
#include "test_recorder.moc"
