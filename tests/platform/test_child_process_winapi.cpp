// The console-less child process core under Wine: the start-up information
// hides the console, and a console child started with it runs to its exit.
#include "platform/child_process_winapi.h"

#include "wine_test.h"

#include <string>

WINE_TEST(startup_information_hides_the_console)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    winapi::hide_child_console(startup);
    CHECK(startup.dwFlags & STARTF_USESHOWWINDOW);
    CHECK(startup.dwFlags & STARTF_USESTDHANDLES);
    CHECK_EQ(int(startup.wShowWindow), int(SW_HIDE));
}

WINE_TEST(console_child_runs_hidden_to_its_exit_code)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    winapi::hide_child_console(startup);
    PROCESS_INFORMATION process{};
    std::wstring command = L"cmd.exe /c exit 7";
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                        &startup, &process))
        SKIP_CASE("CreateProcessW could not start cmd.exe in this Wine prefix");
    CHECK_EQ(WaitForSingleObject(process.hProcess, 20000), DWORD{WAIT_OBJECT_0});
    DWORD code = 0;
    CHECK(GetExitCodeProcess(process.hProcess, &code));
    CHECK_EQ(code, DWORD{7});
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

WINE_TEST_MAIN()
