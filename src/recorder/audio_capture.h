#pragma once
// The microphone side of a recording: the system's default input through
// PortAudio, mono, signed 16-bit, at the device's default rate. PortAudio's
// callback only copies the block and updates two atomics; the main thread
// takes the samples (to append them to the scratch WAV) with `take_samples`.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class AudioCapture final {
public:
    AudioCapture() = default;
    ~AudioCapture();
    AudioCapture(const AudioCapture &) = delete;
    AudioCapture &operator=(const AudioCapture &) = delete;

    // Opens and starts the default input; throws RecordingError with the cause.
    void open_and_start();
    // Stops the open stream without closing it (pause), or starts it again.
    void pause();
    void resume();
    // Stops and closes the stream; throws RecordingError with the cause.
    void close();
    bool is_open() const { return _stream != nullptr; }

    // Set at each successful device query; 0 before the first.
    int sample_rate() const { return _sample_rate; }
    std::int64_t sample_count() const { return _sample_count; }
    bool heard_signal() const { return _heard; }
    // Everything received since the last call, in order.
    std::vector<std::int16_t> take_samples();
    // Forgets the counters and samples of the previous recording.
    void reset();

private:
    // PortAudio's C callback, defined beside the stream code; it calls
    // _on_audio_chunk on PortAudio's thread.
    struct _Callback;
    void _on_audio_chunk(const std::int16_t *block, unsigned long frames, unsigned long status);

    void *_stream = nullptr;
    bool _initialised = false;
    int _sample_rate = 0;
    std::atomic<std::int64_t> _sample_count{0};
    std::atomic<bool> _heard{false};
    std::mutex _mutex;
    std::vector<std::int16_t> _pending;
};
