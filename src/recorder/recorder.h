#pragma once
// Records the desktop, with the live annotations burned in, to MP4 with the
// microphone's audio, and pauses and resumes.
//
// Frames are grabbed on a timer on the main thread (only there may the
// desktop grab and the scene be touched) and handed through a queue to a
// writer thread that pipes them into ffmpeg, so a slow encoder never stalls
// the interface. Each frame lands in the slot of the moment it was grabbed,
// on an "active" clock that stops while paused; gaps repeat the previous
// frame. The queue holds at most a few seconds of distinct frames: when the
// encoder falls behind, the tick repeats the last frame instead of queueing a
// new one, so memory stays bounded and the video keeps its length.
//
// The scratch video is fragmented MP4 and the audio is appended to a scratch
// WAV as it arrives, so a crash leaves both playable for
// `recover_unfinished_recordings`; the finished file is an ordinary MP4.
#include "config/constants.h"
#include "recorder/frame_queue.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

class AudioCapture;
class SettingsManager;
class VideoWriter;
class WavWriter;

inline constexpr int _STALE_TEMP_SECONDS = 604800;
inline constexpr int _FILE_RETRY_ATTEMPTS = 5;
inline constexpr double _FILE_RETRY_DELAY_SECONDS = 0.3;
// Distinct frames that may wait for the encoder: three seconds' worth, and
// no more than MAX_FRAME_BACKLOG_BYTES of them.
inline constexpr int MAX_DISTINCT_FRAMES_WAITING = 3 * RECORDING_FPS;
inline constexpr std::size_t MAX_FRAME_BACKLOG_BYTES = std::size_t(256) << 20;

// The recordings folder ("recording_folder", else the default), created.
// Throws std::filesystem::filesystem_error when it cannot be created.
QString resolve_recording_folder(const SettingsManager &settings);

// Deletes "lumidraw_*" files in `temp_dir` older than seven days.
void _clear_stale_temp_files(const QString &temp_dir);

// Packs a Format_RGB32 image into rows of R, G, B bytes, cropped to `size`
// (the encoder wants even sizes); the image must be at least that large.
QByteArray _qimage_to_rgb_array(const QImage &image, QSize size);
QByteArray _qimage_to_rgb_array(const QImage &image);
// The same into `out`, which holds width * height * 3 bytes of `size`.
void _pack_rgb(const QImage &image, QSize size, unsigned char *out);

// Muxes the video scratch with the microphone WAV into `output`, the audio
// levelled and padded with silence to `video_seconds`; when the levelling run
// fails (other than by running out of time), the audio goes in as recorded.
// Throws RecordingError when no run succeeds (with the first run's error
// text).
void _mux_audio_and_video(const QString &video, const QString &audio, const QString &output, double video_seconds);

// Runs `operation`, retrying operating-system errors (std::system_error, which
// includes std::filesystem::filesystem_error) up to five runs in all, 0.3 s
// apart; any other error passes at once.
template <typename Operation>
auto _retry_on_os_error(Operation &&operation,
                        std::chrono::milliseconds delay = std::chrono::milliseconds(
                            static_cast<int>(_FILE_RETRY_DELAY_SECONDS * 1000)))
{
    for (int attempt = 1;; ++attempt) {
        try {
            return operation();
        } catch (const std::system_error &) {
            if (attempt >= _FILE_RETRY_ATTEMPTS)
                throw;
        }
        std::this_thread::sleep_for(delay);
    }
}

// Finishes recordings a crash left in `temp_dir` (scratch video, with its
// audio when there is some) as "lumidraw_{stamp}_recovered.mp4" in
// `recordings_dir`; returns the paths of the files it saved.
QStringList recover_unfinished_recordings(const QString &temp_dir, const QString &recordings_dir);

class Recorder final : public QObject {
    Q_OBJECT
public:
    // A desktop frame (Format_RGB32) with the ink burned in; throws on failure.
    using FrameGrabber = std::function<QImage()>;
    // Monotonic seconds.
    using Clock = std::function<double()>;

    Recorder(FrameGrabber grab, SettingsManager &settings, int fps = RECORDING_FPS, QObject *parent = nullptr);
    ~Recorder() override;

    bool is_recording() const { return _recording; }
    bool is_paused() const { return _paused; }
    // Begins a recording and returns the finished file's path. Every failure
    // is a RecordingError; nothing is left running after one.
    QString start();
    void pause();
    void resume();
    // Ends the recording, finalises the file and returns its path.
    QString stop();

    bool mic_available() const { return _mic_available; }
    bool had_audio() const { return _had_audio; }
    bool audio_was_silent() const { return _audio_was_silent; }
    bool mic_seems_blocked() const;
    // The encoder has stopped taking frames: nothing more is being recorded.
    bool encoder_failed() const;

    // Recorded seconds so far (paused time excluded): what the video lasts.
    double active_elapsed() const;
    QSize video_size() const { return _size; }
    int frames_written() const { return _frames_written; }
    int frames_dropped() const { return _frames_dropped; }

    // The one testing seam: the clock, the microphone, and driving the tick
    // by hand.
    class Testing {
    public:
        void set_clock(Clock clock) const { _recorder._clock = std::move(clock); }
        void set_microphone_enabled(bool enabled) const { _recorder._use_microphone = enabled; }
        void capture_frame() const { _recorder._capture_frame(); }
        void place_frame(const Frame &frame, double moment) const { _recorder._place_frame(frame, moment); }
        // What is queued while no writer runs (tests of the slot placement).
        std::vector<Frame> take_queued() const { return _recorder._take_queued(); }

    private:
        friend class Recorder;
        explicit Testing(Recorder &recorder) : _recorder(recorder) {}
        Recorder &_recorder;
    };
    Testing testing() { return Testing(*this); }

private:
    // One tick of the frame timer: grabs and places a frame.
    void _capture_frame();
    void _place_frame(const Frame &frame, double moment);
    // What is queued while no writer runs.
    std::vector<Frame> _take_queued();
    int _slot(double seconds) const;
    std::size_t _max_distinct_waiting() const;
    void _start_audio_capture();
    void _stop_audio_capture();
    void _drain_audio();
    QString _finalize_output();
    void _discard_scratch();
    void _push(const Frame &frame, bool distinct);

    FrameGrabber _grab;
    SettingsManager &_settings;
    int _fps;
    Clock _clock;
    QTimer _timer;
    std::shared_ptr<FrameQueue> _queue;
    FramePool _pool;
    std::unique_ptr<VideoWriter> _writer;
    std::unique_ptr<AudioCapture> _audio;
    std::unique_ptr<WavWriter> _wav;
    std::vector<std::int16_t> _unwritten_audio;
    bool _use_microphone = true;
    bool _recording = false;
    bool _paused = false;
    double _active_seconds = 0;
    std::optional<double> _active_since;
    int _frames_written = 0;
    int _frames_dropped = 0;
    bool _writer_error_seen = false;
    Frame _last_frame;
    QSize _size;
    QString _output_path, _video_path, _audio_path, _muxed_path;
    bool _mic_available = false;
    bool _had_audio = false;
    bool _audio_was_silent = false;
};
