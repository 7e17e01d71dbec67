#pragma once
// The program's log: one Qt logging category per module (named after it, e.g.
// "app.overlay.canvas_scene"), written to standard error and to a
// size-rotated "lumidraw.log" in the per-user log folder.
#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>

enum class LogLevel { DEBUG = 10, INFO = 20, WARNING = 30, ERROR = 40, CRITICAL = 50 };

inline constexpr std::int64_t LOG_MAX_BYTES = 2 * 1024 * 1024;
inline constexpr int LOG_BACKUP_COUNT = 5;

// Configures the process-wide log once; later calls do nothing. The
// program's own categories ("app.*") take every record from the lower of the
// two levels up, whatever QT_LOGGING_RULES or a qtlogging.ini says.
void configure_logging(LogLevel console_level = LogLevel::INFO, LogLevel file_level = LogLevel::DEBUG);

// The log file that configure_logging opened; empty when there is none.
QString log_file_path();

// While held, records meant for the console wait; `release_console(true)`
// prints them, `release_console(false)` drops them (the file has them).
void hold_console();
void release_console(bool print);

// Called with the message instead of aborting when a fatal record comes; it
// must end the process itself. Null restores the abort.
void set_fatal_handler(void (*handler)(const QString &message));

// "2026-12-20 21:46:58,123 | INFO     | app.main | message"
QString format_log_record(const QDateTime &time, LogLevel level, const char *logger_name, const QString &message);

// Logs `message` at ERROR followed by the error's type, text and a stack:
// where it was raised for our own errors (captured at construction), where
// it was caught for any other, introduced by "caught at:".
void log_exception(const QLoggingCategory &category, const QString &message, const std::exception &error);
// Takes the category function that Q_LOGGING_CATEGORY defines.
inline void log_exception(const QLoggingCategory &(*category)(), const QString &message, const std::exception &error)
{
    log_exception(category(), message, error);
}

// Appends UTF-8 lines to a file and rotates it before a record would bring it
// to `max_bytes` or more: name.N-1 -> name.N ... name -> name.1.
class RotatingLogFile final {
public:
    RotatingLogFile(QString path, std::int64_t max_bytes, int backup_count);
    ~RotatingLogFile();
    bool open();
    void write(const QByteArray &record);

private:
    void _rotate();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
