/*
 * Leaves the process untouched, so callers need no platform check.
 */
#include "platform/child_process.h"

void make_console_less(QProcess &) {}
