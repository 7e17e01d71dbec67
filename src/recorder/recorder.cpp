/*
 * Turns timed desktop grabs and microphone samples into one MP4, with ffmpeg child processes doing
 * the encoding and muxing. start() chooses the paths, opens the microphone, starts the active
 * clock and launches the writer. Timer ticks then drain audio to the scratch WAV and place a
 * picture in the slot that active_elapsed() gives. stop() tops the video up to that clock and
 * waits for the writer; _finalize_output() then adds the audio or remuxes the video and moves the
 * result into place. Scratch files share the output's name stem, which lets
 * recover_unfinished_recordings() pair them later.
 */
#include "recorder/recorder.h"

#include "platform/child_process.h"
#include "platform/ffmpeg_locator.h"
#include "recorder/audio_capture.h"
#include "recorder/video_writer.h"
#include "recorder/wav_file.h"
#include "settings/settings_manager.h"
#include "utils/exceptions.h"
#include "utils/logger.h"
#include "utils/paths.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
Q_LOGGING_CATEGORY(lc_recorder, "app.recorder.recorder")

constexpr int WRITER_JOIN_MS = 30000;
// Limits one run_ffmpeg() call. _mux_audio_and_video() also compares its first run with this value
// to tell a timeout from a quicker failure.
constexpr int MUX_TIMEOUT_MS = 60000;

// Goes through UTF-16 so that names outside the local 8-bit code page survive on Windows.
fs::path to_path(const QString &path) { return fs::path(path.toStdU16String()); }

#if defined(_WIN32)
constexpr const char *SILENT_MIC_WARNING = "Microphone delivered only digital silence -- muted or blocked by Windows?";
#else
constexpr const char *SILENT_MIC_WARNING =
    "Microphone delivered only digital silence -- muted in the system's sound settings?";
#endif

// Counts from the first call, so a single value means nothing; callers subtract two readings. It
// does not jump when the system time is changed.
double monotonic_seconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// Runs ffmpeg to completion. A child that cannot be started is an
// operating-system error (worth a retry); a non-zero exit is not.
void run_ffmpeg(const QStringList &arguments, const char *failure)
{
    const QString program = locate_ffmpeg();
    if (program.isEmpty())
        throw RecordingError(std::string(failure) + ": ffmpeg was not found");
    QProcess process;
    make_console_less(process);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "Could not start " + program.toStdString() + ": " +
                                    process.errorString().toStdString());
    if (!process.waitForFinished(MUX_TIMEOUT_MS)) {
        // The killed child gets up to two seconds to exit before the error goes to the caller.
        process.kill();
        process.waitForFinished(2000);
        throw RecordingError(std::string(failure) + ": ffmpeg took longer than 60 s");
    }
    const QString text = QString::fromUtf8(process.readAllStandardError()).trimmed();
    // Exit status comes before exit code, because the code means nothing after a crash.
    if (process.exitStatus() != QProcess::NormalExit)
        throw RecordingError(std::string(failure) + ": ffmpeg crashed: " + text.toStdString());
    if (process.exitCode() != 0)
        throw RecordingError(std::string(failure) + ": " + text.toStdString());
}

// Both a missing file and a failed delete are ignored, so cleanup can run on paths that were never
// created and cannot hide an earlier error.
void remove_if_exists(const QString &path)
{
    std::error_code ignored;
    fs::remove(to_path(path), ignored);
}

// A rename, or a copy and delete across volumes.
void move_file(const QString &from, const QString &to)
{
    std::error_code error;
    fs::rename(to_path(from), to_path(to), error);
    if (!error)
        return;
    // These overloads throw filesystem_error, which _retry_on_os_error() treats as worth another
    // run. Overwriting lets such a run replace a copy that was cut short.
    fs::copy_file(to_path(from), to_path(to), fs::copy_options::overwrite_existing);
    fs::remove(to_path(from));
}

// Tries the plain name, then counts from 2: with "a.mp4" and "a_2.mp4" present it returns
// "a_3.mp4". Nothing is created, so the name is not reserved.
QString unused_path(const QString &folder, const QString &stem, const QString &suffix)
{
    QString path = QDir(folder).filePath(stem + suffix);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix));
    return path;
}

// Raw video carries no headers: ffmpeg cuts the pipe into pictures purely by width * height * 3
// bytes, so `size` must be the one the frames were packed with. Time comes from the count alone,
// each frame lasting 1/fps, which is why the recorder repeats pictures to fill gaps.
QStringList encoder_arguments(QSize size, int fps, const QString &output)
{
    return {QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pixel_format"),
            QStringLiteral("rgb24"), QStringLiteral("-video_size"),
            QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), QStringLiteral("-framerate"),
            QString::number(fps), QStringLiteral("-i"), QStringLiteral("pipe:0"), QStringLiteral("-c:v"),
            QString::fromUtf8(RECORDING_CODEC), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-crf"), QStringLiteral("23"),
            // Fragments of about a second keep the scratch video playable up
            // to the last second if the process dies.
            QStringLiteral("-movflags"), QStringLiteral("+frag_keyframe+empty_moov+default_base_moof"),
            QStringLiteral("-frag_duration"), QStringLiteral("1000000"), output};
}
}  // namespace

void _mux_audio_and_video(const QString &video, const QString &audio, const QString &output, double video_seconds)
{
    // apad lengthens audio that is too short, and -shortest then ends the file with the video when
    // the audio is the longer one. 12.3456 seconds becomes "apad=whole_dur=12.346".
    const QString pad = QStringLiteral("apad=whole_dur=%1").arg(video_seconds, 0, 'f', 3);
    auto mux = [&](const QString &filter) {
        run_ffmpeg({QStringLiteral("-y"), QStringLiteral("-i"), video, QStringLiteral("-i"), audio,
                    QStringLiteral("-c:v"), QStringLiteral("copy"), QStringLiteral("-c:a"),
                    QString::fromUtf8(RECORDING_AUDIO_CODEC), QStringLiteral("-af"), filter,
                    QStringLiteral("-shortest"), output},
                   "Audio/video mux failed");
    };
    QElapsedTimer first_run;
    first_run.start();
    try {
        // Padding follows levelling in the chain, so the added silence is not itself levelled. A
        // child that cannot be started throws std::system_error, which passes the handler below
        // and reaches the caller's retry.
        mux(QString::fromUtf8(RECORDING_AUDIO_LEVEL_FILTER) + QLatin1Char(',') + pad);
    } catch (const RecordingError &e) {
        // Debian's ffmpeg 5.1 dynaudnorm crashes at the end of some inputs
        // (about one length in sixty): the microphone is worth more than its
        // levelling, so the mux runs again without it. Not after a run that
        // used up its time: the presenter would wait a second minute.
        if (first_run.elapsed() >= MUX_TIMEOUT_MS)
            throw;
        log_exception(lc_recorder, QStringLiteral("Levelling the microphone failed; muxing it as recorded."), e);
        try {
            // The -y option lets this run overwrite whatever the first one left in `output`.
            mux(pad);
        } catch (const RecordingError &) {
            // Names `e` on purpose: a bare throw here would rethrow the second run's error instead
            // of the first.
            throw e;
        }
    }
}

// Rewrites the fragmented scratch video as an ordinary MP4 without re-encoding.
void _remux_video(const QString &video, const QString &output)
{
    run_ffmpeg({QStringLiteral("-y"), QStringLiteral("-i"), video, QStringLiteral("-c"), QStringLiteral("copy"),
                output},
               "Video remux failed");
}

QString resolve_recording_folder(const SettingsManager &settings)
{
    const QString folder = settings.get_folder_setting(QStringLiteral("recording_folder"), QString());
    if (folder.isEmpty())
        return get_default_recording_dir();
    // A relative setting is resolved against the current working directory, so the path returned
    // to the user stays valid if that directory changes.
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    fs::create_directories(to_path(absolute));
    return absolute;
}

// The age test uses the last modification, so a scratch file still being written is kept.
// Recordings left by a crash match the pattern too and are lost once they pass the limit. A file
// that cannot be deleted is logged and skipped.
void _clear_stale_temp_files(const QString &temp_dir)
{
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-_STALE_TEMP_SECONDS);
    const QFileInfoList files =
        QDir(temp_dir).entryInfoList({QStringLiteral("lumidraw_*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        if (file.lastModified() >= limit)
            continue;
        if (!QFile::remove(file.absoluteFilePath()))
            qCWarning(lc_recorder).noquote()
                << QStringLiteral("Could not remove stale recording temp file %1").arg(file.absoluteFilePath());
    }
}

// Pixels are read as whole 32-bit values, so the shifts work on either byte order: 0xFF204080
// becomes the bytes 32, 64, 128 and the top byte is dropped. Output rows are packed without
// padding, while the input is fetched row by row because a QImage may have its own stride.
void _pack_rgb(const QImage &image, QSize size, unsigned char *out)
{
    const int width = size.width();
    const int height = size.height();
    for (int y = 0; y < height; ++y) {
        const auto *in = reinterpret_cast<const std::uint32_t *>(image.constScanLine(y));
        // Widened before multiplying so that the offset of a large picture is not computed in int.
        unsigned char *row = out + static_cast<qsizetype>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = in[x];
            row[3 * x] = static_cast<unsigned char>(pixel >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(pixel >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(pixel);
        }
    }
}

QByteArray _qimage_to_rgb_array(const QImage &image, QSize size)
{
    QByteArray frame(static_cast<qsizetype>(size.width()) * size.height() * 3, Qt::Uninitialized);
    _pack_rgb(image, size, reinterpret_cast<unsigned char *>(frame.data()));
    return frame;
}

QByteArray _qimage_to_rgb_array(const QImage &image)
{
    return _qimage_to_rgb_array(image, image.size());
}

// Works on each scratch video in turn, so one failure does not stop the rest. It cannot tell a
// leftover from the scratch of a running recording, so it must not run on the same folder during
// one.
QStringList recover_unfinished_recordings(const QString &temp_dir, const QString &recordings_dir)
{
    QStringList saved;
    const QFileInfoList videos = QDir(temp_dir).entryInfoList({QStringLiteral("lumidraw_*.video.mp4")}, QDir::Files);
    for (const QFileInfo &video : videos) {
        // "lumidraw_X.video.mp4" gives the stem "lumidraw_X", from which the names of the audio,
        // the muxed file and "lumidraw_X_recovered.mp4" are built.
        const QString stamp = video.fileName().chopped(int(std::strlen(".video.mp4")));
        const QString audio = QDir(temp_dir).filePath(stamp + QStringLiteral(".audio.wav"));
        const QString muxed = QDir(temp_dir).filePath(stamp + QStringLiteral(".muxed.mp4"));
        const QString output = unused_path(recordings_dir, stamp + QStringLiteral("_recovered"), QStringLiteral(".mp4"));
        bool done = false;
        try {
            // When the repair returns false, or it or the mux throws, `done` stays false and the
            // video is saved without sound below.
            if (repair_wav_header(audio)) {
                // Without the active clock, the video's own length is the limit.
                run_ffmpeg({QStringLiteral("-y"), QStringLiteral("-i"), video.absoluteFilePath(), QStringLiteral("-i"),
                            audio, QStringLiteral("-c:v"), QStringLiteral("copy"), QStringLiteral("-c:a"),
                            QString::fromUtf8(RECORDING_AUDIO_CODEC), QStringLiteral("-shortest"), muxed},
                           "Audio/video mux failed");
                done = true;
            }
        } catch (const std::exception &e) {
            log_exception(lc_recorder, QStringLiteral("Recovering the audio of %1 failed; keeping the video only.")
                                           .arg(video.fileName()),
                          e);
        }
        try {
            if (!done)
                _remux_video(video.absoluteFilePath(), muxed);
            _retry_on_os_error([&] {
                move_file(muxed, output);
                return 0;
            });
            // The sources go only after the move has succeeded. If remux or move throws, they stay
            // in place and a later call can try again.
            remove_if_exists(video.absoluteFilePath());
            remove_if_exists(audio);
            qCInfo(lc_recorder).noquote() << QStringLiteral("Recovered an unfinished recording: %1").arg(output);
            saved << output;
        } catch (const std::exception &e) {
            remove_if_exists(muxed);
            log_exception(lc_recorder,
                          QStringLiteral("Could not recover the unfinished recording %1").arg(video.absoluteFilePath()),
                          e);
        }
    }
    return saved;
}

// The queue, the audio capture and the WAV writer live as long as the recorder and are reset or
// reopened for each recording; the video writer is created anew by start(). `fps` must be from 1
// to 1000, or the interval division fails or gives 0. At 30 fps the interval is 33 ms.
Recorder::Recorder(FrameGrabber grab, SettingsManager &settings, int fps, QObject *parent)
    : QObject(parent), _grab(std::move(grab)), _settings(settings), _fps(fps), _clock(monotonic_seconds),
      _queue(std::make_shared<FrameQueue>()), _audio(std::make_unique<AudioCapture>()),
      _wav(std::make_unique<WavWriter>())
{
    _timer.setInterval(1000 / _fps);
    connect(&_timer, &QTimer::timeout, this, &Recorder::_capture_frame);
}

// Ends the encoder but does not finalise: the scratch files stay for
// recover_unfinished_recordings(). It can block for the whole join timeout. It is defined here
// because the unique_ptr members need their complete types to be destroyed.
Recorder::~Recorder()
{
    _timer.stop();
    if (_recording) {
        _queue->push_stop();
        if (_writer)
            _writer->wait(WRITER_JOIN_MS);
    }
}

std::size_t Recorder::_max_distinct_waiting() const
{
    // Three seconds' worth, and never more than about 256 MB of pictures (a
    // 4K frame is 24 MB).
    const std::size_t frame_bytes = std::size_t(std::max(1, _size.width())) * std::max(1, _size.height()) * 3;
    // A 1920x1080 frame takes 6,220,800 bytes, so the division gives 43; 3840x2160 gives 10. The
    // lower bound of 2 keeps some buffering even for huge desktops, where two frames may exceed
    // the byte limit.
    return std::clamp<std::size_t>(MAX_FRAME_BACKLOG_BYTES / frame_bytes, 2, MAX_DISTINCT_FRAMES_WAITING);
}

// Rounds to the nearest slot: at 30 fps, 0.04 s is 1.2 and goes to slot 1, while 0.05 s is 1.5 and
// goes to slot 2. For a whole recording the same figure is the number of frames it needs.
int Recorder::_slot(double seconds) const
{
    return static_cast<int>(std::floor(seconds * _fps + 0.5));
}

// Adds the open stretch to the banked ones. With 4 s banked and a resume at clock 10, a reading of
// 12.5 gives 6.5 s. `_active_since` is empty while paused or stopped, so the value then stands
// still.
double Recorder::active_elapsed() const
{
    if (_active_since)
        return _active_seconds + (_clock() - *_active_since);
    return _active_seconds;
}

// Waits for at least as many samples as the sample rate before judging, so a microphone that has
// just opened is not reported. The rate test keeps a rate of zero from passing as enough.
bool Recorder::mic_seems_blocked() const
{
    return _mic_available && !_audio->heard_signal() && _audio->sample_rate() > 0 &&
           _audio->sample_count() >= _audio->sample_rate();
}

bool Recorder::encoder_failed() const
{
    return _recording && _writer && _writer->error().has_value();
}

QString Recorder::start()
{
    if (_recording)
        throw RecordingError("A recording is already in progress.");
    try {
        // Checked here so that a missing ffmpeg fails start() itself; the writer thread could
        // report it only later, through error().
        const QString program = locate_ffmpeg();
        if (program.isEmpty() || !QFileInfo(program).isExecutable())
            throw RecordingError("ffmpeg was not found" + (program.isEmpty() ? std::string() : " at " + program.toStdString()));
        // This grab fixes the frame size for the whole recording and is not recorded itself. A
        // desktop 1367 wide is recorded at 1366, and one a single pixel wide becomes 0 and is
        // refused below.
        const QImage first = _grab();
        // libx264 in yuv420p takes only even sizes: the last odd column or row is cropped.
        _size = QSize(first.width() & ~1, first.height() & ~1);
        if (_size.isEmpty())
            throw RecordingError("The desktop grab is empty");
        const QString folder = resolve_recording_folder(_settings);
        const QString temp = get_recording_temp_dir();
        _clear_stale_temp_files(temp);

        const QString stamp =
            QStringLiteral("lumidraw_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
        _output_path = unused_path(folder, stamp, QStringLiteral(".mp4"));
        // Taken from the output name after unused_path(), so a "_2" ending carries over to the
        // scratch names as well.
        const QString scratch_stem = QFileInfo(_output_path).completeBaseName();
        _video_path = QDir(temp).filePath(scratch_stem + QStringLiteral(".video.mp4"));
        _audio_path = QDir(temp).filePath(scratch_stem + QStringLiteral(".audio.wav"));
        _muxed_path = QDir(temp).filePath(scratch_stem + QStringLiteral(".muxed.mp4"));

        _writer.reset();
        _writer_error_seen = false;
        _audio->reset();
        _unwritten_audio.clear();
        _mic_available = _had_audio = _audio_was_silent = false;
        _frames_written = _frames_dropped = 0;
        _last_frame.reset();
        _active_seconds = 0;
        // Drops frames or a stop marker left from an earlier recording; the new writer would
        // otherwise read them first.
        _queue->clear();

        _start_audio_capture();
        // Started after the microphone, whose opening may take time, so that this delay does not
        // become repeated frames at the start of the video.
        _active_since = _clock();
        _writer = std::make_unique<VideoWriter>(program, encoder_arguments(_size, _fps, _video_path), _queue);
    } catch (const RecordingError &) {
        _stop_audio_capture();
        _active_since.reset();
        throw;
    } catch (const std::exception &e) {
        _stop_audio_capture();
        _active_since.reset();
        throw RecordingError(std::string("Could not start the recording: ") + e.what());
    }
    // Set once nothing more can throw from the setup, so a failed start leaves the recorder idle
    // and start() may be called again.
    _recording = true;
    _paused = false;
    _timer.start(1000 / _fps);
    qCInfo(lc_recorder).noquote() << QStringLiteral("Recording started: %1 (%2x%3 @ %4fps, audio=%5)")
                                         .arg(_output_path)
                                         .arg(_size.width())
                                         .arg(_size.height())
                                         .arg(_fps)
                                         .arg(_audio->is_open() ? QStringLiteral("True") : QStringLiteral("False"));
    return _output_path;
}

// Banks the open stretch and empties `_active_since`. The timer keeps running, and its ticks
// return early until resume().
void Recorder::pause()
{
    if (!_recording || _paused)
        return;
    _active_seconds += _clock() - *_active_since;
    _active_since.reset();
    _audio->pause();
    _paused = true;
}

void Recorder::resume()
{
    if (!_recording || !_paused)
        return;
    _audio->resume();
    _active_since = _clock();
    _paused = false;
}

// `_frames_written` counts frames queued, not frames encoded, and so is also the index of the next
// free slot.
void Recorder::_push(const Frame &frame, bool distinct)
{
    _queue->push(frame, distinct);
    ++_frames_written;
}

// Keeps one queued frame per slot. With 3 frames queued and a moment in slot 5, slots 3 and 4
// repeat the last picture and slot 5 gets the new one. A picture whose slot is already filled is
// not queued but still becomes the one to repeat. The very first picture also fills the slots
// before it.
void Recorder::_place_frame(const Frame &frame, double moment)
{
    const int slot = _slot(moment);
    if (!_last_frame)
        _last_frame = frame;
    while (_frames_written < slot)
        _push(_last_frame, false);
    if (_frames_written == slot)
        _push(frame, true);
    _last_frame = frame;
}

std::vector<Frame> Recorder::_take_queued()
{
    std::vector<Frame> frames;
    while (_queue->size() > 0)
        frames.push_back(_queue->pop());
    return frames;
}

void Recorder::_capture_frame()
{
    // The timer stops but `_recording` stays set, so encoder_failed() remains true until stop() is
    // called, which cleans up and throws the encoder's error.
    if (_writer && _writer->error()) {
        _timer.stop();
        _writer_error_seen = true;
        return;
    }
    if (!_recording || _paused)
        return;
    // Comes before the backlog check, so sound still reaches the disk while pictures are being
    // dropped.
    _drain_audio();
    // Read before the grab, so a slow grab does not push the picture into a later slot.
    const double moment = active_elapsed();
    // Repeats share the picture already held and are pushed as not distinct. They fill up to and
    // including the current slot: at slot 9 with 8 frames queued, slots 8 and 9 are repeats.
    if (_last_frame && _queue->distinct_waiting() >= _max_distinct_waiting()) {
        // The encoder is behind: keep time with the last picture.
        while (_frames_written < _slot(moment) + 1)
            _push(_last_frame, false);
        _frames_dropped += 1;
        // Logs the first drop, then one in every 10 * _fps: the 300th, 600th and so on at 30 fps.
        if (_frames_dropped == 1 || _frames_dropped % (10 * _fps) == 0)
            qCWarning(lc_recorder).noquote()
                << QStringLiteral("The encoder is behind; %1 frames dropped so far (repeating the last one).")
                       .arg(_frames_dropped);
        return;
    }
    try {
        const QImage image = _grab();
        if (image.width() < _size.width() || image.height() < _size.height())
            throw RecordingError("The desktop changed size during the recording");
        // RGB32 and ARGB32 both keep red, green and blue in the low 24 bits, which is what
        // _pack_rgb() reads, so neither needs converting.
        const QImage rgb32 = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                                 ? image
                                 : image.convertToFormat(QImage::Format_RGB32);
        std::shared_ptr<QByteArray> frame = _pool.take(qsizetype(_size.width()) * _size.height() * 3);
        _pack_rgb(rgb32, _size, reinterpret_cast<unsigned char *>(frame->data()));
        _place_frame(std::move(frame), moment);
    } catch (const std::exception &e) {
        // A lost picture does not shorten the video: the next tick, or stop(), fills its slot with
        // the last one.
        log_exception(lc_recorder, QStringLiteral("Failed to capture a recording frame; skipping it."), e);
    }
}

// A microphone that raises RecordingError leaves `_mic_available` false and the recording goes on
// without sound. If only the WAV cannot be created, samples collect in `_unwritten_audio` instead.
void Recorder::_start_audio_capture()
{
    if (!_use_microphone)
        return;
    try {
        _audio->open_and_start();
        _mic_available = true;
        if (!_wav->open(_audio_path, _audio->sample_rate()))
            qCWarning(lc_recorder).noquote() << "Could not create the audio scratch file; keeping the audio in memory:"
                                             << _wav->error_string();
    } catch (const RecordingError &e) {
        log_exception(lc_recorder, QStringLiteral("Microphone unavailable; recording video only."), e);
    }
}

void Recorder::_drain_audio()
{
    std::vector<std::int16_t> samples = _audio->take_samples();
    if (samples.empty())
        return;
    // Once a block has gone to memory, later blocks must follow it there; appending them to the
    // file would put them ahead of older sound.
    if (_wav->is_open() && _unwritten_audio.empty() && _wav->append(samples.data(), samples.size()))
        return;
    _unwritten_audio.insert(_unwritten_audio.end(), samples.begin(), samples.end());
}

// The open check lets start() call this from its error handlers even when the microphone was never
// opened.
void Recorder::_stop_audio_capture()
{
    if (!_audio->is_open())
        return;
    try {
        _audio->close();
    } catch (const RecordingError &e) {
        log_exception(lc_recorder, QStringLiteral("Error stopping the microphone stream."), e);
    }
}

void Recorder::_discard_scratch()
{
    if (_wav->is_open())
        _wav->finish();
    remove_if_exists(_audio_path);
    remove_if_exists(_muxed_path);
}

// The order matters: closing the microphone comes before the last drain so that its final samples
// are included, and the clock is banked before the video is topped up to it.
QString Recorder::stop()
{
    if (!_recording)
        throw RecordingError("No recording is in progress.");
    _timer.stop();
    _stop_audio_capture();
    _drain_audio();
    if (_active_since)
        _active_seconds += _clock() - *_active_since;
    _active_since.reset();
    _recording = false;
    _paused = false;

    // Fills the tail since the last tick: 2.0 active seconds at 30 fps need 60 frames, so with 58
    // queued two repeats are added. Without any captured picture there is nothing to repeat.
    if (_last_frame)
        while (_frames_written < _slot(_active_seconds))
            _push(_last_frame, false);
    _queue->push_stop();
    if (!_writer->wait(WRITER_JOIN_MS))
        qCWarning(lc_recorder) << "The encoder did not finish within 30 s; saving what it wrote.";
    _last_frame.reset();
    _pool.clear();
    // An encoder error discards the sound and the video together, so nothing of this recording
    // remains for recovery. Clearing the queue frees frames the writer did not take.
    if (const std::optional<QString> error = _writer->error()) {
        _discard_scratch();
        remove_if_exists(_video_path);
        _queue->clear();
        throw RecordingError("Recording failed: " + error->toStdString());
    }
    if (_frames_dropped > 0)
        qCWarning(lc_recorder).noquote()
            << QStringLiteral("%1 frames were dropped while the encoder was behind.").arg(_frames_dropped);
    const QString path = _finalize_output();
    qCInfo(lc_recorder).noquote() << QStringLiteral("Recording saved: %1 (audio=%2)")
                                         .arg(path, _had_audio ? QStringLiteral("True") : QStringLiteral("False"));
    return path;
}

// Falls back step by step: video with sound, then a plain remux, then the scratch video as it is.
// An exception leaves this method only when the final move fails.
QString Recorder::_finalize_output()
{
    const bool have_audio = _wav->samples_written() > 0 || !_unwritten_audio.empty();
    if (have_audio) {
        try {
            _audio_was_silent = !_audio->heard_signal();
            if (_audio_was_silent)
                qCWarning(lc_recorder).noquote() << SILENT_MIC_WARNING;
            // Samples held in memory are newer than those on disk, so they are appended to the
            // open file first.
            if (!_unwritten_audio.empty() &&
                !(_wav->is_open() && _wav->append(_unwritten_audio.data(), _unwritten_audio.size()))) {
                const bool partly_on_disk = _wav->samples_written() > 0;
                if (_wav->is_open())
                    _wav->finish();
                // With the older part on disk, writing just the memory part would lose the
                // beginning and shift the sound, so this gives up on audio. With nothing on disk,
                // memory holds the whole recording and is written as a new file.
                if (partly_on_disk)
                    throw RecordingError("Could not write the audio file: " + _wav->error_string().toStdString());
                _write_audio_wav(_audio_path, _unwritten_audio, _audio->sample_rate());
            }
            if (_wav->is_open() && !_wav->finish())
                throw RecordingError("Could not write the audio file: " + _wav->error_string().toStdString());
            // Repeats the mux when ffmpeg cannot be started; a RecordingError from ffmpeg itself
            // goes straight to the video-only fallback.
            _retry_on_os_error([&] {
                _mux_audio_and_video(_video_path, _audio_path, _muxed_path, _active_seconds);
                return 0;
            });
            _had_audio = true;
        } catch (const std::exception &e) {
            log_exception(lc_recorder, QStringLiteral("Audio mux failed; falling back to video-only output."), e);
            remove_if_exists(_muxed_path);
        }
    } else if (_wav->is_open()) {
        _wav->finish();
    }
    remove_if_exists(_audio_path);
    _unwritten_audio.clear();

    // Tracks which file holds the best result so far, for the move and for the path in the error
    // message.
    QString finished = _video_path;
    if (_had_audio) {
        finished = _muxed_path;
    } else {
        try {
            _remux_video(_video_path, _muxed_path);
            finished = _muxed_path;
        } catch (const std::exception &e) {
            // The fragmented scratch video still plays; keep it as it is.
            log_exception(lc_recorder, QStringLiteral("Could not rewrite the video as a plain MP4; keeping it as recorded."), e);
            remove_if_exists(_muxed_path);
        }
    }
    try {
        _retry_on_os_error([&] {
            move_file(finished, _output_path);
            return 0;
        });
    } catch (const std::exception &e) {
        throw RecordingError("Could not save the recording to " + QFileInfo(_output_path).absolutePath().toStdString() +
                             ": " + e.what() + ". It is kept at " + finished.toStdString());
    }
    // When the scratch video itself was the result, the move has already taken it away.
    if (finished != _video_path)
        remove_if_exists(_video_path);
    return _output_path;
}
