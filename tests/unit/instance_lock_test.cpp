// A later copy reads the running copy's window handle from the lock file and brings that window
// forward: anything but a whole handle must read as none, or another window could be raised.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace zephalin::platform {
namespace {

struct HandleCase {
    const char* what;
    std::string_view text;
    std::uintptr_t window;
};

void PrintTo(const HandleCase& c, std::ostream* out) {
    *out << c.what;
}

class WindowHandleIn : public ::testing::TestWithParam<HandleCase> {};

TEST_P(WindowHandleIn, ReadsOnlyAWholeDecimalHandle) {
    EXPECT_EQ(window_handle_in(GetParam().text), GetParam().window);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WindowHandleIn,
    ::testing::Values(HandleCase{"HandleAndLineEnd", "62914566\n", 62914566},
                      HandleCase{"HandleAlone", "62914566", 62914566},
                      HandleCase{"OlderLongerTextAfterTheLineEnd", "42\n914566\n", 42},
                      HandleCase{"Empty", "", 0},
                      HandleCase{"LetterAfterTheDigits", "62914566x\n", 0},
                      HandleCase{"BlankAfterTheDigits", "62914566 \n", 0},
                      HandleCase{"CarriageReturnBeforeTheLineEnd", "62914566\r\n", 0},
                      HandleCase{"BlankBeforeTheDigits", " 62914566\n", 0},
                      HandleCase{"Negative", "-5\n", 0},
                      HandleCase{"Hexadecimal", "0x3c00006\n", 0},
                      HandleCase{"BeyondAHandle", "999999999999999999999999\n", 0}),
    [](const ::testing::TestParamInfo<HandleCase>& param) {
        return std::string(param.param.what);
    });

}  // namespace
}  // namespace zephalin::platform
