#pragma once
// The program's error family. Every error captures the stack where it was
// constructed, so the log can show where a caught failure was raised.
#include <stdexcept>
#include <string>

class LumidrawError : public std::runtime_error {
public:
    explicit LumidrawError(const std::string &message);
    // Where the error was constructed, one frame per line.
    const std::string &stack_trace() const noexcept { return _stack_trace; }

private:
    std::string _stack_trace;
};

#define LUMIDRAW_DECLARE_ERROR(Name)                                  \
    class Name final : public LumidrawError {                         \
    public:                                                           \
        explicit Name(const std::string &message) : LumidrawError(message) {} \
    };

LUMIDRAW_DECLARE_ERROR(DatabaseError)
LUMIDRAW_DECLARE_ERROR(SettingsError)
LUMIDRAW_DECLARE_ERROR(OverlayError)
LUMIDRAW_DECLARE_ERROR(HotkeyError)
LUMIDRAW_DECLARE_ERROR(ClickWatcherError)
LUMIDRAW_DECLARE_ERROR(ScreenCaptureError)
LUMIDRAW_DECLARE_ERROR(RecordingError)
LUMIDRAW_DECLARE_ERROR(ProjectFileError)

#undef LUMIDRAW_DECLARE_ERROR
