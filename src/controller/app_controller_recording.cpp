// The controller's screen recording: the Record switch, the recording window
// with its Pause/Resume and Stop, the recorded-time display, the microphone
// warnings, finishing a recording at exit and recovering one a crash left.
#include "controller/app_controller.h"

#include "capture/screenshot.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"
#include "recorder/recorder.h"
#include "settings/settings_manager.h"
#include "toolbar/recording_hud.h"
#include "toolbar/toolbar_window.h"
#include "ui/toast.h"
#include "ui/tray_icon.h"
#include "utils/exceptions.h"
#include "utils/logger.h"
#include "utils/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <QWindow>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lc_controller)

namespace {
// The recorded time is read off the recorder's active clock, which is what
// the video follows; a few reads a second keep the shown second on time.
constexpr int ELAPSED_POLL_MS = 250;

#if defined(_WIN32)
const QString SILENT_MIC_TOAST =
    QStringLiteral("Microphone is silent: it may be muted or blocked in Windows privacy settings");
const QString SILENT_AUDIO_SUFFIX = QStringLiteral(" (audio silent: check Windows microphone privacy settings)");
#else
const QString SILENT_MIC_TOAST = QStringLiteral("Microphone is silent: it may be muted in the system's sound settings");
const QString SILENT_AUDIO_SUFFIX = QStringLiteral(" (audio silent: check the system's sound settings)");
#endif

// Shortens a path for a toast: "/data/Videos/clip.mp4" becomes "Videos: clip.mp4".
QString folder_and_file(const QString &path)
{
    const QFileInfo file(path);
    return QStringLiteral("%1: %2").arg(file.absoluteDir().dirName(), file.fileName());
}
}  // namespace

// Needs the overlay and the toolbar to exist already. The frame source handed to the recorder
// holds plain pointers to the overlay and its scene, so both must outlive the recorder's last
// grab.
void AppController::_create_recorder()
{
    CanvasScene *scene = _overlay->scene();
    OverlayWindow *overlay = _overlay.get();
    _recorder = std::make_unique<Recorder>(
        [scene, overlay] {
            // Evaluated for each grab rather than once, since the overlay can be shown or hidden
            // during a recording; a hidden one is passed as 0.
            const WId beneath = overlay->isVisible() ? overlay->winId() : WId(0);
            return grab_annotated_desktop(*scene, beneath).image;
        },
        _settings);
    _recording_hud = std::make_unique<RecordingHud>();
    // Stacked above the overlay like the toolbar, which keeps it out of the
    // frames: they compose only what lies beneath the overlay.
    _recording_hud->winId();
    // windowHandle() is non-null here only because winId() above created the native window.
    _recording_hud->windowHandle()->setTransientParent(_overlay->windowHandle());
    _recording_elapsed_seconds = 0;
    _mic_blocked_warned = false;
    // Parented to the controller, which deletes it, so the plain pointer needs no cleanup.
    _recording_elapsed_timer = new QTimer(this);
    _recording_elapsed_timer->setInterval(ELAPSED_POLL_MS);
    connect(_recording_elapsed_timer, &QTimer::timeout, this, &AppController::_on_recording_elapsed_tick);

    connect(_toolbar.get(), &ToolbarWindow::recording_toggled, this, &AppController::_on_recording_toggled);
    // Stop goes to the toolbar's switch and not straight to the recorder, so the button state and
    // the recording end together through _on_recording_toggled.
    connect(_recording_hud.get(), &RecordingHud::stop_requested, _toolbar.get(),
            &ToolbarWindow::toggle_recording_enabled);
    connect(_recording_hud.get(), &RecordingHud::pause_toggle_requested, this,
            &AppController::_on_recording_pause_toggle_requested);
}

// Places the toast by the remembered HUD frame instead of the live window, because the messages
// about a finished recording appear after the HUD is hidden. Nothing is shown once shutdown has
// begun.
void AppController::_show_recording_toast(const QString &text, bool ok, int duration_ms)
{
    if (_toast && !_shut_down)
        _toast->show_message(text, _recording_hud_frame, QString::fromLatin1(TOAST_PLACEMENT_BELOW), ok, duration_ms);
}

// Switching on starts the recorder before any HUD change, so a failed start leaves no HUD behind
// and only puts the switch back. Switching off hides the HUD first, then saves and reports the
// result.
void AppController::_on_recording_toggled(bool enabled)
{
    if (enabled) {
        try {
            _recorder->start();
        } catch (const RecordingError &error) {
            log_exception(lc_controller, QStringLiteral("Failed to start recording."), error);
            _toolbar->set_recording_enabled(false);
            if (_tray)
                _tray->notify(QStringLiteral("Recording failed"), QStringLiteral("Could not start recording."));
            if (_toast && !_shut_down)
                _toast->show_message(QStringLiteral("Recording failed to start"),
                                     _toolbar->presentation_toast_target(), QString::fromLatin1(TOAST_PLACEMENT_BESIDE),
                                     false);
            return;
        }
        _recording_elapsed_seconds = 0;
        _recording_hud->set_elapsed_seconds(0);
        _recording_hud->set_paused(false);
        // The HUD is sized before it is placed, since _beside_toolbar works from its size.
        _recording_hud->adjustSize();
        _recording_hud->move(_beside_toolbar(_recording_hud->size()));
        _recording_hud->show();
        _recording_hud->raise();
        // Read after show(), when the window is in place, so that toasts during the recording have
        // a frame to sit below.
        _recording_hud_frame = _recording_hud->frameGeometry();
        _recording_elapsed_timer->start();
        // Cleared for each recording, which allows one silent-microphone warning per recording
        // rather than per session.
        _mic_blocked_warned = false;
        qCDebug(lc_controller, "Recording started.");
        if (!_recorder->mic_available())
            _show_recording_toast(QStringLiteral("Recording without audio: no microphone available"), false,
                                  RECORDING_AUDIO_WARNING_TOAST_MS);
        return;
    }

    _recording_elapsed_timer->stop();
    // The HUD may have been moved since the start, so its frame is read again while it is still
    // visible; after hide() the last known frame serves the toasts below.
    if (_recording_hud->isVisible())
        _recording_hud_frame = _recording_hud->frameGeometry();
    _recording_hud->hide();
    // Switching off with nothing being recorded ends here, without a save or a message.
    if (!_recorder->is_recording())
        return;
    QString path;
    try {
        path = _recorder->stop();
    } catch (const RecordingError &error) {
        log_exception(lc_controller, QStringLiteral("Recording failed to save."), error);
        if (_tray)
            _tray->notify(QStringLiteral("Recording failed"), QStringLiteral("The recording could not be saved."));
        _show_recording_toast(QStringLiteral("Recording failed"), false, TOAST_DURATION_MS);
        return;
    }
    qCInfo(lc_controller, "Recording saved: %s (audio=%s)", qPrintable(QDir::toNativeSeparators(path)),
           _recorder->had_audio() ? "True" : "False");
    QString suffix;
    // Missing audio is checked before silent audio, so a recording without a sound track is never
    // described as a muted one.
    if (!_recorder->had_audio())
        suffix = QStringLiteral(" (no audio)");
    else if (_recorder->audio_was_silent())
        suffix = SILENT_AUDIO_SUFFIX;
    if (_tray)
        _tray->notify(QStringLiteral("Recording saved"), QDir::toNativeSeparators(path) + suffix, path);
    _show_recording_toast(QStringLiteral("Recording saved to %1%2").arg(folder_and_file(path), suffix), true, TOAST_DURATION_MS);
}

void AppController::_on_recording_pause_toggle_requested()
{
    if (!_recorder->is_recording())
        return;
    if (_recorder->is_paused())
        _recorder->resume();
    else
        _recorder->pause();
    // The state is read back from the recorder rather than assumed, so the HUD shows what pause()
    // or resume() really left.
    _recording_hud->set_paused(_recorder->is_paused());
    qCDebug(lc_controller, "Recording pause set to %s.", _recorder->is_paused() ? "True" : "False");
}

void AppController::_on_recording_elapsed_tick()
{
    if (!_recorder->is_recording())
        return;
    // Checked before the clock is read. Turning the switch off leads to the normal stop path,
    // where a RecordingError from stop() is reported to the user.
    if (_recorder->encoder_failed()) {
        // Nothing more is being recorded: end it now rather than at Stop.
        _toolbar->set_recording_enabled(false);
        return;
    }
    // Rounded down, so 59.9 seconds still shows as 59. With four reads a second most ticks find
    // the same whole second and leave the HUD untouched.
    const auto seconds = static_cast<qint64>(std::floor(_recorder->active_elapsed()));
    if (seconds != _recording_elapsed_seconds) {
        _recording_elapsed_seconds = seconds;
        _recording_hud->set_elapsed_seconds(seconds);
    }
    if (!_mic_blocked_warned && _recorder->mic_seems_blocked()) {
        // Set before the toast so that later ticks, which may still find the microphone blocked,
        // do not repeat the message.
        _mic_blocked_warned = true;
        _show_recording_toast(SILENT_MIC_TOAST, false, RECORDING_AUDIO_WARNING_TOAST_MS);
    }
}

// Catches every standard exception, not just RecordingError: a failed search is logged and the
// controller carries on. Each recovered file gets its own tray message and toast.
void AppController::_recover_unfinished_recordings()
{
    QStringList saved;
    try {
        saved = recover_unfinished_recordings(get_recording_temp_dir(), resolve_recording_folder(_settings));
    } catch (const std::exception &error) {
        log_exception(lc_controller, QStringLiteral("Could not look for unfinished recordings."), error);
        return;
    }
    for (const QString &path : saved) {
        if (_tray)
            _tray->notify(QStringLiteral("Recording recovered"), QDir::toNativeSeparators(path), path);
        if (_toast && !_shut_down)
            _toast->show_message(QStringLiteral("Recovered an unfinished recording to %1").arg(folder_and_file(path)),
                                 _toolbar->presentation_toast_target(), QString::fromLatin1(TOAST_PLACEMENT_BESIDE),
                                 true, RECORDING_AUDIO_WARNING_TOAST_MS);
    }
}

// The null checks let this run even if _create_recorder never did. It stops the recorder directly,
// without the toolbar, so no toast or tray message appears while closing; a failure to finalize is
// only logged and the HUD is still closed.
void AppController::_shutdown_recording()
{
    if (_recording_elapsed_timer)
        _recording_elapsed_timer->stop();
    if (_recorder && _recorder->is_recording()) {
        try {
            _recorder->stop();
        } catch (const RecordingError &error) {
            log_exception(lc_controller, QStringLiteral("Failed to finalize an in-progress recording during shutdown."),
                          error);
        }
    }
    if (_recording_hud)
        _recording_hud->close();
}
