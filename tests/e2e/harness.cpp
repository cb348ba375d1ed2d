/*
 * Runs a program on a private X display and lets a test act on it as a user would. XServer starts
 * Xvfb, opens the connection, wraps it in a Desktop and then starts openbox. Program copies the
 * executable into its own directory, starts it as a ChildProcess, through a launcher such as Wine
 * if one is given, and finds its window. Its pointer and screenshot calls turn window coordinates
 * into root coordinates for Desktop, which talks to the X server. The program and the window
 * manager answer in their own time, so outcomes are polled with eventually().
 */
#include "tests/e2e/harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <type_traits>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace zephalin::e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// These constants and the Window type go to Xlib unconverted, so they must equal Xlib's own; a
// mismatch stops the build.
static_assert(kAltL == XK_Alt_L && kEscape == XK_Escape);
static_assert(std::is_same_v<Window, ::Window>);

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

// Windows come and go under the test's feet; an X error must never end the test process.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

// The pause between two looks while polling: short enough not to matter, long enough not to spin.
void pause_between_polls() {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A file that is missing or cannot be opened reads as an empty string; callers that must tell the
// two apart check for existence first.
std::string read_whole_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits on whitespace alone and knows no quoting, so a path with a space in it becomes two words.
std::vector<std::string> split_words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Builds the child's environment from this process's own. An inherited entry is dropped when its
// name is in either list, then every entry of changes.set is appended; a name in both lists
// therefore ends up set. Entries in set have the form NAME=value, those in unset are bare names.
std::vector<std::string> environment_with(const Environment& changes) {
    // Cuts at the first '=', so "A=b=c" has the name "A"; an entry without one is all name.
    auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view name = name_of(*entry);
        bool replaced = std::ranges::any_of(
            changes.set, [&](const std::string& s) { return name_of(s) == name; });
        bool removed = std::ranges::find(changes.unset, name) != changes.unset.end();
        if (!replaced && !removed) result.emplace_back(*entry);
    }
    result.insert(result.end(), changes.set.begin(), changes.set.end());
    return result;
}

// The pointers lead into the given strings, which must outlive the result and stay unchanged. The
// closing null is how the exec functions find the end of the list.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// One channel of a TrueColor visual: where its bits are and how many.
struct Channel {
    // Must not be zero, or the shift would be as wide as the type. For a mask of 0x00FF00, shift()
    // is 8 and top(), the channel's largest value, is 255.
    unsigned long mask;
    int shift() const { return std::countr_zero(mask); }
    unsigned long top() const { return mask >> shift(); }
    // Scales the channel to 0..255, rounding down. In a five-bit channel, where top() is 31, a
    // stored 16 gives 16 * 255 / 31 = 131.
    std::uint8_t to8(unsigned long pixel) const {
        return static_cast<std::uint8_t>(((pixel & mask) >> shift()) * 255 / top());
    }
    // Adding 127, half the divisor, rounds to the nearest step, so from8 undoes to8: 131 in a
    // five-bit channel gives (131 * 31 + 127) / 255 = 16 again. An eight-bit channel keeps its
    // value exactly.
    unsigned long from8(std::uint8_t value) const {
        return ((value * top() + 127) / 255) << shift();
    }
};

}  // namespace

// Polls until the predicate holds or patience runs out. The predicate is asked before the clock,
// so it runs at least once even with no patience, and once more after the last pause. A slow
// predicate is not interrupted, and whatever it throws ends the wait.
bool eventually(const std::function<bool()>& predicate, std::chrono::milliseconds patience) {
    const auto deadline = Clock::now() + patience;
    while (true) {
        if (predicate()) return true;
        if (Clock::now() >= deadline) return false;
        pause_between_polls();
    }
}

std::ostream& operator<<(std::ostream& out, Point p) {
    return out << "(" << p.x << "," << p.y << ")";
}

std::ostream& operator<<(std::ostream& out, Size s) {
    return out << s.width << "x" << s.height;
}

// Prints the X geometry form: a 100x50 rectangle at (10,20) reads 100x50+10+20.
std::ostream& operator<<(std::ostream& out, Rect r) {
    return out << r.size() << "+" << r.x << "+" << r.y;
}

std::ostream& operator<<(std::ostream& out, Rgb c) {
    // Formatting in a stream of its own keeps hex and the zero fill from sticking to the caller's
    // stream. Red 0, green 10, blue 255 prints as #000aff.
    std::ostringstream text;
    text << "#" << std::hex << std::setfill('0') << std::setw(2) << int{c.r} << std::setw(2)
         << int{c.g} << std::setw(2) << int{c.b};
    return out << text.str();
}

// The code holds the exit status when the process exited by itself, and the signal's number
// otherwise.
std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
    if (status.exited) return out << "exit status " << status.code;
    return out << "killed by signal " << status.code << " (" << strsignal(status.code) << ")";
}

// ---------------------------------------------------------------------------------------------

Image::Image(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

// Turns a point into its place in the row-by-row pixel store: in an image 100 wide, (3,2) is at 2
// * 100 + 3 = 203. A point outside throws, as it could otherwise land silently in another row.
std::size_t Image::index(Point p) const {
    if (!contains(p)) {
        std::ostringstream text;
        text << "pixel " << p << " outside an image of " << Size{width_, height_};
        fail(text.str());
    }
    return static_cast<std::size_t>(p.y) * width_ + p.x;
}

// An empty image counts as uniform: the comparison never runs, so front() is not touched.
bool Image::uniform() const {
    return std::ranges::all_of(pixels_, [&](Rgb c) { return c == pixels_.front(); });
}

// Binary PPM: a text header, then three raw bytes per pixel in reading order, hence the binary
// mode of the stream.
void Image::save_ppm(const fs::path& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width_ << " " << height_ << "\n255\n";
    for (Rgb c : pixels_) out << c.r << c.g << c.b;
}

// ---------------------------------------------------------------------------------------------

TempDir::TempDir(std::string_view prefix) {
    // mkdtemp replaces the six X's in place, so the string has to be writable and holds the real
    // path afterwards.
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp " + pattern + ": " + strerror(errno));
    path_ = pattern;
}

TempDir::~TempDir() {
    if (keep_) return;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// ---------------------------------------------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& environment,
                           const fs::path& out, const fs::path& err, int pass_as_fd3) {
    // Everything the child needs is made before fork: it only calls async-signal-safe functions.
    std::vector<std::string> args = argv;
    // args and env own the characters that c_args and c_env point to, so all four have to live
    // until the exec.
    std::vector<std::string> env = environment_with(environment);
    std::vector<char*> c_args = c_strings(args);
    std::vector<char*> c_env = c_strings(env);
    std::string out_path = out.string();
    std::string err_path = err.string();

    // Noted before the fork so that the child can tell whether its parent is still the same.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) fail(std::string("fork: ") + strerror(errno));
    if (pid_ == 0) {
        // With a group of its own, the child and the helpers that stay in its group can be killed
        // together through the negative process number.
        setpgid(0, 0);
        // Ends with the test, even when the test is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal will come; the child then
        // has another parent and ends itself.
        if (getppid() != parent) _exit(125);
        int in_fd = open("/dev/null", O_RDONLY);
        int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the exit handlers and stream buffers copied from the test process. Codes
        // 125, 126 and 127 tell a lost parent, a failed open and a failed exec apart.
        if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(126);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (pass_as_fd3 >= 0) {
            // This must follow the opens and the three dup2 calls above: one of the opened files
            // may itself have number 3 and is overwritten here once it has been copied.
            dup2(pass_as_fd3, 3);
            // When the descriptor already is number 3, dup2 changes nothing and a close-on-exec
            // flag would survive; clearing it keeps the descriptor open in the new program.
            fcntl(3, F_SETFD, 0);
        }
        // Closes everything else inherited from the test, such as X connections and pipe ends of
        // other servers, which would otherwise stay open for as long as this child lives.
        close_range(pass_as_fd3 >= 0 ? 4 : 3, ~0U, 0);
        // execvpe searches the PATH of this process, which is the test's own.
        execvpe(c_args[0], c_args.data(), c_env.data());
        // Reached only when the exec failed; descriptor 2 is the error file by now, so the message
        // ends up in the child's log.
        const char message[] = "exec failed\n";
        [[maybe_unused]] auto written = write(2, message, sizeof message - 1);
        _exit(127);
    }
    // The child makes its own group, but a signal sent before it has must still reach it.
    setpgid(pid_, pid_);
}

ChildProcess::~ChildProcess() {
    // Only while the leader is unreaped is its number surely still this group's.
    if (!status_) {
        // Kills the whole group, not just the leader, then blocks until the leader is reaped so
        // that no zombie remains.
        kill(-pid_, SIGKILL);
        reap(0);
    }
}

// Collects the exit status once and keeps it in status_; later calls return true without asking
// the system again. With WNOHANG a child still running makes waitpid return 0, and the result is
// false; with flags of 0 the call blocks until the child ends.
bool ChildProcess::reap(int flags) {
    if (status_) return true;
    int raw = 0;
    pid_t got;
    // A signal arriving in the test process can interrupt waitpid, which says nothing about the
    // child, so it is asked again.
    do {
        got = waitpid(pid_, &raw, flags);
    } while (got < 0 && errno == EINTR);
    if (got != pid_) return false;
    status_ =
        WIFEXITED(raw) ? ExitStatus{true, WEXITSTATUS(raw)} : ExitStatus{false, WTERMSIG(raw)};
    return true;
}

// Asking also reaps: a child that has ended leaves its status in status_ here, which wait_for_exit
// and stop rely on.
bool ChildProcess::running() {
    return !reap(WNOHANG);
}

// Empty when the child is still running after the given time; the child is left alone in that
// case.
std::optional<ExitStatus> ChildProcess::wait_for_exit(std::chrono::milliseconds patience) {
    eventually([&] { return !running(); }, patience);
    return status_;
}

void ChildProcess::signal(int number) {
    // Goes to the leader alone, and only while it is unreaped, since afterwards the system may
    // give its number to another process.
    if (!status_) kill(pid_, number);
}

// Asks politely first: SIGTERM to the leader, up to five seconds to end, then SIGKILL to the whole
// group and a blocking reap. Does nothing if the child has already ended.
void ChildProcess::stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    if (wait_for_exit(std::chrono::seconds(5))) return;
    kill(-pid_, SIGKILL);
    reap(0);
}

// ---------------------------------------------------------------------------------------------

FixtureWindow::~FixtureWindow() {
    XDestroyWindow(display_, window_);
    // The sync has the server handle the destruction before the destructor returns; the display
    // must still be open at this point.
    XSync(display_, False);
}

// Borrows the connection without closing it; XServer does that after this object is gone. The
// error handler applies to the whole process, not just to this display.
Desktop::Desktop(Display* display) : display_(display) {
    XSetErrorHandler(ignore_x_error);
    int event_base, error_base, major, minor;
    // All pointer and key input is sent through XTEST, so without it no test could act on the
    // program.
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor))
        fail("the X server has no XTEST extension");
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    // pixel_of and rgb_of work out colours from the visual's channel masks alone, which holds for
    // TrueColor but not for a visual with a colour map.
    if (visual->c_class != TrueColor) fail("the X server's default visual is not TrueColor");
}

Desktop::~Desktop() {
    // The requestor window exists only after clipboard_text has been used.
    if (selection_requestor_ != None) XDestroyWindow(display_, selection_requestor_);
}

Window Desktop::root() const {
    return DefaultRootWindow(display_);
}

// Xlib answers this from what it learned when the connection was opened, so calling it in a
// polling loop costs no round trip.
Size Desktop::screen_size() const {
    int screen = DefaultScreen(display_);
    return {DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

// False creates the atom if the server does not know it yet, so asking for a property nobody has
// set is no error.
unsigned long Desktop::atom(const char* name) const {
    return XInternAtom(display_, name, False);
}

std::string Desktop::atom_name(unsigned long atom) const {
    char* name = XGetAtomName(display_, atom);
    if (name == nullptr) return "?";
    std::string result = name;
    XFree(name);
    return result;
}

// Takes root coordinates. The sync means the server has moved the pointer on return, not that the
// program has handled the event; tests still have to poll for its effect.
void Desktop::move_pointer(Point to) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), to.x, to.y, CurrentTime);
    XSync(display_, False);
}

void Desktop::press_button(Button button) {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
    XSync(display_, False);
}

void Desktop::release_button(Button button) {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(display_, False);
    // A window manager that grabs the pointer to focus a window on the press holds the release
    // back; a move sent before it lands would carry the release elsewhere.
    eventually([&] {
        ::Window root = 0;
        ::Window child = 0;
        int x = 0, y = 0, window_x = 0, window_y = 0;
        unsigned mask = 0;
        // The mask is the server's view of the buttons held down. A wait that runs out of patience
        // is not reported.
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &window_x,
                      &window_y, &mask);
        return (mask & (Button1Mask | Button2Mask | Button3Mask)) == 0;
    });
}

void Desktop::click_at(Point at, Button button) {
    move_pointer(at);
    press_button(button);
    release_button(button);
    // A move that came before the held-back release went through would take it along.
    eventually([&] { return !any_button_down(); });
}

// Moves in equal steps so that the program sees motion events on the way, not one jump.
// Multiplying before dividing makes the last step land exactly on the target: from x = 10 to 20 in
// 4 steps gives 12, 15, 17, 20. With no steps the button goes down and up at the start point.
void Desktop::drag(Point from, Point to, int steps, Button button) {
    move_pointer(from);
    press_button(button);
    for (int i = 1; i <= steps; ++i)
        move_pointer({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    release_button(button);
    eventually([&] { return !any_button_down(); });
}

// Leaves the key down until release_key is called with the same keysym. A keysym missing from the
// server's keyboard map has code 0 and throws.
void Desktop::press_key(unsigned long keysym) {
    KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) fail("no key code for keysym " + std::to_string(keysym));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XSync(display_, False);
}

void Desktop::release_key(unsigned long keysym) {
    KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) fail("no key code for keysym " + std::to_string(keysym));
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
}

Point Desktop::pointer() const {
    Window root_return, child;
    int x, y, wx, wy;
    unsigned mask;
    XQueryPointer(display_, root(), &root_return, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
}

// Counts the wheel buttons 4 and 5 too, unlike the wait in release_button.
bool Desktop::any_button_down() const {
    Window root_return, child;
    int x, y, wx, wy;
    unsigned mask = 0;
    XQueryPointer(display_, root(), &root_return, &child, &x, &y, &wx, &wy, &mask);
    return (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
}

// Asks the window manager through the root window instead of setting the focus directly, as a
// taskbar would. True only once the window is both announced as active and holds the keyboard
// focus, since the two can change at different moments.
bool Desktop::activate(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: the user asked for it
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = static_cast<long>(active_window());
    // The masks address the message to whoever manages the root's children, which is the window
    // manager.
    XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
    return eventually([&] { return active_window() == window && has_focus(window); });
}

// None when no window is active or the window manager has not set the property.
Window Desktop::active_window() const {
    std::vector<unsigned long> active = cardinal_list(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.empty() ? None : active.front();
}

// Walks from the focused window up through its parents until it meets the given window or the
// root. No focus, focus that follows the pointer, or a window that vanishes on the way gives
// false.
bool Desktop::has_focus(Window window) const {
    Window focus;
    int revert;
    XGetInputFocus(display_, &focus, &revert);
    // The focus may sit on a child of the top-level window.
    while (focus != None && focus != PointerRoot && focus != root()) {
        if (focus == window) return true;
        Window root_return, parent;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, focus, &root_return, &parent, &children, &count)) return false;
        if (children != nullptr) XFree(children);
        focus = parent;
    }
    return false;
}

Image Desktop::screenshot() const {
    Size size = screen_size();
    return screenshot({0, 0, size.width, size.height});
}

// Reads the root, so the image shows what is on screen, including windows that overlap the area.
// An area reaching off the screen makes XGetImage fail, and this throws.
Image Desktop::screenshot(Rect area) const {
    XImage* shot = XGetImage(display_, root(), area.x, area.y, static_cast<unsigned>(area.width),
                             static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (shot == nullptr) {
        std::ostringstream text;
        text << "XGetImage of the root failed for " << area;
        fail(text.str());
    }
    Image image(area.width, area.height);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) image.set({x, y}, rgb_of(XGetPixel(shot, x, y)));
    XDestroyImage(shot);
    return image;
}

// Costs a server round trip per pixel; for many pixels take one screenshot and read from that.
Rgb Desktop::pixel_at(Point at) const {
    return screenshot({at.x, at.y, 1, 1}).at({0, 0});
}

// Reads a property made of 32-bit items, such as windows, atoms or numbers. A vanished window, a
// missing property and a property of another type all give an empty list, so callers cannot tell
// them apart. The limit of 1 << 16 counts 32-bit units, so at most 65536 items come back.
std::vector<unsigned long> Desktop::cardinal_list(Window window, const char* property,
                                                  unsigned long type) const {
    Atom actual_type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    std::vector<unsigned long> result;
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

// EWMH lists the windows from bottom to top, so the last is the uppermost.
std::vector<Window> Desktop::stacking_order() const {
    std::vector<unsigned long> ids = cardinal_list(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    return {ids.begin(), ids.end()};
}

// Empty optional when the property is missing or not UTF-8; a property that is present but blank
// gives an empty string.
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
    if (data != nullptr && actual_type == utf8 && format == 8)
        result = std::string(reinterpret_cast<char*>(data), count);
    if (data != nullptr) XFree(data);
    return result;
}

std::optional<std::string> Desktop::wm_name(Window window) const {
    XTextProperty text{};
    if (!XGetWMName(display_, window, &text) || text.value == nullptr) return std::nullopt;
    std::optional<std::string> result;
    // These two encodings are taken byte for byte; others, such as compound text, are converted to
    // UTF-8 below. If that conversion does not fully succeed, the result is empty.
    if (text.encoding == XA_STRING || text.encoding == atom("UTF8_STRING")) {
        result = std::string(reinterpret_cast<char*>(text.value), text.nitems);
    } else {
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) == Success && count > 0)
            result = list[0];
        if (list != nullptr) XFreeStringList(list);
    }
    XFree(text.value);
    return result;
}

// The EWMH name wins whenever it is set, even to an empty text; the older WM_NAME is looked at
// only when it is missing. A window with neither has the title "".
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

// A limit the window does not state stays unset, because the size fields mean nothing without
// their flag.
SizeHints Desktop::size_hints(Window window) const {
    XSizeHints hints{};
    long supplied = 0;
    SizeHints result;
    if (!XGetWMNormalHints(display_, window, &hints, &supplied)) return result;
    if (hints.flags & PMinSize) result.min = Size{hints.min_width, hints.min_height};
    if (hints.flags & PMaxSize) result.max = Size{hints.max_width, hints.max_height};
    return result;
}

std::optional<MotifHints> Desktop::motif_hints(Window window) const {
    Atom type = atom("_MOTIF_WM_HINTS");
    // By convention this property's type is the same atom as its name.
    std::vector<unsigned long> items = cardinal_list(window, "_MOTIF_WM_HINTS", type);
    if (items.size() < 3) return std::nullopt;
    return MotifHints{items[0], items[1], items[2]};
}

// The client area in root coordinates, without the frame. A window manager usually puts the client
// inside a frame window, so the attributes' own x and y would be relative to that frame;
// translating the client's (0,0) to the root gives the real place.
std::optional<Rect> Desktop::inner_rect(Window window) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    int x, y;
    Window child;
    if (!XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child)) return std::nullopt;
    return Rect{x, y, attributes.width, attributes.height};
}

// IsViewable also requires every ancestor to be mapped, so a client in a hidden frame does not
// count.
bool Desktop::viewable(Window window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) &&
           attributes.map_state == IsViewable;
}

// Does what a close button does, which only works for windows that list WM_DELETE_WINDOW among
// their protocols; for others nothing is sent and the result is false. True means the message went
// out, not that the window closed.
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
    // The sum is 10 + 256 + 512 + 8192 = 8970. Width and height are not flagged as given, so the
    // size stays as it is.
    event.xclient.data.l[0] = kStaticGravity | kXGiven | kYGiven | kFromPager;
    event.xclient.data.l[1] = to.x;
    event.xclient.data.l[2] = to.y;
    XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
    // The window manager may ignore or adjust the request, so success is judged by where the
    // client area really ends up.
    return eventually([&] {
        std::optional<Rect> area = inner_rect(window);
        return area && area->origin() == to;
    });
}

// Asks the clipboard's owner for UTF-8 text and waits for the answer. Empty when nobody owns the
// clipboard, the owner does not answer in time or refuses, or the reply is not plain UTF-8; a
// large text sent in increments has another type and counts as the last case.
std::optional<std::string> Desktop::clipboard_text(std::chrono::milliseconds patience) {
    Atom clipboard = atom("CLIPBOARD");
    if (XGetSelectionOwner(display_, clipboard) == None) return std::nullopt;
    if (selection_requestor_ == None)
        selection_requestor_ = XCreateSimpleWindow(display_, root(), 0, 0, 1, 1, 0, 0, 0);
    Atom target = atom("UTF8_STRING");
    Atom property = atom("ZEPHALIN_E2E_SELECTION");
    // Removes what an earlier request may have left, so that the property read below comes from
    // this answer.
    XDeleteProperty(display_, selection_requestor_, property);
    XConvertSelection(display_, clipboard, target, property, selection_requestor_, CurrentTime);
    XSync(display_, False);

    XEvent event{};
    bool answered = eventually(
        [&] {
            return XCheckTypedWindowEvent(display_, selection_requestor_, SelectionNotify,
                                          &event) == True;
        },
        patience);
    // An owner that cannot supply the requested type answers with the property set to None.
    if (!answered || event.xselection.property == None) return std::nullopt;

    Atom actual_type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    std::optional<std::string> result;
    // True deletes the property once it is read, which also tells the owner that the text was
    // received.
    if (XGetWindowProperty(display_, selection_requestor_, property, 0, 1L << 20, True,
                           AnyPropertyType, &actual_type, &format, &count, &remaining,
                           &data) == Success &&
        data != nullptr && actual_type == target && format == 8)
        result = std::string(reinterpret_cast<char*>(data), count);
    if (data != nullptr) XFree(data);
    return result;
}

// Builds the server's pixel value from the three channels; rgb_of reverses it. On this server's
// 24-bit screen the round trip is exact, so screen pixels can be compared with the requested
// colour for equality.
unsigned long Desktop::pixel_of(Rgb color) const {
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    return Channel{visual->red_mask}.from8(color.r) | Channel{visual->green_mask}.from8(color.g) |
           Channel{visual->blue_mask}.from8(color.b);
}

Rgb Desktop::rgb_of(unsigned long pixel) const {
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    return {Channel{visual->red_mask}.to8(pixel), Channel{visual->green_mask}.to8(pixel),
            Channel{visual->blue_mask}.to8(pixel)};
}

// Only creates the window; it is neither mapped nor owned yet. Override-redirect is settled here
// because it decides, at mapping time, whether the window manager takes part at all.
Window Desktop::create_window(Rect area, WindowKind kind) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = kind == WindowKind::override_redirect;
    Window window =
        XCreateWindow(display_, root(), area.x, area.y, static_cast<unsigned>(area.width),
                      static_cast<unsigned>(area.height), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect, &attributes);
    if (kind == WindowKind::managed) {
        // Placed where the test asks, as a user-positioned window would be.
        XSizeHints hints{};
        // Marks the numbers as chosen by the user; otherwise openbox's placement policy could pick
        // another spot.
        hints.flags = USPosition | USSize;
        hints.x = area.x;
        hints.y = area.y;
        hints.width = area.width;
        hints.height = area.height;
        XSetWMNormalHints(display_, window, &hints);
        XWMHints wm_hints{};
        wm_hints.flags = InputHint;
        // Says that the window takes keyboard focus from the window manager, so it can become
        // active like an ordinary client.
        wm_hints.input = True;
        XSetWMHints(display_, window, &wm_hints);
        XStoreName(display_, window, "zephalin-e2e fixture");
    }
    return window;
}

void Desktop::map_and_wait(Window window, WindowKind kind, const Image& expected) {
    XMapRaised(display_, window);
    XSync(display_, False);
    // A managed window lands where the window manager puts it, maybe partly under other
    // windows; one visible corner proves it is painted. An override-redirect window lies on top.
    bool shown = eventually([&] {
        std::vector<Window> clients = client_list();
        // Waiting for the client list makes sure the window manager has taken the window over, so
        // later focus and stacking calls can rely on it.
        if (kind == WindowKind::managed && std::ranges::find(clients, window) == clients.end())
            return false;
        std::optional<Rect> area = inner_rect(window);
        if (!area || !viewable(window)) return false;
        int right = expected.width() - 1;
        int bottom = expected.height() - 1;
        const Point corners[] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}};
        auto shows = [&](Point corner) {
            // The area is read anew at each poll, so a window the manager moves after mapping is
            // still found. Corners off the screen count as not shown, since pixel_at would throw
            // for them.
            Point at = area->origin() + corner;
            Size screen = screen_size();
            return Rect{0, 0, screen.width, screen.height}.contains(at) &&
                   pixel_at(at) == expected.at(corner);
        };
        return kind == WindowKind::managed ? std::ranges::any_of(corners, shows)
                                           : std::ranges::all_of(corners, shows);
    });
    if (!shown) fail("a fixture window never showed on screen");
}

std::unique_ptr<FixtureWindow> Desktop::show_color_window(Rect area, Rgb color, WindowKind kind) {
    Window window = create_window(area, kind);
    // Owned from here on, so a map_and_wait that throws still destroys the window.
    auto fixture = std::make_unique<FixtureWindow>(display_, window);
    XSetWindowBackground(display_, window, pixel_of(color));
    map_and_wait(window, kind, Image(area.width, area.height, color));
    return fixture;
}

std::unique_ptr<FixtureWindow> Desktop::show_image_window(Point at, const Image& image,
                                                          WindowKind kind) {
    Window window = create_window({at.x, at.y, image.width(), image.height()}, kind);
    auto fixture = std::make_unique<FixtureWindow>(display_, window);
    // A background pixmap lets the server repaint exposures without the harness's help.
    int screen = DefaultScreen(display_);
    Pixmap pixmap = XCreatePixmap(display_, window, static_cast<unsigned>(image.width()),
                                  static_cast<unsigned>(image.height()),
                                  static_cast<unsigned>(DefaultDepth(display_, screen)));
    XImage* picture = XCreateImage(display_, DefaultVisual(display_, screen),
                                   static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap,
                                   0, nullptr, static_cast<unsigned>(image.width()),
                                   static_cast<unsigned>(image.height()), 32, 0);
    // XDestroyImage frees this buffer with free, so it must come from malloc. The row length was
    // worked out by XCreateImage and may include padding.
    picture->data = static_cast<char*>(
        std::malloc(static_cast<std::size_t>(picture->bytes_per_line) * image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            XPutPixel(picture, x, y, pixel_of(image.at({x, y})));
    GC gc = XCreateGC(display_, pixmap, 0, nullptr);
    XPutImage(display_, pixmap, gc, picture, 0, 0, 0, 0, static_cast<unsigned>(image.width()),
              static_cast<unsigned>(image.height()));
    XFreeGC(display_, gc);
    XDestroyImage(picture);
    XSetWindowBackgroundPixmap(display_, window, pixmap);
    // The server keeps the pixmap alive while the window has it as background; only the client's
    // handle is given up.
    XFreePixmap(display_, pixmap);
    map_and_wait(window, kind, image);
    return fixture;
}

// ---------------------------------------------------------------------------------------------

XServer::XServer(const fs::path& work_dir) {
    // Xvfb has to come first: it provides the display name and the connection that the window
    // manager's start depends on.
    start_xvfb(work_dir);
    start_window_manager(work_dir);
}

XServer::~XServer() {
    // Ends things in reverse order of their start, so that the window manager leaves while its
    // display still exists and Xvfb goes last.
    if (window_manager_) window_manager_->stop();
    if (desktop_) {
        Display* display = desktop_->display();
        // The Desktop may still have a window to destroy through the connection, so it goes before
        // the display is closed.
        desktop_.reset();
        XCloseDisplay(display);
    }
    if (xvfb_) xvfb_->stop();
}

void XServer::start_xvfb(const fs::path& work_dir) {
    int ends[2];
    if (pipe(ends) != 0) fail(std::string("pipe: ") + strerror(errno));
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    // With -displayfd the server picks a free display number itself, so tests run side by side.
    xvfb_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-dpi",
                                 "96", "-nolisten", "tcp"},
        Environment{}, work_dir / "xvfb.out", work_dir / "xvfb.log", ends[1]);
    // The test must give up its own write end, or the read below would never see end of file if
    // Xvfb died at once.
    close(ends[1]);

    std::string number;
    const auto deadline = Clock::now() + kStartPatience;
    // The number can arrive in pieces, so only the newline proves it complete: "99\n" becomes the
    // display name ":99". The loop also stops at the deadline or when the pipe closes, and the
    // check after it reports the failure with the server's log.
    while (number.empty() || number.back() != '\n') {
        pollfd readable{ends[0], POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[16];
        ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    if (number.empty() || number.back() != '\n')
        fail("Xvfb did not start; see " + (work_dir / "xvfb.log").string() + ":\n" +
             read_whole_file(work_dir / "xvfb.log"));
    number.pop_back();
    display_name_ = ":" + number;

    Display* display = XOpenDisplay(display_name_.c_str());
    if (display == nullptr) fail("cannot open the test's X display " + display_name_);
    desktop_ = std::make_unique<Desktop>(display);
}

void XServer::start_window_manager(const fs::path& work_dir) {
    // A configuration of its own: the user's never matters. Click to focus, no key bindings
    // (they would take the keys the tests press), focus does not follow the mouse.
    fs::path config = work_dir / "openbox-rc.xml";
    std::ofstream(config) << R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";
    window_manager_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"openbox", "--config-file", config.string(), "--sm-disable"},
        Environment{
            {"DISPLAY=" + display_name_, "XDG_CONFIG_HOME=" + (work_dir / "config").string(),
             "XDG_CACHE_HOME=" + (work_dir / "cache").string()},
            {}},
        work_dir / "openbox.out", work_dir / "openbox.log");
    // A dead openbox ends the wait early as well, which is why its state is checked again below.
    bool ready = eventually([&] { return window_manager_ready() || !window_manager_->running(); },
                            kStartPatience);
    if (!ready || !window_manager_->running())
        fail("openbox did not take the display; see " + (work_dir / "openbox.log").string() +
             ":\n" + read_whole_file(work_dir / "openbox.log"));
    if (!window_manager_manages_new_windows())
        fail("openbox does not manage new windows; see " + (work_dir / "openbox.log").string());
}

bool XServer::window_manager_manages_new_windows() {
    // openbox names itself on the root before it handles map requests, and drops the ones that
    // come too early: map a probe until it is managed.
    Desktop& on = *desktop_;
    Display* display = on.display();
    Window probe = XCreateSimpleWindow(display, on.root(), 0, 0, 1, 1, 0, 0, 0);
    auto managed = [&] {
        std::vector<Window> clients = on.client_list();
        return std::ranges::find(clients, probe) != clients.end();
    };
    const auto deadline = Clock::now() + kStartPatience;
    bool ready = false;
    // Each round sends a fresh map request and gives it half a second, because a request that was
    // dropped is never answered later.
    while (!ready && Clock::now() < deadline) {
        XMapWindow(display, probe);
        XSync(display, False);
        ready = eventually(managed, std::chrono::milliseconds(500));
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    // Waits for the probe to leave the client list too, so that tests do not find a window they
    // never made.
    return ready && eventually([&] { return !managed(); });
}

bool XServer::window_manager_ready() const {
    // EWMH: the check window names itself, so a stale property from a dead manager does not count.
    auto check = [&](Window window) {
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        Window found = None;
        Display* display = desktop_->display();
        if (XGetWindowProperty(display, window, desktop_->atom("_NET_SUPPORTING_WM_CHECK"), 0, 1,
                               False, XA_WINDOW, &type, &format, &count, &remaining,
                               &data) == Success &&
            data != nullptr && type == XA_WINDOW && format == 32 && count == 1)
            found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr) XFree(data);
        return found;
    };
    Window check_window = check(desktop_->root());
    // The root names a check window, and that window must name itself. If its manager is gone, the
    // second read fails or finds nothing, and the result is false.
    return check_window != None && check(check_window) == check_window;
}

// Gives a display name that no server is using at the moment, for starting a program where no
// display answers. Counts up from 999 until neither the lock file nor the socket of that number
// exists; nothing is reserved.
std::string unused_display_name() {
    for (int number = 999;; ++number) {
        std::string n = std::to_string(number);
        if (!fs::exists("/tmp/.X" + n + "-lock") && !fs::exists("/tmp/.X11-unix/X" + n))
            return ":" + n;
    }
}

// ---------------------------------------------------------------------------------------------

Launch Launch::from_environment(const char* program_variable, const char* launcher_variable) {
    // The program's variable is required and throws when unset or empty; the launcher is optional,
    // and without it the program is started directly.
    const char* program = std::getenv(program_variable);
    if (program == nullptr || *program == '\0')
        fail(std::string(program_variable) + " does not name the program under test");
    Launch launch{program, {}};
    if (const char* launcher = std::getenv(launcher_variable))
        launch.launcher = split_words(launcher);
    return launch;
}

bool Launch::is_wine() const {
    // wine, wine64, or a build's wine-staging; options may come before it (env, taskset).
    return std::ranges::any_of(launcher, [](const std::string& word) {
        // Compares the file name only, so "/opt/x/bin/wine64" matches while a directory called
        // wine does not.
        return fs::path(word).filename().string().starts_with("wine");
    });
}

Program::Program(const fs::path& dir, const fs::path& log_dir)
    : Program(dir, log_dir, Launch::from_environment()) {}

Program::Program(const fs::path& dir, const fs::path& log_dir, const Launch& launch)
    : dir_(dir), log_dir_(log_dir), launcher_(launch.launcher), is_wine_(launch.is_wine()) {
    fs::create_directories(dir_);
    // The program runs from a copy in the test's directory, so files kept beside the executable
    // belong to this test alone. The path is absolute because a launcher may resolve relative ones
    // differently.
    executable_ = fs::absolute(dir_ / launch.executable.filename());
    fs::copy_file(launch.executable, executable_, fs::copy_options::overwrite_existing);
}

Program::~Program() {
    // The launched process goes first, then whatever else still runs in the Wine prefix; end_wine
    // does nothing when there is no prefix.
    process_.reset();
    end_wine();
}

void Program::write_file(const std::string& name, std::string_view content) const {
    std::ofstream(dir_ / name, std::ios::binary) << content;
}

std::optional<std::string> Program::read_file(const std::string& name) const {
    // Tells a file the program never wrote from one it left empty.
    if (!fs::exists(dir_ / name)) return std::nullopt;
    return read_whole_file(dir_ / name);
}

void Program::start(XServer& server) {
    desktop_ = &server.desktop();
    launch(server.display_name());
}

void Program::start(const std::string& display_name) {
    // Sets no desktop, so on a program started only this way the calls that need its window throw.
    // It suits starts on a display that may not exist.
    launch(display_name);
}

void Program::launch(const std::string& display_name) {
    // The launcher's words come first and the executable last, as in "wine program.exe".
    std::vector<std::string> argv = launcher_;
    argv.push_back(executable_.string());
    // WAYLAND_DISPLAY would lead a toolkit away from the X server under test.
    Environment environment{{"DISPLAY=" + display_name}, {"WAYLAND_DISPLAY"}};
    if (is_wine_) {
        prepare_wine_prefix(display_name);
        environment.set.push_back("WINEPREFIX=" + wine_prefix_.string());
        // Wine's notes on stderr are not the program's; no offer to install Mono or Gecko, no
        // menu entries in the user's home. Either stays as the caller set it, for diagnosis.
        if (std::getenv("WINEDEBUG") == nullptr) environment.set.emplace_back("WINEDEBUG=-all");
        if (std::getenv("WINEDLLOVERRIDES") == nullptr)
            environment.set.emplace_back("WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=");
    }
    // The output files are emptied at each start, so stdout_text and stderr_text tell of the
    // latest run only.
    process_ = std::make_unique<ChildProcess>(argv, environment, log_dir_ / "program.stdout",
                                              log_dir_ / "program.stderr");
}

namespace {

// Most of a prefix is the system's DLLs, only ever read: they are linked, not copied, unless
// the copy lies on another file system. The registry files are rewritten, so copied.
void copy_wine_prefix(const fs::path& from, const fs::path& to) {
    // Every Wine prefix holds this registry file, so its absence shows a wrong path before
    // anything is copied.
    if (!fs::is_regular_file(from / "system.reg"))
        fail("ZEPHALIN_E2E_WINE_TEMPLATE " + from.string() + " is not a Wine prefix");
    fs::create_directories(to);
    // Symbolic links are copied as links. Wine's dosdevices directory usually links z: to the root
    // of the file system, and following that would copy the whole machine.
    constexpr auto kTree = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        if (entry.path().filename() == "drive_c") {
            try {
                fs::copy(entry.path(), target, kTree | fs::copy_options::create_hard_links);
                continue;
            } catch (const fs::filesystem_error&) {
                // Hard links fail across file systems, perhaps halfway through, so the partial
                // tree is cleared before the plain copy below.
                fs::remove_all(target);
            }
        }
        fs::copy(entry.path(), target, kTree);
    }
}

// wineserver beside the wine that starts the program, as Wine itself looks for it.
std::string wineserver_for(const std::vector<std::string>& launcher) {
    // Looks in three places in turn: the WINESERVER variable, the directory of a wine word that
    // has a path, then the PATH. With "/opt/x/bin/wine" as launcher, "/opt/x/bin/wineserver" is
    // used if it exists.
    if (const char* named = std::getenv("WINESERVER"); named != nullptr && *named != '\0')
        return named;
    for (const std::string& word : launcher) {
        const fs::path wine = word;
        if (!wine.filename().string().starts_with("wine") || !wine.has_parent_path()) continue;
        if (fs::path beside = wine.parent_path() / "wineserver"; fs::exists(beside))
            return beside.string();
    }
    return "wineserver";
}

}  // namespace

void Program::prepare_wine_prefix(const std::string& display_name) {
    // The first start copies the template; later starts of the same Program reuse that prefix, so
    // registry changes carry over from one run to the next.
    if (wine_prefix_.empty()) {
        const char* source = std::getenv("ZEPHALIN_E2E_WINE_TEMPLATE");
        if (source == nullptr || *source == '\0')
            fail("ZEPHALIN_E2E_WINE_TEMPLATE does not name the Wine prefix to copy");
        wine_prefix_ = fs::absolute(log_dir_ / "wine-prefix");
        copy_wine_prefix(source, wine_prefix_);
    } else if (display_name != wine_display_) {
        // Wine processes left from the last run are tied to the old display, so they must end
        // before the program starts on another one.
        end_wine();
    }
    wine_display_ = display_name;
}

// Ends every process of the prefix, its wineserver last, so that none outlives the test or
// holds its display.
void Program::end_wine() {
    if (wine_prefix_.empty()) return;
    try {
        // The prefix in the environment picks which wineserver is told to end, leaving those of
        // other prefixes alone.
        ChildProcess killer({wineserver_for(launcher_), "-k"},
                            Environment{{"WINEPREFIX=" + wine_prefix_.string()}, {}},
                            log_dir_ / "wineserver.stdout", log_dir_ / "wineserver.stderr");
        killer.wait_for_exit(kPatience);
    } catch (const std::exception& e) {
        std::cerr << "Could not end the Wine processes of " << wine_prefix_.string() << ": "
                  << e.what() << "\n";
    }
}

// Throws unless the program was started through an XServer, since the other start gives it no
// desktop.
Desktop& Program::desktop() const {
    if (desktop_ == nullptr) fail("the program was started without a desktop to look at");
    return *desktop_;
}

// Looks for a visible client window with the expected title and remembers it for the calls that
// act on the window. Empty when the time runs out or the program ends first without having shown
// one.
std::optional<Window> Program::wait_for_window(std::chrono::milliseconds patience) {
    Desktop& on = desktop();
    eventually(
        [&] {
            // Stops polling once the program has ended, as no window can come any more.
            if (!running()) return true;
            for (Window client : on.client_list())
                if (on.title(client) == kTitle && on.viewable(client)) window_ = client;
            return window_ != None;
        },
        patience);
    if (window_ == None) return std::nullopt;
    return window_;
}

bool Program::running() {
    return process_ && process_->running();
}

std::optional<ExitStatus> Program::wait_for_exit(std::chrono::milliseconds patience) {
    if (!process_) return std::nullopt;
    return process_->wait_for_exit(patience);
}

std::optional<ExitStatus> Program::status() const {
    return process_ ? process_->status() : std::nullopt;
}

void Program::signal(int number) {
    if (process_) process_->signal(number);
}

bool Program::close_via_wm() {
    // The result says whether the window accepts the request; use wait_for_exit to learn whether
    // the program really ended.
    return desktop().send_delete_window(window_);
}

bool Program::move_to(Point inner_origin) {
    return desktop().move_window(window_, inner_origin);
}

std::string Program::stdout_text() const {
    return read_whole_file(log_dir_ / "program.stdout");
}

std::string Program::stderr_text() const {
    return read_whole_file(log_dir_ / "program.stderr");
}

// Gathers what a failed check needs in one text: the command, how the run stands, the windows on
// the desktop, and all the program printed. It also works before the first start and without a
// desktop.
std::string Program::describe() const {
    std::ostringstream text;
    text << executable_.string();
    if (!process_) {
        text << " was not started";
        return text.str();
    }
    if (!wine_prefix_.empty()) text << " (under Wine, prefix " << wine_prefix_.string() << ")";
    if (auto exit = process_->status())
        text << " ended with " << *exit;
    else
        text << " is running";
    if (desktop_ != nullptr) {
        text << "; client windows:";
        for (Window client : desktop_->client_list())
            text << " 0x" << std::hex << client << std::dec << " \"" << desktop_->title(client)
                 << "\"";
    }
    text << "\n--- its stderr ---\n" << stderr_text() << "--- its stdout ---\n" << stdout_text();
    return text.str();
}

// Asks the server anew each time, so coordinates stay right after the window has moved. Throws
// once the window is gone.
Rect Program::inner_rect() const {
    std::optional<Rect> area = desktop().inner_rect(window_);
    if (!area) fail("the program's window is gone");
    return *area;
}

// With the client area at (200,150), the inner point (10,20) is (210,170) on the root.
Point Program::to_root(Point inner) const {
    return inner_rect().origin() + inner;
}

void Program::move_pointer(Point inner) {
    desktop().move_pointer(to_root(inner));
}

void Program::click_at(Point inner, Button button) {
    desktop().click_at(to_root(inner), button);
}

void Program::drag(Point from_inner, Point to_inner) {
    // Both ends are converted before the button goes down, so the target stays fixed on the screen
    // even if the drag moves the window.
    desktop().drag(to_root(from_inner), to_root(to_inner));
}

Image Program::screenshot() const {
    // Cuts the window's area out of the screen, so another window lying over it shows in the
    // image, and an area partly off the screen throws.
    return desktop().screenshot(inner_rect());
}

}  // namespace zephalin::e2e
