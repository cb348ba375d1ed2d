// The Win32 backend as a screen reader's client reads it through MSAA, and as a keyboard user
// walks it through the backend's own message loop.
#include "platform/win32/win32_api.h"

#include <oleacc.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Form_Zephalin.h"
#include "forms/win32/backend.h"
#include "platform/win32/unicode.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

// What one window answered. A property that could not be read keeps its zero or empty default, so
// a control without an accessible object fails the role comparison rather than stopping the test.
struct Read {
    LONG role = 0;
    std::string name;
    std::string value;
    std::string description;
    LONG state = 0;
};

// Takes over a BSTR the callee allocated: the text is converted first and freed after, so the
// argument must not be used again. Null gives an empty string, and SysFreeString accepts null.
std::string taken(BSTR text) {
    std::string utf8 = text ? platform::win32::to_utf8(text) : "";
    SysFreeString(text);
    return utf8;
}

// Asked as a client asks, through WM_GETOBJECT: in this process, where the window is.
Read read(HWND hwnd) {
    IAccessible* object = nullptr;
    Read seen;
    if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))) ||
        !object)
        return seen;
    // CHILDID_SELF asks about the object itself rather than one of its child elements.
    VARIANT self;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT answer;
    VariantInit(&answer);
    // MSAA also lets a role be given as a string, so the number is read only when the variant says
    // it holds one.
    if (SUCCEEDED(object->get_accRole(self, &answer)) && answer.vt == VT_I4)
        seen.role = answer.lVal;
    VariantInit(&answer);
    if (SUCCEEDED(object->get_accState(self, &answer)) && answer.vt == VT_I4)
        seen.state = answer.lVal;
    BSTR text = nullptr;
    // The test is for S_OK and not SUCCEEDED, because S_FALSE also counts as success but means
    // that the object has no such property.
    if (object->get_accName(self, &text) == S_OK) seen.name = taken(text);
    // The pointer still holds the string that taken has just freed, so it is cleared before the
    // next call.
    text = nullptr;
    if (object->get_accValue(self, &text) == S_OK) seen.value = taken(text);
    text = nullptr;
    if (object->get_accDescription(self, &text) == S_OK) seen.description = taken(text);
    // AccessibleObjectFromWindow handed over a reference, which is given back here once every
    // property has been copied out.
    object->Release();
    return seen;
}

// Declaration order matters: the form is built on the platform and the backend on the form, and
// they are destroyed in reverse, so each outlives what refers to it.
class AccessibilityTest : public ::testing::Test {
  protected:
    AccessibilityTest() {
        backend.load();
        // The colour is stored as blue, green, red from the high byte down, so this one reads as
        // #3c5a8f, or rgb(60,90,143). As percentages that is 60/255, 90/255 and 143/255, rounded
        // to 24, 35 and 56.
        fill_slot(2, 0x008f5a3c);
    }
    // A WM_QUIT left in this thread's queue would end the message loop of the next test at once,
    // so any that is waiting is taken out.
    ~AccessibilityTest() override {
        MSG message;
        PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
    // The check stands here and not in the constructor because a fatal assertion returns from its
    // function, which a constructor does not allow. When it fails, GoogleTest skips the test body.
    void SetUp() override { ASSERT_NE(hwnd(form), nullptr) << "no window: is there a display?"; }

    HWND hwnd(const forms::Control& control) const {
        return reinterpret_cast<HWND>(backend.native(control));
    }
    // Writes straight to the model, without a click. Slots count from 0 but are read out from 1,
    // so slot 2 is "Swatch 3".
    void fill_slot(int slot, forms::Color color) {
        form.Label_Palette(slot).BackColor = color;
        form.Label_Palette(slot).Caption = std::string();
    }

    testing::FakePlatform platform;
    Form_Zephalin form{platform, Version{1, 0, 0}};
    forms::win32::Backend backend{form};
};

TEST_F(AccessibilityTest, EveryControlIsReadWithItsRoleAndName) {
    form.Label_Palette_Click(2);  // Hold on, the rows show the swatch
    // Folds the zoom panel, so its button must now offer to unfold it while the colour panel's
    // still offers to fold: the name tells what the next press does.
    form.Label_Image_ONOFF_Click();
    const struct {
        const forms::Control& control;
        LONG role;
        std::string name;
    } table[] = {
        {form.Label_Color_ONOFF, ROLE_SYSTEM_PUSHBUTTON, "Fold the colour panel"},
        {form.Label_Image_ONOFF, ROLE_SYSTEM_PUSHBUTTON, "Unfold the zoom panel"},
        {form.Label_Color(0), ROLE_SYSTEM_TEXT, "Hexadecimal"},
        {form.Label_Color(3), ROLE_SYSTEM_TEXT, "Colour name"},
        {form.Label_Copy(0), ROLE_SYSTEM_PUSHBUTTON, "Copy #3c5a8f"},
        {form.Label_Copy(2), ROLE_SYSTEM_PUSHBUTTON, "Copy rgb(24%,35%,56%)"},
        {form.Check_Header, ROLE_SYSTEM_CHECKBUTTON, "#,rgb"},
        {form.Label_Save, ROLE_SYSTEM_PUSHBUTTON, "Save"},
        {form.Label_Delete, ROLE_SYSTEM_PUSHBUTTON, "Delete"},
        {form.Label_Palette(0), ROLE_SYSTEM_PUSHBUTTON, "Swatch 1, empty"},
        {form.Label_Palette(2), ROLE_SYSTEM_PUSHBUTTON, "Swatch 3, #3c5a8f"},
        {form.Label_Hold, ROLE_SYSTEM_PUSHBUTTON, "Hold"},
        {form.Label_DragMode, ROLE_SYSTEM_PUSHBUTTON, "Drag mode"},
        {form.Label_Clear, ROLE_SYSTEM_PUSHBUTTON, "Clear"},
        {form.Option_Zoom(0), ROLE_SYSTEM_RADIOBUTTON, "×2"},
        {form.Option_Zoom(2), ROLE_SYSTEM_RADIOBUTTON, "×8"},
        {form.Image_Capture, ROLE_SYSTEM_GRAPHIC, "Zoom image"},
        {form.Frame_Pallette, ROLE_SYSTEM_GROUPING, "Palette panel"},
        {form.Label_Velnor, ROLE_SYSTEM_STATICTEXT, "- Created by Velnor -"},
    };
    for (const auto& row : table) {
        const Read seen = read(hwnd(row.control));
        EXPECT_EQ(seen.role, row.role) << row.name;
        EXPECT_EQ(seen.name, row.name) << row.control.Name;
    }
    EXPECT_EQ(read(hwnd(form.Combo_Pallette)).name, "Palette name");
    EXPECT_TRUE(read(hwnd(form.Option_Zoom(0))).state & STATE_SYSTEM_CHECKED);
    EXPECT_FALSE(read(hwnd(form.Option_Zoom(1))).state & STATE_SYSTEM_CHECKED);
    // A row's name says which notation it is and stays the same; the colour is its value.
    const Read row1 = read(hwnd(form.Label_Color(1)));
    EXPECT_EQ(row1.value, "rgb(60,90,143)");
    EXPECT_TRUE(row1.state & STATE_SYSTEM_READONLY);
    EXPECT_TRUE(read(hwnd(form.Label_Hold)).state & STATE_SYSTEM_PRESSED);
    EXPECT_FALSE(read(hwnd(form.Label_DragMode)).state & STATE_SYSTEM_PRESSED);
    EXPECT_TRUE(read(hwnd(form.Label_Save)).state & STATE_SYSTEM_FOCUSABLE);
    EXPECT_EQ(read(hwnd(form.Image_Capture)).description, "Empty until Esc is pressed");
}

// Each control that acts, whatever it is, as the model names it and with a role that acts.
TEST_F(AccessibilityTest, EveryControlThatActsIsNamedWithTheRoleOfAControlThatActs) {
    // Hold starts off, so a single click turns it on.
    form.Label_Hold_Click();
    int named = 0;
    for (const forms::Control* control : form.TabOrder.get()) {
        const Read seen = read(hwnd(*control));
        const bool acts = seen.role == ROLE_SYSTEM_PUSHBUTTON ||
                          seen.role == ROLE_SYSTEM_CHECKBUTTON ||
                          seen.role == ROLE_SYSTEM_RADIOBUTTON || seen.role == ROLE_SYSTEM_COMBOBOX;
        EXPECT_TRUE(acts) << control->Name << " has role " << seen.role;
        EXPECT_EQ(seen.name, form.accessible(*control).name) << control->Name;
        named += acts && !seen.name.empty();
    }
    // 2 for Save and Delete, 32 swatches, and 15 more from Hold to the palette name box, the same
    // stops that the Tab walk below lists. A new control in the tab order changes this number and
    // that list.
    EXPECT_EQ(named, 49);
}

// What a screen reader's hook hears: the rows' values when Hold turns on, at once.
std::vector<HWND> g_changed;
// A WinEvent callback gets no pointer of the caller's, so it reports through a global. Events
// about other parts of a window, or about child elements, are passed over.
void CALLBACK heard(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    if (object == OBJID_CLIENT && child == CHILDID_SELF) g_changed.push_back(hwnd);
}

TEST_F(AccessibilityTest, HoldTurningOnTellsTheRowsValues) {
    fill_slot(0, 0x008f5a3c);
    // Out-of-context events are delivered to the thread that set the hook while it retrieves
    // messages, so nothing is heard until the loop below runs.
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, heard,
                        GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    g_changed.clear();
    // Recalling a filled swatch turns Hold on, which is the first event. The next click turns it
    // off without one, and the last turns it on for the second.
    form.Label_Palette_Click(0);
    form.Label_Hold_Click();
    form.Label_Hold_Click();
    MSG message;
    const DWORD start = GetTickCount();
    // Stops at two events or after five seconds. The unsigned subtraction stays right even if the
    // tick count wraps round to zero in between.
    while (g_changed.size() < 2 && GetTickCount() - start < 5000) {
        // Waits at most 50 ms at a time, so that the deadline is checked even when no message
        // arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    UnhookWinEvent(hook);
    // One event for each time Hold turns on, both from the first row. A third that arrives in the
    // same drain of the queue makes the vectors differ too.
    const std::vector<HWND> expected{hwnd(form.Label_Color(0)), hwnd(form.Label_Color(0))};
    EXPECT_EQ(g_changed, expected) << "a recall, then Hold off (silent) and on again";
}

// Keys posted to the window one at a time, each after the one before has been handled by
// Backend::run; what has the focus is noted after each, and the window closes at the end. A
// repeat is what the system sends while a key is held: bit 30 of lParam, the key was down.
class KeyScript {
  public:
    // Filled by position: {VK_TAB, true} is Shift+Tab, and {key, false, true} is an unshifted
    // repeat.
    struct Key {
        WPARAM key;
        bool shift = false;
        bool repeat = false;
    };
    // Only queues the first step; nothing is typed until a message loop runs. The helper window
    // keeps a pointer to this object, so the script must stay where it is and outlive that loop.
    KeyScript(HWND window, std::vector<Key> keys, std::function<std::string()> focus)
        : window_(window), keys_(std::move(keys)), focus_(std::move(focus)) {
        WNDCLASSW helper{};
        helper.lpfnWndProc = procedure;
        helper.hInstance = GetModuleHandleW(nullptr);
        helper.lpszClassName = L"ZephalinKeyScript";
        // A later script in the same process registers the same name again. That call fails and
        // the first registration stays in use, so the result is not looked at.
        RegisterClassW(&helper);
        // A message-only window is never shown and takes no focus, so it does not disturb what the
        // script observes.
        helper_ = CreateWindowW(helper.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                helper.hInstance, nullptr);
        SetWindowLongPtrW(helper_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        PostMessageW(helper_, WM_APP, 0, 0);
    }
    ~KeyScript() { DestroyWindow(helper_); }
    const std::vector<std::string>& focused() const { return focused_; }

  private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<KeyScript*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Creating the window already sends it messages, before the pointer has been stored, hence
        // the check for null.
        if (message != WM_APP || !self) return DefWindowProcW(hwnd, message, wparam, lparam);
        self->step();
        return 0;
    }
    // Runs once per key and once more at the end. Each step posts a key and then its own next
    // WM_APP; posted messages keep their order, so the key has been dispatched when the next step
    // notes its effect. With two keys: post the first; note, post the second; note, close. That
    // gives one note per key.
    void step() {
        if (next_ > 0) focused_.push_back(focus_());
        if (next_ == keys_.size()) {
            PostMessageW(window_, WM_CLOSE, 0, 0);
            return;
        }
        const Key key = keys_[next_++];
        BYTE state[256];
        GetKeyboardState(state);
        // A posted WM_KEYDOWN does not change the thread's key state, where code looks for Shift,
        // so the state is set by hand; 0x80 is the bit for a key that is down. It is cleared again
        // for an unshifted key, or Shift would stay down after a Shift+Tab.
        state[VK_SHIFT] = key.shift ? 0x80 : 0;
        SetKeyboardState(state);
        const LPARAM flags = key.repeat ? LPARAM{1} | LPARAM{1} << 30 : LPARAM{1};
        // Real keystrokes go to the window with the focus, which may have moved since the last
        // key, so it is asked for each time. The form's window stands in when this thread has no
        // focus.
        PostMessageW(GetFocus() ? GetFocus() : window_, WM_KEYDOWN, key.key, flags);
        PostMessageW(helper_, WM_APP, 0, 0);
    }

    HWND window_;
    HWND helper_ = nullptr;
    std::vector<Key> keys_;
    std::function<std::string()> focus_;
    std::size_t next_ = 0;
    std::vector<std::string> focused_;
};

// The script's last step closes the form's window, which ends Backend::run, so a test calls run
// once, with all its keys, and checks the model afterwards.
class KeyboardTest : public AccessibilityTest {
  protected:
    // The name of the control whose window, or a window within it, has the focus.
    std::string focus_name() const {
        // Climbs from the focused window to its parents, since the focus can lie in a window
        // inside a control, such as the edit field of a combo box. The innermost control wins.
        for (HWND at = GetFocus(); at; at = GetParent(at))
            for (const forms::Control* control : form.controls())
                if (hwnd(*control) == at) return form.accessible(*control).name;
        return "nothing";
    }
    // What is noted after each key: the focus, unless told otherwise.
    std::vector<std::string> run(std::vector<KeyScript::Key> keys,
                                 std::function<std::string()> note = nullptr) {
        if (!note) note = [this] { return focus_name(); };
        // The script must exist before the loop starts, because its constructor queues the message
        // that sets everything off.
        const KeyScript script(hwnd(form), std::move(keys), std::move(note));
        EXPECT_EQ(backend.run(), 0);
        return script.focused();
    }
};

// Hold on, so that the Copy buttons take part; Shift+Tab goes back the same way.
TEST_F(KeyboardTest, TabWalksEveryControlThatActsOnceInReadingOrderFromTheNameBox) {
    form.Label_Palette_Click(2);
    std::vector<std::string> expected{"Save", "Delete"};
    for (int slot = 1; slot <= 32; ++slot)
        expected.push_back("Swatch " + std::to_string(slot) +
                           (slot == 3 ? ", #3c5a8f" : ", empty"));
    expected.insert(expected.end(), {"Hold", "Drag mode", "Clear", "Fold the zoom panel", "×2",
                                     "×4", "×8", "Fold the colour panel", "Copy #3c5a8f",
                                     "Copy rgb(60,90,143)", "Copy rgb(24%,35%,56%)", "Copy",
                                     "#,rgb", "Fold the palette panel", "Palette name"});
    // 49 Tabs make one full round and end on the name box where it began. The 48 Shift+Tabs after
    // them start from there, so the way back begins one before the last name and ends on Save.
    std::vector<KeyScript::Key> keys(expected.size(), {VK_TAB});
    for (std::size_t i = 1; i < expected.size(); ++i) keys.push_back({VK_TAB, true});
    const std::vector<std::string> back(expected.rbegin() + 1, expected.rend());
    std::vector<std::string> walk = expected;
    walk.insert(walk.end(), back.begin(), back.end());
    EXPECT_EQ(run(keys), walk);
}

TEST_F(KeyboardTest, SpaceOnSaveSavesEnterOnHoldHoldsAndTheArrowsChooseAZoom) {
    form.Combo_Pallette.set_Text("spaced");
    // By index: 0 is the Tab to Save, 1 is Space, 2 to 35 are the 34 Tabs that end on Hold, and 36
    // is Enter. Four more Tabs pass Drag mode, Clear and the fold button to reach ×2. The indices
    // checked below follow from this, so a new tab stop shifts them.
    std::vector<KeyScript::Key> keys{{VK_TAB}, {VK_SPACE}};
    for (int i = 0; i < 34; ++i) keys.push_back({VK_TAB});  // Delete, the swatches, Hold
    keys.push_back({VK_RETURN});
    for (int i = 0; i < 4; ++i) keys.push_back({VK_TAB});  // to ×2
    keys.push_back({VK_RIGHT});
    const std::vector<std::string> focused = run(keys);
    ASSERT_EQ(focused.size(), keys.size());
    EXPECT_EQ(focused[1], "Save");
    EXPECT_NE(platform.directory().read("ColorPalette_spaced.ini").find("[ColorPalette]"),
              std::string::npos)
        << "Space on Save wrote no palette";
    EXPECT_EQ(focused[35], "Hold");
    EXPECT_EQ(focused[36], "Hold");
    EXPECT_EQ(form.Label_Hold.BackColor, kHoldOn) << "Enter on Hold";
    EXPECT_EQ(focused.back(), "×4");
    EXPECT_TRUE(form.Option_Zoom(1).Value) << "Right from ×2";
}

// Each arrow key from the ×2 option: Down and Right choose the next, Up and Left the one before,
// round at either end.
TEST_F(KeyboardTest, EveryArrowKeyChoosesTheNextOrThePreviousZoomRound) {
    SetFocus(hwnd(form.Option_Zoom(0)));
    const std::vector<KeyScript::Key> keys{{VK_DOWN}, {VK_RIGHT}, {VK_DOWN}, {VK_UP},
                                           {VK_LEFT}, {VK_UP},    {VK_LEFT}};
    // Every option that is on gets listed, so two chosen at once, or none, would show in the text
    // as well as a wrong one.
    const std::vector<std::string> noted = run(keys, [this] {
        std::string chosen;
        for (const auto& option : form.Option_Zoom)
            if (option.Value) chosen += " " + option.Caption.get();
        return focus_name() + ", chosen" + chosen;
    });
    const std::vector<std::string> expected{
        "×4, chosen ×4", "×8, chosen ×8", "×2, chosen ×2", "×8, chosen ×8",
        "×4, chosen ×4", "×2, chosen ×2", "×8, chosen ×8",
    };
    EXPECT_EQ(noted, expected);
}

// A mouse click takes no focus: Hold turned off that way hides the focused Copy button, and the
// focus falls to the colour panel, which is no tab stop. Tab then takes the first stop.
TEST_F(KeyboardTest, TabWhenNoTabStopHasTheFocusGoesToTheNameBox) {
    form.Label_Palette_Click(2);
    SetFocus(hwnd(form.Label_Copy(0)));
    // Calls the handler directly, as a mouse click would, so the focus is not moved to Hold first.
    form.Label_Hold_Click();
    ASSERT_FALSE(IsWindowVisible(hwnd(form.Label_Copy(0))));
    ASSERT_EQ(focus_name(), "Colour panel");
    EXPECT_EQ(run({{VK_TAB}}), std::vector<std::string>{"Palette name"});
}

// Held down, Space or Enter presses the label once: Hold must not flip with every repeat.
TEST_F(KeyboardTest, AKeyHeldOnHoldPressesItOnceNotOnEachRepeat) {
    std::vector<KeyScript::Key> keys(35, {VK_TAB});  // Save, Delete, the swatches, Hold
    // One press and three repeats for each key make the last eight notes. No WM_KEYUP is posted in
    // between, so bit 30 is what tells a press from its repeats. Space turns Hold on and Enter, a
    // new press, turns it off; if repeats counted, the notes would alternate.
    for (const WPARAM key : {VK_SPACE, VK_RETURN}) {
        keys.push_back({key});
        for (int i = 0; i < 3; ++i) keys.push_back({key, false, true});
    }
    const std::vector<std::string> noted = run(keys, [this] {
        return focus_name() + (form.Label_Hold.BackColor == kHoldOn ? " on" : " off");
    });
    ASSERT_EQ(noted.size(), keys.size());
    const std::vector<std::string> held(noted.end() - 8, noted.end());
    const std::vector<std::string> expected{"Hold on",  "Hold on",  "Hold on",  "Hold on",
                                            "Hold off", "Hold off", "Hold off", "Hold off"};
    EXPECT_EQ(held, expected);
}

}  // namespace
}  // namespace zephalin
