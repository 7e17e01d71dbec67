#include "platform/child_process.h"

#include "config.h"

#if !LUMIDRAW_WITH_WINDOWS
// Off Windows a child has no console window to hide.
void make_console_less(QProcess &) {}
#endif
