// A profile path may name a device or a pipe instead of a file on disk: it is never read from
// nor written to, and nothing waits on it.
#include "platform/win32/win32_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/win32/unicode.h"
#include "tests/windows/product_services.h"

namespace zephalin {
namespace {

using platform::win32::to_utf8;

// Far beyond what a refusal takes; a read of a pipe that nobody writes never comes back.
constexpr std::chrono::seconds kDeadline{30};

struct Outcome {
    bool written = true;
    bool batch_written = true;
    std::string read;
};

// The profile calls on path, on a thread of their own so that a call that blocks fails the
// test instead of hanging it.
std::optional<Outcome> try_profile(const std::string& path) {
    auto done = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> outcome = done->get_future();
    std::thread([done, path] {
        testing::ProductServices product;
        platform::Services& services = product.services;
        const platform::ProfileEntry entries[] = {{"ColorPalette", "Palette0", "2"},
                                                  {"ColorPalette", "Palette1", "3"}};
        Outcome o;
        o.read = services.GetPrivateProfileString("ColorPalette", "Palette0", "none", 1024, path);
        o.written = services.WritePrivateProfileString("ColorPalette", "Palette0", "1", path);
        o.batch_written = services.WritePrivateProfileStrings(entries, path);
        done->set_value(o);
    }).detach();
    if (outcome.wait_for(kDeadline) != std::future_status::ready) return std::nullopt;
    return outcome.get();
}

std::wstring temp_directory() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    return temp;
}

TEST(DevicePaths, AreNeitherReadNorWrittenAndNothingWaits) {
    const std::wstring in_temp = temp_directory() + L"NUL";
    for (const std::wstring& device :
         {std::wstring(L"NUL"), std::wstring(L"CON"), std::wstring(L"\\\\.\\NUL"), in_temp}) {
        const std::string path = to_utf8(device);
        SCOPED_TRACE(path);
        const std::optional<Outcome> outcome = try_profile(path);
        ASSERT_TRUE(outcome) << "a profile call on the device does not come back";
        EXPECT_EQ(outcome->read, "none");
        EXPECT_FALSE(outcome->written);
        EXPECT_FALSE(outcome->batch_written);
    }
}

// A pipe with a server that never writes: a read of it would wait for ever.
TEST(DevicePaths, ANamedPipeIsNeitherReadNorWrittenAndNothingWaits) {
    const std::wstring name =
        L"\\\\.\\pipe\\zephalin-profile-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE server =
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                         PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
    const std::optional<Outcome> outcome = try_profile(to_utf8(name));
    ASSERT_TRUE(outcome) << "a profile call on the pipe does not come back";
    EXPECT_EQ(outcome->read, "none");
    EXPECT_FALSE(outcome->written);
    EXPECT_FALSE(outcome->batch_written);
    DWORD waiting = 0;
    if (PeekNamedPipe(server, nullptr, 0, nullptr, &waiting, nullptr)) {
        EXPECT_EQ(waiting, 0u) << "bytes were written into the pipe";
    }
    CloseHandle(server);
}

}  // namespace
}  // namespace zephalin
