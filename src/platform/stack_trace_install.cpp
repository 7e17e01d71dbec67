/*
 * Registers the linked backend's stack capture and type naming functions with utils.
 */
#include "platform/stack_trace.h"

#include "utils/stack_capture.h"

namespace platform {

void install_stack_traces()
{
    install_stack_capture({&capture_stack_trace, &readable_type_name});
}

}  // namespace platform
