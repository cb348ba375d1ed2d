#include <chrono>
#include <random>

#include "platform/profile/file_system.h"

namespace zephalin::profile {

std::string random_suffix(std::uint64_t process_id) {
    // Seeded anew in each process: children of a fork() that tried their parent's sequence of
    // names would all collide with the temporary files a killed writer left behind, until the
    // tries run out and a write fails.
    static std::mt19937_64 random;
    static std::uint64_t seeded_for = 0;
    if (seeded_for != process_id) {
        seeded_for = process_id;
        random.seed(std::random_device{}() ^
                    static_cast<std::uint64_t>(
                        std::chrono::steady_clock::now().time_since_epoch().count()));
    }
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    std::uint64_t r = random();
    for (std::size_t i = 0; i < kTempSuffix; ++i) {
        s += digits[r % 36];
        r /= 36;
    }
    return s;
}

}  // namespace zephalin::profile
