/*
 * Builds stack traces from backtrace, naming each frame through dladdr and the C++ demangler, and
 * makes type names readable with the same demangler.
 */
#include "platform/stack_trace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <sstream>

namespace {

std::string frame_name(void *address)
{
    Dl_info info{};
    // dladdr can find the module but no symbol; the line then shows the raw address and the
    // module's file.
    if (dladdr(address, &info) == 0 || info.dli_sname == nullptr) {
        std::ostringstream out;
        out << address;
        if (info.dli_fname != nullptr)
            out << " in " << info.dli_fname;
        return out.str();
    }
    int status = 0;
    char *demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : info.dli_sname;
    // The demangler allocates with malloc, so its result is freed here, after the copy into name.
    // Freeing null is harmless.
    std::free(demangled);
    return name;
}

} // namespace

std::string capture_stack_trace(int skip)
{
    void *frames[64];
    const int count = backtrace(frames, 64);
    std::ostringstream out;
    // Frame 0 is this function itself; with skip 2 the output starts at frame 3.
    for (int i = 1 + skip; i < count; ++i)
        out << "  at " << frame_name(frames[i]) << '\n';
    return out.str();
}

std::string readable_type_name(const std::type_info &type)
{
    int status = 0;
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : type.name();
    std::free(demangled);
    return name;
}
