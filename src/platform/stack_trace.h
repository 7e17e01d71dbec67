#pragma once
// The platform's unwinder behind two functions, for the stack traces of the
// log. Needs no window system, so CMake builds exactly one backend:
// stack_trace_posix.cpp (glibc's backtrace and dladdr), stack_trace_windows.cpp
// (CaptureStackBackTrace and DbgHelp; Qt-free, run under Wine by the tests)
// or stack_trace_null.cpp (no frames). Qt-free.
#include <string>
#include <typeinfo>

// The calling thread's stack, innermost frame first, one "  at ..." line per
// frame; `skip` drops that many frames above the caller.
std::string capture_stack_trace(int skip = 0);

// A readable name of a type ("OverlayError"), for log lines.
std::string readable_type_name(const std::type_info &type);
