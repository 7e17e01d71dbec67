#pragma once
// Platform unwinder behind one function: stacktrace_posix.cpp or
// stacktrace_windows.cpp is compiled, chosen by CMake.
#include <string>
#include <typeinfo>

// The calling thread's stack, innermost frame first, one "  at ..." line per
// frame; `skip` drops that many frames above the caller.
std::string capture_stack_trace(int skip = 0);

// A readable name of a type ("OverlayError"), for log lines.
std::string readable_type_name(const std::type_info &type);
