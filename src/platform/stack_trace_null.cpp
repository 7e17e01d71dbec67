#include "platform/stack_trace.h"

// No unwinder on this system: the log shows the message without frames.
std::string capture_stack_trace(int)
{
    return {};
}

std::string readable_type_name(const std::type_info &type)
{
    return type.name();
}
