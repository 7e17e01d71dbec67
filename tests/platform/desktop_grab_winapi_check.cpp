// Built with a Windows cross compiler so that the Win32 desktop grab and the
// capture exclusion compile and link on their own; where Wine is at hand the
// program also runs and prints what the grab saw.
#include "platform/capture_exclusion_winapi.h"
#include "platform/desktop_grab_winapi.h"

#include <cstdio>

int main()
{
    winapi::DesktopGrabber grabber;
    winapi::DesktopImage image;
    const char *failed_call = "";
    const DWORD error = grabber.grab(image, failed_call);
    if (error != ERROR_SUCCESS) {
        std::printf("grab failed in %s: %lu\n", failed_call, static_cast<unsigned long>(error));
        return 1;
    }
    std::printf("virtual screen %ldx%ld at (%ld, %ld), %zu monitor(s)\n", image.bounds.width, image.bounds.height,
                image.bounds.left, image.bounds.top, image.monitors.size());
    for (const winapi::PhysicalRect &m : image.monitors)
        std::printf("monitor %ldx%ld at (%ld, %ld)\n", m.width, m.height, m.left, m.top);
    // A second grab reuses the bitmap.
    const unsigned char *first = image.bits;
    if (grabber.grab(image, failed_call) != ERROR_SUCCESS || image.bits != first) {
        std::printf("second grab did not reuse the bitmap\n");
        return 1;
    }
    bool excluded = false;
    const DWORD exclusion = winapi::exclude_from_capture(GetConsoleWindow(), excluded);
    std::printf("capture exclusion supported: %d, console window excluded: %d (error %lu)\n",
                winapi::supports_capture_exclusion() ? 1 : 0, excluded ? 1 : 0, static_cast<unsigned long>(exclusion));
    return image.monitors.empty() ? 1 : 0;
}
