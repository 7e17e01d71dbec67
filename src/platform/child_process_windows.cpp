#include "platform/child_process.h"

#include "platform/child_process_winapi.h"

#include <QProcess>

void make_console_less(QProcess &process)
{
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        winapi::hide_child_console(*arguments->startupInfo);
    });
}
