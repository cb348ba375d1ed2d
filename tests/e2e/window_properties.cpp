/*
 * Reads window state straight from the X server and sends the few requests that need another
 * client to act. Properties made of 32-bit items share one reader, cardinal_list, and the named
 * accessors turn its raw items into windows, atom names or hints. A property that is absent or of
 * the wrong type ends as an empty list or nullopt, not as a test failure. Moving a window and
 * fetching the clipboard depend on someone else's answer, so both sync first and then poll with
 * eventually.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "tests/e2e/desktop.h"

// What a window manager and other clients read of a window: its properties, its place, the
// protocols it takes, and the CLIPBOARD it owns.
namespace zephalin::e2e {

std::vector<unsigned long> Desktop::cardinal_list(Window window, const char* property,
                                                  unsigned long type) const {
    Atom actual_type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    std::vector<unsigned long> result;
    // The length counts 32-bit units, so up to 65536 items are read. A property of another type
    // still returns Success, but with no items and its real type in actual_type, hence the check
    // below.
    if (XGetWindowProperty(display_, window, atom(property), 0, 1L << 16, False, type, &actual_type,
                           &format, &count, &remaining, &data) != Success)
        return result;
    if (data != nullptr && actual_type == type && format == 32) {
        // Xlib hands out 32-bit items as longs.
        auto* items = reinterpret_cast<unsigned long*>(data);
        result.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return result;
}

std::vector<Window> Desktop::client_list() const {
    std::vector<unsigned long> ids = cardinal_list(root(), "_NET_CLIENT_LIST", XA_WINDOW);
    return {ids.begin(), ids.end()};
}

// EWMH orders this list from bottom to top, so a later position means a higher window.
std::vector<Window> Desktop::stacking_order() const {
    std::vector<unsigned long> ids = cardinal_list(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    return {ids.begin(), ids.end()};
}

std::optional<std::string> Desktop::net_wm_name(Window window) const {
    Atom actual_type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    Atom utf8 = atom("UTF8_STRING");
    if (XGetWindowProperty(display_, window, atom("_NET_WM_NAME"), 0, 1L << 16, False, utf8,
                           &actual_type, &format, &count, &remaining, &data) != Success)
        return std::nullopt;
    std::optional<std::string> result;
    // Format 8 makes count a number of bytes. An existing but empty name gives an empty string,
    // while a missing one leaves nullopt.
    if (data != nullptr && actual_type == utf8 && format == 8)
        result = std::string(reinterpret_cast<char*>(data), count);
    if (data != nullptr) XFree(data);
    return result;
}

std::optional<std::string> Desktop::wm_name(Window window) const {
    XTextProperty text{};
    if (!XGetWMName(display_, window, &text) || text.value == nullptr) return std::nullopt;
    std::optional<std::string> result;
    // These two encodings are passed on byte for byte; others, such as COMPOUND_TEXT, go through
    // Xlib's conversion to UTF-8.
    if (text.encoding == XA_STRING || text.encoding == atom("UTF8_STRING")) {
        result = std::string(reinterpret_cast<char*>(text.value), text.nitems);
    } else {
        char** list = nullptr;
        int count = 0;
        // A positive return value counts characters that could not be converted, so such a text
        // gives nullopt. The list may be allocated even then, which is why it is freed outside
        // this condition.
        if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) == Success && count > 0)
            result = list[0];
        if (list != nullptr) XFreeStringList(list);
    }
    XFree(text.value);
    return result;
}

// Presence decides, not content: with _NET_WM_NAME set to "" and WM_NAME set to "abc" the title is
// "".
std::string Desktop::title(Window window) const {
    if (auto name = net_wm_name(window)) return *name;
    return wm_name(window).value_or("");
}

std::vector<std::string> Desktop::atom_list(Window window, const char* property) const {
    std::vector<std::string> names;
    for (unsigned long item : cardinal_list(window, property, XA_ATOM))
        names.push_back(atom_name(item));
    return names;
}

std::vector<std::string> Desktop::net_wm_state(Window window) const {
    return atom_list(window, "_NET_WM_STATE");
}

std::vector<std::string> Desktop::allowed_actions(Window window) const {
    return atom_list(window, "_NET_WM_ALLOWED_ACTIONS");
}

std::vector<std::string> Desktop::protocols(Window window) const {
    std::vector<std::string> names;
    Atom* atoms = nullptr;
    int count = 0;
    if (XGetWMProtocols(display_, window, &atoms, &count)) {
        for (int i = 0; i < count; ++i) names.push_back(atom_name(atoms[i]));
        XFree(atoms);
    }
    return names;
}

SizeHints Desktop::size_hints(Window window) const {
    XSizeHints hints{};
    long supplied = 0;
    SizeHints result;
    if (!XGetWMNormalHints(display_, window, &hints, &supplied)) return result;
    // A limit is copied just when its flag is set, since the numbers mean nothing without it;
    // otherwise the default of SizeHints stays.
    if (hints.flags & PMinSize) result.min = Size{hints.min_width, hints.min_height};
    if (hints.flags & PMaxSize) result.max = Size{hints.max_width, hints.max_height};
    return result;
}

std::optional<MotifHints> Desktop::motif_hints(Window window) const {
    Atom type = atom("_MOTIF_WM_HINTS");
    std::vector<unsigned long> items = cardinal_list(window, "_MOTIF_WM_HINTS", type);
    // The property's type atom has the same name as the property. Its first three items are flags,
    // functions and decorations, so a shorter list cannot be read as hints.
    if (items.size() < 3) return std::nullopt;
    return MotifHints{items[0], items[1], items[2]};
}

std::optional<Rect> Desktop::inner_rect(Window window) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    int x, y;
    Window child;
    // The attributes give a position relative to the parent, which is the frame once a window
    // manager has reparented the window. Translating the corner (0, 0) gives root coordinates: a
    // client at (4, 24) in a borderless frame at (100, 100) yields (104, 124).
    if (!XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child)) return std::nullopt;
    return Rect{x, y, attributes.width, attributes.height};
}

// IsViewable needs every ancestor mapped too, so a mapped client inside an unmapped frame gives
// false.
bool Desktop::viewable(Window window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) &&
           attributes.map_state == IsViewable;
}

// True means that the request was sent, not that the window has closed; false means that the
// window does not list the protocol and nothing was sent.
bool Desktop::send_delete_window(Window window) {
    std::vector<std::string> taken = protocols(window);
    if (std::ranges::find(taken, "WM_DELETE_WINDOW") == taken.end()) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
    return true;
}

bool Desktop::move_window(Window window, Point to) {
    // EWMH: static gravity places the client's own area; x and y given, from a pager.
    constexpr long kStaticGravity = 10, kXGiven = 1 << 8, kYGiven = 1 << 9, kFromPager = 2 << 12;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("_NET_MOVERESIZE_WINDOW");
    event.xclient.format = 32;
    // The value is 10 + 256 + 512 + 8192 = 8970. The width and height bits stay clear, so the size
    // is left alone.
    event.xclient.data.l[0] = kStaticGravity | kXGiven | kYGiven | kFromPager;
    event.xclient.data.l[1] = to.x;
    event.xclient.data.l[2] = to.y;
    // The message goes to the root window with the substructure masks because that is where a
    // window manager listens; the window itself is named inside the event.
    XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
    return eventually([&] {
        std::optional<Rect> area = inner_rect(window);
        return area && area->origin() == to;
    });
}

std::optional<std::string> Desktop::clipboard_text(std::chrono::milliseconds patience) {
    Atom clipboard = atom("CLIPBOARD");
    if (XGetSelectionOwner(display_, clipboard) == None) return std::nullopt;
    // A window for this request alone: an answer that comes after the patience has run out
    // finds it gone instead of passing for the answer to the next request.
    const Window requestor = XCreateSimpleWindow(display_, root(), 0, 0, 1, 1, 0, 0, 0);
    Atom target = atom("UTF8_STRING");
    Atom property = atom("ZEPHALIN_E2E_SELECTION");
    XConvertSelection(display_, clipboard, target, property, requestor, CurrentTime);
    XSync(display_, False);

    XEvent event{};
    bool answered = eventually(
        [&] {
            // This check does not block and takes just the matching event, leaving others queued
            // on the shared connection.
            return XCheckTypedWindowEvent(display_, requestor, SelectionNotify, &event) == True;
        },
        patience);
    std::optional<std::string> result;
    Atom actual_type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    // A property of None is the owner's refusal. Any type is accepted for the read, which also
    // deletes the property once read to its end, and the comparison with target then rejects an
    // answer in another form, such as an incremental transfer.
    if (answered && event.xselection.property != None &&
        XGetWindowProperty(display_, requestor, property, 0, 1L << 20, True, AnyPropertyType,
                           &actual_type, &format, &count, &remaining, &data) == Success &&
        data != nullptr && actual_type == target && format == 8)
        result = std::string(reinterpret_cast<char*>(data), count);
    if (data != nullptr) XFree(data);
    XDestroyWindow(display_, requestor);
    XSync(display_, False);
    return result;
}

}  // namespace zephalin::e2e
