// The Windows file layer: listing, deleting and testing files by UTF-8 paths, in a directory
// whose name is not ASCII.
#include "platform/win32/win32_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/profile/files.h"
#include "platform/win32/unicode.h"
#include "tests/windows/wide_directory.h"

namespace zephalin {
namespace {

using platform::win32::to_utf8;
using platform::win32::to_wide;

using testing::WideDirectory;

// Named in three scripts.
constexpr std::wstring_view kStem = L"パレット é ";

// The tests don't rely on the order in which a directory lists its files, so both the found and
// the expected names are sorted before they are compared.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WindowsFiles, ListingFindsTheOrdinaryFilesThatMatchWhateverTheirCase) {
    const WideDirectory dir(kStem);
    dir.make_file(L"ColorPalette_Sea.ini");
    dir.make_file(L"colorpalette_LOWER.INI");
    dir.make_file(L"ColorPalette_海と空.ini");
    // Hidden and system files match the pattern but are left out of the listing; a read-only file,
    // two lines below, counts as an ordinary one.
    dir.make_file(L"ColorPalette_Hidden.ini", FILE_ATTRIBUTE_HIDDEN);
    dir.make_file(L"ColorPalette_System.ini", FILE_ATTRIBUTE_SYSTEM);
    dir.make_file(L"ColorPalette_Old.ini", FILE_ATTRIBUTE_READONLY);
    // Windows also matches patterns against short 8.3 names, where this extension can become .INI.
    // The listing must go by the long name and leave the file out.
    dir.make_file(L"ColorPalette_.inix");
    // Lacks the underscore, so the first pattern misses it and the second one finds it.
    dir.make_file(L"ColorPalette.ini");
    dir.make_directory(L"ColorPalette_Folder.ini");

    EXPECT_EQ(sorted(profile::list_matching_files(dir.utf8(), "ColorPalette_*.ini")),
              sorted({"ColorPalette_Sea.ini", "colorpalette_LOWER.INI",
                      to_utf8(L"ColorPalette_海と空.ini"), "ColorPalette_Old.ini"}));
    // A directory may be given with a closing backslash, and the name comes back as the file
    // spells it, not as the pattern does.
    EXPECT_EQ(profile::list_matching_files(dir.utf8() + "\\", "colorpalette.INI"),
              std::vector<std::string>{"ColorPalette.ini"});
    // A directory that doesn't exist gives an empty list.
    EXPECT_TRUE(profile::list_matching_files(dir.utf8(L"missing"), "*").empty());
}

TEST(WindowsFiles, DeletingRemovesExactlyThatFile) {
    const WideDirectory dir(kStem);
    dir.make_file(L"ColorPalette_海.ini");
    dir.make_file(L"ColorPalette_海2.ini");
    dir.make_directory(L"ColorPalette_Folder.ini");

    EXPECT_TRUE(profile::delete_regular_file(dir.utf8(L"ColorPalette_海.ini")));
    // Asks Windows directly, so the check doesn't rest on the layer under test.
    EXPECT_EQ(GetFileAttributesW(dir.file(L"ColorPalette_海.ini").c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(dir.file(L"ColorPalette_海2.ini").c_str()),
              INVALID_FILE_ATTRIBUTES);
    // Nothing there: nothing left there.
    EXPECT_TRUE(profile::delete_regular_file(dir.utf8(L"ColorPalette_海.ini")));
    // No wildcards, and never a directory.
    EXPECT_FALSE(profile::delete_regular_file(dir.utf8(L"ColorPalette_Folder.ini")));
    EXPECT_NE(GetFileAttributesW(dir.file(L"ColorPalette_Folder.ini").c_str()),
              INVALID_FILE_ATTRIBUTES);
    // The result is left open; what counts is that the star isn't expanded, or the remaining file
    // would be gone.
    profile::delete_regular_file(dir.utf8(L"ColorPalette_*.ini"));
    EXPECT_NE(GetFileAttributesW(dir.file(L"ColorPalette_海2.ini").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

TEST(WindowsFiles, OnlyFilesExist) {
    const WideDirectory dir(kStem);
    dir.make_file(L"ColorName.ini");
    dir.make_directory(L"Folder");
    EXPECT_TRUE(profile::regular_file_exists(dir.utf8(L"ColorName.ini")));
    // Windows ignores case in file names, so the other spelling finds the same file.
    EXPECT_TRUE(profile::regular_file_exists(dir.utf8(L"colorname.INI")));
    EXPECT_FALSE(profile::regular_file_exists(dir.utf8(L"Folder")));
    EXPECT_FALSE(profile::regular_file_exists(dir.utf8(L"Missing.ini")));
    // An empty path counts as no file.
    EXPECT_FALSE(profile::regular_file_exists(""));
}

}  // namespace
}  // namespace zephalin
