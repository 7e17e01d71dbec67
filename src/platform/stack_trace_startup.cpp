// Compiled into every executable that links the core (an interface source of
// lumidraw_core): a static library would drop an unreferenced initialiser.
#include "platform/stack_trace.h"

namespace {

[[maybe_unused]] const bool stack_traces_installed = (platform::install_stack_traces(), true);

} // namespace
