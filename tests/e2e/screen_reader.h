// What a screen reader reads of a program through AT-SPI (libatspi): the objects of its
// window, the focus, and the events the program sends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _AtspiAccessible;     // NOLINT(bugprone-reserved-identifier): libatspi's own name
struct _AtspiEventListener;  // NOLINT(bugprone-reserved-identifier)

namespace zephalin::e2e {

struct ReadObject {
    std::string role;  // as AT-SPI names it: "push button", "text"
    std::string name;
    std::string text;  // an object with a text interface: the whole of it
    bool focused = false;
    bool showing = false;
    bool pressed = false;
    bool checked = false;
    bool editable = false;
};

struct HeardEvent {
    std::string type;    // "object:text-changed:insert"
    std::string source;  // the name of the object that sent it
};

// One per process: libatspi keeps a single connection, to the accessibility bus of the
// session bus in DBUS_SESSION_BUS_ADDRESS when it is made.
class ScreenReader {
  public:
    // Listens from now on for events of these types ("object:text-changed").
    ScreenReader(const std::string& session_bus, const std::vector<std::string>& events);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Every object in the window titled so, depth first; empty while it is not there.
    std::vector<ReadObject> window(std::string_view title);
    // The object with the focus in that window.
    std::optional<ReadObject> focus(std::string_view title);
    // Does the first action (press) of the object named so, as a screen reader's user would;
    // false when there is none.
    bool press(std::string_view title, std::string_view name);
    // The events heard so far, after handling those that arrived.
    const std::vector<HeardEvent>& events();

    void record(HeardEvent event) { events_.push_back(std::move(event)); }

  private:
    _AtspiAccessible* find_window(std::string_view title);

    _AtspiEventListener* listener_ = nullptr;
    std::vector<std::string> types_;
    std::vector<HeardEvent> events_;
};

}  // namespace zephalin::e2e
