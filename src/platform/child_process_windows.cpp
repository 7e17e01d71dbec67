/*
 * Installs a modifier that QProcess runs while starting the child, hence the call before start.
 */
#include "platform/child_process.h"

#include <QProcess>

#include "platform/child_process_winapi.h"

void make_console_less(QProcess &process)
{
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        winapi::hide_child_console(*arguments->startupInfo);
    });
}
