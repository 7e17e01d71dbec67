#pragma once
// Mono 16-bit PCM WAV files. The recorder appends samples while it records,
// so the audio is on disk, not only in memory, if the process dies; the
// header's sizes are written when the file is finished, and
// `repair_wav_header` mends them from the file's length after a crash.
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

class WavWriter final {
public:
    // Creates (replaces) the file with a header for `sample_rate`; false on failure.
    bool open(const QString &path, int sample_rate);
    bool append(const std::int16_t *samples, std::size_t count);
    // Writes the sizes into the header and closes the file.
    bool finish();
    bool is_open() const { return _file.isOpen(); }
    std::int64_t samples_written() const { return _samples; }
    QString error_string() const { return _file.errorString(); }

private:
    QFile _file;
    std::int64_t _samples = 0;
};

// Writes all of `samples` as one file; throws RecordingError on failure.
void _write_audio_wav(const QString &path, const std::vector<std::int16_t> &samples, int sample_rate);

// Sets the RIFF and data sizes of a WAV left by a crash from its length; false
// when the file is not one of ours or holds no samples.
bool repair_wav_header(const QString &path);
