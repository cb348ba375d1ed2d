// The Win32 services: profile values in a directory with a non-ASCII name, files in the ANSI
// code page, and screen copies that keep what lies off the screen.
#include "platform/win32/win32_api.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/pointer_pixel.h"
#include "platform/win32/dib_pixel.h"
#include "platform/win32/unicode.h"
#include "tests/windows/product_services.h"
#include "tests/windows/wide_directory.h"

namespace zephalin {
namespace {

using platform::win32::to_utf8;

// Runs the product's composed services on real files and on the real screen. The profile tests put
// exact bytes or values into a directory of their own and read them back through the services. The
// screen tests open windows of known colours and compare what the services sample with what should
// be visible, polling with a deadline because windows do not appear at once. They need a desktop,
// and nothing else may cover the sampled points meanwhile.
class ProfileTest : public ::testing::Test {
  protected:
    std::string path(std::wstring_view name) const { return directory_.utf8(name); }
    // Stores the bytes just as given, with no conversion, so a test decides the encoding;
    // CREATE_ALWAYS replaces what an earlier call wrote.
    void write_bytes(std::wstring_view name, std::string_view bytes) {
        const HANDLE handle = CreateFileW(directory_.file(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(handle);
    }

    testing::ProductServices product_;
    // Refers into product_, which must therefore be declared before it.
    platform::Services& services = product_.services;
    const testing::WideDirectory directory_{L"Zephalin プロファイル "};
};

TEST_F(ProfileTest, ValuesWrittenUnderANonAsciiDirectoryReadBack) {
    const std::string file = path(L"ColorPalette_海.ini");
    ASSERT_TRUE(services.WritePrivateProfileString("ColorPalette", "Palette0", "255", file));
    ASSERT_TRUE(services.WritePrivateProfileString("ColorPalette", "Palette1", "x", file));
    EXPECT_EQ(services.GetPrivateProfileString("ColorPalette", "Palette0", "未設定", 1024, file),
              "255");
    // Section and key are found whatever their case.
    EXPECT_EQ(services.GetPrivateProfileString("colorpalette", "PALETTE1", "未設定", 1024, file),
              "x");
    EXPECT_EQ(services.GetPrivateProfileString("ColorPalette", "Palette2", "未設定", 1024, file),
              "未設定");
    EXPECT_TRUE(services.file_exists(file));
    const std::vector<std::string> listed =
        services.list_files(directory_.utf8(), "ColorPalette_*.ini");
    // The listing holds bare names without the directory, and the non-ASCII part has to match the
    // * as well.
    EXPECT_EQ(listed, std::vector<std::string>{to_utf8(L"ColorPalette_海.ini")});
    EXPECT_TRUE(services.delete_file(file));
    EXPECT_FALSE(services.file_exists(file));
}

TEST_F(ProfileTest, AReadOnlyFileIsNeverWritten) {
    const std::string before = "[ColorPalette]\r\nPalette0=1\r\n";
    write_bytes(L"ColorPalette.ini", before);
    const std::wstring wide = directory_.file(L"ColorPalette.ini");
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string file = to_utf8(wide);
    const platform::ProfileEntry entries[] = {{"ColorPalette", "Palette0", "2"},
                                              {"ColorPalette", "Palette1", "3"}};
    EXPECT_FALSE(services.WritePrivateProfileString("ColorPalette", "Palette0", "2", file));
    EXPECT_FALSE(services.WritePrivateProfileStrings(entries, file));
    EXPECT_EQ(services.GetPrivateProfileString("ColorPalette", "Palette0", "未設定", 1024, file),
              "1");
    std::ifstream in(wide.c_str(), std::ios::binary);
    // The whole file is compared byte for byte, so a batch that wrote only its new Palette1 would
    // show too.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    in.close();
    // Windows does not delete a file while it is marked read-only, so the mark goes before the
    // fixture removes the directory.
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Names written by hand in an older editor are in the ANSI code page, not UTF-8.
TEST_F(ProfileTest, AValueThatIsNotUtf8IsReadInTheAnsiCodePage) {
    struct Case {
        UINT code_page;
        std::string_view stored;
        // Counts bytes and includes the terminating null, so 5 leaves room for four bytes of text.
        std::int32_t size;
        std::string_view expected;  // UTF-8
    };
    // Longer than the buffer, with the cut after 1023 bytes between two bytes that UTF-8
    // would take for one character: Ç° in 1252, 燿 and the lead byte of あ in 932.
    const std::string long_1252 =
        "caf\xE9 " + std::string(1017, 'a') + "\xC7\xB0" + std::string(975, 'b');
    // 5 + 1017 + 1 = 1023 bytes in the code page. The cut splits C7 B0, which are two characters
    // in 1252, so Ç stays and ° goes.
    const std::string long_1252_read = "café " + std::string(1017, 'a') + "Ç";
    const std::string long_932 =
        "\x82\xA0" + std::string(1019, 'a') + "\xE0\xA0\x82\xA0" + std::string(975, 'b');
    // 2 + 1019 + 2 = 1023 bytes, so the cut falls right after 燿. Read as UTF-8, E0 A0 82 would be
    // one character reaching across it.
    const std::string long_932_read = "あ" + std::string(1019, 'a') + "燿";
    // The three kana take two bytes each. Size 6 leaves five bytes, which end in half of the
    // third, so two remain; size 4 leaves three bytes and one remains.
    const Case cases[] = {
        {1252, "caf\xE9 cr\xE8me", 1024, "café crème"},
        {1252, "caf\xE9 cr\xE8me", 5, "café"},  // four bytes in the code page
        {1252, long_1252, 1024, long_1252_read},
        {932, "\x82\xA0\x82\xA2\x82\xA4", 1024, "あいう"},
        {932, "\x82\xA0\x82\xA2\x82\xA4", 6, "あい"},  // never half a character
        {932, "\x82\xA0\x82\xA2\x82\xA4", 4, "あ"},
        {932, long_932, 1024, long_932_read},
    };
    bool tried = false;
    for (const Case& c : cases) {
        // The service decodes with the system's own code page, so only the cases written for that
        // one can hold.
        if (c.code_page != GetACP()) continue;
        tried = true;
        write_bytes(L"ColorName.ini", "[ColorName]\r\n#ff0000=" + std::string(c.stored) + "\r\n");
        EXPECT_EQ(services.GetPrivateProfileString("ColorName", "#ff0000", "未設定", c.size,
                                                   path(L"ColorName.ini")),
                  c.expected)
            << c.size;
    }
    if (!tried) GTEST_SKIP() << "no case for code page " << GetACP();
}

TEST_F(ProfileTest, Utf8ValuesAreCutOnCharacterBoundaries) {
    write_bytes(L"ColorName.ini", "[ColorName]\r\n#00ff00=緑色\r\n");
    const std::string file = path(L"ColorName.ini");
    EXPECT_EQ(services.GetPrivateProfileString("ColorName", "#00ff00", "未設定", 1024, file),
              "緑色");
    // Both characters take three bytes in UTF-8. Size 6 leaves five, so the second does not fit
    // and is dropped whole.
    EXPECT_EQ(services.GetPrivateProfileString("ColorName", "#00ff00", "未設定", 6, file), "緑");
}

TEST(DibPixel, TurnsDibPixelsIntoColorValues) {
    // A DIB pixel is 0x00RRGGBB and a colour value 0x00BBGGRR, so red and blue change places: FF
    // 80 00 becomes 00 80 FF.
    EXPECT_EQ(platform::win32::color_from_bgra(0x00FF8000u), 0x000080FF);  // orange
    EXPECT_EQ(platform::win32::color_from_bgra(0xFF123456u), 0x00563412);  // alpha dropped
}

// The part of a capture off every monitor keeps the buffer's cleared pixels; the part on one
// holds what the screen shows there.
TEST(ScreenCapture, KeepsTheClearedPixelsOffTheScreen) {
    testing::ProductServices product;
    platform::Services& services = product.services;
    constexpr platform::Color kCleared = 0x00123457;
    constexpr std::int32_t kSide = 16;
    std::vector<std::int32_t> pixels(std::size_t{kSide} * kSide, kCleared);
    // The virtual screen covers all monitors, and its corner is negative when one lies left of or
    // above the primary.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const platform::Hwnd desktop = services.GetDesktopWindow();
    const platform::Hdc screen = services.GetDC(desktop);
    ASSERT_NE(screen, 0u);
    // The source starts 8 pixels left of and above the corner, so columns and rows 0 to 7 lie off
    // the screen and pixel (8, 8) is the corner itself.
    EXPECT_TRUE(services.BitBlt({pixels.data(), kSide, kSide}, 0, 0, kSide, kSide, screen,
                                left - kSide / 2, top - kSide / 2, SRCCOPY));
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const platform::Color got = pixels[static_cast<std::size_t>(y) * kSide + x];
            if (x < kSide / 2 || y < kSide / 2) {
                EXPECT_EQ(got, kCleared) << x << "," << y;
            } else {
                // Read after the copy was made, so the match needs that corner of the screen to
                // stay unchanged in between.
                EXPECT_EQ(got, services.GetPixel(screen, left + x - kSide / 2, top + y - kSide / 2))
                    << x << "," << y;
            }
        }
    }
    services.ReleaseDC(desktop, screen);
}

// A plain window filled with one colour, on top of the others.
class ColourWindow {
  public:
    ColourWindow(RECT rect, COLORREF colour) {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"ZephalinTestColour";
        // For a second window the class already exists; the call then fails, its result is ignored
        // and the first registration serves both.
        RegisterClassExW(&window_class);
        // WS_POPUP without a border style has no frame, so the whole of rect takes the colour.
        window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, window_class.lpszClassName, L"",
                                  WS_POPUP, rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, window_class.hInstance,
                                  nullptr);
        brush_ = CreateSolidBrush(colour);
        // The background brush belongs to the class, which all these windows share. Each window
        // must therefore be painted before the next one is made; UpdateWindow below paints it at
        // once.
        SetClassLongPtrW(window_, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush_));
        ShowWindow(window_, SW_SHOWNOACTIVATE);
        UpdateWindow(window_);
        GdiFlush();
    }
    ~ColourWindow() {
        DestroyWindow(window_);
        DeleteObject(brush_);
    }
    ColourWindow(const ColourWindow&) = delete;
    ColourWindow& operator=(const ColourWindow&) = delete;
    platform::Hwnd handle() const { return reinterpret_cast<platform::Hwnd>(window_); }
    HWND native() const { return window_; }

  private:
    HWND window_ = nullptr;
    HBRUSH brush_ = nullptr;
};

// What the user sees: where another window covers the sampled one, its colour.
TEST(ScreenPixels, AWindowsPixelIsReadWhereTheScreenShowsIt) {
    testing::ProductServices product;
    platform::Services& services = product.services;
    // The squares overlap from 150 to 200, and the later window lies on top. So (120, 120) shows
    // only this one, while (170, 170) lies in both.
    const ColourWindow below({100, 100, 200, 200}, RGB(255, 128, 0));
    const ColourWindow above({150, 150, 250, 250}, RGB(0, 64, 255));
    // Wait for the X server to show both: poll, with a deadline.
    const DWORD deadline = GetTickCount() + 5000;
    const platform::Hdc dc = services.GetWindowDC(below.handle());
    platform::Rect rect;
    ASSERT_TRUE(services.GetWindowRect(below.handle(), rect));
    // A window DC counts from the window's own corner: screen point 170 is 70 in a window that
    // starts at 100.
    const auto sample = [&](int x, int y) {
        return services.GetPixel(dc, x - rect.left, y - rect.top);
    };
    while ((sample(120, 120) != 0x000080FF || sample(170, 170) != 0x00FF4000) &&
           GetTickCount() < deadline) {
        // The windows belong to this thread, so their paint messages are handled only if the wait
        // itself dispatches them.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(10);
    }
    EXPECT_EQ(sample(120, 120), 0x000080FF);  // the sampled window's own colour
    EXPECT_EQ(sample(170, 170), 0x00FF4000);  // covered there by the other window
    services.ReleaseDC(below.handle(), dc);
}

// A still pointer keeps the window found under it: what moves or goes away there must still
// read as what the screen shows.
TEST(ScreenPixels, UnderAStillPointerTheSampleFollowsWindowsThatMoveOrClose) {
    testing::ProductServices product;
    platform::Services& services = product.services;
    const ColourWindow back({300, 300, 500, 500}, RGB(0, 64, 255));
    // Optional, so that the window can be closed and made anew in the middle of the test.
    std::optional<ColourWindow> front;
    front.emplace(RECT{350, 350, 450, 450}, RGB(255, 128, 0));
    // The point (400, 400) lies inside both windows, with front on top.
    ASSERT_TRUE(SetCursorPos(400, 400));
    // Returns the last colour read, expected or not, so a timeout shows in the failure what was
    // really there.
    const auto becomes = [&](platform::Color expected) {
        const DWORD deadline = GetTickCount() + 5000;
        platform::Color got = platform::pixel_under_pointer(services);
        while (got != expected && GetTickCount() < deadline) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            Sleep(10);
            got = platform::pixel_under_pointer(services);
        }
        return got;
    };
    EXPECT_EQ(becomes(0x000080FF), 0x000080FF);
    // SWP_NOSIZE makes the call ignore the width and height given.
    SetWindowPos(front->native(), nullptr, 320, 320, 100, 100,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);  // now 320..420: still there
    EXPECT_EQ(becomes(0x000080FF), 0x000080FF);
    // Now 100 to 200, so back is what lies under the pointer.
    SetWindowPos(front->native(), nullptr, 100, 100, 0, 0,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);  // away from the pointer
    EXPECT_EQ(becomes(0x00FF4000), 0x00FF4000);
    front.emplace(RECT{350, 350, 450, 450}, RGB(255, 128, 0));
    EXPECT_EQ(becomes(0x000080FF), 0x000080FF);
    // Destroys the window while the pointer rests on it, so a sample that held on to the old
    // window would not turn to back's colour.
    front.reset();
    EXPECT_EQ(becomes(0x00FF4000), 0x00FF4000);
}

}  // namespace
}  // namespace zephalin
