/*
 * Collects test cases while static objects are being constructed and runs them one after another
 * from wmain. WINE_TEST defines a Registrar that appends its case to cases(), and run_all later
 * takes them in that order. The macros in a case's body report into the shared current() outcome,
 * which run_all clears before the case and reads after it. REQUIRE and SKIP_CASE leave the body by
 * throwing Stop, so they must be used where that exception can reach run_all.
 */
#pragma once
// A small test harness for the Qt-free Windows cores, built with mingw-w64
// and run under Wine: no Qt, no gtest, only the standard library. Each
// WINE_TEST is one case; CHECK records a failure and goes on, REQUIRE ends
// the case, SKIP_CASE says what Wine lacks and ends the case as skipped.
// The run closes with "N passed, N failed, N skipped" and fails when any
// case failed.
#include <cstdio>
#include <string>
#include <vector>

namespace wine_test {

struct Case {
    const char *name;
    void (*run)();
};

// A static inside the function is built on first use, so the list exists when the first Registrar
// needs it, whatever the order of static initialization.
inline std::vector<Case> &cases()
{
    static std::vector<Case> all;
    return all;
}

struct Registrar {
    Registrar(const char *name, void (*run)()) { cases().push_back({name, run}); }
};

struct Outcome {
    int failures = 0;
    std::string skipped;
};

inline Outcome &current()
{
    static Outcome outcome;
    return outcome;
}

// Carries nothing, since the failure or the skip reason is already in current() when it is thrown.
struct Stop {};

inline void fail(const char *file, int line, const std::string &what)
{
    std::printf("    %s:%d: %s\n", file, line, what.c_str());
    ++current().failures;
}

// Keeps printable ASCII, 32 to 126, and turns each other unit into '?', so L"a\n" is shown as a?
// on one line.
inline std::string narrow(const std::wstring &text)
{
    std::string out;
    for (const wchar_t c : text)
        out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    return out;
}

inline std::string show(const std::string &s) { return '"' + s + '"'; }
inline std::string show(const std::wstring &s) { return '"' + narrow(s) + '"'; }
// A null pointer is replaced first, because building a std::wstring from it is undefined.
inline std::string show(const wchar_t *s) { return show(std::wstring(s ? s : L"(null)")); }
inline std::string show(bool b) { return b ? "true" : "false"; }
// Takes the remaining types, which must be numbers that std::to_string accepts; another type needs
// its own overload before CHECK_EQ can print it.
template <typename T>
std::string show(const T &value)
{
    return std::to_string(value);
}

inline int run_all()
{
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    for (const Case &c : cases()) {
        current() = Outcome{};
        try {
            c.run();
        } catch (const Stop &) {
        }
        // Failures are looked at first, so a case that failed a CHECK and then skipped counts as
        // failed. A skip needs a reason that is not empty, or the case would count as passed.
        if (current().failures > 0) {
            std::printf("FAIL  %s\n", c.name);
            ++failed;
        } else if (!current().skipped.empty()) {
            std::printf("SKIP  %s: %s\n", c.name, current().skipped.c_str());
            ++skipped;
        } else {
            std::printf("PASS  %s\n", c.name);
            ++passed;
        }
        // Keeps the results so far visible should a later case crash the process.
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
    // A run in which nothing passed also fails: 0 passed, 0 failed, 3 skipped returns 1.
    return failed == 0 && passed > 0 ? 0 : 1;
}

}  // namespace wine_test

// The ## operator does not expand its operands, so the outer macro expands them first; a case foo
// gets the object registrar_foo.
#define WINE_TEST_CAT2(a, b) a##b
#define WINE_TEST_CAT(a, b) WINE_TEST_CAT2(a, b)
// The function is declared first so that the registrar can take its address; the last line leaves
// the definition open for the body that follows the macro.
#define WINE_TEST(name)                                                                   \
    static void name();                                                                   \
    static const wine_test::Registrar WINE_TEST_CAT(registrar_, name)(#name, &name);      \
    static void name()

#define CHECK(condition)                                                                  \
    do {                                                                                  \
        if (!(condition))                                                                 \
            wine_test::fail(__FILE__, __LINE__, "CHECK(" #condition ") failed");         \
    } while (false)

// Each argument is evaluated once and bound to a reference, so a call with side effects is not
// repeated when the message is built.
#define CHECK_EQ(actual, expected)                                                        \
    do {                                                                                  \
        const auto &a_ = (actual);                                                        \
        const auto &e_ = (expected);                                                      \
        if (!(a_ == e_))                                                                  \
            wine_test::fail(__FILE__, __LINE__,                                           \
                            #actual " is " + wine_test::show(a_) + ", expected " + wine_test::show(e_)); \
    } while (false)

#define REQUIRE(condition)                                                                \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            wine_test::fail(__FILE__, __LINE__, "REQUIRE(" #condition ") failed");       \
            throw wine_test::Stop{};                                                      \
        }                                                                                 \
    } while (false)

// Wine lacks what the case needs: say which call, end the case as skipped.
#define SKIP_CASE(why)                                                                    \
    do {                                                                                  \
        wine_test::current().skipped = (why);                                             \
        throw wine_test::Stop{};                                                          \
    } while (false)

#define WINE_TEST_MAIN()                                                                  \
    int wmain() { return wine_test::run_all(); }
