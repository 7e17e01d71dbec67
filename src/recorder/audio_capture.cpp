/*
 * Collects microphone samples through a PortAudio stream. open_and_start brings up PortAudio and
 * the default input; from then on PortAudio's thread calls _Callback::on_block, which hands each
 * block to _on_audio_chunk. That appends to _pending under _mutex, and take_samples empties it
 * from the other side. pause and resume act only on an open stream, and close releases the stream
 * before it shuts PortAudio down.
 */
#include "recorder/audio_capture.h"

#include "config/constants.h"
#include "utils/exceptions.h"

#include <portaudio.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <string>

namespace {
Q_LOGGING_CATEGORY(lc_audio, "app.recorder.audio")

[[noreturn]] void fail(const char *what, PaError error)
{
    throw RecordingError(std::string(what) + ": " + Pa_GetErrorText(error));
}

}  // namespace

struct AudioCapture::_Callback {
    static int on_block(const void *input, void *, unsigned long frames, const PaStreamCallbackTimeInfo *,
                        PaStreamCallbackFlags status, void *user)
    {
        static_cast<AudioCapture *>(user)->_on_audio_chunk(static_cast<const std::int16_t *>(input), frames, status);
        return paContinue;
    }
};

// close releases the stream and PortAudio before it throws, so the cleanup is done by the time the
// error is dropped. An exception leaving a destructor would end the program.
AudioCapture::~AudioCapture()
{
    try {
        close();
    } catch (const RecordingError &) {
    }
}

void AudioCapture::open_and_start()
{
    if (_stream)
        return;
    PaError error = Pa_Initialize();
    if (error != paNoError)
        fail("Could not initialise the audio system", error);
    _initialised = true;
    try {
        const PaDeviceIndex device = Pa_GetDefaultInputDevice();
        if (device == paNoDevice)
            throw RecordingError("No input device");
        const PaDeviceInfo *info = Pa_GetDeviceInfo(device);
        if (!info)
            throw RecordingError("No input device");
        _sample_rate = static_cast<int>(info->defaultSampleRate);
        PaStreamParameters parameters{};
        parameters.device = device;
        parameters.channelCount = RECORDING_AUDIO_CHANNELS;
        parameters.sampleFormat = paInt16;
        parameters.suggestedLatency = info->defaultLowInputLatency;
        PaStream *stream = nullptr;
        error = Pa_OpenStream(&stream, &parameters, nullptr, _sample_rate, paFramesPerBufferUnspecified, paNoFlag,
                              _Callback::on_block, this);
        if (error != paNoError)
            fail("Could not open the microphone", error);
        // The callback may run before this call returns, so it must not rely on _stream, which is
        // set only after success.
        error = Pa_StartStream(stream);
        if (error != paNoError) {
            Pa_CloseStream(stream);
            fail("Could not start the microphone", error);
        }
        _stream = stream;
    } catch (...) {
        // Balances the successful Pa_Initialize; _stream is still null, so a later call can try
        // again.
        Pa_Terminate();
        _initialised = false;
        throw;
    }
}

void AudioCapture::pause()
{
    if (_stream && Pa_IsStreamActive(_stream) == 1)
        Pa_StopStream(_stream);
}

void AudioCapture::resume()
{
    if (_stream && Pa_IsStreamStopped(_stream) == 1) {
        const PaError error = Pa_StartStream(_stream);
        if (error != paNoError)
            qCWarning(lc_audio).noquote() << "Could not restart the microphone:" << Pa_GetErrorText(error);
    }
}

void AudioCapture::close()
{
    PaError error = paNoError;
    if (_stream) {
        // A paused stream is already stopped, and stopping it again would count as an error. The
        // first error is kept while the cleanup goes on and is thrown at the end.
        if (Pa_IsStreamStopped(_stream) == 0)
            error = Pa_StopStream(_stream);
        const PaError closed = Pa_CloseStream(_stream);
        if (error == paNoError)
            error = closed;
        _stream = nullptr;
    }
    if (_initialised) {
        Pa_Terminate();
        _initialised = false;
    }
    if (error != paNoError)
        fail("Could not close the microphone", error);
}

void AudioCapture::_on_audio_chunk(const std::int16_t *block, unsigned long frames, unsigned long status)
{
    if (status)
        qCDebug(lc_audio, "Audio input status flags: %lu", status);
    if (!block || frames == 0)
        return;
    {
        const std::lock_guard lock(_mutex);
        // Takes one sample per frame, which holds only for a mono stream.
        _pending.insert(_pending.end(), block, block + frames);
    }
    _sample_count += static_cast<std::int64_t>(frames);
    // Once set, the flag stays until reset, and later blocks skip the scan.
    if (!_heard && std::any_of(block, block + frames, [](std::int16_t s) { return s != 0; }))
        _heard = true;
}

std::vector<std::int16_t> AudioCapture::take_samples()
{
    std::vector<std::int16_t> taken;
    const std::lock_guard lock(_mutex);
    // A swap holds the lock only briefly, so the audio callback hardly waits.
    taken.swap(_pending);
    return taken;
}

void AudioCapture::reset()
{
    const std::lock_guard lock(_mutex);
    _pending.clear();
    _sample_count = 0;
    _heard = false;
}
