/*
 * Fills the trace only if a capture function is installed; otherwise it stays empty.
 */
#include "utils/exceptions.h"

#include "utils/stack_capture.h"

LumidrawError::LumidrawError(const std::string &message) : std::runtime_error(message)
{
    if (const auto capture = installed_stack_capture().capture)
        _stack_trace = capture(1);
}
