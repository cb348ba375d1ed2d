// The program under test, started as a user would start it and watched from outside.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/x_server.h"

namespace zephalin::e2e {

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
    // NAME=value for the starts to come, over the test's own environment and what the harness
    // sets or clears.
    void set_environment(std::string variable);
    // The arguments of the starts to come.
    void set_arguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    void write_file(const std::string& name, std::string_view content) const;
    std::optional<std::string> read_file(const std::string& name) const;

    void start(XServer& server);
    // Without a desktop to look at; with no display at all for an empty name.
    void start(const std::string& display_name);
    // The same executable started once more while this one runs, as a user may: same
    // directory, same display, under Wine the same prefix. Its output goes to <tag>.stdout and
    // <tag>.stderr in the log directory.
    std::unique_ptr<ChildProcess> start_another_copy(std::string_view tag);
    // The same, on another display.
    std::unique_ptr<ChildProcess> start_another_copy(std::string_view tag,
                                                     const std::string& display_name);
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
    std::unique_ptr<ChildProcess> spawn(const std::string& display_name, std::string_view tag);
    Desktop& desktop() const;
    void prepare_wine_prefix(const std::string& display_name);
    void end_wine();

    std::filesystem::path dir_;
    std::filesystem::path log_dir_;
    std::filesystem::path executable_;
    std::vector<std::string> launcher_;
    std::vector<std::string> environment_;
    std::vector<std::string> arguments_;
    bool is_wine_ = false;
    std::filesystem::path wine_prefix_;  // empty until the first start under Wine
    std::string wine_display_;           // where the prefix's processes are bound
    std::string display_name_;           // where it was started last
    int dpi_ = 96;                       // the X server's, given to Wine
    Desktop* desktop_ = nullptr;
    std::unique_ptr<ChildProcess> process_;
    Window window_ = kNoWindow;
};

}  // namespace zephalin::e2e
