#pragma once
// Where errors and the log get their stacks from. utils sits below the
// platform layer, which owns the unwinder, so the platform hands it over at
// start-up (platform/stack_trace.h). Until then errors carry no frames and
// type names are the compiler's own.
#include <string>
#include <typeinfo>

struct StackCapture {
    // The calling thread's stack, innermost frame first, one "  at ..." line
    // per frame; `skip` drops that many frames above the caller. Call it
    // directly from the frame that wants to be first but `skip`.
    std::string (*capture)(int skip) = nullptr;
    // A readable name of a type ("OverlayError").
    std::string (*type_name)(const std::type_info &type) = nullptr;
};

// Replaces the installed functions; safe from any thread.
void install_stack_capture(StackCapture functions);
StackCapture installed_stack_capture();
