/*
 * Sends Qt log records through one message handler to standard error and to a size-rotated file,
 * each with its own level. configure_logging installs the handler and the category filter first
 * and opens the file second, so a failure there can still be logged to the console. The functions
 * share one LogState, whose mutex also guards the file, since RotatingLogFile does no locking of
 * its own. log_exception turns an error into an ordinary critical record that takes the same path.
 */
#include "utils/logger.h"

#include "utils/exceptions.h"
#include "utils/paths.h"
#include "utils/stack_capture.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <algorithm>
#include <cstdio>
#include <typeinfo>

Q_LOGGING_CATEGORY(lc_logger, "app.utils.logger")

struct RotatingLogFile::Impl {
    QString path;
    std::int64_t max_bytes;
    int backup_count;
    QFile file;
};

RotatingLogFile::RotatingLogFile(QString path, std::int64_t max_bytes, int backup_count)
    : _impl(std::make_unique<Impl>())
{
    _impl->path = std::move(path);
    _impl->max_bytes = max_bytes;
    _impl->backup_count = backup_count;
}

RotatingLogFile::~RotatingLogFile() = default;

bool RotatingLogFile::open()
{
    _impl->file.setFileName(_impl->path);
    return _impl->file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void RotatingLogFile::write(const QByteArray &record)
{
    if (!_impl->file.isOpen())
        return;
    // Counts the record about to be written: with a limit of 100 and 90 bytes in the file, a
    // 10-byte record rotates first. A record larger than the limit still goes out whole. A limit
    // of zero or less turns rotation off.
    if (_impl->max_bytes > 0 && _impl->file.size() + record.size() >= _impl->max_bytes)
        _rotate();
    _impl->file.write(record);
    // Hands the bytes to the system at once, as the abort after a fatal record runs no
    // destructors.
    _impl->file.flush();
}

void RotatingLogFile::_rotate()
{
    _impl->file.close();
    const QString &base = _impl->path;
    QFile::remove(base + QStringLiteral(".%1").arg(_impl->backup_count));
    for (int i = _impl->backup_count - 1; i >= 1; --i) {
        const QString from = base + QStringLiteral(".%1").arg(i);
        if (QFile::exists(from))
            QFile::rename(from, base + QStringLiteral(".%1").arg(i + 1));
    }
    QFile::rename(base, base + QStringLiteral(".1"));
    // Append keeps the old content if the rename failed.
    _impl->file.open(QIODevice::WriteOnly | QIODevice::Append);
}

namespace {

struct LogState {
    QMutex lock;
    bool configured = false;
    LogLevel console_level = LogLevel::INFO;
    LogLevel file_level = LogLevel::DEBUG;
    std::unique_ptr<RotatingLogFile> file;
    QString file_path;
    bool console_held = false;
    QByteArray console_backlog;
    void (*fatal_handler)(const QString &) = nullptr;
    QLoggingCategory::CategoryFilter previous_filter = nullptr;
};

LogState &state()
{
    static LogState instance;
    return instance;
}

// Qt's message types are not numbered by severity (QtInfoMsg comes last), so they cannot be
// compared directly.
LogLevel level_of(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return LogLevel::DEBUG;
    case QtInfoMsg: return LogLevel::INFO;
    case QtWarningMsg: return LogLevel::WARNING;
    case QtCriticalMsg: return LogLevel::ERROR;
    case QtFatalMsg: return LogLevel::CRITICAL;
    }
    return LogLevel::INFO;
}

const char *level_name(LogLevel level)
{
    switch (level) {
    case LogLevel::DEBUG: return "DEBUG";
    case LogLevel::INFO: return "INFO";
    case LogLevel::WARNING: return "WARNING";
    case LogLevel::ERROR: return "ERROR";
    case LogLevel::CRITICAL: return "CRITICAL";
    }
    return "INFO";
}

void message_handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const LogLevel level = level_of(type);
    const QString line = format_log_record(QDateTime::currentDateTime(), level,
                                           context.category ? context.category : "root", message)
                         + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    LogState &s = state();
    {
        QMutexLocker guard(&s.lock);
        if (level >= s.console_level) {
            if (s.console_held) {
                s.console_backlog += bytes;
            } else {
                std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
                std::fflush(stderr);
            }
        }
        if (s.file && level >= s.file_level)
            s.file->write(bytes);
    }
    // Outside the locked block, so a fatal handler that logs does not deadlock on the
    // non-recursive mutex.
    if (type == QtFatalMsg) {
        if (s.fatal_handler)
            s.fatal_handler(message);
        std::abort();
    }
}

bool is_ours(const char *category)
{
    return qstrncmp(category, "app.", 4) == 0 || qstrcmp(category, "app") == 0;
}

void category_filter(QLoggingCategory *category)
{
    LogState &s = state();
    // Runs first, so that the thresholds below override its decision for our categories.
    if (s.previous_filter)
        s.previous_filter(category);
    if (!is_ours(category->categoryName()))
        return;
    // A record has to pass here to reach either output: with INFO for the console and DEBUG for
    // the file, debug records are enabled and the handler keeps them off the console.
    const LogLevel threshold = std::min(s.console_level, s.file_level);
    category->setEnabled(QtDebugMsg, threshold <= LogLevel::DEBUG);
    category->setEnabled(QtInfoMsg, threshold <= LogLevel::INFO);
    category->setEnabled(QtWarningMsg, threshold <= LogLevel::WARNING);
    category->setEnabled(QtCriticalMsg, true);
}

} // namespace

QString format_log_record(const QDateTime &time, LogLevel level, const char *logger_name, const QString &message)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" | ")
           + QString::fromLatin1(level_name(level)).leftJustified(8, QLatin1Char(' ')) + QStringLiteral(" | ")
           + QString::fromUtf8(logger_name) + QStringLiteral(" | ") + message;
}

void configure_logging(LogLevel console_level, LogLevel file_level)
{
    LogState &s = state();
    {
        QMutexLocker guard(&s.lock);
        if (s.configured)
            return;
        s.configured = true;
        s.console_level = console_level;
        s.file_level = file_level;
    }
    // The levels are stored by now; installFilter runs the filter at once over the existing
    // categories, and it reads them.
    qInstallMessageHandler(message_handler);
    s.previous_filter = QLoggingCategory::installFilter(category_filter);

    std::unique_ptr<RotatingLogFile> file;
    QString path;
    // An uncreatable folder (an exception) and an unopenable file (false from open) both leave
    // `file` null.
    try {
        path = QDir(get_log_dir()).filePath(QStringLiteral("lumidraw.log"));
        file = std::make_unique<RotatingLogFile>(path, LOG_MAX_BYTES, LOG_BACKUP_COUNT);
        if (!file->open())
            file.reset();
    } catch (const std::exception &) {
        file.reset();
    }
    if (file) {
        QMutexLocker guard(&s.lock);
        s.file = std::move(file);
        s.file_path = path;
    } else {
        qCWarning(lc_logger, "Could not create log file handler; continuing with console logging only.");
    }
    qCDebug(lc_logger, "Logging configured.");
}

QString log_file_path()
{
    LogState &s = state();
    QMutexLocker guard(&s.lock);
    return s.file ? s.file_path : QString();
}

void hold_console()
{
    LogState &s = state();
    QMutexLocker guard(&s.lock);
    s.console_held = true;
}

void release_console(bool print)
{
    LogState &s = state();
    QMutexLocker guard(&s.lock);
    // Under the lock, so records from other threads print after the backlog.
    s.console_held = false;
    if (print && !s.console_backlog.isEmpty()) {
        std::fwrite(s.console_backlog.constData(), 1, static_cast<size_t>(s.console_backlog.size()), stderr);
        std::fflush(stderr);
    }
    s.console_backlog.clear();
}

void set_fatal_handler(void (*handler)(const QString &message))
{
    LogState &s = state();
    QMutexLocker guard(&s.lock);
    s.fatal_handler = handler;
}

void log_exception(const QLoggingCategory &category, const QString &message, const std::exception &error)
{
    const auto *ours = dynamic_cast<const LumidrawError *>(&error);
    // Either pointer may be null: then there is no stack, or typeid's own name is used. The skip
    // of 1 leaves out this function's frame.
    const StackCapture unwinder = installed_stack_capture();
    std::string trace;
    if (ours)
        trace = ours->stack_trace();
    else if (unwinder.capture)
        trace = unwinder.capture(1);
    const std::string type = unwinder.type_name ? unwinder.type_name(typeid(error)) : typeid(error).name();
    QString text = message + QLatin1Char('\n') + QString::fromStdString(type) + QStringLiteral(": ")
                   + QString::fromUtf8(error.what());
    if (!ours)
        text += QStringLiteral("\n  caught at:"); // not ours: where it was raised is unknown
    // trimmed() takes the final newline but also the first line's indentation, which prepend()
    // puts back.
    if (!trace.empty())
        text += QLatin1Char('\n') + QString::fromStdString(trace).trimmed().prepend(QStringLiteral("  "));
    // Without noquote() the text would be quoted and its line breaks escaped.
    qCCritical(category).noquote() << text;
}
