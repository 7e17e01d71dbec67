#include "utils/exceptions.h"

#include "platform/stack_trace.h"

LumidrawError::LumidrawError(const std::string &message)
    : std::runtime_error(message), _stack_trace(capture_stack_trace(1)) {}
