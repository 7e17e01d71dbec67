#pragma once
// Platform unwinder behind one function: stacktrace_posix.cpp or
// stacktrace_windows.cpp is compiled, chosen by CMake.
#include <string>

// The calling thread's stack, innermost frame first, one "  at ..." line per
// frame; `skip` drops that many frames above the caller.
std::string capture_stack_trace(int skip = 0);
