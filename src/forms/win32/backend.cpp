// Creating the window and its controls from the model, and the backend's own calls.
#include "forms/win32/backend_impl.h"

#include "forms/win32/dpi.h"

namespace zephalin::forms::win32 {

// Builds the tree of native windows for a form and runs its messages. Constructing the backend
// registers the window classes, creates the form's window and then one child window per control
// that has a native form, parents before children. Each window is entered in `natives` and
// `controls`, the two maps that lead from the model to a window and back. load() comes after
// construction and raises the form's Load; run() then pumps messages until the loop is told to
// quit.
std::string window_text(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One more than the length, for the terminator GetWindowTextW writes: a text of 4 gets a
    // buffer of 5, of which 4 are kept. An empty text still has room for its terminator.
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return platform::win32::to_utf8(text);
}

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
    // Deleted after the window, since the controls use this font without owning it.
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
    // A centred caption moves when its label is resized (the rows narrow for Hold): all of
    // it is drawn again, not only what the new size uncovers.
    window_class.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    RegisterClassExW(&window_class);
    // The same structure serves all three classes, so the control class's style is cleared before
    // the next two; the icon, set last, reaches the form's class alone.
    window_class.style = 0;
    window_class.lpszClassName = kFrameClass;
    RegisterClassExW(&window_class);
    window_class.lpszClassName = kFormClass;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
    RegisterClassExW(&window_class);
}

void Backend::Impl::create_window() {
    // Only a first guess: the window's own DPI can be asked for once it exists, and replaces this
    // before the font or any child is made.
    scale.dpi = dpi::of_system();
    window = CreateWindowExW(kFormExStyle, kFormClass, wide(form.Caption).c_str(), kFormStyle,
                             CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, this);
    // `created` stays false, so load() does nothing and run() returns 1.
    if (!window) return;
    created = true;
    controls[window] = &form;
    natives[&form] = window;
    clipboard.set_owner(window);
    scale.dpi = dpi::of_window(window);
    // Made before the children, because create_native hands it to each of them.
    font = create_font(form, scale.dpi);
    font_height = full_height(font);
    create_children(form);
    load_icons();
    form.attach(this, &clipboard, reinterpret_cast<std::uintptr_t>(window), scale.twips_per_pixel(),
                scale.twips_per_pixel(), system_color);
    // An empty client area grown by the frame leaves the frame alone: a top of -30 and a bottom of
    // 8 make 38 pixels.
    RECT frame{0, 0, 0, 0};
    dpi::adjust_window_rect(frame, kFormStyle, kFormExStyle, scale.dpi);
    form.set_frame_height(scale.twips(frame.bottom - frame.top));
    // Left and Top place the client area, while the window is placed by its outer corner. With the
    // client at 100, 100 and a frame of 8 pixels left and 30 above, the window goes to 92, 70.
    // Right and bottom are not used.
    RECT client{0, 0, 0, 0};
    client.left = scale.px(form.Left);
    client.top = scale.px(form.Top);
    dpi::adjust_window_rect(client, kFormStyle, kFormExStyle, scale.dpi);
    resize_window(POINT{client.left, client.top});
}

// The model lists each container's controls lowest first, and each new window goes beneath
// its siblings: made last to first, they stand in the model's order without being restacked.
void Backend::Impl::create_children(const Control& container) {
    const HWND parent = native(container);
    const std::vector<Control*>& all = form.controls();
    for (auto control = all.rbegin(); control != all.rend(); ++control) {
        // The list holds the whole form's controls, so those of other containers are passed over
        // here and made when the recursion reaches their own.
        if ((*control)->container() != &container) continue;
        if (create_native(**control, parent) && is_container(**control)) create_children(**control);
    }
}

HWND Backend::Impl::create_native(Control& control, HWND parent) {
    const wchar_t* window_class = kControlClass;
    std::wstring text;
    DWORD style = kChildStyle;
    switch (control.kind()) {
        case Kind::Label:
            if (std::ranges::find(form.TabOrder.get(), &control) != form.TabOrder.get().end())
                style |= WS_TABSTOP;
            break;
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
            // The first option button listed in a container opens the group and is its tab stop:
            // of three in one Frame, the first gets both styles and the other two neither.
            const auto& all = form.controls();
            const auto first = std::find_if(all.begin(), all.end(), [&](const Control* other) {
                return other->kind() == Kind::OptionButton &&
                       other->container() == control.container();
            });
            if (first != all.end() && *first == &control) style |= WS_GROUP | WS_TABSTOP;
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
    // Entered only after creation has succeeded, so neither map holds a control without a window.
    natives[&control] = hwnd;
    controls[hwnd] = &control;
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Comparing pointers is enough here, as `window_class` was set from these very arrays or from
    // a system class's name.
    if (window_class != kControlClass && window_class != kFrameClass) answer_for_native(hwnd);
    if (is_button(control)) {
        SendMessageW(hwnd, BM_SETCHECK, ticked(control) ? BST_CHECKED : BST_UNCHECKED, 0);
    } else if (control.kind() == Kind::ComboBox) {
        SendMessageW(hwnd, CB_SETMINVISIBLE, kComboVisibleItems, 0);
        // A drop-down combo box keeps its text in a child Edit window, which has the caret and
        // receives the typing; the combo box itself does not.
        const HWND field = FindWindowExW(hwnd, nullptr, L"Edit", nullptr);
        caret.watch(field, window);
        take_enter(field, static_cast<ComboBox&>(control));
        mirror_combo(static_cast<ComboBox&>(control), hwnd, Prop::List);
        place(control, hwnd);
    }
    return hwnd;
}

HWND Backend::Impl::native(const Control& control) const {
    const auto found = natives.find(&control);
    return found == natives.end() ? nullptr : found->second;
}

Control* Backend::Impl::control_of(HWND hwnd) const {
    const auto found = controls.find(hwnd);
    return found == controls.end() ? nullptr : found->second;
}

Backend::Backend(Form& form, platform::KeyLatch* keys) : impl_(std::make_unique<Impl>(form)) {
    // Set after Impl's constructor has run, so `keys` is still null while the windows are being
    // created.
    impl_->keys = keys;
}

// Defined here, where Impl is a complete type, as unique_ptr needs to delete it.
Backend::~Backend() = default;

void Backend::load() {
    if (!impl_->window) return;
    impl_->form.load();
    impl_->repaint_dirty();  // the first tick's rows, changed before any message
    // Load shows the window; should it have failed to, the window still shows.
    if (impl_->window && !IsWindowVisible(impl_->window)) ShowWindow(impl_->window, SW_SHOW);
}

int Backend::run() {
    // Tests `created`, not `window`: a window that was made and has already gone still gets its
    // loop, and only one never made gives 1.
    if (!impl_->created) return 1;
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 for an error; either ends the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        impl_->watch_input(message);
        // A key taken here is neither translated nor dispatched, so the focused control gets no
        // character from it.
        if (impl_->navigate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

std::uintptr_t Backend::native(const Control& control) const {
    return reinterpret_cast<std::uintptr_t>(impl_->native(control));
}
}  // namespace zephalin::forms::win32
