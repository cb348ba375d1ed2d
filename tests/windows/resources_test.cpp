// What Zephalin.exe carries: its version record, its manifest and its icon.
#include "platform/win32/win32_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephalin {
namespace {

std::wstring program_path() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"Zephalin.exe";
}

class ResourcesTest : public ::testing::Test {
  protected:
    ResourcesTest()
        : module_(LoadLibraryExW(program_path().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ResourcesTest() override {
        if (module_) FreeLibrary(module_);
    }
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
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const DWORD expected_ms = MAKELONG(ZEPHALIN_VERSION_MINOR, ZEPHALIN_VERSION_MAJOR);
    const DWORD expected_ls = MAKELONG(0, ZEPHALIN_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, expected_ms);
    EXPECT_EQ(fixed->dwFileVersionLS, expected_ls);
    EXPECT_EQ(fixed->dwProductVersionMS, expected_ms);
    EXPECT_EQ(fixed->dwProductVersionLS, expected_ls);

    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(std::wstring(text), std::to_wstring(ZEPHALIN_VERSION_MAJOR) + L"." +
                                      std::to_wstring(ZEPHALIN_VERSION_MINOR) + L"." +
                                      std::to_wstring(ZEPHALIN_VERSION_PATCH) + L".0");
}

TEST_F(ResourcesTest, TheManifestAsksForPerMonitorDpiAndCommonControls6) {
    const HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module_, found)));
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

    const auto pixels_of = [](HBITMAP bitmap) {
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = 16;
        format.bmiHeader.biHeight = -16;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint32_t> pixels(std::size_t{16} * 16);
        const HDC dc = GetDC(nullptr);
        GetDIBits(dc, bitmap, 0, 16, pixels.data(), &format, DIB_RGB_COLORS);
        ReleaseDC(nullptr, dc);
        return pixels;
    };
    const std::vector<std::uint32_t> color = pixels_of(info.hbmColor);
    const std::vector<std::uint32_t> mask = pixels_of(info.hbmMask);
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
        if (c.opaque) {
            EXPECT_EQ(color[at] & 0xFFFFFF, c.rgb) << c.x << "," << c.y;
        }
    }
}

}  // namespace
}  // namespace zephalin
