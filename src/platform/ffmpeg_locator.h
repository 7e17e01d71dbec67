#pragma once
// Where the ffmpeg executable is. On Windows only the one shipped beside the
// program counts (a PATH lookup could pick up anything); elsewhere the one
// beside the program wins, else the system's on PATH.
#include <QProcessEnvironment>
#include <QString>

// The path of ffmpeg, or an empty string when none is found.
QString locate_ffmpeg();

// Points the program at another executable (tests use a missing or failing
// one); an empty path restores the normal search.
void set_ffmpeg_override(const QString &path);

// The environment ffmpeg runs in: the program's own, with what makes a
// long encode cheaper on this system.
QProcessEnvironment ffmpeg_environment();

namespace platform_detail {
// The backend's search, without the override.
QString find_ffmpeg_executable();
}
