#include "platform/pointer_visibility_winapi.h"

#include <array>

namespace winapi {
namespace {

// The OCR_ ids of the standard cursors (winuser.h with OEMRESOURCE).
constexpr std::array<DWORD, 13> SYSTEM_CURSORS = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                                  32644, 32645, 32646, 32648, 32649, 32650};
constexpr int BLANK_SIDE = 32;

DWORD last_error_or(DWORD fallback)
{
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

} // namespace

HCURSOR make_blank_cursor()
{
    // AND mask all ones, XOR mask all zeros: the screen shows through.
    std::array<BYTE, BLANK_SIDE * BLANK_SIDE / 8> and_mask{};
    std::array<BYTE, BLANK_SIDE * BLANK_SIDE / 8> xor_mask{};
    and_mask.fill(0xff);
    return CreateCursor(GetModuleHandleW(nullptr), 0, 0, BLANK_SIDE, BLANK_SIDE, and_mask.data(), xor_mask.data());
}

DWORD hide_system_pointer()
{
    HCURSOR blank = make_blank_cursor();
    if (!blank)
        return last_error_or(ERROR_INVALID_HANDLE);
    DWORD result = ERROR_SUCCESS;
    for (const DWORD id : SYSTEM_CURSORS) {
        // SetSystemCursor takes the handle over and destroys it: one copy each.
        HCURSOR copy = reinterpret_cast<HCURSOR>(CopyImage(blank, IMAGE_CURSOR, 0, 0, 0));
        if (!copy) {
            result = last_error_or(ERROR_INVALID_HANDLE);
            break;
        }
        if (!SetSystemCursor(copy, id)) {
            result = last_error_or(ERROR_INVALID_PARAMETER);
            DestroyCursor(copy);
            break;
        }
    }
    DestroyCursor(blank);
    if (result != ERROR_SUCCESS)
        show_system_pointer();
    return result;
}

DWORD show_system_pointer()
{
    if (!SystemParametersInfoW(SPI_SETCURSORS, 0, nullptr, 0))
        return last_error_or(ERROR_INVALID_FUNCTION);
    return ERROR_SUCCESS;
}

} // namespace winapi
