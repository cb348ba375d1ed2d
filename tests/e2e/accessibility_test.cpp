// The program as a screen reader meets it through AT-SPI, and as a keyboard user walks it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/accessibility_bus.h"
#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/e2e/palette_list.h"
#include "tests/e2e/screen_reader.h"
#include "tests/e2e/swatch_looks.h"

namespace zephalin::e2e {
namespace {

using ::testing::ElementsAreArray;

// X keysyms, as press_key() and release_key() of the desktop take them.
constexpr unsigned long kTab = 0xff09;
constexpr unsigned long kShiftL = 0xffe1;
constexpr unsigned long kReturn = 0xff0d;
constexpr unsigned long kRight = 0xff53;

// What is compared of an object read from the tree. The equality serves the matcher, and the
// stream operator makes a failure print role and name instead of raw bytes.
struct Said {
    std::string role;
    std::string name;
    friend bool operator==(const Said&, const Said&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Said& said) {
        return out << said.role << " \"" << said.name << "\"";
    }
};

// libatspi keeps one connection for the process, so the tests of one run share its bus.
struct SharedBus {
    // The order of the members matters: the bus puts its files in dir, and the reader connects to
    // the address of the bus.
    TempDir dir{"zephalin-a11y-bus"};
    AccessibilityBus bus{dir.path()};
    ScreenReader reader{bus.session_address(), {"object:text-changed"}};
};

// Gives each test a program that talks to the shared bus, and the helpers that read its tree and
// move its focus. Changes reach the tree some time after the input that causes them, so the
// helpers poll with eventually() instead of reading once.
class AccessibilityTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // Made by the first test that gets here and reused by the later ones.
        static SharedBus* shared = new SharedBus;  // lives as long as the process
        reader = &shared->reader;
        // The reader's list of events runs on from test to test; what this one hears starts at
        // this index.
        heard_before = reader->events().size();
        // A process takes its environment when it starts, so both variables have to be set before
        // launch().
        program->set_environment("DBUS_SESSION_BUS_ADDRESS=" + shared->bus.session_address());
        // Makes Qt bring up its AT-SPI bridge even when the desktop does not report a screen
        // reader as enabled.
        program->set_environment("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    }

    // Up and running, its tree read through the bridge, the colour under the pointer shown.
    void launch_read(const std::vector<Rgb>& colors = {{60, 90, 143}}) {
        // A failed ASSERT in a helper returns from that helper alone; the wrapper makes the caller
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(launch());
        const std::vector<Point> centres = show_colors_beside(colors);
        desktop->move_pointer(centres[0]);
        // Waits for the first colour to arrive in the tree, so the bridge and the pointer reading
        // both work before a test goes on. The default 60, 90, 143 reads as #3c5a8f.
        ASSERT_TRUE(eventually([&] { return object("Hexadecimal").text == hex(colors[0]); }))
            << "the hexadecimal row never read " << hex(colors[0]) << " but \""
            << object("Hexadecimal").text << "\", of " << reader->window(Program::kTitle).size()
            << " objects read";
    }

    // Through the button's action, as a screen reader's user presses it: the pointer stays on
    // the colour, where a click would bring it onto the button and the rows would show that.
    void press_hold() {
        ASSERT_TRUE(reader->press(Program::kTitle, "Hold")) << "Hold has no action to press";
        ASSERT_TRUE(eventually([&] { return object("Hold").pressed; }))
            << "Hold never read pressed";
    }

    // Reads the whole tree anew at each call, so it can be polled. The first object of that name
    // wins; when there is none the result is a blank object, which a comparison with an expected
    // text or role fails on.
    ReadObject object(const std::string& name) {
        for (ReadObject& read : reader->window(Program::kTitle))
            if (read.name == name) return read;
        return {};
    }

    // Role and name of the focus in one string, or "nothing", for the messages and for comparisons
    // that must tell a button from a radio button.
    std::string focus_name() {
        const std::optional<ReadObject> focus = reader->focus(Program::kTitle);
        return focus ? focus->role + " \"" + focus->name + "\"" : "nothing";
    }

    void press(unsigned long keysym) {
        desktop->press_key(keysym);
        desktop->release_key(keysym);
    }

    // Tab (or Shift+Tab) once; true when the focus then rests on the object named so.
    bool tab_to(const std::string& expected, bool backwards = false) {
        // Shift is held around the Tab and let go before the wait, so a step that fails leaves no
        // key down for what follows.
        if (backwards) desktop->press_key(kShiftL);
        press(kTab);
        if (backwards) desktop->release_key(kShiftL);
        // Compares the name alone. The focus moves some time after the key, so a wrong object is
        // reported only once the patience runs out.
        return eventually([&] {
            const std::optional<ReadObject> focus = reader->focus(Program::kTitle);
            return focus && focus->name == expected;
        });
    }

    ScreenReader* reader = nullptr;
    std::size_t heard_before = 0;  // the events of the tests before this one
};

// The stops of the Tab key after the name box, in order. Slot 3 is the filled one because the
// tests that use this list write Palette2, whose index counts from 0. The Copy buttons join when
// held is true, between the colour panel's fold button and the "#,rgb" box.
std::vector<std::string> acting_names(bool held) {
    std::vector<std::string> names{"Save", "Delete"};
    for (int slot = 1; slot <= kSlots; ++slot)
        names.push_back("Swatch " + std::to_string(slot) + (slot == 3 ? ", #3c5a8f" : ", empty"));
    names.insert(names.end(), {"Hold", "Drag mode", "Clear", "Fold the zoom panel", "×2", "×4",
                               "×8", "Fold the colour panel"});
    // The names carry the held colour: 60, 90 and 143 of 255 are 23.5, 35.3 and 56.1 percent,
    // rounded to 24, 35 and 56.
    if (held)
        names.insert(names.end(),
                     {"Copy #3c5a8f", "Copy rgb(60,90,143)", "Copy rgb(24%,35%,56%)", "Copy"});
    names.insert(names.end(), {"#,rgb", "Fold the palette panel"});
    return names;
}

// Every control a click acts on, each row, the name box and the image, in the window's order.
TEST_F(AccessibilityTest, EveryControlIsReadWithItsRoleAndName) {
    // The number holds red in its lowest byte: 60 + 90 * 256 + 143 * 65536 = 9394748, which is
    // #3c5a8f. It is written before the launch so that the program finds it on starting.
    program->write_file("ColorPalette.ini", "[ColorPalette]\r\nPalette2=9394748\r\n");
    ASSERT_NO_FATAL_FAILURE(launch_read());
    ASSERT_NO_FATAL_FAILURE(press_hold());

    // The order of the tree, which begins at the colour panel, while the Tab walk begins at the
    // name box. The rows and the image are listed here though Tab does not stop at them.
    std::vector<Said> expected{{"push button", "Fold the colour panel"},
                               {"text", "Hexadecimal"},
                               {"text", "RGB"},
                               {"text", "RGB in percent"},
                               {"text", "Colour name"},
                               {"push button", "Copy #3c5a8f"},
                               {"push button", "Copy rgb(60,90,143)"},
                               {"push button", "Copy rgb(24%,35%,56%)"},
                               {"push button", "Copy"},
                               {"check box", "#,rgb"},
                               {"push button", "Fold the palette panel"},
                               {"combo box", "Palette name"},
                               {"push button", "Save"},
                               {"push button", "Delete"}};
    for (int slot = 1; slot <= kSlots; ++slot)
        expected.push_back({"push button", "Swatch " + std::to_string(slot) +
                                               (slot == 3 ? ", #3c5a8f" : ", empty")});
    expected.insert(expected.end(), {{"push button", "Hold"},
                                     {"push button", "Drag mode"},
                                     {"push button", "Clear"},
                                     {"push button", "Fold the zoom panel"},
                                     {"radio button", "×2"},
                                     {"radio button", "×4"},
                                     {"radio button", "×8"},
                                     {"image", "Zoom image"}});
    std::vector<Said> seen;
    const std::vector<ReadObject> objects = reader->window(Program::kTitle);
    // Stops the test here when nothing was read, since front() of an empty vector is undefined.
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.front().role, "frame") << "the window itself";
    for (const ReadObject& read : objects) {
        // Text objects without a name are left out; a named one is kept and must also be
        // read-only.
        const bool kept = read.role == "push button" || read.role == "radio button" ||
                          read.role == "check box" || read.role == "combo box" ||
                          read.role == "image" || (read.role == "text" && !read.name.empty());
        if (kept) seen.push_back({read.role, read.name});
        if (read.role == "text" && !read.name.empty()) {
            EXPECT_FALSE(read.editable) << read.name;
        }
    }
    // Compares order and count too, so a control read twice, or one not listed above, fails.
    EXPECT_THAT(seen, ElementsAreArray(expected));
}

TEST_F(AccessibilityTest, EachRowReadsWhatItsCopyButtonPutsOnTheClipboard) {
    ASSERT_NO_FATAL_FAILURE(launch_read());
    // Hold has to be on first: the click below takes the pointer off the colour, and the rows must
    // keep their values.
    ASSERT_NO_FATAL_FAILURE(press_hold());
    // In the order of the Copy buttons' indexes, 0 to 2.
    const char* rows[] = {"Hexadecimal", "RGB", "RGB in percent"};
    for (int row = 0; row < 3; ++row) {
        ASSERT_NO_FATAL_FAILURE(
            click_and_release(*program, *desktop, px(layout::Label_Copy(row)).center()));
        const std::string read = object(rows[row]).text;
        // Without this an empty row would agree with a clipboard that holds an empty text.
        EXPECT_FALSE(read.empty()) << rows[row];
        EXPECT_TRUE(eventually([&] { return desktop->clipboard_text() == read; }))
            << rows[row] << " reads \"" << read << "\", the clipboard holds \""
            << desktop->clipboard_text().value_or("nothing") << "\"";
    }
}

// The pointer resting on a colour is told once; Hold turning on tells it again.
TEST_F(AccessibilityTest, RestingOnAColourAndHoldingItAreEachHeard) {
    // Collects the sources of the events heard since this test began. A change of text can be told
    // as a deletion and an insertion; counting insertions alone makes one announcement one entry.
    const auto told = [&] {
        std::vector<std::string> heard;
        const std::vector<HeardEvent>& events = reader->events();
        for (std::size_t i = heard_before; i < events.size(); ++i)
            if (events[i].type == "object:text-changed:insert") heard.push_back(events[i].source);
        return heard;
    };
    ASSERT_NO_FATAL_FAILURE(launch_read());
    // The list only grows, so it can equal this one only if nothing else was heard before the row.
    const std::vector<std::string> rested{"Hexadecimal"};
    EXPECT_TRUE(eventually([&] { return told() == rested; }))
        << "heard " << ::testing::PrintToString(told()) << " as the pointer rested";
    ASSERT_NO_FATAL_FAILURE(press_hold());
    const std::vector<std::string> held{"Hexadecimal", "Hexadecimal"};
    EXPECT_TRUE(eventually([&] { return told() == held; }))
        << "heard " << ::testing::PrintToString(told()) << " once Hold was on";
}

// Hold on, so that the Copy buttons take part; Shift+Tab goes back the same way.
TEST_F(AccessibilityTest, TabWalksEveryControlThatActsOnceInReadingOrderFromTheNameBox) {
    program->write_file("ColorPalette.ini", "[ColorPalette]\r\nPalette2=9394748\r\n");
    ASSERT_NO_FATAL_FAILURE(launch_read());
    ASSERT_NO_FATAL_FAILURE(press_hold());
    // Keys go to the window that has the focus, and the pointer resting on a colour beside the
    // program does not give it that.
    ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";
    ASSERT_TRUE(eventually([&] { return reader->focus(Program::kTitle).has_value(); }))
        << "nothing has the focus";
    // Taken from the reader, so the walk is checked to end on the object where it began.
    const std::string name_box = reader->focus(Program::kTitle)->name;

    const std::vector<std::string> walk = acting_names(true);
    // Each step starts from where the last one ended, so the first miss ends the test.
    for (const std::string& next : walk)
        ASSERT_TRUE(tab_to(next)) << "Tab towards \"" << next << "\" reached " << focus_name();
    // One Tab more wraps round to the name box; from there Shift+Tab meets the last stop first,
    // which is why the loop below runs in reverse.
    ASSERT_TRUE(tab_to(name_box)) << "Tab after the last reached " << focus_name();
    for (auto back = walk.rbegin(); back != walk.rend(); ++back)
        ASSERT_TRUE(tab_to(*back, true))
            << "Shift+Tab towards \"" << *back << "\" reached " << focus_name();
}

TEST_F(AccessibilityTest, SpaceAndEnterPressAFocusedButtonAndTheArrowsChooseAZoom) {
    ASSERT_NO_FATAL_FAILURE(launch_read());
    ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";
    // The name box has the focus on opening, so this becomes the palette name and, on Save, part
    // of the file's name.
    type_text(*desktop, "spaced");
    ASSERT_TRUE(tab_to("Save")) << focus_name();
    press(kSpace);
    EXPECT_TRUE(eventually([&] {
        return std::filesystem::exists(program->dir() / "ColorPalette_spaced.ini");
    })) << "Space on Save wrote no ColorPalette_spaced.ini";

    for (const char* next : {"Delete", "Swatch 1, empty"})
        ASSERT_TRUE(tab_to(next)) << focus_name();
    // No palette file was written for this test, so the slots all read empty. Slot 1 was reached
    // in the loop above.
    for (int slot = 2; slot <= kSlots; ++slot)
        ASSERT_TRUE(tab_to("Swatch " + std::to_string(slot) + ", empty")) << focus_name();
    ASSERT_TRUE(tab_to("Hold")) << focus_name();
    press(kReturn);
    EXPECT_TRUE(eventually([&] { return object("Hold").pressed; })) << "Enter on Hold";
    // Alt keeps its meaning wherever the focus is. While it is down each tick pauses, and the
    // tree is read after.
    desktop->press_key(kAltL);
    EXPECT_TRUE(eventually([&] { return palette_look(program->screenshot())[0] == "#3c5a8f"; }))
        << "Alt with the focus on Hold added no swatch";
    desktop->release_key(kAltL);
    // The swatch's name changes with its colour. Were the old name still in the tree, object()
    // would return a blank and the role would differ.
    EXPECT_EQ(object("Swatch 1, #3c5a8f").role, "push button");
    EXPECT_EQ(focus_name(), "push button \"Hold\"");
    for (const char* next : {"Drag mode", "Clear", "Fold the zoom panel", "×2"})
        ASSERT_TRUE(tab_to(next)) << focus_name();
    // One arrow key moves both the focus and the choice; the two checks below look at each, and at
    // ×2 having been let go.
    press(kRight);
    EXPECT_TRUE(eventually([&] { return focus_name() == "radio button \"×4\""; }))
        << "Right from ×2 reached " << focus_name();
    EXPECT_TRUE(eventually([&] { return object("×4").checked && !object("×2").checked; }))
        << "Right from ×2 did not choose ×4";
}

// Count of the pixels inside area that differ between the two shots, and of those outside it.
std::pair<int, int> differences(const Image& a, const Image& b, Rect area) {
    std::pair<int, int> count{0, 0};
    // Walks the size of a, so b must be at least as large; the test passes two shots of the same
    // window.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.at({x, y}) != b.at({x, y}))
                ++(area.contains({x, y}) ? count.first : count.second);
    return count;
}

// Whether the white of the button shows anything else down its sides, where the caption
// never reaches.
bool ring_inside(const Image& shot, Rect button) {
    // Looks at the third column from either edge and leaves out the two outer rows at top and
    // bottom. For a button at x 100 and 60 wide these are columns 102 and 157, the edges being 100
    // and 159.
    for (int y = button.y + 2; y < button.y + button.height - 2; ++y)
        for (const int x : {button.x + 2, button.x + button.width - 3})
            if (shot.at({x, y}) != Rgb{255, 255, 255}) return true;
    return false;
}

// The focus on a button is a ring inside its border, and goes with the window's activation: a
// pointer user, whose focus is in another window, sees nothing of it.
TEST_F(AccessibilityTest, TheFocusShowsInsideAButtonOnlyWhileTheWindowIsActive) {
    ASSERT_NO_FATAL_FAILURE(launch_read());
    const Rect inner = program->inner_rect();
    // Starts 60 pixels beyond the right side of the program's inner area, so it takes the focus
    // without covering what is compared.
    fixture_windows.push_back(
        desktop->show_color_window({inner.x + inner.width + 60, inner.y + 300, 100, 100},
                                   {200, 200, 200}, WindowKind::managed));
    const Window elsewhere = fixture_windows.back()->window();
    ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";
    const Rect save = px(layout::Label_Save);
    // The window is active but the focus is still in the name box, so this also shows that the
    // button is plain white there to begin with.
    EXPECT_FALSE(ring_inside(program->screenshot(), save)) << "a ring before any Tab";

    ASSERT_TRUE(tab_to("Save")) << focus_name();
    Image focused;
    // The lambda keeps the shot it tests, so the one compared below is the very one in which the
    // ring was seen.
    EXPECT_TRUE(eventually([&] { return ring_inside(focused = program->screenshot(), save); }))
        << "no ring inside Save";
    ASSERT_TRUE(desktop->activate(elsewhere));
    Image away;
    EXPECT_TRUE(eventually([&] { return !ring_inside(away = program->screenshot(), save); }))
        << "the ring stayed with the focus in another window";
    // Save without its outermost line of pixels on each side, so a change to the border counts as
    // outside.
    const Rect inside{save.x + 1, save.y + 1, save.width - 2, save.height - 2};
    const auto [within, outside] = differences(focused, away, inside);
    // The first count proves that the two shots do differ by the ring; the second, over the rest
    // of the shot, that nothing else followed the focus.
    EXPECT_GT(within, 0);
    EXPECT_EQ(outside, 0) << "the focus changed pixels beyond Save's inside";
}

}  // namespace
}  // namespace zephalin::e2e
