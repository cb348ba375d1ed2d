// The Windows half of the durable file layer: files put only where nothing is, a link never
// written through, and the temporary files of killed writers swept away.
#include "platform/win32/win32_api.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/durable_file.h"
#include "platform/profile/profile_engine.h"
#include "tests/windows/wide_directory.h"

namespace zephalin {
namespace {

using testing::WideDirectory;

// Runs the durable file layer and the profile engine on real files, in a WideDirectory that each
// test builds for itself from kStem. Results are checked with Win32 calls instead of the layer
// under test: text_of reads content back, and file attributes tell whether a name still exists.
constexpr std::wstring_view kStem = L"耐久 ";

// A file that cannot be opened gives "(none)" and a failed read "(unreadable)", so an empty string
// means a file that is there and holds nothing. At most 4096 bytes come back.
std::string text_of(const std::wstring& path) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "(none)";
    char buffer[4096];
    DWORD n = 0;
    const BOOL read = ReadFile(h, buffer, sizeof buffer, &n, nullptr);
    CloseHandle(h);
    return read ? std::string(buffer, n) : "(unreadable)";
}

TEST(WindowsDurableFiles, CreatePutsAFileOnlyWhereNothingIs) {
    const WideDirectory dir(kStem);
    EXPECT_TRUE(durable::create(dir.utf8(L"新しい.ini"), "made"));
    EXPECT_EQ(text_of(dir.file(L"新しい.ini")), "made");
    EXPECT_FALSE(durable::create(dir.utf8(L"新しい.ini"), "again"));
    EXPECT_EQ(text_of(dir.file(L"新しい.ini")), "made");
}

TEST(WindowsDurableFiles, OnlyOldTemporaryFilesGo) {
    const WideDirectory dir(kStem);
    const std::wstring names[] = {
        L".ColorPalette.ini.tmp-0123456789", L".ColorPalette_海.ini.tmp-abcdefghij",
        L".ColorPalette.ini.tmp-keep", L".ColorPalette.ini.tmp-0000000000"};
    for (const std::wstring& name : names) dir.make_file(name);
    // All but the last were last written an hour ago.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER hour_ago{{now.dwLowDateTime, now.dwHighDateTime}};
    // FILETIME counts steps of 100 ns, so 36,000,000,000 of them make 3600 seconds.
    hour_ago.QuadPart -= 36'000'000'000ull;
    const FILETIME then{hour_ago.LowPart, hour_ago.HighPart};
    for (int i = 0; i < 3; ++i) {
        const HANDLE h = CreateFileW(dir.file(names[i]).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &then));
        CloseHandle(h);
    }
    // In nanoseconds, unlike the FILETIME steps above: 600 seconds times 1,000,000,000.
    constexpr std::int64_t kTenMinutes = 600'000'000'000;
    EXPECT_EQ(durable::remove_stale_temporaries(dir.utf8(), kTenMinutes), 2u);
    // The third name stays although it is as old as the first two: its ending is not ten
    // characters long like theirs. The fourth has such an ending but was only just made.
    const bool left[] = {false, false, true, true};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GetFileAttributesW(dir.file(names[i]).c_str()) != INVALID_FILE_ATTRIBUTES,
                  left[i])
            << platform::win32::to_utf8(names[i]);
    }
}

TEST(WindowsDurableFiles, AWriteThroughASymbolicLinkIsRefused) {
    const WideDirectory dir(kStem);
    dir.make_file(L"target.ini");
    if (!CreateSymbolicLinkW(dir.file(L"ColorPalette.ini").c_str(), dir.file(L"target.ini").c_str(),
                             0)) {
        GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
    }
    // GetFileAttributesW does not follow a link, so the reparse bit tells of the link itself and
    // not of target.ini.
    const auto is_link = [&] {
        const DWORD attributes = GetFileAttributesW(dir.file(L"ColorPalette.ini").c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    };
    if (!is_link()) GTEST_SKIP() << "the system shows the link as what it leads to (Wine does)";
    profile::Engine engine;
    EXPECT_FALSE(engine.write(dir.utf8(L"ColorPalette.ini"), "ColorPalette", "Palette0", "1"));
    EXPECT_EQ(text_of(dir.file(L"target.ini")), "");
    // The link must also survive: a write that replaced it with a plain file would leave
    // target.ini empty too.
    EXPECT_TRUE(is_link());
}

}  // namespace
}  // namespace zephalin
