#pragma once
// Child programs run without a window of their own: ffmpeg is a console
// program, and on Windows each start would otherwise flash a console.
class QProcess;

// Call before QProcess::start.
void make_console_less(QProcess &process);
