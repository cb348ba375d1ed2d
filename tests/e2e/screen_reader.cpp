/*
 * Looks at a program's window over AT-SPI, as a tree of accessible objects, and keeps the events
 * it hears. The constructor points libatspi at a session bus and registers heard, which passes
 * events on to record; they are delivered as GLib's default main context is iterated, which
 * find_window and events do. window, focus and press each begin with find_window and walk the tree
 * anew, so no object is kept between calls.
 */
#include "tests/e2e/screen_reader.h"

#include <atspi/atspi.h>
#include <stdlib.h>

#include <functional>

#include "tests/e2e/polling.h"

namespace zephalin::e2e {

namespace {

// Takes a string libatspi hands over; a failed call is the empty string.
std::string taken(gchar* text, GError* error) {
    // Frees both arguments, so neither may be used by the caller afterwards.
    if (error) g_error_free(error);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

std::string name_of(AtspiAccessible* object) {
    GError* error = nullptr;
    return taken(atspi_accessible_get_name(object, &error), error);
}

ReadObject read(AtspiAccessible* object) {
    ReadObject read;
    GError* error = nullptr;
    read.role = taken(atspi_accessible_get_role_name(object, &error), error);
    read.name = name_of(object);
    // Null for an object without text, which leaves read.text empty; the end offset -1 stands for
    // the end of the text.
    if (AtspiText* text = atspi_accessible_get_text_iface(object)) {
        error = nullptr;
        read.text = taken(atspi_text_get_text(text, 0, -1, &error), error);
        g_object_unref(text);
    }
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    read.focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    read.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    read.pressed = atspi_state_set_contains(states, ATSPI_STATE_PRESSED);
    read.checked = atspi_state_set_contains(states, ATSPI_STATE_CHECKED);
    read.editable = atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
    g_object_unref(states);
    return read;
}

// Each child, its own reference released after the visit.
void for_each_child(AtspiAccessible* parent, const std::function<void(AtspiAccessible*)>& visit) {
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(parent, &error);
    if (error) g_error_free(error);
    for (gint i = 0; i < count; ++i) {
        error = nullptr;
        AtspiAccessible* child = atspi_accessible_get_child_at_index(parent, i, &error);
        if (error) g_error_free(error);
        if (!child) continue;
        visit(child);
        // A visitor that keeps the child takes a reference of its own, as find_window does.
        g_object_unref(child);
    }
}

void walk(AtspiAccessible* object, std::vector<ReadObject>& into) {
    into.push_back(read(object));
    for_each_child(object, [&](AtspiAccessible* child) { walk(child, into); });
}

void heard(AtspiEvent* event, void* reader) {
    static_cast<ScreenReader*>(reader)->record(
        {event->type ? event->type : "", event->source ? name_of(event->source) : ""});
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void handle_pending() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace

ScreenReader::ScreenReader(const std::string& session_bus, const std::vector<std::string>& events)
    : types_(events) {
    // The environment has to be right before atspi_init connects. A leftover AT_SPI_BUS_ADDRESS
    // would be taken ahead of what the session bus answers.
    setenv("DBUS_SESSION_BUS_ADDRESS", session_bus.c_str(), 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
    unsetenv("DISPLAY");  // the bus's address is asked of the session bus, not of an X server
    // 1 means that libatspi was already initialised, which is accepted.
    if (atspi_init() > 1) fail("libatspi did not start");
    listener_ = atspi_event_listener_new(heard, this, nullptr);
    for (const std::string& type : types_) {
        GError* error = nullptr;
        if (!atspi_event_listener_register(listener_, type.c_str(), &error)) {
            std::string why = "could not listen for " + type + ": ";
            why += error ? error->message : "no reason given";
            if (error) g_error_free(error);
            fail(why);
        }
    }
}

ScreenReader::~ScreenReader() {
    // Deregistered before the reader goes, as heard would otherwise be called with a dead pointer.
    for (const std::string& type : types_)
        atspi_event_listener_deregister(listener_, type.c_str(), nullptr);
    g_object_unref(listener_);
}

AtspiAccessible* ScreenReader::find_window(std::string_view title) {
    handle_pending();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AtspiAccessible* found = nullptr;
    // Windows are two levels down: desktop, application, window. The first match wins; the visits
    // go on but ask for no more names.
    for_each_child(desktop, [&](AtspiAccessible* application) {
        for_each_child(application, [&](AtspiAccessible* window) {
            if (!found && name_of(window) == title) found = g_object_ref(window);
        });
    });
    g_object_unref(desktop);
    // Drops what libatspi remembers of the window, so that the reads after this come from the
    // program.
    if (found) atspi_accessible_clear_cache(found);
    return found;
}

std::vector<ReadObject> ScreenReader::window(std::string_view title) {
    std::vector<ReadObject> objects;
    if (AtspiAccessible* found = find_window(title)) {
        walk(found, objects);
        g_object_unref(found);
    }
    return objects;
}

std::optional<ReadObject> ScreenReader::focus(std::string_view title) {
    // Parents come before their children, so of several focused objects the outermost or earliest
    // is returned.
    for (const ReadObject& object : window(title))
        if (object.focused) return object;
    return std::nullopt;
}

bool ScreenReader::press(std::string_view title, std::string_view name) {
    AtspiAccessible* found = find_window(title);
    if (!found) return false;
    bool pressed = false;
    std::function<void(AtspiAccessible*)> visit = [&](AtspiAccessible* object) {
        if (pressed) return;
        if (name_of(object) == name) {
            if (AtspiAction* action = atspi_accessible_get_action_iface(object)) {
                GError* error = nullptr;
                pressed = atspi_action_do_action(action, 0, &error);
                if (error) g_error_free(error);
                g_object_unref(action);
            }
            // The search does not go below a match, but if nothing was pressed it goes on
            // elsewhere: a label "OK" without actions is passed over for a button "OK".
            return;
        }
        for_each_child(object, visit);
    };
    visit(found);
    g_object_unref(found);
    return pressed;
}

const std::vector<HeardEvent>& ScreenReader::events() {
    handle_pending();
    // The reference stays good while the reader lives, but later handling adds to the vector, so
    // iterators into it may not last.
    return events_;
}

}  // namespace zephalin::e2e
