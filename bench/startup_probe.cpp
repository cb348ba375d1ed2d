// Starts a program on the X server of $DISPLAY and watches it from outside:
//   mapped  from just before fork until a window of the program's process (by _NET_WM_PID,
//           the process or a descendant of it) that is no smaller than 50 × 50 is viewable;
//   shown   until every --expect point of that window's inner area has the --fill colour
//           (the --color when not given) and no --differ point has the --color: a window not
//           painted yet may show what lies under it. Polled every millisecond with 1 × 1
//           images of the root, so it is what the user sees;
//   idle    with --idle S: after the window is shown and has settled (--settle S, 2 s by
//           default), the CPU time (the schedstat of every thread) of the window's process
//           over S seconds, as a share of one core; with --server-pid also that of the X
//           server over the same time. With --move
//           the root shows 1-pixel stripes of three colours meanwhile and the pointer steps
//           across them every 37 ms (--step-ms), so that nearly every sample is a new colour
//           (at 50 ms, every one); the peak RSS of the window's process is read at the end.
// With --move and --idle S but no program, it only moves the pointer so for S seconds.
// Before each run the root is filled with --color and the pointer put at --pointer, so that
// a picker's first sample is that colour. Prints one line per run, then "RESULT key=value ...".
//
//   zephalin_startup_probe [--runs N] [--warmup N] [--color RRGGBB] [--fill RRGGBB]
//                          [--pointer X,Y] [--expect X,Y]... [--differ X,Y]...
//                          [--idle S] [--settle S] [--move] [--step-ms MS]
//                          [--server-pid PID] [--log FILE] [-- program [args...]]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace zephalin::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(60);
constexpr int kMinimumSide = 50;

struct Options {
    int runs = 1;
    int warmup = 0;
    unsigned long color = 0x3A7BD5;
    std::optional<unsigned long> fill;
    int pointer_x = 1200;
    int pointer_y = 1000;
    std::vector<std::pair<int, int>> expect;
    std::vector<std::pair<int, int>> differ;
    int idle_seconds = 0;
    bool move = false;
    int step_ms = 37;
    int settle_seconds = 2;
    pid_t server_pid = -1;
    std::string log = "/dev/null";
    std::vector<std::string> command;
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "zephalin_startup_probe: %s\n", why);
    std::exit(2);
}

std::pair<int, int> parse_point(const char* text) {
    int x = 0;
    int y = 0;
    if (std::sscanf(text, "%d,%d", &x, &y) != 2) usage("a point is X,Y");
    return {x, y};
}

Options parse(int argc, char** argv) {
    Options options;
    int i = 1;
    const auto value = [&]() -> const char* {
        if (i + 1 >= argc) usage("an option lacks its value");
        return argv[++i];
    };
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            options.command.assign(argv + i + 1, argv + argc);
            break;
        }
        if (arg == "--runs")
            options.runs = std::atoi(value());
        else if (arg == "--warmup")
            options.warmup = std::atoi(value());
        else if (arg == "--color")
            options.color = std::strtoul(value(), nullptr, 16);
        else if (arg == "--pointer")
            std::tie(options.pointer_x, options.pointer_y) = parse_point(value());
        else if (arg == "--fill")
            options.fill = std::strtoul(value(), nullptr, 16);
        else if (arg == "--expect")
            options.expect.push_back(parse_point(value()));
        else if (arg == "--differ")
            options.differ.push_back(parse_point(value()));
        else if (arg == "--idle")
            options.idle_seconds = std::atoi(value());
        else if (arg == "--move")
            options.move = true;
        else if (arg == "--step-ms")
            options.step_ms = std::atoi(value());
        else if (arg == "--settle")
            options.settle_seconds = std::atoi(value());
        else if (arg == "--server-pid")
            options.server_pid = std::atoi(value());
        else if (arg == "--log")
            options.log = value();
        else
            usage(("unknown option " + arg).c_str());
    }
    if (options.command.empty() && !(options.move && options.idle_seconds > 0))
        usage("no program given after --");
    return options;
}

int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

pid_t parent_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

bool descends_from(pid_t pid, pid_t ancestor) {
    for (int depth = 0; pid > 1 && depth < 16; ++depth, pid = parent_of(pid))
        if (pid == ancestor) return true;
    return false;
}

// Nanoseconds on a CPU of all the process's threads (their schedstat), finer than the clock
// ticks of /proc/<pid>/stat, which are 10 ms each; -1 when the process is gone.
long long cpu_ns(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    long long total = 0;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long on_cpu = 0;
        if (schedstat >> on_cpu) {
            total += on_cpu;
            any = true;
        }
    }
    return any ? total : -1;
}

class Probe {
  public:
    explicit Probe(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
        net_wm_pid_ = XInternAtom(display_, "_NET_WM_PID", False);
    }

    void prepare(const Options& options) {
        XSetWindowBackground(display_, root_, options.color);
        XClearWindow(display_, root_);
        XWarpPointer(display_, None, root_, 0, 0, 0, 0, options.pointer_x, options.pointer_y);
        XSelectInput(display_, root_, SubstructureNotifyMask);
        XSync(display_, True);  // and drop what came before
        watched_.clear();
    }

    // The program's first window of some size once it is viewable; nothing before.
    std::optional<Window> program_window(pid_t child) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == CreateNotify && event.xcreatewindow.parent == root_ &&
                !event.xcreatewindow.override_redirect)
                watch(event.xcreatewindow.window);
        }
        for (const Window window : watched_) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display_, window, &attributes)) continue;
            if (attributes.map_state != IsViewable || attributes.width < kMinimumSide ||
                attributes.height < kMinimumSide)
                continue;
            const std::optional<pid_t> owner = window_pid(window);
            if (owner && descends_from(*owner, child)) return window;
        }
        return std::nullopt;
    }

    bool shows(Window window, const Options& options) {
        int left = 0;
        int top = 0;
        Window child = None;
        if (!XTranslateCoordinates(display_, window, root_, 0, 0, &left, &top, &child))
            return false;
        const unsigned long fill = options.fill.value_or(options.color);
        for (const auto& [x, y] : options.expect)
            if (pixel(left + x, top + y) != fill) return false;
        for (const auto& [x, y] : options.differ)
            if (pixel(left + x, top + y) == options.color) return false;
        return true;
    }

    std::optional<pid_t> window_pid(Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        const int status =
            XGetWindowProperty(display_, window, net_wm_pid_, 0, 1, False, XA_CARDINAL, &type,
                               &format, &count, &remaining, &data);
        std::optional<pid_t> pid;
        if (status == Success && data && count == 1 && format == 32)
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
        return pid;
    }

    int fd() const { return ConnectionNumber(display_); }

  private:
    std::optional<unsigned long> pixel(int x, int y) {
        XImage* image = XGetImage(display_, root_, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return std::nullopt;
        const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return value;
    }

    void watch(Window window) {
        XSelectInput(display_, window, StructureNotifyMask | PropertyChangeMask);
        watched_.push_back(window);
    }

    Display* display_;
    Window root_;
    Atom net_wm_pid_;
    std::vector<Window> watched_;
};

pid_t start(const Options& options) {
    std::vector<std::string> args = options.command;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

bool ended_within(pid_t child, std::chrono::milliseconds patience) {
    const auto deadline = Clock::now() + patience;
    do {
        if (::waitpid(child, nullptr, WNOHANG) == child) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < deadline);
    return false;
}

// SIGTERM to the window's process first, so that a wrapper such as /usr/bin/time outlives it
// and reports; then to the whole group, then SIGKILL.
void stop(pid_t child, std::optional<pid_t> program) {
    ::kill(program.value_or(child), SIGTERM);
    if (ended_within(child, std::chrono::seconds(3))) return;
    ::kill(-child, SIGTERM);
    if (ended_within(child, std::chrono::seconds(2))) return;
    ::kill(-child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

struct Run {
    double mapped_ms = -1;
    double shown_ms = -1;
    double idle_percent = -1;
    double server_idle_percent = -1;
    double peak_rss_mib = -1;
};

// The process's own peak, whatever launched it (Wine's loader becomes the program's process).
double peak_rss_mib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

// Three 1-pixel stripes tiled over the root, and the pointer stepping across them.
void move_pointer(Display* display, const Options& options, Clock::time_point until) {
    const Window root = DefaultRootWindow(display);
    const int depth = DefaultDepth(display, DefaultScreen(display));
    const Pixmap stripes = XCreatePixmap(display, root, 3, 1, static_cast<unsigned>(depth));
    const GC gc = XCreateGC(display, stripes, 0, nullptr);
    const unsigned long colours[] = {options.color, options.color ^ 0x203040,
                                     options.color ^ 0x402010};
    for (int i = 0; i < 3; ++i) {
        XSetForeground(display, gc, colours[i]);
        XDrawPoint(display, stripes, gc, i, 0);
    }
    XSetWindowBackgroundPixmap(display, root, stripes);
    XClearWindow(display, root);
    XFreeGC(display, gc);
    XFreePixmap(display, stripes);
    for (int step = 0; Clock::now() < until; ++step) {
        XWarpPointer(display, None, root, 0, 0, 0, 0, options.pointer_x + step % 3,
                     options.pointer_y);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(options.step_ms));
    }
}

Run run_once(Display* display, Probe& probe, const Options& options) {
    probe.prepare(options);
    Run run;
    const Clock::time_point started = Clock::now();
    const pid_t child = start(options);
    const Clock::time_point deadline = started + kPatience;
    std::optional<Window> window;
    std::optional<pid_t> program;
    while (Clock::now() < deadline) {
        if (!window) {
            window = probe.program_window(child);
            if (window) {
                run.mapped_ms = ms_between(started, Clock::now());
                program = probe.window_pid(*window);
            }
        }
        if (window) {
            if (options.expect.empty() || probe.shows(*window, options)) {
                if (!options.expect.empty()) run.shown_ms = ms_between(started, Clock::now());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            pollfd readable{probe.fd(), POLLIN, 0};
            ::poll(&readable, 1, 1);
        }
        if (::waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "zephalin_startup_probe: %s ended before it was shown\n",
                         options.command.front().c_str());
            return run;
        }
    }
    if (window && options.idle_seconds > 0 && program) {
        // Past start-up: what a program left alone under a still pointer costs.
        std::this_thread::sleep_for(std::chrono::seconds(options.settle_seconds));
        const long long before = cpu_ns(*program);
        const long long server_before = options.server_pid > 0 ? cpu_ns(options.server_pid) : -1;
        if (options.move)
            move_pointer(display, options,
                         Clock::now() + std::chrono::seconds(options.idle_seconds));
        else
            std::this_thread::sleep_for(std::chrono::seconds(options.idle_seconds));
        const long long after = cpu_ns(*program);
        const long long server_after = options.server_pid > 0 ? cpu_ns(options.server_pid) : -1;
        const double span = 1e9 * options.idle_seconds;
        if (before >= 0 && after >= 0)
            run.idle_percent = 100.0 * static_cast<double>(after - before) / span;
        if (server_before >= 0 && server_after >= 0)
            run.server_idle_percent =
                100.0 * static_cast<double>(server_after - server_before) / span;
        run.peak_rss_mib = peak_rss_mib(*program);
    }
    stop(child, program);
    XSync(display, False);
    return run;
}

double median(std::vector<double> values) {
    std::erase_if(values, [](double v) { return v < 0; });
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double minimum(std::vector<double> values) {
    std::erase_if(values, [](double v) { return v < 0; });
    return values.empty() ? -1 : *std::min_element(values.begin(), values.end());
}

int main_(int argc, char** argv) {
    const Options options = parse(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (!display) usage("cannot open the display of $DISPLAY");
    XSetErrorHandler(ignore_x_error);
    Probe probe(display);
    std::vector<double> mapped;
    std::vector<double> shown;
    std::vector<double> idle;
    std::vector<double> server_idle;
    std::vector<double> peak;
    if (options.command.empty()) {
        move_pointer(display, options, Clock::now() + std::chrono::seconds(options.idle_seconds));
        XCloseDisplay(display);
        return 0;
    }
    for (int i = 0; i < options.warmup + options.runs; ++i) {
        const Run run = run_once(display, probe, options);
        const bool counted = i >= options.warmup;
        std::printf("%s %d: mapped %.1f ms", counted ? "run" : "warm-up", i, run.mapped_ms);
        if (!options.expect.empty()) std::printf(", shown %.1f ms", run.shown_ms);
        if (options.idle_seconds > 0) std::printf(", idle %.3f %%", run.idle_percent);
        std::printf("\n");
        std::fflush(stdout);
        if (counted) {
            mapped.push_back(run.mapped_ms);
            shown.push_back(run.shown_ms);
            idle.push_back(run.idle_percent);
            server_idle.push_back(run.server_idle_percent);
            peak.push_back(run.peak_rss_mib);
        }
        // Lets the window manager forget the window before the next one comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::printf(
        "RESULT mapped_ms=%.1f mapped_min_ms=%.1f shown_ms=%.1f shown_min_ms=%.1f "
        "idle_percent=%.3f server_idle_percent=%.3f peak_rss_mib=%.1f\n",
        median(mapped), minimum(mapped), median(shown), minimum(shown), median(idle),
        median(server_idle), median(peak));
    XCloseDisplay(display);
    return 0;
}

}  // namespace
}  // namespace zephalin::bench

int main(int argc, char** argv) {
    return zephalin::bench::main_(argc, argv);
}
