// What Zephalin.exe carries: its version record, its manifest and its icon.
#include "platform/win32/win32_api.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/dib_pixel.h"

namespace zephalin {
namespace {

// Opens the Zephalin.exe that lies in the test program's own directory and checks the resources in
// it. The version tests read the file by its path, while the icon and manifest tests use the
// module handle that ResourcesTest loads before each test and frees after it. The icon is examined
// twice over: as raw directory bytes, and as the images Windows loads from it, whose colour and
// mask bitmaps pixels_of turns into comparable 32-bit values.
std::wstring program_path() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    // The + 1 keeps the separator. With no separator at all, npos + 1 wraps to 0 and the bare file
    // name is left.
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"Zephalin.exe";
}

// A bitmap's pixels as 32-bit DIB values, top row first.
std::vector<std::uint32_t> pixels_of(HBITMAP bitmap, int side) {
    BITMAPINFO format = platform::win32::top_down_dib(side, side);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side * side));
    const HDC dc = GetDC(nullptr);
    // A one-bit mask also comes out as 32-bit values, set bits white and clear bits black, which
    // is why the tests compare mask pixels with 0xFFFFFF.
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(side), pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return pixels;
}

class ResourcesTest : public ::testing::Test {
  protected:
    // Mapped as data, the program runs none of its code and loads none of its imports, yet the
    // resource functions and LoadImageW accept the handle.
    ResourcesTest()
        : module_(LoadLibraryExW(program_path().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ResourcesTest() override {
        // The destructor also runs when SetUp has failed, and the handle is null then.
        if (module_) FreeLibrary(module_);
    }
    // A fatal failure here keeps the test body from running, so the bodies use module_ without
    // checking it.
    void SetUp() override { ASSERT_NE(module_, nullptr) << "Zephalin.exe beside the tests"; }

    HMODULE module_;
};

TEST_F(ResourcesTest, FileAndProductVersionAreTheProjects) {
    const std::wstring path = program_path();
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // VerQueryValueW returns a pointer into data, so data must outlive each use of fixed and text.
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG takes the low word first. Version 1.2.3 would give 0x00010002 here and 0x00030000
    // below, with the fourth part zero.
    const DWORD expected_ms = MAKELONG(ZEPHALIN_VERSION_MINOR, ZEPHALIN_VERSION_MAJOR);
    const DWORD expected_ls = MAKELONG(0, ZEPHALIN_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, expected_ms);
    EXPECT_EQ(fixed->dwFileVersionLS, expected_ls);
    EXPECT_EQ(fixed->dwProductVersionMS, expected_ms);
    EXPECT_EQ(fixed->dwProductVersionLS, expected_ls);

    wchar_t* text = nullptr;
    // The hexadecimal part of the path picks one language and code page block; strings stored
    // under a different block are not found.
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(std::wstring(text), std::to_wstring(ZEPHALIN_VERSION_MAJOR) + L"." +
                                      std::to_wstring(ZEPHALIN_VERSION_MINOR) + L"." +
                                      std::to_wstring(ZEPHALIN_VERSION_PATCH) + L".0");
}

TEST_F(ResourcesTest, TheVersionRecordNamesItsMakersAndItsCopyright) {
    const std::wstring path = program_path();
    std::vector<unsigned char> data(GetFileVersionInfoSizeW(path.c_str(), nullptr));
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data()));
    // A missing string comes back empty, so the comparison below fails with a readable message and
    // no unset pointer is read.
    const auto value = [&](const wchar_t* name) {
        wchar_t* text = nullptr;
        UINT length = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&text), &length))
            return std::wstring();
        return std::wstring(text);
    };
    EXPECT_EQ(value(L"CompanyName"), L"The Zephalin authors");
    // Position 0 means the text begins so. What stands between this and the authors' name is left
    // open.
    EXPECT_EQ(value(L"LegalCopyright").find(L"Copyright (c) "), 0u) << value(L"LegalCopyright");
    EXPECT_NE(value(L"LegalCopyright").find(L"The Zephalin authors"), std::wstring::npos);
}

// Each size a shell asks for at 100 to 200 % and the large views: none stretched from another.
TEST_F(ResourcesTest, TheIconHoldsAnImageForEachSizeTheShellShows) {
    const HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_NE(found, nullptr);
    const auto* bytes =
        static_cast<const unsigned char*>(LockResource(LoadResource(module_, found)));
    // An icon group is a 6-byte header followed by 14 bytes for each image; the count is the
    // little-endian word at offset 4. Six images make 6 + 14 * 6 = 90 bytes.
    const std::size_t count = bytes[4] | bytes[5] << 8;
    ASSERT_EQ(SizeofResource(module_, found), 6 + 14 * count);
    std::vector<int> sides;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* entry = bytes + 6 + 14 * i;
        EXPECT_EQ(entry[0], entry[1]) << "image " << i << " is not square";
        // Width and height have one byte each, which cannot hold 256, so the format stores it as
        // 0.
        sides.push_back(entry[0] == 0 ? 256 : entry[0]);
    }
    EXPECT_EQ(sides, (std::vector<int>{16, 20, 24, 32, 48, 256}));
}

// Joins the loaded module of ResourcesTest with GetParam, which gives the side to test.
class IconSizeTest : public ResourcesTest, public ::testing::WithParamInterface<int> {};

// At every size the same four squares: each quarter's middle its colour, the margins and the
// gaps between the squares transparent, and the whole the same mirrored either way.
TEST_P(IconSizeTest, ShowsTheFourSquaresAtItsOwnSize) {
    const int side = GetParam();
    const auto icon = static_cast<HICON>(
        LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    // GetIconInfo makes new bitmaps that the caller must delete; they are separate from the icon,
    // which needs its own DestroyIcon.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP shape{};
    GetObjectW(info.hbmColor, sizeof shape, &shape);
    EXPECT_EQ(shape.bmWidth, side);
    const std::vector<std::uint32_t> color = pixels_of(info.hbmColor, side);
    const std::vector<std::uint32_t> mask = pixels_of(info.hbmMask, side);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    const auto at = [side](int x, int y) { return static_cast<std::size_t>(y) * side + x; };
    // A white mask pixel lets the background through, so opaque means any other value.
    const auto opaque = [&](int x, int y) { return (mask[at(x, y)] & 0xFFFFFF) != 0xFFFFFF; };

    // Side 16 gives low 4, high 11 and middle 8; side 20 gives 5, 14 and 10. low and high always
    // add up to side - 1, so they mirror each other.
    const int low = side / 4;
    const int high = side - 1 - side / 4;
    const int middle = side / 2;
    const struct {
        int x, y;
        std::uint32_t rgb;  // as a DIB holds them
    } squares[] = {
        {low, low, 0xFF0000}, {high, low, 0x00FF00}, {low, high, 0x0000FF}, {high, high, 0xFFFF00}};
    for (const auto& square : squares) {
        EXPECT_TRUE(opaque(square.x, square.y)) << square.x << "," << square.y;
        EXPECT_EQ(color[at(square.x, square.y)] & 0xFFFFFF, square.rgb)
            << square.x << "," << square.y;
    }
    // Two corners, the centre where the gaps cross, a point in each of two gaps, and a point on
    // the left and the bottom edge.
    for (const auto& [x, y] : {std::pair{0, 0},
                               {side - 1, side - 1},
                               {middle, middle},
                               {middle, low},
                               {low, middle},
                               {0, low},
                               {low, side - 1}})
        EXPECT_FALSE(opaque(x, y)) << x << "," << y;
    // ASSERT ends the test at the first pixel that differs; at side 256 a wrong shape could
    // otherwise report thousands.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            ASSERT_TRUE(opaque(x, y) == opaque(side - 1 - x, y) &&
                        opaque(x, y) == opaque(x, side - 1 - y))
                << "not mirrored at " << x << "," << y;
}

// Keep these the same as the sides expected from the icon group above: a size added only there
// would not have its pixels checked.
INSTANTIATE_TEST_SUITE_P(Sides, IconSizeTest, ::testing::Values(16, 20, 24, 32, 48, 256));

TEST_F(ResourcesTest, TheManifestAsksForPerMonitorDpiAndCommonControls6) {
    // Type 24 is RT_MANIFEST, and 1 is the id of a program's own manifest.
    const HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module_, found)));
    // The resource is not null-terminated, so its length has to come from SizeofResource.
    const std::string manifest(bytes, SizeofResource(module_, found));
    for (const char* wanted : {">PerMonitorV2<", ">true/pm<", "level=\"asInvoker\"",
                               "Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\""}) {
        EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
    }
}

TEST_F(ResourcesTest, TheIconIsFourSquaresOnATransparentGround) {
    const auto icon = static_cast<HICON>(
        LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));

    const std::vector<std::uint32_t> color = pixels_of(info.hbmColor, 16);
    const std::vector<std::uint32_t> mask = pixels_of(info.hbmMask, 16);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);

    constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF,
                            kYellow = 0xFFFF00;  // as a DIB holds them
    struct Case {
        int x, y;
        bool opaque;
        std::uint32_t rgb;
    };
    // At side 16 the squares cover 1 to 6 and 9 to 14 on both axes. The opaque cases are opposite
    // corners of each square, so a shift by one pixel shows; the others lie in the margins (0 and
    // 15) and the gap (7 and 8).
    const Case cases[] = {
        {1, 1, true, kRed},  {6, 6, true, kRed},   {9, 1, true, kGreen},  {14, 6, true, kGreen},
        {1, 9, true, kBlue}, {6, 14, true, kBlue}, {9, 9, true, kYellow}, {14, 14, true, kYellow},
        {0, 0, false, 0},    {15, 8, false, 0},    {7, 3, false, 0},      {8, 3, false, 0},
        {3, 7, false, 0},    {3, 8, false, 0},     {7, 8, false, 0},      {15, 15, false, 0},
        {0, 12, false, 0},   {12, 15, false, 0},
    };
    for (const Case& c : cases) {
        const std::size_t at = static_cast<std::size_t>(c.y) * 16 + c.x;
        const bool transparent = (mask[at] & 0xFFFFFF) == 0xFFFFFF;
        EXPECT_EQ(!transparent, c.opaque) << c.x << "," << c.y;
        // The colour beneath a transparent pixel is not checked; the 0 in those cases only fills
        // the field.
        if (c.opaque) {
            EXPECT_EQ(color[at] & 0xFFFFFF, c.rgb) << c.x << "," << c.y;
        }
    }
}

}  // namespace
}  // namespace zephalin
