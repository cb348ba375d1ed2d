/*
 * Copies an executable into a directory, runs the copy as a child process and drives its window
 * through an X server's desktop. A start notes the display and goes through launch to spawn, which
 * puts together arguments and environment and, under Wine, readies the prefix before the child
 * exists. wait_for_window then fills window_, which the input, geometry and window manager calls
 * work on, so it has to succeed first. Output goes to files in the log directory and is read back
 * from there.
 */
#include "tests/e2e/program.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <regex>
#include <sstream>

#include "tests/support/text.h"

namespace zephalin::e2e {

namespace fs = std::filesystem;
using testing::read_text_file;

namespace {

// Blanks in a row count as one and quotes mean nothing: "env  A=1 wine" gives three words, and a
// path with a space in it falls apart into two. Blank text gives an empty list.
std::vector<std::string> split_words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

Launch Launch::from_environment(const char* program_variable, const char* launcher_variable) {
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
        // The last path component alone is compared, so /usr/bin/wine64 matches while
        // /opt/wine/bin/env does not.
        return fs::path(word).filename().string().starts_with("wine");
    });
}

Program::Program(const fs::path& dir, const fs::path& log_dir)
    : Program(dir, log_dir, Launch::from_environment()) {}

Program::Program(const fs::path& dir, const fs::path& log_dir, const Launch& launch)
    : dir_(dir), log_dir_(log_dir), launcher_(launch.launcher), is_wine_(launch.is_wine()) {
    fs::create_directories(dir_);
    executable_ = fs::absolute(dir_ / launch.executable.filename());
    fs::copy_file(launch.executable, executable_, fs::copy_options::overwrite_existing);
}

Program::~Program() {
    // Reset by hand: as a member, process_ would otherwise be destroyed after this body, when
    // end_wine has already ended the prefix's processes.
    process_.reset();
    end_wine();
}

void Program::set_environment(std::string variable) {
    environment_.push_back(std::move(variable));
}

void Program::write_file(const std::string& name, std::string_view content) const {
    std::ofstream(dir_ / name, std::ios::binary) << content;
}

std::optional<std::string> Program::read_file(const std::string& name) const {
    if (!fs::exists(dir_ / name)) return std::nullopt;
    return read_text_file(dir_ / name);
}

void Program::start(XServer& server) {
    // dpi_ has to be set before launch, which under Wine writes it into the prefix's registry. The
    // server is not owned and must outlive the use of its desktop.
    desktop_ = &server.desktop();
    dpi_ = server.setup().dpi;
    launch(server.display_name());
}

void Program::start(const std::string& display_name) {
    launch(display_name);
}

void Program::launch(const std::string& display_name) {
    display_name_ = display_name;
    window_ = kNoWindow;  // a start after an end waits for the new window
    process_ = spawn(display_name, "program");
}

std::unique_ptr<ChildProcess> Program::start_another_copy(std::string_view tag) {
    // process_ stays set after the program has ended, so this asks for an earlier start, not for a
    // running program.
    if (!process_) fail("start_another_copy: the program was never started");
    return spawn(display_name_, tag);
}

std::unique_ptr<ChildProcess> Program::start_another_copy(std::string_view tag,
                                                          const std::string& display_name) {
    if (!process_) fail("start_another_copy: the program was never started");
    // display_name_ is left alone. Under Wine, a display other than the last one makes
    // prepare_wine_prefix end the prefix's processes, the first program among them.
    return spawn(display_name, tag);
}

std::unique_ptr<ChildProcess> Program::spawn(const std::string& display_name,
                                             std::string_view tag) {
    std::vector<std::string> argv = launcher_;
    argv.push_back(executable_.string());
    argv.insert(argv.end(), arguments_.begin(), arguments_.end());
    // A Wayland session's variables would lead the program away from the X server under test.
    Environment environment{{}, {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}};
    if (display_name.empty())
        environment.unset.emplace_back("DISPLAY");
    else
        environment.set.push_back("DISPLAY=" + display_name);
    if (is_wine_) {
        // Comes first, as it fills wine_prefix_ and may have to end a wineserver bound to another
        // display.
        prepare_wine_prefix(display_name);
        environment.set.push_back("WINEPREFIX=" + wine_prefix_.string());
        // Wine's notes on stderr are not the program's; no offer to install Mono or Gecko, no
        // menu entries in the user's home. Either stays as the caller set it, for diagnosis.
        if (std::getenv("WINEDEBUG") == nullptr) environment.set.emplace_back("WINEDEBUG=-all");
        if (std::getenv("WINEDLLOVERRIDES") == nullptr)
            environment.set.emplace_back("WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=");
    }
    // Applied last, so the caller's value replaces one set above: with DISPLAY=:7 given,
    // DISPLAY=:3 is dropped before it is added. Of two values for one name the later wins.
    for (const std::string& variable : environment_) {
        const std::string name = variable.substr(0, variable.find('='));
        std::erase_if(environment.set,
                      [&](const std::string& set) { return set.substr(0, set.find('=')) == name; });
        environment.set.push_back(variable);
    }
    const std::string name(tag);
    return std::make_unique<ChildProcess>(argv, environment, log_dir_ / (name + ".stdout"),
                                          log_dir_ / (name + ".stderr"));
}

namespace {

// Most of a prefix is the system's DLLs, only ever read: they are linked, not copied, unless
// the copy lies on another file system. The registry files are rewritten, so copied.
void copy_wine_prefix(const fs::path& from, const fs::path& to) {
    if (!fs::is_regular_file(from / "system.reg"))
        fail("ZEPHALIN_E2E_WINE_TEMPLATE " + from.string() + " is not a Wine prefix");
    fs::create_directories(to);
    // Links are copied as links: a prefix's dosdevices usually has z: pointing at the root
    // directory, and following it would copy the whole file system.
    constexpr auto kTree = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        if (entry.path().filename() == "drive_c") {
            try {
                fs::copy(entry.path(), target, kTree | fs::copy_options::create_hard_links);
                continue;
            } catch (const fs::filesystem_error&) {
                // Some links may have been made before the failure. They are cleared away because
                // the plain copy below reports an error on files that already exist.
                fs::remove_all(target);
            }
        }
        fs::copy(entry.path(), target, kTree);
    }
}

// wineserver beside the wine that starts the program, as Wine itself looks for it.
std::string wineserver_for(const std::vector<std::string>& launcher) {
    if (const char* named = std::getenv("WINESERVER"); named != nullptr && *named != '\0')
        return named;
    for (const std::string& word : launcher) {
        const fs::path wine = word;
        // A bare "wine" has no directory to look in and is passed over; /opt/w/bin/wine64 leads to
        // /opt/w/bin/wineserver.
        if (!wine.filename().string().starts_with("wine") || !wine.has_parent_path()) continue;
        if (fs::path beside = wine.parent_path() / "wineserver"; fs::exists(beside))
            return beside.string();
    }
    return "wineserver";
}

// Windows' display setting, as its control panel stores it.
void set_wine_dpi(const fs::path& prefix, int dpi) {
    std::ostringstream value;
    // The registry's text form has eight hex digits here: 96 becomes 00000060, 120 becomes
    // 00000078.
    value << "\"LogPixels\"=dword:" << std::hex << std::setw(8) << std::setfill('0') << dpi;
    for (const char* file : {"user.reg", "system.reg"}) {
        const fs::path path = prefix / file;
        // Read in full before the stream below opens, as opening it empties the file. An entry
        // already there is changed; none is added.
        std::string text = read_text_file(path);
        const std::regex setting(R"re("LogPixels"=dword:[0-9a-f]{8})re");
        std::ofstream(path, std::ios::binary) << std::regex_replace(text, setting, value.str());
    }
}

}  // namespace

void Program::prepare_wine_prefix(const std::string& display_name) {
    // The template is copied at the first start and the copy kept for later ones. Starts on :5, :5
    // and :6 copy once, then leave the processes alone, then end them because they are bound to
    // :5.
    if (wine_prefix_.empty()) {
        const char* source = std::getenv("ZEPHALIN_E2E_WINE_TEMPLATE");
        if (source == nullptr || *source == '\0')
            fail("ZEPHALIN_E2E_WINE_TEMPLATE does not name the Wine prefix to copy");
        wine_prefix_ = fs::absolute(log_dir_ / "wine-prefix");
        copy_wine_prefix(source, wine_prefix_);
    } else if (display_name != wine_display_) {
        end_wine();
    }
    // The registry files are read when the prefix's wineserver starts, and written back when
    // it ends: both have happened by now.
    set_wine_dpi(wine_prefix_, dpi_);
    wine_display_ = display_name;
}

// Ends every process of the prefix, its wineserver last, so that none outlives the test or
// holds its display.
void Program::end_wine() {
    if (wine_prefix_.empty()) return;
    // The destructor calls this, and an exception leaving a destructor would end the whole test
    // process, so a failure is only reported.
    try {
        // -k ends the server of the prefix in WINEPREFIX; without that variable it would be the
        // user's default prefix.
        ChildProcess killer({wineserver_for(launcher_), "-k"},
                            Environment{{"WINEPREFIX=" + wine_prefix_.string()}, {}},
                            log_dir_ / "wineserver.stdout", log_dir_ / "wineserver.stderr");
        // Waited for because prepare_wine_prefix edits the registry files next, which the ending
        // server may still be writing.
        killer.wait_for_exit(kPatience);
    } catch (const std::exception& e) {
        std::cerr << "Could not end the Wine processes of " << wine_prefix_.string() << ": "
                  << e.what() << "\n";
    }
}

Desktop& Program::desktop() const {
    if (desktop_ == nullptr) fail("the program was started without a desktop to look at");
    return *desktop_;
}

std::optional<Window> Program::wait_for_window(std::chrono::milliseconds patience) {
    Desktop& on = desktop();
    eventually(
        [&] {
            // Stops the polling but is no success: the result is judged by window_ below. A window
            // found by an earlier call stays there until launch clears it, so it is returned even
            // if the program has ended since.
            if (!running()) return true;
            // With several matching windows the last in the list is kept.
            for (Window client : on.client_list())
                if (on.title(client) == kTitle && on.viewable(client)) window_ = client;
            return window_ != kNoWindow;
        },
        patience);
    if (window_ == kNoWindow) return std::nullopt;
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
    return desktop().send_delete_window(window_);
}

bool Program::move_to(Point inner_origin) {
    return desktop().move_window(window_, inner_origin);
}

std::string Program::stdout_text() const {
    return read_text_file(log_dir_ / "program.stdout");
}

std::string Program::stderr_text() const {
    return read_text_file(log_dir_ / "program.stderr");
}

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

Rect Program::inner_rect() const {
    std::optional<Rect> area = desktop().inner_rect(window_);
    if (!area) fail("the program's window is gone");
    return *area;
}

Point Program::to_root(Point inner) const {
    // An inner area at (100, 50) turns the inner point (10, 20) into (110, 70).
    return inner_rect().origin() + inner;
}

void Program::move_pointer(Point inner) {
    desktop().move_pointer(to_root(inner));
}

void Program::click_at(Point inner, Button button) {
    desktop().click_at(to_root(inner), button);
}

void Program::drag(Point from_inner, Point to_inner) {
    // Both ends are turned into root coordinates before the drag begins, so a window that moves
    // along does not shift the goal.
    desktop().drag(to_root(from_inner), to_root(to_inner));
}

Image Program::screenshot() const {
    return desktop().screenshot(inner_rect());
}

}  // namespace zephalin::e2e
