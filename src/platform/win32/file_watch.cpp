/*
 * Counts changes in the directory that holds path_. start() opens a change notification and a stop
 * event, and a thread waits on both, raising changes_ until it is told to stop or the waiting
 * fails. watching_ is true from just before the thread starts until its loop ends; if start()
 * gives up early, it is not set.
 */
#include <windows.h>

#include <thread>

#include "platform/file_watch.h"
#include "platform/win32/unicode.h"

namespace zephalin::platform {

struct FileWatch::State {
    State(std::atomic<std::uint64_t>& changes_, std::atomic<bool>& watching_)
        : changes(changes_), watching(watching_) {}

    std::atomic<std::uint64_t>& changes;
    std::atomic<bool>& watching;
    HANDLE change = INVALID_HANDLE_VALUE;
    HANDLE stop = nullptr;
    std::thread waiter;

    // A notification names no file: any change in the directory counts, which costs a reader
    // one needless look after a palette is written beside the file.
    void run() {
        const HANDLE waits[2] = {change, stop};
        // change comes first in waits, so WAIT_OBJECT_0 means a change; the stop event or a failed
        // wait gives another value and ends the loop.
        while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
            changes.fetch_add(1, std::memory_order_release);
            if (!FindNextChangeNotification(change)) break;
        }
        watching.store(false, std::memory_order_release);
    }
};

FileWatch::FileWatch() : state_(std::make_unique<State>(changes_, watching_)) {}

void FileWatch::start() {
    State& s = *state_;
    const std::size_t separator = path_.find_last_of("\\/");
    if (separator == std::string::npos) return;
    // The separator is kept: for C:\a.ini the directory must be C:\, as C: alone means that
    // drive's current directory.
    const std::wstring directory = win32::to_wide(std::string_view(path_).substr(0, separator + 1));
    s.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!s.stop) return;
    s.change = FindFirstChangeNotificationW(
        directory.c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
            FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_CREATION);
    if (s.change == INVALID_HANDLE_VALUE) return;
    // Set before the thread exists: run() may clear it at once, and a later store would wrongly
    // turn it back to true.
    watching_.store(true, std::memory_order_release);
    s.waiter = std::thread([&s] { s.run(); });
}

FileWatch::~FileWatch() {
    State& s = *state_;
    if (s.waiter.joinable()) {
        SetEvent(s.stop);
        // The thread uses both handles and the owner's atomics, so it must have ended before any
        // of them goes.
        s.waiter.join();
    }
    if (s.change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(s.change);
    if (s.stop) CloseHandle(s.stop);
}

}  // namespace zephalin::platform
