// Drives a real program on a real X server from outside, as a user and a window manager would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Xlib's own header stays out of the tests: its macros (None, Bool, Status) clash with theirs.
struct _XDisplay;

namespace zephalin::e2e {

using Window = unsigned long;  // an X resource id, as Xlib's Window
inline constexpr Window kNoWindow = 0;

enum class Button : unsigned { left = 1, middle = 2, right = 3 };

// The keysyms the tests press (X11/keysym.h).
inline constexpr unsigned long kAltL = 0xffe9;
inline constexpr unsigned long kEscape = 0xff1b;

// How long to wait for something a user would see happen at once.
inline constexpr std::chrono::milliseconds kPatience{20'000};
// Starting a program (or a server) can take much longer on a loaded machine.
inline constexpr std::chrono::milliseconds kStartPatience{60'000};

// Polls until the predicate holds or the patience runs out; true when it held.
bool eventually(const std::function<bool()>& predicate,
                std::chrono::milliseconds patience = kPatience);

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(Point, Point) = default;
    friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(Size, Size) = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(Rect, Rect) = default;
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    Point center() const { return {x + width / 2, y + height / 2}; }
    bool contains(Point p) const {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    Rect inset(int by) const { return {x + by, y + by, width - 2 * by, height - 2 * by}; }
};

std::ostream& operator<<(std::ostream& out, Point p);
std::ostream& operator<<(std::ostream& out, Size s);
std::ostream& operator<<(std::ostream& out, Rect r);

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(Rgb, Rgb) = default;
    // The program's colours are written &H00BBGGRR: red in the low byte.
    static constexpr Rgb from_color_value(std::uint32_t value) {
        return {static_cast<std::uint8_t>(value & 0xff),
                static_cast<std::uint8_t>(value >> 8 & 0xff),
                static_cast<std::uint8_t>(value >> 16 & 0xff)};
    }
};

std::ostream& operator<<(std::ostream& out, Rgb c);  // #rrggbb

class Image {
  public:
    Image() = default;
    Image(int width, int height, Rgb fill = {});
    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(Point p) const { return pixels_[index(p)]; }
    void set(Point p, Rgb c) { pixels_[index(p)] = c; }
    bool contains(Point p) const { return Rect{0, 0, width_, height_}.contains(p); }
    bool uniform() const;  // one colour all over, as a window not painted yet
    void save_ppm(const std::filesystem::path& path) const;

  private:
    std::size_t index(Point p) const;
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

// A fresh directory, removed at the end unless kept for diagnosis.
class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "zephalin-e2e");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    void keep() { keep_ = true; }

  private:
    std::filesystem::path path_;
    bool keep_ = false;
};

struct ExitStatus {
    bool exited = false;  // else killed by a signal
    int code = 0;         // exit code, or the signal's number
    static ExitStatus exited_with(int code) { return {true, code}; }
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

struct Environment {
    std::vector<std::string> set;    // NAME=value
    std::vector<std::string> unset;  // NAME
};

// A child process with stdout and stderr in files; killed with its process group at the end.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv, const Environment& environment,
                 const std::filesystem::path& out, const std::filesystem::path& err,
                 int pass_as_fd3 = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    pid_t pid() const { return pid_; }
    bool running();
    std::optional<ExitStatus> status() const { return status_; }
    std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds patience);
    void signal(int number);
    // SIGTERM, then SIGKILL to the whole group when it does not go in time.
    void stop();

  private:
    bool reap(int flags);
    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
};

// _MOTIF_WM_HINTS: what the window asks of its frame.
struct MotifHints {
    static constexpr unsigned long kFunctionsFlag = 1, kDecorationsFlag = 2;
    static constexpr unsigned long kDecorAll = 1, kDecorTitle = 8, kDecorMinimize = 32,
                                   kDecorMaximize = 64;
    unsigned long flags = 0;
    unsigned long functions = 0;
    unsigned long decorations = 0;
    // With kDecorAll set, the listed decorations are the ones taken away.
    bool decorated_with(unsigned long decoration) const {
        if (!(flags & kDecorationsFlag)) return true;
        bool listed = decorations & decoration;
        return decorations & kDecorAll ? !listed : listed;
    }
};

struct SizeHints {
    std::optional<Size> min;
    std::optional<Size> max;
};

// A window the harness shows as a fixture; destroyed at the end.
class FixtureWindow {
  public:
    FixtureWindow(_XDisplay* display, Window window) : display_(display), window_(window) {}
    ~FixtureWindow();
    FixtureWindow(const FixtureWindow&) = delete;
    FixtureWindow& operator=(const FixtureWindow&) = delete;
    Window window() const { return window_; }

  private:
    _XDisplay* display_;
    Window window_;
};

enum class WindowKind {
    override_redirect,  // exactly where asked, above every managed window
    managed,            // an ordinary window: decorated, placed and stacked by the window manager
};

// One client connection to an X server: the user's input, the screen, window properties.
class Desktop {
  public:
    explicit Desktop(_XDisplay* display);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    _XDisplay* display() const { return display_; }
    Window root() const;
    Size screen_size() const;
    unsigned long atom(const char* name) const;
    std::string atom_name(unsigned long atom) const;

    // Input through XTest, in root coordinates.
    void move_pointer(Point to);
    void press_button(Button button = Button::left);
    void release_button(Button button = Button::left);
    void click_at(Point at, Button button = Button::left);
    void drag(Point from, Point to, int steps = 10, Button button = Button::left);
    void press_key(unsigned long keysym);
    void release_key(unsigned long keysym);
    Point pointer() const;
    // Whether the server still has a button down: openbox holds the pointer on a press in a
    // window until it has focused and raised it, so the release may not have gone through yet.
    bool any_button_down() const;
    // Asks the window manager as a pager would, then polls until the window has the focus.
    bool activate(Window window);
    Window active_window() const;
    bool has_focus(Window window) const;

    // What the user sees, in root coordinates.
    Image screenshot() const;
    Image screenshot(Rect area) const;
    Rgb pixel_at(Point at) const;

    // Window properties.
    std::vector<Window> client_list() const;     // _NET_CLIENT_LIST
    std::vector<Window> stacking_order() const;  // _NET_CLIENT_LIST_STACKING, bottom first
    std::optional<std::string> net_wm_name(Window window) const;  // _NET_WM_NAME
    std::optional<std::string> wm_name(Window window) const;      // WM_NAME
    std::string title(Window window) const;                       // as a window manager shows it
    std::vector<std::string> atom_list(Window window, const char* property) const;
    std::vector<std::string> net_wm_state(Window window) const;
    std::vector<std::string> allowed_actions(Window window) const;
    std::vector<std::string> protocols(Window window) const;  // WM_PROTOCOLS
    SizeHints size_hints(Window window) const;
    std::optional<MotifHints> motif_hints(Window window) const;
    std::optional<Rect> inner_rect(Window window) const;  // the client area
    bool viewable(Window window) const;
    bool send_delete_window(Window window);  // false when the window does not take it
    // Asks the window manager, as a pager would, to put the window's inner area at `to`; polls
    // until it is there.
    bool move_window(Window window, Point to);

    // The CLIPBOARD as UTF8_STRING, read as any other client would; nothing when no one owns
    // it or the owner refuses.
    std::optional<std::string> clipboard_text(std::chrono::milliseconds patience = kPatience);

    // Fixtures, shown and polled until their pixels are on screen (throws when they never are).
    std::unique_ptr<FixtureWindow> show_color_window(
        Rect area, Rgb color, WindowKind kind = WindowKind::override_redirect);
    std::unique_ptr<FixtureWindow> show_image_window(
        Point at, const Image& image, WindowKind kind = WindowKind::override_redirect);

  private:
    Window create_window(Rect area, WindowKind kind);
    void map_and_wait(Window window, WindowKind kind, const Image& expected);
    unsigned long pixel_of(Rgb color) const;
    Rgb rgb_of(unsigned long pixel) const;
    std::vector<unsigned long> cardinal_list(Window window, const char* property,
                                             unsigned long type) const;

    _XDisplay* display_;
    Window selection_requestor_ = kNoWindow;
};

// Xvfb with openbox, on a display number of its own.
class XServer {
  public:
    // Logs and the window manager's configuration go into work_dir.
    explicit XServer(const std::filesystem::path& work_dir);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display_name() const { return display_name_; }
    Desktop& desktop() { return *desktop_; }

  private:
    void start_xvfb(const std::filesystem::path& work_dir);
    void start_window_manager(const std::filesystem::path& work_dir);
    bool window_manager_ready() const;
    bool window_manager_manages_new_windows();

    std::string display_name_;
    std::unique_ptr<ChildProcess> xvfb_;
    std::unique_ptr<ChildProcess> window_manager_;
    std::unique_ptr<Desktop> desktop_;
};

// A display name on which no X server is running.
std::string unused_display_name();

// An executable and what runs it (nothing, or e.g. Wine's loader and its options).
struct Launch {
    std::filesystem::path executable;
    std::vector<std::string> launcher;
    // From the variables naming them; the launcher's words are split at blanks.
    static Launch from_environment(const char* program_variable = "ZEPHALIN_E2E_PROGRAM",
                                   const char* launcher_variable = "ZEPHALIN_E2E_LAUNCHER");
    bool is_wine() const;
};

// The program under test: ZEPHALIN_E2E_PROGRAM, run through ZEPHALIN_E2E_LAUNCHER when set,
// from a copy of its executable in a directory of its own (its files live beside it).
// Under Wine it runs in a prefix of its own, copied from ZEPHALIN_E2E_WINE_TEMPLATE: Wine's
// desktop process and clipboard stay bound to the display the prefix was first used on.
class Program {
  public:
    static constexpr std::string_view kTitle = "Zephalin Ver.1.0.0";

    // Creates dir and copies the executable into it; stdout and stderr go to log_dir.
    Program(const std::filesystem::path& dir, const std::filesystem::path& log_dir);
    Program(const std::filesystem::path& dir, const std::filesystem::path& log_dir,
            const Launch& launch);
    // Ends the program, and under Wine every process of its prefix.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    const std::filesystem::path& dir() const { return dir_; }
    // Run by Wine: what the operating system does around the program is Wine's own.
    bool is_wine() const { return is_wine_; }
    void write_file(const std::string& name, std::string_view content) const;
    std::optional<std::string> read_file(const std::string& name) const;

    void start(XServer& server);
    void start(const std::string& display_name);  // without a desktop to look at
    // Polls for a viewable managed window titled kTitle; stops early when the program ends.
    std::optional<Window> wait_for_window(std::chrono::milliseconds patience = kStartPatience);
    Window window() const { return window_; }

    bool running();
    std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds patience = kPatience);
    std::optional<ExitStatus> status() const;
    void signal(int number);
    bool close_via_wm();
    bool move_to(Point inner_origin);  // through the window manager; true once it is there
    std::string stdout_text() const;
    std::string stderr_text() const;
    std::string describe() const;  // its state and output, for failure messages

    // The window's inner area, and input and pixels in its coordinates.
    Rect inner_rect() const;
    Point to_root(Point inner) const;
    void move_pointer(Point inner);
    void click_at(Point inner, Button button = Button::left);
    void drag(Point from_inner, Point to_inner);
    Image screenshot() const;  // the inner area

  private:
    void launch(const std::string& display_name);
    Desktop& desktop() const;
    void prepare_wine_prefix(const std::string& display_name);
    void end_wine();

    std::filesystem::path dir_;
    std::filesystem::path log_dir_;
    std::filesystem::path executable_;
    std::vector<std::string> launcher_;
    bool is_wine_ = false;
    std::filesystem::path wine_prefix_;  // empty until the first start under Wine
    std::string wine_display_;           // where the prefix's processes are bound
    Desktop* desktop_ = nullptr;
    std::unique_ptr<ChildProcess> process_;
    Window window_ = kNoWindow;
};

}  // namespace zephalin::e2e
