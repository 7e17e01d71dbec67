// The Win32 core of the shell facility under Wine: the Run key in Wine's
// registry, the quoting of command lines as Windows reads them back, a real
// child process, and ShellExecuteW's failures.
#include "platform/shell_winapi.h"

#include "wine_test.h"

#include <shellapi.h>

#include <vector>

namespace {

constexpr const wchar_t *TEST_VALUE = L"LumidrawWineTest";
// Switches this executable into its child role: when the variable is set, wmain() writes its
// second command line word to the named file instead of running the tests.
constexpr const wchar_t *ECHO_FILE_VARIABLE = L"LUMIDRAW_ECHO_ARGUMENTS_TO";

// Windows parses the first word by simpler rules that do not treat a backslash as an escape, so
// text whose quoting is under test has to follow a program name. A failed parse gives an empty
// list.
std::vector<std::wstring> split_command_line(const std::wstring &command_line)
{
    int count = 0;
    wchar_t **words = CommandLineToArgvW(command_line.c_str(), &count);
    std::vector<std::wstring> out;
    for (int i = 0; words && i < count; ++i)
        out.emplace_back(words[i]);
    // CommandLineToArgvW returns the pointers and strings as one block, so a single LocalFree
    // releases them all, and the words must be copied out first.
    LocalFree(words);
    return out;
}

bool run_key_exists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, winapi::RUN_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The test value's data, or nothing (with `found` false).
std::wstring read_test_value(bool *found, DWORD *type)
{
    wchar_t data[4096] = {};
    DWORD bytes = sizeof(data);
    // RRF_RT_ANY accepts whatever type is stored, which leaves the check for REG_SZ to the test.
    // For string data, RegGetValueW makes sure of the terminator that the conversion below relies
    // on.
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, winapi::RUN_KEY, TEST_VALUE, RRF_RT_ANY, type, data, &bytes);
    *found = status == ERROR_SUCCESS;
    return *found ? std::wstring(data) : std::wstring();
}

std::wstring temp_folder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    // The path ends in a backslash, so callers append a file name directly.
    GetTempPathW(MAX_PATH + 1, buffer);
    return buffer;
}

}  // namespace

WINE_TEST(run_key_value_is_written_read_back_and_deleted)
{
    // The key is opened, never created: without it, enabling fails.
    RegDeleteTreeW(HKEY_CURRENT_USER, winapi::RUN_KEY);
    REQUIRE(!run_key_exists());
    // The error of opening a missing key is passed on, and the check after it shows that the
    // failed call did not create the key.
    CHECK_EQ(winapi::set_autostart(TEST_VALUE, true), DWORD{ERROR_FILE_NOT_FOUND});
    CHECK(!run_key_exists());

    HKEY key = nullptr;
    REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER, winapi::RUN_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) == ERROR_SUCCESS);
    RegCloseKey(key);

    std::wstring exe;
    REQUIRE(winapi::executable_path(&exe) == ERROR_SUCCESS);
    // The length is tested first because exe.size() - 4 is unsigned and would wrap round for a
    // shorter path.
    CHECK(exe.size() > 4 && exe.compare(exe.size() - 4, 4, L".exe") == 0);

    CHECK_EQ(winapi::set_autostart(TEST_VALUE, true), DWORD{ERROR_SUCCESS});
    bool found = false;
    DWORD type = 0;
    // The stored command is the executable's path inside quotes, so a folder name with a space
    // does not split it.
    CHECK_EQ(read_test_value(&found, &type), L"\"" + exe + L"\"");
    CHECK(found);
    CHECK_EQ(type, DWORD{REG_SZ});

    // Rewriting an existing value is fine.
    CHECK_EQ(winapi::set_autostart(TEST_VALUE, true), DWORD{ERROR_SUCCESS});
    CHECK_EQ(read_test_value(&found, &type), L"\"" + exe + L"\"");

    CHECK_EQ(winapi::set_autostart(TEST_VALUE, false), DWORD{ERROR_SUCCESS});
    read_test_value(&found, &type);
    CHECK(!found);
    // Already gone counts as deleted.
    CHECK_EQ(winapi::set_autostart(TEST_VALUE, false), DWORD{ERROR_SUCCESS});
}

WINE_TEST(quoted_arguments_read_back_unchanged)
{
    struct Row {
        const wchar_t *name;
        std::wstring argument;
        std::wstring quoted;
    };
    // A run of backslashes matters only in front of a quote. Two backslashes and a quote become
    // five and a quote: the two doubled, plus one to escape the quote. A trailing backslash in a
    // quoted argument is doubled so that it does not escape the closing quote; a bare argument has
    // no closing quote and keeps it single.
    const Row rows[] = {
        {L"plain word stays bare", L"plain", L"plain"},
        {L"empty is a pair of quotes", L"", L"\"\""},
        {L"space", L"C:\\My Files\\shot.png", L"\"C:\\My Files\\shot.png\""},
        {L"tab", L"a\tb", L"\"a\tb\""},
        {L"quote is escaped", L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"backslashes before a quote are doubled", L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
        {L"backslashes elsewhere stay", L"C:\\a\\b c\\d", L"\"C:\\a\\b c\\d\""},
        {L"trailing backslash before the closing quote", L"C:\\My Dir\\", L"\"C:\\My Dir\\\\\""},
        {L"backslashes alone stay bare", L"C:\\dir\\", L"C:\\dir\\"},
        {L"non-ASCII", L"C:\\Zo\u00eb M\u00fcller\\x", L"\"C:\\Zo\u00eb M\u00fcller\\x\""},
    };
    for (const Row &row : rows) {
        const std::wstring quoted = winapi::quote_argument(row.argument);
        if (quoted != row.quoted)
            wine_test::fail(__FILE__, __LINE__,
                            wine_test::narrow(row.name) + ": quoted as " + wine_test::show(quoted));
        // Windows' own parser (shell32 under Wine) gives the argument back.
        const std::vector<std::wstring> words = split_command_line(L"\"C:\\prog.exe\" " + quoted + L" next");
        if (words.size() != 3 || words[1] != row.argument || words[2] != L"next")
            wine_test::fail(__FILE__, __LINE__, wine_test::narrow(row.name) + ": read back differently");
    }
    // Forced quotes change nothing in what is read back.
    CHECK_EQ(winapi::quote_argument(L"plain", true), std::wstring(L"\"plain\""));
}

WINE_TEST(explorer_gets_select_and_the_path_as_one_argument)
{
    const std::wstring program = L"C:\\windows\\explorer.exe";
    const std::wstring paths[] = {
        L"C:\\users\\me\\Pictures\\Lumidraw\\lumidraw_20240101_120000.png",
        L"C:\\users\\me\\My Pictures\\shot 1.png",
        L"C:\\",
    };
    // The opening quote comes after "/select,", not before it, yet the parser still joins both
    // pieces into one word.
    CHECK_EQ(winapi::explorer_select_command_line(program, paths[1]),
             std::wstring(L"\"C:\\windows\\explorer.exe\" /select,\"C:\\users\\me\\My Pictures\\shot 1.png\""));
    for (const std::wstring &path : paths) {
        // The drive root is included because its path ends in a backslash, which would escape a
        // closing quote placed right after it.
        const std::vector<std::wstring> words = split_command_line(winapi::explorer_select_command_line(program, path));
        CHECK_EQ(words.size(), std::size_t{2});
        if (words.size() == 2) {
            CHECK_EQ(words[0], program);
            CHECK_EQ(words[1], L"/select," + path);
        }
    }
}

WINE_TEST(a_started_child_sees_the_arguments_it_was_given)
{
    std::wstring self;
    REQUIRE(winapi::executable_path(&self) == ERROR_SUCCESS);
    const std::wstring echo_file = temp_folder() + L"lumidraw_wine_echo.txt";
    // A file left by an earlier run would satisfy the polling loop before the child has written
    // anything.
    DeleteFileW(echo_file.c_str());
    // The child gets its copy of the environment when it is created, so the variable is set just
    // before the start and can be cleared right after it.
    REQUIRE(SetEnvironmentVariableW(ECHO_FILE_VARIABLE, echo_file.c_str()));
    const std::wstring path = L"C:\\users\\me\\My Pictures\\shot \"1\".png";
    // This executable stands in for Explorer, so a real process receives the command line. The
    // path holds both spaces and quotes to exercise the escaping.
    CHECK_EQ(winapi::start_detached(self, winapi::explorer_select_command_line(self, path)), DWORD{ERROR_SUCCESS});
    SetEnvironmentVariableW(ECHO_FILE_VARIABLE, nullptr);

    // Not waited for by the core: the child writes its second word and exits.
    std::wstring echoed;
    // Waits at most 200 times 50 ms, about ten seconds, and ends early once some text has been
    // read.
    for (int i = 0; i < 200 && echoed.empty(); ++i) {
        Sleep(50);
        HANDLE file = CreateFileW(echo_file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // Opening fails while the file does not exist and also while the child still has it open,
        // because the child shares it with nobody. A successful open therefore sees the finished
        // text.
        if (file == INVALID_HANDLE_VALUE)
            continue;
        wchar_t buffer[1024] = {};
        DWORD read = 0;
        ReadFile(file, buffer, sizeof(buffer) - sizeof(wchar_t), &read, nullptr);
        CloseHandle(file);
        // ReadFile counts bytes, so the count is divided by the size of a wchar_t to get
        // characters.
        echoed.assign(buffer, read / sizeof(wchar_t));
    }
    DeleteFileW(echo_file.c_str());
    CHECK_EQ(echoed, L"/select," + path);

    // A program that cannot be started must be reported by the call itself. The folder is missing
    // as well as the file, so either error code is accepted.
    const DWORD missing = winapi::start_detached(L"C:\\no\\such\\program.exe", L"\"C:\\no\\such\\program.exe\"");
    CHECK(missing == ERROR_FILE_NOT_FOUND || missing == ERROR_PATH_NOT_FOUND);
}

WINE_TEST(shell_open_of_a_missing_path_reports_file_not_found)
{
    const DWORD error = winapi::shell_open(temp_folder() + L"lumidraw no such folder\\inside");
    CHECK(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
    const std::wstring text = winapi::system_error_text(error);
    // System messages usually end in a full stop; the text must come back without one so that it
    // can be placed inside a longer sentence.
    CHECK(!text.empty() && text.back() != L'.');
    // rfind with position 0 tests for a prefix: the text must be the system's own message, not
    // begin with a generic "Windows error " label.
    CHECK(text.rfind(L"Windows error ", 0) != 0);
}

// Written out instead of using WINE_TEST_MAIN() because the child role has to be handled before
// any test runs; otherwise the child would run the tests itself.
int wmain()
{
    // The child of a_started_child_sees_the_arguments_it_was_given.
    wchar_t echo_file[MAX_PATH] = {};
    if (GetEnvironmentVariableW(ECHO_FILE_VARIABLE, echo_file, MAX_PATH) > 0) {
        const std::vector<std::wstring> words = split_command_line(GetCommandLineW());
        const std::wstring second = words.size() > 1 ? words[1] : std::wstring();
        // Share mode 0 keeps the parent from opening the file until it is closed here.
        HANDLE file = CreateFileW(echo_file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 1;
        DWORD written = 0;
        // Writes the raw wide characters without a terminator; the parent takes the length from
        // the number of bytes it reads.
        WriteFile(file, second.data(), static_cast<DWORD>(second.size() * sizeof(wchar_t)), &written, nullptr);
        CloseHandle(file);
        return 0;
    }
    return wine_test::run_all();
}
