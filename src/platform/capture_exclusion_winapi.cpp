/*
 * Checks the running Windows version, then sets the display affinity that leaves a window out of
 * captures. An unsupported system is not an error: it gives ERROR_SUCCESS with `excluded` false,
 * so a caller has to look at both.
 */
#include "platform/capture_exclusion_winapi.h"

namespace winapi {
namespace {
using RtlGetVersionFn = LONG(WINAPI *)(OSVERSIONINFOW *);
} // namespace

bool supports_capture_exclusion()
{
    // GetVersionEx reports what the manifest claims; the kernel's own
    // version call does not.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return false;
    const auto get_version =
        reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void *>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!get_version)
        return false;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    // The result is an NTSTATUS, where 0 means success.
    if (get_version(&version) != 0)
        return false;
    // Build 19045 passes and 18363 does not; Windows 11 still reports major version 10.
    return version.dwMajorVersion > 10 || (version.dwMajorVersion == 10 && version.dwBuildNumber >= 19041);
}

DWORD exclude_from_capture(HWND window, bool &excluded)
{
    constexpr DWORD EXCLUDE_FROM_CAPTURE = 0x00000011; // WDA_EXCLUDEFROMCAPTURE
    excluded = false;
    if (!supports_capture_exclusion())
        return ERROR_SUCCESS;
    if (!SetWindowDisplayAffinity(window, EXCLUDE_FROM_CAPTURE))
        {
        const DWORD error = GetLastError();
        // A failure that left no error code must not be returned as success.
        return error != ERROR_SUCCESS ? error : ERROR_INVALID_PARAMETER;
    }
    excluded = true;
    return ERROR_SUCCESS;
}

} // namespace winapi
