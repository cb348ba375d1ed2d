#include "forms/win32/backend.h"

#include "platform/win32/win32_api.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "forms/label_press.h"
#include "forms/win32/clipboard.h"
#include "forms/win32/dpi.h"
#include "forms/win32/drag_outline.h"
#include "forms/win32/geometry.h"
#include "forms/win32/paint.h"
#include "platform/win32/unicode.h"

namespace zephalin::forms::win32 {

namespace {

constexpr wchar_t kFormClass[] = L"ZephalinForm";
constexpr wchar_t kControlClass[] = L"ZephalinControl";
constexpr wchar_t kFrameClass[] = L"ZephalinFrame";

constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_BORDER | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = 0;
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS;
constexpr WORD kIconId = 1;

// The drop-down list shows this many items before it scrolls.
constexpr int kComboVisibleItems = 8;

std::wstring wide(const std::string& text) {
    return platform::win32::to_wide(text);
}

std::string window_text(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return platform::win32::to_utf8(text);
}

int CALLBACK note_font(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool font_installed(const wchar_t* face) {
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    if (const HDC screen = GetDC(nullptr)) {
        EnumFontFamiliesExW(screen, &query, note_font, reinterpret_cast<LPARAM>(&found), 0);
        ReleaseDC(nullptr, screen);
    }
    return found;
}

// The form's first face that is installed; else its first, which the font mapper replaces by
// its choice for the Japanese character set.
std::wstring font_face(const Form& form) {
    const std::vector<std::string>& names = form.FontNames.get();
    for (const std::string& name : names) {
        std::wstring face = wide(name);
        if (font_installed(face.c_str())) return face;
    }
    return names.empty() ? std::wstring() : wide(names.front());
}

HFONT create_font(const Form& form, UINT dpi) {
    LOGFONTW font{};
    font.lfHeight = -static_cast<LONG>(std::lround(form.FontSize * dpi / 72.0));
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    wcsncpy(font.lfFaceName, font_face(form).c_str(), LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

Color system_color(Color color) {
    return static_cast<Color>(GetSysColor(static_cast<int>(color & 0xFF)));
}

bool is_button(const Control& control) {
    return control.kind() == Kind::CheckBox || control.kind() == Kind::OptionButton;
}

bool is_container(const Control& control) {
    return control.kind() == Kind::Form || control.kind() == Kind::Frame;
}

}  // namespace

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
    void stack_children(const Control& container);

    HWND native(const Control& control) const;
    Control* control_of(HWND hwnd) const;
    PaintContext paint_context() const { return {form, scale, font}; }

    void place(const Control& control, HWND hwnd);
    void place_all();
    void resize_window(std::optional<POINT> top_left = std::nullopt);
    SIZE outer_size() const;
    void apply_dpi(UINT dpi, const RECT* suggested);
    void apply_font();
    void load_icons();
    void repaint(const Control& control, HWND hwnd);
    void update_timer(Timer& timer);
    void mirror_combo(const ComboBox& combo, HWND hwnd, Prop prop);
    void mirror_list(const ComboBox& combo, HWND hwnd);
    void mirror_tip(const std::string& text, HWND hwnd);
    HBRUSH brush(COLORREF color);
    HWND first_focus() const;
    void watch_keys(const MSG& message);

    LRESULT form_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT command(HWND from, WORD code);
    LRESULT control_color(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void paint(HWND hwnd, const Control& control, HDC target);
    LRESULT mouse(HWND hwnd, Label& label, UINT message, LPARAM lparam);
    Label* label_at(POINT screen_point) const;

    Form& form;
    HINSTANCE instance;
    HWND window = nullptr;
    Scale scale;
    HFONT font = nullptr;
    HICON small_icon = nullptr;
    HICON big_icon = nullptr;
    Win32Clipboard clipboard;
    DragOutline outline;
    std::unordered_map<const Control*, HWND> natives;
    std::unordered_map<HWND, Control*> controls;
    std::unordered_map<UINT_PTR, Timer*> timers;
    std::unordered_map<COLORREF, HBRUSH> brushes;
    HWND focus = nullptr;  // where the keyboard focus returns when the window is activated
    platform::KeyLatch* keys = nullptr;
    HWND tooltip = nullptr;  // made for the first tip
    int mirroring = 0;     // native widgets are being changed to match the model
    bool created = false;
    bool quitting = true;  // whether the window's end ends the message loop

    LabelPress press;
};

namespace {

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

// GetKeyState answers from this thread's own record of the keys, and a key let go while
// another window has the focus never reaches it: the hot keys would stay down.
void release_hot_keys() {
    BYTE keys[256];
    if (!GetKeyboardState(keys)) return;
    for (const int key : {VK_MENU, VK_LMENU, VK_RMENU, VK_ESCAPE}) keys[key] = 0;
    SetKeyboardState(keys);
}

}  // namespace

Backend::Impl::Impl(Form& model)
    : form(model), instance(GetModuleHandleW(nullptr)), outline(instance) {
    register_classes();
    create_window();
}

Backend::Impl::~Impl() {
    form.detach();
    if (window) {
        quitting = false;
        DestroyWindow(window);
    }
    if (font) DeleteObject(font);
    if (small_icon) DestroyIcon(small_icon);
    if (big_icon) DestroyIcon(big_icon);
    for (const auto& [color, handle] : brushes) DeleteObject(handle);
}

void Backend::Impl::register_classes() const {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A second backend in the same process finds the classes registered: fine.
    window_class.lpszClassName = kControlClass;
    RegisterClassExW(&window_class);
    window_class.lpszClassName = kFrameClass;
    RegisterClassExW(&window_class);
    window_class.lpszClassName = kFormClass;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
    RegisterClassExW(&window_class);
}

void Backend::Impl::create_window() {
    scale.dpi = dpi::of_system();
    window = CreateWindowExW(kFormExStyle, kFormClass, wide(form.Caption).c_str(), kFormStyle,
                             CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, this);
    if (!window) return;
    created = true;
    controls[window] = &form;
    natives[&form] = window;
    clipboard.set_owner(window);
    scale.dpi = dpi::of_window(window);
    font = create_font(form, scale.dpi);
    create_children(form);
    stack_children(form);
    load_icons();
    form.attach(this, &clipboard, reinterpret_cast<std::uintptr_t>(window), scale.twips_per_pixel(),
                scale.twips_per_pixel(), system_color);
    RECT frame{0, 0, 0, 0};
    dpi::adjust_window_rect(frame, kFormStyle, kFormExStyle, scale.dpi);
    form.set_frame_height(scale.twips(frame.bottom - frame.top));
    RECT client{0, 0, 0, 0};
    client.left = scale.px(form.Left);
    client.top = scale.px(form.Top);
    dpi::adjust_window_rect(client, kFormStyle, kFormExStyle, scale.dpi);
    resize_window(POINT{client.left, client.top});
}

void Backend::Impl::create_children(const Control& container) {
    const HWND parent = native(container);
    for (Control* control : form.controls()) {
        if (control->container() != &container) continue;
        if (create_native(*control, parent) && is_container(*control)) create_children(*control);
    }
}

HWND Backend::Impl::create_native(Control& control, HWND parent) {
    const wchar_t* window_class = kControlClass;
    std::wstring text;
    DWORD style = kChildStyle;
    switch (control.kind()) {
        case Kind::Label:
        case Kind::Shape:
        case Kind::Line:
        case Kind::Image:
            break;
        case Kind::Frame:
            window_class = kFrameClass;
            style |= WS_CLIPCHILDREN;
            break;
        case Kind::CheckBox:
            window_class = L"BUTTON";
            text = wide(static_cast<CaptionedControl&>(control).Caption);
            style |= BS_AUTOCHECKBOX | WS_TABSTOP;
            break;
        case Kind::OptionButton: {
            window_class = L"BUTTON";
            text = wide(static_cast<CaptionedControl&>(control).Caption);
            style |= BS_AUTORADIOBUTTON;
            const bool first = std::none_of(natives.begin(), natives.end(), [&](const auto& entry) {
                return entry.first->kind() == Kind::OptionButton &&
                       entry.first->container() == control.container();
            });
            if (first) style |= WS_GROUP | WS_TABSTOP;
            break;
        }
        case Kind::ComboBox:
            window_class = L"COMBOBOX";
            style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
            break;
        default:
            return nullptr;  // the form, timers, and picture buffers, which are never shown
    }
    if (control.Visible) style |= WS_VISIBLE;
    const RECT rect = native_rect(control, scale);
    const HWND hwnd = CreateWindowExW(0, window_class, text.c_str(), style, rect.left, rect.top,
                                      rect.right - rect.left, rect.bottom - rect.top, parent,
                                      nullptr, instance, this);
    if (!hwnd) return nullptr;
    natives[&control] = hwnd;
    controls[hwnd] = &control;
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (is_button(control)) {
        SendMessageW(hwnd, BM_SETCHECK, ticked(control) ? BST_CHECKED : BST_UNCHECKED, 0);
    } else if (control.kind() == Kind::ComboBox) {
        SendMessageW(hwnd, CB_SETMINVISIBLE, kComboVisibleItems, 0);
        mirror_combo(static_cast<ComboBox&>(control), hwnd, Prop::List);
        place(control, hwnd);
    }
    return hwnd;
}

// The model lists each container's controls lowest first; each in turn goes to the top.
void Backend::Impl::stack_children(const Control& container) {
    for (const Control* control : form.controls()) {
        if (control->container() != &container) continue;
        const HWND hwnd = native(*control);
        if (!hwnd) continue;
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (is_container(*control)) stack_children(*control);
    }
}

HWND Backend::Impl::native(const Control& control) const {
    const auto found = natives.find(&control);
    return found == natives.end() ? nullptr : found->second;
}

Control* Backend::Impl::control_of(HWND hwnd) const {
    const auto found = controls.find(hwnd);
    return found == controls.end() ? nullptr : found->second;
}

void Backend::Impl::place(const Control& control, HWND hwnd) {
    const RECT rect = native_rect(control, scale);
    int height = rect.bottom - rect.top;
    if (control.kind() == Kind::ComboBox) {
        // The edit field takes the layout's height; the window's height includes the list's.
        const LRESULT item = SendMessageW(hwnd, CB_GETITEMHEIGHT, 0, 0);
        RECT field{};
        GetWindowRect(hwnd, &field);
        const LRESULT field_item = SendMessageW(hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
        const int edges = (field.bottom - field.top) - static_cast<int>(field_item);
        if (field_item > 0 && edges > 0 && height - edges > 0)
            SendMessageW(hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height - edges);
        height += static_cast<int>(item > 0 ? item : height) * kComboVisibleItems;
    }
    SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Backend::Impl::place_all() {
    for (const auto& [control, hwnd] : natives) {
        if (control != &form) place(*control, hwnd);
    }
}

SIZE Backend::Impl::outer_size() const {
    RECT rect{0, 0, scale.px(form.Width), scale.px(form.inner_height())};
    dpi::adjust_window_rect(rect, kFormStyle, kFormExStyle, scale.dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// The window keeps its top-left corner unless told otherwise.
void Backend::Impl::resize_window(std::optional<POINT> top_left) {
    const SIZE size = outer_size();
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!top_left) flags |= SWP_NOMOVE;
    const POINT at = top_left.value_or(POINT{0, 0});
    SetWindowPos(window, nullptr, at.x, at.y, size.cx, size.cy, flags);
}

void Backend::Impl::apply_dpi(UINT dpi, const RECT* suggested) {
    if (dpi == 0 || dpi == scale.dpi) return;
    scale.dpi = dpi;
    apply_font();
    place_all();
    load_icons();
    form.attach(this, &clipboard, reinterpret_cast<std::uintptr_t>(window), scale.twips_per_pixel(),
                scale.twips_per_pixel(), system_color);
    RECT frame{0, 0, 0, 0};
    dpi::adjust_window_rect(frame, kFormStyle, kFormExStyle, dpi);
    form.set_frame_height(scale.twips(frame.bottom - frame.top));
    resize_window(suggested ? std::optional<POINT>(POINT{suggested->left, suggested->top})
                            : std::nullopt);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Backend::Impl::apply_font() {
    const HFONT old_font = font;
    font = create_font(form, scale.dpi);
    for (const auto& [control, hwnd] : natives) {
        if (control != &form) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (old_font) DeleteObject(old_font);
}

void Backend::Impl::load_icons() {
    const auto load = [&](int metric) {
        const int side = dpi::system_metric(metric, scale.dpi);
        return static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, side, side, 0));
    };
    const HICON small = load(SM_CXSMICON);
    const HICON big = load(SM_CXICON);
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (small_icon) DestroyIcon(small_icon);
    if (big_icon) DestroyIcon(big_icon);
    small_icon = small;
    big_icon = big;
}

// The controls that overlap it (a Copy button over its row, an image over its shape)
// repaint, too.
void Backend::Impl::repaint(const Control& control, HWND hwnd) {
    const HWND parent = GetParent(hwnd);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    RedrawWindow(parent, &rect, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    if (is_button(control))
        InvalidateRect(hwnd, nullptr, TRUE);
}

void Backend::Impl::update_timer(Timer& timer) {
    const auto id = reinterpret_cast<UINT_PTR>(&timer);
    if (form.ticking(timer)) {
        timers[id] = &timer;
        SetTimer(window, id, static_cast<UINT>(timer.Interval), nullptr);
    } else {
        timers.erase(id);
        KillTimer(window, id);
    }
}

void Backend::Impl::mirror_combo(const ComboBox& combo, HWND hwnd, Prop prop) {
    const Mirroring mirroring_now(mirroring);
    if (prop == Prop::List) mirror_list(combo, hwnd);
    if (prop == Prop::List || prop == Prop::ListIndex)
        SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(combo.ListIndex()), 0);
    if (window_text(hwnd) != combo.Text.get()) SetWindowTextW(hwnd, wide(combo.Text).c_str());
}

// Only the items the model's last change touched: a Save in a list of thousands is one insert.
void Backend::Impl::mirror_list(const ComboBox& combo, HWND hwnd) {
    const auto& items = combo.items();
    const LRESULT count = SendMessageW(hwnd, CB_GETCOUNT, 0, 0);
    ComboBox::ListSplice splice = combo.last_list_change();
    if (count != combo.ListCount() - splice.inserted + splice.removed)
        splice = {0, static_cast<int>(std::max<LRESULT>(count, 0)), combo.ListCount()};
    SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
    if (splice.removed == count) {
        SendMessageW(hwnd, CB_RESETCONTENT, 0, 0);
    } else {
        for (int i = 0; i < splice.removed; ++i)
            SendMessageW(hwnd, CB_DELETESTRING, static_cast<WPARAM>(splice.first), 0);
    }
    if (splice.inserted > 1) {
        SendMessageW(hwnd, CB_INITSTORAGE, static_cast<WPARAM>(splice.inserted),
                     static_cast<LPARAM>(splice.inserted) * 32);
    }
    for (int i = splice.first; i < splice.first + splice.inserted; ++i) {
        SendMessageW(hwnd, CB_INSERTSTRING, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(wide(items[static_cast<std::size_t>(i)]).c_str()));
    }
    SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Key messages go to the control with the focus; any of the window's own count. GetKeyState's
// low "pressed since" bit is not to be relied on, so taps are seen here, as they arrive.
void Backend::Impl::watch_keys(const MSG& message) {
    if (!keys || !window || (message.hwnd != window && !IsChild(window, message.hwnd))) return;
    switch (message.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            keys->key_changed(static_cast<std::int32_t>(message.wParam), true);
            return;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            keys->key_changed(static_cast<std::int32_t>(message.wParam), false);
            return;
        default:
            return;
    }
}

// The pointer rests on the combo box's field, a child of its own: both carry the tip.
void Backend::Impl::mirror_tip(const std::string& text, HWND hwnd) {
    const bool made = tooltip != nullptr;
    if (!made) {
        const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&classes);
        tooltip =
            CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, instance, nullptr);
        if (!tooltip) return;
        SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, MulDiv(300, static_cast<int>(scale.dpi), 96));
    }
    std::wstring tip = wide(text);
    for (const HWND tool : {hwnd, FindWindowExW(hwnd, nullptr, L"Edit", nullptr)}) {
        if (!tool) continue;
        TOOLINFOW info{};
        info.cbSize = sizeof(info);
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = window;
        info.uId = reinterpret_cast<UINT_PTR>(tool);
        info.lpszText = tip.data();
        SendMessageW(tooltip, made ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
                     reinterpret_cast<LPARAM>(&info));
    }
}

HBRUSH Backend::Impl::brush(COLORREF color) {
    const auto found = brushes.find(color);
    if (found != brushes.end()) return found->second;
    const HBRUSH made = CreateSolidBrush(color);
    if (made) brushes[color] = made;
    return made;
}

HWND Backend::Impl::first_focus() const {
    for (const Control* control : form.TabOrder.get())
        if (const HWND hwnd = native(*control)) return hwnd;
    return nullptr;
}

void Backend::Impl::changed(Control& control, Prop prop) {
    if (!window) return;
    guarded([&] {
        if (&control == &form) {
            if (prop == Prop::Caption) SetWindowTextW(window, wide(form.Caption).c_str());
            if (prop == Prop::Height || prop == Prop::Width) resize_window();
            if (prop == Prop::Font) {
                apply_font();
                place_all();
            }
            if (prop == Prop::BackColor)
                RedrawWindow(window, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            return;
        }
        if (control.kind() == Kind::Timer) {
            if (prop == Prop::Interval || prop == Prop::Enabled)
                update_timer(static_cast<Timer&>(control));
            return;
        }
        const HWND hwnd = native(control);
        if (!hwnd) return;
        const Mirroring mirroring_now(mirroring);
        switch (prop) {
            case Prop::Left:
            case Prop::Top:
            case Prop::Width:
            case Prop::Height:
                place(control, hwnd);
                break;
            case Prop::Visible:
                ShowWindow(hwnd, control.Visible ? SW_SHOWNA : SW_HIDE);
                break;
            case Prop::Caption:
                if (is_button(control))
                    SetWindowTextW(
                        hwnd, wide(static_cast<CaptionedControl&>(control).Caption).c_str());
                repaint(control, hwnd);
                break;
            case Prop::BackColor:
            case Prop::ForeColor:
            case Prop::Picture:
                repaint(control, hwnd);
                break;
            case Prop::Value:
                SendMessageW(hwnd, BM_SETCHECK, ticked(control) ? BST_CHECKED : BST_UNCHECKED, 0);
                break;
            case Prop::Text:
            case Prop::ListIndex:
            case Prop::List:
                if (control.kind() == Kind::ComboBox)
                    mirror_combo(static_cast<ComboBox&>(control), hwnd, prop);
                break;
            case Prop::ToolTipText:
                if (control.kind() == Kind::ComboBox)
                    mirror_tip(static_cast<ComboBox&>(control).ToolTipText, hwnd);
                break;
            case Prop::Selection:
                SetFocus(hwnd);
                SendMessageW(hwnd, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
                break;
            default:
                break;  // read when needed (drag mode), or not shown (tags, buffers' pixels)
        }
    });
}

LRESULT CALLBACK Backend::Impl::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    LRESULT result = 0;
    bool handled = false;
    // Nothing unwinds through the system's window procedure.
    guarded([&] {
        result = self->handle(hwnd, message, wparam, lparam);
        handled = true;
    });
    return handled ? result : DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Backend::Impl::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            if (lparam != 0) return command(reinterpret_cast<HWND>(lparam), HIWORD(wparam));
            break;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            return control_color(hwnd, message, wparam, lparam);
        default:
            break;
    }
    if (hwnd == window) return form_message(hwnd, message, wparam, lparam);
    Control* control = control_of(hwnd);
    if (!control) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // painted whole in WM_PAINT
        case WM_PAINT: {
            PAINTSTRUCT paint_struct;
            const HDC dc = BeginPaint(hwnd, &paint_struct);
            paint(hwnd, *control, dc);
            EndPaint(hwnd, &paint_struct);
            return 0;
        }
        case WM_PRINTCLIENT:
            paint(hwnd, *control, reinterpret_cast<HDC>(wparam));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            if (control->kind() == Kind::Label)
                return mouse(hwnd, static_cast<Label&>(*control), message, lparam);
            break;
        case WM_CAPTURECHANGED:
            if (press.label() == control) {
                press.cancel();
                outline.hide();
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Backend::Impl::form_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wparam), &client,
                     brush(static_cast<COLORREF>(form.resolve(form.BackColor))));
            return 1;
        }
        case WM_TIMER: {
            const auto found = timers.find(wparam);
            if (found != timers.end()) found->second->raise_timer();
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(wparam) == WA_INACTIVE) {
                if (keys) keys->forget();
                const HWND focused = GetFocus();
                if (focused && IsChild(window, focused)) focus = focused;
                release_hot_keys();
            } else {
                SetFocus(focus && IsWindow(focus) ? focus : first_focus());
            }
            return 0;
        case WM_SETFOCUS:
            SetFocus(focus && IsWindow(focus) ? focus : first_focus());
            return 0;
        case WM_SYSCOMMAND:
            // Alt is the program's hot key: pressed alone it must not enter the menu mode.
            if ((wparam & 0xFFF0) == SC_KEYMENU && lparam == 0) return 0;
            break;
        case WM_SYSCOLORCHANGE:
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            return 0;
        case WM_DPICHANGED:
            apply_dpi(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
            return 0;
        case WM_CLOSE:
            form.unload();
            DestroyWindow(window);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // The process may end without another message: save now.
            if (wparam) form.unload();
            return 0;
        case WM_DESTROY:
            for (const auto& [id, timer] : timers) KillTimer(window, id);
            timers.clear();
            if (quitting) PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            natives.clear();
            controls.clear();
            window = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Backend::Impl::command(HWND from, WORD code) {
    Control* control = control_of(from);
    if (!control || mirroring > 0) return 0;
    switch (control->kind()) {
        case Kind::CheckBox:
            if (code == BN_CLICKED) {
                const bool ticked = SendMessageW(from, BM_GETCHECK, 0, 0) == BST_CHECKED;
                static_cast<CheckBox&>(*control).user_set(ticked ? 1 : 0);
            }
            break;
        case Kind::OptionButton:
            if (code == BN_CLICKED && SendMessageW(from, BM_GETCHECK, 0, 0) == BST_CHECKED)
                static_cast<OptionButton&>(*control).user_choose();
            break;
        case Kind::ComboBox: {
            auto& combo = static_cast<ComboBox&>(*control);
            const auto chosen = static_cast<int>(SendMessageW(from, CB_GETCURSEL, 0, 0));
            if (code == CBN_SELCHANGE && chosen >= 0) combo.user_choose(chosen);
            // Choosing again the item already in the field changes no selection.
            if (code == CBN_SELENDOK && chosen >= 0 && chosen != combo.ListIndex())
                combo.user_choose(chosen);
            if (code == CBN_EDITCHANGE) {
                std::string typed = window_text(from);
                if (typed != combo.Text.get()) combo.user_typed(std::move(typed));
            }
            break;
        }
        default:
            break;
    }
    return 0;
}

LRESULT Backend::Impl::control_color(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const HDC dc = reinterpret_cast<HDC>(wparam);
    const Control* control = control_of(reinterpret_cast<HWND>(lparam));
    if (!control || !is_button(*control)) return DefWindowProcW(hwnd, message, wparam, lparam);
    const auto& button = static_cast<const CaptionedControl&>(*control);
    const Color back = button.BackColor;
    const Color fore = button.ForeColor;
    const auto back_color = static_cast<COLORREF>(form.resolve(back));
    SetBkColor(dc, back_color);
    SetTextColor(dc, static_cast<COLORREF>(form.resolve(fore)));
    return reinterpret_cast<LRESULT>(brush(back_color));
}

// Drawn off screen first, so a label that changes ten times a second does not flicker.
void Backend::Impl::paint(HWND hwnd, const Control& control, HDC target) {
    RECT client;
    GetClientRect(hwnd, &client);
    const SIZE size{client.right, client.bottom};
    if (size.cx <= 0 || size.cy <= 0) return;
    const HDC memory = CreateCompatibleDC(target);
    const HBITMAP bitmap = CreateCompatibleBitmap(target, size.cx, size.cy);
    if (!memory || !bitmap) {
        if (memory) DeleteDC(memory);
        if (bitmap) DeleteObject(bitmap);
        paint_control(target, size, control, paint_context());
        return;
    }
    const HGDIOBJ old = SelectObject(memory, bitmap);
    paint_control(memory, size, control, paint_context());
    BitBlt(target, 0, 0, size.cx, size.cy, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

LRESULT Backend::Impl::mouse(HWND hwnd, Label& label, UINT message, LPARAM lparam) {
    POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    POINT screen_point = point;
    ClientToScreen(hwnd, &screen_point);
    const PixelPoint pointer{screen_point.x, screen_point.y};
    const auto show_outline = [&] {
        if (const auto rect = press.outline(pointer))
            outline.show(RECT{rect->left, rect->top, rect->right, rect->bottom},
                         std::max(1, scale.px(30)));
    };
    switch (message) {
        case WM_LBUTTONDOWN: {
            RECT on_screen;
            GetWindowRect(hwnd, &on_screen);
            press.press(label, {on_screen.left, on_screen.top, on_screen.right, on_screen.bottom},
                        pointer);
            SetCapture(hwnd);
            show_outline();
            return 0;
        }
        case WM_MOUSEMOVE:
            if (press.label() == &label) show_outline();
            return 0;
        case WM_LBUTTONUP: {
            if (press.label() != &label) return 0;
            // Released capture reports a lost press: the release is this one's.
            LabelPress done = std::exchange(press, LabelPress{});
            ReleaseCapture();
            outline.hide();
            done.release(pointer, done.dragging() ? label_at(screen_point) : nullptr);
            return 0;
        }
        default:
            return 0;
    }
}

// Any label takes a drop, the dragged one included.
Label* Backend::Impl::label_at(POINT screen_point) const {
    Control* target = control_of(WindowFromPoint(screen_point));
    return target && target->kind() == Kind::Label ? static_cast<Label*>(target) : nullptr;
}

Backend::Backend(Form& form, platform::KeyLatch* keys) : impl_(std::make_unique<Impl>(form)) {
    impl_->keys = keys;
}

Backend::~Backend() = default;

void Backend::load() {
    if (!impl_->window) return;
    impl_->form.load();
    // Load shows the window; should it have failed to, the window still shows.
    if (impl_->window && !IsWindowVisible(impl_->window)) ShowWindow(impl_->window, SW_SHOW);
}

int Backend::run() {
    if (!impl_->created) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        impl_->watch_keys(message);
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

std::uintptr_t Backend::native(const Control& control) const {
    return reinterpret_cast<std::uintptr_t>(impl_->native(control));
}

}  // namespace zephalin::forms::win32
