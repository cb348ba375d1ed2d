/*
 * Checks the form layer by itself: which changes reach the observer, how combo boxes, options,
 * picture buffers and timers behave, how a press ends in a click or a drop, and how twips become
 * pixels. Small forms are driven from two sides, by the program through properties and set_
 * methods and by the user through calls such as user_typed and user_choose. Recorders and lists of
 * strings note what happened, so that order can be compared as well. attach supplies the
 * resolution and the system colours, and a second attach changes them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "forms/form.h"
#include "forms/label_press.h"
#include "forms/twips.h"

namespace zephalin::forms {
namespace {

// Notes a change by the control's name, which makes the sequence easy to compare and to read in a
// failure.
class Recorder final : public Observer {
  public:
    void changed(Control& control, Prop prop) override { seen.emplace_back(control.Name, prop); }
    std::vector<std::pair<std::string, Prop>> seen;
};

// frame stands above the controls placed in it, so it is built before they receive its address.
// The options lie in the frame and elsewhere on the form itself, which gives the option test two
// containers.
struct TestForm : Form {
    TestForm() : Form("Form_Test") {}
    Frame frame{*this, "Frame", this};
    Label label{*this, "Label", &frame};
    ComboBox combo{*this, "Combo", &frame};
    ControlArray<OptionButton> options{*this, "Option", &frame, 3};
    OptionButton elsewhere{*this, "Elsewhere", this};
    PictureBox buffer{*this, "Buffer", &frame};
};

class FormsTest : public ::testing::Test {
  protected:
    // 15 twips a pixel in both directions is 96 dpi, as an inch has 1440 twips. The empty last
    // argument means that no system colours are supplied.
    FormsTest() { form.attach(&recorder, nullptr, 0, 15.0, 15.0, {}); }
    TestForm form;
    Recorder recorder;
};

TEST_F(FormsTest, PropertyWritesReachTheBackendOnlyWhenTheValueChanges) {
    form.label.Caption = "x";
    // The same value again, so the expected list holds a single Caption.
    form.label.Caption = "x";
    form.label.BackColor = 255;
    form.label.Top = form.label.Top + 15;
    const std::vector<std::pair<std::string, Prop>> expected = {
        {"Label", Prop::Caption}, {"Label", Prop::BackColor}, {"Label", Prop::Top}};
    EXPECT_EQ(recorder.seen, expected);
    EXPECT_TRUE(form.label.Caption == "x");
    EXPECT_TRUE(form.label.Caption != "y");
}

// Every write of a combo box's text keeps its chosen item in step, so none bypasses set_Text.
static_assert(!std::is_assignable_v<decltype((std::declval<ComboBox&>().Text)), std::string>);

TEST_F(FormsTest, UserInputIsNotMirroredBack) {
    // The text comes from the user's side, where it is already on show. Reporting it back would
    // write into the box while the user types.
    form.combo.user_typed("typed");
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(form.combo.Text, std::string("typed"));
}

TEST_F(FormsTest, ComboChoosingTypingAndClearing) {
    int clicks = 0;
    form.combo.on_click = [&] { ++clicks; };
    form.combo.set_List({"Blue", "Red"});
    form.combo.user_choose(1);
    EXPECT_EQ(form.combo.ListIndex(), 1);
    EXPECT_EQ(form.combo.Text, std::string("Red"));
    EXPECT_EQ(clicks, 1);
    // The start of an item is not a choice: only the full text "Red" would match, so the index
    // goes to -1.
    form.combo.user_typed("Re");
    EXPECT_EQ(form.combo.ListIndex(), -1);
    form.combo.set_ListIndex(0);
    EXPECT_EQ(form.combo.Text, std::string("Blue"));
    // Text set by the program chooses the item that equals it, and none when no item does.
    form.combo.set_Text("Blue");
    EXPECT_EQ(form.combo.ListIndex(), 0);
    form.combo.set_Text("Other");
    EXPECT_EQ(form.combo.ListIndex(), -1);
    // With the list gone there is nothing to choose, and the text is emptied with it.
    form.combo.set_List({});
    EXPECT_EQ(form.combo.ListCount(), 0);
    EXPECT_EQ(form.combo.Text, std::string());
    EXPECT_EQ(clicks, 1);  // only the user's choice is a click
}

TEST_F(FormsTest, ChoosingAnOptionClearsTheOthersOfItsContainerOnly) {
    // Set first and in another container: it must still be chosen after the click among the
    // options of the frame.
    form.elsewhere.Value = true;
    form.options(0).Value = true;
    int clicked = -1;
    // Copies the index into the handler, since option changes with each turn of the loop.
    for (auto& option : form.options) option.on_click = [&, i = option.Index] { clicked = i; };
    form.options(2).user_choose();
    EXPECT_FALSE(form.options(0).Value);
    EXPECT_FALSE(form.options(1).Value);
    EXPECT_TRUE(form.options(2).Value);
    EXPECT_TRUE(form.elsewhere.Value);
    EXPECT_EQ(clicked, 2);
}

TEST_F(FormsTest, PictureBufferSizeFollowsTheResolution) {
    form.buffer.move(0, 0, 1358, 679);
    // The size is rounded to whole pixels and then loses two: 1358 / 15 is 90.5, so 91 and 89; 679
    // / 15 is 45.3, so 45 and 43.
    EXPECT_EQ(form.buffer.ScaleWidth(), 89);
    EXPECT_EQ(form.buffer.ScaleHeight(), 43);
    // 144 dpi: 10 twips a pixel.
    form.attach(&recorder, nullptr, 0, 10.0, 10.0, {});
    // The size in twips has not changed, only the resolution: 135.8 rounds to 136 and leaves 134,
    // and 67.9 rounds to 68 and leaves 66. The surface must have the same size, or drawing would
    // run past the visible part.
    EXPECT_EQ(form.buffer.ScaleWidth(), 134);
    const platform::Surface surface = form.buffer.hDC();
    EXPECT_EQ(surface.width, 134);
    EXPECT_EQ(surface.height, 66);
}

TEST_F(FormsTest, SystemColoursAreResolvedByTheBackend) {
    // With no resolver attached, system colours fall back to white for the window and black for
    // its text.
    EXPECT_EQ(form.resolve(kSystemWindow), kWhite);
    EXPECT_EQ(form.resolve(kSystemWindowText), kBlack);
    form.attach(&recorder, nullptr, 0, 15.0, 15.0,
                [](Color c) { return c == kSystemWindow ? 0x00202020 : 0x00F0F0F0; });
    EXPECT_EQ(form.resolve(kSystemWindow), 0x00202020);
    // A plain colour must not go through the resolver, which would have answered 0x00F0F0F0.
    EXPECT_EQ(form.resolve(0x00123456), 0x00123456);
    form.buffer.move(0, 0, 150, 150);
    form.buffer.Cls();
    // Cls has to store the resolved colour, because the buffer holds pixels that are copied as
    // they are.
    EXPECT_EQ(form.buffer.pixel(0, 0), 0x00202020);
}

TEST_F(FormsTest, FrameHeightKeepsTheInnerHeight) {
    form.Height = 7890;
    // The frame's height is added outside the inner height: 7890 + 435 = 8325. Only the outer
    // Height grows.
    form.set_frame_height(435);
    EXPECT_EQ(form.Height, 8325);
    EXPECT_EQ(form.inner_height(), 7890);
}

struct TimedForm : Form {
    TimedForm() : Form("Form_Timed") {}
    Timer running{*this, "Running", this};
    Timer idle{*this, "Idle", this};
};

// What the program sees: Load, one tick at once, the ticks, Unload once, nothing after it.
TEST(FormSequence, LoadThenATickAtOnceThenUnloadOnce) {
    TimedForm form;
    Recorder recorder;
    form.attach(&recorder, nullptr, 0, 15.0, 15.0, {});
    std::vector<std::string> events;
    form.running.Interval = 100;
    form.idle.Interval = 0;  // an interval of 0 never ticks
    form.on_load = [&] {
        events.push_back("load");
        // The timer is enabled and has an interval, yet it must wait: a tick now would run on a
        // form that is half set up.
        EXPECT_FALSE(form.ticking(form.running)) << "no tick before Load has finished";
    };
    form.on_unload = [&] { events.push_back("unload"); };
    form.running.on_timer = [&] { events.push_back("tick"); };
    form.idle.on_timer = [&] { events.push_back("idle tick"); };
    // Drops what the setup above reported, so the Enabled change found below can only come from
    // load.
    recorder.seen.clear();

    form.load();
    EXPECT_TRUE(form.ticking(form.running));
    EXPECT_FALSE(form.ticking(form.idle));
    // The backends hear that the timers may run now.
    EXPECT_NE(std::find(recorder.seen.begin(), recorder.seen.end(),
                        std::pair<std::string, Prop>{"Running", Prop::Enabled}),
              recorder.seen.end());
    // ticking follows Enabled at once. Turning it on again brings no extra tick, as the expected
    // list holds only the one from load.
    form.running.Enabled = false;
    EXPECT_FALSE(form.ticking(form.running));
    form.running.Enabled = true;
    // A second load on a loaded form does nothing, and so does the second unload below; both would
    // otherwise add to events.
    form.load();
    form.unload();
    EXPECT_FALSE(form.ticking(form.running));
    form.unload();
    const std::vector<std::string> expected = {"load", "tick", "unload"};
    EXPECT_EQ(events, expected);
}

TEST(FormSequence, ADisabledTimerDoesNotTickAtLoad) {
    TimedForm form;
    int ticks = 0;
    form.running.Interval = 100;
    // Enabled is what stops the tick here, since the interval alone would allow it. No observer is
    // attached, which load has to cope with.
    form.running.Enabled = false;
    form.running.on_timer = [&] { ++ticks; };
    form.load();
    EXPECT_EQ(ticks, 0);
}

// A failed event leaves one line on stderr and the sequence goes on.
TEST(EventGuard, AFailedEventIsReportedOnOneLineAndTheSequenceGoesOn) {
    TimedForm form;
    int ticks = 0;
    form.running.Interval = 100;
    // Load fails and the first tick must come all the same. The first line of output carries this
    // error's text; the second belongs to the 42 thrown by the timer, which is no std::exception
    // and has no text to show.
    form.on_load = [] { throw std::runtime_error("no palette"); };
    form.running.on_timer = [&] {
        ++ticks;
        throw 42;
    };
    ::testing::internal::CaptureStderr();
    form.load();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "zephalin: no palette\nzephalin: an event failed\n");
    EXPECT_EQ(ticks, 1);

    Label label{form, "Label", &form};
    // The line shows what() of the exception, here the standard library's own wording.
    label.on_click = [] { throw std::bad_alloc(); };
    ::testing::internal::CaptureStderr();
    label.raise_click();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zephalin: std::bad_alloc\n");

    label.on_click = [] { throw std::runtime_error(""); };
    ::testing::internal::CaptureStderr();
    label.raise_click();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zephalin: an event failed\n")
        << "an error that says nothing still says what failed";
}

struct PressForm : Form {
    PressForm() : Form("Form_Press") {
        // Handlers copy the label pointer, as the loop variable ends with the loop. The string
        // tells which label was the source and which the target.
        for (Label* label : {&source, &target}) {
            label->on_click = [this, label] { events.push_back("click " + label->Name); };
            label->on_drag_drop = [this, label](Label& dragged) {
                events.push_back(dragged.Name + " dropped on " + label->Name);
            };
        }
    }
    Label source{*this, "Source", this};
    Label target{*this, "Target", this};
    std::vector<std::string> events;
};

struct PressCase {
    const char* name;
    bool drag_mode;
    PixelPoint release;
    // The label that the caller found under the pointer at the release. It is given apart from the
    // release point, so the cases can let the two disagree.
    enum { Nothing, Source, Target } under;
    bool cancel;
    std::vector<std::string> expected;
    friend void PrintTo(const PressCase& c, std::ostream* out) { *out << c.name; }
};

class LabelPressTest : public ::testing::TestWithParam<PressCase> {};

// The source label lies at (100, 100) to (120, 120) on the screen, pressed at (105, 105).
TEST_P(LabelPressTest, ReleaseClicksOrDrops) {
    const PressCase& c = GetParam();
    PressForm form;
    form.source.DragMode = c.drag_mode ? kDragAutomatic : kDragManual;
    LabelPress press;
    // The rectangle is left, top, right, bottom. Where the pointer lies inside it matters later
    // for the outline of a drag.
    press.press(form.source, {100, 100, 120, 120}, {105, 105});
    EXPECT_EQ(press.label(), &form.source);
    if (c.cancel) press.cancel();
    Label* under = c.under == PressCase::Source   ? &form.source
                   : c.under == PressCase::Target ? &form.target
                                                  : nullptr;
    // A click is decided by the pressed rectangle alone and a drop by the label under the pointer
    // alone. That is why ClickInside still clicks Source with Target below, and DropOnNoLabel does
    // nothing although the point lies inside Source.
    press.release(c.release, under);
    EXPECT_EQ(form.events, c.expected);
    EXPECT_EQ(press.label(), nullptr);
    press.release(c.release, under);  // a second release belongs to no press
    EXPECT_EQ(form.events, c.expected);
}

// The right edge is outside: x = 119 still clicks, x = 120 does not. Cancelling ends both kinds of
// press without an event.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelPressTest,
    ::testing::Values(
        PressCase{"ClickInside", false, {119, 119}, PressCase::Target, false, {"click Source"}},
        PressCase{"ReleasedOffTheLabel", false, {120, 110}, PressCase::Source, false, {}},
        PressCase{"Cancelled", false, {110, 110}, PressCase::Source, true, {}},
        PressCase{"DropOnAnother",
                  true,
                  {300, 40},
                  PressCase::Target,
                  false,
                  {"Source dropped on Target"}},
        PressCase{"DropOnItself",
                  true,
                  {110, 110},
                  PressCase::Source,
                  false,
                  {"Source dropped on Source"}},
        PressCase{"DropOnNoLabel", true, {110, 110}, PressCase::Nothing, false, {}},
        PressCase{"DragCancelled", true, {300, 40}, PressCase::Target, true, {}}),
    [](const ::testing::TestParamInfo<PressCase>& param) { return std::string(param.param.name); });

TEST(LabelPressOutline, FollowsThePointerOnlyWhileDragging) {
    PressForm form;
    LabelPress press;
    press.press(form.source, {100, 100, 120, 120}, {105, 105});
    EXPECT_FALSE(press.outline({130, 90}));
    // Changed in the middle of a press, so it counts only from the next press on; the outline
    // stays empty until then.
    form.source.DragMode = kDragAutomatic;  // read at the press
    EXPECT_FALSE(press.outline({130, 90}));
    press.press(form.source, {100, 100, 120, 120}, {105, 105});
    // The pointer went from (105, 105) to (130, 90), 25 to the right and 15 up, and the rectangle
    // moves by the same amount: 100 + 25 = 125 and 100 - 15 = 85.
    EXPECT_EQ(press.outline({130, 90}), (PixelRect{125, 85, 145, 105}));
    press.release({130, 90}, nullptr);
    EXPECT_FALSE(press.outline({130, 90}));
}

struct TwipsCase {
    int dpi;
    std::int32_t left;
    std::int32_t width;
    PixelRect expected;  // only left and right are read
    friend void PrintTo(const TwipsCase& c, std::ostream* out) {
        *out << c.left << "+" << c.width << " twips at " << c.dpi << " dpi";
    }
};

class TwipsToPixels : public ::testing::TestWithParam<TwipsCase> {};

// A swatch is 255 twips wide at 180 + 300 k; a half pixel goes away from zero, and edges are
// rounded, so every swatch has the same width.
TEST_P(TwipsToPixels, RoundsEachEdge) {
    const TwipsCase& c = GetParam();
    // 1440 twips an inch divided by the dpi: 15 at 96, 12 at 120, 10 at 144, 7.5 at 192 and 6 at
    // 240.
    const double per_pixel = twips_per_pixel(c.dpi);
    const PixelRect got = to_pixels(c.left, 0, c.width, 0, per_pixel, per_pixel);
    EXPECT_EQ(got.left, c.expected.left);
    EXPECT_EQ(got.right, c.expected.right);
}

INSTANTIATE_TEST_SUITE_P(
    Dpi, TwipsToPixels,
    ::testing::Values(
        TwipsCase{96, 180, 255, {12, 0, 29, 0}}, TwipsCase{96, 480, 255, {32, 0, 49, 0}},
        TwipsCase{120, 180, 255, {15, 0, 36, 0}}, TwipsCase{120, 6, 12, {1, 0, 2, 0}},
        TwipsCase{144, 180, 255, {18, 0, 44, 0}}, TwipsCase{144, 45, 10, {5, 0, 6, 0}},
        TwipsCase{192, 180, 255, {24, 0, 58, 0}}, TwipsCase{192, 480, 255, {64, 0, 98, 0}},
        TwipsCase{240, 180, 255, {30, 0, 73, 0}}, TwipsCase{240, 480, 255, {80, 0, 123, 0}},
        TwipsCase{240, -45, 30, {-8, 0, -3, 0}}),
    [](const ::testing::TestParamInfo<TwipsCase>& param) {
        const TwipsCase& c = param.param;
        // Test names may hold only letters, digits and underscores, so a minus sign is spelled
        // out: -45 and 30 at 240 dpi become At240Dpi_Minus45Plus30.
        return "At" + std::to_string(c.dpi) + "Dpi_" + (c.left < 0 ? "Minus" : "") +
               std::to_string(c.left < 0 ? -c.left : c.left) + "Plus" + std::to_string(c.width);
    });

// Whatever the resolution, controls that touch in twips touch on screen, and a pixel count
// read back as twips is the nearest whole twip.
TEST(Twips, NeighboursTouchAndPixelsReadBackToTheNearestTwip) {
    for (const int dpi : {96, 120, 144, 192, 240}) {
        const double per_pixel = twips_per_pixel(dpi);
        // Steps of 7 bring the edges to many different fractions of a pixel.
        for (std::int32_t left = 0; left < 600; left += 7) {
            const PixelRect first = to_pixels(left, left, 255, 135, per_pixel, per_pixel);
            const PixelRect next =
                to_pixels(left + 255, left + 135, 255, 135, per_pixel, per_pixel);
            // Holds because edges are rounded and not sizes. With left 180 at 240 dpi the shared
            // edge is 435 / 6 = 72.5, which becomes 73 for both neighbours.
            ASSERT_EQ(first.right, next.left) << dpi << " dpi, left " << left;
            ASSERT_EQ(first.bottom, next.top) << dpi << " dpi, top " << left;
        }
    }
    // The way back multiplies: 29 pixels of 15 twips are 435. Halves go up in either direction, as
    // the next two lines show.
    EXPECT_EQ(to_twips(29, twips_per_pixel(96)), 435);
    EXPECT_EQ(to_twips(3, twips_per_pixel(192)), 23);     // 22.5
    EXPECT_EQ(to_pixels(255, twips_per_pixel(240)), 43);  // 42.5
}

}  // namespace
}  // namespace zephalin::forms
