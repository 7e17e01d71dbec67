/*
 * Captures the calling thread's return addresses and resolves them to names with DbgHelp, falling
 * back to the raw address. Symbol handling is set up on the first capture, and lookups from
 * different threads take turns on one lock.
 */
#include "platform/stack_trace.h"

#include "platform/winapi.h"

#include <dbghelp.h>

#if defined(__GNUC__)
#include <cxxabi.h>

#include <cstdlib>
#endif

#include <mutex>
#include <sstream>

std::string capture_stack_trace(int skip)
{
    static std::once_flag initialised;
    static std::mutex dbghelp_lock; // DbgHelp is single-threaded
    // DbgHelp must be initialised once per process before any lookup; call_once makes threads that
    // arrive together wait for it.
    std::call_once(initialised, [] {
        SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
        SymInitialize(GetCurrentProcess(), nullptr, TRUE);
    });

    void *frames[64];
    // The 1 leaves out this function's own frame. Only the lookups below need the lock, so the
    // capture runs before it is taken.
    const USHORT count = CaptureStackBackTrace(static_cast<DWORD>(1 + skip), 64, frames, nullptr);

    std::lock_guard<std::mutex> guard(dbghelp_lock);
    // SYMBOL_INFO ends in a name of variable length, so 256 extra bytes follow it for up to 255
    // characters and a null.
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + 256];
    auto *symbol = reinterpret_cast<SYMBOL_INFO *>(buffer);
    std::ostringstream out;
    for (USHORT i = 0; i < count; ++i) {
        // SymFromAddr reads both sizes from the structure, so they must be set before the call.
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = 255;
        DWORD64 displacement = 0;
        out << "  at ";
        if (SymFromAddr(GetCurrentProcess(), reinterpret_cast<DWORD64>(frames[i]), &displacement, symbol))
            out << symbol->Name;
        else
            out << frames[i];
        out << '\n';
    }
    return out.str();
}

std::string readable_type_name(const std::type_info &type)
{
#if defined(__GNUC__)
    // MinGW's names are mangled like GCC's.
    int status = 0;
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : type.name();
    std::free(demangled);
    return name;
#else
    // MSVC's read "class OverlayError".
    std::string name = type.name();
    // Only a leading prefix is cut: "class OverlayError" loses 6 characters and becomes
    // "OverlayError".
    for (const char *prefix : {"class ", "struct "})
        if (name.rfind(prefix, 0) == 0)
            return name.substr(std::char_traits<char>::length(prefix));
    return name;
#endif
}
