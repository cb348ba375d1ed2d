// The Win32 backend with the real program's window: native windows where the layout puts
// them, the user's input reaching the model, the model's changes reaching the screen.
#include "platform/win32/win32_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Form_Zephalin.h"
#include "forms/win32/backend.h"
#include "platform/win32/dib_pixel.h"
#include "platform/win32/unicode.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

using forms::Color;

// A copy of a painted client area, stored row by row from the top with no padding, since rows of
// 32-bit pixels need none. At a width of 17, the pixel at (3, 2) is element 2 * 17 + 3 = 37.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> bgra;

    // Nothing checks the range: x must lie in 0 to width - 1 and y in 0 to height - 1. The cast
    // widens y before the multiplication.
    Color at(int x, int y) const {
        return platform::win32::color_from_bgra(bgra[static_cast<std::size_t>(y) * width + x]);
    }
};

// What the control paints, through the same code that paints it on screen.
Pixels render(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    // A client rectangle starts at (0, 0), so its right and bottom are the width and the height.
    Pixels out{client.right, client.bottom, {}};
    const BITMAPINFO info = platform::win32::top_down_dib(out.width, out.height);
    void* bits = nullptr;
    const HDC memory = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    // The control paints into the memory bitmap during this call, so the result does not depend on
    // what covers the window on the screen.
    SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    // GDI may hold drawing calls back in a batch. They must reach the bitmap before its memory is
    // read directly.
    GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    // The bits belong to the bitmap and go away with it, so they are copied before DeleteObject.
    out.bgra.assign(first, first + static_cast<std::ptrdiff_t>(out.width) * out.height);
    // The old bitmap goes back first, because a bitmap still selected into a device context cannot
    // be deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return out;
}

// Gives at most 255 characters; longer text is cut. The buffer starts zeroed, so a call that fails
// gives an empty string.
std::wstring text_of(HWND hwnd) {
    wchar_t buffer[256] = {};
    GetWindowTextW(hwnd, buffer, 256);
    return buffer;
}

std::wstring class_of(HWND hwnd) {
    wchar_t buffer[64] = {};
    GetClassNameW(hwnd, buffer, 64);
    return buffer;
}

// GetSysColor returns red in the lowest byte, the same order as Color, so a cast is enough and no
// bytes are swapped.
Color window_text_color() {
    return static_cast<Color>(GetSysColor(COLOR_WINDOWTEXT));
}

// Gives each test a form on a fake platform and a real window for it, already loaded when the test
// body starts. Input goes straight to the window procedures with SendMessageW, which returns after
// the handlers have run, so a test can check the model and the screen right after it without
// running a message loop.
class BackendTest : public ::testing::Test {
  protected:
    BackendTest() { backend.load(); }

    ~BackendTest() override {
        // A closed window leaves WM_QUIT behind; the next test must not see it.
        MSG message;
        PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }

    // The backend gives a handle as an integer, 0 for a control without a window, which becomes a
    // null HWND here.
    HWND hwnd(const forms::Control& control) const {
        return reinterpret_cast<HWND>(backend.native(control));
    }
    HWND window() const { return hwnd(form); }

    // The control's window in the window's client area.
    RECT placed(const forms::Control& control) const {
        RECT rect;
        GetWindowRect(hwnd(control), &rect);
        // A null source window means screen coordinates. The rectangle is passed as two points,
        // its top left and bottom right corners.
        MapWindowPoints(nullptr, window(), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    // Sends the press and the release directly to the control, so neither the real cursor nor the
    // focus matters. The point (2, 2) is just inside the border and fits even the narrowest label,
    // 9 pixels wide at 96 dpi.
    void click(const forms::Control& control) const {
        SendMessageW(hwnd(control), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        SendMessageW(hwnd(control), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    }

    // Presses on `from` and releases over the middle of `to`, as the mouse does: the release
    // is reported to the window that holds the capture, in its coordinates.
    void drag(const forms::Control& from, const forms::Control& to) const {
        RECT target;
        GetWindowRect(hwnd(to), &target);
        POINT release{(target.left + target.right) / 2, (target.top + target.bottom) / 2};
        // The release point is relative to the pressed control and may lie far outside it, or be
        // negative when the target is to the left or above. At 96 dpi, from swatch 9 at (32, 208)
        // to the middle of Clear, near (150, 276), it is about (118, 68).
        ScreenToClient(hwnd(from), &release);
        SendMessageW(hwnd(from), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        // The move comes between press and release, with the button reported as held, as in a real
        // drag.
        SendMessageW(hwnd(from), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(release.x, release.y));
        SendMessageW(hwnd(from), WM_LBUTTONUP, 0, MAKELPARAM(release.x, release.y));
    }

    // Fills a palette slot. The colour alone is not enough: an empty caption marks a slot in use,
    // while kEmptySlot in the caption marks a free one, whatever its colour.
    void fill_slot(int slot, Color color) {
        form.Label_Palette(slot).BackColor = color;
        form.Label_Palette(slot).Caption = std::string();
    }

    // The check stands here and not in the constructor because a fatal assertion needs a function
    // it can return from. When it fails, GoogleTest does not run the test body.
    void SetUp() override { ASSERT_NE(window(), nullptr) << "no window: is there a display?"; }

    // The order of these three members matters: the form is built from the platform and the
    // backend from the form, and they are destroyed in reverse. The constructor body, which loads
    // the backend, runs after the three exist.
    testing::FakePlatform platform;
    Form_Zephalin form{platform, Version{1, 0, 0}};
    forms::win32::Backend backend{form};
};

// Places and sizes in pixels, as the layout gives them at 96 dpi.
class BackendAt96DpiTest : public BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skip made in SetUp keeps the test body from running, so the pixel numbers below are
        // compared at 96 dpi and at no other scale.
        if (GetDpiForWindow(window()) != USER_DEFAULT_SCREEN_DPI)
            GTEST_SKIP() << "the display is not at 96 dpi";
    }
};

TEST_F(BackendAt96DpiTest, WindowHasTheLayoutsInnerAreaAndAFixedFrame) {
    RECT client;
    GetClientRect(window(), &client);
    // The model counts in twips, 1440 to the inch, which makes 15 to a pixel at 96 dpi. The inner
    // height of 526 pixels is therefore 526 * 15 = 7890 twips, the number used below.
    EXPECT_EQ(client.right, 182);
    EXPECT_EQ(client.bottom, 526);

    RECT outer;
    GetWindowRect(window(), &outer);
    EXPECT_GT(form.frame_height(), 0);
    EXPECT_EQ(form.Height, 7890 + form.frame_height());
    // Height covers the whole window, title bar and frame included, so it is compared with the
    // outer rectangle and not with the client area.
    EXPECT_EQ((outer.bottom - outer.top) * 15, form.Height.get());

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window(), GWL_STYLE));
    // WS_CAPTION is itself made of two bits, so the whole mask is compared; a test for nonzero
    // would pass with just one of them set.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    EXPECT_EQ(text_of(window()), L"Zephalin Ver.1.0.0");
}

// Right and bottom are exclusive, as in any RECT: Label_Color(2), from 4 to 177 and from 60 to 77,
// is 173 pixels wide and 17 high. The cases hold references to the live controls, and a failure
// prints the control's name and index.
TEST_F(BackendAt96DpiTest, ControlsSitWhereTheLayoutPutsThem) {
    struct Case {
        const forms::Control& control;
        RECT expected;  // left, top, right, bottom in the window's client area
    };
    const Case cases[] = {
        {form.Label_Color_Label, {0, 0, 181, 17}},
        {form.Label_Color_ONOFF, {172, 0, 181, 17}},
        {form.Label_Color(2), {4, 60, 177, 77}},
        {form.Check_Header, {4, 100, 129, 113}},
        {form.Label_Pallette_Label, {0, 120, 181, 137}},
        {form.Label_Palette(9), {32, 208, 49, 225}},
        {form.Label_Clear, {132, 268, 169, 285}},
        {form.Line1, {0, 184, 180, 185}},
        {form.Option_Zoom(1), {68, 310, 113, 323}},
        {form.Image_Capture, {0, 324, 181, 505}},
        {form.Label_Velnor, {0, 508, 181, 525}},
    };
    for (const Case& c : cases) {
        const RECT actual = placed(c.control);
        EXPECT_EQ(actual.left, c.expected.left) << c.control.Name << c.control.Index;
        EXPECT_EQ(actual.top, c.expected.top) << c.control.Name << c.control.Index;
        EXPECT_EQ(actual.right, c.expected.right) << c.control.Name << c.control.Index;
        EXPECT_EQ(actual.bottom, c.expected.bottom) << c.control.Name << c.control.Index;
    }
    // The combo box's field: its height comes from the font.
    const RECT combo = placed(form.Combo_Pallette);
    EXPECT_EQ(combo.left, 12);
    EXPECT_EQ(combo.top, 140);
    EXPECT_EQ(combo.right, 169);
}

TEST_F(BackendTest, NativeControlsAreTheStandardOnes) {
    const auto style = [&](const forms::Control& control) {
        return static_cast<DWORD>(GetWindowLongPtrW(hwnd(control), GWL_STYLE));
    };
    EXPECT_EQ(class_of(hwnd(form.Check_Header)), L"Button");
    // The button kinds are numbers in the low bits and not separate flags, so the style is masked
    // and then compared for equality.
    EXPECT_EQ(style(form.Check_Header) & BS_TYPEMASK, static_cast<DWORD>(BS_AUTOCHECKBOX));
    EXPECT_EQ(text_of(hwnd(form.Check_Header)), L"#,rgb");
    EXPECT_EQ(SendMessageW(hwnd(form.Check_Header), BM_GETCHECK, 0, 0), BST_CHECKED);
    for (const auto& option : form.Option_Zoom) {
        EXPECT_EQ(style(option) & BS_TYPEMASK, static_cast<DWORD>(BS_AUTORADIOBUTTON));
        // The first option starts chosen; the others must be clear.
        EXPECT_EQ(SendMessageW(hwnd(option), BM_GETCHECK, 0, 0),
                  option.Index == 0 ? BST_CHECKED : BST_UNCHECKED);
    }
    EXPECT_EQ(text_of(hwnd(form.Option_Zoom(2))), L"×8");
    EXPECT_EQ(class_of(hwnd(form.Combo_Pallette)), L"ComboBox");
    // The low two bits hold the combo box's kind: 1 is simple, 2 is a drop-down with a field to
    // type in, 3 is a drop-down without one.
    EXPECT_EQ(style(form.Combo_Pallette) & 3u, static_cast<DWORD>(CBS_DROPDOWN));
    // A sorting combo box could put its items in another order than the model's list, and the
    // indices of the two would no longer match.
    EXPECT_EQ(style(form.Combo_Pallette) & CBS_SORT, 0u);
    // Hidden buffers need no window.
    EXPECT_EQ(backend.native(form.Picture_Capture_Base(0)), 0u);
}

// No message has been handled since Load, so no timer message either: the tick that fills the
// rows came at once, and the window's first frame shows the colour under the pointer.
TEST_F(BackendTest, TheFirstTickComesAsTheWindowShows) {
    EXPECT_TRUE(IsWindowVisible(window()));
    EXPECT_EQ(form.Label_Color(0).Caption.get(), "#000000");
    EXPECT_EQ(form.Label_Color(1).Caption.get(), "rgb(0,0,0)");
}

TEST_F(BackendTest, TheComboBoxHasTheFocusWhenTheWindowOpens) {
    const HWND focused = GetFocus();
    // In a drop-down combo box the focus normally rests on the edit field inside it, so a child
    // window counts too.
    EXPECT_TRUE(focused == hwnd(form.Combo_Pallette) ||
                IsChild(hwnd(form.Combo_Pallette), focused));
}

TEST_F(BackendAt96DpiTest, HoldShowsTheCopyButtonsAndNarrowsTheRows) {
    EXPECT_FALSE(IsWindowVisible(hwnd(form.Label_Copy(0))));
    click(form.Label_Hold);
    for (int row = 0; row < 4; ++row) {
        EXPECT_TRUE(IsWindowVisible(hwnd(form.Label_Copy(row)))) << row;
        const RECT rect = placed(form.Label_Color(row));
        // 2115 twips are 141 pixels. Before Hold a row is 173 pixels wide, so 32 pixels become
        // free for the copy button.
        EXPECT_EQ(rect.right - rect.left, 2115 / 15) << row;
    }
    EXPECT_EQ(render(hwnd(form.Label_Hold)).at(3, 3), kHoldOn);
}

// The layout's Left and Top are the inner area's place on the screen.
TEST_F(BackendAt96DpiTest, TheWindowOpensWhereTheLayoutPutsItsInnerArea) {
    POINT inner{0, 0};
    ClientToScreen(window(), &inner);
    // ClientToScreen turns the client area's origin into a place on the screen, so the frame and
    // title bar are left out of the comparison. The expected place is 360 / 15 = 24 and 645 / 15 =
    // 43 pixels.
    EXPECT_EQ(inner.x, 360 / 15);
    EXPECT_EQ(inner.y, 645 / 15);
}

// Moved first, as the user may, to a place of its own: the fold and the unfold keep it.
TEST_F(BackendAt96DpiTest, FoldingResizesTheWindowAndKeepsItsTopLeft) {
    // SWP_NOSIZE makes the two zeros for the size ignored. The place is read back and asserted,
    // since the comparison after the fold means something only if the move took effect.
    ASSERT_TRUE(SetWindowPos(window(), nullptr, 210, 170, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    RECT before;
    GetWindowRect(window(), &before);
    ASSERT_EQ(before.left, 210);
    ASSERT_EQ(before.top, 170);
    click(form.Label_Image_ONOFF);

    RECT after;
    GetWindowRect(window(), &after);
    RECT client;
    GetClientRect(window(), &client);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    // Folded, the inner area is 4935 / 15 = 329 pixels high, 197 less than 526. The credit strip
    // moves up by the same 197 pixels, from 508 to 311, and so keeps its distance from the bottom.
    EXPECT_EQ(client.bottom, 4935 / 15);
    EXPECT_FALSE(IsWindowVisible(hwnd(form.Frame_Image)));
    EXPECT_FALSE(IsWindowVisible(hwnd(form.Image_Capture)));
    EXPECT_EQ(placed(form.Label_Velnor).top, 4665 / 15);

    // The same label folds and unfolds. The second click must bring back the full height and the
    // image at the same top left corner.
    click(form.Label_Image_ONOFF);
    GetClientRect(window(), &client);
    EXPECT_EQ(client.bottom, 526);
    EXPECT_TRUE(IsWindowVisible(hwnd(form.Image_Capture)));
    GetWindowRect(window(), &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

// Moved onto a monitor at 144 dpi: every place scales by one and a half, and the model's
// sizes stay what they are in twips but for the zoom buffers, which fit the image anew. (The
// title bar itself keeps its size here, as only the message is sent, so the inner height is
// not compared.) The window goes to the place the system suggests.
TEST_F(BackendAt96DpiTest, ADpiChangeScalesTheLayout) {
    RECT suggested{50, 60, 50 + 300, 60 + 850};
    // The system passes the suggested rectangle by pointer. A local one will do, because
    // SendMessageW returns after the message has been handled.
    SendMessageW(window(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT client;
    GetClientRect(window(), &client);
    // 182 pixels * 1.5 = 273.
    EXPECT_EQ(client.right, 273);
    EXPECT_EQ(form.inner_height(), 7890);
    RECT outer;
    GetWindowRect(window(), &outer);
    // At 144 dpi a pixel is 1440 / 144 = 10 twips, so the factor is 10 here where the 96 dpi test
    // has 15.
    EXPECT_EQ((outer.bottom - outer.top) * 10, form.Height.get());
    EXPECT_EQ(outer.left, suggested.left);
    EXPECT_EQ(outer.top, suggested.top);

    const RECT swatch = placed(form.Label_Palette(9));
    // The swatch was at (32, 208) at 96 dpi; times 1.5 that is (48, 312).
    EXPECT_EQ(swatch.left, 48);
    EXPECT_EQ(swatch.top, 312);
    EXPECT_EQ(swatch.right - swatch.left, 26);  // 25.5 pixels, rounded to even
    // The zoom image is 270 pixels inside its border now, room for 135 of the ×2 buffer's.
    EXPECT_EQ(form.Image_Capture.inner_width(), 270);
    // The ×2 buffer needs half as many pixels as the image shows: 270 / 2 = 135. The 270 come from
    // the image's 181 pixels * 1.5 = 271.5, rounded to 272, less the border's two.
    EXPECT_EQ(form.Picture_Capture_Base(0).ScaleWidth(), 135);
}

TEST_F(BackendTest, TheCheckBoxAndTheModelFollowEachOther) {
    // The box starts ticked, so one click unticks it and the model must read 0. Writing 1 to the
    // model must then tick the native box again, which covers both directions.
    SendMessageW(hwnd(form.Check_Header), BM_CLICK, 0, 0);
    EXPECT_EQ(form.Check_Header.Value, 0);
    form.Check_Header.Value = 1;
    EXPECT_EQ(SendMessageW(hwnd(form.Check_Header), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(BackendTest, ChoosingAnOptionClearsTheOthers) {
    // The button starts unchosen, with option 0 chosen instead. Both the model and the native
    // buttons are checked afterwards, as either side could keep two options set.
    SendMessageW(hwnd(form.Option_Zoom(2)), BM_CLICK, 0, 0);
    EXPECT_TRUE(form.Option_Zoom(2).Value);
    EXPECT_FALSE(form.Option_Zoom(0).Value);
    EXPECT_EQ(SendMessageW(hwnd(form.Option_Zoom(0)), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(hwnd(form.Option_Zoom(2)), BM_GETCHECK, 0, 0), BST_CHECKED);
}

class ComboTest : public BackendTest {
  protected:
    // The base class has already loaded the form when this body runs, so the files come too late
    // for that load and the list has to be refreshed by hand. The part of the file name after the
    // underscore becomes the entry: Sea with red (255) in slot 0, Sky with green (65280).
    ComboTest() {
        platform.directory().write("ColorPalette_Sea.ini", "[ColorPalette]\r\nPalette0=255\r\n");
        platform.directory().write("ColorPalette_Sky.ini", "[ColorPalette]\r\nPalette0=65280\r\n");
        form.Refresh_Palette_List();
    }

    HWND combo() const { return hwnd(form.Combo_Pallette); }
    // The edit window inside the combo box, which gets the keys and draws the caret. It is looked
    // up again at each call and is null if there is none.
    HWND field() const { return FindWindowExW(combo(), nullptr, L"Edit", nullptr); }

    // Finds an entry by name, so that the tests need not assume an order of the list. Gives -1
    // when the name is absent.
    int index_of(std::string_view name) const {
        for (int i = 0; i < form.Combo_Pallette.ListCount(); ++i) {
            if (form.Combo_Pallette.List(i) == name) return i;
        }
        return -1;
    }
};

TEST_F(ComboTest, TheListShowsTheSavedPalettes) {
    ASSERT_EQ(form.Combo_Pallette.ListCount(), 2);
    ASSERT_EQ(SendMessageW(combo(), CB_GETCOUNT, 0, 0), 2);
    for (int i = 0; i < 2; ++i) {
        wchar_t item[64] = {};
        // CB_GETLBTEXT takes no buffer size and writes the whole entry, so the buffer must be
        // longer than any name in the list; here they have three letters.
        SendMessageW(combo(), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
        EXPECT_EQ(platform::win32::to_utf8(item), form.Combo_Pallette.List(i));
    }
    // CB_ERR stands for no selection: filling the list must not choose an entry.
    EXPECT_EQ(SendMessageW(combo(), CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST_F(ComboTest, SteppingThroughTheListWithTheKeyboardLoadsEachPalette) {
    ASSERT_NE(field(), nullptr);
    // With the list closed, the Down key moves the selection directly. Either palette may come
    // first, so the test asks which one was chosen and expects 255 for Sea or 65280 for Sky.
    SendMessageW(field(), WM_KEYDOWN, VK_DOWN, 0);
    const int chosen = form.Combo_Pallette.ListIndex();
    ASSERT_GE(chosen, 0);
    const bool sea = form.Combo_Pallette.List(chosen) == "Sea";
    EXPECT_EQ(form.Combo_Pallette.Text.get(), form.Combo_Pallette.List(chosen));
    EXPECT_EQ(form.Label_Palette(0).BackColor, sea ? 255 : 65280);
    EXPECT_EQ(form.Label_Palette(0).Caption.get(), "");
}

TEST_F(ComboTest, TypingLeavesNothingChosen) {
    form.Combo_Pallette.set_ListIndex(index_of("Sky"));

    // Puts the caret after the third letter with nothing selected. Selected text would be replaced
    // by the typed character, giving "2" and not "Sky2".
    SendMessageW(field(), EM_SETSEL, 3, 3);
    SendMessageW(field(), WM_CHAR, L'2', 1);
    EXPECT_EQ(form.Combo_Pallette.Text.get(), "Sky2");
    // "Sky2" matches no entry, so the choice of Sky must be dropped although the text began as
    // that entry.
    EXPECT_EQ(form.Combo_Pallette.ListIndex(), -1);
}

TEST_F(ComboTest, TheProgramsChangesAreNotTakenForTyping) {
    form.Combo_Pallette.set_ListIndex(index_of("Sea"));
    // Setting the index also changes the field's text. Were that change handled as typing, the
    // index would fall back to -1.
    EXPECT_EQ(form.Combo_Pallette.ListIndex(), index_of("Sea"));
    EXPECT_EQ(text_of(combo()), L"Sea");
    form.Combo_Pallette.set_Text("Reef");
    EXPECT_EQ(text_of(combo()), L"Reef");
    EXPECT_EQ(form.Combo_Pallette.Text.get(), "Reef");
    // An empty list must clear the field too, even though "Reef" never was an entry.
    form.Combo_Pallette.set_List({});
    EXPECT_EQ(SendMessageW(combo(), CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(text_of(combo()), L"");
}

// Handles the thread's messages for a while, as the message loop does.
void handle_messages_for(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    // The tick difference is unsigned and stays right when the counter wraps to 0. The loop's
    // condition keeps `spent` below `milliseconds`, so the subtraction in the wait cannot go below
    // zero.
    for (DWORD spent = 0; spent < milliseconds; spent = GetTickCount() - start) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - spent, QS_ALLINPUT);
        MSG message;
        // The queue is emptied before the next wait, because MsgWaitForMultipleObjects does not
        // wake for messages that an earlier look at the queue has already seen.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// Whether the caret's middle pixel on the screen changes from lit to unlit or back within
// `milliseconds` (looking no further once it has, when `until_blink`), and whether it was lit
// at every look.
struct CaretSeen {
    bool blinked = false;
    // Both flags are needed: a caret that stays dark has not blinked either, but leaves this one
    // false.
    bool always_lit = true;
};
// Looks at one pixel about every 40 milliseconds and compares it with the first look, so it does
// not matter in which phase the watching starts. Lit, lit, unlit gives blinked true and always_lit
// false. Messages are handled between the looks so that the field's timers keep running.
CaretSeen watch_caret(HWND field, POINT at, COLORREF lit, DWORD milliseconds,
                      bool until_blink = false) {
    CaretSeen seen;
    std::optional<bool> first;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        // The device context belongs to the field, so `at` is in the field's client coordinates.
        const HDC dc = GetDC(field);
        const bool is_lit = GetPixel(dc, at.x, at.y) == lit;
        ReleaseDC(field, dc);
        if (!first) first = is_lit;
        seen.blinked = seen.blinked || is_lit != *first;
        seen.always_lit = seen.always_lit && is_lit;
        if (seen.blinked && until_blink) break;
        handle_messages_for(40);
    }
    return seen;
}

TEST_F(ComboTest, TheCaretStopsBlinkingLitAfterTenQuietSecondsUntilAKey) {
    const DWORD opened = GetTickCount();  // the window opened just before
    ASSERT_EQ(GetFocus(), field());
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the size is filled in first.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetGUIThreadInfo(GetCurrentThreadId(), &info));
    ASSERT_EQ(info.hwndCaret, field());
    const POINT at{info.rcCaret.left, (info.rcCaret.top + info.rcCaret.bottom) / 2};
    // The caret is drawn by inverting what lies beneath it, so a lit pixel is the inverse of the
    // window background: on white, 0xFFFFFF, it is 0.
    const COLORREF lit = GetSysColor(COLOR_WINDOW) ^ 0x00FFFFFF;

    EXPECT_TRUE(watch_caret(field(), at, lit, 2500, true).blinked) << "blinks as the window opens";
    // Waits until 10.5 seconds after the start, half a second beyond the limit. If the first blink
    // was seen after 600 milliseconds, 9900 remain. No key is sent meanwhile, as one would start
    // the quiet time anew.
    handle_messages_for(10'500 - (GetTickCount() - opened));
    const CaretSeen resting = watch_caret(field(), at, lit, 1500);
    EXPECT_FALSE(resting.blinked);
    EXPECT_TRUE(resting.always_lit);
    // Painted again, the field still shows it.
    RedrawWindow(field(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_TRUE(watch_caret(field(), at, lit, 300).always_lit) << "after a repaint";

    // Shift is a key that types nothing, so the caret stays at the place measured above and the
    // same pixel can be watched.
    SendMessageW(field(), WM_KEYDOWN, VK_SHIFT, 0);
    SendMessageW(field(), WM_KEYUP, VK_SHIFT, 0);
    EXPECT_TRUE(watch_caret(field(), at, lit, 2500, true).blinked) << "blinks again after a key";
}

TEST_F(BackendTest, DropsInDragModeActOnTheLabelUnderThePointer) {
    struct Case {
        const char* what;
        forms::Label& from;
        forms::Label& to;
        Color slot0;  // afterwards
        Color slot1;
        bool slot0_empty;
    };
    const Case cases[] = {
        {"onto another swatch: they swap", form.Label_Palette(0), form.Label_Palette(1),
         forms::kWhite, 255, true},
        {"onto itself: nothing changes", form.Label_Palette(0), form.Label_Palette(0), 255,
         forms::kWhite, false},
        {"onto Clear: the swatch empties", form.Label_Palette(0), form.Label_Clear, forms::kWhite,
         forms::kWhite, true},
        {"onto a button that takes no drops", form.Label_Palette(0), form.Label_Save, 255,
         forms::kWhite, false},
    };
    click(form.Label_DragMode);
    // The cases depend on drag mode being on; without it the same messages would be ordinary
    // clicks.
    ASSERT_EQ(form.Label_Palette(0).DragMode, forms::kDragAutomatic);
    for (const Case& c : cases) {
        // Each case starts from the same palette, white and empty but for slot 0. Without this
        // reset the swap in the first case would leave its red in slot 1 for the next one.
        for (int slot = 0; slot < 32; ++slot) {
            form.Label_Palette(slot).BackColor = forms::kWhite;
            form.Label_Palette(slot).Caption = std::string(kEmptySlot);
        }
        fill_slot(0, 255);
        drag(c.from, c.to);
        // In the swap, slot 0 held 255 and slot 1 was white and empty; afterwards slot 1 holds 255
        // and slot 0 is white with the caption of an empty slot.
        EXPECT_EQ(form.Label_Palette(0).BackColor, c.slot0) << c.what;
        EXPECT_EQ(form.Label_Palette(1).BackColor, c.slot1) << c.what;
        EXPECT_EQ(form.Label_Palette(0).Caption == kEmptySlot, c.slot0_empty) << c.what;
        // A press in drag mode is no click: Hold stays off.
        EXPECT_EQ(form.Label_Hold.BackColor, forms::kWhite) << c.what;
    }
}

TEST_F(BackendTest, ClosingSavesThePaletteOnceAndEndsTheLoop) {
    // 0x123456 is 1193046 in decimal, the form in which the file holds it.
    fill_slot(3, 0x123456);
    EXPECT_EQ(SendMessageW(window(), WM_QUERYENDSESSION, 0, 0), TRUE);
    SendMessageW(window(), WM_ENDSESSION, TRUE, 0);
    EXPECT_NE(platform.directory().read("ColorPalette.ini").find("Palette3=1193046"),
              std::string::npos);
    // The session's end has done the closing work already; the close that follows must destroy the
    // window without doing that work again.
    SendMessageW(window(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window()));

    int cleared = 0;
    // The fake platform records the placements asked for. One with HWND_NOTOPMOST takes the window
    // out of the topmost ones, and there must be just one although two endings came.
    for (const auto& placement : platform.placements)
        cleared +=
            placement.insert_after == reinterpret_cast<platform::Hwnd>(HWND_NOTOPMOST) ? 1 : 0;
    EXPECT_EQ(cleared, 1);
    // The closed window has left WM_QUIT in the queue, so the loop returns at once with its exit
    // code. Before the close this call would wait for messages.
    EXPECT_EQ(backend.run(), 0);
}

// How the end of the session, and an installer that must replace the running program (through
// the Restart Manager, ENDSESSION_CLOSEAPP), reach the window: never refused; a real end saves
// the palette, and only the installer's request also closes the window, which ends the loop.
struct EndingCase {
    const char* what;
    // The wParam of WM_ENDSESSION: TRUE when the session really ends, FALSE when the ending was
    // called off.
    WPARAM ending;
    // The lParam of both messages, a set of ENDSESSION bits; 0 stands for a shut-down or restart.
    LPARAM reason;
    bool saves;
    bool closes;
};

// GoogleTest finds this by the argument's type and prints the case's name in its reports, not the
// bytes of the struct.
void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.what;
}

class EndSessionTest : public BackendTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndSessionTest, SavesAndClosesAsTheRequestSays) {
    const EndingCase& c = GetParam();
    // The handle is kept from before the messages, since IsWindow must be asked about the same
    // window after it may have been destroyed.
    const HWND shown = window();
    fill_slot(3, 0x123456);
    EXPECT_EQ(SendMessageW(shown, WM_QUERYENDSESSION, 0, c.reason), TRUE);
    // The question alone must write nothing, because the ending can still be called off, as in the
    // last case.
    EXPECT_FALSE(platform.directory().exists("ColorPalette.ini")) << "saved on the question";
    SendMessageW(shown, WM_ENDSESSION, c.ending, c.reason);
    EXPECT_EQ(platform.directory().exists("ColorPalette.ini"), c.saves);
    if (c.saves) {
        EXPECT_NE(platform.directory().read("ColorPalette.ini").find("Palette3=1193046"),
                  std::string::npos);
    }
    EXPECT_EQ(IsWindow(shown) == FALSE, c.closes);
    MSG quit;
    // PM_NOREMOVE leaves WM_QUIT in the queue; the fixture's destructor takes it out.
    EXPECT_EQ(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE, c.closes)
        << "the message loop " << (c.closes ? "goes on" : "ends");
}

// The forced case carries two bits, so the reason has to be tested for ENDSESSION_CLOSEAPP and not
// compared with it as a whole. The last case has that bit too, yet must neither save nor close,
// because its wParam is FALSE.
INSTANTIATE_TEST_SUITE_P(
    Requests, EndSessionTest,
    ::testing::Values(EndingCase{"an installer's request", TRUE, ENDSESSION_CLOSEAPP, true, true},
                      EndingCase{"a forced one", TRUE, ENDSESSION_CLOSEAPP | ENDSESSION_CRITICAL,
                                 true, true},
                      EndingCase{"a log-off", TRUE, ENDSESSION_LOGOFF, true, false},
                      EndingCase{"a shut-down", TRUE, 0, true, false},
                      EndingCase{"one called off", FALSE, ENDSESSION_CLOSEAPP, false, false}));

TEST_F(BackendTest, TheClipboardHoldsTheCopiedText) {
    // The last character lies outside ASCII, so the text survives only if UTF-8 is converted to
    // UTF-16 properly.
    ASSERT_TRUE(form.clipboard().SetText("rgb(255,128,0) 橙"));
    ASSERT_TRUE(OpenClipboard(nullptr));
    const auto data = static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
    // The memory belongs to the clipboard, so the text is copied while it is locked and the handle
    // is not freed.
    const std::wstring text = data ? data : L"(none)";
    if (data) GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
    CloseClipboard();
    EXPECT_EQ(text, L"rgb(255,128,0) 橙");

    form.clipboard().Clear();
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST_F(BackendTest, ABusyClipboardIsGivenUpOn) {
    // Both events are manual-reset and start unset. The first tells the test that the thread has
    // tried to open the clipboard, the second tells the thread to let go.
    HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Holder {
        HANDLE holding;
        HANDLE done;
    } holder{holding, done};
    const HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* parameter) -> DWORD {
            auto* h = static_cast<Holder*>(parameter);
            const bool opened = OpenClipboard(nullptr);
            // Set whether or not the clipboard could be opened, as the test would otherwise wait
            // forever.
            SetEvent(h->holding);
            WaitForSingleObject(h->done, INFINITE);
            if (opened) CloseClipboard();
            return 0;
        },
        &holder, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(holding, INFINITE);
    // SetText must return false while the other thread holds the clipboard, and must not wait for
    // it: the thread lets go only after this line.
    EXPECT_FALSE(form.clipboard().SetText("#ff8000"));
    SetEvent(done);
    // The thread reads `holder` on this stack frame and waits on the events, so it must end before
    // they are closed and the function returns.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(holding);
    CloseHandle(done);
}

TEST_F(BackendTest, LabelsPaintTheirColoursInsideAFlatBorder) {
    fill_slot(5, 0x00336699);
    const Pixels swatch = render(hwnd(form.Label_Palette(5)));
    // The middle shows the fill, and two opposite corners show the border in the system's text
    // colour.
    EXPECT_EQ(swatch.at(swatch.width / 2, swatch.height / 2), 0x00336699);
    EXPECT_EQ(swatch.at(0, 0), window_text_color());
    EXPECT_EQ(swatch.at(swatch.width - 1, swatch.height - 1), window_text_color());

    // The credit strip: white text on black.
    const Pixels credit = render(hwnd(form.Label_Velnor));
    EXPECT_EQ(credit.at(2, 2), forms::kBlack);
    // Counts the stored values directly; white reads the same whichever way red and blue are
    // ordered. One fully white pixel of the text is enough.
    EXPECT_NE(std::count(credit.bgra.begin(), credit.bgra.end(), 0x00FFFFFFu), 0);
}

TEST_F(BackendTest, TheImageMagnifiesItsPictureWithoutBlending) {
    const Pixels empty = render(hwnd(form.Image_Capture));
    EXPECT_EQ(empty.at(empty.width / 2, empty.height / 2), 0x00FFF0F0);  // the shape beneath

    const Color red = 0x0000FF;
    const Color green = 0x00FF00;
    const Color blue = 0xFF0000;
    const Color white = 0xFFFFFF;
    // Four pixels, row by row: red and green above, blue and white below. Red and blue differ in
    // place, so swapped colour bytes would show as well.
    form.Image_Capture.Picture = forms::Picture{
        std::make_shared<const std::vector<Color>>(std::vector<Color>{red, green, blue, white}), 2,
        2};
    const Pixels image = render(hwnd(form.Image_Capture));
    const int w = image.width;
    const int h = image.height;
    // A quarter and three quarters of the way along fall well inside the four magnified pixels.
    // For a width of 181 they are columns 45 and 135.
    EXPECT_EQ(image.at(w / 4, h / 4), red);
    EXPECT_EQ(image.at(3 * w / 4, h / 4), green);
    EXPECT_EQ(image.at(w / 4, 3 * h / 4), blue);
    EXPECT_EQ(image.at(3 * w / 4, 3 * h / 4), white);
    // Next to the middle: still one of the four, never a blend of them.
    EXPECT_EQ(image.at(w / 2 - 1, h / 4), red);
    // Columns 89 and 91 at a width of 181. Column 90, where the two colours meet, is left out, as
    // it may belong to either.
    EXPECT_EQ(image.at(w / 2 + 1, h / 4), green);
    // The border lies over the picture, which would be red in this corner.
    EXPECT_EQ(image.at(0, 0), window_text_color());
}

TEST_F(BackendTest, TheLineIsDrawnInTheWindowTextColour) {
    const Pixels line = render(hwnd(form.Line1));
    // Makes the three columns below valid and different from one another; at() does not check its
    // arguments.
    ASSERT_GT(line.width, 2);
    for (int x : {0, line.width / 2, line.width - 1}) EXPECT_EQ(line.at(x, 0), window_text_color());
}

}  // namespace
}  // namespace zephalin
