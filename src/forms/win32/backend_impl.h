// The Win32 backend's state and its parts, shared by the files that hold each concern:
// creation (backend.cpp), fonts, placement, mirroring the model, messages, the mouse.
#pragma once

#include "platform/win32/win32_api.h"

#include <commctrl.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "forms/label_press.h"
#include "forms/win32/backend.h"
#include "forms/win32/caret_rest.h"
#include "forms/win32/clipboard.h"
#include "forms/win32/drag_outline.h"
#include "forms/win32/geometry.h"
#include "forms/win32/paint.h"
#include "platform/win32/unicode.h"

namespace zephalin::forms::win32 {

inline constexpr wchar_t kFormClass[] = L"ZephalinForm";
inline constexpr wchar_t kControlClass[] = L"ZephalinControl";
inline constexpr wchar_t kFrameClass[] = L"ZephalinFrame";

inline constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_BORDER | WS_CLIPCHILDREN;
inline constexpr DWORD kFormExStyle = 0;
inline constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS;
inline constexpr WORD kIconId = 1;

// The drop-down list shows this many items before it scrolls.
inline constexpr int kComboVisibleItems = 8;

inline std::wstring wide(const std::string& text) {
    return platform::win32::to_wide(text);
}

std::string window_text(HWND window);

inline Color system_color(Color color) {
    return static_cast<Color>(GetSysColor(static_cast<int>(color & 0xFF)));
}
HFONT create_font(const Form& form, UINT dpi);

// Enter in the combo box's text field goes to the model.
void take_enter(HWND field, ComboBox& combo);

inline bool is_button(const Control& control) {
    return control.kind() == Kind::CheckBox || control.kind() == Kind::OptionButton;
}

inline bool is_container(const Control& control) {
    return control.kind() == Kind::Form || control.kind() == Kind::Frame;
}

struct Backend::Impl final : Observer {
    explicit Impl(Form& model);
    ~Impl() override;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void changed(Control& control, Prop prop) override;

    void register_classes() const;
    void create_window();
    void create_children(const Control& container);
    HWND create_native(Control& control, HWND parent);

    HWND native(const Control& control) const;
    Control* control_of(HWND hwnd) const;
    // The control of a window of any backend's form.
    static Control* control_at(HWND hwnd);
    // The answer to WM_GETOBJECT for a control's window; 0 for what the system answers itself.
    LRESULT accessible_object(HWND hwnd, WPARAM wparam, LPARAM lparam) const;
    // A system control's window answers WM_GETOBJECT from the model too.
    void answer_for_native(HWND hwnd);
    static LRESULT CALLBACK native_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                             UINT_PTR id, DWORD_PTR backend);
    PaintContext paint_context() const { return {form, scale, font, font_height}; }

    void place(const Control& control, HWND hwnd);
    void place_all();
    void resize_window(std::optional<POINT> top_left = std::nullopt);
    SIZE outer_size() const;
    void apply_dpi(UINT dpi, const RECT* suggested);
    void apply_font();
    void load_icons();
    void repaint(const Control& control);
    void repaint_dirty();
    bool over_dirty(const Control& control) const;
    void update_timer(Timer& timer);
    void mirror_combo(const ComboBox& combo, HWND hwnd, Prop prop);
    void mirror_list(const ComboBox& combo, HWND hwnd);
    void mirror_notice();
    HBRUSH brush(COLORREF color);
    HWND first_focus() const;
    void watch_input(const MSG& message);
    // A key that moves the focus or presses the focused control; true when it is taken.
    bool navigate(const MSG& message);
    Control* focused_control() const;
    HWND next_tab_stop(const Control* from, bool forward) const;
    HWND next_option(const Control& from, bool forward) const;

    LRESULT form_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT command(HWND from, WORD code);
    LRESULT control_color(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void paint(HWND hwnd, const Control& control, HDC target, bool on_screen);
    LRESULT mouse(HWND hwnd, Label& label, UINT message, LPARAM lparam);
    Label* label_at(POINT screen_point) const;

    Form& form;
    HINSTANCE instance;
    HWND window = nullptr;
    Scale scale;
    HFONT font = nullptr;
    FullHeight font_height;  // of font
    HICON small_icon = nullptr;
    HICON big_icon = nullptr;
    Win32Clipboard clipboard;
    DragOutline outline;
    PaintBuffer buffer;
    std::unordered_map<const Control*, HWND> natives;
    std::unordered_map<HWND, Control*> controls;
    std::unordered_map<UINT_PTR, Timer*> timers;
    std::unordered_map<COLORREF, HBRUSH> brushes;
    std::vector<const Control*> dirty;  // to repaint when the current message is handled
    int depth = 0;                      // of the window procedure's calls
    HWND focus = nullptr;          // where the keyboard focus returns when the window is activated
    HWND focused_label = nullptr;  // the program's own window that has the focus, if any
    platform::KeyLatch* keys = nullptr;
    HWND tooltip = nullptr;  // made for the first notice
    int mirroring = 0;       // native widgets are being changed to match the model
    bool created = false;
    // In a loop of the system's own (the window menu, a move), which takes the key messages.
    bool in_system_loop = false;
    bool quitting = true;  // whether the window's end ends the message loop

    LabelPress press;
    CaretRest caret;
};

// Native widgets changed from the model send notifications that are not the user's input.
class Mirroring {
  public:
    explicit Mirroring(int& depth) : depth_(depth) { ++depth_; }
    ~Mirroring() { --depth_; }
    Mirroring(const Mirroring&) = delete;
    Mirroring& operator=(const Mirroring&) = delete;

  private:
    int& depth_;
};

}  // namespace zephalin::forms::win32
