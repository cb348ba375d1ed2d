#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/key_latch.h"

namespace zephalin::platform {
namespace {

constexpr std::int32_t kAlt = 18;
constexpr std::int32_t kEscape = 27;

// What happens to Alt before each tick: 'd' down, 'u' up, 'l' the window loses activation;
// then whether the tick reads Alt as down.
struct Tick {
    std::string events;
    bool reads_down;
};

struct Script {
    const char* name;
    std::vector<Tick> ticks;
};

void PrintTo(const Script& script, std::ostream* out) {
    *out << script.name;
}

class KeyLatchTest : public ::testing::TestWithParam<Script> {};

TEST_P(KeyLatchTest, EachTickReadsWhatTheWindowSawSinceTheLastOne) {
    KeyLatch keys;
    int tick = 0;
    for (const Tick& step : GetParam().ticks) {
        for (const char event : step.events) {
            if (event == 'l')
                keys.forget();
            else
                keys.key_changed(kAlt, event == 'd');
        }
        EXPECT_EQ(keys.GetKeyState(kAlt) < 0, step.reads_down)
            << "tick " << tick << " after \"" << step.events << "\"";
        ++tick;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Taps, KeyLatchTest,
    ::testing::Values(
        Script{"NothingPressed", {{"", false}, {"", false}}},
        Script{"TapBetweenTwoTicksCountsOnce", {{"du", true}, {"", false}}},
        Script{"TwoTapsBetweenTwoTicksCountOnce", {{"dudu", true}, {"", false}}},
        Script{"HeldKeyReadsDownEveryTickUntilReleased",
               {{"d", true}, {"", true}, {"", true}, {"u", false}, {"", false}}},
        // Auto-repeat sends more presses while the key is held: none may count after release.
        Script{"RepeatsWhileHeldAddNothingAfterTheRelease",
               {{"d", true}, {"ddd", true}, {"dddu", false}}},
        Script{"TapJustAfterAReadCountsAtTheNextTick", {{"d", true}, {"udu", true}, {"", false}}},
        Script{"ReleaseAndNewTapAfterHolding", {{"d", true}, {"u", false}, {"du", true}}},
        Script{"LosingTheWindowLetsGoAHeldKey", {{"d", true}, {"l", false}, {"", false}}},
        Script{"LosingTheWindowDropsATapNotYetRead", {{"dul", false}}},
        Script{"ReleaseSeenWithoutAPressIsNothing", {{"u", false}}}),
    [](const ::testing::TestParamInfo<Script>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(KeyLatch, KeysAreLatchedEachOnItsOwn) {
    KeyLatch keys;
    keys.key_changed(kAlt, true);
    keys.key_changed(kAlt, false);
    keys.key_changed(kEscape, true);
    keys.key_changed(kEscape, false);
    // Alt wins a tick in which both were tapped; Esc's tap waits for the next read of Esc.
    EXPECT_LT(keys.GetKeyState(kAlt), 0);
    EXPECT_LT(keys.GetKeyState(kEscape), 0);
    EXPECT_EQ(keys.GetKeyState(kEscape), 0);
}

// Alt's ticks leave Esc alone: what Esc did while Alt was held is gone once Alt is, unless Esc
// is still held.
TEST(KeyLatch, AnEscTappedWhileAltIsHeldIsGoneWithAlt) {
    for (const bool esc_held_on : {false, true}) {
        KeyLatch keys;
        keys.key_changed(kAlt, true);
        EXPECT_LT(keys.GetKeyState(kAlt), 0);
        keys.key_changed(kEscape, true);
        if (!esc_held_on) keys.key_changed(kEscape, false);
        keys.key_changed(kAlt, false);
        EXPECT_EQ(keys.GetKeyState(kAlt), 0);
        EXPECT_EQ(keys.GetKeyState(kEscape) < 0, esc_held_on) << "Esc held on: " << esc_held_on;
        EXPECT_EQ(keys.key_presses(kAlt).chord, 0U) << "Esc makes no chord of Alt";
    }
}

TEST(KeyLatch, KeysOutsideTheVirtualKeyRangeAreIgnored) {
    KeyLatch keys;
    keys.key_changed(-1, true);
    keys.key_changed(256, true);
    EXPECT_EQ(keys.GetKeyState(-1), 0);
    EXPECT_EQ(keys.GetKeyState(256), 0);
}

}  // namespace
}  // namespace zephalin::platform
