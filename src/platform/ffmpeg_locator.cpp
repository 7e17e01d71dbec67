/*
 * Returns the override path if one is set and otherwise runs the backend's search, with a mutex
 * guarding the override across threads.
 */
#include "platform/ffmpeg_locator.h"

#include <QMutex>

namespace {
QMutex override_mutex;
QString override_path;
}  // namespace

void set_ffmpeg_override(const QString &path)
{
    const QMutexLocker lock(&override_mutex);
    override_path = path;
}

QString locate_ffmpeg()
{
    {
        const QMutexLocker lock(&override_mutex);
        if (!override_path.isEmpty())
            return override_path;
    }
    return platform_detail::find_ffmpeg_executable();
}
