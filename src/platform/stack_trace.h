#pragma once
// The platform's unwinder behind two functions, for the stack traces of the
// log. Needs no window system, so CMake builds exactly one backend:
// stack_trace_posix.cpp (glibc's backtrace and dladdr), stack_trace_windows.cpp
// (CaptureStackBackTrace and DbgHelp; Qt-free, run under Wine by the tests)
// or stack_trace_null.cpp (no frames). Qt-free.
//
// The program's errors and log (utils) sit below this layer: they reach the
// unwinder through the hook of utils/stack_capture.h, which
// install_stack_traces() fills. stack_trace_startup.cpp calls it before main
// in every program that links the core, so no program can forget it.
#include <string>
#include <typeinfo>

// The calling thread's stack, innermost frame first, one "  at ..." line per
// frame; `skip` drops that many frames above the caller.
std::string capture_stack_trace(int skip = 0);

// A readable name of a type ("OverlayError"), for log lines.
std::string readable_type_name(const std::type_info &type);

namespace platform {

// Hands capture_stack_trace and readable_type_name to utils'
// install_stack_capture.
void install_stack_traces();

}  // namespace platform
