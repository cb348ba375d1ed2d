// The contract cases against the Win32 backend, with input sent as the system's own: keys and
// the mouse through SendInput, to whatever window has the focus or lies under the pointer.
#include "platform/win32/win32_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/win32/backend.h"
#include "platform/win32/unicode.h"
#include "tests/contract/contract.h"

namespace zephalin {
namespace {

// The longest wait for a condition, in milliseconds, so that a window that never reacts fails the
// test and does not hang it.
constexpr DWORD kPatienceMs = 5000;

// Sends the press and the release in a single SendInput call, so that no other input can come
// between them. For a character, the virtual key is 0 and `scan` carries the UTF-16 unit, with
// KEYEVENTF_UNICODE kept in both events.
void send_key(WORD virtual_key, DWORD flags = 0, WORD scan = 0) {
    INPUT input[2] = {};
    for (INPUT& one : input) {
        one.type = INPUT_KEYBOARD;
        one.ki.wVk = virtual_key;
        one.ki.wScan = scan;
        one.ki.dwFlags = flags;
    }
    input[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

void send_click(POINT on_screen) {
    // The button events carry no position and act where the cursor is, so the cursor has to move
    // first.
    SetCursorPos(on_screen.x, on_screen.y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
}

POINT middle_of(const RECT& rect) {
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Handles the thread's messages, as a message loop does, until the queue is empty.
void pump() {
    MSG message;
    // Input from SendInput reaches the queue with a delay, so one empty look proves little. Three
    // in a row are needed, with a wait of up to 10 milliseconds after each, and any message starts
    // the count anew.
    for (int quiet_rounds = 0; quiet_rounds < 3;) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ++quiet_rounds;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            continue;
        }
        quiet_rounds = 0;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

template <class Predicate>
bool pump_until(Predicate done) {
    const DWORD start = GetTickCount();
    // The condition is tested before any message is handled, and again after each round of
    // pumping. The time limit is checked between rounds, so a wait can last slightly longer than
    // the limit.
    while (!done()) {
        if (GetTickCount() - start > kPatienceMs) return false;
        pump();
    }
    return true;
}

// Plays the user for the contract cases. Typing, pressing and clicking just queue the input and
// return; the model sees it once settle() has handled the messages. pick() is the exception and
// pumps by itself, since the second click needs the open list.
class Win32Driver final : public contract::Driver {
  public:
    explicit Win32Driver(const forms::win32::Backend& backend) : backend_(backend) {}

    void type(std::string_view text) override {
        // Goes by UTF-16 units: a character outside the basic plane is sent as its two surrogates,
        // one after the other.
        for (const wchar_t c : platform::win32::to_wide(std::string(text)))
            send_key(0, KEYEVENTF_UNICODE, static_cast<WORD>(c));
    }

    void press(contract::Key key) override {
        switch (key) {
            case contract::Key::Enter:
                send_key(VK_RETURN);
                return;
            case contract::Key::Down:
                send_key(VK_DOWN);
                return;
            case contract::Key::Tab:
                send_key(VK_TAB);
                return;
        }
    }

    void pick(const forms::ComboBox& model, int index) override {
        const HWND combo = native(model);
        COMBOBOXINFO info{};
        // GetComboBoxInfo fails unless the size is set first.
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetComboBoxInfo(combo, &info));
        RECT button = info.rcButton;
        MapWindowPoints(combo, nullptr, reinterpret_cast<POINT*>(&button), 2);
        send_click(middle_of(button));
        // The list must be open before its items are measured and clicked. A failed assertion
        // returns from pick() alone; the case goes on, marked as failed.
        ASSERT_TRUE(pump_until([&] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0); }))
            << "the list did not open";
        RECT item{};
        // The rectangle is in the list's own coordinates and takes scrolling into account, so the
        // item must be in view for the click to hit it.
        SendMessageW(info.hwndList, LB_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&item));
        MapWindowPoints(info.hwndList, nullptr, reinterpret_cast<POINT*>(&item), 2);
        send_click(middle_of(item));
        ASSERT_TRUE(pump_until([&] { return !SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0); }))
            << "the list did not close on a click on an item";
    }

    void click(const forms::Control& control) override {
        RECT rect;
        GetWindowRect(native(control), &rect);
        send_click(middle_of(rect));
    }

    void settle() override { pump(); }

    std::vector<std::string> native_items(const forms::ComboBox& model) override {
        const HWND combo = native(model);
        const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        std::vector<std::string> items;
        // A failed CB_GETCOUNT gives -1. Cast to an unsigned size it would ask for an enormous
        // reservation, so it becomes 0, and the loop below does not run either.
        items.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            std::wstring item(
                static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
            SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(item.data()));
            item.resize(item.size() - 1);
            items.push_back(platform::win32::to_utf8(item));
        }
        return items;
    }

    std::string native_text(const forms::ComboBox& model) override {
        wchar_t text[256] = {};
        GetWindowTextW(native(model), text, 256);
        return platform::win32::to_utf8(text);
    }

    bool native_ticked(const forms::Control& button) override {
        return SendMessageW(native(button), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }

  private:
    HWND native(const forms::Control& control) const {
        return reinterpret_cast<HWND>(backend_.native(control));
    }

    // Held by reference, so the backend must outlive the driver.
    const forms::win32::Backend& backend_;
};

class Win32ContractTest : public ::testing::TestWithParam<contract::Case> {
  protected:
    ~Win32ContractTest() override {
        // A closed window leaves WM_QUIT behind; the next test must not see it.
        MSG message;
        PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }

    // Declared before the backend, which is built from it and so must be destroyed first.
    contract::ContractForm form;
    forms::win32::Backend backend{form};
};

TEST_P(Win32ContractTest, TheUsersInputReachesTheModelAsItSays) {
    const auto window = reinterpret_cast<HWND>(backend.native(form));
    ASSERT_NE(window, nullptr) << "no window: is there a display?";
    backend.load();
    // The system sends keys to the foreground window, so without this the input could land in
    // another program. The wait below confirms that it worked before any input is sent.
    SetForegroundWindow(window);
    const auto combo = reinterpret_cast<HWND>(backend.native(form.combo));
    // The first control of the tab order has the focus when the window opens.
    ASSERT_TRUE(pump_until([&] {
        return GetForegroundWindow() == window && IsChild(combo, GetFocus());
    })) << "the name box's field never had the focus";
    Win32Driver driver(backend);
    contract::run(GetParam(), form, driver);
}

INSTANTIATE_TEST_SUITE_P(Win32, Win32ContractTest, ::testing::ValuesIn(contract::cases()),
                         contract::case_name);

}  // namespace
}  // namespace zephalin
