/*
 * Builds the paths of per-user folders and installed files from environment variables and the
 * executable's location. A getter picks a base folder, lets join append the parts, and passes the
 * result through created when the folder must exist on disk. Nothing is cached, so a changed
 * variable takes effect on the next call.
 */
#include "utils/paths.h"

#include "config/constants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

// Qt answers the file system root when it finds no home (HOME unset on
// Unix); a data folder there is nobody's.
QString home_dir()
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || QDir(home).isRoot())
        throw std::filesystem::filesystem_error(
            "no usable home folder (HOME is not set or is the root folder, and LOCALAPPDATA is not set)",
            std::make_error_code(std::errc::no_such_file_or_directory));
    return home;
}

QString profile_dir()
{
    if (qEnvironmentVariableIsSet("USERPROFILE"))
        return qEnvironmentVariable("USERPROFILE");
    return home_dir();
}

QString created(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Does nothing for an existing folder and throws on failure. UTF-16 input keeps non-ASCII
    // names intact on Windows, where a narrow string would be read in the code page.
    std::filesystem::create_directories(std::filesystem::path(absolute.toStdU16String()));
    return absolute;
}

QString join(const QString &base, std::initializer_list<const char *> parts)
{
    QString path = base;
    for (const char *part : parts)
        path = QDir(path).filePath(QString::fromUtf8(part));
    return path;
}

QString executable_dir()
{
    // applicationDirPath needs an application object; before there is one, the Linux /proc link is
    // read, and where that fails the current folder serves.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        return QFileInfo(QString::fromStdString(exe.string())).absolutePath();
    return QDir::currentPath();
}

} // namespace

QString get_app_data_dir()
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (local.isEmpty())
        return created(QDir(home_dir()).filePath(QStringLiteral(".lumidraw")));
    return created(QDir(local).filePath(QString::fromUtf8(APP_NAME)));
}

QString get_log_dir() { return created(join(get_app_data_dir(), {"logs"})); }
QString get_database_path() { return join(get_app_data_dir(), {"lumidraw.db"}); }
QString get_default_screenshot_dir() { return created(join(profile_dir(), {"Pictures", "Lumidraw"})); }
QString get_default_recording_dir() { return created(join(profile_dir(), {"Documents", "Lumidraw Recordings"})); }
QString get_recording_temp_dir() { return created(join(get_app_data_dir(), {"recording-temp"})); }
QString get_default_project_dir() { return created(join(profile_dir(), {"Documents", "Lumidraw Projects"})); }

QString get_install_base_dir()
{
    const QString exe_dir = executable_dir();
    const QString shared = QDir::cleanPath(join(exe_dir, {"..", "share", "lumidraw"}));
    // Assets beside the executable win. From /usr/bin without them, /usr/share/lumidraw is taken
    // if it exists; with neither, the result is the executable's folder.
    if (!QFileInfo::exists(QDir(exe_dir).filePath(QStringLiteral("assets"))) && QFileInfo::exists(shared))
        return shared;
    return exe_dir;
}

QString get_assets_dir() { return join(get_install_base_dir(), {"assets"}); }
QString get_settings_defaults_path() { return join(get_install_base_dir(), {"app", "settings", "defaults.json"}); }
