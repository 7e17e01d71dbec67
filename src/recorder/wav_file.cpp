/*
 * Writes mono 16-bit WAV files as a fixed 44-byte header followed by samples. A writer's calls run
 * open, then appends, then finish: open leaves the data size at zero, append counts what it wrote,
 * and finish seeks back to patch both size fields from that count. Repair has no count, so it
 * derives the size from the file length and rewrites the whole header.
 */
#include "recorder/wav_file.h"

#include "utils/exceptions.h"

#include <QByteArray>
#include <QtEndian>

namespace {
constexpr int HEADER_BYTES = 44;
constexpr int BYTES_PER_SAMPLE = 2;

QByteArray header(int sample_rate, std::uint32_t data_bytes)
{
    QByteArray h(HEADER_BYTES, '\0');
    auto put32 = [&h](int at, std::uint32_t v) { qToLittleEndian<std::uint32_t>(v, h.data() + at); };
    auto put16 = [&h](int at, std::uint16_t v) { qToLittleEndian<std::uint16_t>(v, h.data() + at); };
    h.replace(0, 4, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the samples,
    // so 1000 data bytes give 1036.
    put32(4, 36 + data_bytes);
    h.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1);  // PCM
    put16(22, 1);  // mono
    put32(24, static_cast<std::uint32_t>(sample_rate));
    put32(28, static_cast<std::uint32_t>(sample_rate * BYTES_PER_SAMPLE));
    put16(32, BYTES_PER_SAMPLE);
    put16(34, 16);
    h.replace(36, 4, "data");
    put32(40, data_bytes);
    return h;
}

// Leaves room for the 36 header bytes, so 36 + data cannot wrap a 32-bit field.
std::uint32_t clamp_size(std::int64_t bytes)
{
    return static_cast<std::uint32_t>(std::min<std::int64_t>(bytes, 0xFFFFFFFFLL - 36));
}
}  // namespace

bool WavWriter::open(const QString &path, int sample_rate)
{
    _file.setFileName(path);
    _samples = 0;
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return _file.write(header(sample_rate, 0)) == HEADER_BYTES;
}

bool WavWriter::append(const std::int16_t *samples, std::size_t count)
{
    if (!_file.isOpen())
        return false;
    QByteArray bytes(static_cast<qsizetype>(count * BYTES_PER_SAMPLE), Qt::Uninitialized);
    qToLittleEndian<std::int16_t>(samples, static_cast<qsizetype>(count), bytes.data());
    if (_file.write(bytes) != bytes.size())
        return false;
    // Counted only after a complete write, so finish never includes a failed append.
    _samples += static_cast<std::int64_t>(count);
    return _file.flush();
}

bool WavWriter::finish()
{
    if (!_file.isOpen())
        return false;
    const std::uint32_t data = clamp_size(_samples * BYTES_PER_SAMPLE);
    bool ok = _file.seek(4);
    QByteArray size(4, '\0');
    qToLittleEndian<std::uint32_t>(36 + data, size.data());
    ok = ok && _file.write(size) == 4 && _file.seek(40);
    qToLittleEndian<std::uint32_t>(data, size.data());
    ok = ok && _file.write(size) == 4;
    _file.close();
    // Checked after close, because closing flushes buffered bytes and can itself fail.
    return ok && _file.error() == QFileDevice::NoError;
}

void _write_audio_wav(const QString &path, const std::vector<std::int16_t> &samples, int sample_rate)
{
    WavWriter writer;
    if (!writer.open(path, sample_rate) || !writer.append(samples.data(), samples.size()) || !writer.finish())
        throw RecordingError("Could not write the audio file " + path.toStdString() + ": " +
                             writer.error_string().toStdString());
}

bool repair_wav_header(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray head = file.read(HEADER_BYTES);
    if (head.size() != HEADER_BYTES || !head.startsWith("RIFF") || head.mid(8, 8) != "WAVEfmt " ||
        head.mid(36, 4) != "data")
        return false;
    // Integer division drops half a sample: a 1047-byte file has 1003 bytes after the header, of
    // which 1002 count.
    const std::int64_t data_bytes = (file.size() - HEADER_BYTES) / BYTES_PER_SAMPLE * BYTES_PER_SAMPLE;
    if (data_bytes <= 0)
        return false;
    // The rate is the one value kept from the old header.
    const int rate = static_cast<int>(qFromLittleEndian<std::uint32_t>(head.constData() + 24));
    return file.seek(0) && file.write(header(rate, clamp_size(data_bytes))) == HEADER_BYTES;
}
