/*
 * Keeps the two installed functions in atomics, so one thread can install them while another reads
 * without a lock; each pointer is swapped on its own, not as a pair.
 */
#include "utils/stack_capture.h"

#include <atomic>

namespace {

// Constant-initialised, so installing from a static initialiser is safe.
constinit std::atomic<std::string (*)(int)> capture_function{nullptr};
constinit std::atomic<std::string (*)(const std::type_info &)> type_name_function{nullptr};

} // namespace

void install_stack_capture(StackCapture functions)
{
    capture_function.store(functions.capture, std::memory_order_release);
    type_name_function.store(functions.type_name, std::memory_order_release);
}

StackCapture installed_stack_capture()
{
    return {capture_function.load(std::memory_order_acquire), type_name_function.load(std::memory_order_acquire)};
}
