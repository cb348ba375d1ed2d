/*
 * Answers accessibility clients that ask a control's window for its object, with the words and
 * states of the forms model. A WM_GETOBJECT request reaches accessible_object, which wraps the
 * system's standard object in a ControlAccessible and hands it to the client. The wrapper keeps
 * the window handle, not the control, and looks the control up anew at each call; what the model
 * does not supply goes to the standard object. For the system's own controls a window subclass
 * catches the request first. Changes are told through announce, after which clients ask again.
 */
#include "forms/win32/accessible.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <optional>

#include "forms/label_press.h"
#include "forms/win32/backend_impl.h"

namespace zephalin::forms::win32 {

namespace {

// Procedure and id together name the subclass, so setting and removing it must use the same id.
constexpr UINT_PTR kNativeSubclass = 2;

// Other child ids, or a child given as an object, are left to the standard object.
bool is_self(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The caller owns the string and frees it. Empty text still gives a valid empty string, so null
// here means that memory ran out.
HRESULT give(const std::string& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocString(wide(text).c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Returns 0 for a role with no counterpart, which get_accRole takes as a sign to ask the standard
// object.
LONG msaa_role(Role role) {
    switch (role) {
        case Role::Button:
            return ROLE_SYSTEM_PUSHBUTTON;
        case Role::CheckBox:
            return ROLE_SYSTEM_CHECKBUTTON;
        case Role::RadioButton:
            return ROLE_SYSTEM_RADIOBUTTON;
        case Role::ComboBox:
            return ROLE_SYSTEM_COMBOBOX;
        case Role::Text:
            return ROLE_SYSTEM_TEXT;
        case Role::StaticText:
            return ROLE_SYSTEM_STATICTEXT;
        case Role::Image:
            return ROLE_SYSTEM_GRAPHIC;
        case Role::Group:
            return ROLE_SYSTEM_GROUPING;
        case Role::Window:
            return ROLE_SYSTEM_WINDOW;
        case Role::None:
            break;
    }
    return 0;
}

// The system's object for the window does the rest: place, parent, navigation, hit test. The
// words come from the model each time they are asked for; once the window is gone, nothing.
// A COM object ends through Release, as its own type: no virtual destructor is called for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ControlAccessible final : public IAccessible {
  public:
    using Finder = Control* (*)(HWND);
    // Takes over the caller's reference to the standard object, without an AddRef; the destructor
    // gives it back.
    ControlAccessible(HWND hwnd, IAccessible* standard, Finder find)
        : hwnd_(hwnd), standard_(standard), find_(find) {}
    ~ControlAccessible() { standard_->Release(); }
    ControlAccessible(const ControlAccessible&) = delete;
    ControlAccessible& operator=(const ControlAccessible&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The three interfaces form one chain of inheritance, so the same pointer serves for each
        // of them.
        if (iid != __uuidof(IUnknown) && iid != __uuidof(IDispatch) && iid != __uuidof(IAccessible))
            return E_NOINTERFACE;
        *out = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local, since the member is gone after the delete.
        const long left = --references_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // No type library: clients call the interface itself.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
        if (!is_self(child)) return standard_->get_accName(child, out);
        // Unlike the other properties, the name does not fall back on the standard object when the
        // control is gone: the client is told that the object is disconnected.
        const auto now = said();
        return now ? give(now->name, out) : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
        // Empty both for a child other than the window itself and for a window without a control,
        // so one test covers the two.
        const auto now = is_self(child) ? said() : std::nullopt;
        if (!now || (now->role != Role::Text && now->role != Role::ComboBox))
            return standard_->get_accValue(child, out);
        return give(now->value, out);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
        const auto now = is_self(child) ? said() : std::nullopt;
        // An empty description counts as none, and the standard object is asked instead.
        if (!now || now->description.empty()) return standard_->get_accDescription(child, out);
        return give(now->description, out);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
        const auto now = is_self(child) ? said() : std::nullopt;
        if (!now || msaa_role(now->role) == 0 || !out) return standard_->get_accRole(child, out);
        out->vt = VT_I4;
        out->lVal = msaa_role(now->role);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
        // The standard object's state comes first and the model only adds bits to it, never clears
        // one. From a standard state of 0, a pressed button in the tab order, not ticked, ends as
        // 0x100008: pressed 0x8 and focusable 0x100000.
        const HRESULT result = standard_->get_accState(child, out);
        const auto now = is_self(child) ? said() : std::nullopt;
        // Unless the variant holds a VT_I4, lVal is not the member in use and must not be changed.
        if (FAILED(result) || !now || !out || out->vt != VT_I4) return result;
        if (now->role == Role::Text) out->lVal |= STATE_SYSTEM_READONLY;
        if (now->pressed) out->lVal |= STATE_SYSTEM_PRESSED;
        if (const Control* control = control_of_window(); control && ticked(*control))
            out->lVal |= STATE_SYSTEM_CHECKED;
        if (tab_stop()) out->lVal |= STATE_SYSTEM_FOCUSABLE;
        return result;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
        const auto now = is_self(child) ? said() : std::nullopt;
        if (!now || now->role != Role::Button) return standard_->get_accDefaultAction(child, out);
        return give("Press", out);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        const auto now = is_self(child) ? said() : std::nullopt;
        Control* control = now ? control_of_window() : nullptr;
        // Real buttons carry out their own action through the standard object. The test of the
        // kind is also what makes the cast to Label below valid.
        if (!control || now->role != Role::Button || control->kind() != Kind::Label)
            return standard_->accDoDefaultAction(child);
        activate(static_cast<Label&>(*control));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
        return standard_->get_accParent(out);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* out) override {
        return standard_->get_accChildCount(out);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        return standard_->get_accChild(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override {
        return standard_->get_accHelp(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
        return standard_->get_accKeyboardShortcut(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
        return standard_->get_accFocus(out);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
        return standard_->get_accSelection(out);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* out) override {
        return standard_->accNavigate(direction, start, out);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* out) override {
        return standard_->accHitTest(x, y, out);
    }
    // Clients cannot rename a control or change its value; both come from the model.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  private:
    // A client may keep the object after the window has been destroyed, so the handle is tested
    // before each search. Callers must expect null.
    Control* control_of_window() const { return IsWindow(hwnd_) ? find_(hwnd_) : nullptr; }
    std::optional<Accessible> said() const {
        const Control* control = control_of_window();
        if (!control) return std::nullopt;
        return control->form().accessible(*control);
    }
    // A control can take the focus, for the client, when it is listed in its form's TabOrder; the
    // search compares pointers.
    bool tab_stop() const {
        const Control* control = control_of_window();
        if (!control) return false;
        const auto& order = control->form().TabOrder.get();
        return std::find(order.begin(), order.end(), control) != order.end();
    }

    HWND hwnd_;
    // One reference is owned here, released in the destructor.
    IAccessible* standard_;
    Finder find_;
    // Starts at the creator's own reference, which accessible_object drops once the object is
    // handed over.
    long references_ = 1;
};
#pragma GCC diagnostic pop

}  // namespace

// The form's window, which is of the backend's own class, holds the backend.
Control* Backend::Impl::control_at(HWND hwnd) {
    // Climbs from a control to its top-level window; the form's window is its own root, so it
    // works for that as well.
    const HWND form_window = GetAncestor(hwnd, GA_ROOT);
    const auto* backend =
        reinterpret_cast<const Impl*>(GetWindowLongPtrW(form_window, GWLP_USERDATA));
    // The user data is zero while no backend is stored there, and then no control is found.
    return backend ? backend->control_of(hwnd) : nullptr;
}

LRESULT Backend::Impl::accessible_object(HWND hwnd, WPARAM wparam, LPARAM lparam) const {
    // Compared as 32 bits: OBJID_CLIENT is negative, and in a 64-bit lparam its upper half may or
    // may not carry the sign. A result of 0 tells the caller that the request was not answered.
    if (static_cast<DWORD>(lparam) != static_cast<DWORD>(OBJID_CLIENT)) return 0;
    // The object is handed over through COM, on this thread's apartment.
    [[maybe_unused]] static const HRESULT apartment =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IAccessible* standard = nullptr;
    if (FAILED(CreateStdAccessibleObject(hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&standard))) ||
        !standard)
        return 0;
    // From here on the wrapper owns the standard object, so it is not released separately.
    auto* object = new ControlAccessible(hwnd, standard, control_at);
    // This may also be an error code, which is returned in the same way; the Release below then
    // drops the creator's reference all the same.
    const LRESULT result = LresultFromObject(__uuidof(IAccessible), wparam, object);
    // The client holds its own reference now: the object ends with the client's Release.
    object->Release();
    return result;  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
}

// The system's buttons and name box answer for themselves unless asked first.
LRESULT CALLBACK Backend::Impl::native_procedure(HWND hwnd, UINT message, WPARAM wparam,
                                                 LPARAM lparam, UINT_PTR, DWORD_PTR backend) {
    if (message == WM_GETOBJECT) {
        // On 0, for another object id or after a failure, the message goes on and the control
        // gives its own answer.
        if (const LRESULT object =
                reinterpret_cast<const Impl*>(backend)->accessible_object(hwnd, wparam, lparam))
            return object;
    } else if (message == WM_NCDESTROY) {
        // This is the last message a window gets, so the subclass is removed here; the message is
        // still passed on below.
        RemoveWindowSubclass(hwnd, native_procedure, kNativeSubclass);
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
}

// The window keeps a bare pointer to this backend, which must outlive it or at least its messages.
// Call it on the window's own thread, as subclassing does not work across threads. A second call
// for the same window replaces the pointer and adds no second subclass.
void Backend::Impl::answer_for_native(HWND hwnd) {
    SetWindowSubclass(hwnd, native_procedure, kNativeSubclass, reinterpret_cast<DWORD_PTR>(this));
}

// The event carries no text, only which window changed; the client then fetches the words through
// accessible_object. Text is announced as a changed value, in step with get_accValue, and other
// roles as a changed name.
void announce(HWND hwnd, const Accessible& said) {
    const DWORD event =
        said.role == Role::Text ? EVENT_OBJECT_VALUECHANGE : EVENT_OBJECT_NAMECHANGE;
    // Spares the cost of an event when no client listens for it.
    if (IsWinEventHookInstalled(event)) NotifyWinEvent(event, hwnd, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace zephalin::forms::win32
