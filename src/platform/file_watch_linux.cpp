#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/file_watch.h"

namespace zephalin::platform {

namespace {

// The directory tells of the file being created, replaced, renamed or deleted; the file itself
// of writes, also of those through another link to it.
constexpr std::uint32_t kDirectoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                           IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_ONLYDIR;
constexpr std::uint32_t kDirectoryLost = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;

}  // namespace

struct FileWatch::State {
    State(std::atomic<std::uint64_t>& changes_, std::atomic<bool>& watching_)
        : changes(changes_), watching(watching_) {}

    std::atomic<std::uint64_t>& changes;
    std::atomic<bool>& watching;
    std::string path;
    std::string name;
    int inotify = -1;
    int stop = -1;
    int directory = -1;
    int file = -1;
    std::thread reader;

    // The name may stand for a new file now, whose writes count from here on.
    void watch_file() {
        const int watch = inotify_add_watch(inotify, path.c_str(), kFileEvents);
        if (file >= 0 && watch != file) inotify_rm_watch(inotify, file);
        file = watch;
    }

    void on_event(const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            watch_file();
        } else if (event.wd == directory) {
            if (event.mask & kDirectoryLost) {
                watching.store(false, std::memory_order_release);
            } else if (event.len == 0 || name != event.name) {
                return;
            } else {
                watch_file();
            }
        } else if (event.wd == file && (event.mask & kFileEvents)) {
            // Its link count changed, as when a file is renamed over it: a link that led to it
            // may lead to that file now, in a directory that is not watched.
            if (event.mask & IN_ATTRIB) watch_file();
        } else {
            return;
        }
        changes.fetch_add(1, std::memory_order_release);
    }

    void run() {
        alignas(inotify_event) char buffer[4096];
        pollfd waits[2] = {{inotify, POLLIN, 0}, {stop, POLLIN, 0}};
        while (watching.load(std::memory_order_acquire)) {
            if (poll(waits, 2, -1) < 0 && errno != EINTR) break;
            if (waits[1].revents) return;
            const ssize_t length = read(inotify, buffer, sizeof buffer);
            if (length < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (length <= 0) break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                on_event(*event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        watching.store(false, std::memory_order_release);
    }
};

FileWatch::FileWatch() : state_(std::make_unique<State>(changes_, watching_)) {}

void FileWatch::start() {
    State& s = *state_;
    const std::size_t slash = path_.rfind('/');
    if (slash == std::string::npos) return;
    const std::string directory = slash == 0 ? "/" : path_.substr(0, slash);
    s.path = path_;
    s.name = path_.substr(slash + 1);
    s.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    s.stop = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s.inotify < 0 || s.stop < 0) return;
    s.directory = inotify_add_watch(s.inotify, directory.c_str(), kDirectoryEvents);
    if (s.directory < 0) return;
    s.watch_file();
    watching_.store(true, std::memory_order_release);
    s.reader = std::thread([&s] { s.run(); });
}

FileWatch::~FileWatch() {
    State& s = *state_;
    if (s.reader.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(s.stop, &one, sizeof one);
        s.reader.join();
    }
    if (s.stop >= 0) close(s.stop);
    if (s.inotify >= 0) close(s.inotify);
}

}  // namespace zephalin::platform
