/*
 * Provides autostart, folder opening and file selection on freedesktop systems. Autostart writes
 * or removes a desktop entry, and folders go to xdg-open. File selection asks the file manager
 * over D-Bus and falls back to opening the folder, either at once when no service is reachable or
 * later when the call fails. Errors found before a method returns are thrown as OverlayError;
 * those that arrive with the D-Bus reply can only be logged.
 */
#include "platform/shell.h"

#include "platform/desktop_entry.h"
#include "utils/exceptions.h"
#include "utils/logger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lc_shell, "app.platform.shell")

constexpr const char *FILE_MANAGER_SERVICE = "org.freedesktop.FileManager1";
constexpr const char *FILE_MANAGER_PATH = "/org/freedesktop/FileManager1";
constexpr const char *FILE_MANAGER_INTERFACE = "org.freedesktop.FileManager1";

// Never returns normally. The prefix must end in a space, since the path is appended directly.
void throw_open_error(const std::string &prefix, const QString &path, const std::string &cause)
{
    throw OverlayError(prefix + path.toStdString() + " in Explorer: " + cause);
}

// Hands `path` to the desktop's default handler (xdg-open) without waiting;
// answers the reason on failure, empty on success.
std::string open_with_default_handler(const QString &path)
{
    const QFileInfo info(path);
    // Tested here because a detached start reports only whether xdg-open itself could be launched,
    // not whether it found the path.
    if (!info.exists())
        return std::generic_category().message(ENOENT);
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        return "xdg-open was not found on the PATH";
    QProcess process;
    process.setProgram(program);
    // Absolute, so that a name starting with '-' is never read as an option.
    process.setArguments({info.absoluteFilePath()});
    // The detached process outlives this call and must not read from the program's own standard
    // input.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return process.errorString().toStdString();
    return {};
}

// The service counts as reachable in two cases: it is running now, or the bus can start it on
// demand. The second matters when no file manager is open yet. An invalid reply counts as a no,
// which leads select_file to its fallback.
bool file_manager_reachable(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString service = QString::fromLatin1(FILE_MANAGER_SERVICE);
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(service);
    if (registered.isValid() && registered.value())
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

// The freedesktop shell: the XDG autostart entry, xdg-open and the
// FileManager1 service on the session bus.
class X11Shell final : public Shell {
public:
    void set_autostart(bool enabled) const override;
    void open_folder(const QString &folder_path) const override;
    void select_file(const QString &file_path) const override;
};

void X11Shell::set_autostart(bool enabled) const
{
    const QString entry_path = autostart_entry_path();
    // Throws, so nothing after a call to fail runs and the steps below need no return of their
    // own.
    const auto fail = [](const std::string &cause) {
        throw OverlayError("Could not update the autostart registry entry: " + cause);
    };
    const std::filesystem::path entry = entry_path.toStdString();
    std::error_code ec;
    if (enabled) {
        // A directory that already exists is not an error, so this can run on each enable.
        std::filesystem::create_directories(entry.parent_path(), ec);
        if (ec)
            fail(entry.parent_path().string() + ": " + ec.message());
        // QSaveFile writes to a temporary file and replaces the entry only in commit(). If a step
        // fails, an existing entry stays as it was rather than being left half written.
        QSaveFile file(entry_path);
        if (!file.open(QIODevice::WriteOnly))
            fail(entry_path.toStdString() + ": " + file.errorString().toStdString());
        // The result is not tested here because a failed write makes commit() fail as well.
        file.write(autostart_desktop_entry(QCoreApplication::applicationFilePath()).toUtf8());
        if (!file.commit())
            fail(entry_path.toStdString() + ": " + file.errorString().toStdString());
    } else {
        std::filesystem::remove(entry, ec);  // false without error when it is already gone
        if (ec)
            fail(entry_path.toStdString() + ": " + ec.message());
    }
}

void X11Shell::open_folder(const QString &folder_path) const
{
    const std::string cause = open_with_default_handler(folder_path);
    if (!cause.empty())
        throw_open_error("Could not open ", folder_path, cause);
    qCInfo(lc_shell, "Opened %s in the file manager", qPrintable(folder_path));
}

void X11Shell::select_file(const QString &file_path) const
{
    // Both forms are worked out up front, since the reply handler needs them after this method has
    // returned. For /home/u/a b.png the folder is /home/u.
    const QFileInfo info(file_path);
    const QString absolute = info.absoluteFilePath();
    const QString folder = info.absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!file_manager_reachable(bus)) {
        qCWarning(lc_shell, "No file manager service on the session bus; opening the folder of %s instead",
                  qPrintable(absolute));
        const std::string cause = open_with_default_handler(folder);
        if (!cause.empty())
            throw_open_error("Could not show ", file_path, cause);
        qCInfo(lc_shell, "Opened the folder of %s in the file manager", qPrintable(absolute));
        return;
    }

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(FILE_MANAGER_SERVICE),
                                                       QString::fromLatin1(FILE_MANAGER_PATH),
                                                       QString::fromLatin1(FILE_MANAGER_INTERFACE),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
    // Not waited for: the file manager may first have to start. A refusal
    // arrives later and falls back to opening the folder.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The strings are captured by value because the locals are gone when the reply arrives. With
    // the watcher as context object, the handler cannot run after the watcher is destroyed.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, absolute, folder] {
        // Deletion is deferred because the watcher is still emitting its signal at this point.
        watcher->deleteLater();
        const QDBusPendingReply<> reply = *watcher;
        if (!reply.isError()) {
            qCInfo(lc_shell, "Showed %s in the file manager", qPrintable(absolute));
            return;
        }
        qCWarning(lc_shell, "The file manager could not show %s (%s); opening its folder instead",
                  qPrintable(absolute), qPrintable(reply.error().message()));
        const std::string cause = open_with_default_handler(folder);
        if (cause.empty()) {
            qCInfo(lc_shell, "Opened the folder of %s in the file manager", qPrintable(absolute));
            return;
        }
        // Built but not thrown: select_file has long returned, so no caller could catch it, and an
        // exception must not escape into Qt's event loop. It only carries the message to the log.
        const OverlayError failure("Could not show " + absolute.toStdString() + " in Explorer: " + cause);
        log_exception(lc_shell(), QStringLiteral("Could not show a file in the file manager."), failure);
    });
}

}  // namespace

const Shell &shell_x11()
{
    static const X11Shell instance;
    return instance;
}

}  // namespace platform
