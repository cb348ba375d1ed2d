// A later copy reads the running copy's window handle from the lock file and brings that window
// forward: anything but a whole handle must read as none, or another window could be raised.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace zephalin::platform {
namespace {

// A window of 0 stands for a text that holds no usable handle. The what string becomes the test's
// name, so it must be unique in its suite and made of letters and digits alone.
struct HandleCase {
    const char* what;
    std::string_view text;
    std::uintptr_t window;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// the type. Without it a failing case would be printed as raw bytes.
void PrintTo(const HandleCase& c, std::ostream* out) {
    *out << c.what;
}

class WindowHandleIn : public ::testing::TestWithParam<HandleCase> {};

TEST_P(WindowHandleIn, ReadsOnlyAWholeDecimalHandle) {
    EXPECT_EQ(window_handle_in(GetParam().text), GetParam().window);
}

// The digits must run from the first character to a line end or to the end of the text. Whatever
// follows the first line end is ignored, so "42\n914566\n" gives 42, while a single stray
// character before it gives 0. The last number has 24 digits, more than 64 bits can hold, and must
// give 0 rather than a wrapped or clipped value.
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

struct DisplayCase {
    const char* what;
    std::string_view text;
    std::string display;
};

void PrintTo(const DisplayCase& c, std::ostream* out) {
    *out << c.what;
}

class DisplayIn : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayIn, ReadsTheWholeLineAfterTheHandle) {
    EXPECT_EQ(display_in(GetParam().text), GetParam().display);
}

// The display counts only once its own line end is there: "42\n:1" could be the beginning of
// ":17", so it reads as empty. Text after the second line end is left over and ignored.
INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayIn,
    ::testing::Values(DisplayCase{"HandleAndDisplay", "42\n:5\n", ":5"},
                      DisplayCase{"OlderLongerTextAfterIt", "42\n:5\n914566\n:17\n", ":5"},
                      DisplayCase{"CutShort", "42\n:1", ""}, DisplayCase{"HandleAlone", "42\n", ""},
                      DisplayCase{"Session", "42\nsession 2\n", "session 2"}),
    [](const ::testing::TestParamInfo<DisplayCase>& param) {
        return std::string(param.param.what);
    });

// A trailing screen number is dropped before comparing, so ":5" equals ":5.0". What remains must
// match in full: ":5" is a mere prefix of ":50", and a host on one side only makes the names
// differ.
TEST(SameDisplay, TheScreenAsideOnlyTheWholeNameCounts) {
    EXPECT_TRUE(same_display(":5", ":5.0"));
    EXPECT_TRUE(same_display("host:5.1", "host:5"));
    EXPECT_FALSE(same_display(":5", ":50"));
    EXPECT_FALSE(same_display(":5", "other:5"));
    EXPECT_FALSE(same_display("session 1", "session 2"));
}

// The locks are the process's, so a second one taken here meets the first as another copy would.
class InstanceLockTest : public ::testing::Test {
  protected:
    testing::TempDir directory;
    // Each call makes a further lock on the same directory. When the result isn't stored, the lock
    // lives to the end of the full statement and is then given up, which lets a test play a
    // short-lived copy in one line.
    std::unique_ptr<InstanceLock> lock() const {
        return std::make_unique<InstanceLock>(directory.path(), '/');
    }
};

TEST_F(InstanceLockTest, TheSecondCopyFindsTheDirectoryTakenUntilTheFirstEnds) {
    std::unique_ptr<InstanceLock> first = lock();
    ASSERT_FALSE(first->taken());
    ASSERT_FALSE(first->unguarded());

    // This second lock is gone again by the next statement, so only the first one can still hold
    // the directory when it is reset.
    EXPECT_TRUE(lock()->taken());
    first.reset();
    EXPECT_FALSE(lock()->taken()) << "a copy that ended still keeps the next out";
}

// A holder names its window only once that window is made, which takes seconds on a slow
// machine: a second start meanwhile must wait for it rather than give up.
TEST_F(InstanceLockTest, ASecondStartWaitsForAHolderThatNamesItsWindowLate) {
    const std::unique_ptr<InstanceLock> first = lock();
    const std::unique_ptr<InstanceLock> second = lock();
    ASSERT_TRUE(second->taken());
    // Time is simulated: the pause callback adds up the durations it is asked for and returns at
    // once, so the test doesn't sleep.
    std::chrono::milliseconds waited{0};
    const auto pause = [&](std::chrono::milliseconds duration) {
        waited += duration;
        // Publishing happens inside the pause, while the second lock is in the middle of
        // reach_holder. That shows the holder's data is read again after a pause, not just once at
        // the start.
        if (waited >= std::chrono::seconds(3)) first->publish(62914566, ":5");
    };
    Holder reached;

    EXPECT_TRUE(second->reach_holder(
        [&](const Holder& holder) {
            // Returning true tells reach_holder that the window answered, which ends the wait with
            // success.
            reached = holder;
            return true;
        },
        pause));
    EXPECT_EQ(reached.window, 62914566u);
    EXPECT_EQ(reached.display, ":5");
}

TEST_F(InstanceLockTest, AHolderWhoseWindowNeverAnswersIsGivenUp) {
    const std::unique_ptr<InstanceLock> first = lock();
    first->publish(62914566, ":5");
    std::chrono::milliseconds waited{0};
    int asked = 0;

    // The handle is there from the start but the callback refuses every time, so only the end of
    // the patience can stop the loop. The unnamed lock outlives both callbacks' use, as it lasts
    // for the whole statement.
    EXPECT_FALSE(lock()->reach_holder(
        [&](const Holder&) {
            ++asked;
            return false;
        },
        [&](std::chrono::milliseconds duration) { waited += duration; }));
    EXPECT_GE(waited, InstanceLock::kHolderPatience);
    EXPECT_GT(asked, 1) << "the window was asked only once";
}

struct DeferCase {
    const char* what;
    std::string_view holder_display;
    std::string_view here;
    bool window_answers;  // whether it takes the activation
    InstanceLock::Deferral::Outcome outcome;
};

void PrintTo(const DeferCase& c, std::ostream* out) {
    *out << c.what;
}

// InstanceLockTest already derives from the GoogleTest base class, so only the parameter interface
// is added. TestWithParam would bring in that base a second time.
class Defer : public InstanceLockTest, public ::testing::WithParamInterface<DeferCase> {};

// A window of another display (or Windows session) cannot come to the user here: raising the
// number it has there could raise some other window of this display.
TEST_P(Defer, BringsForwardOnlyAWindowOfThisDisplay) {
    const std::unique_ptr<InstanceLock> first = lock();
    first->publish(62914566, GetParam().holder_display);
    std::vector<std::uintptr_t> activated;

    const InstanceLock::Deferral found = lock()->defer(
        GetParam().here,
        [&](std::uintptr_t window) {
            activated.push_back(window);
            return GetParam().window_answers;
        },
        [](std::chrono::milliseconds) {});

    EXPECT_EQ(found.outcome, GetParam().outcome);
    // The holder's display is reported only when it is the reason for not raising the window; for
    // the other outcomes it must be empty.
    const bool elsewhere = GetParam().outcome == InstanceLock::Deferral::Outcome::kElsewhere;
    EXPECT_EQ(found.display, elsewhere ? GetParam().holder_display : "");
    if (GetParam().window_answers) {
        // For a holder elsewhere the callback must not run at all. Otherwise the first yes ends
        // the matter, so the handle appears exactly once.
        EXPECT_EQ(activated, elsewhere ? std::vector<std::uintptr_t>{}
                                       : std::vector<std::uintptr_t>{62914566});
    } else {
        // Asked again until the patience runs out: the window may still be on its way.
        EXPECT_GT(activated.size(), 1u);
        // Each attempt must name the published handle. std::ssize gives a signed size to compare
        // with the signed result of std::count.
        EXPECT_EQ(std::count(activated.begin(), activated.end(), 62914566u), std::ssize(activated));
    }
}

using Outcome = InstanceLock::Deferral::Outcome;
// A holder that names no display is treated as being here, so its window is still tried. The
// screen number makes no difference, as in same_display.
INSTANTIATE_TEST_SUITE_P(
    Displays, Defer,
    ::testing::Values(
        DeferCase{"SameDisplay", ":5", ":5", true, Outcome::kBroughtForward},
        DeferCase{"SameDisplayOtherScreen", ":5.0", ":5", true, Outcome::kBroughtForward},
        DeferCase{"AnotherDisplay", ":5", ":6", true, Outcome::kElsewhere},
        DeferCase{"AnotherSession", "session 1", "session 2", true, Outcome::kElsewhere},
        DeferCase{"NoDisplayNamed", "", ":6", true, Outcome::kBroughtForward},
        DeferCase{"WindowNeverTakesTheActivation", ":5", ":5", false, Outcome::kUnreachable}),
    [](const ::testing::TestParamInfo<DeferCase>& param) { return std::string(param.param.what); });

// The activation callback would accept any window, so the outcome can only come from there being
// no published handle to offer it.
TEST_F(InstanceLockTest, AHolderThatNeverNamesAWindowIsUnreachable) {
    const std::unique_ptr<InstanceLock> first = lock();
    EXPECT_EQ(lock()
                  ->defer(
                      ":5", [](std::uintptr_t) { return true; }, [](std::chrono::milliseconds) {})
                  .outcome,
              Outcome::kUnreachable);
}

}  // namespace
}  // namespace zephalin::platform
