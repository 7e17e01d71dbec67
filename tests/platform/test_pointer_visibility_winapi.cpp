// The Win32 core of hiding the pointer under Wine: the system arrow becomes
// blank and the user's scheme comes back.
#include "platform/pointer_visibility_winapi.h"

#include "wine_test.h"

#include <vector>

namespace {

// Whether `cursor` leaves every pixel as it is (monochrome: AND mask all
// ones over an XOR mask of zeros; colour: fully transparent).
bool is_blank(HCURSOR cursor)
{
    ICONINFO info{};
    if (!cursor || !GetIconInfo(cursor, &info))
        return false;
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof(mask), &mask);
    std::vector<BYTE> bits(static_cast<std::size_t>(mask.bmWidthBytes) * mask.bmHeight);
    GetBitmapBits(info.hbmMask, static_cast<LONG>(bits.size()), bits.data());
    bool blank = !info.hbmColor;
    if (blank) {
        // The lower half is the XOR mask.
        const std::size_t half = bits.size() / 2;
        for (std::size_t i = 0; i < bits.size(); ++i)
            blank = blank && bits[i] == (i < half ? 0xff : 0x00);
    }
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return blank;
}

HCURSOR system_arrow()
{
    return static_cast<HCURSOR>(LoadImageW(nullptr, MAKEINTRESOURCEW(32512), IMAGE_CURSOR, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

} // namespace

WINE_TEST(blank_cursor_shows_nothing)
{
    HCURSOR blank = winapi::make_blank_cursor();
    REQUIRE(blank != nullptr);
    CHECK(is_blank(blank));
    ICONINFO info{};
    REQUIRE(GetIconInfo(blank, &info));
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof(mask), &mask);
    CHECK_EQ(mask.bmWidth, 32L);
    CHECK_EQ(mask.bmHeight, 64L); // AND over XOR
    DeleteObject(info.hbmMask);
    DestroyCursor(blank);
    CHECK(!is_blank(system_arrow())); // the check can tell a real cursor
}

WINE_TEST(hide_then_show_brings_the_arrow_back)
{
    REQUIRE(!is_blank(system_arrow()));
    const DWORD hidden = winapi::hide_system_pointer();
    if (hidden == ERROR_SUCCESS && !is_blank(system_arrow())) {
        winapi::show_system_pointer();
        SKIP_CASE("this Wine keeps its own system cursors (SetSystemCursor is a stub)");
    }
    CHECK_EQ(hidden, static_cast<DWORD>(ERROR_SUCCESS));
    CHECK(is_blank(system_arrow()));
    const DWORD shown = winapi::show_system_pointer();
    if (shown == ERROR_INVALID_SPI_VALUE)
        SKIP_CASE("this Wine cannot reload the cursor scheme (SPI_SETCURSORS)");
    CHECK_EQ(shown, static_cast<DWORD>(ERROR_SUCCESS));
    CHECK(!is_blank(system_arrow()));
}

WINE_TEST(show_without_a_hide_is_harmless)
{
    // What start-up does to undo a hide a crashed run left behind.
    const DWORD shown = winapi::show_system_pointer();
    if (shown == ERROR_INVALID_SPI_VALUE || shown == ERROR_CALL_NOT_IMPLEMENTED)
        SKIP_CASE("this Wine cannot reload the cursor scheme (SPI_SETCURSORS)");
    CHECK_EQ(shown, static_cast<DWORD>(ERROR_SUCCESS));
    CHECK(!is_blank(system_arrow()));
}

WINE_TEST_MAIN()
